#pragma once
// ZV::AB::ConstAudioBlock, the one container of audio samples that the system
// passes around: drivers hand their device buffers over in it, the host
// routes and scales channels through it, the instrument renders into it, and
// the container's audio-sample items keep stored samples in it.
//
// A block holds up to 512 non-interleaved channels of 32-bit floats. It is
// either a view on channel buffers that belong to someone else (reset) or
// owns buffers it allocated (setSize, allocate, ensureSize). Per channel it
// tracks whether every sample holds one known value (silence, mostly), so
// processing can skip work; an inactive-channel mask marks channels that
// carry no data for this block.
//
// reset, copyFrom and copyTimeMarks never allocate: they run on the audio
// thread. Blocks carry no lock.

#include <bitset>
#include <cstdint>

namespace ZV::GP { class Stream; }

namespace ZV::AB {

struct ChannelState {
    float constantValue = 0.0f;  // every sample's value while isConstant is set
    bool isConstant = false;
    uint32_t writers = 0;        // writes in progress; isConstant is trusted only at 0
};

struct AudioTimeMarks {
    static constexpr int kCount = 16;
    static constexpr int32_t kEnd = 2147483647;  // a first value that ends the list
    struct Mark {
        int32_t first = kEnd;
        int32_t second = kEnd;
    };
    double base = 0.0;
    Mark marks[kCount];
};

class ConstAudioBlock {
public:
    static constexpr uint32_t kMaxChannels = 512;

    ConstAudioBlock();
    virtual ~ConstAudioBlock();
    ConstAudioBlock(const ConstAudioBlock&) = delete;
    ConstAudioBlock& operator=(const ConstAudioBlock&) = delete;

    // Attaches foreign channel buffers (never freed by the block). With
    // keepMask the inactive-channel mask and allInactive survive. False, with
    // the block left empty, for more channels than the block can track.
    bool reset(uint32_t channelCount, uint32_t frameCount, float** channelArray, bool keepMask);
    // Owned buffers of this size; nothing happens when the size is current.
    bool setSize(uint32_t channelCount, uint32_t frameCount);
    // Owned buffers of exactly this size (released first). Throws
    // std::bad_alloc when memory runs out; the block then owns nothing.
    // False for more than kMaxChannels channels.
    bool allocate(uint32_t channelCount, uint32_t frameCount);
    // Allocates only when the block has fewer channels or less capacity than
    // asked; then sets the frame count.
    bool ensureSize(uint32_t channelCount, uint32_t frameCount);
    void releaseBuffers();

    static uint32_t channelLayoutCode(uint32_t channelCount);
    bool hasData() const { return !allInactive && channels != nullptr; }

    // Copies count frames of every active channel into this block's existing
    // channels and rebuilds the time marks. The caller guarantees the sizes.
    void copyFrom(const ConstAudioBlock& source, uint32_t destinationStart, uint32_t sourceStart,
                  uint32_t count);
    // The source marks whose first value lies in [lowest, highest], second
    // values scaled by factor (rounded half to even); base scaled too.
    static void copyTimeMarks(AudioTimeMarks& destination, const AudioTimeMarks& source,
                              int32_t lowest, int32_t highest, float factor);

    // u32 1, u32 frame count, u32 channel count, then channel after channel.
    bool writeToStream(GP::Stream& stream) const;
    // False for a version other than 1, more than kMaxChannels channels,
    // sample data longer than what the stream holds, or a short read.
    bool readFromStream(GP::Stream& stream);

    uint32_t numChannels = 0;
    float* ownedChannels[kMaxChannels] = {};
    ChannelState channelStates[kMaxChannels];
    float** channels = nullptr;
    std::bitset<kMaxChannels> inactiveChannels;
    uint32_t layoutCode = 0;
    bool ownsBuffers = false;
    bool allInactive = false;
    uint32_t capacity = 0;
    uint32_t frameCount = 0;
    uint32_t frameOffset = 0;
    AudioTimeMarks timeMarks;
    AudioTimeMarks* activeTimeMarks = &timeMarks;

private:
    void clearStates(uint32_t count);
};

// The writable form of the same block.
class AudioBlock : public ConstAudioBlock {
public:
    using ConstAudioBlock::ConstAudioBlock;
};

} // namespace ZV::AB
