/*
 * Holds multi-channel float audio either in buffers it allocated or as a view over a caller's
 * channel array; ownsBuffers tells the two apart and decides what is freed. reset makes a view,
 * while setSize and ensureSize go through allocate, which releases the old buffers first. Copying
 * and streaming use the same channel pointers in both cases. copyFrom also carries over inactivity
 * flags, constant states and time marks, which the stream form leaves out.
 */
#include "Sound/AudioBlock_SOUND.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "StreamOps_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::AB {

ConstAudioBlock::ConstAudioBlock() = default;

ConstAudioBlock::~ConstAudioBlock()
{
    releaseBuffers();
    channels = nullptr;
}

void ConstAudioBlock::clearStates(uint32_t count)
{
    for (uint32_t i = 0; i < count && i < kMaxChannels; ++i)
        channelStates[i] = ChannelState{};
}

// Points the block at channelArray without copying it, so that memory must outlive the view. With
// keepMask the inactivity flags survive, which is why they are saved before being cleared. A
// channel count above kMaxChannels leaves an empty block, and the saved flags are then not
// restored.
bool ConstAudioBlock::reset(uint32_t channelCount, uint32_t frames, float** channelArray, bool keepMask)
{
    const std::bitset<kMaxChannels> mask = inactiveChannels;
    const bool wasAllInactive = allInactive;
    if (ownsBuffers)
        releaseBuffers();
    inactiveChannels.reset();
    layoutCode = 0;
    ownsBuffers = false;
    allInactive = false;
    frameOffset = 0;
    activeTimeMarks = &timeMarks;
    if (channelCount > kMaxChannels) {
        channels = nullptr;
        numChannels = frameCount = capacity = 0;
        return false;
    }
    channels = channelArray;
    numChannels = channelCount;
    frameCount = capacity = frames;
    clearStates(numChannels);
    if (keepMask) {
        inactiveChannels = mask;
        allInactive = wasAllInactive;
    }
    return true;
}

// The new buffers are uninitialised. Because the release comes first, a refused channel count
// still leaves the block with zero channels and frames.
bool ConstAudioBlock::allocate(uint32_t channelCount, uint32_t frames)
{
    releaseBuffers();
    if (channelCount > kMaxChannels)
        return false;
    try {
        for (uint32_t i = 0; i < channelCount; ++i)
            ownedChannels[i] = frames ? new float[frames] : nullptr;
    } catch (const std::bad_alloc&) {
        for (uint32_t i = 0; i < channelCount; ++i) {
            delete[] ownedChannels[i];
            ownedChannels[i] = nullptr;
        }
        channels = nullptr;
        throw;
    }
    ownsBuffers = true;
    numChannels = channelCount;
    frameCount = capacity = frames;
    frameOffset = 0;
    channels = channelCount ? ownedChannels : nullptr;
    clearStates(numChannels);
    return true;
}

bool ConstAudioBlock::setSize(uint32_t channelCount, uint32_t frames)
{
    if (channelCount == numChannels && frames == frameCount)
        return true;
    // Read beforehand because allocate sets the count to zero on its way.
    const uint32_t before = numChannels;
    if (!allocate(channelCount, frames))
        return false;
    if (numChannels != before)
        layoutCode = channelLayoutCode(numChannels);
    frameCount = frames;
    return true;
}

// Reallocates only to grow, so samples stay when the block already fits. Asking an 8-channel block
// for 2 channels keeps all 8, but if frames exceeds the capacity the new block has exactly 2.
bool ConstAudioBlock::ensureSize(uint32_t channelCount, uint32_t frames)
{
    if (numChannels < channelCount || capacity < frames) {
        const uint32_t before = numChannels;
        if (!allocate(channelCount, frames))
            return false;
        if (numChannels != before)
            layoutCode = channelLayoutCode(numChannels);
    }
    frameCount = frames;
    return true;
}

void ConstAudioBlock::releaseBuffers()
{
    // Only buffers the block allocated are freed; a view never frees.
    if (ownsBuffers) {
        for (uint32_t i = 0; i < numChannels; ++i) {
            // delete[] needs the address that new[] returned, so frameOffset is taken off again:
            // with an offset of 64 the stored pointer lies 64 floats into its buffer.
            if (ownedChannels[i])
                delete[] (ownedChannels[i] - frameOffset);
            ownedChannels[i] = nullptr;
        }
        if (channels == ownedChannels)
            channels = nullptr;
    }
    ownsBuffers = false;
    capacity = frameCount = numChannels = frameOffset = 0;
}

uint32_t ConstAudioBlock::channelLayoutCode(uint32_t channelCount)
{
    // The list skips 4, so four channels give 5 and eight give 9; larger counts give 255.
    static const uint32_t codes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    return channelCount < std::size(codes) ? codes[channelCount] : 255;
}

