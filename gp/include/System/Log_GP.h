// Logging channels and the crash handler.
//
// A log line goes to a named channel: dot-separated words, optionally led by
// a sign. '+' marks a channel that is always heard; '-' one that is off unless
// the filter lists it; a name without a sign is off under the default filter.
// Callers ask isChannelEnabled before they build their text.
//
// Filter modes: 0 (default) hears only '+' channels and unnamed lines; 1 hears
// a channel only when listed; 2 hears every channel without '-', and a '-'
// channel when listed. A list entry matches a name it is a prefix of, ending
// at the end of the name or at a '.': "SAH.MIDI" matches "SAH.MIDI.Clock" and
// "SAH.MIDI", never "SAH.MIDIX".
//
// Lines are "<name without sign>: <text>\n" (just "<text>\n" for an unnamed
// channel) and go to the log output: stderr, or a sink installed for tests.
// The filter is set up before threads run and only read afterwards.
//
// The crash handler is an exception filter placed around thread bodies and
// event dispatch. It fires at most once, and only when armed. Nothing in the
// program arms it, and on this platform it never writes memory dumps: a crash
// report must not copy the user's memory to disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZV::GP {

class Log {
public:
    using OutputFn = void (*)(std::u16string_view line, void* context);

    static bool isChannelEnabled(const char* channel);
    static void write(const char* channel, const char16_t* text, std::size_t length);
    static void write(const char* channel, std::u16string_view text)
    {
        write(channel, text.data(), text.size());
    }

    static void setChannelMode(int32_t mode);
    static int32_t channelMode();
    static void addChannel(const std::string& prefix);
    static void clearChannels();

    // Replaces the output (null: stderr). Returns nothing; tests restore it.
    static void setOutput(OutputFn fn, void* context);
};

// printf-style diagnostics, cut to 511 characters.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CrashHandler {
public:
    enum State : int32_t { kNotArmed = 0, kArmed = 1, kFired = 2 };
    static constexpr uint32_t kInvalidHandle = 0xC0000008;
    static constexpr uint32_t kDumpSmall = 0x1;
    static constexpr uint32_t kDumpFull = 0x2;

    // Called with the code of the exception (or signal) being handled; always
    // answers 0: keep searching, the crash goes on to the system's handling.
    static int filter(uint32_t exceptionCode);
    static bool writeDumpsAndReport();
    // Kinds 1 (small) and 2 (full). Dumps of process memory are not written on
    // this platform, so this answers false.
    static bool writeMinidump(const char16_t* fileName, int kind);

    static void arm(uint32_t dumpFlags, std::u16string reportText, std::u16string reportCaption);
    static int32_t armedState();
    // Back to the not-armed state (tests).
    static void disarm();
};

} // namespace ZV::GP
