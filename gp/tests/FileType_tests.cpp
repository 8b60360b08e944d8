/*
 * Checks the registry of file types and groups: the built-in tables, the lookup by extension, and
 * types added in batches. The registry is shared by the tests, so each one that registers
 * something unregisters its batch before it ends. A lookup has three outcomes that matter
 * throughout: the one type that claims the extension, the All Files type if there is none, and
 * null if several claims compete. The last test uses types and extensions together to pick paths
 * that belong to a group.
 */
#include <gtest/gtest.h>

#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"

using namespace ZV::GP;

namespace {

class FileTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
};

TEST_F(FileTypes, BuiltinTablesHoldTheLibraryTypesAndGroups)
{
    const FileType* jpeg = FileType::builtin(FileType::Jpeg);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->name(), u"JPEG File");
    EXPECT_EQ(jpeg->pluralName(), u"JPEG Files");
    // The order counts: the first entry is the extension put on a path when this type is applied.
    EXPECT_EQ(jpeg->extensions(), (std::vector<std::u16string>{u"jpeg", u"jpg", u"jpe", u"jfif", u"jif"}));
    // The type has a group of its own with itself as the single member, while the audio group
    // below joins two types.
    EXPECT_EQ(jpeg->group()->members(), (std::vector<const FileType*>{jpeg}));

    const FileTypeGroup* audio = FileType::builtinGroup(FileTypeGroup::AudioFiles);
    EXPECT_EQ(audio->members(), (std::vector<const FileType*>{FileType::builtin(FileType::Wav),
                                                             FileType::builtin(FileType::Aiff)}));
    EXPECT_EQ(FileType::builtinGroup(FileTypeGroup::AllFiles), FileType::builtin(FileType::AllFiles)->group());
    // The bitmap group is its own, not the bitmap type's group.
    EXPECT_NE(FileType::builtinGroup(FileTypeGroup::BitmapFiles), FileType::builtin(FileType::Bitmap)->group());
    EXPECT_EQ(std::u16string(FileType::firstExtension(nullptr)), u"*");
    EXPECT_EQ(FileType::typeOrDefault(nullptr), FileType::builtin(FileType::AllFiles));
}

// The letter case of the text is ignored. An extension nobody claims, such as "tiff", and an empty
// one both give All Files and not null.
TEST_F(FileTypes, ExtensionLookupIgnoresCase)
{
    struct Case {
        const char16_t* extension;
        int32_t builtin;
    };
    const Case cases[] = {
        {u"JPG", FileType::Jpeg}, {u"jpeg", FileType::Jpeg}, {u"Aiff", FileType::Aiff},
        {u"wav", FileType::Wav},  {u"tiff", FileType::AllFiles}, {u"", FileType::AllFiles},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileType::findByExtension(c.extension), FileType::builtin(c.builtin));
}

// The result tells whether the path's type changed, not whether it has one. That is why the second
// call on the same path returns false.
TEST_F(FileTypes, OfPathTypesFilesByExtensionOnly)
{
    FilePath wav = FilePath::fromString(u"/Sounds/Kick.WAV");
    EXPECT_TRUE(FileType::ofPath(wav));
    EXPECT_EQ(wav.fileType(), FileType::builtin(FileType::Wav));
    EXPECT_FALSE(FileType::ofPath(wav)); // no change the second time

    // A folder, a name without extension and an unclaimed extension keep the type they had; the
    // All Files answer of the lookup is not stored in the path.
    for (const char16_t* text : {u"/Sounds/", u"/Sounds/README", u"/Sounds/a.tiff"}) {
        FilePath p = FilePath::fromString(text);
        const FileType* before = p.fileType();
        EXPECT_FALSE(FileType::ofPath(p));
        EXPECT_EQ(p.fileType(), before);
    }
}

// The new type claims "XML", which equals the built-in "xml" since case is ignored. Neither claim
// wins: the lookup gives null, and a path with that extension stays untyped until the batch is
// taken out again.
TEST_F(FileTypes, ASecondClaimOnAnExtensionMakesItAmbiguous)
{
    const RegistrationBatch batch = FileType::beginRegistration();
    // A negative id would mean that no batch was opened, and the registration below would return
    // null.
    ASSERT_GE(batch.id, 0);
    FileType* mine = FileType::registerType(u"Patch XML", u"Patch XMLs", u"XML");
    ASSERT_NE(mine, nullptr);
    FileType::endRegistration(batch);

    EXPECT_EQ(FileType::findByExtension(u"xml"), nullptr);
    FilePath p = FilePath::fromString(u"/a.xml");
    EXPECT_FALSE(FileType::ofPath(p));
    EXPECT_EQ(p.fileType(), nullptr);

    FileType::unregisterBatch(batch);
    EXPECT_EQ(FileType::findByExtension(u"xml"), FileType::builtin(FileType::Xml));

    // One type claiming the extension twice is ambiguous as well.
    const RegistrationBatch twice = FileType::beginRegistration();
    FileType* doubled = FileType::registerType(u"Twice", u"Twices", u"twc");
    // The second claim differs just in case, so it counts as the same extension.
    doubled->addExtension(u"TWC");
    FileType::endRegistration(twice);
    EXPECT_EQ(FileType::findByExtension(u"twc"), nullptr);
    FileType::unregisterBatch(twice);
}

