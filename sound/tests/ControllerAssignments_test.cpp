// Controller pages: their stream form byte for byte, the automatic-name
// marker, the published properties and damaged records.

#include <gtest/gtest.h>

#include <string>

#include "ContainerFixtures.h"
#include "Sound/ControllerAssignments_SOUND.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// The item's own payload: after the header (40), its frame header (20) and
// the Item frame (24), up to the child container (8).
Bytes payload(ControllerAssignments& item)
{
    // writeTree itself expects the write to succeed, so a failure is reported there and not only
    // as a byte difference.
    const Bytes b = writeTree(item);
    return Bytes(b.begin() + 84, b.end() - 8);
}

// Builds one assignment record. The limits are passed as raw float bits so that the comparison is
// exact, and the client index precedes the host index, the reverse of the order in which the
// properties are published. With an empty name the record is 24 bytes long.
Bytes assignmentBytes(const std::u16string& name, uint32_t minBits, uint32_t maxBits,
                      uint32_t client, uint32_t host, uint32_t version = 1)
{
    Bytes b;
    u32(b, version);
    wide(b, name);
    f32(b, minBits);
    f32(b, maxBits);
    u32(b, client);
    u32(b, host);
    return b;
}

// IEEE 754 bit patterns: exponent field 127 gives 2^0 = 1.0f, and 126 in the next constant gives
// 2^-1 = 0.5f.
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kHalf = 0x3F000000;

// No factory fixture is needed in these tests: each read fills an object the test made itself, and
// the items have no children.
TEST(ControllerAssignments, StreamFormsByteForByte)
{
    ControllerAssignments empty;
    Bytes expected;
    // An item without pages still stores 12 bytes: the payload version, the list version and a
    // page count of 0.
    u32(expected, 1);
    u32(expected, 1);
    u32(expected, 0);
    EXPECT_EQ(payload(empty), expected);
    ItemProperties props;
    empty.writeProperties(props);
    EXPECT_EQ(props.size(), 0u);

    ControllerAssignments one;
    ControllerPage* page = one.addPage();
    page->setName(u"Pg");
    page->addAssignment();
    Bytes full;
    u32(full, 1);  // payload version
    u32(full, 1);
    u32(full, 1);  // the list: version, one page
    u32(full, 1);
    u32(full, 1);
    wide(full, u"Pg");  // the page: version, one assignment, name
    // A new assignment has an empty name, the range 0 to 1 and both indices 0. Its record follows
    // the page name, while the assignment count stands before that name.
    const Bytes a = assignmentBytes(u"", 0, kOne, 0, 0);  // min before max
    full.insert(full.end(), a.begin(), a.end());
    EXPECT_EQ(payload(one), full);
}

TEST(ControllerAssignments, AutomaticNames)
{
    ControllerAssignment a;
    a.name = u"<{[autoname]}>";
    EXPECT_TRUE(a.isAutoName());
    EXPECT_EQ(a.getName(), u"");
    ControllerAssignment b;
    // The marker only counts when nothing precedes it; with an "x" in front the text is an
    // ordinary name and is returned whole.
    b.name = u"x<{[autoname]}>";
    EXPECT_FALSE(b.isAutoName());
    EXPECT_EQ(b.getName(), u"x<{[autoname]}>");

    ControllerAssignments item;
    *item.addPage()->addAssignment() = a;
    // The marker is stored as it stands and published as "(autonaming)".
    const Bytes p = payload(item);
    // The single assignment is the last record of the payload, so its 52 bytes (4 + 4 + 28 + 16)
    // can be compared from the end.
    const Bytes stored = assignmentBytes(u"<{[autoname]}>", 0, kOne, 0, 0);
    EXPECT_EQ(Bytes(p.end() - long(stored.size()), p.end()), stored);
    ItemProperties props;
    item.writeProperties(props);
    std::u16string name;
    ASSERT_TRUE(props.findText("ctrl-0-0name", name));
    EXPECT_EQ(name, u"(autonaming)");
}

