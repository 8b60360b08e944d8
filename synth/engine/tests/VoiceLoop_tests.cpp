// The render's voice loop (the lane kernel in its SSE2 and AVX2 builds, and
// the hand-over between voice records and lanes) against the scalar
// reference: every voice record and both output sums must agree bit for bit.

#include "EngineFakes.h"
#include "OrvAudioVoiceLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using OrvAudioDetail::LaneGroup;

using OrvAudioDetail::LaneConstants;

using Build = void (*)(const OrvAudio&, const LaneConstants&, LaneGroup*, int32_t, float, bool, float&, float&);

struct NamedBuild {
    const char* name;
    Build run;
};

std::vector<NamedBuild> builds() {
    std::vector<NamedBuild> b = {{"sse2", OrvAudioDetail::synthesizeLanesSse2}};
    if (OrvAudioDetail::haveAvx2()) b.push_back({"avx2", OrvAudioDetail::synthesizeLanesAvx2});
    return b;
}

// Everything that runs per sample switched on with irregular values: X with
// noise, both filter channels in serial routing, the input at a modulated
// delay, a dense matrix with feedback, voices at different phases and rates.
void loadBusyEngine(OrvAudio& a, int voices, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
        for (int c = 0; c < OrvAudio::kMatrixColumns; ++c) a.matrixCurrent[r][c] = (c < 6 ? 30.0f : 0.6f) * u(rng);
    a.saturatorActive = a.filterActive = a.inputActive = 1;
    a.satUpper = 1.4f;
    a.satLower = -1.1f;
    a.satLinear = 1.2f;
    a.satQuad = -0.35f;
    a.satQuadNeg = 0.15f;
    for (int c = 0; c < 4; ++c) {
        a.zInGain[c] = 0.9f + 0.1f * c;
        a.zDamping[c] = 0.6f;
        a.zCutoffScale[c] = 0.15f + 0.05f * c;
        a.zCutoffMax[c] = 0.8f;
        a.zLowMix[c] = 0.6f;
        a.zBandMix[c] = 0.25f;
        a.zHighMix[c] = 0.15f;
        a.zOutGain[c] = 0.6f;
    }
    a.zFeedback[0] = a.zFeedback[2] = 0.4f;
    a.inputBaseDelay = 7.7f;
    for (auto& frame : a.inputRing) {
        frame[0] = u(rng);
        frame[1] = u(rng);
    }
    for (int n = 0; n < voices; ++n) {
        OrvAudio::Voice& v = a.voices[n];
        for (int k = 0; k < 6; ++k) {
            v.phase[k] = 9.0f * n + 3.0f * k;
            v.phaseStep[k] = 0.3f + 1.1f * k + 0.2f * n;
            v.table[k] = a.waveTables + OrvAudio::kWaveTableFloats * ((7 * k + n) % OrvAudio::kWaveTableCount);
        }
        for (int k = 0; k < 8; ++k) {
            v.amp[k] = 0.2f + 0.07f * k + 0.01f * n;
            v.ampStep[k] = 2e-4f * (k - 3);
        }
        v.gainStepL = 1e-3f * n;
        v.gainStepR = -1e-3f * n;
    }
}

// Voice counts that fill the lanes exactly, leave a group part empty, end in
// a half group (the AVX2 build's four-lane tail) or use all 64 records.
class VoiceLoopCount : public ::testing::TestWithParam<int> {};

