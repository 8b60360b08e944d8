#include "ControlTestTable.h"
#include "OrvAudio_EasyEdit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace OrvControl;

namespace {

struct Easy {
    std::array<float, kEasyEditCount> v{};
    Easy& set(int i, float x) {
        v[i] = x;
        return *this;
    }
    const float* data() const { return v.data(); }
};

constexpr int kMaskACarrier = 1; // A reaches the output, B..F do not

TEST(EasyEditFmAmount, ScalesByBrightnessAndCapsAtOne) {
    struct Case { float brightness, cell, expected; };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.3f}, {0.0f, 1.0f, 1.0f},
        {1.0f, 0.2f, 0.8f},   // factor (1+1)^2 = 4
        {1.0f, 0.3f, 1.0f},   // 1.2 capped
        {-0.5f, 0.8f, 0.2f},  // factor 0.25
        {-1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(kEasyBrightness, c.brightness);
        EXPECT_FLOAT_EQ(fmAmount(c.cell, e.data()), c.expected) << c.brightness << " " << c.cell;
        // The output cell follows the volume edit with the same rule.
        Easy o;
        o.set(kEasyVolume, c.brightness);
        EXPECT_FLOAT_EQ(outAmount(c.cell, o.data()), c.expected);
        EXPECT_FLOAT_EQ(outAmount(c.cell, e.data()), std::min(c.cell, 1.0f)) << "brightness leaks into volume";
    }
}

TEST(EasyEditDetune, OnlyOffsetsBelowThirtyHz) {
    struct Case { float detune, offset, expected; };
    const Case cases[] = {
        {0.0f, 12.0f, 12.0f},    {1.0f, 12.0f, 48.0f},  {1.0f, -10.0f, -40.0f},
        {-0.99999999f, 29.0f, 0.0f}, {-0.99999999f, 30.0f, 30.0f}, {1.0f, 100.0f, 100.0f},
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(kEasyDetune, c.detune);
        EXPECT_NEAR(offsetWithDetune(c.offset, e.data()), c.expected, 1e-5f) << c.detune << " " << c.offset;
    }
}

TEST(EasyEditPan, WidthPushesTowardsSides) {
    struct Case { float width, cell, firstSide, expected; };
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f, 0.5f},  {0.0f, 0.8f, 0.0f, 0.8f}, {0.0f, 0.1f, 0.0f, 0.1f},
        {1.0f, 0.5f, 1.0f, 1.0f},  // centred source goes to its first side
        {1.0f, 0.5f, -1.0f, 0.0f}, {1.0f, 0.5f, 0.0f, 0.5f}, // never panned: stays centred
        {1.0f, 0.6f, -1.0f, 1.0f}, {0.2f, 0.3f, 0.0f, 0.2f},
        {-1.0f, 0.9f, 0.0f, 0.5f}, // negative width narrows to the centre
        {-0.2f, 0.9f, 0.0f, 0.8f},
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(kEasyStereoWidth, c.width);
        EXPECT_NEAR(panPosition(c.cell, c.firstSide, e.data()), c.expected, 1e-6f)
            << c.width << " " << c.cell << " " << c.firstSide;
    }
}

TEST(EasyEditLfoRate, ShiftsAndLimits) {
    struct Case { float edit, rate, expected; };
    const Case cases[] = {{0.0f, -20.0f, -20.0f}, {0.5f, -20.0f, -10.0f}, {1.0f, 20.0f, 32.0f},
                          {-1.0f, -80.0f, -88.0f}, {0.0f, 40.0f, 32.0f}};
    for (const Case& c : cases) {
        Easy e;
        e.set(kEasyLfoRate, c.edit);
        EXPECT_FLOAT_EQ(easyLfoRate(c.rate, e.data()), c.expected);
    }
}

TEST(EasyEditLfoModAmount, TargetsEditsOffsetsAndCaps) {
    struct Case {
        int target;
        int edit;   // which easy value is set
        float a;
        bool withOffset;
        float x, expected;
    };
    const Case cases[] = {
        // No edits: identity within the caps.
        {0, kEasyLfoTremolo, 0.0f, true, 0.5f, 0.5f},
        {0, kEasyLfoTremolo, 0.0f, false, 2.0f, 1.0f},
        {1, kEasyLfoTimbre, 0.0f, false, -1.0f, -0.9801f},
        {8, kEasyLfoVibrato, 0.0f, false, 30.0f, 24.0f},
        {7, kEasyLfoTimbre, 0.0f, false, -30.0f, -24.0f},
        // Carrier A follows tremolo, with the offset added before scaling.
        {0, kEasyLfoTremolo, 0.5f, true, 0.2f, (0.2f + 0.25f) * 1.5f},
        {0, kEasyLfoTremolo, 0.5f, false, 0.2f, 0.3f},
        {0, kEasyLfoTimbre, 0.5f, true, 0.2f, 0.2f},          // timbre does not reach a carrier
        // Modulator B follows the timbre edit.
        {1, kEasyLfoTimbre, 0.5f, true, 0.2f, 0.675f},
        {1, kEasyLfoTremolo, 0.5f, true, 0.2f, 0.2f},
        // A negative edit adds no offset, only scales.
        {1, kEasyLfoTimbre, -0.5f, true, 0.4f, 0.2f},
        // Pitch: vibrato, offset subtracted.
        {8, kEasyLfoVibrato, 1.0f, true, 3.0f, 4.0f},
        {8, kEasyLfoVibrato, 1.0f, false, 3.0f, 6.0f},
        {8, kEasyLfoTimbre, 1.0f, true, 3.0f, 3.0f},
        // Z: timbre edit, semitone caps.
        {7, kEasyLfoTimbre, 1.0f, false, 20.0f, 24.0f},
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(c.edit, c.a);
        EXPECT_NEAR(lfoModAmount(c.x, c.target, c.withOffset, kMaskACarrier, e.data()), c.expected, 1e-6f)
            << "target " << c.target << " edit " << c.edit << " a " << c.a << " x " << c.x;
    }
}