TEST(ControllerAssignments, TwoPagesPublishFifteenPropertiesInOrder)
{
    ControllerAssignments item;
    ControllerPage* p0 = item.addPage();
    // This pointer is used again after another assignment and another page have been added, so
    // adding must leave existing assignments where they are.
    ControllerAssignment* a = p0->addAssignment();
    // A negative host index is published as an unsigned 32-bit number, so -1 appears as
    // 4294967295.
    a->setHostIndex(-1);
    a->setClientIndex(7);
    a->name = u"Cut";
    a->setMin(0.5f);
    a->setMax(2.0f);
    p0->addAssignment();
    item.addPage()->addAssignment()->setHostIndex(3);

    ItemProperties props;
    item.writeProperties(props);
    // Three assignments with five properties each. The check has to stop the test on a mismatch,
    // because the loop below indexes pairs() up to 14.
    ASSERT_EQ(props.size(), 15u);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"ctrl-0-0host-idx", u"4294967295"}, {u"ctrl-0-0client-idx", u"7"},
        {u"ctrl-0-0name", u"Cut"},            {u"ctrl-0-0min", u"0.5"},
        {u"ctrl-0-0max", u"2"},               {u"ctrl-0-1host-idx", u"0"},
        {u"ctrl-0-1client-idx", u"0"},        {u"ctrl-0-1name", u""},
        {u"ctrl-0-1min", u"0"},               {u"ctrl-0-1max", u"1"},
        {u"ctrl-1-0host-idx", u"3"},          {u"ctrl-1-0client-idx", u"0"},
        {u"ctrl-1-0name", u""},               {u"ctrl-1-0min", u"0"},
        {u"ctrl-1-0max", u"1"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(props.pairs()[i].first, expected[i].first) << i;
        EXPECT_EQ(props.pairs()[i].second, expected[i].second) << i;
    }

    // Written and read back, and cloned: equal contents, separate objects.
    ControllerAssignments back;
    ASSERT_EQ(readTree(back, writeTree(item)).code, Result::Ok);
    ItemPtr copy = back.clone();
    auto& pages = static_cast<ControllerAssignments&>(*copy).getPageList();
    ASSERT_EQ(pages.getPageCount(), 2u);
    EXPECT_EQ(*pages.getPage(0)->getAssignment(0), *a);
    // The clone must own its assignments; sharing them would let a change in one item show up in
    // the other.
    EXPECT_NE(pages.getPage(0)->getAssignment(0), back.getPageList().getPage(0)->getAssignment(0));
    EXPECT_EQ(pages.getPage(1)->getAssignment(0)->getHostIndex(), 3);
    // An index past the end gives a null pointer, for pages and for assignments alike.
    EXPECT_EQ(pages.getPage(2), nullptr);
    EXPECT_EQ(pages.getPage(1)->getAssignment(1), nullptr);
}

TEST(ControllerAssignments, BadRecordVersionsStopTheRead)
{
    // A list of two pages whose second page has version 2.
    Bytes own;
    u32(own, 1);
    u32(own, 1);
    u32(own, 2);
    u32(own, 1);
    u32(own, 1);
    wide(own, u"A");
    const Bytes a = assignmentBytes(u"a", kHalf, kOne, 1, 2);
    own.insert(own.end(), a.begin(), a.end());
    // The second page starts here with its version, and the count and name after it are well
    // formed, so only the version can stop the read.
    u32(own, 2);
    u32(own, 0);
    wide(own, u"B");
    Bytes frame;
    frameHeader(frame, 20 + 24 + own.size(), kMagicZVSD, ControllerAssignments::kClassId);
    const Bytes item = itemFrame();
    frame.insert(frame.end(), item.begin(), item.end());
    frame.insert(frame.end(), own.begin(), own.end());

    ControllerAssignments read;
    EXPECT_EQ(readTree(read, storedItem(frame)).code, Result::StreamFailed);
    // Pages completed before the bad record stay in the list, so a failed read can leave the item
    // partly filled.
    ASSERT_EQ(read.getPageList().getPageCount(), 1u);
    EXPECT_EQ(read.getPageList().getPage(0)->getAssignment(0)->getMin(), 0.5f);

    // A bad assignment version inside the first page, and a bad payload version.
    Bytes badAssignment = frame;
    // Offset 70 is the low byte of the assignment version: 44 for both frame parts, 4 for the
    // payload version, 8 for list version and page count, 8 for page version and assignment count,
    // 6 for the name "A".
    badAssignment[20 + 24 + 4 + 8 + 8 + 6] = 9;
    ControllerAssignments second;
    EXPECT_EQ(readTree(second, storedItem(badAssignment)).code, Result::StreamFailed);
    // A page whose assignment fails is not added at all, in contrast to the complete first page
    // above.
    EXPECT_EQ(second.getPageList().getPageCount(), 0u);
    Bytes badPayload = frame;
    badPayload[44] = 2;
    ControllerAssignments third;
    // The payload version has its own result code; a bad version in a page or assignment record
    // gives StreamFailed.
    EXPECT_EQ(readTree(third, storedItem(badPayload)).code, Result::UnsupportedVersion);
}

} // namespace
