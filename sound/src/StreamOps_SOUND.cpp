/*
 * Measures what is left in a stream by seeking to its end and back, and uses the answer to choose
 * between one read of the full count and a read in pieces.
 */
#include "StreamOps_SOUND.h"

#include <algorithm>

namespace ZV::SOUND::StreamOps {

std::optional<uint64_t> bytesRemaining(GP::Stream& stream)
{
    GP::IStorage* storage = stream.getStorage();
    if (!storage || !storage->isGood())
        return std::nullopt;
    const int64_t position = storage->tell64();
    if (position < 0)
        return std::nullopt;
    storage->seek64(0, GP::IStorage::SeekEnd);
    const bool canTell = storage->isGood();
    const int64_t end = canTell ? storage->tell64() : -1;
    // An absolute seek re-derives the state, also after a refused seek.
    storage->seek64(position, GP::IStorage::SeekBegin);
    // An end before the position would wrap to a huge unsigned number, so it is treated as
    // unknown.
    if (!canTell || end < position)
        return std::nullopt;
    return uint64_t(end - position);
}

} // namespace ZV::SOUND::StreamOps

namespace ZV::SOUND::StreamOps {

bool readExactly(GP::Stream& stream, uint64_t count, std::vector<uint8_t>& out)
{
    out.clear();
    // Nothing is read for a count of 0, but a stream that is already bad still gives false.
    if (count == 0)
        return stream.isGood();
    if (const auto left = bytesRemaining(stream)) {
        if (count > *left || count > out.max_size())
            return false;
        out.resize(size_t(count));
        if (stream.readBytes(out.data(), out.size()) != out.size() || !stream.isGood()) {
            out.clear();
            return false;
        }
        return true;
    }
    constexpr size_t kPiece = 64 * 1024;
    while (uint64_t(out.size()) < count) {
        // The last piece is cut to what is missing: 150000 bytes are read as 65536, 65536 and
        // 18928.
        const size_t piece = size_t(std::min<uint64_t>(kPiece, count - out.size()));
        const size_t at = out.size();
        out.resize(at + piece);
        if (stream.readBytes(out.data() + at, piece) != piece || !stream.isGood()) {
            out.clear();
            return false;
        }
    }
    return true;
}

} // namespace ZV::SOUND::StreamOps
