/*
 * Presents a block of memory as a storage with a position and a state. The buffer is either
 * allocated here, and may then grow by a fixed step or by a factor, or belongs to the caller and
 * keeps its size. Reads and writes move the position and set the state: failed when a request
 * could not be met in full, end when the position reaches the size. Each open function closes the
 * storage first, which also resets the growth settings.
 */
#include "System/MemoryStorage_GP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace ZV::GP {

MemoryStorage::~MemoryStorage()
{
    close();
}

bool MemoryStorage::openOwned(std::int32_t mode, std::uint64_t initialSize)
{
    close();
    if (initialSize > std::numeric_limits<std::size_t>::max())
        return false;
    auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(initialSize)];
    if (!buffer)
        return false;
    ownsBuffer_ = true;
    data_ = buffer;
    size_ = initialSize;
    position_ = 0;
    setMode(mode);
    setState(StateGood);
    return true;
}

bool MemoryStorage::open(std::int32_t mode, std::uint64_t initialSize, std::uint64_t step)
{
    // With no initial size the buffer starts at one step.
    if (!openOwned(mode, initialSize != 0 ? initialSize : step))
        return false;
    // Has to follow openOwned, whose close() sets the growth step back to 0.
    growthStep_ = step;
    return true;
}

bool MemoryStorage::openWithGrowthFactor(std::int32_t mode, std::uint64_t initialSize, float factor)
{
    if (!openOwned(mode, initialSize))
        return false;
    growthFactor_ = factor;
    return true;
}

// The caller keeps ownership: close() does not delete this buffer and grow() refuses to replace
// it. A null buffer counts as size 0.
bool MemoryStorage::openExternal(std::int32_t mode, void* buffer, std::uint64_t size)
{
    close();
    ownsBuffer_ = false;
    data_ = static_cast<std::uint8_t*>(buffer);
    size_ = buffer ? size : 0;
    position_ = 0;
    setMode(mode);
    setState(StateGood);
    return true;
}

void MemoryStorage::close()
{
    if (ownsBuffer_)
        delete[] data_;
    ownsBuffer_ = false;
    data_ = nullptr;
    size_ = 0;
    growthStep_ = 0;
    growthFactor_ = 0.0f;
    position_ = 0;
    setMode(ModeClosed);
    setState(StateClosed);
}

// A failure outranks the end: a read that ran short stays failed although it stopped exactly at
// the end.
void MemoryStorage::applyEndRule()
{
    if (position_ == size_ && state() != StateFailed && state() != StateClosed)
        setState(StateEnd);
}

std::size_t MemoryStorage::read(void* buffer, std::size_t count)
{
    if (!isGood())
        return 0;
    const std::uint64_t remaining = size_ - position_;
    // A short read still delivers what is there. With size 10, position 8 and count 5 it returns 2
    // bytes and the state is failed.
    if (count > remaining) {
        setState(StateFailed);
        count = static_cast<std::size_t>(remaining);
    }
    if (count != 0) {
        std::memcpy(buffer, data_ + position_, count);
        position_ += count;
    }
    applyEndRule();
    return count;
}

std::size_t MemoryStorage::write(const void* buffer, std::size_t count)
{
    if (!isGood())
        return 0;
    // grow returns how many bytes may now be written: the full count after growing, or just the
    // room left if it could not.
    if (count > size_ - position_)
        count = grow(count);
    if (count != 0) {
        std::memcpy(data_ + position_, buffer, count);
        position_ += count;
    }
    applyEndRule();
    return count;
}

std::size_t MemoryStorage::grow(std::size_t count)
{
    const auto cannotGrow = [this] {
        setState(StateFailed);
        return static_cast<std::size_t>(size_ - position_);
    };
    if (!ownsBuffer_)
        return cannotGrow();
    if (count > std::numeric_limits<std::uint64_t>::max() - position_)
        return cannotGrow();
    const std::uint64_t needed = position_ + count;

    std::uint64_t newSize = size_;
    if (growthStep_ != 0) {
        // Rounds up to whole steps: 250 bytes needed with a step of 100 make 3 steps, so 300
        // bytes.
        const std::uint64_t steps = needed / growthStep_ + (needed % growthStep_ != 0 ? 1 : 0);
        if (steps > std::numeric_limits<std::uint64_t>::max() / growthStep_)
            return cannotGrow();
        newSize = steps * growthStep_;
    } else if (growthFactor_ > 0.0f) {
        // Repeats until the size suffices: from 100 bytes with factor 0.5 and 180 needed, it goes
        // to 150 and then 225.
        while (newSize < needed) {
            // The increment is a 32-bit count. A factor step of less than one
            // byte (an empty buffer, a tiny factor) would never get there, so
            // such a buffer grows straight to what is needed.
            const double increment = std::floor(static_cast<double>(newSize) * growthFactor_);
            if (increment < 1.0) {
                newSize = needed;
                break;
            }
            const auto step = static_cast<std::uint64_t>(
                std::min(increment, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
            if (step > std::numeric_limits<std::uint64_t>::max() - newSize)
                return cannotGrow();
            newSize += step;
        }
    } else {
        return cannotGrow();
    }

    if (newSize > std::numeric_limits<std::size_t>::max())
        return cannotGrow();
    auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(newSize)];
    if (!buffer)
        return cannotGrow();
    // Only the bytes before the position survive: the rest is about to be
    // overwritten by the write that asked for room.
    if (position_ != 0)
        std::memcpy(buffer, data_, static_cast<std::size_t>(position_));
    // The old buffer is released only now, so every failure above leaves data and size as they
    // were.
    delete[] data_;
    data_ = buffer;
    size_ = newSize;
    setState(StateGood);
    return count;
}

std::int64_t MemoryStorage::tell64() const
{
    return isOpen() ? static_cast<std::int64_t>(position_) : -1;
}

void MemoryStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (!isOpen())
        return;
    // Only a relative seek needs a good state. The other origins skip this test, and a target
    // inside the buffer sets the state anew.
    if (origin == SeekCurrent && !isGood())
        return;
    // Computed in 128 bits so that no offset can wrap into the buffer.
    __int128 target;
    switch (origin) {
    case SeekBegin: target = offset; break;
    case SeekCurrent: target = static_cast<__int128>(position_) + offset; break;
    case SeekEnd: target = static_cast<__int128>(size_) + offset; break;
    default: target = position_; break;
    }
    // A target equal to the size is allowed and gives the end state; one outside fails and leaves
    // the position alone.
    if (target < 0 || target > static_cast<__int128>(size_)) {
        setState(StateFailed);
        return;
    }
    position_ = static_cast<std::uint64_t>(target);
    setState(position_ == size_ ? StateEnd : StateGood);
}

} // namespace ZV::GP
