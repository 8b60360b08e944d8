// The engine behind the real edit buffer: a whole-program apply reaches the
// engine's mirror as the updaters convert it, and the engine's write-backs
// (level link, pan side) land in the edit buffer's program.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "OrvAudio.h"
#include "OrvAudioEditBufferLink.h"
#include "OrvEditBuffer.h"
#include "ProgramApplier.h"
#include "System/Registry_GP.h"
#include "registry/RegistryStore.h"

namespace {

// The instrument as both neighbours see it: owner of the engine and of the
// edit buffer, with neither MIDI part nor host.
class Instrument {
public:
    Instrument() : audioSide(*this), editSide(*this) {
        engine = std::make_unique<OrvAudio>(&audioSide);
        engine->setSampleRate(44100.0f);
        editBuffer = std::make_unique<OrvEditBuffer>(&editSide);
        link = std::make_unique<OrvAudioEditBufferLink>(*editBuffer);
    }

private:
    struct AudioSide : IOrvAudioOwner {
        Instrument& in;
        explicit AudioSide(Instrument& i) : in(i) {}
        // Null while the edit buffer is being built: its first apply runs
        // without write-backs, as the engine allows.
        IOrvAudioEditBuffer* getEditBuffer() override { return in.link.get(); }
        IOrvAudioMidi* getMidi() override { return nullptr; }
        IOrvAudioHost* getAudioHost() override { return nullptr; }
        void setParameter(int32_t, float, int32_t) override {}
    } audioSide;
    struct EditSide : IOrvEditBufferOwner {
        Instrument& in;
        explicit EditSide(Instrument& i) : in(i) {}
        IOrvAudio* getAudio() override { return in.engine.get(); }
        IOrvMidi* getMidi() override { return nullptr; }
        IOrvAutomationHost* getHost() override { return nullptr; }
        int32_t getEditorPage() override { return -1; }
        void takeCompareSnapshot() override {}
        std::unique_ptr<IOrvArpeggiator> createArpeggiator(OrvEditBuffer&) override { return nullptr; }
        std::unique_ptr<IOrvTempoTap> createTempoTap(int32_t) override { return nullptr; }
        bool readVeyProgram(OrvProgram&, ZV::GP::Stream&, int32_t) override { return false; }
    } editSide;

public:
    // Declared after the two sides, so that they outlive what uses them.
    std::unique_ptr<OrvAudio> engine;
    std::unique_ptr<OrvEditBuffer> editBuffer;
    std::unique_ptr<OrvAudioEditBufferLink> link;

    ~Instrument() {
        link.reset();
        editBuffer.reset();
    }
};

class EditBufferLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("ORV_TEST_TMP");
        root = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
               ("engine-link-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        ZV::Platform::Registry::setRoots((root / "user").string(), (root / "machine").string());
        ZV::GP::Registry::openProduct("Orv");
        instrument = std::make_unique<Instrument>();
    }
    void TearDown() override {
        instrument.reset();
        ZV::GP::Registry::close();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::unique_ptr<Instrument> instrument;
};

TEST_F(EditBufferLinkTest, InitialSoundReachesTheMirrorAndPlays) {
    OrvEditBuffer& eb = *instrument->editBuffer;
    OrvAudio& engine = *instrument->engine;
    eb.initSound();

    // The same program through the test stand-in gives the same mirror.
    struct Plain : IOrvAudioOwner {
        IOrvAudioEditBuffer* eb = nullptr;
        IOrvAudioEditBuffer* getEditBuffer() override { return eb; }
        IOrvAudioMidi* getMidi() override { return nullptr; }
        IOrvAudioHost* getAudioHost() override { return nullptr; }
        void setParameter(int32_t, float, int32_t) override {}
    } plainOwner;
    OrvAudio reference(&plainOwner);
    reference.setSampleRate(44100.0f);
    ProgramApplier applier(reference);
    plainOwner.eb = &applier;
    applier.apply(eb);
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(same(engine.cornerParams[c].fmMatrix, reference.cornerParams[c].fmMatrix)) << c;
        EXPECT_TRUE(same(engine.cornerParams[c].opLevel, reference.cornerParams[c].opLevel)) << c;
        EXPECT_TRUE(same(engine.cornerParams[c].opRatio, reference.cornerParams[c].opRatio)) << c;
    }
    EXPECT_TRUE(same(engine.envTime, reference.envTime));
    EXPECT_TRUE(same(engine.envLevel, reference.envLevel));
    EXPECT_EQ(engine.masterVolume, reference.masterVolume);
    EXPECT_GT(engine.masterVolume, 0.0f);

    // And a note sounds.
    std::vector<float> l(256), r(256);
    engine.startVoice(0, 69, 100, 0, 0);
    double energy = 0;
    for (int b = 0; b < 40; ++b) {
        engine.render(nullptr, nullptr, l.data(), r.data(), 256);
        for (float s : l) energy += double(s) * s;
    }
    EXPECT_GT(energy / (40 * 256), 1e-6);
}

TEST_F(EditBufferLinkTest, LevelLinkWritesIntoTheEditBuffer) {
    OrvEditBuffer& eb = *instrument->editBuffer;
    eb.initSound();
    // Operator B, silent in the initial sound, gets its first send.
    ASSERT_EQ(eb.getOperatorCorner(34, 1, 0), 0.0f);
    eb.setFMMatrixCell(0, 1, 0, 60.0f, false);
    EXPECT_EQ(eb.getOperatorCorner(34, 1, 0), 60.0f);
    eb.setOperatorCorner(34, 1, 0, 30.0f, false);
    EXPECT_EQ(eb.getFMCell(1, 0, 0), 30.0f);
    eb.setFMMatrixCell(0, 1, 9, -40.0f, false);
    EXPECT_EQ(eb.getOperator(28, 1), -1.0f);
    EXPECT_EQ(instrument->engine->firstPanSide[1], -1.0f);
}

} // namespace
