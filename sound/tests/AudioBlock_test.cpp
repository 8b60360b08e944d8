// Audio blocks: views and owned buffers, copies, constant tracking, time
// marks and the stream form.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AllocationProbe.h"
#include "Sound/AudioBlock_SOUND.h"
#include "TestStreams.h"

using namespace ZV::AB;
using namespace SoundTest;

namespace {

// Makes every sample tell its place: with start 1.0, channel 1 frame 3 holds 1004. Values stay
// distinct across channels as long as there are at most 1000 frames.
void fill(ConstAudioBlock& b, float start)
{
    for (uint32_t c = 0; c < b.numChannels; ++c)
        for (uint32_t f = 0; f < b.frameCount; ++f)
            b.channels[c][f] = start + float(c * 1000 + f);
}

// Fills slots from the front and leaves the rest at their defaults. The index is not checked, so
// the list must not exceed kCount pairs.
AudioTimeMarks marks(std::initializer_list<std::pair<int32_t, int32_t>> list, double base = 0.0)
{
    AudioTimeMarks m;
    m.base = base;
    int i = 0;
    for (auto [a, b] : list)
        m.marks[i++] = AudioTimeMarks::Mark{a, b};
    return m;
}

// Stops at the end marker or at the end of the array, so a full table without a marker is listed
// too.
std::vector<std::pair<int32_t, int32_t>> listOf(const AudioTimeMarks& m)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& x : m.marks) {
        if (x.first == AudioTimeMarks::kEnd)
            break;
        out.emplace_back(x.first, x.second);
    }
    return out;
}

} // namespace

TEST(AudioBlock, NewBlockIsEmpty)
{
    AudioBlock b;
    EXPECT_FALSE(b.hasData());
    EXPECT_EQ(b.frameCount, 0u);
    EXPECT_EQ(b.timeMarks.marks[0].first, AudioTimeMarks::kEnd);
    EXPECT_EQ(b.activeTimeMarks, &b.timeMarks);
}

