#pragma once
// Message boxes of the foundation and the assertion report.
//
// Every box of the program, and the report of a failed assertion, goes
// through one process-wide sink. The windowing layer installs a sink that
// shows a real, task-modal window; until then the console sink prints the box
// to stderr. Tests install a RecordingMessageBoxSink to see the boxes and to
// script the button the "user" presses.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ZV::GP {

enum MessageBoxButtons : std::int32_t {
    ButtonsOK = 0,
    ButtonsOKCancel = 1,
    ButtonsYesNo = 2,
    ButtonsYesNoCancel = 3,
    ButtonsRetryCancel = 4,
    ButtonsAbortRetryIgnore = 5,
};

// The pressed button, also used to name the default button.
enum MessageBoxResult : std::int32_t {
    ResultOK = 0,
    ResultCancel = 1,
    ResultYes = 2,
    ResultNo = 3,
    ResultAbort = 4,
    ResultRetry = 5,
    ResultIgnore = 6,
    ResultNoPreference = 7,
};

enum MessageBoxIcon : std::int32_t {
    IconNone = 0,
    IconStop = 1,
    IconExclamation = 2,
    IconQuestion = 3,
    IconInformation = 4,
};

// One box as the sink receives it: values already normalised (an unknown
// button set is OK, an unknown icon is none, the caption resolved).
struct MessageBoxRequest {
    std::u16string text;
    std::u16string caption;
    MessageBoxButtons buttons = ButtonsOK;
    int32_t defaultButton = 0; // position of the default button: 0, 1 or 2
    MessageBoxIcon icon = IconNone;
    bool assertion = false;    // the report of a failed assertion
};

class IMessageBoxSink {
public:
    virtual ~IMessageBoxSink();
    // Shows the box and blocks until it is closed. Returns the pressed button
    // as a MessageBoxResult, or -1 when the box could not be shown.
    virtual std::int32_t show(const MessageBoxRequest& request) = 0;
    virtual void beep() = 0;
};

// Installs a sink for the whole process and returns the previous one; null
// restores the console sink. The sink must outlive its installation.
IMessageBoxSink* setMessageBoxSink(IMessageBoxSink* sink);
IMessageBoxSink& messageBoxSink();

// Shows a box with the given or the library's caption and returns the pressed
// button; a box that cannot be shown gives ResultOK.
MessageBoxResult showMessageBox(const std::u16string& text, std::int32_t buttons,
                                std::int32_t defaultButton, std::int32_t icon,
                                const char16_t* caption = nullptr);

// The standard "OK" sound.
void beep();

// Position of the default button for a button set and the result code named
// as default; 0 (the first button) for every combination not listed.
std::int32_t defaultButtonPosition(std::int32_t buttons, std::int32_t defaultButton);

// Records every box and answers with scripted buttons (ResultOK once the
// script is used up). Safe to use from several threads.
class RecordingMessageBoxSink : public IMessageBoxSink {
public:
    std::int32_t show(const MessageBoxRequest& request) override;
    void beep() override;

    void pressNext(std::int32_t result);
    std::vector<MessageBoxRequest> boxes() const;
    int beeps() const;

private:
    mutable std::mutex mutex_;
    std::vector<MessageBoxRequest> boxes_;
    std::deque<std::int32_t> answers_;
    int beeps_ = 0;
};

// Installs a sink for the life of the object and restores the previous one.
class ScopedMessageBoxSink {
public:
    explicit ScopedMessageBoxSink(IMessageBoxSink& sink) : previous_(setMessageBoxSink(&sink)) {}
    ~ScopedMessageBoxSink() { setMessageBoxSink(previous_); }
    ScopedMessageBoxSink(const ScopedMessageBoxSink&) = delete;
    ScopedMessageBoxSink& operator=(const ScopedMessageBoxSink&) = delete;

private:
    IMessageBoxSink* previous_;
};

} // namespace ZV::GP
