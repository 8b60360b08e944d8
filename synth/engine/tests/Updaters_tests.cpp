// Parameter updaters: unit conversions, reserved indices, limits on values
// that become indices, the tuning and morph tables, the level link, the
// easy-edit values and delay presets, the real-time controllers, and the
// whole-program apply.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "UpdaterFixture.h"

namespace {

// Checks that raw parameter values reach the engine in its own units, stay inside their tables and
// cause the right side effects. For a Conversion row the value goes into updateGlobalParameter,
// member reads one engine field back, and the result is compared with expected. Other tests call
// the updaters directly when only the engine matters, or go through the ProgramApplier in edit
// when the program has to follow. Where a call must change nothing, the engine's bytes are
// compared before and after it.
struct Conversion {
    const char* what;
    int32_t corner;
    int32_t index;
    float value;
    std::function<float(const OrvAudio&)> member;
    double expected;
    double tolerance;  // relative; 0 for an exact result
};

TEST_F(UpdaterTest, GlobalAndSoundParametersConvertIntoEngineUnits) {
    // Corner -1 goes with values that have no corner, and 0 to 3 select an entry of cornerParams.
    // Transposition is cut toward zero, so 12.7 gives 12 and -3.9 gives -3. The cabinet bass value
    // of 50 comes out as 10^0.75 = 5.62, which is 15 dB. The filter cutoff is moved up by 24, so
    // 10 becomes key 34.
    const std::vector<Conversion> table = {
        {"unison detune", -1, 5, 100, [](const OrvAudio& a) { return a.unisonDetune; }, 1.0, 1e-6},
        {"transpose up", -1, 9, 12.7f, [](const OrvAudio& a) { return a.transpose; }, 12.0, 0},
        {"transpose down", -1, 9, -3.9f, [](const OrvAudio& a) { return a.transpose; }, -3.0, 0},
        {"stretch 0", -1, 10, 0, [](const OrvAudio& a) { return a.stretchFactor; }, 1.0, 0},
        {"stretch 50", -1, 10, 50, [](const OrvAudio& a) { return a.stretchFactor; }, 2.0, 1e-3},
        {"stretch -50", -1, 10, -50, [](const OrvAudio& a) { return a.stretchFactor; }, 0.5, 1e-3},
        {"master volume", -1, 12, 100, [](const OrvAudio& a) { return a.masterVolume; }, 0.35, 1e-6},
        {"portamento 0", -1, 13, 0, [](const OrvAudio& a) { return a.portamentoCoef; }, 8.1758 * std::exp2(25.0 / 12), 1e-3},
        {"pitch env", -1, 17, 100, [](const OrvAudio& a) { return a.pitchEnvAmount; }, 48.0, 1e-6},
        {"LFO rate 0", -1, 22, 0, [](const OrvAudio& a) { return a.lfoRate[0]; }, -88.0, 0},
        {"LFO rate 50", -1, 22, 50, [](const OrvAudio& a) { return a.lfoRate[0]; }, -7.0, 0},
        {"LFO 2 rate 100", -1, 30, 100, [](const OrvAudio& a) { return a.lfoRate[1]; }, 32.0, 0},
        {"LFO delay 0", -1, 23, 0, [](const OrvAudio& a) { return a.lfoDelay[0]; }, 0.0, 0},
        {"LFO fade 0", -1, 23, 0, [](const OrvAudio& a) { return a.lfoFade[0]; }, 0.001, 1e-3},
        {"LFO delay 100", -1, 31, 100, [](const OrvAudio& a) { return a.lfoDelay[1]; }, std::pow(10.0, 7.5 / 20), 1e-3},
        {"LFO invert off", -1, 128, 0, [](const OrvAudio& a) { return a.lfoSign[0]; }, -1.0, 0},
        {"LFO invert on", -1, 129, 1, [](const OrvAudio& a) { return a.lfoSign[1]; }, 1.0, 0},
        {"peak EQ 1 low", -1, 57, 0, [](const OrvAudio& a) { return float(a.effects.peakEQ.peakFreq1); }, 20.0, 2e-3},
        {"peak EQ 1 high", -1, 57, 1, [](const OrvAudio& a) { return float(a.effects.peakEQ.peakFreq1); }, 20000.0, 2e-3},
        {"delay note 0", -1, 111, 0, [](const OrvAudio& a) { return float(a.effects.delay.noteTime); }, 1.0 / 192, 1e-6},
        {"delay note 100", -1, 111, 100, [](const OrvAudio& a) { return float(a.effects.delay.noteTime); }, 2.0, 1e-6},
        {"cabinet bass", -1, 48, 50, [](const OrvAudio& a) { return float(a.effects.cabinet.bassGain); }, std::pow(10.0, 0.75), 1e-3},
        {"cabinet size", -1, 46, -50, [](const OrvAudio& a) { return float(a.effects.cabinet.sizeRequested); }, 0.7, 1e-3},
        {"filter cutoff", 2, 143, 10, [](const OrvAudio& a) { return a.cornerParams[2].filterCutoff; }, 34.0, 0},
        {"resonance", 1, 146, 100, [](const OrvAudio& a) { return a.cornerParams[1].filter1Resonance; }, 0.99, 1e-6},
        {"noise amplitude", 3, 150, 10, [](const OrvAudio& a) { return a.cornerParams[3].noiseAmplitude; }, 10.0, 1e-6},
        {"saturator gain", 0, 151, 50, [](const OrvAudio& a) { return a.cornerParams[0].satGain; }, 0.0, 1e-6},
    };
    for (const Conversion& c : table) {
        engine->updateGlobalParameter(c.corner, c.index, c.value);
        const double got = c.member(*engine);
        // A tolerance of 0 demands equality. The other rows get a relative margin plus 1e-5,
        // without which an expected 0, such as the saturator gain at 50, would leave no margin at
        // all.
        if (c.tolerance == 0) EXPECT_EQ(got, c.expected) << c.what;
        else EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * c.tolerance + 1e-5) << c.what;
    }
}

