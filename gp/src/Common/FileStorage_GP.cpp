/*
 * Implements a file stream on top of a C FILE, with an optional lock on the whole file. open
 * checks the path, opens and locks the file, and only then fills the members; close undoes this
 * and also runs from the destructor. read and write work only while the state is good, and both go
 * through switchTo, which remembers the last operation. A seek forgets that operation and can
 * bring a failed stream back to the good state. The size is cached and refreshed from the file
 * system after flushing.
 */
#include "System/FileStorage_GP.h"

#include <filesystem>
#include <system_error>

#include "filelock/FileLock.h"

namespace ZV::GP {

FileStorage::~FileStorage() { close(); }

bool FileStorage::open(const FilePath& path, int32_t mode, int32_t lock)
{
    const char* how = nullptr;
    switch (mode) {
    case ModeRead: how = "rb"; break;
    case ModeWrite: how = "wb"; break;
    case ModeReadWrite: how = "r+b"; break;
    // An unknown mode is refused before close, so a file that is already open stays open.
    default: return false;
    }
    close();
    // Checked before fopen, because "wb" empties an existing file at once.
    if (mode == ModeWrite && (path.kind() != FilePath::KindFile || !path.fileType())) {
        setState(StateFailed);
        return false;
    }
    if (mode != ModeRead && path.kind() == FilePath::KindFile && path.fileType() && !path.createFile()) {
        setState(StateFailed);
        return false;
    }
    const std::string native = path.nativePath();
    // A folder is no file, even where the C library would open one.
    std::error_code ec;
    const bool folder = !native.empty() && std::filesystem::is_directory(native, ec);
    std::FILE* f = native.empty() || folder ? nullptr : std::fopen(native.c_str(), how);
    if (!f) {
        setState(StateFailed);
        return false;
    }
    if (lock != LockNone && !Platform::lockWholeFile(f, lock == LockAndWait)) {
        // file_ is not set yet, so close would not release this handle.
        std::fclose(f);
        setState(StateFailed);
        return false;
    }
    file_ = f;
    locked_ = lock != LockNone;
    last_ = LastOp::None;
    path_ = path;
    setMode(mode);
    setState(StateGood);
    querySize();
    return true;
}

void FileStorage::close()
{
    if (file_) {
        if (locked_) {
            // Buffered bytes must reach the file while the lock is still held; fclose would write
            // them only after the unlock.
            std::fflush(file_);
            Platform::unlockWholeFile(file_);
        }
        std::fclose(file_);
        file_ = nullptr;
    }
    setMode(ModeClosed);
    setState(StateClosed);
    size_ = 0;
    path_.clear();
    locked_ = false;
    last_ = LastOp::None;
}

void FileStorage::querySize()
{
    std::error_code ec;
    // Asks by path, so bytes still in the stream buffer are not counted; callers flush first. An
    // error counts as size 0.
    const auto n = std::filesystem::file_size(path_.nativePath(), ec);
    size_ = ec ? 0 : static_cast<uint64_t>(n);
}

void FileStorage::flush()
{
    if (!file_) {
        setState(StateFailed);
        return;
    }
    std::fflush(file_);
    querySize();
}

uint64_t FileStorage::size()
{
    if (file_ && (mode() & ModeWrite)) {
        std::fflush(file_);
        querySize();
    }
    return size_;
}

// The C library needs a positioning call between a read and a write on the
// same stream; it changes nothing else.
void FileStorage::switchTo(LastOp op)
{
    if (last_ != LastOp::None && last_ != op)
        fseeko(file_, 0, SEEK_CUR);
    last_ = op;
}

std::size_t FileStorage::read(void* buffer, std::size_t count)
{
    if (!file_ || !isGood())
        return 0;
    switchTo(LastOp::Read);
    const std::size_t got = std::fread(buffer, 1, count, file_);
    // A short read fails the stream, yet the bytes read are valid: asking for 100 with 40 left
    // returns 40.
    if (got < count)
        setState(StateFailed);
    else if (std::feof(file_))
        setState(StateEnd);
    return got;
}

std::size_t FileStorage::write(const void* buffer, std::size_t count)
{
    if (!file_ || !isGood())
        return 0;
    switchTo(LastOp::Write);
    if (std::fwrite(buffer, 1, count, file_) == count) {
        setState(StateGood);
        return count;
    }
    // Reports 0 even if part of the data was written.
    setState(StateFailed);
    return 0;
}

std::int64_t FileStorage::tell64() const
{
    if (!file_)
        return -1;
    const off_t at = ftello(file_);
    if (at < 0)
        const_cast<FileStorage*>(this)->setState(StateFailed);
    return at;
}

void FileStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (!file_)
        return;
    int whence;
    switch (origin) {
    case SeekBegin: whence = SEEK_SET; break;
    // A relative seek is ignored while the state is not good. SeekBegin and SeekEnd go ahead and
    // restore StateGood on success.
    case SeekCurrent:
        if (!isGood())
            return;
        whence = SEEK_CUR;
        break;
    case SeekEnd: whence = SEEK_END; break;
    default: return;
    }
    // The seek itself is the positioning call that switchTo would otherwise have to make.
    last_ = LastOp::None;
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) {
        setState(StateFailed);
        return;
    }
    if (!isGood())
        setState(StateGood);
}

} // namespace ZV::GP
