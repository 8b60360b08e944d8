#pragma once
// Memory streams and byte helpers shared by the container tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "System/MemoryStream_GP.h"

namespace SoundTest {

using Bytes = std::vector<uint8_t>;

// A growing read-write memory stream.
inline std::unique_ptr<ZV::GP::MemoryStream> writable()
{
    auto s = std::make_unique<ZV::GP::MemoryStream>();
    s->memoryStorage().open(ZV::GP::IStorage::ModeReadWrite, 0, 256);
    return s;
}

// The bytes written so far (the position is the length of what was written).
inline Bytes written(ZV::GP::MemoryStream& s)
{
    const int64_t n = s.memoryStorage().tell64();
    Bytes out(size_t(n > 0 ? n : 0));
    s.memoryStorage().seek64(0, ZV::GP::IStorage::SeekBegin);
    if (!out.empty())
        s.readBytes(out.data(), out.size());
    return out;
}

// A read stream over a copy of the bytes (the stream owns the copy).
struct Reader {
    explicit Reader(const Bytes& b) : bytes(b)
    {
        stream.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, bytes.data(), bytes.size());
    }
    int64_t position() const { return stream.memoryStorage().tell64(); }
    Bytes bytes;
    ZV::GP::MemoryStream stream;
};

// Little-endian builders for hand-made fixtures.
inline void u8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void u32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void u64(Bytes& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void frameHeader(Bytes& b, uint64_t size, uint32_t magic, uint32_t classId, uint32_t version = 1)
{
    u64(b, size);
    u32(b, magic);
    u32(b, classId);
    u32(b, version);
}
// Item header with a null GUID.
inline void itemHeader(Bytes& b, uint64_t size, uint32_t tag = 0x7A767368)
{
    u64(b, size);
    u32(b, 1);
    u32(b, tag);
    u32(b, 1);
    u32(b, 0);
    for (int i = 0; i < 16; ++i)
        b.push_back(0);
}

} // namespace SoundTest

namespace SoundTest {

// The 24-byte frame of Item itself.
inline Bytes itemFrame()
{
    Bytes b;
    frameHeader(b, 24, 0x5A565344, 1);
    u32(b, 1);
    return b;
}

// One stored item: header (null GUID), the given frames and a child
// container holding the given (already encoded) child entries.
inline Bytes storedItem(const Bytes& frames, uint32_t childCount = 0, const Bytes& children = {})
{
    Bytes b;
    itemHeader(b, 40 + frames.size() + 8 + children.size());
    b.insert(b.end(), frames.begin(), frames.end());
    u32(b, 1);
    u32(b, childCount);
    b.insert(b.end(), children.begin(), children.end());
    return b;
}

// A child entry: key, magic, class id and the stored child item.
inline Bytes childEntry(uint32_t key, uint32_t magic, uint32_t classId, const Bytes& item)
{
    Bytes b;
    u32(b, key);
    u32(b, magic);
    u32(b, classId);
    b.insert(b.end(), item.begin(), item.end());
    return b;
}

// A plain Item root holding one child entry.
inline Bytes rootWith(const Bytes& entry)
{
    return storedItem(itemFrame(), 1, entry);
}

} // namespace SoundTest
