/*
 * Checks MD5 and SHA-1 digests against published vectors and against each other. The vector table
 * sends one text through the string, raw block, byte vector and wide string calls, which must
 * agree. Stream and file digests are then compared with in-memory results or known values. Two
 * outcomes are kept apart: no data still has a real digest, while an unknown kind, a stream that
 * is not good or a missing file gives an empty result.
 */
#include "System/Digest_GP.h"

#include "System/MemoryStream_GP.h"
#include "System/String_GP.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZV::GP;

namespace {

// One row of the vector table. The results are compared as exact text, so hex has to be in lower
// case.
struct KnownDigest {
    const char* text;
    std::int32_t kind;
    const char* hex;
};

// RFC 1321 and FIPS 180 test vectors.
const KnownDigest knownDigests[] = {
    {"", Digest::MD5, "d41d8cd98f00b204e9800998ecf8427e"},
    {"abc", Digest::MD5, "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", Digest::MD5, "f96b697d7cb7938d525a2f31aaf161d0"},
    {"", Digest::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", Digest::SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", Digest::SHA1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

} // namespace

TEST(Digest, KnownVectorsInEveryForm)
{
    for (const KnownDigest& c : knownDigests) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        const std::string text = c.text;
        EXPECT_EQ(Digest::hexOfString(text, c.kind), c.hex);
        EXPECT_EQ(Digest::hexOfBytes(text.data(), text.size(), c.kind), c.hex);
        EXPECT_EQ(Digest::hexOfVector(std::vector<std::uint8_t>(text.begin(), text.end()), c.kind), c.hex);
        // The vectors are plain ASCII, so widening them and encoding them as UTF-8 gives back the
        // same bytes and thus the same digest.
        EXPECT_EQ(Digest::hexOfWideString(String::widen(text), c.kind), c.hex);
        // The raw digest has one byte for two hex digits: 16 bytes for the 32 digits of MD5, 20
        // for the 40 of SHA-1.
        EXPECT_EQ(Digest::ofBytes(text.data(), text.size(), c.kind).size(), c.kind == Digest::MD5 ? 16u : 20u);
    }
}

TEST(Digest, NullBlockIsTheDigestOfNoDataAndKindNoneIsEmpty)
{
    // The length of 10 must be ignored when the pointer is null.
    EXPECT_EQ(Digest::hexOfBytes(nullptr, 10, Digest::MD5), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest::hexOfBytes(nullptr, 0, Digest::SHA1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_TRUE(Digest::ofBytes("abc", 3, Digest::None).empty());
    // A number that is no known kind acts like None.
    EXPECT_TRUE(Digest::ofBytes("abc", 3, 7).empty());
    EXPECT_EQ(Digest::hexOfString("abc", Digest::None), "");
}

TEST(Digest, WideTextIsDigestedAsUtf8)
{
    // U+00E9 is two bytes in UTF-8, one unit in UTF-16.
    EXPECT_EQ(Digest::hexOfWideString(u"\u00e9", Digest::MD5), Digest::hexOfString("\xC3\xA9", Digest::MD5));
    EXPECT_NE(Digest::hexOfWideString(u"\u00e9", Digest::MD5), Digest::hexOfString("\xE9", Digest::MD5));
}

TEST(Digest, HexIsLowerCaseHighNibbleFirst)
{
    // 0x0F has to keep its leading zero, and 0xA5 shows the digit order: "a5", not "5a".
    EXPECT_EQ(Digest::toHex({0x00, 0x0F, 0xA5, 0xFF, 0x10}), "000fa5ff10");
    EXPECT_EQ(Digest::toHex({}), "");
}

TEST(Digest, NamesMapBothWays)
{
    EXPECT_EQ(Digest::kindFromName(u"md5"), Digest::MD5);
    EXPECT_EQ(Digest::kindFromName(u"MD5"), Digest::MD5);
    EXPECT_EQ(Digest::kindFromName(u"SHA-1"), Digest::SHA1);
    // Case is ignored in a name, but the hyphen is part of it.
    EXPECT_EQ(Digest::kindFromName(u"sha1"), Digest::None);
    EXPECT_EQ(Digest::kindFromName(u""), Digest::None);
    EXPECT_EQ(Digest::nameFromKind(Digest::MD5), u"md5");
    EXPECT_EQ(Digest::nameFromKind(Digest::SHA1), u"sha-1");
    EXPECT_EQ(Digest::nameFromKind(Digest::None), u"");
    EXPECT_EQ(Digest::nameFromKind(3), u"");
}

TEST(Digest, StreamDigestCoversOnlyTheBytesFromThePosition)
{
    // More than one 1024-byte block after the position, so the loop runs on.
    std::string data(3000, '\0');
    // The factor 7 is odd, so the pattern repeats only after 256 bytes and a start that is off by
    // one byte changes the digest.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    MemoryStream exact;
    ASSERT_TRUE(exact.memoryStorage().openExternal(IStorage::ModeRead, data.data(), data.size()));
    exact.memoryStorage().seek(100, IStorage::SeekBegin);

    EXPECT_EQ(Digest::ofStream(exact, Digest::SHA1), Digest::hexOfString(data.substr(100), Digest::SHA1));
    // Standing at the end, nothing is left to digest.
    exact.memoryStorage().seek(static_cast<std::int32_t>(data.size()), IStorage::SeekBegin);
    // Without this check an empty string from a bad stream could be mistaken for a seek problem of
    // another kind; the end itself is still a good position.
    ASSERT_TRUE(exact.isGood());
    EXPECT_EQ(Digest::ofStream(exact, Digest::MD5), Digest::hexOfString("", Digest::MD5));
}

TEST(Digest, StreamThatIsNotGoodGivesNothing)
{
    MemoryStream closed;
    EXPECT_TRUE(Digest::ofStreamBytes(closed, Digest::MD5).empty());
    Stream none;
    EXPECT_EQ(Digest::ofStream(none, Digest::SHA1), "");
}

TEST(Digest, FileDigestOfPresentAndMissingFiles)
{
    TempFolder folder;
    folder.writeFile("data.bin", "abc");
    EXPECT_EQ(Digest::ofFile(folder.at("data.bin"), Digest::SHA1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    folder.writeFile("empty.bin", "");
    EXPECT_EQ(Digest::ofFile(folder.at("empty.bin"), Digest::MD5), "d41d8cd98f00b204e9800998ecf8427e");
    // A missing file gives no text at all, which tells it from the empty file above with its real
    // digest.
    EXPECT_EQ(Digest::ofFile(folder.at("missing.bin"), Digest::MD5), "");
    EXPECT_EQ(Digest::ofFile(folder.at("data.bin"), Digest::None), "");
}
