// Overdrive, Tube Amp and Cabinet: their tables, the signal paths and the
// ramps that keep their changes free of clicks.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "EffectTestSupport.h"
#include "effects/OrvShaping.h"

namespace {

using fxtest::ChainDriver;

// Weighted sum sum((i + 1) * v_i) of a list, in double precision.
struct Checksum {
    double sum = 0.0;
    long n = 0;
    // The weight grows with the position, so two swapped entries change the sum: (a, b) gives a +
    // 2b, while (b, a) gives b + 2a.
    void add(float v) { sum += double(++n) * double(v); }
};

TEST(ShapingTablesTest, OverdriveCurveHoldsTheTranscribedValues) {
    const OrvShapeEntry* curve = OrvShapingTables::get().slot(0);
    ASSERT_NE(curve, nullptr);
    Checksum c;
    for (int i = 0; i < 256; ++i)
        c.add(curve[i].value);
    // Reference computed once from the published 256 values.
    EXPECT_NEAR(c.sum, 9803.410861, 1e-4);
    // The sum hardly sees the first entries: an error of 1e-5 in entry 0 moves it by just 1e-5,
    // below the tolerance of 1e-4. The ends and the zero at entry 128 are therefore pinned one by
    // one.
    EXPECT_FLOAT_EQ(curve[0].value, -0.66620f);
    EXPECT_EQ(curve[128].value, 0.0f);
    EXPECT_FLOAT_EQ(curve[255].value, 0.64935f);
    // The slope is the step to the next entry, so value + fraction * slope meets the next value
    // when the fraction reaches 1.
    for (int i = 0; i < 255; ++i)
        ASSERT_NEAR(curve[i].slope, curve[i + 1].value - curve[i].value, 1e-7f) << i;
    // The last entry has no successor and repeats the slope before it, which is what an index
    // beyond 255 continues along.
    EXPECT_NEAR(curve[255].slope, curve[255].value - curve[254].value, 1e-7f);
}

TEST(ShapingTablesTest, TubeCurvesPassTheirKnotsAndAreMonotonic) {
    struct Case {
        int slot;
        float knots[17];
        // Multiplied into each difference, so a falling curve (-1) and a rising one (1) pass the
        // same >= 0 check. Flat stretches are allowed.
        int direction;
    };
    const Case cases[] = {
        {18, {0.79967f, 0.79959f, 0.79933f, 0.79875f, 0.79676f, 0.78690f, 0.76576f, 0.74203f, 0.71705f, 0.69202f,
              0.66788f, 0.64527f, 0.62360f, 0.61173f, 0.60574f, 0.60262f, 0.60170f}, -1},
        {19, {0.60348f, 0.60397f, 0.60549f, 0.60982f, 0.62253f, 0.64445f, 0.66678f, 0.69116f, 0.71660f, 0.74169f,
              0.76571f, 0.78704f, 0.79651f, 0.79855f, 0.79998f, 0.80081f, 0.80105f}, 1},
        {20, {0.00000f, 0.00159f, 0.00742f, 0.02203f, 0.04609f, 0.07958f, 0.12252f, 0.17490f, 0.23672f, 0.30798f,
              0.38868f, 0.47820f, 0.57397f, 0.66880f, 0.74338f, 0.78722f, 0.80000f}, 1},
    };
    for (const Case& c : cases) {
        const OrvShapeEntry* curve = OrvShapingTables::get().slot(c.slot);
        ASSERT_NE(curve, nullptr) << c.slot;
        for (int k = 0; k < 17; ++k) {
            // Knots lie 16 entries apart (knot 15 is entry 240), but the last would fall on entry
            // 256, one past the end, so it is held at 255.
            const int i = k < 16 ? 16 * k : 255;
            EXPECT_FLOAT_EQ(curve[i].value, c.knots[k]) << "slot " << c.slot << " entry " << i;
        }
        for (int i = 0; i < 255; ++i)
            ASSERT_GE(c.direction * (curve[i + 1].value - curve[i].value), 0.0f) << "slot " << c.slot << " at " << i;
    }
    // Slots 17 and 21 border directly on the tube curves 18 to 20, so an off-by-one in the slot
    // lookup shows up here as a non-null pointer.
    for (int slot : {1, 17, 21, 57})
        EXPECT_EQ(OrvShapingTables::get().slot(slot), nullptr) << slot;
}

TEST(ShapingTablesTest, IndicesBeyondTheEndsContinueAlongTheEndSlopes) {
    const OrvShapeEntry* curve = OrvShapingTables::get().slot(20);
    EXPECT_FLOAT_EQ(orvShape(curve, -40.0f), curve[0].value - 40.0f * curve[0].slope);
    EXPECT_FLOAT_EQ(orvShape(curve, 255.0f + 60.0f), curve[255].value + 60.0f * curve[255].slope);
    EXPECT_FLOAT_EQ(orvShape(curve, 100.25f), curve[100].value + 0.25f * curve[100].slope);
    // Converting NaN to an integer index is undefined in C++, so the lookup has to let NaN through
    // as a value and not as a table position.
    EXPECT_TRUE(std::isnan(orvShape(curve, NAN)));
}

TEST(OversamplingTest, DecimatorTapsSumToOneAndPointsInterpolate) {
    const OrvOversampling& w = OrvOversampling::get();
    double sum = 0.0;
    for (float h : w.down)
        sum += h;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    // Taps 3, 11 and 15 lie 4, 4 and 8 steps from tap 7. Zeros at multiples of four around a tap
    // of 1/4 are the mark of a fourth-band filter, which fits the four points made per input
    // sample.
    EXPECT_EQ(w.down[3], 0.0f);
    EXPECT_EQ(w.down[11], 0.0f);
    EXPECT_EQ(w.down[15], 0.0f);
    EXPECT_FLOAT_EQ(w.down[7], 0.25f);
    // Point 3 is x(n-1); every point of a constant is that constant; a ramp
    // x(n - k) = -k is met at -2 + t.
    EXPECT_EQ(w.up[3][1], 1.0f);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(w.up[j][0] + w.up[j][1] + w.up[j][2] + w.up[j][3], 1.0f, 1e-6f) << j;
        // The four weights belong to x(n) to x(n-3). Weighting the ramp gives the time of each
        // point: j = 0 lands at -1.75 and j = 3 at -1, so the points fill the stretch from x(n-2)
        // to x(n-1).
        EXPECT_NEAR(-w.up[j][1] - 2.0f * w.up[j][2] - 3.0f * w.up[j][3], -2.0f + (j + 1) / 4.0f, 1e-6f) << j;
    }
}

