#pragma once
// Child processes for checks that need a second process: a lock held by
// another program, settings written by one run and read by the next. A child
// is a copy of the calling process that runs one function and exits with its
// result; it never returns into the caller's code.
#include <cstdint>
#include <functional>

namespace ZV::Platform::Process {

class Child {
public:
    // Runs `body` in a new child process, whose exit code is body's result.
    static Child spawn(const std::function<int()>& body);

    Child() = default;
    bool started() const { return pid_ > 0; }
    // Waits for the child and answers its exit code; -1 when it was never
    // started or did not exit normally.
    int wait();
    // True while the child runs; does not wait.
    bool running();

private:
    int pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    void settle(int status);
};

// A one-way signal from this process to its children: a child blocks in
// pass() until the parent opens the gate for it. Made before the children.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    bool valid() const { return fds_[0] >= 0; }
    // Lets `count` waiting children through.
    bool open(int count);
    // Waits until the gate lets this process through; false when it cannot.
    bool pass();

private:
    int fds_[2] = {-1, -1};
};

uint32_t currentProcessId();

} // namespace ZV::Platform::Process
