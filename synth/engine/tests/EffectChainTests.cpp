// Switching effects on and off through the chain, and the ramp they share.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "EffectTestSupport.h"

namespace {

using fxtest::ChainDriver;

// Checks how effects fade in and out, first on a bare ramp and then on the whole chain. The
// parameterised tests take an effect's settings, ramp and mix lane from one table and drive the
// chain sample by sample, with a control tick every 44 samples. A parameter write sets new ramp
// targets, the next tick starts the ramp, and the tick that ends it lands on the target or clears
// the effect's flag. Counting ticks from the right one is therefore what the switching tests
// depend on. The remaining tests cover the request masks, unit conversions, resets and the tremolo
// lamp.
TEST(EffectRampTest, LengthInControlTicksFollowsTheSampleRate) {
    struct Case {
        float fs;
        int ticks;
    };
    // The length is fs * seconds / 44, rounded to the nearest tick and never below one: 48000 *
    // 0.02 / 44 = 21.8 gives 22, while 1000 * 0.02 / 44 = 0.45 would round to none and is held at
    // 1.
    const Case cases[] = {{44100.0f, 20}, {48000.0f, 22}, {96000.0f, 44}, {1000.0f, 1}, {1100.0f, 1}};
    for (const Case& c : cases) {
        EffectRamp ramp;
        ramp.setLength(c.fs, 0.02f);
        EXPECT_EQ(ramp.rampTicks, c.ticks) << c.fs;
        // The rate is the reciprocal of the rounded length in samples, not of the requested time,
        // so that the steps add up to the whole move: 20 ticks give 1/880.
        EXPECT_FLOAT_EQ(ramp.rampRate, 1.0f / float(c.ticks * 44)) << c.fs;
    }
}

// Walks one ramp through its states: the first tick after arm() reports Started, the next 19
// Running, the twentieth Ended and the one after that Idle. Only the ending tick returns true.
// Lane 7 is used as well, so that a lane beyond the first four is covered.
TEST(EffectRampTest, RampRunsNTicksAndLandsExactlyOnTarget) {
    EffectRamp ramp(2);
    ramp.setLength(44100.0f, 0.02f);
    ramp.target[0] = 1.0f;
    ramp.target[7] = -0.3f;
    ramp.arm();
    EXPECT_FALSE(ramp.tick());
    EXPECT_EQ(ramp.rampState, EffectRamp::Started);
    for (int tick = 1; tick < 20; ++tick) {
        for (int s = 0; s < 44; ++s)
            ramp.advance();
        EXPECT_FALSE(ramp.tick()) << tick;
        EXPECT_EQ(ramp.rampState, EffectRamp::Running);
    }
    for (int s = 0; s < 44; ++s)
        ramp.advance();
    // After 880 additions the lane is only close to its target, because rounding errors pile up.
    // The ending tick then copies the target, which is why the comparisons after it can be exact.
    EXPECT_NEAR(ramp.current[0], 1.0f, 1e-5f);
    EXPECT_TRUE(ramp.tick());
    EXPECT_EQ(ramp.rampState, EffectRamp::Ended);
    EXPECT_EQ(ramp.current[0], 1.0f);
    EXPECT_EQ(ramp.current[7], -0.3f);
    EXPECT_EQ(ramp.increment[0], 0.0f);
    EXPECT_FALSE(ramp.tick());
    EXPECT_EQ(ramp.rampState, EffectRamp::Idle);
}

TEST(EffectRampTest, TinyMovesJumpAndSettleAtOnce) {
    EffectRamp ramp;
    ramp.setLength(44100.0f, 0.02f);
    ramp.current[1] = 0.5f;
    // Spread over 880 samples this move gives a step of about 1.1e-9, whose square is about
    // 1.3e-18. The first tick therefore finishes the ramp instead of starting it.
    ramp.target[1] = 0.5f + 1e-6f;  // increment^2 far below 1e-15
    ramp.arm();
    EXPECT_TRUE(ramp.tick());
    EXPECT_EQ(ramp.current[1], ramp.target[1]);
    EXPECT_EQ(ramp.increment[1], 0.0f);
}

// The fields of an effect's ramp that the switching tests watch; the
// Cabinet's twelve-lane ramp is seen through the same view.
struct RampView {
    float* current;
    float* target;
    float* increment;
    int lanes;
    // References and pointers into the live ramp, not copies: a view taken once keeps showing
    // later changes, and it must not outlive the chain it was taken from.
    int32_t& rampState;
    uint8_t& ramping;