TEST(ToneRecordTest, RecordsHoldTheTranscribedValues) {
    Checksum c;
    for (int kind = 0; kind < 25; ++kind) {
        const OrvToneRecord* r = orvToneRecord(kind);
        ASSERT_NE(r, nullptr);
        for (const float* s : {r->section1, r->section2}) {
            // Entries 4 to 7 hold two poles as real and imaginary parts. What is checked here is
            // the same for all 25 kinds, which is why the checksum below can leave it out.
            EXPECT_EQ(s[0], 0.0f);
            EXPECT_EQ(s[2], -100000.0f);
            EXPECT_EQ(s[5], -s[7]) << "conjugate poles, kind " << kind;
            EXPECT_EQ(s[4], s[6]);
        }
        EXPECT_EQ(r->gain, 1.0f);
        // One pole of each pair is enough, since the loop above ties the other to it. The order of
        // this list is part of the reference sum: reordering it changes the weights and fails the
        // test.
        for (float v : {r->section1[6], r->section1[7], r->w0, r->section2[6], r->section2[7], r->w1,
                        r->section3[0], r->section3[2], r->w2})
            c.add(v);
    }
    // Reference computed once from the published table of kinds 0..24.
    EXPECT_NEAR(c.sum, -28023416.989070, 0.01);
    // Kind 25 comes right after the table and stands for no filtering. The valid range is thus 0
    // to 25, and callers must expect null on either side of it.
    const OrvToneRecord* flat = orvToneRecord(25);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->w2, 1.0f);
    EXPECT_EQ(flat->section1[4], 0.0f);
    EXPECT_EQ(orvToneRecord(26), nullptr);
    EXPECT_EQ(orvToneRecord(-1), nullptr);
}

// ---------------------------------------------------------------- Overdrive

TEST(OverdriveTest, DriveGainFollowsTheDriveKnob) {
    // The middle value is close to the geometric mean of the ends, sqrt(46 x 460.4) = 145.5, so
    // equal knob travel gives equal gain ratios and not equal differences.
    const float cases[][2] = {{0.0f, 46.0f}, {0.5f, 145.6f}, {1.0f, 460.4f}};
    for (const auto& c : cases) {
        ChainDriver d;
        d.set(37, c[0]);
        // The target is read, not the current value: the knob moves the target at once, and the
        // ramp needs samples to follow.
        EXPECT_NEAR(d.chain.overdrive.odRamp.target[0], c[1], 0.1f) << c[0];
    }
}

