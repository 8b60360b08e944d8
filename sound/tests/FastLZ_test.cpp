// FastLZ block compression: round trips at both levels, hand-assembled
// blocks for each instruction form, and the bounds of the safe decompressor.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Sound/FastLZ_SOUND.h"

using namespace ZV::SOUND;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// Text-like data with repeats at short and medium distances.
Bytes textLike(size_t n)
{
    static const char* words[] = {"operator ", "envelope ", "matrix ", "voice ", "morph ",
                                  "filter ",   "unison ",   "lfo ",    "pitch "};
    std::mt19937 rng(7);
    Bytes b;
    while (b.size() < n) {
        const std::string w = words[rng() % 9];
        b.insert(b.end(), w.begin(), w.end());
        if (rng() % 5 == 0)
            b.push_back(uint8_t(rng()));
    }
    b.resize(n);
    return b;
}

Bytes repeated(const Bytes& block, int times)
{
    Bytes b;
    for (int i = 0; i < times; ++i)
        b.insert(b.end(), block.begin(), block.end());
    return b;
}

// The 72 bytes of a childless item with a null GUID.
Bytes plainItem()
{
    Bytes b = {0x48, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x68, 0x73, 0x76, 0x7A,
               1,    0, 0, 0, 0, 0, 0, 0};
    b.resize(40, 0);
    const uint8_t frame[] = {0x18, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x53, 0x56, 0x5A, 1, 0, 0, 0,
                             1,    0, 0, 0, 1, 0, 0, 0, 1,    0,    0,    0,    0, 0, 0, 0};
    b.insert(b.end(), std::begin(frame), std::end(frame));
    return b;
}

