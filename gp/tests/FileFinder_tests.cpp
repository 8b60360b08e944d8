/*
 * Checks how FileFinder walks a folder tree, filtered by a file type or a group and by flags for
 * recursion and links. Each test starts from the same small tree with mixed-case extensions,
 * hidden entries and nested folders. The walk helpers call next() until it returns false, then
 * close the finder and return names relative to the tree. Most comparisons use sets, because the
 * file system decides the order of a listing. Link tests add symbolic links to the tree, and the
 * last tests cover walks that cannot start or are cut short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "System/FileFinder_GP.h"
#include "System/FileType_GP.h"
#include "TempFolder.h"

using namespace ZV::GP;
namespace fs = std::filesystem;

namespace {

// a.wav, B.WAV, c.txt, a hidden .d.wav and .hid/x.wav, Sub/e.wav, Sub/Deep/f.aif
class FileFinderTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
    void SetUp() override
    {
        for (const char* f : {"a.wav", "B.WAV", "c.txt", ".d.wav", ".hid/x.wav", "Sub/e.wav", "Sub/Deep/f.aif"})
            tmp.writeFile(f, "x");
    }

    // One result of a walk. The type is null where no registered type fits, and the depth is 0 for
    // entries directly in the start folder.
    struct Found {
        std::string name; // relative to the tree, folders with a final '/'
        const FileType* type;
        int32_t depth;
    };

    // Drains the finder, checks that each path lies below the tree and cuts that prefix off. It
    // suits only walks that stay inside the tree.
    std::vector<Found> walk(FileFinder& finder)
    {
        std::vector<Found> all;
        FilePath p;
        // The -1 is no valid depth, so a finder that failed to set the value would be noticed.
        int32_t depth = -1;
        const std::string root = tmp.native() + "/";
        while (finder.next(p, &depth)) {
            const std::string native = p.nativePath();
            EXPECT_EQ(native.rfind(root, 0), 0u) << native;
            all.push_back({native.substr(root.size()), p.fileType(), depth});
        }
        finder.close();
        return all;
    }
    std::vector<Found> walk(const FileType* type, uint32_t flags)
    {
        FileFinder finder(type, tmp.at(), flags);
        return walk(finder);
    }
    // A set makes the comparison independent of listing order. Tests that care about order look at
    // the vector instead.
    static std::set<std::string> names(const std::vector<Found>& found)
    {
        std::set<std::string> s;
        for (const auto& f : found)
            s.insert(f.name);
        return s;
    }

    TempFolder tmp;
};

// "B.WAV" has to match as well, while the hidden ".d.wav" is left out in spite of its extension.
TEST_F(FileFinderTree, ByTypeMatchesExtensionsWithoutRegardToCase)
{
    const auto found = walk(FileType::builtin(FileType::Wav), 0);
    EXPECT_EQ(names(found), (std::set<std::string>{"a.wav", "B.WAV"}));
    for (const auto& f : found) {
        EXPECT_EQ(f.type, FileType::builtin(FileType::Wav));
        EXPECT_EQ(f.depth, 0);
    }
}

// Hidden folders are not entered, so ".hid/x.wav" is missing. An entry one folder down, such as
// "Sub/e.wav", has depth 1.
TEST_F(FileFinderTree, RecursiveByTypeDescendsIntoSubFolders)
{
    const auto found = walk(FileType::builtin(FileType::Wav), FileFinder::Recursive);
    EXPECT_EQ(names(found), (std::set<std::string>{"a.wav", "B.WAV", "Sub/e.wav"}));
    for (const auto& f : found)
        EXPECT_EQ(f.depth, f.name == "Sub/e.wav" ? 1 : 0);
}

TEST_F(FileFinderTree, AllFilesListsFilesAndFolders)
{
    const auto flat = walk(FileType::builtin(FileType::AllFiles), 0);
    EXPECT_EQ(names(flat), (std::set<std::string>{"a.wav", "B.WAV", "c.txt", "Sub/"}));
    for (const auto& f : flat) {
        if (f.name == "c.txt") {
            EXPECT_EQ(f.type, nullptr); // no type claims ".txt"
        }
    }

    // Depth first: a folder is followed at once by everything below it.
    const auto deep = walk(FileType::builtin(FileType::AllFiles), FileFinder::Recursive);
    EXPECT_EQ(names(deep), (std::set<std::string>{"a.wav", "B.WAV", "c.txt", "Sub/", "Sub/e.wav", "Sub/Deep/",
                                                  "Sub/Deep/f.aif"}));
    const auto sub = std::find_if(deep.begin(), deep.end(), [](const Found& f) { return f.name == "Sub/"; });
    ASSERT_NE(sub, deep.end());
    // Three entries lie below "Sub/". This check makes sure that they can follow it before the
    // loop steps over them.
    ASSERT_LE(sub + 4, deep.end());
    // The order among the three is left open; what counts is that nothing from outside "Sub/"
    // comes between them.
    for (auto it = sub + 1; it != sub + 4; ++it)
        EXPECT_EQ(it->name.rfind("Sub/", 0), 0u) << it->name;
    const auto deepDir = std::find_if(deep.begin(), deep.end(), [](const Found& f) { return f.name == "Sub/Deep/"; });
    ASSERT_NE(deepDir + 1, deep.end());
    EXPECT_EQ((deepDir + 1)->name, "Sub/Deep/f.aif");
    EXPECT_EQ((deepDir + 1)->depth, 2);
    // A folder has the depth of the place it is listed in: "Sub/Deep/" has 1, and the file inside
    // it has 2.
    EXPECT_EQ(deepDir->depth, 1);
}

TEST_F(FileFinderTree, DirectoriesOnlyListsFoldersAtEveryDepth)
{
    const FileType* dirs = FileType::builtin(FileType::Directories);
    EXPECT_EQ(names(walk(dirs, 0)), (std::set<std::string>{"Sub/"}));
    const auto deep = walk(dirs, FileFinder::Recursive);
    EXPECT_EQ(names(deep), (std::set<std::string>{"Sub/", "Sub/Deep/"}));
    for (const auto& f : deep)
        EXPECT_EQ(f.type, dirs);
}

// The group takes in both the ".wav" and the ".aif" files but not "c.txt". With a group as filter,
// folders are searched but not reported.
TEST_F(FileFinderTree, AGroupAdmitsEachOfItsTypes)
{
    FileFinder finder(FileType::builtinGroup(FileTypeGroup::AudioFiles), tmp.at(), FileFinder::Recursive);
    EXPECT_EQ(names(walk(finder)), (std::set<std::string>{"a.wav", "B.WAV", "Sub/e.wav", "Sub/Deep/f.aif"}));
}

TEST_F(FileFinderTree, ShortcutsAreFollowedOnlyWhenAsked)
{
    // The target is in a second temporary folder, so it can be reached only through the link. For
    // that reason the loop below collects the paths itself instead of calling walk().
    TempFolder elsewhere;
    elsewhere.writeFile("Target.wav", "t");
    fs::create_symlink(elsewhere.native("Target.wav"), tmp.native("Link"));
    fs::create_symlink(elsewhere.native("gone.wav"), tmp.native("Broken"));

    FileFinder follow(FileType::builtin(FileType::Wav), tmp.at(), FileFinder::FollowShortcuts | FileFinder::SilentShortcuts);
    std::vector<FilePath> found;
    for (FilePath p; follow.next(p);)
        found.push_back(p);
    follow.close();
    const auto target = std::find_if(found.begin(), found.end(),
                                     [](const FilePath& p) { return p.fileName(true) == u"Target.wav"; });
    ASSERT_NE(target, found.end());
    // The type comes from the target's name, as the link "Link" has no extension. The path of the
    // link is kept in shortcut().
    EXPECT_EQ(target->fileType(), FileType::builtin(FileType::Wav));
    ASSERT_NE(target->shortcut(), nullptr);
    EXPECT_EQ(target->shortcut()->fullPath(), tmp.at("Link").fullPath());
    EXPECT_EQ(found.size(), 3u); // a.wav, B.WAV and the target; the broken link is skipped

    // Not followed, a link is an ordinary file that no type claims.
    EXPECT_EQ(names(walk(FileType::builtin(FileType::Wav), 0)), (std::set<std::string>{"a.wav", "B.WAV"}));
    const auto all = walk(FileType::builtin(FileType::AllFiles), 0);
    EXPECT_EQ(names(all), (std::set<std::string>{"a.wav", "B.WAV", "c.txt", "Sub/", "Link", "Broken"}));
}

// A missing folder and a Windows drive path both end at the first next() call, without any result.
TEST_F(FileFinderTree, AFolderThatCannotBeListedEndsTheWalk)
{
    FilePath p;
    FileFinder missing(FileType::builtin(FileType::AllFiles), tmp.at("Nowhere/"), FileFinder::Recursive);
    EXPECT_FALSE(missing.next(p));
    FileFinder drive(FileType::builtin(FileType::AllFiles), FilePath::fromString(u"G:\\"), 0);
    EXPECT_FALSE(drive.next(p));
}

// "Sub/" is the only visible folder at the top, so the first result is certain. "Sub/Deep/" would
// come next, and close() has to drop it.
TEST_F(FileFinderTree, CloseInsideASubFolderEndsTheWalk)
{
    FileFinder finder(FileType::builtin(FileType::Directories), tmp.at(), FileFinder::Recursive);
    FilePath p;
    ASSERT_TRUE(finder.next(p));
    EXPECT_EQ(p.fullPath(), tmp.at("Sub/").fullPath());
    finder.close();
    EXPECT_FALSE(finder.next(p));
}

} // namespace
