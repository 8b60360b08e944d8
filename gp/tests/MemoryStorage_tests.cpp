/*
 * Writes, reads and seeks in memory-backed storage and checks the byte counts, the size and the
 * resulting state after each step. A storage is opened with its own buffer, which can grow by a
 * fixed step or by a factor, or over a borrowed buffer of fixed size. The state decides what comes
 * next: at the end a write may still grow the buffer, while a failed storage refuses reads, writes
 * and relative seeks until an absolute seek succeeds.
 */
#include "System/MemoryStorage_GP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using ZV::GP::IStorage;
using ZV::GP::MemoryStorage;

namespace {

// Makes a run of rising values, so a byte that lands in the wrong place shows up in a comparison.
// Values wrap after 255: with first = 7, index 249 holds 0 again.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

} // namespace

TEST(MemoryStorage, StartsClosedAndRefusesEverything)
{
    MemoryStorage s;
    std::uint8_t b[4] = {};
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.state(), IStorage::StateClosed);
    EXPECT_EQ(s.tell64(), -1);
    EXPECT_EQ(s.write(b, 4), 0u);
    EXPECT_EQ(s.read(b, 4), 0u);
    // Seeking to the start recovers a failed storage but must not bring a closed one to life.
    s.seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(s.state(), IStorage::StateClosed);
}

TEST(MemoryStorage, OpenWithStepOnlyUsesStepAsInitialSize)
{
    MemoryStorage s;
    // With an initial size of 0 the step gives the first size, so the 10 bytes below fit without
    // growth.
    ASSERT_TRUE(s.open(IStorage::ModeReadWrite, 0, 1024));
    EXPECT_EQ(s.size(), 1024u);
    EXPECT_EQ(s.mode(), IStorage::ModeReadWrite);
    auto data = bytes(10);
    EXPECT_EQ(s.write(data.data(), 10), 10u);
    EXPECT_EQ(s.tell64(), 10);
    EXPECT_EQ(s.state(), IStorage::StateGood);
}

TEST(MemoryStorage, WritingToTheSizeEndsThenGrowingIsGoodAgain)
{
    MemoryStorage s;
    ASSERT_TRUE(s.open(IStorage::ModeWrite, 16, 16));
    auto data = bytes(40);
    EXPECT_EQ(s.write(data.data(), 16), 16u);
    EXPECT_EQ(s.state(), IStorage::StateEnd);
    // The end state does not block writing. Position 16 + 4 needs 20 bytes, so one step of 16
    // makes the size 32, and the position is inside the buffer again.
    EXPECT_EQ(s.write(data.data() + 16, 4), 4u);
    EXPECT_EQ(s.size(), 32u);
    EXPECT_EQ(s.state(), IStorage::StateGood);
    // A write that ends exactly at the new size leaves the end state.
    EXPECT_EQ(s.write(data.data() + 20, 12), 12u);
    EXPECT_EQ(s.size(), 32u);
    EXPECT_EQ(s.state(), IStorage::StateEnd);
    EXPECT_EQ(0, std::memcmp(s.data(), data.data(), 32));
}

// One row of the growth table. A non-zero step selects growth by step; with a step of 0 the factor
// is used instead.
struct GrowthCase {
    const char* name;
    std::uint64_t initial;
    std::uint64_t step;
    float factor;
    std::uint64_t needed;
    std::uint64_t expectedSize;
};

class MemoryStorageGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(MemoryStorageGrowth, GrowsToHoldWhatIsWrittenAndKeepsEarlierBytes)
{
    const GrowthCase& c = GetParam();
    MemoryStorage s;
    if (c.step != 0)
        ASSERT_TRUE(s.open(IStorage::ModeReadWrite, c.initial, c.step));
    else
        ASSERT_TRUE(s.openWithGrowthFactor(IStorage::ModeReadWrite, c.initial, c.factor));
    auto data = bytes(static_cast<std::size_t>(c.needed), 7);
    EXPECT_EQ(s.write(data.data(), data.size()), data.size());
    // Growth repeats until the data fits. For "FactorTenth" the size goes 100, 110, 121, 133,
    // rounded down each time, and 133 is the first to hold 125. When the factor adds nothing, as
    // with 4 * 1.01 rounded down to 4, the size becomes exactly what is needed.
    EXPECT_EQ(s.size(), c.expectedSize);
    // Some rows fill the buffer to its last byte, for instance 3072 of 3072, so isGood() has to
    // accept the end state as well.
    EXPECT_TRUE(s.isGood());
    ASSERT_EQ(0, std::memcmp(s.data(), data.data(), data.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryStorageGrowth,
    testing::Values(GrowthCase{"StepRoundsUp", 1024, 1024, 0.0f, 1025, 2048},
                    GrowthCase{"StepExact", 1024, 1024, 0.0f, 3072, 3072},
                    GrowthCase{"FactorTenth", 100, 0, 0.1f, 125, 133},
                    GrowthCase{"FactorDoubles", 100, 0, 1.0f, 250, 400},
                    // An empty or tiny buffer still makes progress.
                    GrowthCase{"FactorFromEmpty", 0, 0, 0.5f, 10, 10},
                    GrowthCase{"FactorTooSmall", 4, 0, 0.01f, 50, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryStorage, GrowthCopiesOnlyBytesBeforeThePosition)
{
    MemoryStorage s;
    ASSERT_TRUE(s.open(IStorage::ModeReadWrite, 8, 8));
    auto first = bytes(8, 1);
    s.write(first.data(), 8);
    s.seek64(4, IStorage::SeekBegin);
    auto second = bytes(8, 100);
    EXPECT_EQ(s.write(second.data(), 8), 8u);
    // Writing 8 bytes at position 4 needs 12, so one step of 8 is added to the old 8. Bytes 0 to 3
    // must come over from the old buffer, and bytes 4 to 11 are the new data.
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(0, std::memcmp(s.data(), first.data(), 4));
    EXPECT_EQ(0, std::memcmp(s.data() + 4, second.data(), 8));
}

TEST(MemoryStorage, WithoutGrowthAWriteStoresWhatFitsAndFails)
{
    MemoryStorage s;
    // A growth factor of 0 fixes the size at 4, so the last two of the six bytes have nowhere to
    // go.
    ASSERT_TRUE(s.openWithGrowthFactor(IStorage::ModeWrite, 4, 0.0f));
    auto data = bytes(6);
    EXPECT_EQ(s.write(data.data(), 6), 4u);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
}

TEST(MemoryStorage, BorrowedBufferNeverGrowsAndKeepsNeighbours)
{
    std::uint8_t area[12];
    std::memset(area, 0xEE, sizeof area);
    MemoryStorage s;
    // The storage gets only the middle 8 of the 12 bytes. The two bytes on either side keep the
    // fill value 0xEE, which the data from 1 to 10 never contains, so a write outside the range
    // would be seen.
    ASSERT_TRUE(s.openExternal(IStorage::ModeWrite, area + 2, 8));
    auto data = bytes(10, 1);
    EXPECT_EQ(s.write(data.data(), 10), 8u);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    EXPECT_EQ(s.size(), 8u);
    EXPECT_EQ(area[0], 0xEE);
    EXPECT_EQ(area[1], 0xEE);
    EXPECT_EQ(area[10], 0xEE);
    EXPECT_EQ(area[11], 0xEE);
    EXPECT_EQ(0, std::memcmp(area + 2, data.data(), 8));
    EXPECT_EQ(s.write(data.data(), 1), 0u) << "a failed storage refuses writes";
    s.close();
    EXPECT_EQ(area[2], 1) << "close never frees or clears a borrowed buffer";
}

TEST(MemoryStorage, ReadsCutAtTheEnd)
{
    auto data = bytes(10);
    MemoryStorage s;
    s.openExternal(IStorage::ModeRead, data.data(), data.size());
    std::uint8_t out[16] = {};
    EXPECT_EQ(s.read(out, 10), 10u);
    EXPECT_EQ(s.state(), IStorage::StateEnd) << "reading exactly to the end";

    s.seek64(6, IStorage::SeekBegin);
    // Four bytes remain after position 6, so the read delivers the values 6 to 9 and then fails,
    // which is why out[3] is 9.
    EXPECT_EQ(s.read(out, 8), 4u);
    EXPECT_EQ(s.state(), IStorage::StateFailed) << "reading past the end";
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(s.read(out, 1), 0u);
}

TEST(MemoryStorage, SeekStateRules)
{
    auto data = bytes(20);
    MemoryStorage s;
    s.openExternal(IStorage::ModeRead, data.data(), data.size());

    // The position just behind the last byte is a valid target and gives the end state. One
    // further, at 21, the seek fails.
    s.seek64(20, IStorage::SeekBegin);
    EXPECT_EQ(s.state(), IStorage::StateEnd);
    EXPECT_EQ(s.tell64(), 20);

    s.seek64(5, IStorage::SeekBegin);
    s.seek64(21, IStorage::SeekBegin);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    EXPECT_EQ(s.tell64(), 5) << "a failed seek leaves the position";

    s.seek64(3, IStorage::SeekCurrent);
    EXPECT_EQ(s.tell64(), 5) << "a relative seek on a failed storage changes nothing";
    EXPECT_EQ(s.state(), IStorage::StateFailed);

    s.seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(s.state(), IStorage::StateGood) << "an absolute seek recovers";

    s.seek64(-4, IStorage::SeekEnd);
    EXPECT_EQ(s.tell64(), 16);
    // 16 - 17 is -1, before the start, so the seek fails and the position stays at 16.
    s.seek64(-17, IStorage::SeekCurrent);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    EXPECT_EQ(s.tell64(), 16);

    // A seek from the end does not depend on the current position, so it recovers a failed storage
    // just as one from the beginning does.
    s.seek64(0, IStorage::SeekEnd);
    EXPECT_EQ(s.state(), IStorage::StateEnd);
    s.seek64(-1, IStorage::SeekBegin);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    // If -20 were widened without its sign it would become 4294967276, far past the end, and the
    // seek would fail instead of reaching 0.
    s.seek(-20, IStorage::SeekEnd);
    EXPECT_EQ(s.tell(), 0) << "the 32-bit seek sign-extends";
    EXPECT_EQ(s.state(), IStorage::StateGood);
}

TEST(MemoryStorage, CloseResetsAndReopens)
{
    MemoryStorage s;
    ASSERT_TRUE(s.open(IStorage::ModeWrite, 16, 16));
    s.close();
    EXPECT_EQ(s.mode(), IStorage::ModeClosed);
    EXPECT_EQ(s.state(), IStorage::StateClosed);
    EXPECT_EQ(s.size(), 0u);
    // A step of 0 is accepted when an initial size is given. The new size of 4 shows that nothing
    // of the earlier 16-byte buffer remains.
    ASSERT_TRUE(s.open(IStorage::ModeRead, 4, 0));
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s.state(), IStorage::StateGood);
}