TEST(OverdriveTest, FilterCornersFollowTheirKnobs) {
    struct Case {
        int index;
        float value;
        std::function<float(const OrvOverdrive&)> coefficient;
        float hz;
    };
    // Turns a corner in hertz into a one-pole coefficient: 4700 Hz gives 4700 x 6.283 / 44100 =
    // 0.67. The test divides by it to get back to hertz.
    const float omega = 6.283f / 44100.0f;
    const Case cases[] = {
        {37, 1.0f, [](const OrvOverdrive& o) { return o.driveLowPass(); }, 4700.0f},
        {38, 0.0f, [](const OrvOverdrive& o) { return o.toneLowPass(); }, 392.0f},
        {38, 0.5f, [](const OrvOverdrive& o) { return o.toneLowPass(); }, 751.0f},
        {38, 1.0f, [](const OrvOverdrive& o) { return o.toneLowPass(); }, 5270.0f},
        {39, 0.0f, [](const OrvOverdrive& o) { return o.bassHighPass(); }, 5920.0f},
        {39, 0.5f, [](const OrvOverdrive& o) { return o.bassHighPass(); }, 587.0f},
        {39, 1.0f, [](const OrvOverdrive& o) { return o.bassHighPass(); }, 58.3f},
    };
    for (const Case& c : cases) {
        ChainDriver d;
        d.set(c.index, c.value);
        EXPECT_NEAR(c.coefficient(d.chain.overdrive) / omega, c.hz, c.hz * 0.005f) << c.index << " = " << c.value;
    }
    // At zero drive the nominal corner of 47 kHz would give a coefficient of about 6.7. It has to
    // be limited to 1, or the one-pole filter would overshoot and become unstable.
    ChainDriver d;
    d.set(37, 0.0f);
    EXPECT_EQ(d.chain.overdrive.driveLowPass(), 1.0f) << "47 kHz is held at the one-pole limit";
}

TEST(OverdriveTest, SilenceInGivesSilenceOut) {
    ChainDriver d;
    d.set(37, 1.0f);
    d.set(36, 1.0f);
    // The comparison is exact and starts with the first sample, so it also covers the switch-on
    // ramp. At full drive even a tiny offset ahead of the gain would show.
    for (int i = 0; i < 44100; ++i) {
        const OrvFrame4 out = d.step(0.0f, 0.0f);
        ASSERT_EQ(out.left(), 0.0f) << i;
        ASSERT_EQ(out.right(), 0.0f) << i;
    }
}

TEST(OverdriveTest, RemovesAnInputOffsetAndSaturatesStrongSignals) {
    ChainDriver d;
    d.set(37, 0.0f);  // the least drive still saturates
    d.set(40, 1.0f);
    d.set(36, 1.0f);
    // A sine riding on a DC offset: after settling, the output has no mean.
    double mean = 0.0, peak = 0.0;
    // The measured second holds 220 whole periods of the sine, so the sine itself adds nothing to
    // the mean and what remains is offset. The two seconds before it let the filters forget the
    // 0.4 step at the start.
    const int settle = 44100 * 2, span = 44100;
    for (int i = 0; i < settle + span; ++i) {
        const float x = 0.4f + 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / 44100.0f);
        const OrvFrame4 out = d.step(x, x);
        if (i >= settle) {
            mean += out.left();
            peak = std::max(peak, double(std::fabs(out.left())));
        }
    }
    mean /= span;
    // The bound on the mean is relative to the peak, so the peak must first be shown to be a real
    // signal.
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(std::fabs(mean), 0.01 * peak);
    // Saturated: the output peak stays near the curve's limit times the
    // volume and tone path, far below 46 times the input.
    EXPECT_LT(peak, 4.0);
}

TEST(OverdriveTest, LampLightsWithSignalAndGoesDarkWhenOff) {
    ChainDriver d;
    d.set(36, 1.0f);
    for (int i = 0; i < 4410; ++i)
        d.step(0.5f * std::sin(0.05f * float(i)), 0.0f);
    EXPECT_GT(d.chain.lamp(OrvEffectChain::LampOverdrive), 0.0f);
    d.set(36, 0.0f);
    d.run(44 * 25);
    EXPECT_EQ(d.chain.lamp(OrvEffectChain::LampOverdrive), 0.0f);
}

// ----------------------------------------------------------------- Tube Amp

