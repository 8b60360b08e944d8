/*
 * Exercises container files that pack named, numbered and revisioned items behind 256-byte header
 * blocks and may be split over several part files. Each test builds the bytes with the fixture
 * helpers, writes them to a temporary folder and opens them through FileStream,
 * FileContainerStorage or FileContainerItemStorage. A sub-path such as "<A" or "<<7>" is appended
 * to the file path to pick an item. Some tests damage a table or length on purpose and then check
 * the diagnostic text and the largest memory request.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AllocationProbe.h"
#include "ContainerFixture.h"
#include "System/FileContainer_GP.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"
#include "TempFolder.h"

using namespace ZV::GP;
namespace fs = std::filesystem;

namespace {

// The two items differ in length, 16 and 6 bytes, so a wrong item end shows up in the data read.
const std::string kA = "alpha item bytes";
const std::string kB = "bravo!";

// Builds a table with two items, each given as name, id, revision and data. The sub-paths in the
// tests rely on A having id 7 and B id 9.
fixture::Toc abToc(bool idMap, uint32_t version)
{
    fixture::Toc t;
    t.idMap = idMap;
    t.version = version;
    t.items = {{u"A", 7, 1, kA}, {u"B", 9, 1, kB}};
    return t;
}

// Reads in steps of 7 bytes until a read comes back short, so the 16 bytes of kA arrive as 7, 7
// and 2. Data whose length is a multiple of 7 needs one more read that returns 0. The limit ends
// the loop for a storage that keeps delivering; it is tested before each read, so the result can
// pass it by up to 6 bytes.
std::string readAll(IStorage& s, size_t limit = 1 << 20)
{
    std::string out;
    char buf[7];
    while (out.size() < limit) {
        const size_t got = s.read(buf, sizeof buf);
        out.append(buf, got);
        if (got < sizeof buf)
            break;
    }
    return out;
}

// Gives each test its own temporary folder. The type registration runs once for each suite built
// on this class, the parameterized one included, so it has to stand being repeated in one process.
class Containers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
    // Writes the bytes and returns the path to open. Tests reuse a name within a loop, which
    // replaces the file of the round before.
    FilePath write(const std::string& name, const std::string& bytes)
    {
        tmp.writeFile(name, bytes);
        return tmp.at(name);
    }
    TempFolder tmp;
};

struct Layout {
    bool idMap;
    uint32_t version;
};

// Runs the lookup tests once for each table layout, as the way a table is stored must not change
// what a sub-path finds.
class ContainerLookups : public Containers, public ::testing::WithParamInterface<Layout> {};

TEST_P(ContainerLookups, SubPathsOpenItemsByNameAndId)
{
    const FilePath lib = write("Lib.orv", fixture::container({{}}, {abToc(GetParam().idMap, GetParam().version)}));
    struct Case {
        const char16_t* sub;
        const std::string* data;
    };
    // The id form ends at '>', so the "xyz" after it is ignored, and blanks before the number are
    // skipped.
    const Case cases[] = {{u"<A", &kA}, {u"<B", &kB}, {u"<<7>", &kA}, {u"<<9>", &kB}, {u"<<9>xyz", &kB}, {u"<<  9>", &kB}};
    for (const Case& c : cases) {
        FileStream s;
        // The sub-path follows the file name directly, with no separator, as in "Lib.orv<A".
        ASSERT_TRUE(s.open(FilePath::fromString(lib.fullPath() + c.sub), IStorage::ModeRead, 0)) << s.isGood();
        EXPECT_EQ(readAll(*s.getStorage()), *c.data);
    }
}

TEST_P(ContainerLookups, MalformedAndMissingSubPathsFailWithTheirTexts)
{
    const FilePath lib = write("Lib.orv", fixture::container({{}}, {abToc(GetParam().idMap, GetParam().version)}));
    struct Case {
        const char16_t* sub;
        const char* text;
    };
    // Each text quotes the whole sub-path and then the reason, so a bad number, a missing '>', an
    // unknown id and an unknown name can be told apart.
    const Case cases[] = {
        {u"<C", "Error: openContentFromSubpath failed (<C - error/name not found)."},
        {u"<<x>", "Error: openContentFromSubpath failed (<<x> - malformed/no id)."},
        {u"<<9", "Error: openContentFromSubpath failed (<<9 - malformed/no id sep)."},
        {u"<<8>", "Error: openContentFromSubpath failed (<<8> - error/id not found)."},
        {u"A", "Error: openContentFromSubpath failed (A - error/no valid subpath)."},
        {u"", "Error: openContentFromSubpath failed ( - error/no valid subpath)."},
        // The second segment is asked of A, and items answer no lookups.
        {u"<A<B", "Error: openContentFromSubpath failed (<A<B - error/name not found)."},
    };
    FileContainerStorage storage;
    ASSERT_TRUE(storage.open(lib, 0));
    for (const Case& c : cases) {
        // One storage serves for all the failing cases and for the good lookup after them: a
        // failed lookup leaves no item open and does not spoil the next one.
        EXPECT_FALSE(storage.openContentFromSubpath(c.sub, FileContainerParser::kAnyRevision));
        EXPECT_EQ(storage.lastDiagnostic(), c.text);
        EXPECT_EQ(storage.innermostItem(), nullptr);
    }
    ASSERT_TRUE(storage.openContentFromSubpath(u"<<9>", FileContainerParser::kAnyRevision));
    EXPECT_EQ(storage.innermostItem()->item().name, u"B");
    EXPECT_EQ(storage.innermostItem()->item().extra1, 0x1111u);

    // The same lookup as seen through paths: opening, exists() and fileSize() act on the item, so
    // the size is the 16 bytes of A and not that of the container.
    FileStream s;
    EXPECT_FALSE(s.open(FilePath::fromString(lib.fullPath() + u"<C"), IStorage::ModeRead, 0));
    EXPECT_FALSE(FilePath::fromString(lib.fullPath() + u"<C").exists());
    EXPECT_TRUE(FilePath::fromString(lib.fullPath() + u"<A").exists());
    EXPECT_EQ(FilePath::fromString(lib.fullPath() + u"<A").fileSize(), kA.size());
}

// Both settings of idMap are combined with versions 2 and 1, so each lookup test runs four times.
INSTANTIATE_TEST_SUITE_P(Layouts, ContainerLookups,
                         ::testing::Values(Layout{false, 2}, Layout{true, 2}, Layout{false, 1}, Layout{true, 1}));

// Revisions are compared across the tables of a file as well as within one table. In the first
// pair 4 beats 2 from the later table, in the second it wins from the earlier one, and with 3
// against 3 the item met first stays.
TEST_F(Containers, TheHighestRevisionWinsAndTiesGoToTheFirst)
{
    auto tocWith = [](std::vector<fixture::Item> items) {
        fixture::Toc t;
        t.items = std::move(items);
        return t;
    };
    struct Case {
        std::vector<fixture::Toc> tocs;
        std::string expected;
    };
    const Case cases[] = {
        {{tocWith({{u"A", 1, 2, "first"}}), tocWith({{u"A", 1, 4, "second"}})}, "second"},
        {{tocWith({{u"A", 1, 4, "first"}}), tocWith({{u"A", 1, 2, "second"}})}, "first"},
        {{tocWith({{u"A", 1, 3, "first"}}), tocWith({{u"A", 1, 3, "second"}})}, "first"},
        {{tocWith({{u"A", 1, 3, "early"}, {u"A", 1, 5, "later"}})}, "later"},
    };
    for (const Case& c : cases) {
        const FilePath lib = write("Rev.orv", fixture::container({}, c.tocs));
        // The name and the id must lead to the same winner.
        for (const char16_t* sub : {u"<A", u"<<1>"}) {
            FileStream s;
            ASSERT_TRUE(s.open(FilePath::fromString(lib.fullPath() + sub), IStorage::ModeRead, 0));
            EXPECT_EQ(readAll(*s.getStorage()), c.expected);
        }
    }
    // A revision filter picks that revision.
    const FilePath lib = write("Rev.orv", fixture::container({}, cases[0].tocs));
    FileContainerStorage storage;
    ASSERT_TRUE(storage.open(lib, 0));
    ContainerEntryInfo entry;
    // The filter wants an exact match: the file holds revisions 2 and 4, so 2 is found although 4
    // is newer, and 3 finds nothing.
    ASSERT_TRUE(storage.findByName(u"A", 2, entry));
    EXPECT_EQ(entry.revision, 2u);
    EXPECT_FALSE(storage.findByName(u"A", 3, entry));
}

// Reads two tables of different versions from one file, then checks how part names are made from
// the file name.
TEST_F(Containers, RecordSizesEndOffsetsAndPartNames)
{
    // The first table's 640-byte records hold for every table of the file.
    fixture::Toc first;
    first.version = 1;
    first.items = {{u"A", 1, 1, "aaa"}};
    fixture::Toc second;
    second.version = 0;
    // C is the last item, so its two bytes run up to the end of the data area, which is what the 0
    // set below has to mean.
    second.items = {{u"B", 2, 1, "bbbb"}, {u"C", 3, 1, "cc"}};
    // An end record of 0 stands for the end of the data area.
    second.nextOffsetOverride = {-1, 0};
    const FilePath lib = write("Sizes.orv", fixture::container({}, {first, second}));
    for (const auto& [sub, data] : {std::pair{u"<A", "aaa"}, {u"<B", "bbbb"}, {u"<<3>", "cc"}}) {
        FileStream s;
        ASSERT_TRUE(s.open(FilePath::fromString(lib.fullPath() + sub), IStorage::ModeRead, 0));
        EXPECT_EQ(readAll(*s.getStorage()), data);
    }

    // The file has no extension but its folder name has a dot. The part suffix must go after
    // "Bank" and leave "Sounds.old" alone.
    tmp.writeFile("Sounds.old/Bank", fixture::container({{}}, {abToc(false, 2)}));
    FileContainerStorage s;
    ASSERT_TRUE(s.open(tmp.at("Sounds.old/Bank"), 0));
    EXPECT_EQ(s.partFileName(0), u"Bank");
    EXPECT_EQ(s.partFileName(1), u"Bank.part1");
    EXPECT_EQ(s.partPath(2).fullPath(), tmp.at("Sounds.old/Bank.part2").fullPath());
}

// Positions in an item storage count from the start of the item, not of the container file.
TEST_F(Containers, AnItemStorageReadsExactlyTheItemAndShowsTheEnd)
{
    const FilePath lib = write("Lib.orv", fixture::container({{}}, {abToc(true, 2)}));
    FileContainerItemStorage item;
    ASSERT_TRUE(item.open(FilePath::fromString(lib.fullPath() + u"<A"), IStorage::ModeRead, 0));
    std::string buf(kA.size() + 10, '\0');
    // The buffer has room for 26 bytes but the item has 16, and the read must stop there instead
    // of running on into B.
    EXPECT_EQ(item.read(buf.data(), buf.size()), kA.size());
    EXPECT_EQ(buf.substr(0, kA.size()), kA);
    EXPECT_FALSE(item.isGood()); // reading past the item is no complete read
    // A seek to a place inside the item makes the storage usable again after the short read.
    // Reading 3 bytes from position 2 then ends at 5.
    item.seek64(2, IStorage::SeekBegin);
    EXPECT_EQ(item.read(buf.data(), 3), 3u);
    EXPECT_EQ(buf.substr(0, 3), kA.substr(2, 3));
    EXPECT_EQ(item.tell64(), 5);
}

// Writes 21 bytes to an item of 16. B lies directly behind A, so any byte too many would show up
// in B.
TEST_F(Containers, WritesThroughAnItemStayInsideIt)
{
    const std::string bytes = fixture::container({{}}, {abToc(false, 2)});
    const FilePath lib = write("Lib.orv", bytes);
    {
        // The stream lives in its own block so that it is closed before the file is read back.
        FileStream s;
        ASSERT_TRUE(s.open(FilePath::fromString(lib.fullPath() + u"<A"), IStorage::ModeReadWrite, 0));
        const std::string longer(kA.size() + 5, 'Z');
        s.writeBytes(longer.data(), longer.size());
    }
    const std::string after = tmp.readFile("Lib.orv");
    ASSERT_EQ(after.size(), bytes.size());
    // 256 is the length of the one header block in front of the table. The result is the file
    // offset where the bytes of A begin.
    const size_t a = fixture::dataStart({abToc(false, 2)}, 0, 256);
    EXPECT_EQ(after.substr(a, kA.size()), std::string(kA.size(), 'Z'));
    EXPECT_EQ(after.substr(a + kA.size()), kB); // B untouched
    EXPECT_EQ(after.substr(0, a), bytes.substr(0, a));
}

// Splits one container over two files in the middle of an item, then removes the second file.
TEST_F(Containers, ItemsReadAcrossPartsAndAMissingPartFails)
{
    const std::vector<fixture::Toc> tocs{abToc(false, 2)};
    // The final 2 declares two parts, which is how the container knows that a second file has to
    // exist.
    std::string bytes = fixture::container({{fixture::Block{2, u"", "", 0, 2}}}, tocs);
    const size_t b = fixture::dataStart(tocs, 0, 256) + kA.size();
    // Part 0 ends after "bra" and part 1 starts with "vo!".
    const size_t cut = b + 3; // part 0 ends inside B
    write("Bank.dat", bytes.substr(0, cut));
    write("Bank.part1", bytes.substr(cut));
    const std::u16string bank = tmp.at("Bank.dat").fullPath();

    FileContainerItemStorage item;
    ASSERT_TRUE(item.open(FilePath::fromString(bank + u"<B"), IStorage::ModeRead, 0));
    // B is shorter than the 7-byte buffer of readAll, so a single read has to cross from one part
    // file to the next.
    EXPECT_EQ(readAll(item), kB);
    item.close();

    FileContainerStorage whole;
    ASSERT_TRUE(whole.open(tmp.at("Bank.dat"), 0));
    EXPECT_EQ(whole.partCount(), 2);
    EXPECT_EQ(whole.totalSize(), bytes.size());
    EXPECT_EQ(whole.partFileName(3), u"Bank.part3");
    std::string all(bytes.size(), '\0');
    EXPECT_EQ(whole.read(all.data(), all.size()), bytes.size());
    EXPECT_EQ(all, bytes);
    // Reading exactly to the last byte gives the end state, though nothing was asked for beyond
    // it.
    EXPECT_EQ(whole.state(), IStorage::StateEnd);
    whole.seek64(static_cast<int64_t>(bytes.size()), IStorage::SeekBegin);
    EXPECT_TRUE(whole.isGood());
    // The position just behind the last byte is still valid, one further is not.
    whole.seek64(static_cast<int64_t>(bytes.size()) + 1, IStorage::SeekBegin);
    EXPECT_FALSE(whole.isGood());
    whole.close();

    fs::remove(tmp.native("Bank.part1"));
    FileContainerStorage broken;
    EXPECT_FALSE(broken.open(FilePath::fromString(bank + u"<B"), 0));
    // The text names the part that does exist, without the sub-path that was asked for.
    EXPECT_EQ(broken.lastDiagnostic(), "Error: open failed - integrity check (existing file: " +
                                           tmp.native("Bank.dat") + ").");
}

// A file without any container header can still be read as plain bytes. The state turns to the end
// only when the tenth of its ten bytes has been read.
TEST_F(Containers, APlainFileIsAOnePartByteSpace)
{
    const FilePath plain = write("plain.bin", "0123456789");
    FileContainerStorage s;
    ASSERT_TRUE(s.open(plain, 0));
    char buf[10];
    EXPECT_EQ(s.read(buf, 5), 5u);
    EXPECT_EQ(s.state(), IStorage::StateGood);
    EXPECT_EQ(s.read(buf + 5, 5), 5u);
    EXPECT_EQ(s.state(), IStorage::StateEnd);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    s.close();

    FileContainerStorage empty;
    // An empty file is refused just like a missing one.
    EXPECT_FALSE(empty.open(write("empty.bin", ""), 0));
    FileContainerStorage missing;
    EXPECT_FALSE(missing.open(tmp.at("missing.bin"), 0));
}

// Opening a new file for writing puts one 256-byte header block into it; an existing file that
// does not start with such a block is refused.
TEST_F(Containers, OpeningForWritingCreatesThePartInfoBlockButNeverOverwritesAFile)
{
    FilePath fresh = tmp.at("New.dat");
    fresh.setFileType(FileType::builtin(FileType::AllFiles));
    {
        FileContainerStorage s;
        ASSERT_TRUE(s.open(fresh, FileContainerStorage::FlagWrite));
        // The position starts at 0, which is on the header block itself, so a writer has to seek
        // to 256 first if the block is to be kept.
        EXPECT_EQ(s.tell64(), 0);
    }
    const std::string block = tmp.readFile("New.dat");
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block.substr(0, 16), "/\\ ZV FC MTD  /\\");
    EXPECT_EQ(block[132], 2);  // part-info block
    EXPECT_EQ(block[144], 1);  // one part
    EXPECT_EQ(block.substr(148, 4), std::string(4, '\0'));

    // The text is longer than a header block, so the refusal cannot come from the file being too
    // short to hold one.
    const std::string text = "a text file that is no container, with more than 256 bytes: " + std::string(300, 'x');
    FilePath other = write("notes.txt", text);
    other.setFileType(FileType::builtin(FileType::AllFiles));
    FileContainerStorage s;
    EXPECT_FALSE(s.open(other, FileContainerStorage::FlagWrite));
    EXPECT_EQ(tmp.readFile("notes.txt"), text);
}

// With a part limit of 512 and a start at 256, the first part takes 256 of the 600 bytes and the
// remaining 344 go to the second. The header block counts towards the limit.
TEST_F(Containers, WritingPastTheMaximumPartSizeContinuesInANewPart)
{
    FilePath path = tmp.at("Grow.dat");
    path.setFileType(FileType::builtin(FileType::AllFiles));
    FileContainerStorage s;
    ASSERT_TRUE(s.open(path, FileContainerStorage::FlagWrite, 512));
    s.seek64(256, IStorage::SeekBegin);
    const std::string data(600, 'd');
    EXPECT_EQ(s.write(data.data(), data.size()), 600u);
    s.close();
    EXPECT_EQ(fs::file_size(tmp.native("Grow.dat")), 512u);
    EXPECT_EQ(fs::file_size(tmp.native("Grow.part1")), 344u);
    EXPECT_EQ(tmp.readFile("Grow.dat")[144], 2); // the part-info block counts two parts now
}

// A folder already has the name of part 1, so only the 256 bytes that fit into part 0 can be
// stored. The caller gets that count, not 0 and not 600, and learns of the failure from the state.
TEST_F(Containers, AWriteSpanningPartsReportsTheBytesItWrote)
{
    FilePath path = tmp.at("Span.dat");
    path.setFileType(FileType::builtin(FileType::AllFiles));
    fs::create_directory(tmp.native("Span.part1")); // part 1 cannot be created
    FileContainerStorage s;
    ASSERT_TRUE(s.open(path, FileContainerStorage::FlagWrite, 512));
    s.seek64(256, IStorage::SeekBegin);
    const std::string data(600, 'd');
    EXPECT_EQ(s.write(data.data(), data.size()), 256u);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    EXPECT_EQ(s.write(data.data(), 0), 0u);
}

TEST_F(Containers, MetadataAndItsName)
{
    const std::string xml = "<info version=\"3\"/>";
    const FilePath lib = write("Meta.orv", fixture::container({fixture::Block{1, u"1.7.3", xml, 20}, {}}, {abToc(false, 2)}));
    FileContainerStorage s;
    ASSERT_TRUE(s.open(lib, 0));
    EXPECT_EQ(s.metadataName(), u"1.7.3");
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(s.readMetadata(buffer, false));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), xml);
    EXPECT_EQ(s.blockFlags() & 3u, 3u);
    ASSERT_TRUE(s.openContentFromSubpath(u"<B", -1));
    // The second argument decides whether metadata may be read while an item is open: false
    // refuses, true reads it anyway.
    EXPECT_FALSE(s.readMetadata(buffer, false)); // an item is open
    EXPECT_TRUE(s.readMetadata(buffer, true));

    FileContainerStorage noMeta;
    ASSERT_TRUE(noMeta.open(write("Plain.orv", fixture::container({{}}, {abToc(false, 2)})), 0));
    EXPECT_FALSE(noMeta.readMetadata(buffer, false)); // its first block holds the part info
}

// Counts and lengths taken from a file must be checked against the real file size before memory is
// requested for them. Each damaged file is a few hundred bytes or so of real data, and no single
// request may reach 1 MiB.
TEST_F(Containers, HostileTablesFailWithoutHugeAllocations)
{
    fixture::Toc hugeMapped = abToc(true, 2);
    // This claims 268,435,455 entries where the table has two.
    hugeMapped.entryCountOverride = 0x0FFFFFFF;
    fixture::Toc hugeCount = abToc(false, 2);
    hugeCount.entryCountOverride = 0x0FFFFFFF;
    fixture::Toc hugeData = abToc(false, 2);
    hugeData.dataLengthOverride = INT64_MAX;
    for (const fixture::Toc& t : {hugeMapped, hugeCount, hugeData}) {
        const FilePath lib = write("Bad.orv", fixture::container({{}}, {t}));
        AllocationProbe probe;
        FileContainerStorage s;
        EXPECT_FALSE(s.open(lib, 0));
        EXPECT_EQ(s.lastDiagnostic(), "Error: open failed - integrity check (existing file: " + tmp.native("Bad.orv") + ").");
        EXPECT_LT(probe.largestRequest(), 1u << 20);
    }

    // An item that claims 3 GiB in a small file is no item.
    fixture::Toc big = abToc(false, 2);
    // The cast has to come before the shift, since 3 << 30 does not fit a 32-bit int.
    big.nextOffsetOverride = {int64_t(3) << 30};
    const FilePath lib = write("Big.orv", fixture::container({{}}, {big}));
    AllocationProbe probe;
    FileContainerStorage s;
    // One bad item does not make the container invalid: it opens, but A is treated as not found.
    ASSERT_TRUE(s.open(lib, 0));
    EXPECT_FALSE(s.openContentFromSubpath(u"<A", -1));
    EXPECT_EQ(s.lastDiagnostic(), "Error: openContentFromSubpath failed (<A - error/name not found).");
    // The lookup failed, so no item is open and there is nothing to extract.
    EXPECT_FALSE(s.extractItem(tmp.at(), nullptr, u""));
    EXPECT_EQ(s.extractStatus(), FileContainerStorage::ExtractNothing);
    EXPECT_LT(probe.largestRequest(), 1u << 20);

    // A metadata length past the end of the file.
    fixture::Block meta{1, u"v", "<x/>", 0};
    // The claimed length is 2,147,483,647 bytes. The container still opens, and only reading the
    // metadata fails.
    meta.lengthOverride = 0x7FFFFFFF;
    FileContainerStorage m;
    ASSERT_TRUE(m.open(write("Meta.orv", fixture::container({meta, {}}, {abToc(false, 2)})), 0));
    std::vector<uint8_t> buffer;
    EXPECT_FALSE(m.readMetadata(buffer, false));
    EXPECT_LT(probe.largestRequest(), 1u << 20);
}

// The scan goes on behind the last table, so bytes there that form no valid header make the whole
// open fail.
TEST_F(Containers, TablesThatCannotBeScannedFailTheIntegrityCheck)
{
    std::string bytes = fixture::container({{}}, {abToc(false, 2)});
    bytes += std::string(200, 'j'); // after the table: a header that is no header
    const FilePath lib = write("Junk.orv", bytes);
    FileContainerStorage s;
    EXPECT_FALSE(s.open(lib, 0));

    // A marker block and nothing else is a container without items.
    const FilePath empty = write("Empty.orv", fixture::container({{}}, {}));
    // The storage whose open has just failed is used again here.
    ASSERT_TRUE(s.open(empty, 0));
    EXPECT_FALSE(s.openContentFromSubpath(u"<A", -1));
}

// Item names come from the file and may hold path parts. Only the last part is used, so
// "../escape.txt" becomes "out/escape.txt", and "..", which leaves no usable name, writes nothing.
TEST_F(Containers, ExtractItemWritesInsideTheTargetFolderOnly)
{
    fixture::Toc t;
    t.items = {{u"../escape.txt", 1, 1, "one"}, {u"/etc/absolute.txt", 2, 1, "two"}, {u"..", 3, 1, "three"},
               {u"Plain.wav", 4, 1, "four"}};
    fs::create_directory(tmp.native("box"));
    const FilePath lib = write("box/Lib.orv", fixture::container({{}}, {t}));
    fs::create_directory(tmp.native("out"));
    const FilePath target = tmp.at("out/");
    struct Case {
        const char16_t* sub;
        bool written;
        const char* file;
        const char* data;
    };
    // The items are picked by id, which keeps the separators in their names out of the sub-path.
    const Case cases[] = {
        {u"<<1>", true, "out/escape.txt", "one"},
        {u"<<2>", true, "out/absolute.txt", "two"},
        {u"<<3>", false, nullptr, nullptr},
        {u"<<4>", true, "out/Plain.wav", "four"},
    };
    for (const Case& c : cases) {
        FileContainerStorage s;
        ASSERT_TRUE(s.open(lib, 0));
        ASSERT_TRUE(s.openContentFromSubpath(c.sub, -1));
        FilePath written;
        EXPECT_EQ(s.extractItem(target, &written, u""), c.written);
        if (c.written) {
            EXPECT_EQ(s.extractStatus(), FileContainerStorage::ExtractWritten);
            EXPECT_EQ(tmp.readFile(c.file), c.data);
            EXPECT_EQ(written.nativePath(), tmp.native(c.file));
        } else {
            EXPECT_EQ(s.extractStatus(), FileContainerStorage::ExtractNothing);
        }
    }
    // Taken literally, "../escape.txt" would have gone from the "out" folder to the root of the
    // temporary folder.
    EXPECT_FALSE(fs::exists(tmp.native("escape.txt")));
    EXPECT_FALSE(fs::exists("/etc/absolute.txt"));

    // Without a folder target the container's folder is used, and a given name wins.
    FileContainerStorage s;
    ASSERT_TRUE(s.open(lib, 0));
    ASSERT_TRUE(s.openContentFromSubpath(u"<Plain.wav", -1));
    // An empty target path leads to the "box" folder that holds the container, and the third
    // argument replaces the item's own name. The output path may be null.
    EXPECT_TRUE(s.extractItem(FilePath(), nullptr, u"Renamed.wav"));
    EXPECT_EQ(tmp.readFile("box/Renamed.wav"), "four");
}

} // namespace