TEST(EasyEditVelocitySensitivity, SignMagnitudeAndCaps) {
    struct Case { int op; int edit; float a; float setting; float expected; bool negative; };
    const Case cases[] = {
        {0, kEasyVolumeVelSens, 0.0f, -40.0f, 40.0f, true},
        {0, kEasyVolumeVelSens, 0.5f, 30.0f, 80.0f, false},
        {0, kEasyVolumeVelSens, 1.0f, 30.0f, 100.0f, false},
        {0, kEasyTimbreVelSens, 1.0f, 30.0f, 30.0f, false}, // carrier ignores the timbre edit
        {2, kEasyTimbreVelSens, -0.5f, 30.0f, 0.0f, false},
        {2, kEasyTimbreVelSens, -0.2f, -50.0f, 30.0f, true},
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(c.edit, c.a);
        bool negative = !c.negative;
        EXPECT_FLOAT_EQ(velocitySensitivity(c.setting, c.op, kMaskACarrier, e.data(), negative), c.expected);
        EXPECT_EQ(negative, c.negative);
    }
}

TEST(EasyEditEnvelopeLevel, SustainSectionAndEnvelopeAmount) {
    // Envelope with its peak at point 1 and sustain at point 3.
    struct Case { int env; int point; int edit; float a; float stored; float expected; };
    const Case cases[] = {
        {0, 2, kEasyVolumeSustain, 0.0f, 0.6f, 0.6f},
        {0, 2, kEasyVolumeSustain, 0.5f, 0.6f, 0.8f},   // c + (1-c) r
        {0, 3, kEasyVolumeSustain, -0.5f, 0.6f, 0.3f},  // r (1+c)
        {0, 1, kEasyVolumeSustain, 0.5f, 0.6f, 0.6f},   // the peak is not in the sustain section
        {0, 4, kEasyVolumeSustain, 0.5f, 0.6f, 0.6f},   // release points are not either
        {0, 2, kEasyTimbreSustain, 0.5f, 0.6f, 0.6f},   // carrier ignores the timbre sustain
        {1, 2, kEasyTimbreSustain, 0.5f, 0.6f, 0.8f},
        {1, 0, kEasyTimbreEnvAmount, 0.5f, 0.6f, 0.4f}, // (1+E) r - E
        {1, 0, kEasyTimbreEnvAmount, -1.0f, 0.2f, 1.0f},
        {1, 0, kEasyTimbreEnvAmount, 1.0f, 0.2f, 0.0f}, // limited to 0
        {0, 0, kEasyTimbreEnvAmount, 1.0f, 0.2f, 0.2f}, // carriers have no envelope amount
        {8, 2, kEasyTimbreEnvAmount, 1.0f, -0.7f, -0.7f}, // pitch envelope untouched
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(c.edit, c.a);
        const EnvelopePointView at{c.env, c.point, 1, 3};
        EXPECT_NEAR(easyEnvelopeLevel(c.stored, at, kMaskACarrier, e.data()), c.expected, 1e-6f)
            << "env " << c.env << " point " << c.point << " edit " << c.edit;
    }
}

TEST(EasyEditEnvelopeTime, SectionEditsScaleByPowersOfTen) {
    const auto& T = OrvControlTest::lookup();
    struct Case { int env; int point; int edit; float a; float stored; float expected; };
    const Case cases[] = {
        {0, 0, kEasyVolumeAttack, 0.0f, 0.5f, 0.5f},
        {0, 1, kEasyVolumeAttack, 1.0f, 0.1f, (0.1f + 0.01f) * 100.0f}, // +10 ms, then x100
        {0, 0, kEasyVolumeAttack, -1.0f, 0.5f, 0.005f},
        {0, 0, kEasyVolumeAttack, 0.5f, 0.2f, 0.205f * 10.0f},
        {0, 2, kEasyVolumeDecay, -0.5f, 1.0f, 0.1f},
        {0, 4, kEasyVolumeRelease, -1.0f, 2.0f, 0.02f},
        {0, 4, kEasyVolumeDecay, -1.0f, 2.0f, 2.0f},   // release point ignores the decay edit
        {1, 0, kEasyTimbreAttack, -1.0f, 0.5f, 0.005f},
        {1, 0, kEasyVolumeAttack, -1.0f, 0.5f, 0.5f},  // modulators ignore volume edits
        {1, 3, kEasyTimbreDecay, -1.0f, 0.5f, 0.005f},
        {1, 5, kEasyTimbreRelease, -1.0f, 0.5f, 0.005f},
        {8, 0, kEasyTimbreAttack, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Easy e;
        e.set(c.edit, c.a);
        const EnvelopePointView at{c.env, c.point, 1, 3};
        const float got = easyEnvelopeTime(c.stored, at, kMaskACarrier, e.data(), T);
        EXPECT_NEAR(got, c.expected, c.expected * 2e-4f) << "env " << c.env << " point " << c.point;
    }
}

} // namespace