TEST_P(VoiceLoopCount, EveryBuildMatchesTheScalarReference) {
    const int voices = GetParam();
    for (const NamedBuild& build : builds()) {
        FakeOwner owner;
        auto a = makeEngine(owner);
        std::mt19937 rng(3);
        loadBusyEngine(*a, voices, rng);
        std::vector<OrvAudio::Voice> reference(a->voices, a->voices + voices);
        const std::vector<OrvAudio::Voice> before(a->voices, a->voices + OrvAudio::kMaxVoices);

        // The lanes carry the state from sample to sample, as in the render.
        a->activeVoices = voices;
        a->gatherVoiceLanes();
        LaneConstants k;
        OrvAudioDetail::fillLaneConstants(*a, k);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < 300; ++i) {
            const float x = noise(rng);
            float l1 = 0, r1 = 0, l2 = 0, r2 = 0;
            build.run(*a, k, a->voiceLanes.groups, voices, x, true, l1, r1);
            for (auto& v : reference) a->synthesizeVoiceScalar(v, x, true, l2, r2);
            ASSERT_EQ(l1, l2) << build.name << " sample " << i;
            ASSERT_EQ(r1, r2) << build.name << " sample " << i;
            a->ringPos = (a->ringPos + 1) & (OrvAudio::kInputRingFrames - 1);
        }
        a->releaseVoiceLanes();
        EXPECT_EQ(0, std::memcmp(a->voices, reference.data(), sizeof(OrvAudio::Voice) * voices)) << build.name;
        // The records past the active ones were not touched.
        EXPECT_EQ(0, std::memcmp(a->voices + voices, before.data() + voices,
                                 sizeof(OrvAudio::Voice) * (OrvAudio::kMaxVoices - voices)))
            << build.name;
        // The run exercised the filter, the saturator column and feedback.
        const OrvAudio::Voice& last = a->voices[voices - 1];
        EXPECT_NE(last.zBand[2], 0.0f);
        EXPECT_NE(last.modIn[OrvAudio::ColX], 0.0f);
        EXPECT_NE(last.modIn[0], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, VoiceLoopCount, ::testing::Values(1, 3, 4, 5, 8, 13, 64));

// Each source switch on its own: the lanes skip X, Z and In exactly as the
// reference does, and a switched-off filter keeps its state.
TEST(VoiceLoop, SourceSwitchesMatchTheScalarReference) {
    for (const NamedBuild& build : builds()) {
        for (int mode = 0; mode < 8; ++mode) {
            FakeOwner owner;
            auto a = makeEngine(owner);
            std::mt19937 rng(11 + mode);
            loadBusyEngine(*a, 11, rng);
            a->saturatorActive = mode & 1;
            a->filterActive = (mode >> 1) & 1;
            const bool hasInput = (mode >> 2) & 1;
            std::vector<OrvAudio::Voice> reference(a->voices, a->voices + 11);
            LaneGroup groups[2];
            LaneConstants k;
            OrvAudioDetail::fillLaneConstants(*a, k);
            for (int n = 0; n < 16; ++n) {
                if (n < 11) OrvAudioDetail::loadLane(*a, a->voices[n], groups[n / 8], n % 8);
                else OrvAudioDetail::clearLane(groups[n / 8], n % 8);
            }
            for (int i = 0; i < 100; ++i) {
                float l1 = 0, r1 = 0, l2 = 0, r2 = 0;
                build.run(*a, k, groups, 11, 0.25f, hasInput, l1, r1);
                for (auto& v : reference) a->synthesizeVoiceScalar(v, 0.25f, hasInput, l2, r2);
                ASSERT_EQ(l1, l2) << build.name << " mode " << mode << " sample " << i;
                ASSERT_EQ(r1, r2) << build.name << " mode " << mode << " sample " << i;
            }
            for (int n = 0; n < 11; ++n) OrvAudioDetail::storeLane(groups[n / 8], n % 8, a->voices[n]);
            EXPECT_EQ(0, std::memcmp(a->voices, reference.data(), sizeof(OrvAudio::Voice) * 11))
                << build.name << " mode " << mode;
        }
    }
}

// A table pointer that does not point at one of the engine's tables reads
// the first table instead of memory outside them.
TEST(VoiceLoop, ForeignTablePointerReadsTheFirstTable) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    static const float foreign[OrvAudio::kWaveTableFloats] = {};
    OrvAudio::Voice v = a->voices[0];
    v.table[0] = foreign;
    v.table[1] = nullptr;
    v.table[2] = a->waveTables + 3 * OrvAudio::kWaveTableFloats;
    LaneGroup g;
    OrvAudioDetail::loadLane(*a, v, g, 2);
    EXPECT_EQ(g.tableOffset[0][2], 0);
    EXPECT_EQ(g.tableOffset[1][2], 0);
    EXPECT_EQ(g.tableOffset[2][2], 3 * OrvAudio::kWaveTableFloats);
}

} // namespace

