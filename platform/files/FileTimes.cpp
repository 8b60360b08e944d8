/*
 * Fills a FileStatus from a single statx() call.
 */
#include "files/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ZV::Platform {

namespace {
int64_t micros(const struct statx_timestamp& t)
{
    // The nanoseconds count forward even before 1970: -1 s with 500000000 ns gives -500000.
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
} // namespace

bool queryFileStatus(const std::string& path, FileStatus& out)
{
    struct statx sx {};
    // On failure the caller's structure stays untouched.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out.modifiedMicros = micros(sx.stx_mtime);
    out.accessedMicros = micros(sx.stx_atime);
    // The mask tells whether the file system really supplied a birth time.
    out.createdMicros = (sx.stx_mask & STATX_BTIME) ? micros(sx.stx_btime) : micros(sx.stx_ctime);
    out.sizeBytes = sx.stx_size;
    out.directory = S_ISDIR(sx.stx_mode);
    out.readOnly = (sx.stx_mode & S_IWUSR) == 0;
    return true;
}

} // namespace ZV::Platform
