// Version values and product-number texts.

#include <gtest/gtest.h>

#include <iterator>

#include "PA/VersionNumber_PA.h"
#include "System/MemoryStream_GP.h"

using ZV::PA::VersionNumber;

// Checks version text, version order and product-number text against fixed values, then passes a
// product number through a memory stream. Each test builds its own objects, so they can run in any
// order.
TEST(VersionNumber, TextFormsReadBackToTheSameNumbers)
{
    const VersionNumber v(1, 3, 2, 1362, true);
    EXPECT_EQ(v.toString(), u"1.3.2.1362");
    EXPECT_EQ(v.toStringParts(3), u"1.3.2");
    EXPECT_EQ(v.toStringParts(1), u"1");
    EXPECT_EQ(VersionNumber(1, 7, 3, 0, false).toStringParts(3), u"1.7.3");
    VersionNumber back;
    EXPECT_EQ(back.fromString(v.toString()), v);

    VersionNumber three;
    // The parse ends before a fourth number, so hasBuild is not set here.
    three.fromString(u"1.7.3");
    EXPECT_EQ(three, VersionNumber(1, 7, 3, 0, false));
    EXPECT_EQ(VersionNumber(-1, 0, 0, 0, false).toString(), u"4294967295.0.0.0");
}

// The fifth case has equal first parts but different hasBuild flags, so build 5 is not less than
// build 6.
TEST(VersionNumber, OrderComparesUnsignedAndBuildOnlyWithEqualFlags)
{
    struct Case {
        VersionNumber a, b;
        bool less;
    } cases[] = {
        {{1, 2, 3, 0, false}, {1, 2, 4, 0, false}, true},
        {{1, 9, 9, 0, false}, {2, 0, 0, 0, false}, true},
        {{1, 0, 0, 0, false}, {-1, 0, 0, 0, false}, true},  // unsigned major
        {{1, 2, 3, 5, true}, {1, 2, 3, 6, true}, true},
        {{1, 2, 3, 5, false}, {1, 2, 3, 6, true}, false},
        {{1, 2, 3, 6, true}, {1, 2, 3, 5, true}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].a < cases[i].b, cases[i].less) << "case " << i;
}

TEST(ProductNumber, ThreeHexDigitsBothWays)
{
    EXPECT_EQ(ZV::PA::snpidToString(0x2a), u"02a");
    EXPECT_EQ(ZV::PA::snpidToString(0), u"000");
    EXPECT_EQ(ZV::PA::snpidFromString(u"02a"), 0x2au);
    // The three-character limit ends the parse before x is looked at; in the next check the first
    // character already ends it.
    EXPECT_EQ(ZV::PA::snpidFromString(u"1AFx"), 0x1afu);
    EXPECT_EQ(ZV::PA::snpidFromString(u"xyz"), 0u);
    EXPECT_EQ(ZV::PA::snpidFromString(u""), 0u);
}

TEST(ProductNumber, StreamFormNeedsAStorageOpenForTheDirection)
{
    ZV::GP::MemoryStream readOnly;
    uint8_t buf[16] = {};
    // Opened for reading only, so the write below is refused before any text is formed.
    readOnly.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, buf, sizeof buf);
    EXPECT_FALSE(ZV::PA::writeProductNumber(0x123, readOnly));

    ZV::GP::MemoryStream s;
    s.memoryStorage().open(ZV::GP::IStorage::ModeReadWrite, 0, 64);
    ASSERT_TRUE(ZV::PA::writeProductNumber(0x123, s));
    // Writing and reading share one storage position, so it goes back to the start of the text.
    s.memoryStorage().seek64(0, ZV::GP::IStorage::SeekBegin);
    uint32_t n = 0;
    ASSERT_TRUE(ZV::PA::readProductNumber(n, s));
    EXPECT_EQ(n, 0x123u);

    // This storage is never opened, so the read returns false and leaves n alone.
    ZV::GP::MemoryStream closed;
    EXPECT_FALSE(ZV::PA::readProductNumber(n, closed));
}