    RampView(EffectRamp& r)
        : current(r.current), target(r.target), increment(r.increment), lanes(r.laneCount()),
          rampState(r.rampState), ramping(r.ramping) {}
    RampView(OrvCabinet::Ramp& r)
        : current(r.current), target(r.target), increment(r.increment), lanes(OrvCabinet::kLanes),
          rampState(r.rampState), ramping(r.ramping) {}
};

// One effect as the chain switches it: its settings, its ramp and a lane of
// the ramp that carries its mix.
struct EffectCase {
    std::string name;
    uint32_t bit;
    // Index of the parameter that switches the effect on and off, as opposed to the flag bit
    // above, which stays set until the fade-out has finished.
    int onOff;
    // Settings that make the effect audible; the last one is re-set to its
    // own value by the no-ramp test.
    std::vector<std::pair<int, float>> settings;
    // Finds the ramp in the chain it is given, because the table is built before the chain of a
    // test exists.
    std::function<RampView(OrvEffectChain&)> ramp;
    // This lane has to differ between the dry and the full state, since the tests read the
    // progress of the fade from it alone.
    int mixLane;
    // Has to agree with the length the effect gives its own ramp, because switchParams() turns it
    // into the number of ticks the tests wait. At 44.1 kHz, 0.01 s makes 10 ticks and 0.05 s makes
    // 50.
    float fadeSeconds = 0.02f;
};

// Within a row the order of the settings matters only for the last pair, which is why some rows
// end with a lower index than the one before it.
std::vector<EffectCase> effectCases() {
    using C = OrvEffectChain;
    return {
        {"Overdrive", OrvEffectBit::overdrive, 36, {{37, 0.7f}, {38, 0.3f}, {39, 0.6f}, {40, 0.8f}},
         [](C& c) { return RampView(c.overdrive.odRamp); }, 1},
        {"TubeAmp", OrvEffectBit::tubeAmp, 41, {{42, 0.6f}, {43, 0.7f}},
         [](C& c) { return RampView(c.tubeAmp.tubeAmpRamp); }, 2, 0.01f},
        {"Cabinet", OrvEffectBit::cabinet, 44, {{45, 3.0f}, {46, 10.0f}, {48, 20.0f}, {49, -10.0f}, {47, 0.5f}},
         [](C& c) { return RampView(c.cabinet.ramp); }, 8, 0.05f},
        {"ShelfEQ", OrvEffectBit::shelfEQ, 50, {{51, 0.5f}, {53, 0.5f}, {55, 0.5f}, {54, 0.5f}, {52, 0.9f}},
         [](C& c) { return RampView(c.shelfEQ.shelfRamp); }, 6},
        {"PeakEQ", OrvEffectBit::peakEQ, 56, {{57, 0.5f}, {59, 0.5f}, {61, 0.5f}, {63, 0.5f}, {58, 0.9f}},
         [](C& c) { return RampView(c.peakEQ.peakRamp); }, 5},
        {"TalkWah", OrvEffectBit::talkWah, 64, {{67, 0.5f}, {65, 0.3f}},
         [](C& c) { return RampView(c.talkWah.wahRamp); }, 7},
        {"Phaser", OrvEffectBit::phaser, 69, {{70, 0.6f}, {71, 2.0f}, {76, 0.7f}, {78, 3.0f}},
         [](C& c) { return RampView(c.phaser.phaserRamp); }, 2},
        {"Flanger", OrvEffectBit::flanger, 79, {{80, 0.5f}, {82, 0.5f}, {83, 0.5f}, {87, 0.6f}},
         [](C& c) { return RampView(c.flanger.flangerRamp); }, 3},
        {"Tremolo", OrvEffectBit::tremolo, 88, {{89, 0.5f}, {93, 0.5f}, {94, 0.5f}, {95, 0.5f}, {90, 1.0f}},
         [](C& c) { return RampView(c.tremolo.tremoloRamp); }, 0},
        {"Reverb", OrvEffectBit::reverb, 96, {{98, 0.5f}, {99, 0.5f}, {100, 0.5f}, {97, 0.5f}},
         [](C& c) { return RampView(c.reverb.reverbRamp); }, 0},
        {"DiduzeVorid", OrvEffectBit::diduzeVorid, 101, {{103, 0.02f}, {106, 0.5f}, {102, 0.5f}},
         [](C& c) { return RampView(c.diduzeVorid.psycheRamp); }, 1},
        {"Delay", OrvEffectBit::delay, 118, {{111, 20.0f}, {112, 50.0f}, {113, 50.0f}, {114, 50.0f}, {119, 50.0f}},
         [](C& c) { return RampView(c.delay.delayRamp); }, 1},
    };
}

struct SwitchParam {
    EffectCase effect;
    float fs;
    int ticks;
};

class EffectSwitchTest : public ::testing::TestWithParam<SwitchParam> {
protected:
    // Called before the switch is turned on, so that the fade-in already heads for the final
    // settings.
    void configure(ChainDriver& d) {
        for (const auto& [index, value] : GetParam().effect.settings)
            d.set(index, value);
    }