struct TubeDriver : ChainDriver {
    // Slot 0 is the output gain, 1 the drive gain, 2 the dry part and 3 the wet part. The
    // reference is live: current and target change under it as samples are run.
    EffectRamp& ramp() { return chain.tubeAmp.tubeAmpRamp; }
    // Runs until every pending half of a change has run out.
    void settle() { run(44 * 60, 0.1f, 0.1f); }
};

// A drive change runs as two ramps in a row, and the one that lowers the level goes first. High
// drive and high output gain thus never meet, which would cause a burst of loudness halfway.
TEST(TubeAmpTest, RaisingDriveLowersTheOutputFirstAndLoweringDriveLowersTheDriveFirst) {
    TubeDriver d;
    d.set(41, 1.0f);
    d.set(42, 0.5f);
    d.settle();
    const OrvExpTable& T = fxtest::expTable();
    const float gMid = OrvTubeAmp::driveGain(0.5f, T), gHigh = OrvTubeAmp::driveGain(0.9f, T);
    ASSERT_FLOAT_EQ(d.ramp().current[1], gMid);
    const float outMid = d.ramp().current[0];

    // Up: the output gain drops first, the drive waits.
    d.set(42, 0.9f);
    EXPECT_FLOAT_EQ(d.ramp().target[1], gMid);
    // The output gain already aims at the value for the new drive while the drive itself still
    // waits at the old one.
    EXPECT_FLOAT_EQ(d.ramp().target[0], d.chain.tubeAmp.outputGain(gHigh));
    EXPECT_LT(d.ramp().target[0], outMid);
    const int n = d.ramp().rampTicks;
    // The check comes before the step, so it covers ticks 0 to n. The pass beyond n is the tick
    // that takes up the waiting half, and the new drive target is visible after it.
    for (int tick = 0; tick <= n; ++tick) {
        EXPECT_FLOAT_EQ(d.ramp().current[1], gMid) << "drive still waits at tick " << tick;
        d.runToNextTick(0.1f, 0.1f);
    }
    EXPECT_FLOAT_EQ(d.ramp().target[1], gHigh);
    d.settle();
    EXPECT_FLOAT_EQ(d.ramp().current[1], gHigh);

    // Down: the drive drops first, the output gain rises afterwards.
    const float outHigh = d.ramp().current[0];
    d.set(42, 0.5f);
    // The mirror image of the way up: the drive aims at its new value at once and the output gain
    // is the one held back.
    EXPECT_FLOAT_EQ(d.ramp().target[1], gMid);
    EXPECT_FLOAT_EQ(d.ramp().target[0], outHigh);
    for (int tick = 0; tick <= n; ++tick)
        d.runToNextTick(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(d.ramp().target[0], outMid);
    d.settle();
    // Going up and back down must end on the starting gain, so no error is left behind by the
    // split ramps.
    EXPECT_FLOAT_EQ(d.ramp().current[0], outMid);
}

TEST(TubeAmpTest, WithoutAToneRecordTheOutputIsTheScaledStageOutput) {
    TubeDriver d;
    d.set(41, 1.0f);
    d.settle();
    const OrvTubeAmp& amp = d.chain.tubeAmp;
    EXPECT_FLOAT_EQ(amp.toneGain(), 7.5e-6f);
    // A precondition for the comparison below: any dry part left would add the input to the
    // output, and the product of gains would no longer explain it.
    ASSERT_EQ(d.chain.tubeAmp.tubeAmpRamp.current[2], 0.0f) << "fully wet";
    double energy = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const float x = 0.3f * std::sin(0.03f * float(i));
        // The channels get opposite signals so that swapped or shared channel state would show up.
        const OrvFrame4 out = d.step(x, -x);
        // The gains must be read after the step, because a tick inside it may have moved them
        // before the sample was scaled.
        const float c0 = amp.tubeAmpRamp.current[0], c3 = amp.tubeAmpRamp.current[3];
        ASSERT_FLOAT_EQ(out.left(), c3 * c0 * amp.decimatedOutput(0)) << i;
        ASSERT_FLOAT_EQ(out.right(), c3 * c0 * amp.decimatedOutput(1)) << i;
        energy += double(out.left()) * out.left();
    }
    // Guards the equalities above, which would also hold if everything were zero. An energy of 1
    // over 2000 samples is an RMS of about 0.022.
    EXPECT_GT(energy, 1.0) << "the amp is audible";
}

