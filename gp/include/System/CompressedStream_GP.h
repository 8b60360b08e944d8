#pragma once
// Typed streams over compressed documents: in memory, over any storage, and
// over a file or a container item.
//
// Reading: open, checkDocumentHeader (accept only 1), then read values or
// walk the chunks with chunkType, chunkRawSize and skipChunk. Writing: open
// on a writable base, optionally setChunkType before each group of values,
// write, close.
#include <string_view>

#include "System/CompressedStorage_GP.h"
#include "System/FileStream_GP.h"
#include "System/MemoryStream_GP.h"
#include "System/Stream_GP.h"

namespace ZV::GP {

namespace Detail {
struct CompressedStorageHolder {
    CompressedStorage compressed_;
};
} // namespace Detail

class CompressedStream : private Detail::CompressedStorageHolder, public Stream {
public:
    // The argument is ignored: the stream always reads and writes through its
    // own compressed storage, which is opened on a base by openOnStorage.
    explicit CompressedStream(IStorage* = nullptr);
    ~CompressedStream() override;

    bool openOnStorage(std::string_view documentType, uint32_t documentVersion, IStorage* base);
    CompressedStorage& compressedStorage() { return compressed_; }
};

class CompressedMemoryStream : public MemoryStreamBase<CompressedStream> {
public:
    bool open(Stream& source, std::string_view documentType, uint32_t documentVersion);
};

class CompressedFileStream : public FileStreamBase<CompressedStream> {
public:
    ~CompressedFileStream() override;
    bool open(const FilePath& path, int32_t mode, std::string_view documentType, uint32_t documentVersion);
    // The compressed storage first (it writes the last chunk's header), then
    // the file or item beneath it.
    void close();
};

} // namespace ZV::GP
