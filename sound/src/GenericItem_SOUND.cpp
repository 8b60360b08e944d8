/*
 * Carries items whose outer classes are unknown by keeping those classes' headers and trailing
 * bytes around a frame that is understood. The header chain is first checked and the known frame
 * located; reading then skips the foreign headers and works out how many bytes follow the known
 * frame. Writing mirrors this: foreign headers go out with their old sizes, the known frame
 * follows, and the retained bytes close each foreign frame while its size is corrected. The chain
 * check must come first, because the later arithmetic depends on it.
 */
#include "Sound/GenericItem_SOUND.h"

#include <algorithm>

#include "StreamOps_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND::GenericFrames {

// ownIndex is set only on success. The search goes from the outermost frame inwards, so the first
// match wins should a class id occur twice.
Result locateOwnFrame(const FrameHeaderChain& chain, uint32_t ownClassId, size_t& ownIndex)
{
    // The item's frames are only understood down to the Item frame; a chain
    // that stops short of it (a truncated or damaged item) is refused.
    if (chain.empty() || !chain.back().isItemFrame())
        return Result::FrameHeaderFailed;
    size_t own = chain.size();
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].magic == kMagicZVSD && chain[i].classId == ownClassId) {
            own = i;
            break;
        }
    }
    if (own == chain.size())
        return Result::FrameHeaderFailed;
    // Every frame holds its header and the frame inside it.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        // Sizes 100, 60 and 24 pass: 100 - 20 leaves 80 for the 60, and 60 - 20 leaves 40 for the
        // 24.
        if (chain[i].size < kFrameHeaderSize ||
            chain[i].size - kFrameHeaderSize < chain[i + 1].size)
            return Result::StreamFailed;
    }
    ownIndex = own;
    return Result::Ok;
}

Result readForeignHeaders(GP::Stream& stream, const FrameHeaderChain& chain, size_t ownIndex,
                          uint64_t& retainedLength)
{
    // Nesting was checked, so none of the subtractions below can wrap.
    uint64_t remaining = chain.front().size;
    for (size_t i = 0; i < ownIndex; ++i) {
        FrameHeader ignored;
        if (!ignored.read(stream))
            return Result::FrameHeaderFailed;
        remaining -= kFrameHeaderSize;
    }
    // For sizes 100, 60, 24 and ownIndex 1, one header leaves 80, and taking off the known frame's
    // 60 leaves 20 retained bytes. With ownIndex 0 the result is 0.
    remaining -= chain[ownIndex].size;
    retainedLength = remaining;
    return Result::Ok;
}

Result readRetainedBytes(GP::Stream& stream, uint64_t count, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    bytes.shrink_to_fit();
    if (count == 0)
        return Result::Ok;
    return StreamOps::readExactly(stream, count, bytes) ? Result::Ok : Result::StreamFailed;
}

Result writeForeignHeaders(GP::Stream& stream, const FrameHeaderChain& chain, size_t ownIndex,
                           std::vector<int64_t>& starts)
{
    starts.clear();
    for (size_t i = 0; i < ownIndex; ++i) {
        // The position is noted before the header goes out, as it is where writeRetainedBytes
        // later patches the size.
        starts.push_back(StreamOps::tell(stream));
        if (!chain[i].write(stream))
            return Result::FrameHeaderFailed;
    }
    return Result::Ok;
}

Result writeRetainedBytes(GP::Stream& stream, const FrameHeaderChain& chain, size_t ownIndex,
                          const std::vector<uint8_t>& bytes, const std::vector<int64_t>& starts)
{
    size_t offset = 0;
    // Inner frames end first, so the retained bytes are handed out from the frame next to the
    // known one outwards. Expects one entry in starts for each foreign frame.
    for (size_t n = ownIndex; n-- > 0;) {
        // Own bytes of frame n by the stored sizes; nesting was checked.
        const uint64_t own = chain[n].size - kFrameHeaderSize - chain[n + 1].size;
        const size_t share = size_t(std::min<uint64_t>(own, bytes.size() - offset));
        if (share > 0)
            stream.writeBytes(bytes.data() + offset, share);
        offset += share;

        const int64_t here = StreamOps::tell(stream);
        if (!stream.isGood() || starts[n] < 0 || here < starts[n] + 8)
            return Result::StreamFailed;
        // The length is measured anew instead of copied from the chain, since the known frame may
        // have changed its size.
        const int64_t length = here - starts[n];
        StreamOps::seekRelative(stream, -length);
        stream.writeUInt64(uint64_t(length));
        StreamOps::seekRelative(stream, length - 8);
        if (!stream.isGood())
            return Result::StreamFailed;
    }
    return Result::Ok;
}

} // namespace ZV::SOUND::GenericFrames
