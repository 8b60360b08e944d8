// Modules, module banks, automation parameters and resource items: their
// stored payloads, damaged payloads, routing and properties, and one file
// holding all of them that loads and saves byte-identical.

#include <gtest/gtest.h>

#include <string>

#include "ContainerFixtures.h"
#include "Sound/AutomationParameters_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/Module_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/Repository_SOUND.h"
#include "Sound/RepositoryRoot_SOUND.h"
#include "Sound/Resources_SOUND.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

class Periphery : public FullFactory {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the application record is
        // changed and restored inside its lifetime.
        FullFactory::SetUp();
        savedApp_ = getApplicationInfo();
        // ModulePayloadAndDefaultChildren expects this id and version in the stored bytes, so a
        // change here must be made there too.
        getApplicationInfo().set(8, ZV::PA::VersionNumber(1, 3, 2, 1362, true));
    }
    void TearDown() override
    {
        getApplicationInfo() = savedApp_;
        FullFactory::TearDown();
    }

private:
    ApplicationInfo savedApp_;
};

// A stored frame over Item: header, Item frame, then the own bytes.
Bytes frameOverItem(uint32_t classId, const Bytes& own)
{
    Bytes f;
    // The size counts the 20-byte header itself, the 24-byte Item frame and the own bytes. With
    // the 40 bytes ahead of the frame in a stored item, the own bytes begin at 40 + 20 + 24 = 84.
    frameHeader(f, 20 + 24 + own.size(), kMagicZVSD, classId);
    const Bytes item = itemFrame();
    f.insert(f.end(), item.begin(), item.end());
    f.insert(f.end(), own.begin(), own.end());
    return f;
}

void record(Bytes& b, uint32_t version, const std::u16string& a, const std::u16string& t,
            uint32_t x, uint32_t y, uint32_t z)
{
    u32(b, version);
    wide(b, a);
    wide(b, t);
    // The three numbers arrive as bit patterns, not floats, so that NaN payloads can be chosen
    // exactly.
    f32(b, x);
    f32(b, y);
    f32(b, z);
}

// Automation parameters with values that are not numbers: a signalling NaN,
// a negative quiet NaN with payload, and an infinity.
Bytes automationFrame(uint32_t payloadVersion = 1, uint32_t secondVersion = 1, uint32_t n = 2)
{
    Bytes own;
    u32(own, payloadVersion);
    // The count must match the records that follow. Two are always written and a third only for a
    // larger n, so n has to be 2 or 3.
    u32(own, n);
    record(own, 1, u"Cutoff", u"Hz", 0x7FA00001, 0xFFC12345, 0x7F800000);
    // More patterns that a numeric conversion could spoil: the smallest denormal, negative zero
    // and a NaN with every payload bit set. secondVersion goes here so that one good record comes
    // before a damaged one.
    record(own, secondVersion, u"", u"x", 0x00000001, 0x80000000, 0x7FFFFFFF);
    if (n > 2)
        record(own, 1, u"c", u"", 0, 0, 0);
    return frameOverItem(AutomationParameters::kClassId, own);
}

TEST_F(Periphery, ModulePayloadAndDefaultChildren)
{
    Module module;
    // A new Module already has a child at key 1, which in turn holds a binary chunk at key 0.
    ASSERT_NE(module.getChild(1), nullptr);
    EXPECT_EQ(module.getChild(1)->getChildKey(module.getChild(1)->getChildAt(0)), 0u);
    EXPECT_TRUE(module.getChild(1)->getChildAt(0)->isKindOf(BinaryChunkItem::kClassId, kMagicZVSD));

    const Bytes b = writeTree(module);
    // After the header, the Module frame header and the 52-byte ExtendedItem frame.
    Bytes expected;
    u32(expected, 1);
    u32(expected, 8);
    u32(expected, 1);
    wide(expected, u"1.3.2.1362");
    u32(expected, 0);
    // 40 bytes, the 20-byte frame header and the 52-byte ExtendedItem frame put the Module's own
    // bytes at 112.
    const size_t own = 40 + 20 + 52;
    ASSERT_GE(b.size(), own + expected.size());
    EXPECT_EQ(Bytes(b.begin() + own, b.begin() + long(own + expected.size())), expected);

    Bytes bad = b;
    // The payload version and the id take the first 8 bytes. The words are little-endian, so this
    // byte alone turns the version from 1 into 2.
    bad[own + 8] = 2;  // the version record's own version word
    Module read;
    EXPECT_EQ(readTree(read, bad).code, Result::StreamFailed);
}

TEST_F(Periphery, ModuleBankTakesOnlyModules)
{
    ModuleBank bank;
    bank.setName(u"Mods");
    ItemPtr module(new Module());
    ItemPtr preset(new Preset());
    EXPECT_TRUE(bank.addChild(module));
    EXPECT_FALSE(bank.addChild(preset));
    // A refused item stays with the caller, as it does with a taken key.
    EXPECT_NE(preset, nullptr);
    ItemPtr copy = bank.clone();
    // clone copies the children but not the name, whereas writing and reading the bank keeps the
    // name.
    EXPECT_EQ(static_cast<ModuleBank&>(*copy).getName(), u"");
    EXPECT_EQ(copy->getNumChildren(), 1u);

    ModuleBank back;
    ASSERT_EQ(readTree(back, writeTree(bank)).code, Result::Ok);
    EXPECT_EQ(back.getName(), u"Mods");
}

