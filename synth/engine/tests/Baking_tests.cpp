// Easy-edit baking: the program takes over what the easy-edit values did.

#include <cmath>
#include <vector>

#include "UpdaterFixture.h"

namespace {

// Each test sets easy-edit values on this common sound, bakes them and reads the program back.
// Mind the argument order: setFMCell takes the corner first, getFMCell takes it last, so
// setFMCell(1, 2, Out, ...) is read with getFMCell(2, Out, 1).
class BakingTest : public UpdaterTest {
protected:
    // The initial sound with a modulator, pans, a longer envelope, velocity
    // and LFO settings, as the control update sees it.
    void SetUp() override {
        UpdaterTest::SetUp();
        applyInitialSound();
        edit->setFMCell(0, 0, 5, 25.0f, false);        // A modulates F
        edit->setFMCell(0, 0, 0, 60.0f, false);        // A feeds back
        edit->setFMCell(0, 5, OrvMatrix::Pan, -30.0f, false);
        edit->setFMCell(1, 2, OrvMatrix::Out, 40.0f, false);
        edit->setOperatorCorner(33, 0, 0, 1.0f, false);
        edit->setOperatorCorner(36, 0, 2, 2.5f, false);
        edit->setOperatorCorner(37, 1, 3, 12.0f, false);
        // The times become 100, 200, 300 and 400 and the levels 0.2 to 0.8; the tests below work
        // from these values.
        for (int p = 0; p < 4; ++p) {
            edit->setEnvelope(0, 0, p, 100.0f * (p + 1), false);
            edit->setEnvelope(1, 0, p, 0.2f * (p + 1), false);
        }
        edit->setOperator(3, 0, 3.0f, false);   // last point
        edit->setOperator(1, 0, 2.0f, false);   // sustain point
        edit->setOperator(5, 0, -40.0f, false);
        edit->setOperator(16, 8, 30.0f, false);
        edit->setOperator(22, 2, -50.0f, false);
        edit->setOperator(10, 1, 70.0f, false);
        edit->setGlobal(22, 60.0f, false);
        // Brings the engine's derived values, such as the carrier mask, up to date, since tests
        // read them before they bake.
        engine->updateControl();
    }

