/*
 * Checks the stored form of a path: which bytes FilePath::write puts into a memory stream, and
 * what FilePath::read makes of records built by hand. A record opens with a version in the
 * stream's byte order, a platform byte and a kind byte. Version 3 goes on with a file URL, an
 * optional sub path and a zero byte, while versions 1 and 2 go on with counted narrow strings. The
 * helpers assemble records without calling FilePath, so a mistake shared by write and read still
 * shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "System/MemoryStream_GP.h"

using namespace ZV::GP;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the bytes that p writes in the given byte order. The position reached after the write
// marks the end of the copy, so storage beyond the record stays out of the comparison.
Bytes written(const FilePath& p, int32_t order)
{
    MemoryStream s;
    s.memoryStorage().open(IStorage::ModeReadWrite, 0, 256);
    s.setByteOrder(order);
    EXPECT_TRUE(p.write(s));
    const auto* d = s.memoryStorage().data();
    return Bytes(d, d + s.memoryStorage().position());
}

// Builds the six bytes that open a record. Order 1 puts the low byte of the version first, so 3
// becomes 3 0 0 0; any other order gives 0 0 0 3. The version must fit one byte, since the other
// three are fixed at zero.
Bytes header(int32_t order, uint32_t version, uint8_t platform, uint8_t kind)
{
    Bytes b = order == 1 ? Bytes{uint8_t(version), 0, 0, 0} : Bytes{0, 0, 0, uint8_t(version)};
    b.push_back(platform);
    b.push_back(kind);
    return b;
}

void append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

// A narrow string of the old layouts, little-endian count.
void appendNarrow(Bytes& b, std::string_view text)
{
    // The count covers the text without a terminator, so "HD" becomes 2 0 0 0 H D. These strings
    // therefore suit a Reader of byte order 1.
    const uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(n >> (8 * i)));
    append(b, text);
}

class Reader {
public:
    // The bytes are moved into the member before the body opens the stream, so the pointer it gets
    // belongs to the reader and not to the parameter, which ends with the constructor.
    explicit Reader(Bytes bytes, int32_t order = 1) : bytes_(std::move(bytes))
    {
        stream.memoryStorage().openExternal(IStorage::ModeRead, bytes_.data(), bytes_.size());
        stream.setByteOrder(order);
    }
    MemoryStream stream;

private:
    Bytes bytes_;
};

class FilePathStored : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
};

TEST_F(FilePathStored, WritesVersionPlatformKindUrlAndTerminatorInBothByteOrders)
{
    const FilePath p = FilePath::fromString(u"/Sounds/Bass.orv");
    // Just the four version bytes differ between the two orders; platform, kind and URL are single
    // bytes.
    for (int32_t order : {1, 2}) {
        Bytes expected = header(order, 3, 1, 1);
        append(expected, "file:///Sounds/Bass.orv");
        expected.push_back(0);
        EXPECT_EQ(written(p, order), expected) << "byte order " << order;

        Reader r(expected, order);
        FilePath back;
        EXPECT_TRUE(back.read(r.stream));
        EXPECT_EQ(back.fullPath(), u"/Sounds/Bass.orv");
        EXPECT_EQ(back.kind(), FilePath::KindFile);
    }
}

// The URL part is percent-escaped, a space as %20 and '%' as %25, while the sub path from '<' on
// is stored as it stands.
TEST_F(FilePathStored, SubPathFollowsTheUrlAndRoundTrips)
{
    const FilePath p = FilePath::fromString(u"/Packs/My Lib%.orv<Bass<Pad");
    Bytes expected = header(1, 3, 1, 1);
    append(expected, "file:///Packs/My%20Lib%25.orv<Bass<Pad");
    expected.push_back(0);
    const Bytes bytes = written(p, 1);
    EXPECT_EQ(bytes, expected);

    Reader r(bytes);
    FilePath back;
    EXPECT_TRUE(back.read(r.stream));
    EXPECT_TRUE(back.equals(p));
    EXPECT_EQ(back.subPath(), u"<Bass<Pad");
    EXPECT_EQ(back.completePath(), u"/Packs/My Lib%.orv<Bass<Pad");
}

TEST_F(FilePathStored, NonAsciiNamesTravelAsUtf8)
{
    const FilePath p = FilePath::fromString(u"/Kl\u00e4nge/\u97f3.orv");
    Bytes expected = header(1, 3, 1, 1);
    // The UTF-8 bytes go in raw, without percent escapes: U+00E4 is C3 A4.
    append(expected, "file:///Kl\xc3\xa4nge/\xe9\x9f\xb3.orv");
    expected.push_back(0);
    EXPECT_EQ(written(p, 1), expected);
    Reader r(expected);
    FilePath back;
    back.read(r.stream);
    EXPECT_EQ(back.fullPath(), p.fullPath());
}

// A drive letter in the URL selects the Windows form whatever the platform of the test run, so '/'
// comes back as '\'.
TEST_F(FilePathStored, WindowsRecordsOfForeignFilesKeepTheirParts)
{
    Bytes record = header(1, 3, 1, 1);
    append(record, "file:///C:/Sounds/Bass.orv");
    record.push_back(0);
    Reader r(record);
    FilePath p;
    EXPECT_TRUE(p.read(r.stream));
    EXPECT_EQ(p.drive(), u"C:");
    EXPECT_EQ(p.directory(), u"\\Sounds\\");
    EXPECT_EQ(p.baseName(), u"Bass");
    EXPECT_EQ(p.extension(), u".orv");
    EXPECT_EQ(p.kind(), FilePath::KindFile);
    // ... and they are written back the same way.
    EXPECT_EQ(written(p, 1), record);

    Bytes network = header(1, 3, 1, 1);
    append(network, "file://srv/share/a/b.wav");
    network.push_back(0);
    Reader rn(network);
    FilePath n;
    n.read(rn.stream);
    // The host and the first folder of the URL together form the drive; the directory starts
    // behind them.
    EXPECT_EQ(n.drive(), u"\\\\srv\\share");
    EXPECT_EQ(n.directory(), u"\\a\\");
    EXPECT_EQ(written(n, 1), network);
}

// A path without a root keeps its kind byte, but the zero byte follows at once. The name is lost:
// "Bass.orv" comes back unset, not as a relative path.
TEST_F(FilePathStored, RelativeAndEmptyPathsStoreNoUrl)
{
    for (const char16_t* text : {u"Bass.orv", u""}) {
        const FilePath p = FilePath::fromString(text);
        Bytes expected = header(1, 3, 1, uint8_t(p.kind()));
        expected.push_back(0);
        const Bytes bytes = written(p, 1);
        EXPECT_EQ(bytes, expected);
        Reader r(bytes);
        // Starting from a path that is set proves that read clears the old content.
        FilePath back = FilePath::fromString(u"/junk");
        back.read(r.stream);
        EXPECT_TRUE(back.isUnset());
    }
}

TEST_F(FilePathStored, ATextThatIsNoFileUrlLeavesThePathEmpty)
{
    Bytes record = header(1, 3, 1, 1);
    append(record, "http://example.org/a.wav");
    record.push_back(0);
    Reader r(record);
    FilePath p;
    EXPECT_FALSE(p.read(r.stream));
    EXPECT_TRUE(p.isUnset());
}

TEST_F(FilePathStored, AnOverlongRecordIsReadToItsEnd)
{
    // Left in the stream, the rest of the record would be misread as the
    // fields that follow it.
    Bytes record = header(1, 3, 1, 1);
    append(record, "file:///");
    append(record, std::string(5000, 'a'));
    record.push_back(0);
    record.insert(record.end(), {42, 0, 0, 0}); // the next field: u32 42
    Reader r(record);
    FilePath p;
    EXPECT_FALSE(p.read(r.stream));
    EXPECT_TRUE(p.isUnset());
    EXPECT_EQ(r.stream.readUInt32(), 42u);
    EXPECT_TRUE(r.stream.isGood());
}

// Without the closing zero the reader runs out of bytes. The failure is looked for in the stream's
// state, and the result of read is not checked.
TEST_F(FilePathStored, ARecordCutShortFailsTheStream)
{
    Bytes record = header(1, 3, 1, 1);
    append(record, "file:///Sounds/Ba");
    Reader r(record);
    FilePath p;
    p.read(r.stream);
    EXPECT_FALSE(r.stream.isGood());
}

// In these layouts a directory record holds two strings, drive and directory, and a file record
// adds base name and extension. A wrong number of strings would shift whatever follows in the
// stream.
TEST_F(FilePathStored, OldLayoutsStoreTheParts)
{
    // Version 2, a Macintosh directory record.
    Bytes mac = header(1, 2, 2, 2);
    appendNarrow(mac, "Macintosh HD");
    appendNarrow(mac, ":Sounds:Bass:");
    Reader rm(mac);
    FilePath dir;
    EXPECT_TRUE(dir.read(rm.stream));
    // The Macintosh volume name is not kept: C: takes its place, and each ':' of the directory
    // becomes '\'.
    EXPECT_EQ(dir.fullPath(), u"C:\\Sounds\\Bass\\");
    EXPECT_EQ(dir.kind(), FilePath::KindDirectory);

    // Macintosh names are in the Macintosh code page (0x8A is a-umlaut).
    Bytes macName = header(1, 2, 2, 1);
    appendNarrow(macName, "HD");
    appendNarrow(macName, ":Kl\x8Ange:");
    appendNarrow(macName, "Bass");
    appendNarrow(macName, ".orv");
    Reader rn(macName);
    FilePath named;
    EXPECT_TRUE(named.read(rn.stream));
    EXPECT_EQ(named.fullPath(), u"C:\\Kl\u00e4nge\\Bass.orv");

    // Version 1, a Windows file record.
    Bytes win = header(1, 1, 1, 1);
    appendNarrow(win, "D:");
    appendNarrow(win, "\\Sounds\\");
    appendNarrow(win, "Bass");
    appendNarrow(win, ".orv");
    Reader rw(win);
    FilePath file;
    EXPECT_TRUE(file.read(rw.stream));
    // A Windows record keeps its own drive, unlike the Macintosh ones above.
    EXPECT_EQ(file.fullPath(), u"D:\\Sounds\\Bass.orv");
    EXPECT_EQ(file.kind(), FilePath::KindFile);

    // Version 1 platform 3 counts as Macintosh: ':' separates folders.
    Bytes posix = header(1, 1, 3, 2);
    appendNarrow(posix, "x");
    appendNarrow(posix, ":A:");
    Reader rp(posix);
    FilePath old;
    old.read(rp.stream);
    EXPECT_EQ(old.fullPath(), u"C:\\A\\");

    // Version 2 platform 3: '/' separates folders.
    Bytes posix2 = header(1, 2, 3, 2);
    // An empty string still takes its four count bytes, so the directory is found in second place.
    appendNarrow(posix2, "");
    appendNarrow(posix2, "/A/B/");
    Reader rp2(posix2);
    FilePath old2;
    old2.read(rp2.stream);
    EXPECT_EQ(old2.fullPath(), u"C:\\A\\B\\");

    // An empty record ends after its six bytes.
    Bytes empty = header(1, 2, 1, 0);
    empty.insert(empty.end(), {7, 0, 0, 0});
    Reader re(empty);
    FilePath none = FilePath::fromString(u"/x");
    EXPECT_TRUE(none.read(re.stream));
    EXPECT_TRUE(none.isUnset());
    EXPECT_EQ(re.stream.readUInt32(), 7u);
}

} // namespace
