// Template code of MultiPartStorage; included by FileContainer_GP.h.
#pragma once

#include <algorithm>

namespace ZV::GP {

template <class Part>
void MultiPartStorage<Part>::closePart(int32_t index)
{
    if (index >= 0 && index < partCount())
        parts_[static_cast<size_t>(index)].reset();
}

template <class Part>
void MultiPartStorage<Part>::close()
{
    parts_.clear();
    current_ = -1;
    base_ = 0;
    dirty_ = false;
    setMode(ModeClosed);
    setState(StateClosed);
}

template <class Part>
uint64_t MultiPartStorage<Part>::totalSize()
{
    uint64_t total = 0;
    for (int32_t i = 0; i < partCount(); ++i)
        total += partSize(i);
    dirty_ = false;
    return total;
}

template <class Part>
uint64_t MultiPartStorage<Part>::partCapacity(int32_t index)
{
    return writing() ? static_cast<uint64_t>(creation_) : partSize(index);
}

template <class Part>
uint64_t MultiPartStorage<Part>::partSize(int32_t index)
{
    if (index < 0 || index >= partCount() || !parts_[static_cast<size_t>(index)])
        return 0;
    return parts_[static_cast<size_t>(index)]->size();
}

template <class Part>
uint64_t MultiPartStorage<Part>::partStart(int32_t index)
{
    uint64_t start = 0;
    for (int32_t i = 0; i < index && i < partCount(); ++i)
        start += partSize(i);
    return start;
}

template <class Part>
void MultiPartStorage<Part>::setPartCount(size_t count, bool closeFirst)
{
    if (closeFirst) {
        parts_.clear();
        current_ = -1;
        base_ = 0;
    }
    if (parts_.size() < count)
        parts_.resize(count);
}

template <class Part>
bool MultiPartStorage<Part>::registerPart(int32_t index, std::unique_ptr<Part> part)
{
    if (index < 0)
        return false;
    if (static_cast<size_t>(index) >= parts_.size())
        parts_.resize(static_cast<size_t>(index) + 1);
    if (parts_[static_cast<size_t>(index)])
        return false;
    parts_[static_cast<size_t>(index)] = std::move(part);
    return true;
}

template <class Part>
void MultiPartStorage<Part>::makeCurrent(int32_t index)
{
    current_ = index;
    base_ = static_cast<int64_t>(partStart(index));
    parts_[static_cast<size_t>(index)]->seek64(0, SeekBegin);
}

template <class Part>
bool MultiPartStorage<Part>::selectPart(int32_t index)
{
    if (index >= 0 && index < partCount()) {
        current_ = 0;
        base_ = 0;
        if (parts_[static_cast<size_t>(index)]) {
            makeCurrent(index);
            return parts_[static_cast<size_t>(index)]->isGood();
        }
        if (openPart(index)) {
            makeCurrent(index);
            return true;
        }
        closePart(index);
        current_ = 0;
        base_ = 0;
        setState(StateFailed);
        return false;
    }
    if (writing() && index >= 0 && openPart(index)) {
        makeCurrent(index);
        return true;
    }
    return false;
}

template <class Part>
std::size_t MultiPartStorage<Part>::read(void* buffer, std::size_t count)
{
    if (!isGood())
        return 0;
    if (current_ < 0 && !selectPart(0)) {
        setState(StateFailed);
        current_ = -1;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t total = 0;
    while (current_ < partCount()) {
        Part* part = parts_[static_cast<size_t>(current_)].get();
        if (!part) {
            setState(StateFailed);
            return total;
        }
        const uint64_t size = part->size();
        const uint64_t pos = static_cast<uint64_t>(std::max<int64_t>(part->tell64(), 0));
        const uint64_t available = std::max(size, pos) - pos;
        if (count <= available) {
            const std::size_t got = part->read(out, count);
            total += got;
            if (got < count)
                setState(StateFailed);
            else if (count == available)
                setState(StateEnd);
            else if (part->isGood())
                setState(StateGood);
            return total;
        }
        if (available == 0) {
            setState(StateEnd);
            return total;
        }
        const std::size_t got = part->read(out, static_cast<std::size_t>(available));
        total += got;
        if (got < available) {
            setState(StateFailed);
            return total;
        }
        out += got;
        count -= got;
        if (!selectPart(current_ + 1)) {
            setState(StateFailed);
            current_ = -1;
            return total;
        }
    }
    return total;
}

template <class Part>
std::size_t MultiPartStorage<Part>::write(const void* buffer, std::size_t count)
{
    if (!isGood())
        return 0;
    if (current_ < 0 && !selectPart(0)) {
        current_ = -1;
        setState(StateFailed);
        return 0;
    }
    if (count == 0) {
        setState(StateFailed);
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::size_t total = 0;
    // A failure part-way reports the bytes that did reach the parts, so that
    // a caller never takes a partly written record for an unwritten one.
    while (count > 0) {
        if (current_ >= partCount()) {
            if (!openPart(current_)) {
                closePart(current_);
                setState(StateFailed);
                return total;
            }
            parts_[static_cast<size_t>(current_)]->seek64(0, SeekBegin);
        }
        Part* part = parts_[static_cast<size_t>(current_)].get();
        const uint64_t pos = static_cast<uint64_t>(std::max<int64_t>(part->tell64(), 0));
        const uint64_t room = std::max(partCapacity(current_), pos) - pos;
        if (count <= room) {
            dirty_ = true;
            const std::size_t wrote = part->write(in, count);
            if (wrote < count)
                setState(StateFailed);
            return total + wrote;
        }
        if (room > 0) {
            const std::size_t wrote = part->write(in, static_cast<std::size_t>(room));
            total += wrote;
            dirty_ = true;
            if (wrote < room) {
                setState(StateFailed);
                return total;
            }
            in += wrote;
            count -= wrote;
        } else if (!selectPart(current_ + 1)) {
            current_ = -1;
            setState(StateFailed);
            return total;
        }
    }
    dirty_ = true;
    setState(StateGood);
    return total;
}

template <class Part>
std::int64_t MultiPartStorage<Part>::tell64() const
{
    if (current_ < 0) {
        const_cast<MultiPartStorage*>(this)->setState(StateFailed);
        return -1;
    }
    if (current_ >= partCount() || !parts_[static_cast<size_t>(current_)])
        return 0;
    return parts_[static_cast<size_t>(current_)]->tell64() + base_;
}

template <class Part>
void MultiPartStorage<Part>::seek64(std::int64_t offset, std::int32_t origin)
{
    int64_t target;
    switch (origin) {
    case SeekBegin: target = offset; break;
    case SeekCurrent: {
        if (!isGood())
            return;
        const int64_t at = current_ < 0 ? 0 : std::max<int64_t>(tell64(), 0);
        if (__builtin_add_overflow(at, offset, &target)) {
            setState(StateFailed);
            return;
        }
        break;
    }
    case SeekEnd: target = static_cast<int64_t>(totalSize()) - offset; break;
    default: return;
    }
    if (target < 0) {
        setState(StateFailed);
        return;
    }
    auto settle = [this](Part* part) {
        if (!part->isGood())
            setState(StateFailed);
        else if (!isGood())
            setState(StateGood);
    };
    if (target == 0) {
        if (selectPart(0)) {
            settle(parts_[0].get());
        } else {
            current_ = -1;
            setState(StateFailed);
        }
        return;
    }
    uint64_t sum = 0;
    for (int32_t i = 0;; ++i) {
        if (i >= partCount()) {
            if (!writing() || i >= static_cast<int32_t>(kMaxPartsForSeek)) {
                setState(StateFailed);
                return;
            }
            setPartCount(static_cast<size_t>(i) + 1, false);
        }
        if (!selectPart(i)) {
            setState(StateFailed);
            return;
        }
        Part* part = parts_[static_cast<size_t>(i)].get();
        const uint64_t size = part->size();
        if (size == 0) {
            setState(StateFailed);
            return;
        }
        sum += size;
        if (sum >= static_cast<uint64_t>(target)) {
            part->seek64(target - base_, SeekBegin);
            settle(part);
            return;
        }
    }
}

} // namespace ZV::GP