// The engine object's bytes, to show that a call changed nothing at all.
std::vector<unsigned char> bytesOf(const OrvAudio& a) {
    // The copy includes pointers and padding, so it suits one engine compared with itself at two
    // moments. Two separate engines have to be compared field by field, as the whole-program test
    // does.
    std::vector<unsigned char> b(sizeof(OrvAudio));
    std::memcpy(b.data(), static_cast<const void*>(&a), sizeof(OrvAudio));
    return b;
}

TEST_F(UpdaterTest, ReservedIndicesChangeNothingAndGlissandoOnlyRaisesTheFlag) {
    applyInitialSound();
    // The flag is part of the compared bytes, so it has to be 0 before the snapshot and is reset
    // again before the second comparison.
    engine->dirtyFlag = 0;
    const auto before = bytesOf(*engine);
    for (int32_t index : {0, 1, 2, 107, 123, 124, 125, 126, 127}) engine->updateGlobalParameter(-1, index, 5.0f);
    EXPECT_TRUE(bytesOf(*engine) == before);

    engine->updateGlobalParameter(-1, 16, 5.0f);
    EXPECT_EQ(engine->dirtyFlag.load(), 1);
    engine->dirtyFlag = 0;
    EXPECT_TRUE(bytesOf(*engine) == before) << "glissando stores nothing";
}

TEST_F(UpdaterTest, ValuesThatBecomeIndicesStayInsideTheirTables) {
    // NaN is the hard case: it compares false with both limits, so a clamp made of v < low and v >
    // high lets it through, and converting it to an integer is undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {1e9f, -1e9f, nan, 1000.0f, -5.0f}) {
        engine->updateGlobalParameter(-1, 21, v);
        EXPECT_GE(engine->lfoWave[0], 0);
        EXPECT_LE(engine->lfoWave[0], 32);
        engine->updateGlobalParameter(-1, 45, v);
        EXPECT_GE(int32_t(engine->effects.cabinet.modelRow), 0);
        EXPECT_LE(int32_t(engine->effects.cabinet.modelRow), 9);
        engine->updateGlobalParameter(-1, 4, v);
        EXPECT_GE(engine->unisonVoices, 1);
        EXPECT_LE(engine->unisonVoices, OrvAudio::kMaxVoices);
        engine->updateGlobalParameter(-1, 137, v);
        EXPECT_GE(engine->microtuneRoot, 0);
        EXPECT_LE(engine->microtuneRoot, 11);
        engine->updateOperatorParameter(1, 35, 2, v);
        EXPECT_GE(engine->cornerParams[1].opWave[2], 0);
        EXPECT_LE(engine->cornerParams[1].opWave[2], 31);
        // Rows 1 to 3 set the points read back below. Besides the point numbers 0 to 31, -1 is
        // accepted.
        for (int row = 1; row <= 3; ++row) engine->updateOperatorParameter(-1, row, 4, v);
        for (int32_t p : {engine->envSustainPoint[4], engine->envLoopStart[4], engine->envLastPoint[4]}) {
            EXPECT_GE(p, -1);
            EXPECT_LE(p, 31);
        }
        engine->updateGlobalParameter(-1, 71, v);
        EXPECT_GE(int32_t(engine->effects.phaser.phaserColor), 0);
        EXPECT_LT(int32_t(engine->effects.phaser.phaserColor), OrvPhaser::kColors);
        engine->updateGlobalParameter(-1, 78, v);
        EXPECT_GE(int32_t(engine->effects.phaser.phaserNotches), 1);
        EXPECT_LE(int32_t(engine->effects.phaser.phaserNotches), OrvPhaser::kMaxStages);
        engine->updateEasyEdit(0, v);  // the preset number: must pick one of the 14
    }
    engine->updateGlobalParameter(-1, 21, 40.0f);
    EXPECT_EQ(engine->lfoWave[0], 32);
    engine->updateGlobalParameter(-1, 45, 12.0f);
    EXPECT_EQ(int32_t(engine->effects.cabinet.modelRow), 9);
    // The loop above has filled the list through preset number 0, so it is emptied to count the
    // writes of one preset only.
    edit->globalWrites.clear();
    // A number past the end picks the last preset, not the first. A preset consists of twelve
    // writes.
    engine->updateEasyEdit(0, 99.0f);  // the last preset, "Chorus Reverb"
    ASSERT_EQ(edit->globalWrites.size(), 12u);
    EXPECT_EQ(edit->globalWrites[1], std::make_pair(114, 85.0f));

    // A microtuning note or a position outside the tables writes nothing.
    float tuning[12];
    std::memcpy(tuning, engine->microtuning, sizeof tuning);
    for (int32_t n : {-1, 12, 1000}) engine->updateMicrotuning(n, 50.0f);
    EXPECT_EQ(std::memcmp(tuning, engine->microtuning, sizeof tuning), 0);
    // Taken after the tuning calls, so the comparison covers just the six calls that follow.
    // Several aim one past an end: envelope 9 after 8, point 32 after 31, corner 4 after 3.
    const auto before = bytesOf(*engine);
    engine->updateEnvelopePoint(0, 9, 0, 5.0f);
    engine->updateEnvelopePoint(0, 0, 32, 5.0f);
    engine->updateKeyScalingPoint(1, 8, 0, 5.0f);
    engine->updateOperatorParameter(4, 34, 0, 50.0f);
    engine->updateFMMatrix(0, 11, 0, 50.0f);
    engine->updateGlobalParameter(4, 143, 10.0f);
    EXPECT_TRUE(bytesOf(*engine) == before);

    // And a sound with all of that still renders.
    engine->updateGlobalParameter(-1, 20, 1.0f);
    engine->updateGlobalParameter(-1, 21, 1e9f);
    engine->updateOperatorParameter(0, 35, 0, 1e9f);
    engine->updateOperatorParameter(-1, 3, 0, 1e9f);
    // A sounding voice now uses the limited values as indices, so one that had slipped through
    // would read outside its table during these four blocks.
    std::vector<float> l(256), r(256);
    engine->startVoice(0, 60, 100, 0, 0);
    for (int b = 0; b < 4; ++b) engine->render(nullptr, nullptr, l.data(), r.data(), 256);
    for (float s : l) ASSERT_TRUE(std::isfinite(s));
}

