// Editor curves, meters and the spectrum analysis.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "UpdaterFixture.h"

namespace {

// Checks the pictures the engine draws for an editor: saturator, filter and waveform curves,
// meters, operator levels and the spectrum. A test sets parameters or engine fields, lets a plot
// method fill a vector and compares chosen points with worked row numbers. The saturator and
// filter plots draw the corner held in edit->editCorner, so it has to be set before the call.
// SpectrumTest starts from the initial sound and needs updateControl after an edit, before it
// analyses.
class PlotTest : public UpdaterTest {
protected:
    std::vector<int32_t> curve(void (OrvAudio::*plot)(int32_t*, int32_t, int32_t), int32_t count, int32_t height) {
        std::vector<int32_t> out(count, -7);
        (engine.get()->*plot)(out.data(), count, height);
        return out;
    }
};

TEST_F(PlotTest, SaturatorCurveOfTheEditedCorner) {
    // Gain 0 dB, level 0 dB, no asymmetry: limits +-2, the sine is not
    // clipped and peaks at y = +-0.75.
    engine->updateGlobalParameter(2, 151, 50.0f);
    engine->updateGlobalParameter(2, 152, 75.0f);
    engine->updateGlobalParameter(2, 153, 0.0f);
    edit->editCorner = 2;
    const auto out = curve(&OrvAudio::getSaturationCurve, 200, 100);
    // Rows are cut, not rounded: 63.125 gives 63, and 36.875 below gives 36.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 63);  // (0.35 x 0.75 + 1) x 50
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 36);  // (1 - 0.35 x 0.75) x 50
    EXPECT_LT(out[25], 50) << "the cycle goes negative first";
    EXPECT_GT(out[150], 50);

    // Corner 0 saturates hard (gain +15 dB): its curve flattens at the limits.
    engine->updateGlobalParameter(0, 151, 100.0f);
    engine->updateGlobalParameter(0, 152, 75.0f);
    // Only editCorner selects what the same call draws now; corner 2 keeps the values set above.
    edit->editCorner = 0;
    const auto hard = curve(&OrvAudio::getSaturationCurve, 200, 100);
    EXPECT_NE(hard, out);
    // Points 150 and 151 lie in the middle of the positive half cycle. When they share the flat
    // top, both counts cover the same points.
    EXPECT_EQ(std::count(hard.begin(), hard.end(), hard[150]), std::count(hard.begin(), hard.end(), hard[151]));
    EXPECT_GT(std::count(hard.begin(), hard.end(), *std::max_element(hard.begin(), hard.end())), 20);
}

TEST_F(PlotTest, FilterResponseFallsForLowPassAndRisesForHighPass) {
    for (int c = 0; c < 4; ++c) {
        engine->updateGlobalParameter(c, 143, 40.0f);  // cutoff key 64
        engine->updateGlobalParameter(c, 146, 50.0f);
        engine->updateGlobalParameter(c, 140, 0.0f);   // filter 1 alone
    }
    engine->updateGlobalParameter(0, 141, 0.0f);
    engine->updateGlobalParameter(1, 141, 100.0f);
    // editCorner is still 0 here, so this draws the low-pass corner before the switch to corner 1.
    const auto low = curve(&OrvAudio::getFilterResponse, 120, 80);
    edit->editCorner = 1;
    const auto high = curve(&OrvAudio::getFilterResponse, 120, 80);
    EXPECT_GT(low.front(), low.back() + 20);
    EXPECT_LT(high.front() + 20, high.back());
    for (int32_t v : low) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 79);
    }
    // 0 dB sits at 70 % of the height; the low-pass passes its low end at
    // its input gain sqrt(2 - 2 x resonance).
    const double passband = (std::log(std::sqrt(2.0 - 2.0 * 0.7425)) * 0.1086 + 0.7) * 80;
    // Worked through: sqrt(0.515) = 0.718, its logarithm is -0.332, and (-0.332 x 0.1086 + 0.7) x
    // 80 = 53.1. The factor 0.1086 is 20 / ln(10) / 80, so the full height spans 80 dB.
    EXPECT_NEAR(low.front(), passband, 1);
}

TEST_F(PlotTest, WaveformCurvesOfOperatorsAndLfos) {
    const int32_t count = 128, height = 101;
    std::vector<int32_t> plain(count), flipped(count), lfo(count);
    engine->getWaveformCurve(plain.data(), 0, count, height, 0, 0);
    engine->getWaveformCurve(flipped.data(), 0, count, height, 0, 1);
    for (int i = 0; i < count; ++i) EXPECT_EQ(flipped[i], height - 1 - plain[i]) << i;
    // The sine table with its 5 % margin.
    EXPECT_EQ(plain[0], 50);
    // Point 32 of 128 is the crest of the sine. 0.952381 is 1 / 1.05, and 1.952381 x 50 = 97.6 is
    // cut to 97.
    EXPECT_EQ(plain[32], static_cast<int32_t>((0.952381f + 1.0f) * 50.0f));

    // An LFO draws with its inverted sign: with "Invert" on, the picture flips.
    engine->updateGlobalParameter(-1, 128, 1.0f);
    engine->getWaveformCurve(lfo.data(), 0, count, height, 1, 0);
    // One row of tolerance covers a sign applied before the cut to whole rows: at point 32, (1 -
    // 0.952381) x 50 = 2.38 gives 2, while the mirrored row is 100 - 97 = 3.
    for (int i = 1; i < count; ++i) EXPECT_NEAR(lfo[i], height - 1 - plain[i], 1) << i;
}

