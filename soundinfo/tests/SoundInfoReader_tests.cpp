// Sound-info reading of whole files: hand-built sound-host documents (made
// with the foundation's compressed-document writer), saved containers, and
// files of neither kind.

#include "SoundInfo/AttributeValueSets_SOUNDINFO.h"
#include "SoundInfo/SoundInfoReader_SOUNDINFO.h"
#include "SoundInfo/Vocabularies_SOUNDINFO.h"

#include "Sound/Bank_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/Repository_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/SoundInfoItemData_SOUND.h"
#include "System/CompressedStorage_GP.h"
#include "System/CompressedStream_GP.h"
#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "XML/Document_XML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace ZV;
using GP::fourCC;
namespace fs = std::filesystem;

namespace {

using Words = std::set<std::u16string>;
using Infos = std::vector<std::unique_ptr<SOUND::SoundInfo>>;

// Starts the library once for the whole suite and gives each test its own folder. The item factory
// is global state, so it is swapped in before a test and put back after it.
class SoundInfoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(SOUNDCONVERTER::init(SOUNDCONVERTER::kLibraryVersion, SOUNDCONVERTER::kBuildInterface));
    }
    static void TearDownTestSuite() { SOUNDCONVERTER::exit(); }

    void SetUp() override
    {
        ASSERT_TRUE(GP::FileType::registerBuiltinTypes());
        // The previous factory has to be fetched before it is replaced, or TearDown would have
        // nothing to restore.
        saved_ = SOUND::getItemFactory();
        SOUND::setItemFactory(&SOUND::RepositoryFactory::getInstance());
        // The folder carries the test's name, so different tests do not overwrite each other's
        // files even when they run side by side.
        const char* base = std::getenv("ORV_TEST_TMP");
        folder_ = fs::path(base ? base : "/tmp") /
                  ("soundinfo-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, because TearDown does not run
        // after a crash.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        SOUND::setItemFactory(saved_);
        fs::remove_all(folder_);
    }
    // Only builds the path; nothing is created, which some tests use to name a missing file.
    GP::FilePath file(const std::string& name) const { return GP::FilePath::fromNative((folder_ / name).string()); }

    fs::path folder_;
    SOUND::ItemFactory* saved_ = nullptr;
};

// One chunk of a hand-built document: its tag and a writer of its data.
struct Chunk {
    uint32_t tag;
    std::function<void(GP::Stream&)> write;
};

// The values are captured by copy, because the writer runs later, when this function's argument no
// longer exists.
Chunk words(uint32_t tag, std::vector<uint32_t> values)
{
    return {tag, [values](GP::Stream& s) {
                for (uint32_t v : values)
                    s.writeUInt32(v);
            }};
}

// The 'info' chunk of a document version: the header-form document of a
// sound named "Hosted" as an XML block, or from version 307 on bare plain
// XML.
Chunk info(uint32_t version)
{
    // The flag is passed on inverted: versions up to 306 get the block form and 307 upwards the
    // bare XML.
    const bool bare = version >= 307;
    return {fourCC("info"), [bare](GP::Stream& s) {
                SND::SoundDocumentInfo document;
                document.name = u"Hosted";
                document.addAttribute(u"Grand Piano");
                EXPECT_TRUE(document.write(s, !bare));
            }};
}

// The chunks in order; a chunk without writer stands for the 'info' chunk
// of the document's version.
void writeDocument(const GP::FilePath& path, const char* type, uint32_t version, const std::vector<Chunk>& chunks)
{
    GP::FilePath target = path;  // writing needs a file type
    target.setFileType(GP::FileType::builtin(0));
    GP::CompressedFileStream stream;
    // A failed assertion leaves only this function, not the calling test, which then goes on and
    // fails at its own checks.
    ASSERT_TRUE(stream.open(target, GP::IStorage::ModeWrite, type, version));
    for (const Chunk& given : chunks) {
        // An empty function object tests as false, which is how kInfo asks for the form that fits
        // this document's version.
        const Chunk chunk = given.write ? given : info(version);
        // The tag has to be set before the data is written, so that the bytes belong to the right
        // chunk.
        stream.compressedStorage().setChunkType(chunk.tag);
        chunk.write(stream);
    }
    // Closing here means the caller can open a finished file by its path.
    stream.close();
}

// Has no writer on purpose, since the right form is known only once the version is given.
const Chunk kInfo{fourCC("info"), nullptr};