TEST_F(UpdaterTest, MorphRandomOffsetsFollowTheSeed) {
    engine->updateGlobalParameter(-1, 136, 1.0f);
    // k is 2 / 32767, which maps a draw from 0 to 32767 onto -1 to 1: 41 gives -0.9975 and 18467
    // gives 0.127. The draws alternate between X and Y, so the order in which the two tables are
    // filled matters.
    const float k = 6.103702e-05f;
    EXPECT_FLOAT_EQ(engine->morphRandomOffsetX[0], 41 * k - 1);
    EXPECT_FLOAT_EQ(engine->morphRandomOffsetY[0], 18467 * k - 1);
    EXPECT_FLOAT_EQ(engine->morphRandomOffsetX[1], 6334 * k - 1);
    EXPECT_FLOAT_EQ(engine->morphRandomOffsetY[1], 26500 * k - 1);
    EXPECT_EQ(engine->morphDirty.load(), 1);

    std::vector<float> first(engine->morphRandomOffsetX, engine->morphRandomOffsetX + OrvAudio::kMorphEntries);
    // Another seed has to change the table and the first seed has to bring it back exactly. The
    // offsets thus depend on the seed alone and not on earlier draws.
    engine->updateGlobalParameter(-1, 136, 2.0f);
    EXPECT_NE(engine->morphRandomOffsetX[0], first[0]);
    engine->updateGlobalParameter(-1, 136, 1.0f);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), engine->morphRandomOffsetX));
    for (float x : first) {
        EXPECT_GE(x, -1.0f);
        EXPECT_LE(x, 1.0f);
    }
}

TEST_F(UpdaterTest, MicrotuningFollowsTheRootNote) {
    // Tunings are given in cents and stored in keys, so 50 becomes 0.5. One note sets its pitch
    // class in every octave, which is why keys 0, 12, 24 and 60 all move.
    engine->updateMicrotuning(0, 50.0f);
    engine->updateMicrotuning(10, -20.0f);
    for (int k : {0, 12, 24, 60}) EXPECT_FLOAT_EQ(engine->keyTuning[k], k + 0.5f) << k;
    EXPECT_FLOAT_EQ(engine->keyTuning[1], 1.0f);
    // Moving the root moves the tuning pattern with it: note 0 now lies on keys 3, 15 and 27. Key
    // 0 becomes note (0 - 3) mod 12 = 9, which is untuned, and so returns to 0.
    engine->updateGlobalParameter(-1, 137, 3.0f);
    for (int k : {3, 15, 27}) EXPECT_FLOAT_EQ(engine->keyTuning[k], k + 0.5f) << k;
    EXPECT_FLOAT_EQ(engine->keyTuning[0], 0.0f);
    EXPECT_FLOAT_EQ(engine->keyTuning[1], 1.0f - 0.2f) << "key 1 is pitch class 10 above root 3";

    // A single-note tuning from MIDI holds the table.
    engine->setSingleNoteTuning(5, 70.0f);
    // With root 3, note 2 is key 5, so this edit aims at the very key that was just tuned.
    // Applied, it would give 5.3, but the 70 has to stay.
    engine->updateMicrotuning(2, 30.0f);
    EXPECT_FLOAT_EQ(engine->keyTuning[5], 70.0f);
}