TEST_F(Periphery, AutomationParametersKeepBitsAndStopAtBadRecords)
{
    AutomationParameters params;
    ASSERT_EQ(readTree(params, storedItem(automationFrame())).code, Result::Ok);
    ASSERT_EQ(params.parameters().size(), 2u);
    // Comparing bytes is the only full check here, since a NaN compares unequal even to itself.
    EXPECT_EQ(writeTree(params), storedItem(automationFrame()));
    ItemProperties props;
    params.writeProperties(props);
    // The parameters are stored but add nothing to the property list.
    EXPECT_EQ(props.size(), 0u);

    AutomationParameters cut;
    // Three records are announced and the second has version 2. Reading stops there, keeps the
    // first record and never reaches the third, although that one is good.
    EXPECT_EQ(readTree(cut, storedItem(automationFrame(1, 2, 3))).code, Result::StreamFailed);
    EXPECT_EQ(cut.parameters().size(), 1u);
    // A payload version of 2 leaves what the item held.
    EXPECT_EQ(readTree(params, storedItem(automationFrame(2))).code, Result::UnsupportedVersion);
    // The payload version is checked before the old list is touched, so the two records from the
    // first read are still there.
    EXPECT_EQ(params.parameters().size(), 2u);
    // A new record's defaults.
    const AutomationParameter fresh;
    // These are the bits of the smallest positive normal float and, below, of the largest finite
    // one. valueA is therefore a tiny positive number, not the most negative float.
    EXPECT_EQ(std::bit_cast<uint32_t>(fresh.valueA), 0x00800000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(fresh.valueB), 0x7F7FFFFFu);
}

TEST_F(Periphery, ResourcesRouteByKindAndCount)
{
    Resources resources;
    ItemPtr p1(new PictureItem()), p2(new PictureItem()), chunk(new BinaryChunkItem()),
        sample(new AudioSampleItem()), other(new Preset());
    EXPECT_TRUE(resources.addChild(p1));
    EXPECT_TRUE(resources.addChild(p2));
    EXPECT_TRUE(resources.addChild(sample));
    // Resources has no container for a preset, so the item is refused.
    EXPECT_FALSE(resources.addChild(other));
    // addChild does not attach the item to Resources itself but passes it to the sub-container for
    // its kind, here the pictures.
    EXPECT_EQ(resources.getChild(Resources::kPicturesKey)->getNumChildren(), 2u);
    ItemProperties props;
    resources.writeProperties(props);
    std::u16string n;
    props.findText("num-samples", n);
    EXPECT_EQ(n, u"1");
    props.findText("num-pictures", n);
    EXPECT_EQ(n, u"2");
    props.findText("num-generic-binaries", n);
    // The chunk is added only further down, so the count is still 0.
    EXPECT_EQ(n, u"0");
    EXPECT_TRUE(resources.addChild(chunk));
    EXPECT_EQ(resources.getChild(Resources::kBinariesKey)->getNumChildren(), 1u);

    InternalResourceReferenceItem ref;
    ItemProperties refProps;
    ref.writeProperties(refProps);
    refProps.findText("ref-id", n);
    // A new reference has all bits of its id set, and the property prints it as unsigned.
    EXPECT_EQ(n, u"4294967295");
    const Bytes b = writeTree(ref);
    // A written tree ends with 8 bytes after the item's frame. The id is the last word of that
    // frame, which places it 12 bytes before the end.
    EXPECT_EQ(le32(b, b.size() - 12), 0xFFFFFFFFu);

    ExternalFileReference ext;
    ItemProperties extProps;
    ext.writeProperties(extProps);
    extProps.findText("value", n);
    EXPECT_EQ(n, u"0,000,,");
}

TEST_F(Periphery, AudioSamplesStoreChannelAfterChannel)
{
    AudioSampleItem item;
    item.setSampleRate(44100);
    // The channel count comes first here, while the stored block has frames before channels.
    ASSERT_TRUE(item.audio().setSize(2, 3));
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < 3; ++f)
            item.audio().channels[c][f] = float(c * 10 + f);
    const Bytes b = writeTree(item);
    // Own payload at 84: version, rate, block version, frames, channels, samples.
    EXPECT_EQ(le32(b, 88), 44100u);
    EXPECT_EQ(le32(b, 96), 3u);
    EXPECT_EQ(le32(b, 100), 2u);
    // Channel 0 fills three floats, 12 bytes, so channel 1 starts right after them. Interleaved
    // samples would have 1.0 at this offset, and the distinct values c * 10 + f make such a mix-up
    // visible.
    EXPECT_EQ(le32(b, 104 + 12), std::bit_cast<uint32_t>(10.0f));  // channel 1, frame 0
    // The five words from 84 end at 104, then come 2 * 3 * 4 = 24 bytes of samples and the closing
    // 8.
    ASSERT_EQ(b.size(), 104 + 24 + 8);

    ItemPtr copy = item.clone();
    // Both sides are compared from byte 40 on, so the bytes ahead of the item's frame play no
    // part.
    EXPECT_EQ(from(writeTree(*copy), 40), from(b, 40));

    // An unknown block version is refused instead of misreading the rest.
    Bytes bad = b;
    // Byte 92 is the low byte of the third own word, the block version: 84 + 2 * 4.
    bad[92] = 2;
    AudioSampleItem read;
    EXPECT_EQ(readTree(read, bad).code, Result::UnsupportedVersion);
}

