#pragma once
// A storage over a block of memory: either a buffer of its own that grows on
// demand (by whole steps or by a factor), or a caller's buffer that it borrows
// and never grows or frees.
//
// There is no content length apart from the buffer size: reads, seeks from the
// end and the end state all refer to the size. A writer takes the position
// (tell) as the length of what it wrote.

#include "System/Storage_GP.h"

namespace ZV::GP {

class MemoryStorage : public IStorage {
public:
    MemoryStorage() = default;
    ~MemoryStorage() override;

    // An owned buffer of initialSize bytes (step bytes when initialSize is 0)
    // that grows in whole multiples of step. False when allocation fails.
    bool open(std::int32_t mode, std::uint64_t initialSize, std::uint64_t step);

    // An owned buffer of initialSize bytes that grows by size * factor.
    bool openWithGrowthFactor(std::int32_t mode, std::uint64_t initialSize, float factor);

    // Borrows the caller's buffer; it never grows and is never freed here.
    bool openExternal(std::int32_t mode, void* buffer, std::uint64_t size);

    void close();

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;

    // The buffer and its size; the bytes past what was written are undefined.
    const std::uint8_t* data() const { return data_; }
    std::uint8_t* data() { return data_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    bool ownsBuffer() const { return ownsBuffer_; }

private:
    bool openOwned(std::int32_t mode, std::uint64_t initialSize);
    // Makes room for position + count bytes; returns how many of the count
    // bytes can now be stored.
    std::size_t grow(std::size_t count);
    void applyEndRule();

    bool ownsBuffer_ = false;
    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t growthStep_ = 0;
    float growthFactor_ = 0.0f;
    std::uint64_t position_ = 0;
};

} // namespace ZV::GP
