/*
 * Sends message boxes to a replaceable sink. showMessageBox turns loose integers into a valid
 * MessageBoxRequest, passes it to the current sink and maps the answer back to a known result.
 * Without an installed sink the console one prints the text. RecordingMessageBoxSink shows
 * nothing: it keeps the requests and replies with answers queued beforehand.
 */
#include "System/MessageBox_GP.h"

#include "System/LibraryIdentity_GP.h"
#include "System/String_GP.h"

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
        const std::string caption = String::toUtf8(request.caption);
        const std::string text = String::toUtf8(request.text);
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        std::fflush(stderr);
        return -1;
    }

    void beep() override {}
};

ConsoleMessageBoxSink consoleSink;
std::atomic<IMessageBoxSink*> currentSink{nullptr};

} // namespace

IMessageBoxSink::~IMessageBoxSink() = default;

// Returns the previous sink so that a caller can put it back; null restores the console. The sink
// is not owned here and has to outlive its use.
IMessageBoxSink* setMessageBoxSink(IMessageBoxSink* sink)
{
    return currentSink.exchange(sink);
}

IMessageBoxSink& messageBoxSink()
{
    IMessageBoxSink* sink = currentSink.load();
    return sink ? *sink : consoleSink;
}

// Turns a result value into the button's place in the row, counted from 0: ResultCancel is 2 for
// yes/no/cancel but 1 for OK/cancel. A result that the set does not contain selects the first
// button.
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
    // Values outside the enumeration become a plain OK box, so the cast yields a known button set.
    request.buttons = buttons >= ButtonsOK && buttons <= ButtonsAbortRetryIgnore
                          ? static_cast<MessageBoxButtons>(buttons)
                          : ButtonsOK;
    request.defaultButton = defaultButtonPosition(request.buttons, defaultButton);
    request.icon = icon >= IconStop && icon <= IconInformation ? static_cast<MessageBoxIcon>(icon) : IconNone;
    const std::int32_t pressed = messageBoxSink().show(request);
    // An answer out of range counts as OK, so callers do not see the console sink's -1.
    return pressed >= ResultOK && pressed <= ResultIgnore ? static_cast<MessageBoxResult>(pressed) : ResultOK;
}

void beep()
{
    messageBoxSink().beep();
}

// Answers are used up in the order pressNext queued them; once none are left, each box is answered
// with OK.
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

// Returns a copy made under the lock, so later boxes do not change what the caller holds.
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