TEST_F(UpdaterTest, InputSwitchClearsTheRingOnlyWhenItTurnsOn) {
    // Marker values: a cleared ring shows up as 0 in both places.
    engine->inputRing[10][0] = 0.25f;
    engine->ringPos = 7;
    engine->updateGlobalParameter(1, 138, 1.0f);
    EXPECT_EQ(engine->cornerParams[1].opOn[OrvMatrix::In], 1.0f);
    EXPECT_EQ(engine->inputRing[10][0], 0.0f);
    EXPECT_EQ(engine->ringPos, 0);

    // The markers are set again because a repeated 1 must not clear anything. Doing so would cut a
    // gap into input that is already running.
    engine->inputRing[10][0] = 0.25f;
    engine->ringPos = 7;
    engine->updateGlobalParameter(1, 138, 1.0f);
    EXPECT_EQ(engine->inputRing[10][0], 0.25f) << "an input that was on stays untouched";
    EXPECT_EQ(engine->ringPos, 7);
    engine->updateGlobalParameter(1, 138, 0.0f);
    EXPECT_EQ(engine->cornerParams[1].opOn[OrvMatrix::In], 0.0f);
}

TEST_F(UpdaterTest, UnisonMonoReleasesHeldNotesOnceWhenSwitchedOn) {
    // Edited outside a render: the release waits for the next block start.
    const auto blockStart = [&] { engine->render(nullptr, nullptr, nullptr, nullptr, 0); };
    // The count is still 0 straight after the update and rises in the next block. A render of zero
    // frames with null buffers is enough to trigger it.
    engine->updateGlobalParameter(-1, 7, 1.0f);
    EXPECT_EQ(owner.releases, 0);
    blockStart();
    EXPECT_EQ(owner.releases, 1);
    // The owner notes isUnisonMono inside the callback, so a 0 here proves the order: notes are
    // released first and the mode changes afterwards.
    EXPECT_EQ(owner.unisonMonoAtRelease, 0) << "the release still sees the polyphonic mode";
    EXPECT_EQ(engine->unisonMono, 1);
    // Sending 1 again is not a switch, so the following block must not release notes a second
    // time.
    engine->updateGlobalParameter(-1, 7, 1.0f);
    blockStart();
    EXPECT_EQ(owner.releases, 1);
    engine->updateGlobalParameter(-1, 7, 0.0f);
    EXPECT_EQ(engine->unisonMono, 0);
}

TEST_F(UpdaterTest, OperatorRowsConvertAndRestrictTheirTargets) {
    // 63 x 0.00015873 is 0.01. Position 8 goes to pitchVelSens, while the other positions, such as
    // 3 below, keep the raw value in velSens.
    engine->updateOperatorParameter(-1, 5, 8, 63.0f);
    EXPECT_NEAR(engine->pitchVelSens, 63 * 0.00015873, 1e-9);
    engine->updateOperatorParameter(-1, 5, 3, -40.0f);
    EXPECT_EQ(engine->velSens[3], -40.0f);
    engine->updateOperatorParameter(-1, 6, 2, 100.0f);
    EXPECT_FLOAT_EQ(engine->envKeyScaling[2], -0.5f);
    // Modulation rows: levels for A..X, semitones for Z and the pitch.
    struct { int row, target; float v, expected; } mods[] = {
        {8, 0, -50, -0.25f}, {9, 0, 50, -0.25f}, {8, 8, 12, 12.0f}, {9, 7, 12, -12.0f},
        {10, 8, 50, 12.0f},  {16, 7, 50, -6.0f}, {22, 8, -50, 6.0f}, {27, 6, 100, 1.0f},
    };
    // Level amounts are squared with their sign kept, so -50 gives -(0.5 x 0.5) = -0.25. Row 9
    // stores the opposite sign to row 8: +50 also ends at -0.25, and 12 semitones for Z end at
    // -12. The table starts at row 8, hence the offset in the index.
    for (const auto& m : mods) {
        engine->updateOperatorParameter(-1, m.row, m.target, m.v);
        EXPECT_FLOAT_EQ(engine->modRow[m.row - 8][m.target], m.expected) << m.row << " " << m.target;
    }
    // A to F rows store nothing for X, Z or the pitch.
    engine->updateOperatorParameter(-1, 29, 6, 1.0f);
    engine->updateOperatorParameter(-1, 29, 1, 1.0f);
    // The switch at 1 gives a sign of -1, the reverse of the LFO switches, where on gives +1.
    EXPECT_EQ(engine->opWaveSign[1], -1.0f);
    engine->dirtyFlag = 0;
    engine->updateOperatorParameter(2, 35, 7, 5.0f);
    EXPECT_EQ(engine->dirtyFlag.load(), 1);
    engine->updateOperatorParameter(2, 36, 1, 3.0f);
    EXPECT_EQ(engine->cornerParams[2].opRatio[1], 3.0f);
    // The pitch target has no on/off or level.
    const auto before = bytesOf(*engine);
    engine->updateOperatorParameter(0, 33, 8, 1.0f);
    engine->updateOperatorParameter(0, 34, 8, 50.0f);
    EXPECT_TRUE(bytesOf(*engine) == before);
}