namespace {

using ZV::AB::MidiEvent;

// An owner whose arpeggiator starts and releases voices at given samples of
// every block, as the real one can at any sample.
struct ArpeggiatingOwner : FakeOwner {
    std::function<void(int32_t)> onArpeggiator;
    void playArpeggiatorEvents(int32_t, int32_t sample) override {
        if (onArpeggiator) onArpeggiator(sample);
    }
};

// Every operator busy through the parameter mirror and the control update:
// all on, a dense matrix with X and Z, envelopes that hold, and release.
void loadDenseProgram(OrvAudio& e) {
    using namespace OrvMatrix;
    for (int k = 0; k < 4; ++k) {
        OrvAudioParamBlock& b = e.cornerParams[k];
        for (int r = 0; r < 9; ++r) {
            b.opOn[r] = r == In ? 0.0f : 1.0f;
            b.fmMatrix[r][Pan] = 0.3f;
        }
        for (int r = A; r <= F; ++r) {
            for (int d = A; d <= F; ++d) b.fmMatrix[r][d] = 0.03f * (1 + (r + d) % 3);
            b.fmMatrix[r][ColX] = 0.05f;
            b.fmMatrix[r][ColZ] = 0.05f;
            b.fmMatrix[r][Out] = 0.1f;
            b.opRatio[r] = 1.0f + r;
            b.opWave[r] = r * 5;
        }
        // F runs at a fixed phase that a note restarts even in a sounding voice.
        b.opRatio[F] = 0.0f;
        b.opOffset[F] = -25.0f;
        b.fmMatrix[X][A] = 0.02f;
        b.fmMatrix[X][Out] = 0.1f;
        b.fmMatrix[Z][Out] = 0.1f;
        b.satGain = 0.0f;
        b.noiseCutoff = 100.0f;
        b.noiseAmplitude = 0.1f;
        b.filterCutoff = 90.0f;
        b.filter1Resonance = b.filter2Resonance = 0.3f;
        b.filterMix = 0.5f;
        b.filterEnvAmount = 12.0f;
        e.splitBaseRatio(k);
    }
    for (int k = 0; k < OrvAudio::kEnvelopes; ++k) {
        e.envLastPoint[k] = 2;
        e.envSustainPoint[k] = 1;
        e.envReleaseOn[k] = 1;
        const float levels[3] = {1.0f, 0.7f, 0.0f};
        const float times[3] = {0.002f, 0.05f, 0.01f};
        for (int p = 0; p < 3; ++p) {
            e.envLevel[p][k] = k == OrvAudio::kPitchEnvelope ? 0.0f : levels[p];
            e.envTime[p][k] = times[p];
            e.envCurve[p][k] = 1.0f;
        }
    }
    for (int c = 0; c < 8; ++c) {
        e.keyScaleKey[1][c] = 127.0f;
        for (int p = 0; p < 32; ++p) e.keyScaleCurve[p][c] = 1.0f;
    }
    for (float& s : e.opWaveSign) s = 1.0f;
    e.opKeySync[OrvMatrix::F] = 1;
    e.masterVolume = 0.5f;
    e.morphDirty = 1;
    e.dirtyFlag = 1;
}

struct RenderRun {
    std::vector<float> left, right;
    std::vector<OrvAudio::Voice> records;
    std::vector<ptrdiff_t> tables;
    int32_t activeVoices;
};

// Blocks of uneven sizes with notes, releases and matrix changes (which
// start glides) arriving as events, and voices started and released by the
// arpeggiator in the middle of blocks; voices end and are freed on the way.
RenderRun renderBusySession(bool scalar) {
    ArpeggiatingOwner owner;
    auto e = makeEngine(owner);
    e->scalarVoiceLoop = scalar;
    e->setSampleRate(44100.0f);
    e->setVoiceCount(24);
    loadDenseProgram(*e);
    int32_t next = 0;
    owner.onEvent = [&](const MidiEvent& ev, int32_t) {
        if (ev.midi.status == 0x90) e->startVoice(next++ % 24, ev.midi.data1, ev.midi.data2, 0, 0);
        if (ev.midi.status == 0x80) e->releaseVoice(ev.midi.data1 % std::max(e->activeVoices, 1));
        if (ev.midi.status == 0xB0) {
            for (auto& corner : e->cornerParams) corner.fmMatrix[OrvMatrix::A][OrvMatrix::B] = ev.midi.data2 / 64.0f;
            e->morphDirty = 1;
            e->dirtyFlag = 1;
        }
    };
    owner.onArpeggiator = [&](int32_t sample) {
        if (sample == 17) {
            // Alternately a new voice and a new note on sounding voice 0.
            e->startVoice(next % 2 ? 0 : next % 24, 40 + next % 30, 90, 0, 0);
            ++next;
        }
        if (sample == 29 && e->activeVoices > 2) e->releaseVoice(1);
    };
    RenderRun run;
    const int sizes[] = {37, 64, 5, 128, 1, 90, 44, 200};
    for (int b = 0; b < 40; ++b) {
        const int frames = sizes[b % 8];
        std::vector<MidiEvent> events;
        if (b % 3 == 0) events.push_back(MidiEvent::shortMessage(0, 0x90, 50 + b % 20, 100));
        if (frames > 30) events.push_back(MidiEvent::shortMessage(frames / 2, 0x90, 60 + b % 12, 80));
        if (b % 4 == 1 && frames > 3) events.push_back(MidiEvent::shortMessage(3, 0xB0, 1, (b * 13) % 128));
        if (b % 5 == 2 && frames > 10) events.push_back(MidiEvent::shortMessage(frames - 1, 0x80, b, 0));
        owner.queue(events);
        std::vector<float> l(frames), r(frames);
        e->render(nullptr, nullptr, l.data(), r.data(), frames);
        run.left.insert(run.left.end(), l.begin(), l.end());
        run.right.insert(run.right.end(), r.begin(), r.end());
    }
    // Table pointers point into each engine's own tables: keep which table.
    run.records.assign(e->voices, e->voices + OrvAudio::kMaxVoices);
    for (OrvAudio::Voice& v : run.records) {
        for (const float*& t : v.table) {
            run.tables.push_back(t - e->waveTables);
            t = nullptr;
        }
    }
    run.activeVoices = e->activeVoices;
    return run;
}

TEST(VoiceLoop, RenderMatchesTheScalarReferenceThroughEventsGlidesAndVoiceStarts) {
    const RenderRun lanes = renderBusySession(false);
    const RenderRun scalar = renderBusySession(true);
    ASSERT_EQ(lanes.left.size(), scalar.left.size());
    for (size_t i = 0; i < lanes.left.size(); ++i) {
        ASSERT_EQ(lanes.left[i], scalar.left[i]) << "sample " << i;
        ASSERT_EQ(lanes.right[i], scalar.right[i]) << "sample " << i;
    }
    EXPECT_EQ(lanes.activeVoices, scalar.activeVoices);
    EXPECT_EQ(lanes.tables, scalar.tables);
    EXPECT_EQ(0, std::memcmp(lanes.records.data(), scalar.records.data(), sizeof(OrvAudio::Voice) * lanes.records.size()));
    // The session was not trivial: voices sounded and some are still busy.
    float peak = 0.0f;
    for (float x : lanes.left) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
    EXPECT_GT(lanes.activeVoices, 4);
}

} // namespace
