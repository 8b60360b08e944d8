/*
 * Takes a save through open, the writes on stream() and commit, in that order. `pending` is true
 * while a temporary file may need removing: open sets it before the file is created, and a
 * successful commit clears it. Later failures and the destructor end in discard, which closes the
 * file before removing it.
 */
#include "OrvAtomicFile.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "System/FileType_GP.h"

OrvAtomicFile::~OrvAtomicFile() { discard(); }

bool OrvAtomicFile::open(const ZV::GP::FilePath& target)
{
    discard();
    targetPath = target.nativePath();
    if (targetPath.empty()) return false;
    // The process id keeps two instances that save at once apart.
    temporaryPath = targetPath + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
    ZV::GP::FilePath temporary = ZV::GP::FilePath::fromNative(temporaryPath);
    temporary.setFileType(target.fileType() ? target.fileType() : ZV::GP::FileType::builtin(0));
    pending = true;
    if (!file.open(temporary, ZV::GP::IStorage::ModeWrite, ZV::GP::FileStorage::LockNone)) {
        discard();
        return false;
    }
    return true;
}

bool OrvAtomicFile::commit()
{
    if (!pending) return false;
    const bool good = file.isGood();
    // Read before the close; the position must stand at the end of the data, since the size on
    // disk is compared with it.
    const std::int64_t written = good ? file.getStorage()->tell64() : -1;
    file.close();
    std::error_code ec;
    // Buffered bytes are flushed by the close; a full disk shows here.
    const auto onDisk = std::filesystem::file_size(temporaryPath, ec);
    if (!good || written < 0 || ec || onDisk != static_cast<std::uintmax_t>(written)) {
        discard();
        return false;
    }
    std::filesystem::rename(temporaryPath, targetPath, ec);
    if (ec) {
        discard();
        return false;
    }
    pending = false;
    return true;
}

void OrvAtomicFile::discard()
{
    file.close();
    if (pending) {
        std::error_code ec;
        std::filesystem::remove(temporaryPath, ec);
    }
    pending = false;
}