TEST_F(UpdaterTest, BreakpointsConvert) {
    // Times arrive in milliseconds and are kept in seconds, with 0.001 as the floor, so 0.2 ms
    // becomes 1 ms. The arrays are indexed by point first and envelope second, the reverse of the
    // argument order.
    engine->updateEnvelopePoint(0, 2, 4, 0.2f);
    EXPECT_FLOAT_EQ(engine->envTime[4][2], 0.001f);
    engine->updateEnvelopePoint(0, 2, 5, 1500.0f);
    EXPECT_FLOAT_EQ(engine->envTime[5][2], 1.5f);
    // An exact 0 is replaced by 1e-12, but a negative level passes unchanged. A floor that raised
    // everything below 1e-12 would destroy the downward pitch envelopes at position 8.
    engine->updateEnvelopePoint(1, 8, 3, 0.0f);
    EXPECT_EQ(engine->envLevel[3][8], 1e-12f);
    engine->updateEnvelopePoint(1, 8, 3, -0.5f);
    EXPECT_EQ(engine->envLevel[3][8], -0.5f);
    engine->updateEnvelopePoint(2, 0, 1, 0.5f);
    EXPECT_EQ(engine->envCurve[1][0], 1.0f);
    engine->updateEnvelopePoint(2, 0, 1, 0.0f);
    EXPECT_EQ(engine->envCurve[1][0], 1.0f) << "a slope of 0 is straight";
    // The expected 49 is ((1 - q) / q)^2 = (0.875 / 0.125)^2. This q agrees with 2 x 0.25 x 0.25,
    // and in the same way a slope of 0.5 gives q = 0.5 and the straight curve 1 seen above.
    engine->updateEnvelopePoint(2, 0, 2, 0.25f);  // q = 0.125
    EXPECT_FLOAT_EQ(engine->envCurve[2][0], 49.0f);

    // Here the slope itself serves as q: (0.75 / 0.25)^2 = 9, where an envelope gets 49 from the
    // same slope.
    engine->updateKeyScalingPoint(2, 3, 2, 0.25f);
    EXPECT_FLOAT_EQ(engine->keyScaleCurve[2][3], 9.0f);
    engine->updateKeyScalingPoint(2, 3, 0, 0.25f);
    // A slope of 0 keeps the stored curve here, whereas an envelope point turns straight.
    engine->updateKeyScalingPoint(2, 3, 2, 0.0f);
    EXPECT_EQ(engine->keyScaleCurve[0][3], 0.0f) << "point 0 shapes no segment";
    EXPECT_FLOAT_EQ(engine->keyScaleCurve[2][3], 9.0f) << "slope 0 is ignored";
}

TEST_F(UpdaterTest, ReleaseSwitchMovesVoicesOutOfTheirLoop) {
    applyInitialSound();
    engine->updateOperatorParameter(-1, 1, 5, 4.0f);   // sustain point
    engine->updateOperatorParameter(-1, 2, 5, 1.0f);   // loop start
    engine->updateOperatorParameter(-1, 31, 5, 1.0f);  // loop on
    // Row 32 starts at 0 so that the later 1 is a real switch-on while the voices are already
    // playing.
    engine->updateOperatorParameter(-1, 32, 5, 0.0f);
    for (int v = 0; v < 3; ++v) engine->startVoice(v, 60 + v, 100, 0, 0);
    const int32_t points[3] = {3, 1, 6};  // inside, at the loop start, past the sustain
    for (int v = 0; v < 3; ++v) {
        engine->voices[v].envPoint[5] = points[v];
        // 40 is a marker that tells a voice that was left alone from one that was moved.
        engine->voices[v].envSteps[5] = 40;
    }
    engine->releaseVoice(0);  // released or held makes no difference
    engine->updateOperatorParameter(-1, 32, 5, 1.0f);
    // Voice 0 at point 3 is between the loop start 1 and the sustain point 4, so it jumps to 5,
    // just behind the sustain, with a single step left. Voice 1 shows that the loop start itself
    // does not count as inside, and voice 2 has already left the loop.
    EXPECT_EQ(engine->voices[0].envPoint[5], 5);
    EXPECT_EQ(engine->voices[0].envSteps[5], 1);
    EXPECT_EQ(engine->voices[1].envPoint[5], 1);
    EXPECT_EQ(engine->voices[1].envSteps[5], 40);
    EXPECT_EQ(engine->voices[2].envPoint[5], 6);
}

// --- FM matrix and the level link -----------------------------------------

class LevelLinkTest : public UpdaterTest {
protected:
    // Both helpers read the program and not the engine, so a changed value shows that the engine's
    // write has arrived in the edit buffer. Row 34 holds the operator levels.
    float level(int op, int corner = 0) { return edit->program.getOperatorCorner(34, op, corner); }
    float cell(int r, int j, int corner = 0) { return edit->program.getFMCell(r, j, corner); }
};

TEST_F(LevelLinkTest, FirstSendOfASilentOperatorSetsItsLevel) {
    edit->setFMCell(0, 0, OrvMatrix::Out, 50.0f, false);
    EXPECT_EQ(level(0), 50.0f);
    // The engine keeps the square of the level: 0.5 x 0.5 = 0.25. The send itself is stored
    // relative to the strongest one, which here is itself, hence 1.
    EXPECT_FLOAT_EQ(engine->cornerParams[0].opLevel[0], 0.25f);
    EXPECT_EQ(engine->cornerParams[0].fmMatrixRelative[0][OrvMatrix::Out], 1.0f);
    // Writing the level back re-enters the row 34 update, the same call that rescales the sends
    // when a user turns the level. The guard has to be back at 0 once the nested calls are done.
    EXPECT_EQ(engine->cornerParams[0].levelSendGuard, 0);
    EXPECT_EQ(level(0, 1), 0.0f) << "other corners keep theirs";
}