TEST(AudioBlock, ChannelLayoutCodes)
{
    // The index is the channel count. Codes equal the count up to three, run one ahead from four
    // to eight, and become 255 from nine on.
    const uint32_t expected[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 255, 255};
    for (uint32_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(ConstAudioBlock::channelLayoutCode(n), expected[n]) << n;
    EXPECT_EQ(ConstAudioBlock::channelLayoutCode(512), 255u);

    AudioBlock b;
    ASSERT_TRUE(b.setSize(4, 8));
    EXPECT_EQ(b.layoutCode, 5u);
}

TEST(AudioBlock, SetSizeWithTheCurrentSizeKeepsBuffersAndSamples)
{
    AudioBlock b;
    ASSERT_TRUE(b.setSize(2, 16));
    EXPECT_TRUE(b.ownsBuffers);
    fill(b, 1.0f);
    // The same pointer after the second setSize shows that the buffer was kept, not replaced by
    // one with equal samples.
    float* before = b.channels[1];
    ASSERT_TRUE(b.setSize(2, 16));
    EXPECT_EQ(b.channels[1], before);
    EXPECT_EQ(b.channels[1][3], 1.0f + 1003.0f);
}

TEST(AudioBlock, ResetKeepsTheMaskOnlyWhenAsked)
{
    float left[4] = {}, right[4] = {};
    float* bufs[2] = {left, right};
    AudioBlock b;
    ASSERT_TRUE(b.setSize(2, 4));  // owned buffers are released by reset
    b.inactiveChannels.set(1);
    b.allInactive = true;
    ASSERT_TRUE(b.reset(2, 4, bufs, true));
    EXPECT_FALSE(b.ownsBuffers);
    // The block uses the caller's pointer table itself, so that table and the sample arrays must
    // outlive the view.
    EXPECT_EQ(b.channels, bufs);
    EXPECT_TRUE(b.inactiveChannels.test(1));
    EXPECT_TRUE(b.allInactive);
    ASSERT_TRUE(b.reset(2, 4, bufs, false));
    EXPECT_FALSE(b.inactiveChannels.any());
    EXPECT_FALSE(b.allInactive);
    // Unlike setSize, reset does not derive a layout code: two channels still give 0 here.
    EXPECT_EQ(b.layoutCode, 0u);
    // Too many channels for the block's arrays: refused, block left empty.
    EXPECT_FALSE(b.reset(ConstAudioBlock::kMaxChannels + 1, 4, bufs, false));
    EXPECT_FALSE(b.hasData());
    EXPECT_EQ(b.numChannels, 0u);
}

TEST(AudioBlock, CopySkipsInactiveChannelsAndTracksConstants)
{
    AudioBlock src;
    AudioBlock dst;
    ASSERT_TRUE(src.setSize(2, 100));
    ASSERT_TRUE(dst.setSize(2, 100));
    fill(src, 10.0f);
    fill(dst, -5.0f);
    src.inactiveChannels.set(1);
    // The arguments after the source are the destination start, the source start and the frame
    // count.
    dst.copyFrom(src, 0, 0, 100);
    EXPECT_EQ(dst.channels[0][42], src.channels[0][42]);
    EXPECT_EQ(dst.channels[1][42], -5.0f + 1042.0f);  // untouched
    EXPECT_TRUE(dst.inactiveChannels.test(1));

    // A whole silent source channel marks the copy constant 0.0.
    src.inactiveChannels.reset();
    std::memset(src.channels[0], 0, 100 * sizeof(float));
    // The fields are constant value, constant flag and writer count. Channel 0 is marked constant
    // with no writer, while channel 1 has one writer, so its mark must not be carried over.
    src.channelStates[0] = ChannelState{0.0f, true, 0};
    src.channelStates[1] = ChannelState{3.0f, true, 1};  // a write is in progress
    dst.copyFrom(src, 0, 0, 100);
    EXPECT_TRUE(dst.channelStates[0].isConstant);
    EXPECT_EQ(dst.channelStates[0].constantValue, 0.0f);
    EXPECT_FALSE(dst.channelStates[1].isConstant);
    EXPECT_EQ(dst.channelStates[0].writers, 0u);

    // A partial copy clears the mark.
    dst.copyFrom(src, 0, 0, 50);
    // Only 50 of the 100 frames were copied, so the copy can no longer vouch for the whole
    // channel.
    EXPECT_FALSE(dst.channelStates[0].isConstant);

    // An inactive source block copies no samples but its flag.
    src.allInactive = true;
    dst.channels[0][0] = 9.0f;
    dst.copyFrom(src, 0, 0, 100);
    EXPECT_TRUE(dst.allInactive);
    EXPECT_EQ(dst.channels[0][0], 9.0f);
}

TEST(AudioBlock, CopyRaisesButNeverLowersTheFrameCount)
{
    AudioBlock src;
    AudioBlock dst;
    ASSERT_TRUE(src.setSize(1, 64));
    ASSERT_TRUE(dst.setSize(1, 64));
    fill(src, 0.0f);
    // Lowers only the visible count; the buffer still has room for 64 frames, so the copy below
    // stays inside it.
    dst.frameCount = 10;
    // Writes destination frames 8 to 23, which raises the count from 10 to 8 + 16 = 24. The later
    // copy ends at frame 4 and leaves it at 24.
    dst.copyFrom(src, 8, 0, 16);
    EXPECT_EQ(dst.frameCount, 24u);
    EXPECT_EQ(dst.channels[0][8], src.channels[0][0]);
    dst.copyFrom(src, 0, 0, 4);
    EXPECT_EQ(dst.frameCount, 24u);
}

TEST(AudioBlock, TimeMarksAreWindowedAndRoundedHalfToEven)
{
    const AudioTimeMarks src = marks({{0, 5}, {3, 7}, {10, -3}, {11, 4}, {40, 1}}, 2.0);
    // The destination starts with more marks than the four that will be copied. If no end marker
    // followed them, the old {7, 7} would show up in the list.
    AudioTimeMarks dst = marks({{1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
    // The window includes both ends: the mark at 11 is kept and the one at 40 dropped. The factor
    // scales the second value of each mark and the base, so 2.0 becomes 1.0.
    ConstAudioBlock::copyTimeMarks(dst, src, 0, 11, 0.5f);
    // 2.5 -> 2, 3.5 -> 4, -1.5 -> -2, 2.0 -> 2
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 2}, {3, 4}, {10, -2}, {11, 2}};
    EXPECT_EQ(listOf(dst), expected);
    EXPECT_EQ(dst.base, 1.0);

    // Sixteen marks in the window fill every pair, with no end marker.
    AudioTimeMarks full;
    for (int i = 0; i < AudioTimeMarks::kCount; ++i)
        full.marks[i] = AudioTimeMarks::Mark{i, i};
    AudioTimeMarks out;
    ConstAudioBlock::copyTimeMarks(out, full, 0, 100, 1.0f);
    EXPECT_EQ(out.marks[AudioTimeMarks::kCount - 1].first, AudioTimeMarks::kCount - 1);
    EXPECT_EQ(listOf(out).size(), size_t(AudioTimeMarks::kCount));
}

TEST(AudioBlock, ResetCopyAndMarksAllocateNothing)
{
    AudioBlock src;
    AudioBlock dst;
    ASSERT_TRUE(src.setSize(8, 256));
    ASSERT_TRUE(dst.setSize(8, 256));
    fill(src, 0.5f);
    src.timeMarks = marks({{0, 1}, {100, 3}});
    float a[256], b[256];
    float* view[2] = {a, b};
    AudioBlock viewer;

    // Created after all setup, so the buffers allocated by setSize are not counted.
    AllocationProbe probe;
    dst.copyFrom(src, 0, 0, 256);
    ConstAudioBlock::copyTimeMarks(dst.timeMarks, src.timeMarks, 0, 50, 2.0f);
    viewer.reset(2, 256, view, false);
    // The source has eight channels and the view two, so this also covers a copy between blocks of
    // different channel counts.
    viewer.copyFrom(src, 0, 0, 128);
    EXPECT_EQ(probe.count(), 0u);
}

TEST(AudioBlock, StreamFormOfTwoChannelsByThreeFrames)
{
    AudioBlock b;
    ASSERT_TRUE(b.setSize(2, 3));
    const float samples[2][3] = {{1.0f, -1.0f, 0.5f}, {0.0f, 2.0f, -0.25f}};
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 3; ++f)
            b.channels[c][f] = samples[c][f];
    auto s = writable();
    ASSERT_TRUE(b.writeToStream(*s));
    const Bytes bytes = written(*s);

    // The form is version, frame count, channel count, then all samples of one channel before the
    // next. Here that is 12 header bytes plus 2 * 3 * 4 sample bytes, 36 in all.
    Bytes expected;
    u32(expected, 1);
    u32(expected, 3);
    u32(expected, 2);
    for (const auto& channel : samples)
        for (float v : channel) {
            // Compares exact bit patterns; memcpy reads them without breaking the aliasing rules.
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            u32(expected, bits);
        }
    EXPECT_EQ(bytes, expected);

    Reader r(bytes);
    AudioBlock back;
    ASSERT_TRUE(back.readFromStream(r.stream));
    ASSERT_EQ(back.numChannels, 2u);
    ASSERT_EQ(back.frameCount, 3u);
    // The layout code is not in the stream, so reading has to derive it from the channel count.
    EXPECT_EQ(back.layoutCode, 2u);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(back.channels[c][f], samples[c][f]);
    EXPECT_FALSE(back.channelStates[0].isConstant);
}

TEST(AudioBlock, StoredBlocksThatCannotFitAreRefused)
{
    // The first two cases carry as many sample bytes as they announce, so only the version or the
    // channel limit can refuse them. The third announces 2^30 frames * 2 channels * 4 bytes = 2^33
    // bytes, a product that would wrap to 0 in 32 bits and seem to fit.
    struct Case {
        const char* name;
        uint32_t version, frames, channels;
        size_t sampleBytes;
    } cases[] = {
        {"unknown version", 2, 3, 2, 24},
        {"more channels than the block holds", 1, 1, ConstAudioBlock::kMaxChannels + 1, 4 * 513},
        {"samples past the end", 1, 1u << 30, 2, 24},
    };
    for (const Case& c : cases) {
        Bytes b;
        u32(b, c.version);
        u32(b, c.frames);
        u32(b, c.channels);
        b.resize(b.size() + c.sampleBytes, 0);
        Reader r(b);
        AudioBlock block;
        // Starts counting after the input and the block exist, so the zero below shows that
        // refusal comes before any buffer is allocated.
        AllocationProbe probe;
        EXPECT_FALSE(block.readFromStream(r.stream)) << c.name;
        EXPECT_EQ(probe.count(), 0u) << c.name;
        EXPECT_EQ(block.numChannels, 0u) << c.name;
    }
}
