#include "System/MessageBox_GP.h"

#include "System/LibraryIdentity_GP.h"

#include <atomic>
#include <cstdio>

namespace ZV::GP {

namespace {

// Without a window system a box cannot be shown: it is printed instead, and
// the caller gets the "could not be shown" answer.
class ConsoleMessageBoxSink : public IMessageBoxSink {
public:
    std::int32_t show(const MessageBoxRequest& request) override
    {
        // The assertion report has already gone to stderr.
        if (request.assertion)
            return -1;
        std::string caption = narrowForConsole(request.caption);
        std::string text = narrowForConsole(request.text);
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        std::fflush(stderr);
        return -1;
    }

    void beep() override {}

private:
    // Console output only: UTF-8 of the units, lone surrogates as '?'.
    static std::string narrowForConsole(const std::u16string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::uint32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = '?';
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
};

ConsoleMessageBoxSink consoleSink;
std::atomic<IMessageBoxSink*> currentSink{nullptr};

} // namespace

IMessageBoxSink::~IMessageBoxSink() = default;

IMessageBoxSink* setMessageBoxSink(IMessageBoxSink* sink)
{
    return currentSink.exchange(sink);
}

IMessageBoxSink& messageBoxSink()
{
    IMessageBoxSink* sink = currentSink.load();
    return sink ? *sink : consoleSink;
}

std::int32_t defaultButtonPosition(std::int32_t buttons, std::int32_t defaultButton)
{
    switch (buttons) {
    case ButtonsOKCancel:
    case ButtonsRetryCancel:
        return defaultButton == ResultCancel ? 1 : 0;
    case ButtonsYesNo:
        return defaultButton == ResultNo ? 1 : 0;
    case ButtonsYesNoCancel:
        return defaultButton == ResultNo ? 1 : defaultButton == ResultCancel ? 2 : 0;
    case ButtonsAbortRetryIgnore:
        return defaultButton == ResultRetry ? 1 : defaultButton == ResultIgnore ? 2 : 0;
    default:
        return 0;
    }
}

MessageBoxResult showMessageBox(const std::u16string& text, std::int32_t buttons, std::int32_t defaultButton,
                                std::int32_t icon, const char16_t* caption)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption ? caption : libraryCaption;
    request.buttons = buttons >= ButtonsOK && buttons <= ButtonsAbortRetryIgnore
                          ? static_cast<MessageBoxButtons>(buttons)
                          : ButtonsOK;
    request.defaultButton = defaultButtonPosition(request.buttons, defaultButton);
    request.icon = icon >= IconStop && icon <= IconInformation ? static_cast<MessageBoxIcon>(icon) : IconNone;
    const std::int32_t pressed = messageBoxSink().show(request);
    return pressed >= ResultOK && pressed <= ResultIgnore ? static_cast<MessageBoxResult>(pressed) : ResultOK;
}

void beep()
{
    messageBoxSink().beep();
}

std::int32_t RecordingMessageBoxSink::show(const MessageBoxRequest& request)
{
    std::lock_guard lock(mutex_);
    boxes_.push_back(request);
    if (answers_.empty())
        return ResultOK;
    const std::int32_t answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingMessageBoxSink::beep()
{
    std::lock_guard lock(mutex_);
    ++beeps_;
}

void RecordingMessageBoxSink::pressNext(std::int32_t result)
{
    std::lock_guard lock(mutex_);
    answers_.push_back(result);
}

std::vector<MessageBoxRequest> RecordingMessageBoxSink::boxes() const
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

int RecordingMessageBoxSink::beeps() const
{
    std::lock_guard lock(mutex_);
    return beeps_;
}

} // namespace ZV::GP
