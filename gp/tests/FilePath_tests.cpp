/*
 * Checks how FilePath splits a text into drive, directory, base name, extension and sub path, and
 * how the path is put together again when one part changes. Two tables feed the same parse test,
 * one with native paths and one with drive letters and network shares. The later tests start from
 * parsed paths and cover setters, parents, walking the folders, construction by kind and the
 * shortcut a path can carry. Where a result depends on file types, the built-in types have to be
 * registered first.
 */
#include <gtest/gtest.h>

#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"

using namespace ZV::GP;

namespace {

// One text and the parts expected from it. The full path leaves out the sub path, and the
// extension includes its dot. The kind is 1 for a file, 2 for a folder and 3 for a bare drive or
// share. A path can be relative in spite of a drive: "C:Bass.orv" names no folder.
struct ParseCase {
    const char16_t* text;
    const char16_t* fullPath;
    const char16_t* drive;
    const char16_t* directory;
    const char16_t* base;
    const char16_t* extension;
    const char16_t* subPath;
    int32_t kind;
    bool relative;
};

class FilePathParse : public ::testing::TestWithParam<ParseCase> {
protected:
    // Runs once before the first case of each table; registering again for the second table must
    // therefore be harmless.
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
};

TEST_P(FilePathParse, SplitsIntoParts)
{
    const ParseCase& c = GetParam();
    const FilePath p = FilePath::fromString(c.text);
    EXPECT_EQ(p.fullPath(), c.fullPath);
    EXPECT_EQ(p.drive(), c.drive);
    EXPECT_EQ(p.directory(), c.directory);
    EXPECT_EQ(p.baseName(), c.base);
    EXPECT_EQ(p.extension(), c.extension);
    EXPECT_EQ(p.subPath(), c.subPath);
    EXPECT_EQ(p.kind(), c.kind);
    EXPECT_EQ(p.isRelative(), c.relative);
}

// The last dot splits the name, so "b.tar.gz" gives "b.tar" and ".gz". A dot at the very start
// belongs to the base name, which leaves ".orvrc" without an extension. A closing '/' makes the
// path a folder with an empty base name.
INSTANTIATE_TEST_SUITE_P(
    Native, FilePathParse,
    ::testing::Values(
        ParseCase{u"/Sounds/Bass.orv", u"/Sounds/Bass.orv", u"", u"/Sounds/", u"Bass", u".orv", u"", 1, false},
        ParseCase{u"Bass.orv", u"Bass.orv", u"", u"", u"Bass", u".orv", u"", 1, true},
        ParseCase{u"Sounds/Bass.orv", u"Sounds/Bass.orv", u"", u"Sounds/", u"Bass", u".orv", u"", 1, true},
        ParseCase{u"/Sounds/", u"/Sounds/", u"", u"/Sounds/", u"", u"", u"", 2, false},
        ParseCase{u"/", u"/", u"", u"/", u"", u"", u"", 2, false},
        ParseCase{u"/home/u/.orvrc", u"/home/u/.orvrc", u"", u"/home/u/", u".orvrc", u"", u"", 1, false},
        ParseCase{u"/a/b.tar.gz", u"/a/b.tar.gz", u"", u"/a/", u"b.tar", u".gz", u"", 1, false},
        ParseCase{u"/a/README", u"/a/README", u"", u"/a/", u"README", u"", u"", 1, false},
        // A backslash is an ordinary character of a native name.
        ParseCase{u"/a/odd\\name.wav", u"/a/odd\\name.wav", u"", u"/a/", u"odd\\name", u".wav", u"", 1, false},
        // Sub paths into container items survive behind the file name.
        ParseCase{u"/Packs/Lib.orv<Bass<Pad", u"/Packs/Lib.orv", u"", u"/Packs/", u"Lib", u".orv", u"<Bass<Pad", 1, false},
        ParseCase{u"/Packs/Lib.orv<<9>xyz", u"/Packs/Lib.orv", u"", u"/Packs/", u"Lib", u".orv", u"<<9>xyz", 1, false},
        // A '<' in a folder name is not a sub path.
        ParseCase{u"/odd<dir/f.wav", u"/odd<dir/f.wav", u"", u"/odd<dir/", u"f", u".wav", u"", 1, false},
        // A directory keeps no sub path.
        ParseCase{u"/Packs/<x/", u"/Packs/<x/", u"", u"/Packs/<x/", u"", u"", u"", 2, false}));

// A drive letter or a leading "\\server\share" switches to the Windows form, in which '/' is
// turned into '\'. The closing separator decides the kind: "E:" is a volume (3), while "E:\" is
// the root folder on it (2).
INSTANTIATE_TEST_SUITE_P(
    WindowsForm, FilePathParse,
    ::testing::Values(
        ParseCase{u"C:\\Sounds\\Bass.orv", u"C:\\Sounds\\Bass.orv", u"C:", u"\\Sounds\\", u"Bass", u".orv", u"", 1, false},
        ParseCase{u"C:/Sounds/Bass.orv", u"C:\\Sounds\\Bass.orv", u"C:", u"\\Sounds\\", u"Bass", u".orv", u"", 1, false},
        ParseCase{u"E:", u"E:", u"E:", u"", u"", u"", u"", 3, false},
        ParseCase{u"E:\\", u"E:\\", u"E:", u"\\", u"", u"", u"", 2, false},
        ParseCase{u"C:Bass.orv", u"C:Bass.orv", u"C:", u"", u"Bass", u".orv", u"", 1, true},
        ParseCase{u"\\\\srv\\share\\a\\b.wav", u"\\\\srv\\share\\a\\b.wav", u"\\\\srv\\share", u"\\a\\", u"b", u".wav", u"", 1, false},
        ParseCase{u"\\\\srv\\share", u"\\\\srv\\share", u"\\\\srv\\share", u"", u"", u"", u"", 3, false},
        ParseCase{u"C:\\Packs\\Lib.orv<Bass<Pad", u"C:\\Packs\\Lib.orv", u"C:", u"\\Packs\\", u"Lib", u".orv", u"<Bass<Pad", 1, false}));

TEST(FilePath, TypesOfDirectoriesAndVolumesComeFromTheParse)
{
    FileType::registerBuiltinTypes();
    EXPECT_EQ(FilePath::fromString(u"/Sounds/").fileType(), FileType::builtin(FileType::Directories));
    EXPECT_EQ(FilePath::fromString(u"E:").fileType(), FileType::builtin(FileType::Volumes));
    // Parsing leaves the type of a file open, even for a known extension such as wav.
    EXPECT_EQ(FilePath::fromString(u"/Sounds/a.wav").fileType(), nullptr);
}

// The result tells whether the text names a folder. "/Sounds" passes without a closing separator
// because '/' is its folder, whereas "C:Bass.orv" fails since a drive alone does not count.
TEST(FilePath, StrictParseRejectsFilesWithoutFolder)
{
    struct Case {
        const char16_t* text;
        bool wellFormed;
    };
    const Case cases[] = {
        {u"/Sounds/", true},  {u"/Sounds", true},         {u"Bass.orv", false},
        {u"C:Bass.orv", false}, {u"C:\\Sounds\\", true}, {u"C:\\Sounds", true},
    };
    for (const Case& c : cases) {
        FilePath p;
        // The message narrows the text one character at a time, which is enough for the plain
        // ASCII of these cases.
        EXPECT_EQ(p.setPathKeepKind(c.text), c.wellFormed) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(FilePath, CompletePathGivesTheWholeTextBack)
{
    const FilePath p = FilePath::fromString(u"/Packs/Lib.orv<Bass<Pad");
    EXPECT_EQ(p.completePath(), u"/Packs/Lib.orv<Bass<Pad");
    // With true, toString stops after the directory, and fileName below includes the extension.
    EXPECT_EQ(p.toString(true), u"/Packs/");
    EXPECT_EQ(p.fileName(true), u"Lib.orv");
    EXPECT_EQ(p.fileName(false), u"Lib");
    EXPECT_TRUE(p.equals(FilePath::fromString(u"/Packs/Lib.orv<Bass<Pad")));
    EXPECT_FALSE(p.equals(FilePath::fromString(u"/Packs/Lib.orv<Bass")));
    EXPECT_FALSE(p.equals(FilePath::fromString(u"/packs/Lib.orv<Bass<Pad"))); // case counts
}

TEST(FilePath, ReplacingOnePartRebuildsTheRest)
{
    FileType::registerBuiltinTypes();
    FilePath p = FilePath::fromString(u"/Sounds/Bass.orv<Item");
    // The directory is given without a closing separator, and the setter supplies it: "/Other"
    // becomes "/Other/".
    p.setDirectory(u"/Other", true);
    EXPECT_EQ(p.fullPath(), u"/Other/Bass.orv");
    EXPECT_EQ(p.subPath(), u""); // a setter drops the sub path
    EXPECT_EQ(p.kind(), FilePath::KindFile);

    p.setExtensionSimple(u"wav");
    EXPECT_EQ(p.fullPath(), u"/Other/Bass.wav");
    p.setBaseName(u"Pad");
    EXPECT_EQ(p.fullPath(), u"/Other/Pad.wav");
    // This adds behind the present extension instead of replacing it, as setExtensionSimple did
    // above.
    p.addExtension(u"bak", false);
    EXPECT_EQ(p.fullPath(), u"/Other/Pad.wav.bak");
    EXPECT_EQ(p.getExtension(), u"bak");
    EXPECT_EQ(p.getExtension(true), u".bak");

    FilePath relative = FilePath::fromString(u"/Root/x.wav");
    relative.setDirectoryRelative(u"Sub");
    EXPECT_EQ(relative.fullPath(), u"Sub/x.wav"); // no drive to put in front

    FilePath dir = FilePath::fromString(u"/Sounds/");
    ASSERT_EQ(dir.fileType(), FileType::builtin(FileType::Directories));
    // A file name turns the folder into a file, so its Directories type must go as well; otherwise
    // kind and type would contradict each other.
    dir.setFileName(u"Lead.orv", true);
    EXPECT_EQ(dir.fullPath(), u"/Sounds/Lead.orv");
    EXPECT_EQ(dir.kind(), FilePath::KindFile);
    EXPECT_EQ(dir.fileType(), nullptr);

    FilePath win = FilePath::fromString(u"C:\\Sounds\\Bass.orv");
    // The text has no leading separator and none is added, so the result is relative to the
    // drive's current folder. The '/' inside it becomes '\' because the path has a drive.
    win.setDirectory(u"Other/Deep", false);
    EXPECT_EQ(win.fullPath(), u"C:Other\\Deep\\Bass.orv");
}

// Without a type the extension becomes "*", the one FileType::firstExtension gives for null.
// Setting a type and applying again replaces ".*" with that type's first extension, here "jpeg".
TEST(FilePath, ApplyTypeExtensionUsesAllFilesWithoutType)
{
    FileType::registerBuiltinTypes();
    FilePath p = FilePath::fromString(u"/Sounds/Bass");
    EXPECT_TRUE(p.applyTypeExtension());
    EXPECT_EQ(p.fullPath(), u"/Sounds/Bass.*");
    p.setFileType(FileType::builtin(FileType::Jpeg));
    p.applyTypeExtension();
    EXPECT_EQ(p.fullPath(), u"/Sounds/Bass.jpeg");
}

// Going up removes the last folder, or the file name if there is one. The step to the root yields
// a volume: "/A/" gives "/" with KindVolume, although parsing "/" yields a folder, and "C:\A\"
// gives "C:" without the separator.
TEST(FilePath, ParentsWalkUpToTheVolume)
{
    struct Case {
        const char16_t* text;
        bool hasParent;
        const char16_t* parent;
        int32_t parentKind;
    };
    const Case cases[] = {
        {u"/A/B/", true, u"/A/", FilePath::KindDirectory},
        {u"/A/", true, u"/", FilePath::KindVolume},
        {u"/", false, u"", FilePath::KindNone},
        {u"/A/f.wav", true, u"/A/", FilePath::KindDirectory},
        {u"C:\\A\\B\\", true, u"C:\\A\\", FilePath::KindDirectory},
        {u"C:\\A\\", true, u"C:", FilePath::KindVolume},
        {u"C:\\", false, u"", FilePath::KindNone},
        {u"", false, u"", FilePath::KindNone},
    };
    for (const Case& c : cases) {
        // The output starts with junk to show that a failed call empties it.
        FilePath parent = FilePath::fromString(u"/junk/");
        const bool got = FilePath::fromString(c.text).getParent(parent);
        EXPECT_EQ(got, c.hasParent);
        EXPECT_EQ(parent.fullPath(), c.parent);
        EXPECT_EQ(parent.kind(), c.parentKind);
    }
    // A bare volume has no parent either, but here the output receives the volume itself, not an
    // empty path.
    FilePath volume = FilePath::fromString(u"E:");
    FilePath out;
    EXPECT_FALSE(volume.getParent(out));
    EXPECT_EQ(out.fullPath(), u"E:");
}

// Each call returns the position to pass to the next one, and a negative value ends the walk.
// Forward starts at 0 and backward at -1, so the loop must test the result and not the start
// value.
TEST(FilePath, DirectoryComponentsForwardAndBackward)
{
    const FilePath p = FilePath::fromString(u"/A/Bb/C/file.orv");
    std::vector<std::u16string> forward;
    std::u16string name;
    for (int32_t pos = 0; (pos = p.directoryComponent(pos, name, false)) >= 0;)
        forward.push_back(name);
    EXPECT_EQ(forward, (std::vector<std::u16string>{u"A", u"Bb", u"C"}));

    std::vector<std::u16string> backward;
    for (int32_t pos = -1; (pos = p.directoryComponent(pos, name, true)) >= 0;)
        backward.push_back(name);
    EXPECT_EQ(backward, (std::vector<std::u16string>{u"C", u"Bb", u"A"}));

    EXPECT_EQ(FilePath().directoryComponent(0, name, false), -1);
}

// Building from another path cuts it down to the wanted kind. KindFile keeps sub path and type,
// KindDirectory ends after the folder, and KindVolume leaves just the drive.
TEST(FilePath, ConstructionByKind)
{
    FileType::registerBuiltinTypes();
    FilePath file = FilePath::fromString(u"/Sounds/Bass.orv<Pad");
    file.setFileType(FileType::builtin(FileType::Xml));
    const FilePath again(file, FilePath::KindFile);
    EXPECT_EQ(again.completePath(), u"/Sounds/Bass.orv<Pad");
    EXPECT_EQ(again.fileType(), FileType::builtin(FileType::Xml));

    const FilePath folder(file, FilePath::KindDirectory);
    EXPECT_EQ(folder.fullPath(), u"/Sounds/");
    EXPECT_EQ(folder.kind(), FilePath::KindDirectory);

    const FilePath volume(FilePath::fromString(u"C:\\Sounds\\Bass.orv"), FilePath::KindVolume);
    EXPECT_EQ(volume.fullPath(), u"C:");
    EXPECT_EQ(volume.kind(), FilePath::KindVolume);
    FilePath onVolume(volume);
    // The volume has no file name, so setting a directory makes it a folder path with a closing
    // separator.
    onVolume.setDirectory(u"\\Sounds", false);
    EXPECT_EQ(onVolume.fullPath(), u"C:\\Sounds\\");
}

TEST(FilePath, ShortcutFollowsAssignmentAndDropsOnParse)
{
    FilePath reached = FilePath::fromString(u"/Sounds/Bass.orv");
    reached.setShortcut(FilePath::fromString(u"/Links/Bass.orv"));

    FilePath target = FilePath::fromString(u"/x.wav");
    target = reached;
    ASSERT_NE(target.shortcut(), nullptr);
    EXPECT_EQ(target.shortcut()->fullPath(), u"/Links/Bass.orv");
    EXPECT_NE(target.shortcut(), reached.shortcut()); // a deep copy

    // Assigning a path that has no shortcut clears the one held before.
    target = FilePath::fromString(u"/plain.wav");
    EXPECT_EQ(target.shortcut(), nullptr);

    FilePath changed(reached);
    changed.setExtensionSimple(u"wav");
    EXPECT_EQ(changed.shortcut(), nullptr);
}

} // namespace
