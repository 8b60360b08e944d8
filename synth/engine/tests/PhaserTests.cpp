// Phaser: its design from the feedback and notch count, the fade around
// changes that cannot glide, and the sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"

namespace {

using fxtest::ChainDriver;

// Drives an effect chain sample by sample and holds the phaser's feedback, sections, fades and
// sweep against worked numbers. startPhaser writes the design values first and parameter 69 last,
// so the phaser goes on with its color, notches, mix and invert already in place. The tests then
// read the phaser's state through the driver's chain, or feed sines and impulses through step and
// judge the output. Each test builds its own drivers, so no ringing or half-finished fade carries
// over.
void startPhaser(ChainDriver& d, float color, float notches, float dryWet = 0.5f, bool invert = false) {
    d.chain.setParameter(70, 0.5f);
    d.chain.setParameter(71, color);
    d.chain.setParameter(73, 0.5f);
    d.chain.setParameter(74, 0.5f);
    d.chain.setParameter(76, dryWet);
    d.chain.setParameter(77, invert ? 1.0f : 0.0f);
    d.chain.setParameter(78, notches);
    d.set(69, 1.0f);
}

TEST(PhaserTest, FeedbackFollowsColorAndInvert) {
    struct Case {
        float color;
        bool invert;
        float k;
    };
    // At color 0 there is no feedback for invert to flip. For k = -0.4 the mix check expects 0.5 +
    // 0.5 x 0.4 = 0.7, since only the magnitude enters.
    const Case cases[] = {{0.0f, false, 0.0f}, {0.0f, true, 0.0f}, {1.0f, false, 0.15f},
                          {2.0f, true, -0.4f}, {4.0f, false, 0.85f}, {4.0f, true, -0.85f}};
    for (const Case& c : cases) {
        ChainDriver d;
        startPhaser(d, c.color, 2.0f, 0.5f, c.invert);
        EXPECT_FLOAT_EQ(d.chain.phaser.feedback(), c.k) << c.color << " " << c.invert;
        // The default mix sits at the knee 0.5 + 0.5 |k|.
        EXPECT_FLOAT_EQ(d.chain.phaser.mix(), 0.5f + 0.5f * std::fabs(c.k));
    }
}

TEST(PhaserTest, ColorZeroPutsEverySectionAtTheOrigin) {
    ChainDriver d;
    startPhaser(d, 0.0f, 4.0f, 0.5f, true);
    ASSERT_EQ(d.chain.phaser.stages(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(d.chain.phaser.stage(i).c, 1.0);
        EXPECT_DOUBLE_EQ(d.chain.phaser.stage(i).s, -2.0);
        EXPECT_DOUBLE_EQ(d.chain.phaser.stage(i).p, 1.0);
    }
}

TEST(PhaserTest, NotchesChangeFadesOutRedesignsAndFadesBackIn) {
    ChainDriver d;
    startPhaser(d, 2.0f, 2.0f);
    // Runs 1760 samples first so that the mix has settled: the value captured next is the one the
    // fade back must reach exactly.
    for (int n = 0; n < 44 * 40; ++n)
        d.step(std::sin(0.03f * n), std::sin(0.03f * n));
    // A reference, not a copy, so the reads below follow the live ramp. Slot 2 is the mix.
    const EffectRamp& ramp = d.chain.phaser.phaserRamp;
    const float mix = ramp.current[2];
    ASSERT_GT(mix, 0.5f);

    d.set(78, 4.0f);
    EXPECT_TRUE(d.chain.phaser.changeWaiting());
    EXPECT_EQ(ramp.target[2], 0.0f);
    float last = ramp.current[2];
    int ticks = 0;
    while (d.chain.phaser.changeWaiting()) {
        EXPECT_EQ(d.chain.phaser.stages(), 2) << "the old design sounds while fading out";
        d.runToNextTick(0.2f, 0.2f);
        EXPECT_LE(ramp.current[2], last);
        last = ramp.current[2];
        // Ends the loop if the change never lands.
        ASSERT_LT(++ticks, 40);
    }
    EXPECT_EQ(ticks, 21) << "the starting tick and N ticks of fade";
    // The swap from two sections to four falls on the tick where the mix is exactly 0, and the
    // target is by then back at the old mix.
    EXPECT_EQ(ramp.current[2], 0.0f);
    EXPECT_EQ(d.chain.phaser.stages(), 4);
    EXPECT_EQ(ramp.target[2], mix);
    EXPECT_TRUE(d.chain.effectFlags & OrvEffectBit::phaser);
    for (int t = 0; t < 21; ++t)
        d.runToNextTick(0.2f, 0.2f);
    EXPECT_EQ(ramp.current[2], mix);
}

TEST(PhaserTest, NotchCountsOutsideOneToFiveAreHeldAtTheEnds) {
    for (float notches : {0.0f, -3.0f, 9.0f, 5.7f}) {
        ChainDriver d;
        startPhaser(d, 3.0f, notches);
        const int expected = notches < 1.0f ? 1 : 5;
        EXPECT_EQ(d.chain.phaser.stages(), expected) << notches;
        for (int n = 0; n < 4410; ++n)
            ASSERT_TRUE(std::isfinite(d.step(std::sin(0.1f * n), 0.0f).left())) << notches;
    }
}

TEST(PhaserTest, EqualSweepLimitsGiveAStaticPhaser) {
    // Response of the running phaser to an impulse, taken at some moment.
    auto impulseResponse = [](ChainDriver& d) {
        std::vector<float> ir(600);
        for (size_t n = 0; n < ir.size(); ++n)
            ir[n] = d.step(n == 0 ? 1.0f : 0.0f, 0.0f).left();
        // At 44100 Hz one call lasts 3600 samples, about 0.08 s. At 8 Hz the second call therefore
        // starts some 0.65 of a cycle later, where a moving sweep would show.
        for (int n = 0; n < 3000; ++n)
            d.step(0.0f, 0.0f);  // let it ring out
        return ir;
    };
    ChainDriver d;
    d.chain.setParameter(70, 0.9f);  // a fast LFO: about 8 Hz
    d.chain.setParameter(71, 1.0f);
    // Limits that meet: 93 Hz x 1 and 2960 Hz x 93/2960.
    d.chain.phaser.phaserSweepMin = 1.0f;
    // Both limits are written before parameter 69 goes on, so the sweep target checked next
    // already sees them.
    d.chain.phaser.phaserSweepMax = 93.0f / 2960.0f;
    d.set(69, 1.0f);
    EXPECT_EQ(d.chain.phaser.phaserRamp.target[1], 0.0f) << "no sweep depth";
    d.run(44 * 30);
    const std::vector<float> first = impulseResponse(d);
    const std::vector<float> second = impulseResponse(d);
    for (size_t n = 0; n < first.size(); ++n)
        ASSERT_NEAR(first[n], second[n], 1e-5f) << n;

    // With the default limits the same two moments differ.
    ChainDriver moving;
    moving.chain.setParameter(70, 0.9f);
    moving.chain.setParameter(71, 1.0f);
    moving.chain.setParameter(73, 0.5f);
    moving.chain.setParameter(74, 0.5f);
    moving.set(69, 1.0f);
    moving.run(44 * 30);
    const std::vector<float> a = impulseResponse(moving);
    const std::vector<float> b = impulseResponse(moving);
    float difference = 0.0f;
    for (size_t n = 0; n < a.size(); ++n)
        difference = std::max(difference, std::fabs(a[n] - b[n]));
    // The gap has to be a hundred times the 1e-5 allowed above, which shows that the measurement
    // can tell a moving phaser from a static one.
    EXPECT_GT(difference, 1e-3f);
}

TEST(PhaserTest, LongRunStaysBoundedAtTheStrongestFeedback) {
    for (float color : {4.0f}) {
        for (bool invert : {false, true}) {
            ChainDriver d;
            startPhaser(d, color, 5.0f, 1.0f, invert);
            float peak = 0.0f;
            for (int n = 0; n < 44100 * 2; ++n) {
                // The input never exceeds 0.5 + 0.3 = 0.8, so the limit of 20 leaves room for
                // resonance but catches a runaway loop. The lower bound catches silence.
                const float x = 0.5f * std::sin(0.02f * n) + 0.3f * std::sin(0.37f * n);
                const OrvFrame4 y = d.step(x, x);
                ASSERT_TRUE(std::isfinite(y.left()) && std::isfinite(y.right())) << n;
                peak = std::max(peak, std::fabs(y.left()));
            }
            EXPECT_LT(peak, 20.0f) << invert;
            EXPECT_GT(peak, 0.05f);
        }
    }
}

} // namespace