TEST_F(PlotTest, SampleAndHoldDrawsFourFixedSteps) {
    engine->updateGlobalParameter(-1, 29, 32.0f);  // LFO 2
    std::vector<int32_t> a(200), b(200);
    // The two calls must agree, so the steps cannot come from a random source that moves on
    // between repaints.
    engine->getWaveformCurve(a.data(), 3, 200, 100, 2, 0);
    engine->getWaveformCurve(b.data(), 3, 200, 100, 2, 0);
    EXPECT_EQ(a, b);
    std::set<int32_t> levels;
    for (int s = 0; s < 4; ++s) {
        for (int i = 1; i < 50; ++i) EXPECT_EQ(a[50 * s + i], a[50 * s]);
        levels.insert(a[50 * s]);
    }
    // A set drops duplicates, so a size of 4 means that no two steps share a height.
    EXPECT_EQ(levels.size(), 4u);
    for (int32_t y : a) {
        EXPECT_GE(y, 0);
        EXPECT_LT(y, 100);
    }
    // Narrower than four points: still one value per point.
    std::vector<int32_t> tiny(3, -7);
    engine->getWaveformCurve(tiny.data(), 3, 3, 100, 2, 0);
    EXPECT_EQ(tiny[0], a[0]);
    for (int32_t y : tiny) EXPECT_NE(y, -7);
}

TEST_F(PlotTest, MetersShowDecibelsOverSixty) {
    // outPeak is read as a power: 0.001 is 10 log10 = -30 dB, and 1 - 30 / 60 = 0.5. At -70 dB the
    // value is below the scale but still shows the minimal bar of 0.05; at -80 dB nothing is
    // shown. The input envelope further down is an amplitude and uses 20 log10.
    struct { float peak, shown; } cases[] = {{1.0f, 1.0f}, {0.001f, 0.5f}, {1e-8f, 0.0f}, {1e-7f, 0.05f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        engine->outPeak[0] = c.peak;
        engine->outPeak[1] = c.peak;
        engine->meterResetRequest = 0;
        float l = -1, r = -1;
        engine->getMeterLevels(l, r);
        EXPECT_NEAR(l, c.shown, 1e-3) << c.peak;
        EXPECT_NEAR(r, c.shown, 1e-3) << c.peak;
        EXPECT_EQ(engine->meterResetRequest.load(), 1) << "reading restarts the peaks";
        // Reading the meter only requests the restart, so the raw peak is still there afterwards.
        engine->getOutputPeaks(l, r);
        EXPECT_EQ(l, c.peak);
    }
    engine->inputEnvelope = 1.0f;
    EXPECT_NEAR(engine->getInputMeter(), 1.0f, 1e-6);
    engine->inputEnvelope = 3e-4f;  // about -70 dB: the minimal bar
    EXPECT_NEAR(engine->getInputMeter(), 0.05f, 1e-6);
    engine->inputEnvelope = 1e-4f;  // -80 dB
    EXPECT_EQ(engine->getInputMeter(), 0.0f);
    engine->inputEnvelope = 0.0f;
    EXPECT_EQ(engine->getInputMeter(), 0.0f);
}

TEST_F(PlotTest, OperatorLevelsOfTheVoicePlayedLast) {
    float v = -1;
    for (int k = 0; k <= 8; ++k) {
        engine->getOperatorLevel(k, v);
        EXPECT_EQ(v, 0.0f) << "no voice yet, operator " << k;
    }
    applyInitialSound();
    engine->startVoice(0, 60, 100, 0, 0);
    OrvAudioVoice& voice = engine->voices[engine->displayVoice];
    // Bit k stands for the envelope of operator k: 0x21 runs 0 and 5, and 0x80 below adds 7.
    voice.envActiveMask = 0x21;
    voice.amp[0] = 0.4f;
    voice.amp[5] = 3.0f;
    voice.amp[7] = 8.0f;
    voice.pitchEnvLevel = 1.0f;
    voice.pitchEnvDepth = 6.0f;
    engine->getOperatorLevel(0, v);
    EXPECT_FLOAT_EQ(v, 0.4f);
    engine->getOperatorLevel(5, v);
    EXPECT_EQ(v, 1.0f) << "limited to 1";
    engine->getOperatorLevel(7, v);
    EXPECT_EQ(v, 0.0f) << "Z's envelope is not running";
    voice.envActiveMask |= 0x80;
    engine->getOperatorLevel(7, v);
    EXPECT_FLOAT_EQ(v, 0.5f);
    // Index 8 is the pitch envelope. It reports its level although bit 8 of the mask is clear.
    engine->getOperatorLevel(8, v);
    EXPECT_FLOAT_EQ(v, 0.75f);
}

// --- spectrum ---------------------------------------------------------------

class SpectrumTest : public UpdaterTest {
protected:
    // The initial sound (a sine on F at ratio 1) with its control values.
    void SetUp() override {
        // The base class creates the engine and the edit buffer, so it has to run first.
        // updateControl comes last because it works from the applied program.
        UpdaterTest::SetUp();
        applyInitialSound();
        engine->updateControl();
    }
    void analyse(int32_t periods, int32_t samples) {
        // Refilled on every call, so a second analysis cannot pass on values left by the first.
        bars.assign(64, -7);
        wave.assign(100, -7);
        engine->analyseSpectrumAndWave(bars.data(), 64, 100, wave.data(), 100, 61, periods, samples);
    }
    std::vector<int32_t> bars, wave;
};

TEST_F(SpectrumTest, SineAtRatioOneHasOneBarAtItsPeriodCount) {
    // 2048 samples over 16 periods are 128 samples each. With whole periods the sine falls into
    // bin 16 and does not leak into its neighbours.
    analyse(16, 2048);
    for (int k = 0; k < 64; ++k) {
        if (k == 16) EXPECT_GT(bars[k], 0);
        else EXPECT_EQ(bars[k], 0) << "bin " << k;
    }
    // Two periods of a sine across the points, scaled to fill the height.
    EXPECT_NEAR(wave[0], 30, 1) << "starts on the middle row";
    EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), 60);
    EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), 0);
    // Two periods over 100 points take 50 points each, so the crests lie near 12.5 and 62.5.
    EXPECT_GT(wave[12], 50);
    EXPECT_GT(wave[62], 50) << "the second period";
}