TEST_F(LevelLinkTest, TurningTheLevelScalesEverySend) {
    edit->setFMCell(0, 0, 1, 80.0f, false);
    edit->setFMCell(0, 0, OrvMatrix::Out, 40.0f, false);
    // The level follows the strongest send, so the weaker 40 does not lower it from 80.
    ASSERT_EQ(level(0), 80.0f);
    // The level falls by 40 / 80 = 0.5, and both sends follow: 80 to 40 and 40 to 20. The
    // tolerance leaves room for rounding on the way through the engine's units.
    edit->setOperatorCorner(34, 0, 0, 40.0f, false);
    EXPECT_NEAR(cell(0, 1), 40.0f, 0.5f);
    EXPECT_NEAR(cell(0, OrvMatrix::Out), 20.0f, 0.5f);
    EXPECT_EQ(level(0), 40.0f);
    EXPECT_EQ(engine->cornerParams[0].levelSendGuard, 0);
}

TEST_F(LevelLinkTest, LoweringTheStrongestSendMovesTheLevel) {
    edit->setFMCell(0, 0, 1, 80.0f, false);
    edit->setFMCell(0, 0, OrvMatrix::Out, 40.0f, false);
    // 60 is still above the other send's 40, so the level becomes 60, stored as 0.36. The other
    // cell keeps its 40 but is now measured against 60, which makes its relative value 0.444.
    edit->setFMCell(0, 0, 1, 60.0f, false);
    EXPECT_EQ(level(0), 60.0f);
    const float* rel = engine->cornerParams[0].fmMatrixRelative[0];
    EXPECT_FLOAT_EQ(rel[1], 1.0f);
    EXPECT_NEAR(rel[OrvMatrix::Out], (40.0 / 60) * (40.0 / 60), 1e-5);
    EXPECT_NEAR(engine->cornerParams[0].opLevel[0], 0.36f, 1e-6);
    EXPECT_EQ(cell(0, OrvMatrix::Out), 40.0f) << "the other send is not rewritten";

    // Every send at 0: the level follows to 0.
    edit->setFMCell(0, 0, 1, 0.0f, false);
    edit->setFMCell(0, 0, OrvMatrix::Out, 0.0f, false);
    EXPECT_EQ(level(0), 0.0f);
}

TEST_F(LevelLinkTest, SelfCellsOfSaturatorAndFilterAreNeverStored) {
    // Both flags are cleared first, because a refused cell must not cause a recalculation either.
    engine->dirtyFlag = 0;
    engine->morphDirty = 0;
    engine->updateFMMatrix(0, OrvMatrix::X, OrvMatrix::ColX, 50.0f);
    engine->updateFMMatrix(0, OrvMatrix::Z, OrvMatrix::ColZ, 50.0f);
    engine->updateFMMatrix(0, OrvMatrix::Out, 0, 50.0f);
    EXPECT_EQ(engine->cornerParams[0].fmMatrix[6][6], 0.0f);
    EXPECT_EQ(engine->cornerParams[0].fmMatrix[7][7], 0.0f);
    EXPECT_EQ(engine->dirtyFlag.load(), 0);
    EXPECT_EQ(engine->morphDirty.load(), 0);
}

TEST_F(LevelLinkTest, PanCellsAndTheFirstPanSide) {
    edit->setFMCell(0, 2, OrvMatrix::Pan, 30.0f, false);
    // Pan runs from 0 to 1 with the centre at 0.5: (1 + 0.30) / 2 = 0.65.
    EXPECT_FLOAT_EQ(engine->cornerParams[0].fmMatrix[2][OrvMatrix::Pan], 0.65f);
    EXPECT_EQ(engine->firstPanSide[2], 1.0f);
    EXPECT_EQ(edit->program.getOperator(28, 2), 1.0f) << "written back into the program";
    edit->setFMCell(0, 2, OrvMatrix::Pan, -30.0f, false);
    // Only the first pan away from the centre picks the side; moving across to -30 does not change
    // it.
    EXPECT_EQ(engine->firstPanSide[2], 1.0f);
    edit->setFMCell(1, OrvMatrix::ColIn, OrvMatrix::Pan, -99.0f, false);
    // -99 already counts as fully to one side. Divided by 100 it would leave 0.005 and fail the
    // tolerance.
    EXPECT_NEAR(engine->cornerParams[1].fmMatrix[OrvMatrix::In][OrvMatrix::Pan], 0.0f, 1e-6);
    EXPECT_EQ(engine->firstPanSide[8], -1.0f) << "In pans as target 8";
    EXPECT_EQ(level(2), 0.0f) << "a pan is no send";
}

TEST_F(LevelLinkTest, WithoutAnEditBufferSendsAreStillHeard) {
    // The level link writes through the edit buffer. Without one, the cell still has to be stored
    // and the change flagged, and a level is still squared: 0.7 x 0.7 = 0.49.
    owner.editBuffer = nullptr;
    engine->dirtyFlag = 0;
    engine->updateFMMatrix(0, 0, OrvMatrix::Out, 50.0f);
    EXPECT_FLOAT_EQ(engine->cornerParams[0].fmMatrix[0][OrvMatrix::Out], 0.25f);
    EXPECT_EQ(engine->dirtyFlag.load(), 1);
    engine->updateOperatorParameter(0, 34, 0, 70.0f);  // no link, no crash
    EXPECT_FLOAT_EQ(engine->cornerParams[0].opLevel[0], 0.49f);
}

// --- easy edit, delay presets and controllers ------------------------------