// An 'info' chunk that holds an XML block whatever the version.
Chunk blockInfo()
{
    return {fourCC("info"), [](GP::Stream& s) {
                SND::SoundDocumentInfo document;
                document.name = u"Hosted";
                EXPECT_TRUE(document.write(s, true));
            }};
}
constexpr const char* kSoundType = "#ZV#Hullcase#Sound#";
constexpr const char* kPerformanceType = "#ZV#Hullcase#Performance#";

TEST_F(SoundInfoFiles, SoundHostDocumentsByFirstChunkAndVersion)
{
    // Rows come in pairs around each limit. Sound documents pass at 325 and fail at 326, an 'ssnd'
    // value of 2 passes and 3 fails, and 'info' may come first up to 304. From 307 on, a block
    // where bare XML belongs is refused.
    const struct {
        const char* label;
        const char* type;
        uint32_t version;
        std::vector<Chunk> chunks;
        // A version that is too new gives 3 for a sound but 2 for a performance, so the two
        // document types must be kept apart here.
        int32_t result;
        Words kindWords;
    } cases[] = {
        {"tsnd v1 at 325", kSoundType, 325, {words(fourCC("tsnd"), {1}), kInfo}, 0, {u"Sound"}},
        {"tsnd sub-kind 1", kSoundType, 325, {words(fourCC("tsnd"), {2, 1}), kInfo}, 0, {u"Performance"}},
        {"newer sound", kSoundType, 326, {words(fourCC("tsnd"), {1}), kInfo}, 3, {}},
        {"tifx", kSoundType, 325, {words(fourCC("tifx"), {0, 17}), kInfo}, 0, {u"Sound", u"Effect"}},
        {"tmid", kSoundType, 325, {words(fourCC("tmid"), {0, 3}), kInfo}, 0, {u"Sound", u"MIDI"}},
        {"ssnd", kSoundType, 300, {words(fourCC("ssnd"), {2, 1, 2, 3}), kInfo}, 0, {u"Sound"}},
        {"ssnd v3", kSoundType, 300, {words(fourCC("ssnd"), {3, 1, 2, 3}), kInfo}, 3, {}},
        {"info first at 304", kSoundType, 304, {kInfo}, 0, {u"Sound"}},
        {"info first at 305", kSoundType, 305, {kInfo}, 3, {}},
        {"block at 306", kSoundType, 306, {words(fourCC("tsnd"), {1}), kInfo}, 0, {u"Sound"}},
        {"bare xml at 307", kSoundType, 307, {words(fourCC("tsnd"), {1}), kInfo}, 0, {u"Sound"}},
        {"block at 307", kSoundType, 307, {words(fourCC("tsnd"), {1}), blockInfo()}, 3, {}},
        {"second chunk not info", kSoundType, 325, {words(fourCC("tsnd"), {1}), words(fourCC("abcd"), {1})}, 3, {}},
        {"unknown first chunk", kSoundType, 325, {words(fourCC("abcd"), {1}), kInfo}, 3, {}},
        {"performance gnrc", kPerformanceType, 305, {words(fourCC("gnrc"), {7}), kInfo}, 0, {u"Performance"}},
        {"performance info", kPerformanceType, 300, {kInfo}, 0, {u"Performance"}},
        {"newer performance", kPerformanceType, 306, {words(fourCC("gnrc"), {7}), kInfo}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row overwrites the same file, so a row must not depend on what an earlier one
        // wrote.
        const GP::FilePath path = file("sound.tvx");
        writeDocument(path, c.type, c.version, c.chunks);
        SND::SoundInfoReader reader;
        EXPECT_EQ(SND::readSoundHostFile(reader, path), c.result);
        // Refused documents are checked by their result code alone.
        if (c.result != 0)
            continue;
        // Three sources add up here: the words for the kind of document, the attribute stored in
        // 'info' and, below version 307, the word from the header form. The 'tifx' row at 325
        // therefore expects Sound, Effect and Grand Piano.
        Words expected = c.kindWords;
        expected.insert(u"Grand Piano");
        if (c.version < 307)
            expected.insert(u"Instrument");  // the header form's kind word
        EXPECT_EQ(reader.document.attributes, expected);
        EXPECT_EQ(reader.document.name, u"Hosted");
    }
}

// The upper-case extension shows that the public entry point recognises the file without regard to
// case.
TEST_F(SoundInfoFiles, SoundHostFileGivesOneConvertedRecord)
{
    const GP::FilePath path = file("one.TVX");
    writeDocument(path, kSoundType, 306, {words(fourCC("tsnd"), {1}), words(fourCC("junk"), {9}), kInfo});
    Infos infos;
    // A chunk between the first and 'info' is refused...
    EXPECT_EQ(SND::readSoundInfos(path, infos).code, 5u);
    EXPECT_TRUE(infos.empty());

    // A chunk behind 'info' does no harm; only its place as second chunk counts.
    writeDocument(path, kSoundType, 306, {words(fourCC("tsnd"), {1}), kInfo, words(fourCC("TSND"), {0})});
    ASSERT_EQ(SND::readSoundInfos(path, infos).code, 0u);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->name, u"Hosted");
    EXPECT_EQ(infos[0]->deviceType, 1);
    // "Grand Piano" brings its category "Piano/Keys" along, and "Sound" comes from the kind of
    // document. "Instrument" is not among the words; the record has device type 1 instead.
    EXPECT_EQ(infos[0]->attributes, (Words{u"Grand Piano", u"Piano/Keys", u"Sound"}));
}

