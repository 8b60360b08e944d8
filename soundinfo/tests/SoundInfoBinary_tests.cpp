/*
 * Pins the binary payload of SoundInfo against byte blocks put together by hand. The head, bank
 * path and list helpers each append one stretch of the payload, so a test can replace one stretch
 * and keep the rest valid. They must be called in payload order, because the reader finds each
 * field only by having consumed the ones before it. Results are judged by return code, by the
 * fields read and, in some tests, by the final stream position.
 */
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "Sound/Context_SOUND.h"

#include "System/String_GP.h"

#include "SampleSoundInfo.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZV::SOUND;
using SoundTest::Bytes;
using SoundTest::u32;

namespace {

// The count is in UTF-16 units, not bytes, and each unit follows low byte first with no
// terminator: "Bass" gives a count of 4 and then eight bytes, while an empty text is only a zero
// count.
void text(Bytes& b, const std::u16string& t)
{
    u32(b, static_cast<uint32_t>(t.size()));
    for (char16_t c : t) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// Fields 1 to 15 of a payload: version 2, the given device type and bank-free
// defaults elsewhere.
Bytes head(int32_t deviceType = 0, uint32_t version = 2)
{
    Bytes b;
    u32(b, version);
    u32(b, 1);
    u32(b, 0);
    for (int i = 0; i < 5; ++i)
        text(b, u"");
    // These two fields default to all bits set instead of zero, so a block of plain zeros would
    // not equal a cleared record.
    u32(b, 0xFFFFFFFF);
    u32(b, 0xFFFFFFFF);
    for (int i = 0; i < 4; ++i)
        u32(b, 0);
    u32(b, static_cast<uint32_t>(deviceType));
    return b;
}

// Writes a list holding exactly one path. With no entries it still takes eight bytes, an outer
// count of 1 and an entry count of 0, which differs from a list without any path.
void bankPath(Bytes& b, const std::vector<std::u16string>& entries)
{
    u32(b, 1);
    u32(b, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries)
        text(b, e);
}

// Closes the lists after the bank path with zero counts: attributes, user-set pairs, properties. A
// test that writes its own attribute list passes 2 to close just the other two.
void emptyLists(Bytes& b, int lists = 3)
{
    for (int i = 0; i < lists; ++i)
        u32(b, 0);
}

Bytes written(const SoundInfo& info)
{
    auto stream = SoundTest::writable();
    WriteContext context;
    EXPECT_EQ(info.writeBinary(*stream, context), Result(Result::Ok));
    return SoundTest::written(*stream);
}

// Hands the result back unjudged so that refusals can be tested too. The end position is filled in
// after a failure as well, which shows how far the reader got.
Result readInto(SoundInfo& info, const Bytes& bytes, int64_t* endPosition = nullptr)
{
    SoundTest::Reader reader(bytes);
    ReadContext context;
    const Result result = info.readBinary(reader.stream, context);
    if (endPosition)
        *endPosition = reader.position();
    return result;
}

} // namespace

TEST(SoundInfoBinary, ClearedRecordIsEightyBytesAndReadsBackEqual)
{
    Bytes expected = head();
    bankPath(expected, {});
    emptyLists(expected);
    // Fifteen words of four bytes make 60, the single empty path adds 8 and three zero counts add
    // 12.
    ASSERT_EQ(expected.size(), 80u);

    const SoundInfo cleared;
    EXPECT_EQ(written(cleared), expected);
    SoundInfo back;
    EXPECT_EQ(readInto(back, expected), Result(Result::Ok));
    EXPECT_EQ(back, cleared);
}

// A round trip only shows that writer and reader agree with each other; the layout itself is fixed
// by the cleared-record test above.
TEST(SoundInfoBinary, FullRecordRoundTrips)
{
    const SoundInfo info = sampleSoundInfo();
    SoundInfo back;
    EXPECT_EQ(readInto(back, written(info)), Result(Result::Ok));
    EXPECT_EQ(back, info);  // device type 2 stays despite the product bank
}

TEST(SoundInfoBinary, OtherPayloadVersionsAreRefusedUntouched)
{
    for (uint32_t version : {0u, 1u, 3u}) {
        SCOPED_TRACE(version);
        Bytes block = head(0, version);
        // The entry "X" would show up in the record if anything behind the version were read.
        bankPath(block, {u"X"});
        emptyLists(block);
        SoundInfo info;
        int64_t end = 0;
        EXPECT_EQ(readInto(info, block, &end), Result(Result::UnsupportedVersion));
        EXPECT_EQ(info, SoundInfo());
        EXPECT_EQ(end, 4);  // nothing read after the version
    }
}

TEST(SoundInfoBinary, OnlyTheFirstThreeLevelsOfTheFirstBankPathAreKept)
{
    Bytes block = head();
    // Two paths follow, with five entries and one. D, E and F must be consumed although they are
    // dropped, or their bytes would be taken for the attribute list.
    u32(block, 2);
    u32(block, 5);
    for (const char16_t* e : {u"A", u"B", u"C", u"D", u"E"})
        text(block, e);
    u32(block, 1);
    text(block, u"F");
    u32(block, 1);
    text(block, u"Bass");
    emptyLists(block, 2);

    SoundInfo info;
    int64_t end = 0;
    EXPECT_EQ(readInto(info, block, &end), Result(Result::Ok));
    EXPECT_EQ(info.bankPath, (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(info.attributes, std::set<std::u16string>{u"Bass"});  // still in step
    EXPECT_EQ(end, static_cast<int64_t>(block.size()));
}

TEST(SoundInfoBinary, NoBankPathGoesStraightToTheAttributes)
{
    Bytes block = head();
    // A zero outer count has no entry count behind it, so the 1 that follows is already the number
    // of attributes.
    u32(block, 0);
    u32(block, 1);
    text(block, u"Keys");
    emptyLists(block, 2);
    SoundInfo info;
    EXPECT_EQ(readInto(info, block), Result(Result::Ok));
    EXPECT_TRUE(info.bankPath.empty());
    EXPECT_EQ(info.attributes, std::set<std::u16string>{u"Keys"});
}

TEST(SoundInfoBinary, ProductBankMakesAnInstrumentOnlyWithoutDeviceType)
{
    const struct {
        const char16_t* firstEntry;
        int32_t stored;
        int32_t read;
    } cases[] = {
        {u"Orv", 0, 1}, {u"Orv", 2, 2}, {u"Orvx", 0, 0}, {u"orv", 0, 0}, {u"Or", 0, 0}, {u"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ZV::GP::String::toUtf8(c.firstEntry) + " " + std::to_string(c.stored));
        Bytes block = head(c.stored);
        // The second level is "Orv" in each row, yet the "Orvx" row still reads 0: only the first
        // entry decides, compared whole and with case.
        bankPath(block, {c.firstEntry, u"Orv"});
        emptyLists(block);
        SoundInfo info;
        EXPECT_EQ(readInto(info, block), Result(Result::Ok));
        EXPECT_EQ(info.deviceType, c.read);
        EXPECT_EQ(info.bankPath.size(), 2u);  // an empty entry is kept too
    }
}

TEST(SoundInfoBinary, ListsDropEmptyWordsAndApplyEntriesInOrder)
{
    Bytes block = head();
    bankPath(block, {});
    u32(block, 3);
    text(block, u"");
    text(block, u"Bass");
    text(block, u"Bass");
    // Counts pairs, not texts. The first pair brings "Solo" into the attributes as well; the
    // second has an empty word and is dropped.
    u32(block, 2);
    text(block, u"Solo");  // not among the attributes
    text(block, u"user");
    text(block, u"");
    text(block, u"ignored");
    u32(block, 4);
    text(block, u"K");
    text(block, u"V");
    text(block, u"L");
    text(block, u"W");
    // The later pair with an empty value removes K again, and the pair with an empty key is
    // skipped, which leaves only L.
    text(block, u"K");
    text(block, u"");
    text(block, u"");
    text(block, u"X");

    SoundInfo info;
    EXPECT_EQ(readInto(info, block), Result(Result::Ok));
    EXPECT_EQ(info.attributes, (std::set<std::u16string>{u"Bass", u"Solo"}));
    EXPECT_EQ(info.attributeUserSet, (std::map<std::u16string, std::u16string>{{u"Solo", u"user"}}));
    EXPECT_EQ(info.properties, (std::map<std::u16string, std::u16string>{{u"L", u"W"}}));
}

TEST(SoundInfoBinary, DataEndingInsideThePayloadFails)
{
    SoundInfo full;
    full.name = u"name";
    full.addAttribute(u"Bass");
    full.properties[u"k"] = u"v";
    const Bytes block = written(full);
    // Every cut after the version word ends inside the payload.
    for (size_t cut = 4; cut < block.size(); cut += 3) {
        SCOPED_TRACE(cut);
        SoundInfo info;
        EXPECT_EQ(readInto(info, Bytes(block.begin(), block.begin() + cut)), Result(Result::StreamFailed));
    }

    // A huge count with no data behind it ends at once.
    Bytes damaged = head();
    bankPath(damaged, {});
    // The count claims over four thousand million words, so the reader has to stop at the first
    // failed read, not run through the count.
    u32(damaged, 0xFFFFFFFF);
    SoundInfo info;
    EXPECT_EQ(readInto(info, damaged), Result(Result::StreamFailed));
    EXPECT_TRUE(info.attributes.empty());
}
