#pragma once
// Storages that can only move forward by reading, and the zlib storage.
//
// EmulatedSeekingStorage seeks by reading and discarding: a target behind the
// position rewinds to the start first. Seeking from the end is not possible.
// The discarded bytes are read in pieces of at most 102,400 bytes.
//
// ZLibStorage inflates a zlib stream out of a base storage (read mode) or
// deflates into it (write mode), 32 KiB at a time on both sides. It does not
// own its base. The position counts uncompressed bytes. Closing (or seeking)
// finishes a stream being written, so what lands in the base is always a
// complete zlib stream.

#include "System/Storage_GP.h"

#include <memory>

namespace ZV::GP {

class EmulatedSeekingStorage : public IStorage {
public:
    static constexpr std::size_t SeekPiece = 102400;

    void seek64(std::int64_t offset, std::int32_t origin) override;

    // Goes back to the first byte.
    virtual void rewind() = 0;
};

class ZLibStorage : public EmulatedSeekingStorage {
public:
    static constexpr std::size_t BufferSize = 32768;

    ZLibStorage();
    ~ZLibStorage() override;

    // Compression level for writing, 0 to 9 (default 9); set before open.
    void setCompressionLevel(std::int32_t level);
    std::int32_t compressionLevel() const { return level_; }

    // Opens over the base at its current position, in the base's mode.
    // expectedSize is the uncompressed size when known, else 0.
    bool open(IStorage* base, std::uint64_t expectedSize);
    void close();

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;
    void rewind() override;

private:
    struct Inflater;
    struct Deflater;

    std::size_t inflateInto(void* buffer, std::size_t count);
    void fail();

    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<Deflater> deflater_;
    IStorage* base_ = nullptr;
    std::uint64_t expectedSize_ = 0;
    std::uint64_t position_ = 0;
    std::int64_t start_ = 0;
    bool inflating_ = false;
    bool deflatePending_ = false;
    bool deflateFinished_ = false;
    std::int32_t level_ = 9;
};

} // namespace ZV::GP
