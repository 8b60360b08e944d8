/*
 * Turns a failed assertion into either a C++ exception or a report that ends the process. The
 * switch and both hooks are process-wide atomics, read afresh at each failure. On the reporting
 * path the fail hook runs first, then the text goes to stderr and the message box, and the exit
 * hook runs last before the process ends with status 1.
 */
#include "System/Assertion_GP.h"

#include "System/LibraryIdentity_GP.h"
#include "System/MessageBox_GP.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ZV::GP {

std::atomic<bool> Assertion::throwsExceptions{false};
std::atomic<Assertion::FailHook> Assertion::failHook{nullptr};
std::atomic<Assertion::ExitHook> Assertion::exitHook{nullptr};

namespace {

// Starts at 1: the first two failures are reported, later ones are not.
std::atomic<std::int32_t> reportCounter{1};

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

Assertion::exception::exception(const char* file, std::int32_t line, const char* message)
    : file_(file), line_(line), message_(message)
{
    if (message_)
        std::snprintf(text_, sizeof text_, "Assertion in %s:%d %s", orEmpty(file_), line_, message_);
    else
        std::snprintf(text_, sizeof text_, "Assertion in %s:%d", orEmpty(file_), line_);
}

Assertion::exception::~exception() = default;

const char* Assertion::exception::what() const noexcept
{
    return text_;
}

void Assertion::fail(const char* file, std::int32_t line, const char* message)
{
    // Thrown failures leave before the counter is touched, so they use up neither report.
    if (throwsExceptions.load())
        throw exception(file, line, message);

    // fetch_sub returns the old value: the first two failures see 1 and 0 and go on, the third
    // sees -1 and sleeps.
    if (reportCounter.fetch_sub(1) < 0) {
        // Two reports are already on screen and each ends the process when
        // it is closed; this failure waits for that.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

    if (FailHook hook = failHook.load())
        hook(file, line, message);

    char text[1024];
    if (message)
        std::snprintf(text, sizeof text, "Error %s:%d\n\n%s", orEmpty(file), line, message);
    else
        std::snprintf(text, sizeof text, "Error %s:%d", orEmpty(file), line);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);

    MessageBoxRequest request;
    for (const char* p = text; *p; ++p)
        request.text += static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(*p)));
    request.caption = libraryCaption;
    request.assertion = true;
    messageBoxSink().show(request);

    if (ExitHook hook = exitHook.load())
        hook();
    // _Exit runs no atexit handlers or static destructors and may leave stdio buffers unwritten,
    // hence the explicit flush.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace ZV::GP