    // Depends on n alone, so a test can work out the expected output again from the sample number.
    // The two amplitudes add up to at most 0.75.
    static float signal(long n) { return 0.5f * std::sin(0.05f * float(n)) + 0.25f * std::sin(0.31f * float(n)); }
};

TEST_P(EffectSwitchTest, SwitchOnStartsFromTheInputAndReachesTheEffectAfterNTicks) {
    const SwitchParam& p = GetParam();
    ChainDriver d(p.fs);
    configure(d);
    // 447 samples leave 37 of the current 44 to go, so the switch falls between two ticks and the
    // ramp cannot start at once.
    d.run(10 * 44 + 7);  // switch in the middle of a control interval

    d.set(p.effect.onOff, 1.0f);
    // The flag is set by the control update itself, before a tick has started the ramp.
    ASSERT_TRUE(d.chain.effectFlags & p.effect.bit);
    const float x = signal(0);
    const OrvFrame4 first = d.step(x, -x);
    EXPECT_EQ(first.left(), x);
    EXPECT_EQ(first.right(), -x);

    RampView ramp = p.effect.ramp(d.chain);
    const int lane = p.effect.mixLane;
    // The switch has already moved the target, so it can be read here although the lane has not
    // started to move.
    const float full = ramp.target[lane];
    long n = 1;
    // Uses up the rest of the interval. With the countdown at zero the next call needs a single
    // sample to reach its tick, and each later call takes a full 44.
    while (d.countdown != 0)
        d.step(signal(n), signal(n)), ++n;
    d.runToNextTick(signal(n), signal(n));  // the tick that starts the ramp
    ASSERT_EQ(ramp.rampState, EffectRamp::Started);
    for (int tick = 0; tick < p.ticks; ++tick) {
        // Checked before each interval, so a ramp that arrives even one tick early fails. Together
        // with the equality after the loop this pins the length to exactly N ticks.
        EXPECT_NE(ramp.current[lane], full) << "tick " << tick;
        d.runToNextTick(signal(n), signal(n));
    }
    // An effect may arm a follow-up ramp in the tick its ramp ends.
    EXPECT_TRUE(ramp.rampState == EffectRamp::Ended || ramp.rampState == EffectRamp::Armed) << ramp.rampState;
    EXPECT_EQ(ramp.current[lane], full);
}

TEST_P(EffectSwitchTest, AfterSwitchOffAndNTicksTheOutputIsTheInputBitForBit) {
    const SwitchParam& p = GetParam();
    ChainDriver d(p.fs);
    configure(d);
    d.set(p.effect.onOff, 1.0f);
    long n = 0;
    // Forty intervals outlast a 20-tick fade-in but not the cabinet's 50 ticks, so the cabinet is
    // switched off while it is still fading in and must still take its full N ticks to fade out.
    for (; n < 44 * 40; ++n)
        d.step(signal(n), signal(n + 5));

    d.set(p.effect.onOff, 0.0f);
    while (d.countdown != 0)
        d.step(signal(n), signal(n + 5)), ++n;
    d.runToNextTick(signal(n), signal(n + 5));  // the tick that starts the fade
    n += 44;
    for (int tick = 0; tick < p.ticks; ++tick) {
        // The flag has to stay set during the fade, since an effect dropped from the chain early
        // would cut off instead of fading.
        EXPECT_TRUE(d.chain.effectFlags & p.effect.bit) << "still fading at tick " << tick;
        d.runToNextTick(signal(n), signal(n + 5));
        n += 44;
    }
    EXPECT_FALSE(d.chain.effectFlags & p.effect.bit);
    for (int i = 0; i < 200; ++i, ++n) {
        const OrvFrame4 out = d.step(signal(n), signal(n + 5));
        // Exact comparison, because a cleared flag must take the effect out of the path
        // altogether; a mix with a wet share of nearly zero would not pass. The right channel runs
        // five samples ahead, so swapped channels would show too.
        ASSERT_EQ(out.left(), signal(n));
        ASSERT_EQ(out.right(), signal(n + 5));
    }
}

TEST_P(EffectSwitchTest, SettingTheSameValueStartsNoRamp) {
    const SwitchParam& p = GetParam();
    ChainDriver d(p.fs);
    configure(d);
    d.set(p.effect.onOff, 1.0f);
    d.run(44 * (4 * p.ticks + 10));  // past every follow-up ramp
    RampView ramp = p.effect.ramp(d.chain);
    // A ramp still running here would make the checks below fail for a reason that has nothing to
    // do with the repeated value.
    ASSERT_EQ(ramp.rampState, EffectRamp::Idle);

    const auto& [index, value] = p.effect.settings.back();
    d.set(index, value);
    // A ramp armed by the write would only get its increments at a tick, so one has to pass before
    // they are checked.
    d.runToNextTick();
    for (int lane = 0; lane < ramp.lanes; ++lane)
        EXPECT_EQ(ramp.increment[lane], 0.0f) << lane;
    EXPECT_EQ(ramp.ramping, 0);
    EXPECT_TRUE(d.chain.effectFlags & p.effect.bit);
}

TEST_P(EffectSwitchTest, SwitchingBackOnWhileFadingOutTurnsTheRampAround) {
    const SwitchParam& p = GetParam();
    ChainDriver d(p.fs);
    configure(d);
    d.set(p.effect.onOff, 1.0f);
    d.run(44 * 30, 0.3f, 0.3f);
    d.set(p.effect.onOff, 0.0f);
    // The first of these samples starts the fade, so the lane stops about halfway, after 10 of 20
    // ticks for instance.
    d.run(44 * (p.ticks / 2), 0.3f, 0.3f);
    RampView ramp = p.effect.ramp(d.chain);
    const int lane = p.effect.mixLane;
    const float halfway = ramp.current[lane];
    ASSERT_NE(halfway, ramp.target[lane]);

    d.set(p.effect.onOff, 1.0f);
    // Switching on may only move the target. The lane keeps its value, and the next tick ramps on
    // from there.
    EXPECT_EQ(ramp.current[lane], halfway) << "no jump back to the dry signal";
    const float full = ramp.target[lane];
    ASSERT_NE(full, halfway);
    // One tick starts the ramp and N more complete it; the last interval is a spare.
    d.run(44 * (p.ticks + 2), 0.3f, 0.3f);
    EXPECT_EQ(ramp.current[lane], full);
    EXPECT_TRUE(d.chain.effectFlags & p.effect.bit);
}

// Pairs the 12 effects with two sample rates, so each switching test runs 24 times. The tick
// counts come from orvRampTicks, so they follow the rate.
std::vector<SwitchParam> switchParams() {
    std::vector<SwitchParam> out;
    for (const EffectCase& e : effectCases())
        for (float fs : {44100.0f, 48000.0f})
            out.push_back({e, fs, orvRampTicks(fs, e.fadeSeconds)});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectSwitchTest, ::testing::ValuesIn(switchParams()),
                         [](const ::testing::TestParamInfo<SwitchParam>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. The cast to int keeps the decimal point out, giving
                             // Overdrive_44100.
                             return info.param.effect.name + "_" + std::to_string(int(info.param.fs));
                         });

TEST(EffectChainTest, ParametersMarkTheirEffectAndSwitchesSetTheRequestMask) {
    ChainDriver d;
    d.chain.effectsDirty = 0;
    struct Case {
        int index;
        float value;
        uint32_t dirty;
        uint32_t requested;
    };
    const Case cases[] = {
        {50, 1.0f, OrvEffectBit::shelfEQ, OrvEffectBit::shelfEQ},
        {56, 0.5f, OrvEffectBit::peakEQ, 0},  // 0.5 itself is off
        {57, 0.3f, OrvEffectBit::peakEQ, 0},
        {66, 1.0f, 0, 0},                     // the wah's mod-wheel switch marks nothing
        {67, 0.2f, OrvEffectBit::talkWah, 0},
        {118, 0.9f, OrvEffectBit::delay, OrvEffectBit::delay},
        {111, 0.2f, OrvEffectBit::delay, 0},
        {110, 0.2f, OrvEffectBit::diduzeVorid, 0},
    };
    for (const Case& c : cases) {
        d.chain.effectsRequested = 0;
        d.chain.effectsDirty = 0;
        // Writes to the chain directly instead of through d.set(), whose control update would
        // follow the write before the masks could be read.
        EXPECT_TRUE(d.chain.setParameter(c.index, c.value)) << c.index;
        EXPECT_EQ(d.chain.effectsDirty.load(), c.dirty) << c.index;
        EXPECT_EQ(d.chain.effectsRequested.load(), c.requested) << c.index;
    }
    // Indices that belong to no effect are refused with false.
    for (int index : {35, 107, 123, -1})
        EXPECT_FALSE(d.chain.setParameter(index, 1.0f)) << index;
}

TEST(EffectChainTest, ParameterConversionsGiveTheEngineUnits) {
    ChainDriver d;
    struct Case {
        int index;
        float value;
        std::function<float(const OrvEffectChain&)> member;
        float expected;
        float tolerance;
    };
    // The frequency and rate scales are exponential: 0.4 on a range from 20 to 20000 Hz gives 20 *
    // 1000^0.4 = 317, and the tremolo rate at 0.5 is the geometric mean of its ends, sqrt(0.2555 *
    // 32.70) = 2.89.
    const Case cases[] = {
        {57, 0.0f, [](const OrvEffectChain& c) { return float(c.peakEQ.peakFreq1); }, 20.0f, 0.05f},
        {57, 0.4f, [](const OrvEffectChain& c) { return float(c.peakEQ.peakFreq1); }, 317.0f, 1.0f},
        {60, 1.0f, [](const OrvEffectChain& c) { return float(c.peakEQ.peakFreq2); }, 20000.0f, 20.0f},
        {58, 1.0f, [](const OrvEffectChain& c) { return float(c.peakEQ.peakGain1); }, 10.0f, 0.01f},
        {59, 0.5f, [](const OrvEffectChain& c) { return float(c.peakEQ.peakQuality1); }, 1.4207f, 0.001f},
        {51, 0.0f, [](const OrvEffectChain& c) { return float(c.shelfEQ.shelfLowFreq); }, 40.0f, 0.1f},
        {53, 0.6f, [](const OrvEffectChain& c) { return float(c.shelfEQ.shelfHighFreq); }, 2091.0f, 3.0f},
        {53, 1.0f, [](const OrvEffectChain& c) { return float(c.shelfEQ.shelfHighFreq); }, 10000.0f, 15.0f},
        {89, 0.0f, [](const OrvEffectChain& c) { return float(c.tremolo.tremoloRate); }, 0.2555f, 0.001f},
        {89, 0.5f, [](const OrvEffectChain& c) { return float(c.tremolo.tremoloRate); }, 2.89f, 0.01f},
        {89, 1.0f, [](const OrvEffectChain& c) { return float(c.tremolo.tremoloRate); }, 32.70f, 0.05f},
        {94, 0.0f, [](const OrvEffectChain& c) { return float(c.tremolo.tremoloAttack); }, 32.0f, 0.01f},
        {95, 1.0f, [](const OrvEffectChain& c) { return float(c.tremolo.tremoloDecay); }, 0.1324f, 0.001f},
    };
    for (const Case& c : cases) {
        // No control update is needed, as the write itself stores the converted value.
        d.chain.setParameter(c.index, c.value);
        EXPECT_NEAR(c.member(d.chain), c.expected, c.tolerance) << c.index << " = " << c.value;
    }
}

TEST(EffectChainTest, ResetWithOnlyNewlyRequestedLeavesActiveEffectsAlone) {
    ChainDriver d;
    d.set(90, 1.0f);  // tremolo intensity
    d.set(88, 1.0f);
    // Forty intervals take the tremolo past its 20-tick fade-in. Lane 0 holds the dry share, so it
    // is 0 when the effect is fully on and 1 when only the input is heard.
    d.run(44 * 40, 0.5f, 0.5f);
    const float gain = d.chain.tremolo.gain();
    ASSERT_GT(gain, 0.0f);
    d.chain.resetEffects(true);
    EXPECT_EQ(d.chain.tremolo.gain(), gain);
    EXPECT_EQ(d.chain.tremolo.tremoloRamp.current[0], 0.0f);

    d.chain.resetEffects(false);
    EXPECT_EQ(d.chain.tremolo.gain(), 0.0f);
    EXPECT_EQ(d.chain.tremolo.tremoloRamp.current[0], 1.0f) << "fades in again from the dry signal";
}

TEST(EffectChainTest, TremoloLampBlinksWhileActiveAndGoesDarkWhenOff) {
    ChainDriver d;
    d.set(89, 0.0f);  // 0.26 Hz: a slow blink between 1 and 0
    d.set(88, 1.0f);
    bool sawLit = false, sawDark = false;
    // Five seconds of ticks. One cycle at 0.2555 Hz lasts about 3.9 s, so both halves of the blink
    // are certain to come up.
    for (int tick = 0; tick < 44100 * 5 / 44; ++tick) {
        d.runToNextTick();
        const float lamp = d.chain.lamp(OrvEffectChain::LampTremolo);
        sawLit |= lamp == 1.0f;
        sawDark |= lamp == 0.0f;
    }
    EXPECT_TRUE(sawLit);
    EXPECT_TRUE(sawDark);
    d.set(88, 0.0f);
    // Longer than the 20-tick fade-out, after which the lamp has to be dark wherever the LFO
    // stands.
    d.run(44 * 25);
    EXPECT_EQ(d.chain.lamp(OrvEffectChain::LampTremolo), 0.0f);
}

} // namespace
