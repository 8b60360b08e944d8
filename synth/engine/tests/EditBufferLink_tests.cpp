// The engine behind the real edit buffer: a whole-program apply reaches the
// engine's mirror as the updaters convert it, and the engine's write-backs
// (level link, pan side) land in the edit buffer's program.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// The effect pages light their indicators from the edit buffer's lamp
// values, which the engine hands over every control tick: a running Tremolo
// blinks its lamp within 0..1, and the lamp goes dark once it is switched off.
TEST_F(EditBufferLinkTest, EffectLampsReachTheEditBuffer) {
    OrvEditBuffer& eb = *instrument->editBuffer;
    OrvAudio& engine = *instrument->engine;
    eb.initSound();
    eb.globals[127] = -1.0f;  // no tick has written it yet
    ASSERT_TRUE(eb.setGlobal(88, 1.0f, false));  // Tremolo on
    std::vector<float> l(256), r(256);
    float lowest = 2.0f, highest = -1.0f;
    for (int b = 0; b < 400; ++b) {  // a little over two seconds
        engine.render(nullptr, nullptr, l.data(), r.data(), 256);
        lowest = std::min(lowest, eb.globals[127]);
        highest = std::max(highest, eb.globals[127]);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest, lowest);  // it blinks
    EXPECT_EQ(eb.globals[127], engine.effects.lamp(OrvEffectChain::LampTremolo));

    ASSERT_TRUE(eb.setGlobal(88, 0.0f, false));
    for (int b = 0; b < 40; ++b) engine.render(nullptr, nullptr, l.data(), r.data(), 256);
    EXPECT_EQ(eb.globals[127], 0.0f);
    for (int i = 123; i < 127; ++i) EXPECT_EQ(eb.globals[i], 0.0f) << i;  // the others never ran
}

// The engine's morphed sound read back through the edit buffer, for copying
// it into the corners: the morph mix of the corner values, converted back
// into program values.
class MorphReadBackTest : public EditBufferLinkTest {
protected:
    void SetUp() override {
        EditBufferLinkTest::SetUp();
        eb().initSound();
        eb().setGlobal(134, 0.0f, false);  // no random scatter
        eb().setGlobal(135, 0.0f, false);
    }
    OrvEditBuffer& eb() { return *instrument->editBuffer; }
    OrvAudio& engine() { return *instrument->engine; }
    // Moves the morph point and lets the next block start mix the corners.
    void morphTo(float x, float y) {
        eb().setGlobal(132, x, false);
        eb().setGlobal(133, y, false);
        engine().render(nullptr, nullptr, nullptr, nullptr, 0);
    }
    static std::array<float, 4> weights(float x, float y) {
        return {(1 - x) * (1 - y), x * (1 - y), x * y, (1 - x) * y};
    }
};

TEST_F(MorphReadBackTest, ASoundValueEqualInAllCornersReadsBackAsStored) {
    const std::pair<int32_t, float> values[] = {
        {139, 40}, {140, 75}, {141, 20}, {142, 35}, {143, 60}, {144, 12}, {145, 30}, {146, 60}, {147, 95},
        {148, 33}, {149, 5},  {150, 30}, {151, 70}, {152, 45}, {153, 25}, {154, 80}, {155, 10}, {156, 65},
    };
    for (const auto& [index, value] : values)
        for (int c = 0; c < 4; ++c) eb().setSound(index, c, value, true);
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.3f, 0.8f}, {1.0f, 0.5f}}) {
        morphTo(x, y);
        for (const auto& [index, value] : values) {
            const float stored = eb().getSound(index, 0);
            EXPECT_NEAR(eb().getGlobalValueForMorph(index), stored, 2e-3f * std::max(1.0f, std::fabs(stored)))
                << index << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(eb().getGlobalValueForMorph(137), 0.0f);
    EXPECT_EQ(eb().getGlobalValueForMorph(157), 0.0f);
}

TEST_F(MorphReadBackTest, CornersThatDifferReadBackTheirMix) {
    struct Case {
        int32_t index;
        float corners[4];
        float x, y;
        float expected;
    };
    const Case cases[] = {
        // Linear in the engine's unit: the weighted mean of the corners.
        {140, {0, 20, 40, 60}, 0.25f, 0.5f, 30.0f},
        {143, {10, 50, 99, 99}, 0.5f, 0.0f, 30.0f},
        // Resonance 100 and 0 are 0.99 and 0 inside; their mean 0.495 is
        // no longer halfway in program terms.
        {146, {100, 0, 0, 100}, 0.5f, 0.0f, 100.0f - std::sqrt(0.495f * 10101.011f)},
        // Noise amplitude mixes squared: 0 and 400 give 200.
        {150, {0, 20, 0, 0}, 0.5f, 0.0f, std::sqrt(200.0f)},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) eb().setSound(c.index, k, c.corners[k], false);
        morphTo(c.x, c.y);
        EXPECT_NEAR(eb().getGlobalValueForMorph(c.index), c.expected, 1e-3f) << c.index;
    }
}

