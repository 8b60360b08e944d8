/*
 * Joins a stream to a compressed storage laid over another stream's storage or over a file.
 * Opening attaches the base without taking ownership and, for reading, loads the first header at
 * once to learn the byte order.
 */
#include "System/CompressedStream_GP.h"

namespace ZV::GP {

CompressedStream::CompressedStream(IStorage*) : Stream(&compressed_) {}

CompressedStream::~CompressedStream() { compressed_.close(); }

bool CompressedStream::openOnStorage(std::string_view documentType, uint32_t documentVersion, IStorage* base)
{
    if (!base)
        return false;
    compressed_.open(base, documentType, documentVersion, false);
    if (base->mode() == IStorage::ModeRead)
        setByteOrder(compressed_.byteOrder());
    // Since byteOrder fails the storage on a bad first header, unreadable data is reported here
    // and not at the first read.
    return compressed_.state() != IStorage::StateClosed && compressed_.state() != IStorage::StateFailed;
}

bool CompressedMemoryStream::open(Stream& source, std::string_view documentType, uint32_t documentVersion)
{
    const bool opened = openOnStorage(documentType, documentVersion, source.getStorage());
    if (opened)
        setByteOrder(compressedStorage().byteOrder());
    return opened;
}

CompressedFileStream::~CompressedFileStream() { close(); }

bool CompressedFileStream::open(const FilePath& path, int32_t mode, std::string_view documentType,
                                uint32_t documentVersion)
{
    close();
    bool opened = false;
    IStorage* base = openBase(path, mode, FileStorage::LockNone, opened);
    if (!opened)
        return false;
    return openOnStorage(documentType, documentVersion, base);
}

void CompressedFileStream::close()
{
    // Must precede closeBase, because closing an unfinished chunk still writes its header to the
    // file.
    compressedStorage().close();
    closeBase();
}

} // namespace ZV::GP