TEST_F(SoundInfoFiles, ContainersGiveOneRecordPerPresetAndFailuresKeepTheList)
{
    SOUND::Repository repository;
    // The cast gives null if the root creates another type, so the next line checks it before it
    // is used.
    auto* banks = dynamic_cast<SOUND::BankContainer*>(
        repository.getRoot().get()->createChild(SOUND::BankContainer::kClassId, SOUND::kMagicZVSD));
    ASSERT_NE(banks, nullptr);
    SOUND::Bank* bank = banks->createBank();
    ASSERT_NE(bank, nullptr);
    // Two different names let the test check the order of the records as well as their number.
    for (const char16_t* name : {u"First", u"Second"}) {
        SOUND::Preset* preset = bank->createPreset();
        ASSERT_NE(preset, nullptr);
        SOUND::SoundInfoItemData data;
        data.name = name;
        data.setDeviceTypeFlags(1);
        data.addType(u"Bass");
        preset->setSoundInfo(data);
    }
    const GP::FilePath saved = file("bank.orv");
    ASSERT_TRUE(repository.save(saved).succeeded());
    EXPECT_TRUE(SOUND::isContainerFile(saved));

    Infos infos;
    ASSERT_EQ(SND::readSoundInfos(saved, infos).code, 0u);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]->name, u"First");
    EXPECT_EQ(infos[1]->name, u"Second");
    EXPECT_EQ(infos[1]->attributes.count(u"Bass"), 1u);

    // A file with a valid item header whose tree does not load.
    std::vector<char> bytes;
    {
        std::ifstream in(saved.nativePath(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Half the file keeps the header readable, so it is still recognised as a container, but the
    // tree behind it is cut off.
    bytes.resize(bytes.size() / 2);
    const GP::FilePath broken = file("broken.orv");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(broken.nativePath(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(SOUND::isContainerFile(broken));
    EXPECT_EQ(SND::readSoundInfos(broken, infos).code, 5u);
    // The two records from the successful read are still there, so a failure must neither clear
    // the list nor add to it.
    EXPECT_EQ(infos.size(), 2u);
}

// The codes keep the cases apart: 4 for a file that does not exist, 3 for one that exists but is
// of neither kind. The container check answers false for both, and for an empty file, without
// failing.
TEST_F(SoundInfoFiles, FilesOfNeitherKind)
{
    Infos infos;
    EXPECT_EQ(SND::readSoundInfos(file("missing.orv"), infos).code, 4u);
    const GP::FilePath text = file("notes.txt");
    std::ofstream(text.nativePath()) << "just some text, long enough for an item header to be read\n";
    EXPECT_EQ(SND::readSoundInfos(text, infos).code, 3u);
    EXPECT_FALSE(SOUND::isContainerFile(text));
    EXPECT_FALSE(SOUND::isContainerFile(file("missing.orv")));
    const GP::FilePath empty = file("empty.orv");
    std::ofstream(empty.nativePath()).close();
    EXPECT_FALSE(SOUND::isContainerFile(empty));
    EXPECT_TRUE(infos.empty());
}

// The near misses add a letter behind or in front of a valid extension, or leave out the dot, so a
// search inside the name would wrongly accept them.
TEST(SoundHostNames, ExtensionsAreMatchedWholeAndWithoutCase)
{
    const struct {
        const char* path;
        bool host;
    } cases[] = {{"/a/b.tvx", true}, {"/a/b.TVX", true}, {"/a/b.efxr", true}, {"/a/b.tvxx", false},
                 {"/a/b.atvx", false}, {"/a/b.tvp", false}, {"/a/tvx", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SND::isSoundHostFileName(GP::FilePath::fromNative(c.path)), c.host) << c.path;
}

// The closing tag is the opener in capitals, and the space that pads "tsp " stays as it is. A tag
// that opens no block gives 0.
TEST(ChunkTags, ClosingTagsOfBlockOpeners)
{
    EXPECT_EQ(SND::getClosingChunkTag(fourCC("tsnd")), fourCC("TSND"));
    EXPECT_EQ(SND::getClosingChunkTag(fourCC("tsp ")), fourCC("TSP "));
    EXPECT_EQ(SND::getClosingChunkTag(fourCC("ssnd")), fourCC("SSND"));
    EXPECT_EQ(SND::getClosingChunkTag(fourCC("info")), 0u);
}

} // namespace

namespace {

// Hands every chunk's data back as handled and records the tags it saw.
class RecordingReader : public SND::ISoundFileReader {
public:
    // The driver offers the first chunk here and not to handleChunk, which is why the opening
    // 'tsnd' is missing from the recorded tags. One word is read because the test documents store
    // one in that chunk.
    bool accept(uint32_t, GP::Stream& stream, uint32_t) override
    {
        stream.readUInt32();
        return stream.isGood();
    }
    void begin(uint32_t) override { began = true; }
    int32_t handleChunk(uint32_t tag, GP::Stream& stream, uint32_t rawSize) override
    {
        tags.push_back(tag);
        // Reads the whole chunk, so that the stream stands at its end when the chunk is reported
        // as handled.
        std::vector<uint8_t> bytes(rawSize);
        stream.readBytes(bytes.data(), bytes.size());
        return ChunkHandled;
    }
    void complete(bool ok) override { completed = ok ? 1 : 0; }

    std::vector<uint32_t> tags;
    bool began = false;
    // Stays -1 until complete is called, so a call that never came differs from one that reported
    // failure.
    int completed = -1;
};

// In the nested row the inner 'tsnd' raises the depth and its 'TSND' lowers it again, so both
// reach the reader. The second 'TSND' closes the outer block: it is not handed over, and 'late'
// behind it is never seen. Without a closing tag the end of the data finishes the run, also with
// success.
TEST_F(SoundInfoFiles, DriverEndsAtTheClosingTagOfTheOuterBlock)
{
    const struct {
        const char* label;
        std::vector<Chunk> chunks;
        std::vector<uint32_t> handled;
    } cases[] = {
        {"nested block",
         {words(fourCC("tsnd"), {1}), words(fourCC("info"), {2}), words(fourCC("tsnd"), {3}),
          words(fourCC("TSND"), {4}), words(fourCC("TSND"), {5}), words(fourCC("late"), {6})},
         {fourCC("info"), fourCC("tsnd"), fourCC("TSND")}},
        {"no closing tag",
         {words(fourCC("tsnd"), {1}), words(fourCC("info"), {2}), words(fourCC("abcd"), {3})},
         {fourCC("info"), fourCC("abcd")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const GP::FilePath path = file("driver.tvx");
        writeDocument(path, kSoundType, 325, c.chunks);
        GP::CompressedFileStream stream;
        // Opened with the same type and version that the document was written with.
        ASSERT_TRUE(stream.open(path, GP::IStorage::ModeRead, kSoundType, 325));
        SND::ChunkDriverState state;
        // The header has to be checked before the chunks are read; it also puts the container
        // version into the state the driver works with.
        ASSERT_EQ(stream.compressedStorage().checkDocumentHeader(state.containerVersion), 1);
        RecordingReader reader;
        EXPECT_EQ(SND::readChunksFromStream(state, stream, reader), 0);
        EXPECT_EQ(reader.tags, c.handled);
        EXPECT_TRUE(reader.began);
        EXPECT_EQ(reader.completed, 1);
        // After the run, reader and state no longer point at each other or at the stream, so
        // neither is left with a dangling pointer when the locals go away.
        EXPECT_EQ(reader.driverState, nullptr);
        EXPECT_EQ(state.depth, 0);
        EXPECT_EQ(state.stream, nullptr);
    }
}

} // namespace
