#pragma once
// Positioning helpers over a stream's storage, used where the container
// back-patches sizes and skips stored ranges.

#include <cstdint>
#include <optional>
#include <vector>

#include "System/Storage_GP.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND::StreamOps {

// The storage position; -1 without an open storage.
inline int64_t tell(const GP::Stream& stream)
{
    GP::IStorage* storage = stream.getStorage();
    return storage ? storage->tell64() : -1;
}

inline void seekRelative(GP::Stream& stream, int64_t offset)
{
    if (GP::IStorage* storage = stream.getStorage())
        storage->seek64(offset, GP::IStorage::SeekCurrent);
}

inline void seekAbsolute(GP::Stream& stream, int64_t position)
{
    if (GP::IStorage* storage = stream.getStorage())
        storage->seek64(position, GP::IStorage::SeekBegin);
}

// Bytes between the position and the end of the data, when the storage can
// tell (it seeks to its end and back); none when it cannot seek from the end.
std::optional<uint64_t> bytesRemaining(GP::Stream& stream);

// Reads exactly count bytes into out (replacing its content). A count that
// the stream cannot hold is refused before its buffer is allocated; over a
// storage that cannot tell its length the bytes are taken in pieces, so the
// buffer never grows beyond what actually arrived. False (out empty) on a
// short read.
bool readExactly(GP::Stream& stream, uint64_t count, std::vector<uint8_t>& out);

} // namespace ZV::SOUND::StreamOps