TEST_F(UpdaterTest, EasyEditValuesAreStoredAsFractions) {
    // Negative values are divided by 99 and positive ones by 100, so both -99 and 100 reach full
    // scale: -50 / 99 = -0.50505.
    struct { float v, stored; } cases[] = {{-99, -1.0f}, {-50, -0.50505f}, {50, 0.5f}, {100, 1.0f}, {0, 0.0f}};
    for (const auto& c : cases) {
        engine->updateEasyEdit(2, c.v);
        EXPECT_NEAR(engine->easyEdit[2], c.stored, 1e-5) << c.v;
    }
    engine->morphDirty = 0;
    // Index 3 is cut to a whole number, unlike the fractions above. Index 1 below also feeds the
    // delay strength directly.
    engine->updateEasyEdit(3, 5.7f);
    EXPECT_EQ(engine->easyEdit[3], 5.0f);
    EXPECT_EQ(engine->morphDirty.load(), 1);
    engine->updateEasyEdit(1, 50.0f);
    EXPECT_FLOAT_EQ(float(engine->effects.delay.strength), 0.5f);
}

TEST_F(UpdaterTest, EffectTypeWritesTheDelayPresetInOrder) {
    applyInitialSound();
    // The strength is set away from 0 first, so that its return to 0 can be seen.
    engine->updateEasyEdit(1, 80.0f);
    edit->globalWrites.clear();
    engine->updateEasyEdit(0, 7.0f);  // "Echo 1"
    const std::vector<std::pair<int32_t, float>> expected = {
        {111, 70}, {114, 0}, {112, 0}, {120, 50}, {113, 0}, {119, 20},
        {116, 0},  {115, 100}, {118, 1}, {122, 1}, {121, 1}, {117, 0}};
    // Comparing the vectors checks the order as well as the values, so rearranging a preset's
    // writes fails here.
    EXPECT_EQ(edit->globalWrites, expected);
    EXPECT_EQ(engine->easyEdit[1], 0.0f) << "the effect strength returns to 0";
    EXPECT_EQ(float(engine->effects.delay.strength), 0.0f);
    // The preset goes through the edit buffer, so the program holds its values as well as the
    // engine.
    EXPECT_EQ(edit->program.getGlobal(111), 70.0f);
    EXPECT_EQ(int32_t(engine->effects.delay.tempoSync), 1);
    EXPECT_STREQ(engine->getEasyEffectPresets()[7].name, "Echo 1");
}

TEST_F(UpdaterTest, OriginalBringsBackTheUsersOwnDelay) {
    applyInitialSound();
    // The twelve delay parameters in the order in which a preset writes them, each with its own
    // value in the list below.
    const int32_t params[] = {111, 114, 112, 120, 113, 119, 116, 115, 118, 122, 121, 117};
    const float own[] = {33, 44, 12, 61, 7, 45, 5, 88, 1, 0, 1, 1};
    for (int i = 0; i < 12; ++i) edit->setGlobal(params[i], own[i], false);

    engine->updateEasyEdit(0, 9.0f);
    engine->updateEasyEdit(0, 3.0f);  // a second preset must not capture the first
    EXPECT_EQ(edit->program.getGlobal(111), 25.0f);
    // Type 0 writes back the values captured when the first preset was chosen. Had preset 3
    // captured again, the values of preset 9 would return instead.
    engine->updateEasyEdit(0, 0.0f);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(edit->program.getGlobal(params[i]), own[i]) << params[i];

    // The user's own edit after a preset becomes the new original.
    engine->updateEasyEdit(0, 7.0f);
    // One edit makes the whole current set the new original: parameter 119 comes back as 60, and
    // parameter 111 as the 70 that "Echo 1" had written.
    edit->setGlobal(119, 60.0f, false);
    engine->updateEasyEdit(0, 2.0f);
    engine->updateEasyEdit(0, 0.0f);
    EXPECT_EQ(edit->program.getGlobal(119), 60.0f);
    EXPECT_EQ(edit->program.getGlobal(111), 70.0f);
}

TEST_F(UpdaterTest, PitchBendNotesASignChange) {
    // Zero counts as a sign of its own: 0 to 0.2 is a change, 0 to 0 is not.
    struct { float from, to; int32_t changed; } cases[] = {{0.3f, -0.2f, 1}, {0.3f, 0.5f, 0}, {0.0f, 0.2f, 1}, {0.0f, 0.0f, 0}};
    for (const auto& c : cases) {
        engine->bendTarget = c.from;
        engine->setRealtimeController(0, c.to);
        EXPECT_EQ(engine->bendSignChanged, c.changed) << c.from << " -> " << c.to;
        EXPECT_EQ(engine->bendTarget, c.to);
    }
}

TEST_F(UpdaterTest, ControllersGlideOverTwentyMilliseconds) {
    engine->setRealtimeController(2, 0.5f);
    EXPECT_EQ(engine->ctrlRampSteps, 20);
    EXPECT_FLOAT_EQ(engine->ctrlStep[2], 0.5f / 20);
    // ctrlTarget is one slot behind ctrlStep and ctrlValue, because controller 0, the pitch bend,
    // has its own bendTarget.
    EXPECT_EQ(engine->ctrlTarget[1], 0.5f);
    // Puts the current value on its target by hand, so the next call finds no distance left and
    // starts no ramp.
    engine->ctrlValue[2] = 0.5f;
    engine->setRealtimeController(7, 0.0f);  // only restarts the ramp
    EXPECT_EQ(engine->ctrlRampSteps, 0) << "nothing left to glide";

    // With the wah's wheel switch on, the wheel moves the mouth.
    engine->updateGlobalParameter(-1, 66, 1.0f);
    engine->setRealtimeController(2, 0.75f);
    // The wheel's value travels through the edit buffer as parameter 65, so the program and the
    // talk wah show the same position.
    EXPECT_EQ(edit->program.getGlobal(65), 0.75f);
    EXPECT_EQ(float(engine->effects.talkWah.wahMouth), 0.75f);
}