// A second begin while a batch is open returns -1 in its three fields. The first batch stays open
// and goes on taking registrations, even after an end call with the refused one. Once the first is
// ended, registering returns null.
TEST_F(FileTypes, OnlyOneBatchIsOpenAtATime)
{
    const RegistrationBatch first = FileType::beginRegistration();
    const RegistrationBatch second = FileType::beginRegistration();
    EXPECT_EQ(second.id, -1);
    EXPECT_EQ(second.typeMark, -1);
    EXPECT_EQ(second.groupMark, -1);
    EXPECT_NE(FileType::registerType(u"First", u"Firsts", u"fst"), nullptr);
    FileType::endRegistration(second); // ignored
    EXPECT_NE(FileType::registerGroup(u"Still open", u"Still open"), nullptr);
    FileType::endRegistration(first);
    EXPECT_EQ(FileType::registerType(u"Late", u"Lates", u"lat"), nullptr);
    EXPECT_EQ(FileType::registerGroup(u"Late", u"Lates"), nullptr);
    FileType::unregisterBatch(first);
    // Getting All Files again shows that the type is gone together with its batch.
    EXPECT_EQ(FileType::findByExtension(u"fst"), FileType::builtin(FileType::AllFiles));
}

// Batches come off like a stack. With a below b, removing a does nothing, so both extensions
// remain; removing b and then a clears them in turn. A caller that ignores this order leaves its
// types registered.
TEST_F(FileTypes, BatchesUnregisterMostRecentFirst)
{
    const RegistrationBatch a = FileType::beginRegistration();
    FileType::registerType(u"A", u"As", u"aaa");
    FileType::endRegistration(a);
    const RegistrationBatch b = FileType::beginRegistration();
    FileType::registerType(u"B", u"Bs", u"bbb");
    FileType::endRegistration(b);

    FileType::unregisterBatch(a); // not the most recent: nothing happens
    EXPECT_NE(FileType::findByExtension(u"aaa"), FileType::builtin(FileType::AllFiles));
    EXPECT_NE(FileType::findByExtension(u"bbb"), FileType::builtin(FileType::AllFiles));

    FileType::unregisterBatch(b);
    EXPECT_EQ(FileType::findByExtension(u"bbb"), FileType::builtin(FileType::AllFiles));
    EXPECT_NE(FileType::findByExtension(u"aaa"), FileType::builtin(FileType::AllFiles));
    FileType::unregisterBatch(a);
    EXPECT_EQ(FileType::findByExtension(u"aaa"), FileType::builtin(FileType::AllFiles));
}

TEST_F(FileTypes, GroupsMatchPathsByTypeOrExtension)
{
    // The first path matches neither by type nor by extension, the second by its type, and the
    // third by its extension alone.
    std::vector<FilePath> paths{FilePath::fromString(u"/a.txt"), FilePath::fromString(u"/b.aif"),
                                FilePath::fromString(u"/c.wav")};
    paths[0].setFileType(FileType::builtin(FileType::AllFiles));
    paths[1].setFileType(FileType::builtin(FileType::Aiff));
    paths[2].setFileType(FileType::builtin(FileType::AllFiles)); // typed later by its extension

    const FileTypeGroup* audio = FileType::builtinGroup(FileTypeGroup::AudioFiles);
    EXPECT_TRUE(FileTypeGroup::containsAny(paths, audio));
    EXPECT_FALSE(FileTypeGroup::containsAny(paths, FileType::builtinGroup(FileTypeGroup::SampleFiles)));
    EXPECT_TRUE(FileTypeGroup::containsAny(paths, nullptr)); // the All Files group

    size_t position = 0;
    FilePath out;
    ASSERT_TRUE(FileTypeGroup::nextMatch(paths, audio, position, out));
    EXPECT_EQ(out.fullPath(), u"/b.aif");
    // The position is left one behind the match: the hit at index 1 gives 2, and the next call
    // goes on from there. It has to start at 0 and be passed on unchanged.
    EXPECT_EQ(position, 2u);
    ASSERT_TRUE(FileTypeGroup::nextMatch(paths, audio, position, out));
    EXPECT_EQ(out.fullPath(), u"/c.wav");
    EXPECT_EQ(out.fileType(), FileType::builtin(FileType::AllFiles)); // the path itself is copied
    EXPECT_FALSE(FileTypeGroup::nextMatch(paths, audio, position, out));
    // After the last path the position equals the number of paths, and a failed search leaves it
    // there.
    EXPECT_EQ(position, 3u);
}

} // namespace
