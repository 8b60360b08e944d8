// The repository: saving and loading files, partial reads with content
// loaded later, preset creation rules, the preset walk, and saves that fail
// without harming the existing file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ContainerFixtures.h"
#include "Sound/Bank_SOUND.h"
#include "Sound/ControllerAssignments_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/Repository_SOUND.h"
#include "Sound/RepositoryRoot_SOUND.h"
#include "Sound/SoundInfoItemData_SOUND.h"
#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder on disk and the registered file types that saving needs. The base
// fixture is set up first and torn down last, so its state is in place for as long as the folder
// exists.
class Repositories : public FullFactory {
protected:
    void SetUp() override
    {
        FullFactory::SetUp();
        // The foundation's start-up registers these; saving names files
        // with the "All Files" type.
        ASSERT_TRUE(ZV::GP::FileType::registerBuiltinTypes());
        const char* base = std::getenv("ORV_TEST_TMP");
        // The test's name keeps the tests of one run apart, and the environment variable can move
        // the whole folder away from /tmp.
        folder_ = fs::path(base ? base : "/tmp") /
                  ("repository-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same folder name can return in a later run, for instance after one that was cut
        // short. Leftovers would upset the counts of filesInFolder.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        FullFactory::TearDown();
    }
    ZV::GP::FilePath file(const std::string& name) const
    {
        return ZV::GP::FilePath::fromNative((folder_ / name).string());
    }
    // Counts every entry directly in the folder, subfolders too, which the last check of the
    // failed-save test relies on.
    size_t filesInFolder() const
    {
        return size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

// A file that cannot be opened gives no bytes, so comparisons need a save that is known to have
// succeeded.
Bytes fileBytes(const ZV::GP::FilePath& path)
{
    std::ifstream in(path.nativePath(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With result false the writer puts out its bytes first and then reports failure, which makes a
// save break off after output has begun.
ChunkWriter textWriter(const std::string& text, bool result = true)
{
    return [text, result](ZV::GP::Stream& s) {
        s.writeBytes(text.data(), text.size());
        return result;
    };
}

std::string chunkText(Repository& repository, HPreset preset)
{
    std::string out;
    const bool ok = repository.getPresetChunkData(preset, [&](ZV::GP::Stream& s, uint64_t n) {
        out.resize(size_t(n));
        return s.readBytes(out.data(), out.size()) == n;
    });
    return ok ? out : "<none>";
}

// A depth of -1 sets no limit. Without a preset in the tree the handle returned is not valid.
HPreset firstPreset(Repository& repository)
{
    ItemIterator<HPreset> it;
    repository.presets(it, -1);
    return it.getCurrent();
}

// Leaves both writer versions unset, because saving stamps them. Tests that compare a loaded
// record must add the stamped versions to this one.
SoundInfoItemData soundInfo()
{
    SoundInfoItemData data;
    data.name = u"Glass Bells";
    data.author = u"Someone";
    // Index 0 has to be set before index 1, since a bank path ignores a request that would leave a
    // gap.
    data.setBankPathItem(0, u"Orv");
    data.setBankPathItem(1, u"Factory");
    data.setDeviceTypeFlags(1);
    data.addSubType(u"Mallet Instruments", u"Bell");
    data.addMode(u"FM");
    // A backslash inside a value checks that such text comes back unchanged from the file.
    data.attributes.insert(u"a\\b");
    data.tokenProperties[u"rating"] = u"4";
    data.setTempo(120.5f);
    data.color = 0xFF336699;
    return data;
}

// A repository with one preset: sound info, authoring application, a
// deferred state writer and two controller pages.
void fill(Repository& repository, const std::string& state, bool packed)
{
    HPreset preset = repository.createPreset(repository.getRoot());
    // An ASSERT in a helper leaves only the helper. The calling test goes on, with a repository
    // that is only partly filled.
    ASSERT_TRUE(preset.isValid());
    repository.setSoundInfo(preset, soundInfo());
    ASSERT_TRUE(repository.setPresetContentPacked(preset, packed));
    ASSERT_TRUE(repository.setAuthoringApp(preset, 8, ZV::PA::VersionNumber(1, 3, 2, 1362, true)));
    // The writer is deferred: it runs during save, and again for each later save, until another
    // writer replaces it.
    ASSERT_TRUE(repository.setPresetChunkData(preset, textWriter(state), true));
    ControllerPage* a = repository.addControllerPage(preset);
    a->setName(u"Main");
    ControllerAssignment* c = a->addAssignment();
    c->name = u"Cutoff";
    c->setHostIndex(74);
    c->setClientIndex(12);
    c->setMin(0.25f);
    ControllerPage* b = repository.addControllerPage(preset);
    b->setName(u"Morph");
    // The marker stands in place of a name. After loading, isAutoName must still recognise it.
    b->addAssignment()->name = ControllerAssignment::kAutoNameMarker;
}

TEST_F(Repositories, SavedPresetLoadsWithEveryValue)
{
    Repository source;
    fill(source, "the state bytes", false);
    const ZV::GP::FilePath path = file("one.orv");
    ASSERT_EQ(source.save(path).code, Result::Ok);
    EXPECT_EQ(le64(fileBytes(path), 0), fileBytes(path).size());  // the root spans the file

    Repository loaded;
    ASSERT_EQ(loaded.load(path).code, Result::Ok);
    HPreset preset = firstPreset(loaded);
    ASSERT_TRUE(preset.isValid());
    EXPECT_EQ(chunkText(loaded, preset), "the state bytes");
    const SoundInfoItemData* info = loaded.getSoundInfo(preset);
    ASSERT_NE(info, nullptr);
    SoundInfoItemData expected = soundInfo();
    // The loaded record equals soundInfo() except for the two versions, which saving set to 1.7.3
    // without a build number.
    expected.writerVersion = expected.highestWriterVersion = ZV::PA::VersionNumber(1, 7, 3, 0, false);
    EXPECT_EQ(*info, expected);
    EXPECT_EQ(preset.preset()->getAuthoringAppId(), 8u);
    EXPECT_EQ(preset.preset()->getAuthoringAppVersion(), ZV::PA::VersionNumber(1, 3, 2, 1362, true));
    ControllerPageList* pages = loaded.getControllerPages(preset);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->getPageCount(), 2u);
    EXPECT_EQ(pages->getPage(0)->getName(), u"Main");
    // Compares whole assignments, so values that fill left at their defaults are covered as well
    // as the ones it set.
    EXPECT_EQ(*pages->getPage(0)->getAssignment(0),
              *source.getControllerPages(firstPreset(source))->getPage(0)->getAssignment(0));
    EXPECT_TRUE(pages->getPage(1)->getAssignment(0)->isAutoName());

    // A second save of the loaded file is the same file.
    const ZV::GP::FilePath again = file("again.orv");
    ASSERT_EQ(loaded.save(again).code, Result::Ok);
    // Equal bytes show that loading dropped nothing and that the format holds nothing that changes
    // from one save to the next, such as a time or a random id.
    EXPECT_EQ(fileBytes(again), fileBytes(path));
}

TEST_F(Repositories, MissingFileGives9AndKeepsTheTree)
{
    Repository repository;
    fill(repository, "kept", false);
    // Replaces the deferred writer from fill, so that the chunk can be read back without a save in
    // between.
    ASSERT_TRUE(repository.setPresetChunkData(firstPreset(repository), textWriter("kept"), false));
    // The file is opened before the tree is touched. A failed open therefore leaves the chunk and
    // both controller pages as they were.
    EXPECT_EQ(repository.load(file("missing.orv")).code, Result::FileOpenFailed);
    EXPECT_EQ(chunkText(repository, firstPreset(repository)), "kept");
    EXPECT_EQ(repository.getControllerPages(firstPreset(repository))->getPageCount(), 2u);
    EXPECT_FALSE(repository.loadPresetContent(firstPreset(repository), file("missing.orv"),
                                              SkippedItemRegistry(), 2));
}

TEST_F(Repositories, FilteredReadLoadsContentLater)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        Repository source;
        fill(source, "skipped state", packed);
        const ZV::GP::FilePath path = file(packed ? "packed.orv" : "plain.orv");
        ASSERT_EQ(source.save(path).code, Result::Ok);

        Repository scan;
        ReadContext context;
        context.clearClassFilter();
        // In this mode the filter names the classes to read. The content item is not among them,
        // so the preset is created but its state stays in the file.
        context.setClassFilterMode(ReadContext::ReadListed);
        context.addFilterClass(108, kMagicZVSD);
        context.addFilterClass(Preset::kClassId, kMagicZVSD);
        ASSERT_EQ(scan.load(path, context).code, Result::Ok);
        HPreset preset = firstPreset(scan);
        ASSERT_TRUE(preset.isValid());
        // The preset's own frames were read; what is unread lies below it, so the question has to
        // include the children.
        EXPECT_TRUE(scan.hasUnreadContent(HItem(preset.get()), true));
        EXPECT_EQ(chunkText(scan, preset), "<none>");

        // Packed content needs one level (unpacking brings in the hidden
        // chunk), visible content two.
        ASSERT_TRUE(scan.loadPresetContent(preset, path, *context.skippedItemRegistry(), packed ? 1 : 2));
        EXPECT_FALSE(scan.hasUnreadContent(HItem(preset.get()), true));
        EXPECT_EQ(chunkText(scan, preset), "skipped state");
    }
}

TEST_F(Repositories, CreatePresetRules)
{
    Repository repository;
    HPreset first = repository.createPreset(repository.getRoot());
    HPreset second = repository.createPreset(repository.getRoot());
    ASSERT_TRUE(first.isValid() && second.isValid());
    Item* root = repository.getRoot().get();
    // Directly under the root, preset keys count from 0, unlike in a bank, where they start at
    // 100.
    EXPECT_EQ(root->getChildKey(first.get()), 0u);
    EXPECT_EQ(root->getChildKey(second.get()), 1u);

    const uint32_t children = first.get()->getNumChildren();
    // A preset cannot hold another one. The refusal must come before anything is added, so the
    // number of children is compared as well.
    EXPECT_FALSE(repository.createPreset(HItem(first.get())).isValid());
    EXPECT_EQ(first.get()->getNumChildren(), children);
    EXPECT_FALSE(repository.createPreset(HItem()).isValid());

    // Into a bank, under key 100; a handle to the bank is not a preset handle.
    ItemPtr banks(new BankContainer());
    Bank* bank = static_cast<BankContainer&>(*banks).createBank();
    ASSERT_TRUE(root->insertChildAtKey(banks, 7));
    HPreset inBank = repository.createPreset(HItem(bank));
    ASSERT_TRUE(inBank.isValid());
    // The preset lands in the bank's PresetContainer at key 0, so its key has to be asked of that
    // container and not of the bank.
    EXPECT_EQ(bank->getChild(0)->getChildKey(inBank.get()), 100u);
    EXPECT_FALSE(HPreset(HItem(bank)).isValid());
    EXPECT_TRUE(HPreset(HItem(inBank.get())).isValid());

    // An item whose frames were not read takes no preset.
    Item* unread = root->getChild(7);
    // Sets the mark by hand on a fully built item. This shows that the refusal depends on the mark
    // alone and not on missing children.
    unread->setUnread(true);
    EXPECT_FALSE(repository.createPreset(HItem(unread)).isValid());
    EXPECT_EQ(unread->getNumChildren(), 1u);
    unread->setUnread(false);
    // Preset operations refuse a preset whose own frames are unread.
    first.get()->setUnread(true);
    EXPECT_FALSE(repository.setAuthoringApp(first, 1, ZV::PA::VersionNumber()));
    EXPECT_EQ(repository.addControllerPage(first), nullptr);
    // Setting chunk data is not among the refused operations: it succeeds although the preset
    // itself is marked unread.
    EXPECT_TRUE(repository.setPresetChunkData(first, textWriter("x"), false));
    EXPECT_EQ(repository.reserved1().code, Result::StreamFailed);
}

TEST_F(Repositories, PresetWalkIsBreadthFirstWithinTheDepthLimit)
{
    Repository repository;
    Item* root = repository.getRoot().get();
    ItemPtr banks(new BankContainer());
    Bank* bank = static_cast<BankContainer&>(*banks).createBank();
    Preset* deep1 = bank->createPreset();
    Preset* deep2 = bank->createPreset();
    // The bank container is inserted before the top-level preset is created, so a depth-first walk
    // would reach deep1 first.
    ASSERT_TRUE(root->insertChildAtKey(banks, 0));
    HPreset top = repository.createPreset(repository.getRoot());

    std::vector<Item*> seen;
    ItemIterator<HPreset> it;
    for (repository.presets(it, -1); it.getCurrent().isValid(); it.next())
        seen.push_back(it.getCurrent().get());
    // The preset under the root is at depth 1. The others are at depth 4, below container, bank
    // and preset container, and follow in the order they were created.
    EXPECT_EQ(seen, (std::vector<Item*>{top.get(), deep1, deep2}));

    // Calling presets again restarts the same iterator. A limit of 1 covers the root's direct
    // children, so the walk ends after the top preset.
    repository.presets(it, 1);
    EXPECT_EQ(it.getCurrent().get(), top.get());
    it.next();
    EXPECT_FALSE(it.getCurrent().isValid());
}

TEST_F(Repositories, FailedSaveLeavesTheExistingFile)
{
    Repository repository;
    fill(repository, "first version", false);
    const ZV::GP::FilePath path = file("keep.orv");
    ASSERT_EQ(repository.save(path).code, Result::Ok);
    const Bytes before = fileBytes(path);

    // This writer fails after it has put out bytes. The old file survives only because the new one
    // is not written over it directly.
    ASSERT_TRUE(repository.setPresetChunkData(firstPreset(repository), textWriter("broken", false), true));
    EXPECT_EQ(repository.save(path).code, Result::StreamFailed);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(filesInFolder(), 1u);  // no temporary file left behind

    // A name taken by a folder cannot be replaced: 9, and nothing is left.
    ASSERT_TRUE(repository.setPresetChunkData(firstPreset(repository), textWriter("fine"), true));
    fs::create_directories(folder_ / "taken.orv");
    EXPECT_EQ(repository.save(file("taken.orv")).code, Result::FileOpenFailed);
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.orv"));
    // The two entries are keep.orv and the folder taken.orv, so the second failed save left no
    // temporary file either.
    EXPECT_EQ(filesInFolder(), 2u);
}

} // namespace

namespace {

// Builds the stored form by hand: version 1, the path as FilePath writes it, then the 16 bytes of
// the guid.
TEST(ItemLocations, ReadPathAndGuid)
{
    Bytes b;
    u32(b, 1);
    auto s = writable();
    ZV::GP::FilePath::fromString(u"/sounds/a.orv").write(*s);
    const Bytes path = written(*s);
    b.insert(b.end(), path.begin(), path.end());
    u32(b, 0xFFFFFFFF);
    // After the 32-bit part come two little-endian 16-bit numbers, so the bytes 2, 0 and 3, 0 read
    // as 2 and 3, and then eight single bytes. toText prints them all in decimal.
    b.insert(b.end(), {2, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11});
    ItemLocation location;
    Reader r(b);
    ASSERT_TRUE(location.read(r.stream));
    EXPECT_EQ(location.path.fullPath(), u"/sounds/a.orv");
    EXPECT_EQ(location.guid.toText(), u"4294967295 2 3 4 5 6 7 8 9 10 11");

    // Changes the low byte of the version word from 1 to 2, and a version other than 1 must make
    // the read fail.
    b[0] = 2;
    Reader bad(b);
    EXPECT_FALSE(ItemLocation().read(bad.stream));
    EXPECT_TRUE(Result::isNoError(Result::Ok));
    // DepthLimited is not counted as success, so callers that test with isNoError treat a read cut
    // off by the depth limit as failed.
    EXPECT_FALSE(Result::isNoError(Result::DepthLimited));
    EXPECT_TRUE(Result::equals(Result::FileOpenFailed, 9));
}

} // namespace