// --- whole program -----------------------------------------------------------

// A program with every parameter at the top of its range.
void setEverythingToMaximum(OrvProgram& p) {
    // Far above every range; with clamping requested, each setter is expected to hold it at its
    // own maximum.
    constexpr float big = 1e6f;
    // Starts behind the voice count at index 3, which therefore keeps the value of the initial
    // sound.
    for (int32_t i = 4; i < kGlobalCount; ++i) p.setGlobal(i, big, true);
    for (int32_t c = 0; c < kCornerCount; ++c) {
        for (int32_t i = kFirstSoundIndex; i < kFirstSoundIndex + kSoundCount; ++i) p.setSound(i, c, big, true);
        for (int32_t row = 33; row <= 37; ++row)
            for (int32_t t = 0; t < kOperatorPositions; ++t) p.setOperatorCorner(row, t, c, big, true);
        for (int32_t r = 0; r < kMatrixSize; ++r)
            for (int32_t j = 0; j < kMatrixSize; ++j) p.setFMCell(r, j, c, big, true);
    }
    for (int32_t row = 0; row < kOperatorRowCount; ++row)
        for (int32_t t = 0; t < kOperatorPositions; ++t) p.setOperator(row, t, big, true);
    for (int32_t k = 0; k < kPointKinds; ++k)
        for (int32_t t = 0; t < kOperatorPositions; ++t)
            for (int32_t b = 0; b < kPointCount; ++b) {
                p.setEnvelopePoint(k, t, b, big, true);
                if (t < kKeyScalingPositions) p.setKeyScalingPoint(k, t, b, big, true);
            }
    for (int32_t n = 0; n < kMicrotuneNotes; ++n) p.setMicrotuning(n, big, true);
    // Index 0, the effect type, is skipped here as it is in applyToEngine.
    for (int32_t i = 1; i < kEasyEditCount; ++i) p.setEasyEdit(i, big, true);
}

TEST_F(UpdaterTest, ApplyingAProgramLeavesNothingOfThePreviousOne) {
    OrvProgram loud;
    loud.initSound();
    setEverythingToMaximum(loud);
    // This engine takes the extreme program and then the initial one, while the second engine
    // below sees only the initial one. A difference between them is therefore something the second
    // load failed to replace.
    edit->apply(loud);
    applyInitialSound();

    UpdaterOwner freshOwner;
    OrvAudio fresh(&freshOwner);
    fresh.setSampleRate(44100.0f);
    ProgramApplier freshEdit(fresh);
    // Connected before apply, because the engine writes levels and pan sides back while the
    // program is being sent.
    freshOwner.editBuffer = &freshEdit;
    OrvProgram init;
    init.initSound();
    freshEdit.apply(init);

    // The references keep the array type, so sizeof covers the whole array and not a pointer.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const OrvAudio& e = *engine;
    for (int c = 0; c < 4; ++c) {
        const auto& x = e.cornerParams[c];
        const auto& y = fresh.cornerParams[c];
        EXPECT_TRUE(same(x.opOn, y.opOn) && same(x.opWave, y.opWave) && same(x.opRatio, y.opRatio) &&
                    same(x.opOffset, y.opOffset) && same(x.fmMatrix, y.fmMatrix) && same(x.opLevel, y.opLevel))
            << "corner " << c;
        // Relies on 18 floats lying next to each other from satGain onwards. Adding or moving a
        // member there changes what is compared.
        EXPECT_EQ(std::memcmp(&x.satGain, &y.satGain, sizeof(float) * 18), 0) << "sound values, corner " << c;
    }
    EXPECT_TRUE(same(e.envTime, fresh.envTime));
    EXPECT_TRUE(same(e.envLevel, fresh.envLevel));
    EXPECT_TRUE(same(e.envCurve, fresh.envCurve));
    EXPECT_TRUE(same(e.keyScaleKey, fresh.keyScaleKey) && same(e.keyScaleLevel, fresh.keyScaleLevel));
    EXPECT_TRUE(same(e.modRow, fresh.modRow));
    EXPECT_TRUE(same(e.keyTuning, fresh.keyTuning));
    EXPECT_TRUE(same(e.easyEdit, fresh.easyEdit));
    EXPECT_TRUE(same(e.lfoRate, fresh.lfoRate) && same(e.lfoWave, fresh.lfoWave) && same(e.lfoDelay, fresh.lfoDelay));
    EXPECT_TRUE(same(e.morphRandomOffsetX, fresh.morphRandomOffsetX));
    EXPECT_EQ(e.effects.requested(), fresh.effects.requested());
    EXPECT_EQ(float(e.effects.delay.noteTime), float(fresh.effects.delay.noteTime));
    EXPECT_EQ(e.masterTune, fresh.masterTune);
    EXPECT_EQ(e.unisonVoices, fresh.unisonVoices);
    EXPECT_EQ(e.transpose, fresh.transpose);
}

} // namespace