TEST_F(MorphReadBackTest, ResonanceAtTheTopNeverReadsBackAsNoNumber) {
    // A mix of corners all at 100 may land a rounding step above the top.
    for (int32_t index : {146, 147, 149}) {
        for (int c = 0; c < 4; ++c) eb().setSound(index, c, 100.0f, false);
        for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.3f, 0.7f}, {0.9f, 0.1f}, {0.5f, 0.5f}}) {
            morphTo(x, y);
            const float v = eb().getGlobalValueForMorph(index);
            EXPECT_FALSE(std::isnan(v)) << index;
            EXPECT_NEAR(v, 100.0f, 0.1f) << index;
        }
    }
    OrvAudio& a = engine();
    a.mixedParams.filter1Resonance = a.mixedParams.filter2Resonance = a.mixedParams.noiseResonance =
        std::nextafter(0.99f, 1.0f);
    for (int32_t index : {146, 147, 149}) EXPECT_EQ(eb().getGlobalValueForMorph(index), 100.0f) << index;
}

TEST_F(MorphReadBackTest, OperatorValuesReadBackFromTheMix) {
    for (int c = 0; c < 4; ++c) {
        eb().setOperatorCorner(33, 0, c, 1.0f, false);
        eb().setFMMatrixCell(c, 0, 8, 80.0f, false);  // A is heard
        eb().setOperatorCorner(35, 0, c, static_cast<float>(c + 1), false);
        eb().setOperatorCorner(36, 0, c, 1.5f, false);
        eb().setOperatorCorner(37, 0, c, 10.0f + 20.0f * c, false);
    }
    morphTo(0.7f, 0.2f);
    const auto w = weights(0.7f, 0.2f);
    EXPECT_EQ(eb().getOperatorValueForMorph(33, 0), 1.0f);
    EXPECT_EQ(eb().getOperatorValueForMorph(35, 0), 2.0f);  // the nearest corner's, corner 1
    EXPECT_NEAR(eb().getOperatorValueForMorph(36, 0), 1.5f, 1e-5f);
    float offset = 0;
    for (int c = 0; c < 4; ++c) offset += w[c] * eb().getOperatorCorner(37, 0, c);
    EXPECT_NEAR(eb().getOperatorValueForMorph(37, 0), offset, 1e-4f);
    // Only the oscillators have waveforms, ratios and offsets; no output
    // level is read back.
    for (int32_t row : {34, 35, 36, 37}) EXPECT_EQ(eb().getOperatorValueForMorph(row, 6), 0.0f) << row;
    EXPECT_EQ(eb().getOperatorValueForMorph(34, 0), 0.0f);
    EXPECT_EQ(eb().getOperatorValueForMorph(33, 9), 0.0f);
}

TEST_F(MorphReadBackTest, MatrixCellsReadBackFromTheMix) {
    const float out[4] = {100, 0, 40, 40};
    const float pan[4] = {100, -99, 0, 0};
    for (int c = 0; c < 4; ++c) {
        eb().setOperatorCorner(33, 0, c, 1.0f, false);
        eb().setFMMatrixCell(c, 0, 8, out[c], false);
        eb().setFMMatrixCell(c, 0, 9, pan[c], false);
    }
    morphTo(0.5f, 0.0f);
    const auto w = weights(0.5f, 0.0f);
    float e = 0;
    for (int c = 0; c < 4; ++c) e += w[c] * (eb().getFMCell(0, 8, c) / 100) * (eb().getFMCell(0, 8, c) / 100);
    EXPECT_NEAR(eb().getFMValueForMorph(0, 8), std::sqrt(e) * 100, 1e-3f);
    EXPECT_NEAR(eb().getFMValueForMorph(0, 8), std::sqrt(0.5f) * 100, 1e-3f);
    // Right and left at half weight each meet in the centre.
    EXPECT_NEAR(eb().getFMValueForMorph(0, 9), 0.0f, 1e-3f);
    morphTo(0.25f, 0.0f);
    EXPECT_NEAR(eb().getFMValueForMorph(0, 9), 0.25f * 200, 1e-2f);  // 0.75 right
    // Out and Pan are no sources; X and Z do not feed themselves.
    for (const auto& [s, d] : {std::pair{8, 0}, {9, 0}, {6, 6}, {7, 7}, {11, 0}, {0, 11}})
        EXPECT_EQ(eb().getFMValueForMorph(s, d), 0.0f) << s << "->" << d;
}

TEST_F(MorphReadBackTest, RandomPathsFollowTheSeed) {
    eb().setGlobal(136, 7.0f, false);
    engine().render(nullptr, nullptr, nullptr, nullptr, 0);
    const float* x = eb().getMorphRandomPathX();
    const float* y = eb().getMorphRandomPathY();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    const std::vector<float> x7(x, x + IOrvAudio::kMorphPathLength), y7(y, y + IOrvAudio::kMorphPathLength);
    for (int i = 0; i < IOrvAudio::kMorphPathLength; ++i) {
        EXPECT_GE(x7[i], -1.0f);
        EXPECT_LE(x7[i], 1.0f);
        EXPECT_GE(y7[i], -1.0f);
        EXPECT_LE(y7[i], 1.0f);
    }
    EXPECT_NE(x7, y7);
    eb().setGlobal(136, 8.0f, false);
    engine().render(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_NE(std::vector<float>(eb().getMorphRandomPathX(), eb().getMorphRandomPathX() + 135), x7);
    eb().setGlobal(136, 7.0f, false);
    engine().render(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(std::vector<float>(eb().getMorphRandomPathX(), eb().getMorphRandomPathX() + 135), x7);
}

} // namespace