TEST(TubeAmpTest, CabinetChoosesTheToneFilterWithTheWetPartSilent) {
    TubeDriver d;
    d.set(41, 1.0f);
    d.set(45, 4.0f);  // a 4x10 model, kind 9
    d.settle();
    // The new tone kind is known at once, but the filter in use keeps its old gain until the wet
    // part is silent. Exchanging coefficients under a sounding signal would click.
    d.set(44, 1.0f);
    EXPECT_EQ(d.chain.tubeAmp.toneKind(), 9);
    EXPECT_EQ(d.ramp().target[3], 0.0f) << "the wet part fades out first";
    EXPECT_FLOAT_EQ(d.chain.tubeAmp.toneGain(), 7.5e-6f);
    const int n = d.ramp().rampTicks;
    for (int tick = 0; tick <= n; ++tick)
        d.runToNextTick(0.1f, 0.1f);
    EXPECT_EQ(d.ramp().current[3], 0.0f) << "redesigned at the silent point";
    // A cabinet filter has 0.85 times the flat gain, 6.375e-6, so the output gain that was worked
    // out for the flat filter no longer fits.
    EXPECT_FLOAT_EQ(d.chain.tubeAmp.toneGain(), 0.5f * 1.7f * 7.5e-6f);
    // The output gain follows the new filter's gain at once, not only at
    // the next Drive or Volume change.
    EXPECT_FLOAT_EQ(d.ramp().target[0],
                    d.chain.tubeAmp.outputGain(OrvTubeAmp::driveGain(d.chain.tubeAmp.tubeDrive, fxtest::expTable())));
    EXPECT_EQ(d.ramp().target[3], 1.0f);
    // The dry part stays at zero throughout: a filter change dips to silence and does not let the
    // bare input through.
    EXPECT_EQ(d.ramp().target[2], 0.0f);
    d.settle();
    EXPECT_EQ(d.ramp().current[3], 1.0f);

    // Cabinet off: the flat filter again.
    d.set(44, 0.0f);
    d.settle();
    EXPECT_FLOAT_EQ(d.chain.tubeAmp.toneGain(), 7.5e-6f);
}

TEST(TubeAmpTest, QuiescentStagesGiveSilenceAndADarkLamp) {
    TubeDriver d;
    d.set(41, 1.0f);
    d.run(44 * 100);
    double peak = 0.0;
    for (int i = 0; i < 4410; ++i)
        peak = std::max(peak, double(std::fabs(d.step(0.0f, 0.0f).left())));
    // A small bound, not an exact zero as for Overdrive: the curves in slots 18 and 19 run between
    // about 0.60 and 0.80 and have no zero of their own.
    EXPECT_LT(peak, 1e-3);
    EXPECT_EQ(d.chain.lamp(OrvEffectChain::LampTubeAmp), 0.0f);
}

// ------------------------------------------------- Tube Amp and Cabinet

TEST(AmpSwitchTest, SwitchedOffAndOnWithinTheFadeEndsFullyOn) {
    struct Case {
        const char* name;
        int onOff;
        std::function<float(OrvEffectChain&)> dry, wet;
    };
    const Case cases[] = {
        {"TubeAmp", 41, [](OrvEffectChain& c) { return c.tubeAmp.tubeAmpRamp.current[2]; },
         [](OrvEffectChain& c) { return c.tubeAmp.tubeAmpRamp.current[3]; }},
        {"Cabinet", 44, [](OrvEffectChain& c) { return c.cabinet.ramp.current[10]; },
         [](OrvEffectChain& c) { return c.cabinet.ramp.current[8]; }},
    };
    for (const Case& c : cases) {
        ChainDriver d;
        d.set(c.onOff, 1.0f);
        d.run(44 * 200, 0.2f, 0.2f);
        // Off for just 4 ticks, so the fade is still under way when the effect is switched on
        // again. An off change that was left pending would otherwise complete later and leave the
        // effect dry or half faded.
        d.set(c.onOff, 0.0f);
        d.run(44 * 4, 0.2f, 0.2f);
        d.set(c.onOff, 1.0f);
        d.run(44 * 200, 0.2f, 0.2f);
        EXPECT_EQ(c.dry(d.chain), 0.0f) << c.name << ": no dry signal left";
        // The magnitude is compared, so a wet path with inverted sign counts as fully wet too.
        EXPECT_EQ(std::fabs(c.wet(d.chain)), 1.0f) << c.name << ": fully wet again";
    }
}

// ------------------------------------------------------------------ Cabinet

