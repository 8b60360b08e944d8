/*
 * Checks the functions that turn a program's routing matrix into the engine's gains, using small
 * hand-built matrices. carrierMask, inputToOutput and operatorActivity only read the program
 * matrix and report which rows matter. computeMatrixTargets combines it with the fixture's
 * settings into an engine matrix, where the filter has two rows and the output two columns, and
 * where a bypassed stage is folded into the direct cells of its sources. computeMatrixRamp then
 * compares such a target with the current matrix and gives the glide's length and per-sample
 * slopes.
 */
#include "OrvAudio_EasyEdit.h"
#include "OrvAudio_Matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <tuple>

using namespace OrvControl;

namespace {

// A program matrix with the Pan column centred, built from (row, column,
// cell) triples.
struct Prog {
    ProgMatrix M{};
    Prog(std::initializer_list<std::tuple<int, int, float>> cells = {}) {
        // Pan is filled in before the triples are applied, so a triple for the Pan column
        // overrides the centre. Every other cell stays 0, and a later triple for the same cell
        // wins.
        for (auto& row : M) row[kColPan] = 0.5f;
        for (auto [r, c, v] : cells) M[r][c] = v;
    }
};

// Operator E has no constant here and appears as row 4 in the cases.
constexpr int kB = 1, kC = 2, kD = 3;

TEST(CarrierMask, SmallMatrices) {
    struct Case {
        const char* what;
        Prog p;
        int mask;
    };
    // Bits 0 to 5 stand for operators A to F, 0x40 for X and 0x100 for Z. A row gets its bit only
    // if its signal reaches Out, so D through X and Z gives 0x148, while a pure modulator and the
    // In row add nothing.
    const Case cases[] = {
        {"nothing routed", Prog{}, 0},
        {"A to Out", Prog{{kA, kColOut, 1}}, 0x1},
        {"B modulates A to Out", Prog{{kA, kColOut, 1}, {kB, kA, 1}}, 0x1},
        {"A through X", Prog{{kA, kColX, 0.5f}, {kX, kColOut, 0.5f}}, 0x1 | 0x40},
        {"A into X, X silent", Prog{{kA, kColX, 0.5f}}, 0},
        {"C through Z", Prog{{kC, kColZ, 1}, {kZ, kColOut, 1}}, 0x4 | 0x100},
        {"D through X then Z", Prog{{kD, kColX, 1}, {kX, kColZ, 1}, {kZ, kColOut, 1}}, 0x8 | 0x40 | 0x100},
        {"E through Z then X", Prog{{4, kColZ, 1}, {kZ, kColX, 1}, {kX, kColOut, 1}}, 0x10 | 0x40 | 0x100},
        {"F to Out and In to Out", Prog{{kF, kColOut, 0.64f}, {kIn, kColOut, 1}}, 0x20},
    };
    for (const Case& c : cases) EXPECT_EQ(carrierMask(c.p.M), c.mask) << c.what;
}

TEST(InputToOutput, DirectAndThroughXOrZ) {
    // Feeding an operator is modulation, not a path to the output, so the result must be exactly
    // 0.
    EXPECT_EQ(inputToOutput(Prog{{kIn, kA, 1}}.M), 0.0f);
    EXPECT_GT(inputToOutput(Prog{{kIn, kColOut, 0.25f}}.M), 0.0f);
    EXPECT_GT(inputToOutput(Prog{{kIn, kColZ, 1}, {kZ, kColOut, 1}}.M), 0.0f);
    EXPECT_GT(inputToOutput(Prog{{kIn, kColX, 1}, {kX, kColOut, 1}}.M), 0.0f);
}

TEST(OperatorActivity, NeedsTheSwitchARouteAndNoBypass) {
    const float allOn[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Index 8 is the input's switch.
    float inOff[9] = {1, 1, 1, 1, 1, 1, 1, 1, 0};
    // Z's only route here is the input delay column, and that is enough to make the filter active.
    // The same column does not count for the In row itself.
    Prog p{{kIn, kA, 0.5f}, {kX, kColOut, 0.5f}, {kZ, kColIn, 0.1f}};
    Activity a = operatorActivity(p.M, allOn, false, false);
    EXPECT_TRUE(a.input);
    EXPECT_TRUE(a.saturator);
    EXPECT_TRUE(a.filter);
    EXPECT_FALSE(operatorActivity(p.M, inOff, false, false).input);
    // The last two arguments are the bypasses: they turn both stages off although their switches
    // and routes are unchanged.
    a = operatorActivity(p.M, allOn, true, true);
    EXPECT_FALSE(a.saturator);
    EXPECT_FALSE(a.filter);
    // An In row that only feeds the input delay column does not count; nor
    // does the Pan column.
    Prog q{{kIn, kColIn, 1}, {kIn, kColPan, 1}};
    EXPECT_FALSE(operatorActivity(q.M, allOn, false, false).input);
}

// The settings refer to the fixture's own arrays, so a test can write an edit value after
// construction and run() will see it. Zeros leave the matrix unedited.
struct MatrixFixture : ::testing::Test {
    float easy[kEasyEditCount] = {};
    float firstPanSide[9] = {};
    MatrixSettings settings;
    EngMatrix target{};
    MatrixFixture() {
        settings.easy = easy;
        settings.firstPanSide = firstPanSide;
    }
    void run(const Prog& p) { computeMatrixTargets(p.M, settings, target); }
};

TEST_F(MatrixFixture, FullCellsAndSelfFeedback) {
    Prog p;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 6; ++c) p.M[r][c] = 1.0f;
    run(p);
    for (int r = 0; r < kEngRows; ++r)
        for (int d = 0; d < 6; ++d) {
            // A full cell becomes 270.528, except where an operator feeds itself: there it is
            // scaled by 0.454168 to about 122.86. Since d stops at 5, the X, In and filter rows
            // never meet the diagonal case.
            const float expected = (r == d) ? 122.86f : 270.528f;
            EXPECT_NEAR(target[r][d], expected, r == d ? 0.01f : 1e-4f) << r << "," << d;
        }
    EXPECT_FLOAT_EQ(target[kA][kA], static_cast<float>(270.528 * 0.454168));
}

TEST_F(MatrixFixture, BrightnessScalesFmButNotOutputs) {
    easy[kEasyBrightness] = 1.0f;
    run(Prog{{kB, kA, 0.1f}, {kA, kColOut, 0.2f}});
    // Full brightness multiplies the modulation cell by four, from 0.1 to 0.4, before the usual
    // scaling to about 108.2.
    EXPECT_NEAR(target[kB][kA], 0.4 * 270.528, 1e-3);
    EXPECT_FLOAT_EQ(target[kA][kOutL] + target[kA][kOutR], 0.2f);
}

TEST_F(MatrixFixture, PanSplitsOutputAndFilterInput) {
    Prog p{{kA, kColOut, 0.8f}, {kA, kColZ, 0.6f}, {kA, kColPan, 0.75f}, {kZ, kColOut, 0.5f}, {kZ, kColPan, 0.25f},
           {kIn, kColOut, 1.0f}, {kIn, kColPan, 0.0f}};
    run(p);
    // Left takes 1 - pan and right takes pan: 0.8 splits into 0.2 and 0.6. The filter inputs split
    // the same way, 0.6 into 0.15 and 0.45.
    EXPECT_FLOAT_EQ(target[kA][kOutL], 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(target[kA][kOutR], 0.8f * 0.75f);
    EXPECT_FLOAT_EQ(target[kA][kToZ1], 0.6f * 0.25f);
    EXPECT_FLOAT_EQ(target[kA][kToZ2], 0.6f * 0.75f);
    // Each filter channel sends twice its share of Z's level to its own side.
    EXPECT_FLOAT_EQ(target[kRowZ1][kOutL], 2 * 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(target[kRowZ1][kOutR], 0.0f);
    EXPECT_FLOAT_EQ(target[kRowZ2][kOutR], 2 * 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(target[kRowZ2][kOutL], 0.0f);
    EXPECT_FLOAT_EQ(target[kRowZ1][kToZ1] + target[kRowZ2][kToZ2], 0.0f);
    EXPECT_FLOAT_EQ(target[kRowIn][kOutL], 1.0f);
    EXPECT_FLOAT_EQ(target[kRowIn][kOutR], 0.0f);
}

TEST_F(MatrixFixture, InputDelayAndSaturatorColumns) {
    settings.sampleRate = 48000.0f;
    run(Prog{{kA, kColIn, 1.0f}, {kIn, kColIn, 0.25f}, {kZ, kColIn, 0.5f}, {kB, kColX, 0.3f}, {kZ, kColX, 0.4f},
             {kX, kColIn, 1.0f}});
    // Delay cells are in samples: a full cell gives about 101.4 at 48 kHz. The In row has its own
    // smaller factor, so its 0.25 gives about 11.5. Pan plays no part, which is why both filter
    // rows get the same value.
    EXPECT_NEAR(target[kA][kToDelay], 0.0021135 * 48000, 1e-3);
    EXPECT_NEAR(target[kRowIn][kToDelay], 0.25 * 0.000959884068 * 48000, 1e-4);
    EXPECT_NEAR(target[kRowZ1][kToDelay], 0.5 * 0.0021135 * 48000, 1e-4);
    EXPECT_EQ(target[kRowZ1][kToDelay], target[kRowZ2][kToDelay]);
    EXPECT_NEAR(target[kRowX][kToDelay], 0.0021135 * 48000, 1e-3);
    EXPECT_FLOAT_EQ(target[kB][kToX], 0.3f);
    EXPECT_FLOAT_EQ(target[kRowZ1][kToX], 0.4f);
    EXPECT_FLOAT_EQ(target[kRowZ2][kToX], 0.4f);
    EXPECT_EQ(target[kRowX][kToX], 0.0f);
}

TEST_F(MatrixFixture, FilterBypassPassesBothChannelsUnfiltered) {
    // A sends 50 (cell 0.25) to Z, Z sends 100 to Out.
    settings.filterBypass = true;
    Prog p{{kA, kColZ, 0.25f}, {kZ, kColOut, 1.0f}, {kA, kColPan, 0.8f}, {kZ, kColPan, 0.3f}};
    run(p);
    const float pa = 0.8f, pz = 0.3f;
    // The folded gain equals the path through the filter rows: left is 0.25 * 0.2 into the first
    // channel times 2 * 0.7 out of it, 0.07. Right is 0.25 * 0.8 * 2 * 0.3 = 0.12.
    EXPECT_NEAR(target[kA][kOutL], 0.5f * (1 - pa) * (1 - pz), 1e-6f);
    EXPECT_NEAR(target[kA][kOutR], 0.5f * pa * pz, 1e-6f);
}

TEST_F(MatrixFixture, FilterBypassSendsFilterInputOnToX) {
    settings.filterBypass = true;
    run(Prog{{kA, kColZ, 0.5f}, {kA, kColX, 0.1f}, {kZ, kColX, 0.4f}});
    // The folded route adds to the direct cell instead of replacing it: 0.1 + 0.2 = 0.3.
    EXPECT_NEAR(target[kA][kToX], 0.1f + 0.5f * 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(target[kRowZ1][kToX], 0.4f);
}

TEST_F(MatrixFixture, SaturatorBypassWiresThroughX) {
    settings.saturatorBypass = true;
    Prog p{{kA, kColX, 0.5f}, {kX, kB, 0.25f}, {kX, kColOut, 0.6f}};
    run(p);
    const float xToB = static_cast<float>(0.25 * 270.528);
    // 0.25 * 270.528 is 67.632, and A's level of 0.5 into X halves it to 33.816.
    EXPECT_NEAR(target[kA][kB], 0.5f * xToB, 1e-4f);
    EXPECT_NEAR(target[kA][kOutL], 0.5f * 0.6f * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(target[kA][kToX], 0.5f); // kept; the render skips X
    // Without the bypass the same program leaves A's direct cells alone.
    settings.saturatorBypass = false;
    // The target still holds the bypassed result, so this run also shows that stale cells are
    // overwritten.
    run(p);
    EXPECT_EQ(target[kA][kB], 0.0f);
}

TEST_F(MatrixFixture, BypassedSaturatorFeedsBypassedFilter) {
    // A -> X -> Z -> Out with both bypassed reaches the output directly.
    settings.saturatorBypass = settings.filterBypass = true;
    // The A to Z level exists only once X is folded away, so the filter's bypass must work on that
    // result; otherwise nothing would reach Out.
    run(Prog{{kA, kColX, 1.0f}, {kX, kColZ, 1.0f}, {kZ, kColOut, 1.0f}});
    EXPECT_NEAR(target[kA][kOutL] + target[kA][kOutR], 1.0f, 1e-6f);
}

TEST(MatrixRamp, TwentyMillisecondGlide) {
    EngMatrix current{}, target{}, slope{};
    // A return of 0 means there is nothing to glide.
    EXPECT_EQ(computeMatrixRamp(target, current, slope, 44100.0f), 0);
    target[2][3] = 88.2f;
    // 0.02 * 44100 = 882 samples, and 88.2 / 882 gives the slope of 0.1. The call leaves current
    // alone; advancing it is the render's job.
    EXPECT_EQ(computeMatrixRamp(target, current, slope, 44100.0f), 882);
    EXPECT_FLOAT_EQ(slope[2][3], 0.1f);
    // The render adds the slope 882 times and lands on the target.
    float v = current[2][3];
    for (int i = 0; i < 882; ++i) v += slope[2][3];
    EXPECT_NEAR(v, 88.2f, 1e-3f);
    EXPECT_EQ(computeMatrixRamp(target, current, slope, 48000.0f), 960);
    EXPECT_EQ(computeMatrixRamp(target, current, slope, 96000.0f), 1920);

    // Differences too small to matter cancel the glide.
    EngMatrix near{};
    std::memcpy(near, target, sizeof near);
    near[2][3] += 1e-9f * 88.2f;
    EXPECT_EQ(computeMatrixRamp(target, near, slope, 44100.0f), 0);
    // The slope still held the value from the 96 kHz call, so this shows that a cancelled glide
    // also clears it.
    EXPECT_EQ(slope[2][3], 0.0f);
}

} // namespace