void ConstAudioBlock::copyFrom(const ConstAudioBlock& source, uint32_t destinationStart,
                               uint32_t sourceStart, uint32_t count)
{
    // An inactive or empty source copies no samples, yet the frame count and time marks below are
    // still updated.
    if (source.allInactive || source.channels == nullptr) {
        allInactive = true;
    } else {
        allInactive = false;
        inactiveChannels = source.inactiveChannels;
        const bool whole = destinationStart == 0 && sourceStart == 0 && count == source.frameCount;
        for (uint32_t i = 0; channels && i < numChannels; ++i) {
            if (inactiveChannels.test(i))
                continue;
            ChannelState& state = channelStates[i];
            ++state.writers;
            if (count > 0)
                std::memmove(channels[i] + destinationStart, source.channels[i] + sourceStart,
                             size_t(count) * sizeof(float));
            --state.writers;
            state.isConstant = false;
            const ChannelState& from = source.channelStates[i];
            // Only a copy of the whole source to frame 0 can take over the constant flag; a
            // partial copy may leave older samples beside the new ones.
            if (whole && from.isConstant && from.writers == 0) {
                state.isConstant = true;
                state.constantValue = from.constantValue;
            }
        }
    }
    if (frameCount < destinationStart + count)
        frameCount = destinationStart + count;

    // Marks of the source window, moved to where its frames landed.
    copyTimeMarks(*activeTimeMarks, *source.activeTimeMarks, int32_t(sourceStart),
                  int32_t(sourceStart + count), 1.0f);
    const int64_t shift = int64_t(destinationStart) - int64_t(sourceStart);
    // With source start 256 and destination start 0 the shift is -256, so a mark at frame 300
    // lands at 44.
    if (shift != 0) {
        for (auto& m : activeTimeMarks->marks) {
            if (m.first == AudioTimeMarks::kEnd)
                break;
            m.first = int32_t(int64_t(m.first) + shift);
        }
    }
}

// Takes the marks from lowest to highest, both included, and scales their values and the base by
// factor: 5 at factor 0.5 gives 2.5, stored as 2.
void ConstAudioBlock::copyTimeMarks(AudioTimeMarks& destination, const AudioTimeMarks& source,
                                    int32_t lowest, int32_t highest, float factor)
{
    // Read the source first: destination and source may be one record.
    AudioTimeMarks::Mark picked[AudioTimeMarks::kCount];
    int n = 0;
    for (const auto& m : source.marks) {
        if (m.first == AudioTimeMarks::kEnd)
            break;
        if (m.first < lowest || m.first > highest)
            continue;
        const double scaled = double(float(m.second) * factor);
        // Round half to even in the default rounding mode, kept in range.
        const double rounded = std::nearbyint(std::clamp(scaled, -2147483648.0, 2147483647.0));
        picked[n++] = AudioTimeMarks::Mark{m.first, int32_t(rounded)};
    }
    const double base = source.base * double(factor);
    for (auto& m : destination.marks) {
        if (m.first == AudioTimeMarks::kEnd)
            break;
        m = AudioTimeMarks::Mark{};
    }
    for (int i = 0; i < n; ++i)
        destination.marks[i] = picked[i];
    destination.base = base;
}

bool ConstAudioBlock::writeToStream(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    stream.writeUInt32(frameCount);
    stream.writeUInt32(numChannels);
    // Samples go channel by channel, not interleaved. Zeros stand in for absent buffers, so the
    // amount still matches the header.
    for (uint32_t c = 0; c < numChannels; ++c) {
        for (uint32_t f = 0; f < frameCount; ++f)
            stream.writeFloat32(channels ? channels[c][f] : 0.0f);
    }
    return stream.isGood();
}

bool ConstAudioBlock::readFromStream(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != 1)
        return false;
    const uint32_t frames = stream.readUInt32();
    const uint32_t channelCount = stream.readUInt32();
    if (!stream.isGood() || channelCount > kMaxChannels)
        return false;
    // The samples must be in the stream before their buffers are made.
    const uint64_t bytes = uint64_t(frames) * channelCount * sizeof(float);
    const auto left = SOUND::StreamOps::bytesRemaining(stream);
    // The 64-bit product matters: 2^30 frames in 4 channels would wrap to 0 in 32 bits and pass
    // this test. An unknown remaining length is refused too.
    if (!left || bytes > *left)
        return false;
    if (!ensureSize(channelCount, frames))
        return false;
    // Only the stored channels are read: a block that already had more
    // channels keeps the rest as they were.
    for (uint32_t c = 0; c < channelCount; ++c) {
        for (uint32_t f = 0; f < frames; ++f)
            channels[c][f] = stream.readFloat32();
        channelStates[c].isConstant = false;
    }
    clearStates(numChannels);
    return stream.isGood();
}

} // namespace ZV::AB
