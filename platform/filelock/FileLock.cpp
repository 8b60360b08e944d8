/*
 * Takes and releases flock() locks through the descriptor beneath a C stream.
 */
#include "filelock/FileLock.h"

#include <cerrno>
#include <sys/file.h>

namespace ZV::Platform {

bool lockWholeFile(std::FILE* file, bool wait)
{
    if (!file)
        return false;
    const int fd = fileno(file);
    const int op = LOCK_EX | (wait ? 0 : LOCK_NB);
    for (;;) {
        if (flock(fd, op) == 0)
            return true;
        // A signal can interrupt the wait, which then starts again; other errors, including a lock
        // held elsewhere under LOCK_NB, end the call.
        if (errno != EINTR)
            return false;
    }
}

void unlockWholeFile(std::FILE* file)
{
    if (file)
        flock(fileno(file), LOCK_UN);
}

} // namespace ZV::Platform