Bytes decode(const Bytes& block, size_t capacity)
{
    Bytes out(capacity);
    const size_t n = FastLZ::decompress(block.data(), block.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

struct RoundTrip {
    const char* name;
    Bytes input;
    int level;          // 0: let compress choose by size
    int expectedLevel;  // from the first byte's top bits
};

class FastLZRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FastLZRoundTrip, DecompressesToTheInput)
{
    const RoundTrip& c = GetParam();
    Bytes packed(FastLZ::maxCompressedSize(c.input.size()));
    const size_t n = c.level == 0
        ? FastLZ::compress(c.input.data(), c.input.size(), packed.data(), packed.size())
        : FastLZ::compressLevel(c.level, c.input.data(), c.input.size(), packed.data(), packed.size());
    ASSERT_GT(n, 0u);
    packed.resize(n);
    EXPECT_EQ((packed[0] >> 5) + 1, c.expectedLevel);
    // The container gives the compressor 5% more than the input, and never
    // compresses less than a 72-byte tree.
    if (c.input.size() >= 66) {
        EXPECT_LE(n, size_t(double(c.input.size()) * 1.05));
    }
    EXPECT_LE(n, FastLZ::maxCompressedSize(c.input.size()));
    EXPECT_EQ(decode(packed, c.input.size()), c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FastLZRoundTrip,
    ::testing::Values(
        RoundTrip{"plain item", plainItem(), 0, 1},
        RoundTrip{"random 64 KiB", randomBytes(65536, 1), 0, 2},
        RoundTrip{"one byte repeated", Bytes(100000, 0xAB), 0, 2},
        RoundTrip{"short pattern", repeated({1, 2, 3, 4, 5, 6, 7}, 3000), 0, 1},
        RoundTrip{"65535 bytes", textLike(65535), 0, 1},
        RoundTrip{"65536 bytes", textLike(65536), 0, 2},
        RoundTrip{"far repeat, level 2", repeated(randomBytes(30000, 2), 2), 2, 2},
        RoundTrip{"text, level 2", textLike(20000), 2, 2},
        RoundTrip{"three bytes", Bytes{9, 8, 7}, 0, 1},
        RoundTrip{"one byte", Bytes{42}, 2, 2}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(FastLZ, RepetitiveDataShrinks)
{
    const Bytes same(100000, 0);
    Bytes packed(FastLZ::maxCompressedSize(same.size()));
    EXPECT_LT(FastLZ::compress(same.data(), same.size(), packed.data(), packed.size()), 1000u);

    // Level 2's far matches reach a repeat 30000 bytes back; level 1 cannot.
    const Bytes farRepeat = repeated(randomBytes(30000, 3), 2);
    Bytes out(FastLZ::maxCompressedSize(farRepeat.size()));
    const size_t l1 = FastLZ::compressLevel(1, farRepeat.data(), farRepeat.size(), out.data(), out.size());
    const size_t l2 = FastLZ::compressLevel(2, farRepeat.data(), farRepeat.size(), out.data(), out.size());
    EXPECT_GT(l1, farRepeat.size() * 9 / 10);
    EXPECT_LT(l2, farRepeat.size() * 6 / 10);
}

struct HandBlock {
    const char* name;
    Bytes block;
    Bytes expected;
};

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 8192 literal bytes as 256 runs of 32, the first byte carrying the level.
Bytes literalRuns(const Bytes& data, int level)
{
    Bytes b;
    for (size_t i = 0; i < data.size(); i += 32) {
        b.push_back(31);
        b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + 32));
    }
    b[0] |= uint8_t((level - 1) << 5);
    return b;
}

std::vector<HandBlock> handBlocks()
{
    const Bytes lit = randomBytes(9216, 4);
    const Bytes lit8k(lit.begin(), lit.begin() + 8192);
    const Bytes lit9k(lit.begin(), lit.begin() + 9216);
    return {
        {"level 1 literal run", {0x02, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        {"level 2 literal run", {0x22, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        // 'ab', then 5 bytes from 2 back: (5 - 2) << 5, distance - 1 = 1.
        {"short match", {0x01, 'a', 'b', 0x60, 0x01}, {'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
        // 'x', then 9 + 5 bytes from 1 back.
        {"level 1 long match", {0x00, 'x', 0xE0, 0x05, 0x00}, Bytes(15, 'x')},
        // Level 2 length bytes: 255 means more follow; 9 + 255 + 3 = 267.
        {"level 2 255-continuation", {0x20, 'z', 0xE0, 0xFF, 0x03, 0x00}, Bytes(268, 'z')},
        // Level 1 reaches 8192 back: high bits 31, low byte 255.
        {"level 1 distance 8192", concat(literalRuns(lit8k, 1), {0x3F, 0xFF}),
         concat(lit8k, {lit8k[0], lit8k[1], lit8k[2]})},
        // Level 2 far match of 5 bytes: 31/255, then 16 bits on top of 8192,
        // so 9216 back.
        {"level 2 far distance", concat(literalRuns(lit9k, 2), {0x7F, 0xFF, 0x04, 0x00}),
         concat(lit9k, {lit9k[0], lit9k[1], lit9k[2], lit9k[3], lit9k[4]})},
    };
}

TEST(FastLZ, HandAssembledBlocksDecode)
{
    for (const HandBlock& c : handBlocks()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.block, c.expected.size()), c.expected);
        // One byte less room than the block needs is refused, not overrun
        // (the buffer is exactly that size, so ASan sees any overrun).
        Bytes tight(c.expected.size() - 1);
        EXPECT_EQ(FastLZ::decompress(c.block.data(), c.block.size(), tight.data(), tight.size()), 0u);
    }
}

TEST(FastLZ, DamagedBlocksGiveZero)
{
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"level 3", {0x40, 'a'}},
        {"level 8", {0xE0, 'a'}},
        {"literal run past the input", {0x05, 'a', 'b'}},
        {"match before the start", {0x00, 'a', 0x20, 0x05}},
        {"match without its distance byte", {0x00, 'a', 0x20}},
        {"long match without its length byte", {0x00, 'a', 0xE0}},
        {"far match cut short", {0x20, 'a', 0x3F, 0xFF, 0x00}},
        {"continuation never ends", {0x20, 'a', 0xE0, 0xFF, 0xFF}},
    };
    for (const auto& [name, block] : cases) {
        SCOPED_TRACE(name);
        Bytes out(64);
        EXPECT_EQ(FastLZ::decompress(block.data(), block.size(), out.data(), out.size()), 0u);
    }
}

TEST(FastLZ, CompressRefusesTooSmallOutputAndUnknownLevels)
{
    const Bytes input = randomBytes(1000, 5);
    Bytes out(input.size());  // random data needs more than its own size
    EXPECT_EQ(FastLZ::compress(input.data(), input.size(), out.data(), out.size()), 0u);
    Bytes room(FastLZ::maxCompressedSize(input.size()));
    EXPECT_EQ(FastLZ::compressLevel(3, input.data(), input.size(), room.data(), room.size()), 0u);
    EXPECT_EQ(FastLZ::compress(input.data(), 0, room.data(), room.size()), 0u);
}

} // namespace