TEST_F(SpectrumTest, RepeatedCallsAgreeAndLeaveTheEngineAlone) {
    // Noise and the saturator in the picture.
    engine->updateGlobalParameter(0, 150, 60.0f);
    edit->setFMCell(0, OrvMatrix::X, OrvMatrix::Out, 50.0f, false);
    engine->updateControl();
    // The noise register and the raw bytes of the voices are kept for comparison: if drawing
    // advanced either, opening the display would change the sound.
    const uint32_t noise = engine->noiseRegister;
    std::vector<unsigned char> voices(sizeof engine->voices);
    std::memcpy(voices.data(), static_cast<const void*>(engine->voices), voices.size());
    analyse(16, 2048);
    const auto firstBars = bars, firstWave = wave;
    analyse(16, 2048);
    EXPECT_EQ(bars, firstBars);
    EXPECT_EQ(wave, firstWave);
    EXPECT_EQ(engine->noiseRegister, noise);
    EXPECT_EQ(std::memcmp(voices.data(), static_cast<const void*>(engine->voices), voices.size()), 0);
}

TEST_F(SpectrumTest, SilenceDrawsTheMiddleRowAndNoBars) {
    edit->setOperatorCorner(34, 5, 0, 0.0f, false);
    for (int c = 0; c < 4; ++c) edit->setFMCell(c, 5, OrvMatrix::Out, 0.0f, false);
    engine->updateControl();
    analyse(16, 2048);
    for (int32_t b : bars) EXPECT_EQ(b, 0);
    // A silent wave has no peak to scale by, so it has to stay on row 30, the middle of 61,
    // instead of being divided by zero.
    for (int32_t y : wave) EXPECT_EQ(y, 30);
}

TEST_F(SpectrumTest, RequestsOutsideTheBufferAreKeptInside) {
    // More samples than the buffer holds, one period (the waveform spans two
    // periods, twice the samples), and more bars than bins.
    std::vector<int32_t> many(5000, -7), points(300, -7);
    engine->analyseSpectrumAndWave(many.data(), 5000, 100, points.data(), 300, 61, 1, 1 << 20);
    EXPECT_GT(many[1], 0) << "one period in 2048 samples lands on bin 1";
    // Bars without a bin are written as 0 and do not keep the -7 they started with.
    for (int k = 2048; k < 5000; ++k) ASSERT_EQ(many[k], 0);
    for (int32_t y : points) EXPECT_GE(y, -1);
    // Zero periods and zero samples must also return with usable bars.
    engine->analyseSpectrumAndWave(many.data(), 16, 100, points.data(), 16, 61, 0, 0);
    for (int k = 0; k < 16; ++k) EXPECT_GE(many[k], 0);
}

} // namespace
