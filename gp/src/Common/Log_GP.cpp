/*
 * Writes debug lines for named channels and reports a crash once. Log::write asks
 * isChannelEnabled, which weighs the sign before the channel name against the mode and the list of
 * prefixes, then builds the whole line and hands it to the installed output function or, without
 * one, to stderr as UTF-8. CrashHandler is separate: arm stores the texts and flags, and the first
 * filter call that qualifies uses them up.
 */
#include "System/Log_GP.h"

#include "System/MessageBox_GP.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

namespace ZV::GP {

namespace {

int32_t mode = 0;
std::set<std::string> channelList;
Log::OutputFn outputFn = nullptr;
void* outputContext = nullptr;

// Entries match whole dotted parts: "net" covers "net" and "net.http" but not "network". Empty
// entries match nothing.
bool isListed(std::string_view name)
{
    for (const std::string& entry : channelList) {
        if (entry.empty() || name.size() < entry.size())
            continue;
        if (name.compare(0, entry.size(), entry) != 0)
            continue;
        if (name.size() == entry.size() || name[entry.size()] == '.')
            return true;
    }
    return false;
}

// UTF-16 to UTF-8 for the console; unpaired surrogates become U+FFFD.
void writeToStderr(std::u16string_view line)
{
    char buf[1024];
    std::size_t n = 0;
    auto flush = [&] {
        std::fwrite(buf, 1, n, stderr);
        n = 0;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        uint32_t c = line[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
            line[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i
            // consumes the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (line[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Four bytes is the longest encoding, so a character is never split between two flushes.
        if (n + 4 > sizeof buf)
            flush();
        if (c < 0x80) {
            buf[n++] = char(c);
        } else if (c < 0x800) {
            buf[n++] = char(0xC0 | (c >> 6));
            buf[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            buf[n++] = char(0xE0 | (c >> 12));
            buf[n++] = char(0x80 | ((c >> 6) & 0x3F));
            buf[n++] = char(0x80 | (c & 0x3F));
        } else {
            buf[n++] = char(0xF0 | (c >> 18));
            buf[n++] = char(0x80 | ((c >> 12) & 0x3F));
            buf[n++] = char(0x80 | ((c >> 6) & 0x3F));
            buf[n++] = char(0x80 | (c & 0x3F));
        }
    }
    flush();
    std::fflush(stderr);
}

// The view points into the caller's line buffer, so an output function that keeps the text has to
// copy it.
void emit(std::u16string_view line)
{
    if (outputFn)
        outputFn(line, outputContext);
    else
        writeToStderr(line);
}

} // namespace

bool Log::isChannelEnabled(const char* channel)
{
    // A missing name or a leading '+' is on in every mode.
    if (!channel || !*channel || *channel == '+')
        return true;
    const bool off = *channel == '-';
    const std::string_view bare(channel + (off ? 1 : 0));
    switch (mode) {
    case 1: return isListed(bare);
    // Here a plain channel is on without being listed, while one marked '-' needs an entry. Mode 1
    // needs an entry for both, and any other mode turns both off.
    case 2: return !off || isListed(bare);
    default: return false;
    }
}

void Log::write(const char* channel, const char16_t* text, std::size_t length)
{
    if (!isChannelEnabled(channel))
        return;
    const char* name = channel ? channel : "";
    if (*name == '+' || *name == '-')
        ++name;
    const std::size_t nameLength = std::strlen(name);
    // Name, ": ", text and newline: channel "net" with 5 units of text needs 3 + 2 + 5 + 1 = 11.
    const std::size_t total = (nameLength ? nameLength + 2 : 0) + length + 1;

    // Lines are built on the stack; only an unusually long one takes the heap.
    char16_t stackLine[512];
    std::u16string heapLine;
    char16_t* line = stackLine;
    if (total > sizeof stackLine / sizeof stackLine[0]) {
        heapLine.resize(total);
        line = heapLine.data();
    }
    std::size_t n = 0;
    if (nameLength) {
        // Channel names are ASCII; each byte widens to one unit.
        for (std::size_t i = 0; i < nameLength; ++i)
            line[n++] = char16_t(static_cast<int16_t>(static_cast<signed char>(name[i])));
        line[n++] = u':';
        line[n++] = u' ';
    }
    // Skipping the copy allows a null text when the length is 0.
    if (length)
        std::memcpy(line + n, text, length * sizeof(char16_t));
    n += length;
    line[n++] = u'\n';
    emit(std::u16string_view(line, n));
}

void Log::setChannelMode(int32_t m) { mode = m; }
int32_t Log::channelMode() { return mode; }
void Log::addChannel(const std::string& prefix) { channelList.insert(prefix); }
void Log::clearChannels() { channelList.clear(); }

void Log::setOutput(OutputFn fn, void* context)
{
    outputFn = fn;
    outputContext = context;
}

void debugPrint(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 511 characters plus the terminator.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::fputs(buf, stderr);
    std::fflush(stderr);
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<int32_t> armed{CrashHandler::kNotArmed};
uint32_t dumpFlags = 0;
std::u16string reportText;
std::u16string reportCaption;
}

int CrashHandler::filter(uint32_t exceptionCode)
{
    if (exceptionCode == kInvalidHandle)
        return 0;
    int32_t expected = kArmed;
    // The exchange succeeds for one caller only, so several threads crashing together produce one
    // report. Another needs a new arm().
    if (armed.compare_exchange_strong(expected, kFired))
        writeDumpsAndReport();
    return 0;
}

bool CrashHandler::writeDumpsAndReport()
{
    bool ok = true;
    if (dumpFlags & kDumpFull)
        ok = writeMinidump(u"", 2);
    // The small dump is tried only if the full one was not asked for or succeeded. The box appears
    // either way.
    if ((dumpFlags & kDumpSmall) && ok)
        ok = writeMinidump(u"", 1);
    MessageBoxRequest box;
    box.text = reportText;
    box.caption = reportCaption;
    box.icon = IconStop;
    messageBoxSink().show(box);
    return ok;
}

bool CrashHandler::writeMinidump(const char16_t*, int) { return false; }

void CrashHandler::arm(uint32_t flags, std::u16string text, std::u16string caption)
{
    dumpFlags = flags;
    reportText = std::move(text);
    reportCaption = std::move(caption);
    // Stored last, so a filter call that sees kArmed also sees the flags and texts set above.
    armed.store(kArmed);
}

int32_t CrashHandler::armedState() { return armed.load(); }

void CrashHandler::disarm()
{
    armed.store(kNotArmed);
    dumpFlags = 0;
}

} // namespace ZV::GP