TEST(CabinetTest, SectionWithAllRootsAtZeroCancelsExactly) {
    const OrvCabinetSection empty{};
    // A root at zero maps to z = 1 whatever K is, so numerator and denominator both become (1 -
    // z^-1)^2. The feedback coefficients are stored with the opposite sign, hence b = (-2, 1)
    // against a = (2, -1).
    for (double K : {14037.0, 30557.0, 9826.0}) {
        double gain = 1.0;
        const OrvSection s = OrvCabinet::designSection(empty, K, gain);
        EXPECT_EQ(s.b1, -2.0f);
        EXPECT_EQ(s.b2, 1.0f);
        EXPECT_EQ(s.a1, 2.0f);
        EXPECT_EQ(s.a2, -1.0f);
        EXPECT_EQ(gain, 1.0);
    }
}

TEST(CabinetTest, PolesAreMovedIntoTheLeftHalfPlane) {
    const double K = 44100.0 * kOrvInvPi;
    OrvCabinetSection s{};
    // A right-half-plane pole pair and one pole on the axis.
    const float poles[][2] = {{30.0f, 500.0f}, {0.0f, 800.0f}};
    // Left where it is, the pair 30 +/- 500i would give -a2 = (14067^2 + 500^2) / (14007^2 +
    // 500^2) = 1.0086, a growing response. The pair on the axis would give exactly 1 and ring
    // forever.
    for (const auto& p : poles) {
        s.root[4] = s.root[6] = p[0];
        s.root[5] = -p[1];
        s.root[7] = p[1];
        double gain = 1.0;
        const OrvSection c = OrvCabinet::designSection(s, K, gain);
        // |p_d|^2 = -a2 must be below 1 for a stable section.
        EXPECT_LT(-c.a2, 1.0f) << p[0];
        EXPECT_GT(-c.a2, 0.0f);
    }
}

TEST(CabinetTest, PrepareSetsRampLengthAirLinesAndTaps) {
    struct Case {
        float fs;
        int ticks;
        int length;
        int taps[2][4];
    };
    // The ramp lasts about 50 ms in ticks of 44 samples: 48000 x 0.05 / 44 = 54.5, rounded to 55.
    // The line length is the power of two that holds the longest tap, so 2160 at 48 kHz already
    // needs 4096.
    const Case cases[] = {
        {44100.0f, 50, 2048, {{661, 905, 1239, 1696}, {773, 1059, 1450, 1985}}},
        {48000.0f, 55, 4096, {{720, 985, 1348, 1846}, {842, 1153, 1578, 2160}}},
        {96000.0f, 109, 8192, {{1440, 1971, 2697, 3692}, {1684, 2306, 3156, 4320}}},
    };
    for (const Case& c : cases) {
        ChainDriver d(c.fs);
        const OrvCabinet& cab = d.chain.cabinet;
        EXPECT_EQ(cab.ramp.rampTicks, c.ticks) << c.fs;
        EXPECT_EQ(cab.airLineLength(), c.length) << c.fs;
        // Taps are fixed times scaled by the rate: the first is 15 ms, which is 661.5 samples at
        // 44.1 kHz and 720 at 48 kHz. The tolerance of 1 absorbs the rounding.
        for (int line = 0; line < 2; ++line)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(cab.airTap(line, k), c.taps[line][k], 1) << c.fs << " line " << line << " tap " << k;
    }
}

TEST(CabinetTest, FlatBassAndTrebleAndSizeScaling) {
    ChainDriver d;
    OrvCabinet& cab = d.chain.cabinet;
    d.set(48, 0.0f);
    d.set(49, 0.0f);
    EXPECT_NEAR(cab.bassTrebleGain(), 1.0f, 1e-5f);
    // Targets 4 to 7 are b1, b2, a1 and a2. Feedback is stored with opposite sign, so the section
    // is flat when each b is the negative of its a.
    EXPECT_FLOAT_EQ(cab.ramp.target[4], -cab.ramp.target[6]);
    EXPECT_FLOAT_EQ(cab.ramp.target[5], -cab.ramp.target[7]);
    // The section's own gain at DC times g_BT is the bass gain, and at the
    // Nyquist frequency the treble gain.
    const float cases[][3] = {{50.0f, 0.0f, 5.6234f}, {-50.0f, 0.0f, 0.17783f}, {0.0f, 50.0f, 1.0f}};
    // Full bass is 15 dB either way, 10^(15/20) = 5.6234 and its inverse 0.17783. The last row
    // shows that full treble leaves DC alone.
    for (const auto& c : cases) {
        d.set(48, c[0]);
        d.set(49, c[1]);
        const float* t = cab.ramp.target + 4;
        // At DC z is 1, so the response is the plain sum of the coefficients, with minus signs
        // below because of the stored feedback sign.
        const float dc = (1.0f + t[0] + t[1]) / (1.0f - t[2] - t[3]) * cab.bassTrebleGain();
        EXPECT_NEAR(dc, c[2], c[2] * 0.01f) << c[0] << ", " << c[1];
    }
    const float sizes[][2] = {{-50.0f, 0.7f}, {0.0f, 1.0f}, {50.0f, 1.0f / 0.7f}};
    for (const auto& s : sizes) {
        d.set(46, s[0]);
        EXPECT_NEAR(cab.sizeInUse(), s[1], 2e-3f) << s[0];
    }
}

