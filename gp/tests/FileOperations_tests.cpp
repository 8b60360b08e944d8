/*
 * Runs the FilePath operations on real files: creating, querying, copying, moving, linking and
 * deleting, plus the look-up of standard folders. Each test works in its own temporary folder and
 * checks the result through std::filesystem or by reading the file back, not only by the return
 * value. A recurring rule is that a path ending in a separator means a folder, while for a file
 * path the folder operations use its folder part. Tests that change environment variables restore
 * them through a scoped helper.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "System/VolumeInfo_GP.h"
#include "TempFolder.h"

using namespace ZV::GP;
namespace fs = std::filesystem;

namespace {

// Registers the file types and sets up the volume table once, before the first test of the suite,
// since tests below depend on both.
class FileOperations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FileType::registerBuiltinTypes();
        VolumeInfo::init();
    }
    TempFolder tmp;
};

// The path names a file, but only its folders "A/B/C" are made. With false just the last folder
// may be missing, and here "A" and "B" are missing too.
TEST_F(FileOperations, CreateDirectoriesMakesEveryMissingParentButNeverTheFile)
{
    const FilePath file = tmp.at("A/B/C/file.orv");
    EXPECT_FALSE(file.isExistingDirectory());
    EXPECT_FALSE(file.createDirectories(false)); // one level only: its parent is missing
    EXPECT_TRUE(file.createDirectories(true));
    EXPECT_TRUE(fs::is_directory(tmp.native("A/B/C")));
    EXPECT_FALSE(fs::exists(tmp.native("A/B/C/file.orv")));
    EXPECT_TRUE(file.isExistingDirectory());
    EXPECT_TRUE(file.createDirectories(true)); // all there already
    EXPECT_TRUE(tmp.at("A/B/C/D/").createDirectory());
    EXPECT_TRUE(fs::is_directory(tmp.native("A/B/C/D")));

    // "blocker" is a plain file, so no folder can be made below it.
    tmp.writeFile("blocker", "x");
    EXPECT_FALSE(tmp.at("blocker/sub/f.orv").createDirectories(true));
}

TEST_F(FileOperations, ExistsTestsFilesAndIsExistingDirectoryTheirFolder)
{
    tmp.writeFile("Sounds/Bass.orv", "data");
    EXPECT_TRUE(tmp.at("Sounds/Bass.orv").exists());
    EXPECT_FALSE(tmp.at("Sounds/Lead.orv").exists());
    // A folder text ends with a separator and matches no entry.
    EXPECT_FALSE(tmp.at("Sounds/").exists());
    EXPECT_TRUE(tmp.at("Sounds/").isExistingDirectory());
    // For a file path, its folder is tested, whatever the file.
    EXPECT_TRUE(tmp.at("Sounds/Lead.orv").isExistingDirectory());
    EXPECT_FALSE(tmp.at("Nowhere/Lead.orv").isExistingDirectory());
    EXPECT_FALSE(FilePath().isExistingDirectory());
    // No drive of the Windows form is in the volume table.
    EXPECT_FALSE(FilePath::fromString(u"X:\\Sounds\\Bass.orv").exists());
    EXPECT_FALSE(FilePath::fromString(u"C:\\").isExistingDirectory());
    EXPECT_FALSE(FilePath::fromString(u"\\\\srv\\share\\a.wav").exists());
}

// The size is rounded to the nearest kilobyte, with halves going up: 511 bytes give 0, 512 give 1,
// 1535 still give 1 and 1536 give 2. The size in bytes stays exact.
TEST_F(FileOperations, FileInformationRoundsTheSizeToKilobytes)
{
    struct Case {
        size_t bytes;
        uint32_t kilobytes;
    };
    const Case cases[] = {{0, 0}, {511, 0}, {512, 1}, {1535, 1}, {1536, 2}, {4096, 4}};
    for (const Case& c : cases) {
        tmp.writeFile("f.bin", std::string(c.bytes, 'x'));
        FileInformation info;
        ASSERT_TRUE(tmp.at("f.bin").fileInformation(info));
        EXPECT_EQ(info.sizeKiloBytes, c.kilobytes) << c.bytes;
        EXPECT_EQ(info.sizeBytes, c.bytes);
        EXPECT_EQ(tmp.at("f.bin").fileSize(), c.bytes);
    }
    FileInformation info;
    EXPECT_FALSE(tmp.at("missing.bin").fileInformation(info));
    // fileSize() gives 0 for a missing file as well as for an empty one; fileInformation() tells
    // the two apart.
    EXPECT_EQ(tmp.at("missing.bin").fileSize(), 0u);
}

TEST_F(FileOperations, FileInformationOfFoldersTimesAndAttributes)
{
    fs::create_directory(tmp.native("Dir"));
    FileInformation info;
    ASSERT_TRUE(tmp.at("Dir/").fileInformation(info));
    EXPECT_FALSE(info.modified.is_not_a_date_time());
    // A wrong epoch or time unit in the conversion would most likely give a year far from the
    // present.
    EXPECT_GE(info.modified.date().year(), 2020);

    tmp.writeFile(".hidden", "x");
    ASSERT_TRUE(tmp.at(".hidden").fileInformation(info));
    // The attributes use the Windows bits: 0x2 for hidden, taken here from the leading dot, and
    // 0x1 for read-only, taken from the missing write permission.
    EXPECT_EQ(info.attributes & 0x2u, 0x2u);

    tmp.writeFile("locked", "x");
    fs::permissions(tmp.native("locked"), fs::perms::owner_read);
    ASSERT_TRUE(tmp.at("locked").fileInformation(info));
    EXPECT_EQ(info.attributes, 0x1u);
}

// A path without a file type cannot create a file. With a type, an existing file counts as success
// and keeps its content, and a folder path fails even then.
TEST_F(FileOperations, CreateFileNeedsAFileType)
{
    FilePath untyped = tmp.at("new.orv");
    EXPECT_FALSE(untyped.createFile());
    EXPECT_FALSE(fs::exists(tmp.native("new.orv")));

    FilePath typed = untyped;
    typed.setFileType(FileType::builtin(FileType::AllFiles));
    EXPECT_TRUE(typed.createFile());
    EXPECT_EQ(fs::file_size(tmp.native("new.orv")), 0u);

    tmp.writeFile("keep.orv", "content");
    FilePath existing = tmp.at("keep.orv");
    existing.setFileType(FileType::builtin(FileType::AllFiles));
    EXPECT_TRUE(existing.createFile());
    EXPECT_EQ(tmp.readFile("keep.orv"), "content");

    FilePath folder = tmp.at("sub/");
    folder.setFileType(FileType::builtin(FileType::AllFiles));
    EXPECT_FALSE(folder.createFile());
}

TEST_F(FileOperations, CopyMoveRenameAndDeleteFiles)
{
    tmp.writeFile("a.wav", "AAAA");
    tmp.writeFile("b.wav", "BB");
    const FilePath a = tmp.at("a.wav");
    const FilePath b = tmp.at("b.wav");

    // The second argument set to true forbids replacing an existing target; it makes no difference
    // when the target is missing, as with "c.wav" below.
    EXPECT_FALSE(a.copyTo(b, true));
    EXPECT_EQ(tmp.readFile("b.wav"), "BB");
    EXPECT_TRUE(a.copyTo(b, false));
    EXPECT_EQ(tmp.readFile("b.wav"), "AAAA");
    EXPECT_TRUE(a.copyTo(tmp.at("c.wav"), true));
    EXPECT_EQ(tmp.readFile("c.wav"), "AAAA");

    // A plain POSIX rename would replace the target silently, so the refusal has to come from a
    // check made before it.
    EXPECT_FALSE(a.rename(b)); // an existing target stays
    EXPECT_TRUE(a.rename(tmp.at("d.wav")));
    EXPECT_FALSE(fs::exists(tmp.native("a.wav")));
    EXPECT_EQ(tmp.readFile("d.wav"), "AAAA");

    fs::create_directory(tmp.native("Sub"));
    EXPECT_TRUE(tmp.at("d.wav").moveTo(tmp.at("Sub/d.wav")));
    EXPECT_EQ(tmp.readFile("Sub/d.wav"), "AAAA");
    EXPECT_FALSE(tmp.at("c.wav").moveTo(b));

    EXPECT_TRUE(b.deleteFile());
    // The file is already gone, and deleting a missing file counts as a failure.
    EXPECT_FALSE(b.deleteFile());
    EXPECT_FALSE(tmp.at("Sub").deleteFile()); // a folder is no file
    EXPECT_TRUE(fs::is_directory(tmp.native("Sub")));
}

TEST_F(FileOperations, MoveAndRemoveFolders)
{
    tmp.writeFile("Old/inner/x.wav", "x");
    EXPECT_TRUE(tmp.at("Old/").moveFolder(tmp.at("New/")));
    EXPECT_EQ(tmp.readFile("New/inner/x.wav"), "x");
    EXPECT_FALSE(fs::exists(tmp.native("Old")));

    fs::create_directory(tmp.native("Taken"));
    // The target is refused although it is empty, a case in which a plain POSIX rename would
    // succeed.
    EXPECT_FALSE(tmp.at("New/").moveFolder(tmp.at("Taken/")));

    EXPECT_FALSE(tmp.at("New/").removeDirectory()); // not empty
    fs::remove(tmp.native("New/inner/x.wav"));
    // "whatever.wav" does not exist and need not: the call removes "New/inner", which is empty by
    // now.
    EXPECT_TRUE(tmp.at("New/inner/whatever.wav").removeDirectory()); // the folder part counts
    EXPECT_FALSE(fs::exists(tmp.native("New/inner")));
}

// Creates links into a folder and under a given name, then resolves links to a file, to a folder
// and to nothing.
TEST_F(FileOperations, ShortcutsAreSymbolicLinks)
{
    tmp.writeFile("Sounds/Bass.orv", "bass");
    fs::create_directory(tmp.native("Links"));
    const FilePath target = tmp.at("Sounds/Bass.orv");

    // Into a folder the link is named after the target.
    EXPECT_TRUE(target.createShortcut(tmp.at("Links/")));
    EXPECT_TRUE(fs::is_symlink(tmp.native("Links/Bass.orv")));
    EXPECT_TRUE(target.createShortcut(tmp.at("Links/Pad")));
    EXPECT_TRUE(fs::is_symlink(tmp.native("Links/Pad")));
    // A folder cannot be the target.
    EXPECT_FALSE(tmp.at("Sounds/").createShortcut(tmp.at("Links/")));

    FilePath out;
    const std::u16string link = tmp.at("Links/Pad").fullPath();
    ASSERT_TRUE(FilePath::resolveShortcut(link, out, true));
    // The temporary folder may itself be reached through a link, so the expected path is made
    // canonical before it is compared.
    EXPECT_EQ(out.fullPath(), FilePath::fromNative(fs::canonical(tmp.native("Sounds/Bass.orv")).string()).fullPath());
    EXPECT_EQ(out.kind(), FilePath::KindFile);
    ASSERT_NE(out.shortcut(), nullptr);
    // The resolved path points to the target but remembers the link it came from.
    EXPECT_EQ(out.shortcut()->fullPath(), link);

    fs::create_directory_symlink(tmp.native("Sounds"), tmp.native("Links/Folder"));
    ASSERT_TRUE(FilePath::resolveShortcut(tmp.at("Links/Folder").fullPath(), out, true));
    EXPECT_EQ(out.kind(), FilePath::KindDirectory);
    ASSERT_NE(out.shortcut(), nullptr);

    fs::create_symlink(tmp.native("gone.wav"), tmp.native("Links/Broken"));
    EXPECT_FALSE(FilePath::resolveShortcut(tmp.at("Links/Broken").fullPath(), out, true));
    EXPECT_FALSE(FilePath::resolveShortcut(target.fullPath(), out, true)); // not a link
}

// Builds the smallest image that passes and then changes one thing at a time. The header offset is
// stored at byte 60, and the characteristics start 22 bytes into the PE header with the low byte
// first, so 0x02 and 0x20 make 0x2002, which contains the DLL bit.
TEST_F(FileOperations, IsDllChecksTheExecutableHeader)
{
    std::string image(584, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[60] = char(0x80); // PE header at 0x80
    image[0x80] = 'P';
    image[0x81] = 'E';
    image[0x80 + 22] = 0x02;
    image[0x80 + 23] = 0x20; // characteristics: DLL bit 0x2000
    tmp.writeFile("lib.dll", image);
    EXPECT_TRUE(tmp.at("lib.dll").isDll());

    std::string exe = image;
    exe[0x80 + 23] = 0x00;
    tmp.writeFile("app.exe", exe);
    EXPECT_FALSE(tmp.at("app.exe").isDll());

    // One byte less than 584 is too short, although the header fields themselves are unchanged.
    tmp.writeFile("short.dll", image.substr(0, 583));
    EXPECT_FALSE(tmp.at("short.dll").isDll());

    std::string farHeader = image;
    // The low byte comes first, so 0x40 and 0x02 give 0x240. The 24 bytes of signature and file
    // header would then end at 600, behind the 584 bytes of the file.
    farHeader[60] = char(0x40);
    farHeader[61] = char(0x02); // 0x240 = 576 lies past 560
    tmp.writeFile("far.dll", farHeader);
    EXPECT_FALSE(tmp.at("far.dll").isDll());
}

// Sets an environment variable for the length of a scope and restores it afterwards, so that later
// tests in the same process see the old environment. It keeps the name only as a pointer, so the
// name must outlive the object; the tests pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // The flag tells a variable that was unset from one that was set to an empty text; only
        // the former is removed again.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The flag adds the maker's folder and the optional last argument adds a product folder below it,
// so either level can be there without the other. Pointing HOME and XDG_DATA_HOME into the
// temporary folder makes the results predictable.
TEST_F(FileOperations, StandardFoldersGetTheMakerAndProductFolders)
{
    ScopedEnv home("HOME", tmp.native("home"));
    ScopedEnv data("XDG_DATA_HOME", tmp.native("data"));
    const std::u16string root = tmp.at().fullPath();

    FilePath out;
    ASSERT_TRUE(FilePath::userFolder(out, true, u"Orv"));
    EXPECT_EQ(out.fullPath(), root + u"home/Zevora/Orv/");
    EXPECT_EQ(out.kind(), FilePath::KindDirectory);
    ASSERT_TRUE(FilePath::appDataFolder(out, true));
    EXPECT_EQ(out.fullPath(), root + u"data/Zevora/");
    ASSERT_TRUE(FilePath::appDataFolder(out, false, u"Orv"));
    EXPECT_EQ(out.fullPath(), root + u"data/Orv/");
    ASSERT_TRUE(FilePath::profileFolder(out));
    EXPECT_EQ(out.fullPath(), root + u"home/");
    ASSERT_TRUE(FilePath::musicFolder(out));
    EXPECT_EQ(out.fullPath(), root + u"home/Music/");

    FilePath unchanged = FilePath::fromString(u"/keep/");
    // An unknown folder number fails and must leave the output path as it was.
    EXPECT_FALSE(FilePath::specialFolder(0x7777, unchanged));
    EXPECT_EQ(unchanged.fullPath(), u"/keep/");

    ASSERT_TRUE(FilePath::currentDirectory(out));
    EXPECT_EQ(out.kind(), FilePath::KindDirectory);
    EXPECT_EQ(out.fullPath().back(), u'/');
    // The folder is made before TMPDIR names it, so the lookup is given a temporary directory that
    // exists.
    fs::create_directory(tmp.native("t"));
    ScopedEnv tmpdir("TMPDIR", tmp.native("t"));
    ASSERT_TRUE(FilePath::tempDirectory(out));
    EXPECT_EQ(out.fullPath(), root + u"t/");
}

} // namespace
