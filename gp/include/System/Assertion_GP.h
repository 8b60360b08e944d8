#pragma once
// Assertions: the only way the foundation ends the process on an error.
//
// Assertion::fail reports the source file, line and an optional message in a
// box through the message-box sink and on stderr, then ends the process with
// exit code 1. At most two reports are shown at once; a third failure while
// they are open waits for the process to end.
//
// Tests switch on throwsExceptions to receive an Assertion::exception
// instead, or use death tests.

#include <atomic>
#include <cstdint>
#include <exception>

namespace ZV::GP {

class Assertion {
public:
    using FailHook = void (*)(const char* file, std::int32_t line, const char* message);
    using ExitHook = void (*)();

    static std::atomic<bool> throwsExceptions;
    static std::atomic<FailHook> failHook;
    static std::atomic<ExitHook> exitHook;

    class exception : public std::exception {
    public:
        exception(const char* file, std::int32_t line, const char* message);
        ~exception() override;
        // "Assertion in file:line message", or without the message when
        // there is none. The text lives in this object, so exceptions of
        // several threads never share it.
        const char* what() const noexcept override;

        const char* file() const { return file_; }
        std::int32_t line() const { return line_; }
        const char* message() const { return message_; }

    private:
        const char* file_;
        std::int32_t line_;
        const char* message_;
        char text_[1024];
    };

    [[noreturn]] static void fail(const char* file, std::int32_t line, const char* message = nullptr);
};

} // namespace ZV::GP

// Fails with the source position when the condition does not hold.
#define ZV_ASSERT(condition, message)                                       \
    do {                                                                    \
        if (!(condition))                                                   \
            ::ZV::GP::Assertion::fail(__FILE__, __LINE__, (message));       \
    } while (false)