TEST(CabinetTest, EveryModelIsStableAtEverySizeAndRate) {
    for (float fs : {44100.0f, 96000.0f}) {
        for (int row = 0; row < OrvCabinet::getCabinetModelCount(); ++row) {
            for (float size : {-50.0f, 50.0f}) {
                ChainDriver d(fs);
                // With the air at zero the tail measured below comes from the cabinet filters and
                // not from the delay lines.
                d.set(47, 0.0f);
                d.set(45, float(row));
                d.set(46, size);
                d.set(44, 1.0f);
                // 0.2 s is longer than the two ramp halves of about 50 ms each, so the impulse
                // meets a cabinet at full level.
                d.run(int(fs) / 5);
                double early = 0.0, late = 0.0;
                const int n = int(fs);
                // The impulse response is split at a tenth of a second. The rest must hold less
                // than a millionth of the early energy, 60 dB down, which a pole near or outside
                // the unit circle would miss.
                for (int i = 0; i < n; ++i) {
                    const float x = i == 0 ? 1.0f : 0.0f;
                    const float y = d.step(x, x).left();
                    ASSERT_TRUE(std::isfinite(y)) << "row " << row << " fs " << fs;
                    (i < n / 10 ? early : late) += double(y) * y;
                }
                EXPECT_GT(early, 1e-6) << "row " << row;
                EXPECT_LT(late, 1e-6 * early) << "the response dies away, row " << row << " fs " << fs;
            }
        }
    }
}

TEST(CabinetTest, TypeChangeWhilePlayingCrossesSilenceWithoutAStep) {
    ChainDriver d;
    d.set(47, 0.0f);
    d.set(45, 0.0f);
    d.set(44, 1.0f);
    const float w = 2.0f * 3.14159265f * 300.0f / 44100.0f;
    // One sample counter serves all three loops, so the sine keeps its phase across the type
    // change. Restarting it would put a step into the input and spoil the measurement.
    long n = 0;
    const auto input = [&] { return 0.5f * std::sin(w * float(n)); };
    float previous = 0.0f, steadyStep = 0.0f;
    for (; n < 44100; ++n) {
        const float y = d.step(input(), input()).left();
        if (n > 22050)
            steadyStep = std::max(steadyStep, std::fabs(y - previous));
        previous = y;
    }
    ASSERT_GT(steadyStep, 0.0f);

    d.set(45, 6.0f);
    const int N = d.chain.cabinet.ramp.rampTicks;
    float changeStep = 0.0f, lowestGain = 1e9f;
    long silentAt = -1;
    // Fading out and back in takes 2N ticks; the loop runs 3N + 4, so the end of the change is
    // certainly inside. With N = 50 that is 6776 samples.
    for (long k = 0; k < 44L * (3 * N + 4); ++k, ++n) {
        const float y = d.step(input(), input()).left();
        changeStep = std::max(changeStep, std::fabs(y - previous));
        previous = y;
        const float g = std::fabs(d.chain.cabinet.ramp.current[0]);
        if (g < lowestGain)
            lowestGain = g;
        if (g == 0.0f && silentAt < 0)
            silentAt = k;
    }
    EXPECT_EQ(lowestGain, 0.0f) << "the wet gain passes through zero";
    // The zero is due after N ticks, 2200 samples at N = 50. The change may be set anywhere
    // between two ticks, hence the margin of one tick and one sample.
    EXPECT_NEAR(double(silentAt), 44.0 * N, 44.0 + 1.0) << "at the midpoint of the change";
    EXPECT_EQ(d.chain.cabinet.responseNumber(), 36);
    // The two models differ in level, so allow for the louder one.
    for (; n < 44100 * 3; ++n) {
        const float y = d.step(input(), input()).left();
        steadyStep = std::max(steadyStep, std::fabs(y - previous));
        previous = y;
    }
    // A click would be a jump well above the largest step the steady sine makes from sample to
    // sample in either model.
    EXPECT_LE(changeStep, 1.1f * steadyStep);
}