    void bake() {
        // The control update has to follow, or derived values such as the LFO rate would still
        // describe the program before baking.
        engine->applyEasyEditToProgram();
        engine->updateControl();
    }
    // Matrix cells must match exactly. The rest may pass through unit conversions and gets a
    // tolerance, relative for envelope points: a time of 400 may be off by 0.004.
    void expectSameProgram(const OrvProgram& a, const OrvProgram& b) {
        for (int c = 0; c < kCornerCount; ++c) {
            for (int r = 0; r < kMatrixSize; ++r)
                for (int j = 0; j < kMatrixSize; ++j) EXPECT_EQ(a.getFMCell(r, j, c), b.getFMCell(r, j, c)) << r << j << c;
            for (int row = 33; row <= 37; ++row)
                for (int t = 0; t < 8; ++t)
                    EXPECT_NEAR(a.getOperatorCorner(row, t, c), b.getOperatorCorner(row, t, c), 1e-4) << row << t << c;
        }
        for (int k = 0; k < kPointKinds; ++k)
            for (int t = 0; t < kOperatorPositions; ++t)
                for (int p = 0; p < kPointCount; ++p)
                    EXPECT_NEAR(a.getEnvelopePoint(k, t, p), b.getEnvelopePoint(k, t, p),
                                1e-5 * std::fabs(a.getEnvelopePoint(k, t, p)) + 1e-6)
                        << k << t << p;
        for (int row = 0; row < kOperatorRowCount; ++row)
            for (int t = 0; t < kOperatorPositions; ++t)
                EXPECT_NEAR(a.getOperator(row, t), b.getOperator(row, t), 1e-3) << row << t;
        for (int i = 0; i < kGlobalCount; ++i) EXPECT_NEAR(a.getGlobal(i), b.getGlobal(i), 1e-3) << i;
    }
};

TEST_F(BakingTest, AllEasyValuesAtZeroLeaveTheProgramAsItIs) {
    OrvProgram before;
    before.assign(edit->program);
    for (int i : {3, 6, 11, 12}) before.setGlobal(i, edit->program.getGlobal(i), false);
    for (int c = 0; c < kCornerCount; ++c)
        for (int t = 0; t < 8; ++t) before.setOperatorCorner(34, t, c, edit->program.getOperatorCorner(34, t, c), false);
    bake();
    expectSameProgram(edit->program, before);
    // The bake counts as one host update even though no value changed, and the setter calls with
    // false before it added none.
    EXPECT_EQ(edit->hostUpdates, 1);
}

TEST_F(BakingTest, BrightnessDoublesModulationSends) {
    // 100 means a factor of 2: the send of 25 becomes 50, and the feedback of 60 would become 120
    // but stops at 100.
    edit->setEasy(2, 100.0f, false);
    bake();
    EXPECT_EQ(edit->program.getFMCell(0, 5, 0), 50.0f);
    EXPECT_EQ(edit->program.getFMCell(0, 0, 0), 100.0f) << "capped";
    EXPECT_EQ(edit->program.getFMCell(2, OrvMatrix::Out, 1), 40.0f) << "outputs take the volume, not the brightness";
    EXPECT_EQ(edit->program.getOperatorCorner(34, 0, 0), 50.0f)
        << "the level follows the strongest send; the feedback to itself does not count";
}

TEST_F(BakingTest, StereoWidthPushesSourcesToTheirSide) {
    // C is centred and was first panned right; D is centred and never was.
    edit->setFMCell(0, 2, OrvMatrix::Out, 50.0f, false);
    // The order of these two calls matters. The pan ends at 0 either way, but C keeps the side it
    // was last moved to, and the width then pushes it there. D has no such side and stays in the
    // middle.
    edit->setFMCell(0, 2, OrvMatrix::Pan, 30.0f, false);
    edit->setFMCell(0, 2, OrvMatrix::Pan, 0.0f, false);
    edit->setEasy(16, 100.0f, false);
    bake();
    EXPECT_EQ(edit->program.getFMCell(2, OrvMatrix::Pan, 0), 100.0f);
    EXPECT_EQ(edit->program.getFMCell(3, OrvMatrix::Pan, 0), 0.0f);
    EXPECT_EQ(edit->program.getFMCell(5, OrvMatrix::Pan, 0), -99.0f);
}

TEST_F(BakingTest, EnvelopeEditsAndVelocity) {
    // A is a modulator here (it does not reach the output).
    ASSERT_EQ(engine->carrierMask & 1, 0);
    edit->setEasy(7, 50.0f, false);   // timbre attack: x 10, plus 5 ms
    edit->setEasy(6, 30.0f, false);   // timbre velocity
    // Taken before the bake, so it describes the envelope whose attack is about to be changed.
    const int32_t peak = engine->envPeakPoint[0];
    const float attackTime = edit->program.getEnvelopePoint(0, 0, 0);
    bake();
    ASSERT_GE(peak, 0);
    // Worked through: 100 ms is 0.1 s, plus 0.005 is 0.105, times 10 is 1.05 s, stored as 1050.
    EXPECT_NEAR(edit->program.getEnvelopePoint(0, 0, 0), (attackTime / 1000.0f + 0.005f) * 10.0f * 1000.0f, 0.05);
    EXPECT_EQ(edit->program.getOperator(5, 0), -70.0f) << "the sign of the setting stays";

    // An envelope without points keeps them; its velocity is still baked.
    edit->setOperator(3, 1, -1.0f, false);
    const float time = edit->program.getEnvelopePoint(0, 1, 0);
    // Baking does not clear the easy-edit values, so the velocity of 30 set above takes part again
    // in the next bake.
    edit->setEasy(7, 100.0f, false);
    bake();
    EXPECT_EQ(edit->program.getEnvelopePoint(0, 1, 0), time);
    EXPECT_EQ(edit->program.getOperator(5, 1), 60.0f) << "0, plus 30 from each of the two bakes";
}

TEST_F(BakingTest, PitchEnvelopeAndControllerRowsAreNeverChanged) {
    for (int p = 0; p < 3; ++p) edit->setEnvelope(1, 8, p, 0.1f * p, false);
    std::vector<float> pitch, rows;
    for (int p = 0; p < kPointCount; ++p)
        for (int k = 0; k < kPointKinds; ++k) pitch.push_back(edit->program.getEnvelopePoint(k, 8, p));
    // Rows and points are collected in the same loop order in which they are compared after the
    // bake; the running index n relies on that.
    for (int row = 8; row <= 15; ++row)
        for (int t = 0; t < 9; ++t) rows.push_back(edit->program.getOperator(row, t));
    // Nearly every easy-edit value is moved at once, so a change leaking in from any of them would
    // be noticed.
    for (int i = 1; i < kEasyEditCount; ++i) edit->setEasy(i, i == 3 ? 2.0f : 60.0f, false);
    bake();
    size_t n = 0;
    for (int p = 0; p < kPointCount; ++p)
        for (int k = 0; k < kPointKinds; ++k) EXPECT_EQ(edit->program.getEnvelopePoint(k, 8, p), pitch[n++]);
    n = 0;
    for (int row = 8; row <= 15; ++row)
        for (int t = 0; t < 9; ++t) EXPECT_EQ(edit->program.getOperator(row, t), rows[n++]) << row << t;
}

TEST_F(BakingTest, LfoRateAndVibratoMoveIntoTheProgram) {
    edit->setEasy(11, 50.0f, false);  // +10 keys of LFO rate
    edit->setEasy(12, 100.0f, false); // vibrato: pitch amounts x 2, LFO 1 minus the offset
    const float rate = engine->lfoRate[0];
    bake();
    EXPECT_NEAR(engine->lfoRate[0], rate + 10.0f, 1e-3);
    // LFO 1 on the pitch: m = (-0.0024 x 900 - 1) x 2, back to program units.
    const float m = (-0.0024f * 900.0f - 1.0f) * 2.0f;
    // The stored amount is a square root: 30 becomes 900 x -0.0024 = -2.16. With the offset and
    // the doubling m is -6.32, and dividing by -0.0024 gives 2633, whose root 51.3 is stored as
    // 51.
    EXPECT_EQ(edit->program.getOperator(16, 8), std::round(std::sqrt(-416.66666f * m))) << "stored in whole steps";
}

} // namespace
