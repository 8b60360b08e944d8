/*
 * Checks that a window over another storage keeps reads, writes and seeks inside its range and
 * reports a cut in its state. The fixture lays the window over a known byte pattern, so a value
 * tells which base offset was reached. Window and base share one position, the base's, so the
 * tests look at both. The last two tests open their own windows to cover ownership of the base and
 * a window without a length.
 */
#include "System/MemoryStream_GP.h"
#include "System/RangeLimitingStorage_GP.h"

#include <gtest/gtest.h>

#include <vector>

using ZV::GP::IStorage;
using ZV::GP::MemoryStorage;
using ZV::GP::RangeLimitingStorage;
using ZV::GP::Stream;

namespace {

// A base of 300 bytes whose byte i holds i & 0xFF, and a window of 100 bytes
// at offset 50 over it.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i);
        base.openExternal(IStorage::ModeReadWrite, data.data(), data.size());
        // The base must already stand inside the range when the window opens; with its position
        // outside, open fails.
        base.seek64(50, IStorage::SeekBegin);
        ASSERT_TRUE(window.open(&base, 50, 100, false));
    }

    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(300);
    MemoryStorage base;
    RangeLimitingStorage window;
};

struct DeletionWatch : MemoryStorage {
    explicit DeletionWatch(bool* deleted) : deleted(deleted) {}
    // The flag lives outside the object, so a test can see the deletion without touching freed
    // memory.
    ~DeletionWatch() override { *deleted = true; }
    bool* deleted;
};

} // namespace

TEST_F(WindowTest, ReadsStopAtTheWindowEndAndShowTheCut)
{
    std::vector<std::uint8_t> out(200);
    EXPECT_EQ(window.read(out.data(), 200), 100u);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[99], 149);
    EXPECT_EQ(window.state(), IStorage::StateFailed) << "a cut read must not look complete";
    EXPECT_EQ(base.tell64(), 150);

    window.seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(window.state(), IStorage::StateGood);
    EXPECT_EQ(window.read(out.data(), 100), 100u);
    EXPECT_EQ(window.state(), IStorage::StateEnd) << "reading exactly to the end";
}

TEST_F(WindowTest, StreamSeesAStringRunningPastTheWindow)
{
    // A string count of 8 at the window's last 6 bytes.
    data[144] = 8;
    data[145] = data[146] = data[147] = 0;
    window.seek64(94, IStorage::SeekBegin);
    Stream stream(&window);
    stream.readString();
    EXPECT_TRUE(stream.isBad());
}

TEST_F(WindowTest, WritesNeverRunIntoNeighbouringBytes)
{
    window.seek64(95, IStorage::SeekBegin);
    const std::vector<std::uint8_t> bytes(10, 0xAA);
    // Window offset 95 is base byte 145, so five of the ten bytes fit, at 145 to 149.
    EXPECT_EQ(window.write(bytes.data(), 10), 5u);
    EXPECT_EQ(window.state(), IStorage::StateFailed);
    EXPECT_EQ(data[149], 0xAA);
    EXPECT_EQ(data[150], 150) << "the byte after the window is untouched";

    window.seek64(10, IStorage::SeekBegin);
    EXPECT_EQ(window.write(bytes.data(), 10), 10u);
    EXPECT_EQ(window.state(), IStorage::StateGood);
    EXPECT_EQ(data[60], 0xAA);
}

TEST_F(WindowTest, SeeksMapIntoTheBase)
{
    // Offsets from the end count backwards: 100 - 10 gives 90 in the window and 140 in the base.
    window.seek64(10, IStorage::SeekEnd);
    EXPECT_EQ(base.tell64(), 140);
    EXPECT_EQ(window.tell64(), 90);
    EXPECT_EQ(window.state(), IStorage::StateGood);

    window.seek64(0, IStorage::SeekEnd);
    EXPECT_EQ(window.state(), IStorage::StateEnd);

    window.seek64(-5, IStorage::SeekCurrent);
    EXPECT_EQ(window.tell64(), 95);
    EXPECT_EQ(window.state(), IStorage::StateGood);

    struct Case {
        std::int64_t offset;
        std::int32_t origin;
    };
    // The targets are -1, -1, 101, 101 and -10, all outside 0 to 100. Offset 100 itself is allowed
    // and means the end.
    for (Case c : {Case{101, IStorage::SeekEnd}, Case{-1, IStorage::SeekBegin}, Case{-1, IStorage::SeekEnd},
                   Case{101, IStorage::SeekBegin}, Case{-60, IStorage::SeekCurrent}}) {
        window.seek64(50, IStorage::SeekBegin);
        window.seek64(c.offset, c.origin);
        EXPECT_EQ(window.state(), IStorage::StateFailed) << c.offset << " from " << c.origin;
    }
    window.seek64(50, IStorage::SeekBegin);
    window.seek64(-60, IStorage::SeekCurrent);
    EXPECT_EQ(window.tell64(), -1) << "the base now stands before the window";
}

TEST(Window, OpenNeedsTheBaseInsideAndDeletesAnOwnedBaseOnFailure)
{
    bool deleted = false;
    auto* base = new DeletionWatch(&deleted);
    ASSERT_TRUE(base->open(IStorage::ModeRead, 100, 0));
    base->seek64(10, IStorage::SeekBegin);
    RangeLimitingStorage window;
    // The base stands at 10, before the range 20 to 30. Ownership passes even when open fails, so
    // the caller must not use or delete the base afterwards.
    EXPECT_FALSE(window.open(base, 20, 10, true));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(window.state(), IStorage::StateClosed);

    deleted = false;
    base = new DeletionWatch(&deleted);
    ASSERT_TRUE(base->open(IStorage::ModeRead, 100, 0));
    base->seek64(25, IStorage::SeekBegin);
    ASSERT_TRUE(window.open(base, 20, 10, true));
    EXPECT_EQ(window.mode(), IStorage::ModeRead);
    EXPECT_EQ(window.tell64(), 5);
    window.close();
    EXPECT_TRUE(deleted);
}

TEST(Window, WithoutLengthReadsRunToTheBaseEnd)
{
    std::vector<std::uint8_t> data(40, 7);
    MemoryStorage base;
    base.openExternal(IStorage::ModeRead, data.data(), data.size());
    base.seek64(30, IStorage::SeekBegin);
    RangeLimitingStorage window;
    // A length of 0 sets no limit of its own: 40 - 30 leaves ten readable bytes.
    ASSERT_TRUE(window.open(&base, 30, 0, false));
    std::uint8_t out[16];
    EXPECT_EQ(window.read(out, 10), 10u);
    EXPECT_EQ(window.state(), IStorage::StateEnd);
    window.seek64(4, IStorage::SeekEnd);
    EXPECT_EQ(window.tell64(), 6);
    EXPECT_EQ(window.read(out, 16), 4u);
    EXPECT_EQ(window.state(), IStorage::StateFailed);
}
