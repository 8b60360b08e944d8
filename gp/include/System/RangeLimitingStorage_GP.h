#pragma once
// A window onto another storage: positions offset to offset + length of the
// base appear as 0 to length. A length of 0 lets the window reach to the end
// of the base.
//
// The window keeps its own state for the stream above it. A read that is cut
// at the window's end fails the window (a read that ends exactly there leaves
// the end state), so truncated data never passes for complete data; a write
// never runs past the window into the neighbouring bytes of the base.

#include "System/Storage_GP.h"

namespace ZV::GP {

class RangeLimitingStorage : public IStorage {
public:
    RangeLimitingStorage() = default;
    ~RangeLimitingStorage() override;

    // Takes the base as it stands (it is not moved) and succeeds only when
    // the base's position lies inside the window. On failure an owned base is
    // deleted.
    bool open(IStorage* base, std::uint64_t offset, std::uint64_t length, bool ownsBase);
    void close();

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;

    IStorage* base() const { return base_; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t length() const { return length_; }

private:
    bool inside(std::int64_t basePosition) const;
    // How many of count bytes fit between the base's position and the window
    // end; false when the base stands outside the window.
    bool room(std::size_t& count) const;
    // The state after a transfer of done bytes out of wanted.
    void settleAfterTransfer(std::size_t done, std::size_t wanted);
    // A read or write of count bytes, cut to the window; move(n) does the
    // base's transfer of n bytes and answers how many it moved.
    template <class Move>
    std::size_t transfer(std::size_t count, Move move);

    IStorage* base_ = nullptr;
    bool ownsBase_ = false;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace ZV::GP
