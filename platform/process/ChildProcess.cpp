/*
 * Forks children, collects their exit codes and holds children back with a pipe. A Child records
 * its end the first time waitpid reports it or fails, because a process can be reaped only once;
 * later calls to wait and running answer from that record.
 */
#include "process/ChildProcess.h"

#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace ZV::Platform::Process {

Child Child::spawn(const std::function<int()>& body)
{
    Child child;
    child.pid_ = fork();
    // _exit skips the exit handlers and stdio buffers copied from the parent. Only the low 8 bits
    // of the result survive, so 256 arrives as 0.
    if (child.pid_ == 0)
        _exit(body());
    return child;
}

void Child::settle(int status)
{
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Child::wait()
{
    if (!started())
        return -1;
    if (!ended_) {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) {
            ended_ = true;
            return exitCode_ = -1;
        }
        settle(status);
    }
    return exitCode_;
}

bool Child::running()
{
    if (!started() || ended_)
        return false;
    int status = 0;
    const int rc = waitpid(pid_, &status, WNOHANG);
    // With WNOHANG, 0 means the child exists but has not ended yet.
    if (rc == 0)
        return true;
    if (rc == pid_)
        settle(status);
    else
        ended_ = true;
    return false;
}

Gate::Gate()
{
    if (pipe(fds_) != 0)
        fds_[0] = fds_[1] = -1;
}

Gate::~Gate()
{
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

bool Gate::open(int count)
{
    if (!valid() || count <= 0)
        return valid();
    // One byte per child: open(3) writes three and each pass() takes one, so a fourth caller keeps
    // waiting.
    const std::string bytes(static_cast<std::size_t>(count), 'g');
    return ::write(fds_[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool Gate::pass()
{
    char c;
    return valid() && ::read(fds_[0], &c, 1) == 1;
}

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

} // namespace ZV::Platform::Process