// One file with every periphery class, some of it hand-assembled.
Bytes peripheryFile()
{
    Repository repository;
    // The repository owns the root, so this pointer is good only while repository lives.
    Item* root = repository.getRoot().get();

    ItemPtr bank(new ModuleBank());
    static_cast<ModuleBank&>(*bank).setName(u"Modules");
    ItemPtr module(new Module());
    EXPECT_TRUE(bank->addChild(module));
    EXPECT_TRUE(root->insertChildAtKey(bank, 0));

    ItemPtr params(new AutomationParameters());
    // Reading the hand-made frame puts the NaN patterns into the item without any float assignment
    // that could change them.
    EXPECT_EQ(readTree(*params, storedItem(automationFrame())).code, Result::Ok);
    EXPECT_TRUE(root->insertChildAtKey(params, 1));

    ItemPtr resources(new Resources());
    ItemPtr picture(new PictureItem());
    auto& pic = static_cast<PictureItem&>(*picture);
    // The callback reports success only if all 4 bytes were written. The hex escape ends before P,
    // which is no hex digit, so the literal is one byte followed by three letters.
    pic.chunk().setData([](ZV::GP::Stream& s) { return s.writeBytes("\x89PNG", 4) == 4; }, false);
    pic.setFilename(ZV::GP::FilePath::fromString(u"/sounds/pictures/cover.png"));
    ItemPtr chunk(new BinaryChunkItem());
    static_cast<BinaryChunkItem&>(*chunk).chunk().setData(
        [](ZV::GP::Stream& s) { return s.writeBytes("blob", 4) == 4; }, false);
    ItemPtr sample(new AudioSampleItem());
    auto& smp = static_cast<AudioSampleItem&>(*sample);
    smp.setSampleRate(48000);
    EXPECT_TRUE(smp.audio().setSize(1, 4));
    // Gives 0, 0.25, 0.5 and 0.75, all exact in binary.
    for (uint32_t f = 0; f < 4; ++f)
        smp.audio().channels[0][f] = 0.25f * float(f);
    EXPECT_TRUE(resources->addChild(picture));
    EXPECT_TRUE(resources->addChild(chunk));
    EXPECT_TRUE(resources->addChild(sample));
    EXPECT_TRUE(root->insertChildAtKey(resources, 2));

    ItemPtr ref(new InternalResourceReferenceItem());
    // Each child of the root gets a fixed key from 0 to 4, and the loading test looks them up by
    // these keys.
    EXPECT_TRUE(root->insertChildAtKey(ref, 3));
    ItemPtr ext(new ExternalFileReference());
    EXPECT_TRUE(root->insertChildAtKey(ext, 4));

    auto s = writable();
    EXPECT_EQ(repository.write(*s).code, Result::Ok);
    return written(*s);
}

TEST_F(Periphery, FileWithEveryClassLoadsAndSavesByteIdentical)
{
    // The file comes from the library's own writer, so the test compares a first save with the
    // save made after loading it.
    const Bytes file = peripheryFile();
    Repository repository;
    Reader r(file);
    ASSERT_EQ(repository.read(r.stream).code, Result::Ok);
    Item* root = repository.getRoot().get();
    ASSERT_EQ(root->getNumChildren(), 5u);
    // The casts show that loading created the concrete classes and not plain items that merely
    // carry the bytes along.
    EXPECT_NE(dynamic_cast<ModuleBank*>(root->getChild(0)), nullptr);
    auto* params = dynamic_cast<AutomationParameters*>(root->getChild(1));
    ASSERT_NE(params, nullptr);
    // Compared as bits, because a float comparison with a NaN is always false.
    EXPECT_EQ(std::bit_cast<uint32_t>(params->parameters()[0].valueA), 0x7FA00001u);
    // Pictures sit one level deeper, in the container that Resources keeps under its own key.
    auto* pictures = root->getChild(2)->getChild(Resources::kPicturesKey);
    auto* pic = dynamic_cast<PictureItem*>(pictures->getChildAt(0));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->getFilename().fullPath(), u"/sounds/pictures/cover.png");
    EXPECT_EQ(pic->chunk().byteCount(), 4u);

    auto out = writable();
    ASSERT_EQ(repository.write(*out).code, Result::Ok);
    // Any value changed, dropped or reordered by loading or saving shows up here, including fields
    // not checked singly above.
    EXPECT_EQ(written(*out), file);
}

} // namespace
