// Stream form of version values and the wide-text constructor.

#include <gtest/gtest.h>

#include "Sound/VersionRecord_SOUND.h"
#include "TestStreams.h"

using namespace ZV::SOUND;
using namespace SoundTest;

TEST(VersionRecord, WritesFormOneWithTheTextAndReadsItBack)
{
    const ZV::PA::VersionNumber v(1, 3, 2, 1362, true);
    auto s = writable();
    ASSERT_TRUE(writeVersionNumber(*s, v));
    const Bytes bytes = written(*s);
    Bytes expected;
    // The first word is the form, the second counts UTF-16 units, not bytes: "1.3.2.1362" has 10
    // units, so 20 bytes follow.
    u32(expected, 1);
    u32(expected, 10);
    for (char c : std::string("1.3.2.1362")) {
        u8(expected, uint8_t(c));
        // A zero high byte after each character makes a little-endian UTF-16 unit.
        u8(expected, 0);
    }
    EXPECT_EQ(bytes, expected);

    Reader r(bytes);
    ZV::PA::VersionNumber back;
    ASSERT_TRUE(readVersionRecord(r.stream, back));
    EXPECT_EQ(back, v);
}

TEST(VersionRecord, ReadRefusesOtherFormsAndTruncatedText)
{
    Bytes form2;
    u32(form2, 2);
    u32(form2, 0);
    Reader r(form2);
    ZV::PA::VersionNumber v;
    EXPECT_FALSE(readVersionNumber(r.stream, v));
    // Only the form word is consumed; the refusal comes before the text length is read.
    EXPECT_EQ(r.position(), 4);

    Bytes cut;
    u32(cut, 1);
    u32(cut, 10);
    // Ten units are announced but a single byte follows, half of the first unit.
    u8(cut, '1');
    Reader c(cut);
    EXPECT_FALSE(readVersionNumber(c.stream, v));
    // Neither failed read may leave a partial value behind.
    EXPECT_EQ(v, ZV::PA::VersionNumber());
}

TEST(VersionRecord, MakeWideStringTakesNulOrExactLength)
{
    const char16_t text[] = {u'a', 0, u'b', u'c', 0};
    EXPECT_EQ(ZV::GP::makeWideString(nullptr, 3), u"");
    EXPECT_EQ(ZV::GP::makeWideString(text, std::u16string::npos), u"a");
    // An explicit length copies past the embedded NUL, giving 'a', NUL, 'b'.
    EXPECT_EQ(ZV::GP::makeWideString(text, 3), std::u16string(text, 3));
    EXPECT_EQ(ZV::GP::makeWideString(text, 3).size(), 3u);
}
