/*
 * Presents a window of another storage, length_ bytes from offset_, as a storage of its own; a
 * length of zero leaves the end open. The base holds the only position, so moving the base
 * elsewhere moves this object too. A transfer first clips the request to the window, then runs it
 * on the base, then derives the new state from the outcome. Until open succeeds, reads, writes and
 * seeks have no effect.
 */
#include "System/RangeLimitingStorage_GP.h"

namespace ZV::GP {

RangeLimitingStorage::~RangeLimitingStorage()
{
    close();
}

// Does not seek: the base must be open and already positioned inside the window. With ownsBase, a
// failed open deletes the base as well, through close.
bool RangeLimitingStorage::open(IStorage* base, std::uint64_t offset, std::uint64_t length, bool ownsBase)
{
    close();
    base_ = base;
    ownsBase_ = ownsBase;
    offset_ = offset;
    length_ = length;
    if (base_ && base_->isOpen()) {
        setMode(base_->mode());
        setState(StateGood);
        if (inside(base_->tell64()))
            return true;
    }
    close();
    return false;
}

void RangeLimitingStorage::close()
{
    if (ownsBase_)
        delete base_;
    base_ = nullptr;
    ownsBase_ = false;
    offset_ = 0;
    length_ = 0;
    setMode(ModeClosed);
    setState(StateClosed);
}

bool RangeLimitingStorage::inside(std::int64_t basePosition) const
{
    if (basePosition < 0)
        return false;
    const auto position = static_cast<std::uint64_t>(basePosition);
    if (position < offset_)
        return false;
    // The end itself counts as inside: with offset 100 and length 50, position 150 passes and 151
    // does not. Subtracting avoids overflow in offset_ + length_.
    return length_ == 0 || position - offset_ <= length_;
}

bool RangeLimitingStorage::room(std::size_t& count) const
{
    const std::int64_t position = base_->tell64();
    if (!inside(position))
        return false;
    if (length_ != 0) {
        // At position 140 of that window a request for 20 shrinks to 10.
        const std::uint64_t left = offset_ + length_ - static_cast<std::uint64_t>(position);
        if (count > left)
            count = static_cast<std::size_t>(left);
    }
    return true;
}

void RangeLimitingStorage::settleAfterTransfer(std::size_t done, std::size_t wanted)
{
    // wanted is the caller's full count, so a request clipped by the window ends as failed even
    // though its bytes were moved.
    if (done != wanted || base_->state() == StateFailed) {
        setState(StateFailed);
        return;
    }
    const std::int64_t position = base_->tell64();
    const bool atEnd = length_ != 0 ? static_cast<std::uint64_t>(position) == offset_ + length_
                                    : base_->state() == StateEnd;
    setState(atEnd ? StateEnd : StateGood);
}

template <class Move>
std::size_t RangeLimitingStorage::transfer(std::size_t count, Move move)
{
    if (!isGood() || !base_)
        return 0;
    std::size_t allowed = count;
    if (!room(allowed)) {
        setState(StateFailed);
        return 0;
    }
    // A zero count, asked for or left after clipping, never reaches the base.
    const std::size_t done = allowed != 0 ? move(allowed) : 0;
    settleAfterTransfer(done, count);
    return done;
}

std::size_t RangeLimitingStorage::read(void* buffer, std::size_t count)
{
    return transfer(count, [&](std::size_t n) { return base_->read(buffer, n); });
}

std::size_t RangeLimitingStorage::write(const void* buffer, std::size_t count)
{
    return transfer(count, [&](std::size_t n) { return base_->write(buffer, n); });
}

std::int64_t RangeLimitingStorage::tell64() const
{
    if (!isOpen() || !base_)
        return -1;
    const std::int64_t position = base_->tell64();
    return inside(position) ? position - static_cast<std::int64_t>(offset_) : -1;
}

void RangeLimitingStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (!isOpen() || !base_)
        return;
    if (offset < 0 && origin != SeekCurrent) {
        setState(StateFailed);
        return;
    }
    const auto windowOffset = static_cast<std::int64_t>(offset_);
    switch (origin) {
    case SeekBegin:
        base_->seek64(offset + windowOffset, SeekBegin);
        break;
    case SeekCurrent:
        base_->seek64(offset, SeekCurrent);
        break;
    case SeekEnd:
        if (length_ != 0) {
            // The offset counts back from the end: 10 in the window above seeks to 140. One larger
            // than the window fails before the base moves.
            if (static_cast<std::uint64_t>(offset) > length_) {
                setState(StateFailed);
                return;
            }
            base_->seek64(windowOffset + static_cast<std::int64_t>(length_) - offset, SeekBegin);
        } else {
            // As with a length, the offset counts back from the end.
            base_->seek64(-offset, SeekEnd);
        }
        break;
    default:
        break;
    }
    const std::int32_t baseState = base_->state();
    if (baseState == StateClosed || baseState == StateEnd || baseState == StateFailed) {
        setState(baseState);
        return;
    }
    // The base has already moved, so a target outside the window leaves it there and tell64
    // returns -1.
    const std::int64_t position = base_->tell64();
    if (!inside(position))
        setState(StateFailed);
    else if (length_ != 0 && static_cast<std::uint64_t>(position) == offset_ + length_)
        setState(StateEnd);
    else
        setState(StateGood);
}

} // namespace ZV::GP