TEST(CabinetTest, AirRunsWhileRaisedAndStopsAfterTheRampOnceAtZero) {
    ChainDriver d;
    d.set(47, 0.5f);
    d.set(44, 1.0f);
    EXPECT_TRUE(d.chain.effectFlags & OrvEffectBit::cabinetAir);
    // 60 ticks outlast the 50-tick ramp at 44.1 kHz, so the flags below are read once the ramp has
    // ended.
    d.run(44 * 60, 0.2f, 0.2f);
    d.set(47, 0.0f);
    EXPECT_TRUE(d.chain.effectFlags & OrvEffectBit::cabinetAir) << "still ringing out during the ramp";
    d.run(44 * 60);
    EXPECT_FALSE(d.chain.effectFlags & OrvEffectBit::cabinetAir);
    EXPECT_TRUE(d.chain.effectFlags & OrvEffectBit::cabinet);
    d.set(44, 0.0f);
    d.run(44 * 60);
    EXPECT_EQ(d.chain.effectFlags & (OrvEffectBit::cabinet | OrvEffectBit::cabinetAir), 0u);
}

TEST(CabinetTest, BassChangeWhileARedesignWaitsKeepsFadingToSilence) {
    ChainDriver d;
    d.set(44, 1.0f);
    d.run(44 * 60, 0.2f, 0.2f);
    d.set(45, 2.0f);
    d.run(44 * 10, 0.2f, 0.2f);
    d.set(48, 30.0f);  // before the fade has reached silence
    // A bass change must not write these gains back to their normal level. That would end the fade
    // early, and the waiting redesign would then swap the filters while they sound.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.chain.cabinet.ramp.target[i], 0.0f) << i;
    // At the silent point the redesign ramps up from zero.
    while (d.chain.cabinet.ramp.redesignPending)
        d.step(0.2f, 0.2f);
    // The loop stops on the first sample after the redesign, so the gain is still exactly zero
    // while its target already belongs to the new model.
    EXPECT_EQ(d.chain.cabinet.ramp.current[0], 0.0f);
    EXPECT_NE(d.chain.cabinet.ramp.target[0], 0.0f);
}

} // namespace

namespace {

// The three effects in series with extreme settings and a loud, spiky
// input: every output stays finite and within a sane range.
TEST(AmpRobustnessTest, ExtremeSettingsAndLoudInputStayFinite) {
    struct Setting {
        float drive, odBass, odTone, tubeDrive, size, bass, treble, air;
        int type;
    };
    const Setting settings[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, 50.0f, 50.0f, 50.0f, 1.0f, 9},
        {0.0f, 0.0f, 0.0f, 0.0f, -50.0f, -50.0f, -50.0f, 0.0f, 0},
        {1.0f, 0.0f, 1.0f, 1.0f, -50.0f, 50.0f, -50.0f, 1.0f, 5},
    };
    for (const Setting& s : settings) {
        ChainDriver d;
        // The three switches, 36, 41 and 44, come last, so the effects start with the extreme
        // values already set.
        const std::pair<int, float> params[] = {{37, s.drive},     {38, s.odTone}, {39, s.odBass}, {40, 1.0f},
                                                {42, s.tubeDrive}, {43, 1.0f},     {45, float(s.type)},
                                                {46, s.size},      {47, s.air},    {48, s.bass},   {49, s.treble},
                                                {36, 1.0f},        {41, 1.0f},     {44, 1.0f}};
        for (const auto& [index, value] : params)
            d.set(index, value);
        float peak = 0.0f;
        for (int i = 0; i < 44100; ++i) {
            // Spikes come every 5000 samples and last one sample. The sine scales them too: at i =
            // 5000 it is -0.51, so the input jumps to about -51, while i = 0 gives zero.
            const float x = (i % 5000 == 0 ? 100.0f : 8.0f) * std::sin(0.02f * float(i));
            const OrvFrame4 out = d.step(x, -x);
            // Must come before the peak: comparisons with NaN are false, so std::max could drop it
            // and the peak would still look fine.
            ASSERT_TRUE(std::isfinite(out.left()) && std::isfinite(out.right())) << "type " << s.type << " at " << i;
            peak = std::max({peak, std::fabs(out.left()), std::fabs(out.right())});
        }
        EXPECT_LT(peak, 50.0f) << "type " << s.type;
    }
}

} // namespace
