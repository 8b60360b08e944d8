#pragma once
// Phaser: per channel a cascade of one to five second-order all-pass-like
// sections, swept between two frequencies by a curved triangle LFO. The
// cascade's output feeds back into its input through a fixed two-path filter
// modelled on an analog circuit (a high-pass for the input, a low-pass for
// the feedback), and the channels run with an adjustable LFO phase
// difference (Rotate). The sections run in double precision; their
// coefficients come from closed-form pole positions that depend on the
// feedback amount and the number of sections.
//
// Changing Color, Invert or the number of notches cannot be glided: the
// phaser fades to dry, applies the change at the silent point (the control
// tick where the ramp settles) and fades in again.

#include <cstdint>
#include <string>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"
#include "effects/SyncHelper_DSP.h"

class OrvPhaser {
public:
    static constexpr uint32_t kBit = OrvEffectBit::phaser;
    static constexpr int kMaxStages = 5;
    static constexpr int kColors = 5;

    OrvRelaxed<float> phaserRate{0.5f};
    OrvRelaxed<int32_t> phaserColor{1};
    OrvRelaxed<float> phaserRotate{0.5f};
    OrvRelaxed<float> phaserSweepMin{1.0f};
    OrvRelaxed<float> phaserSweepMax{1.0f};
    OrvRelaxed<uint8_t> phaserSync{0};
    OrvRelaxed<float> phaserDryWet{0.5f};
    OrvRelaxed<float> phaserInvert{1.0f};
    OrvRelaxed<int32_t> phaserNotches{2};

    ZV::DSP::SyncHelper phaserLfo;
    // Lane 0 centre frequency (Hz), 1 sweep depth, 2 mix, 3 rotate offset.
    EffectRamp phaserRamp{1};

    void construct();
    void prepare(float fs, bool requested);
    void update(bool requested, const OrvExpTable& exp);
    void reset(bool requested);
    // The control tick at which the ramp settled.
    void settled(bool requested) {
        if (changePending)
            applyChange(requested);
    }
    void process(OrvFrame4& x);
    float lamp() { return lfoLampValue(phaserLfo, phaserLfo.advance(0) > 0.0f); }

    bool setParameter(int index, float v);
    std::string rateText(const OrvExpTable& exp) const;

    float feedback() const { return phaserFeedback; }
    int stages() const { return phaserStages; }
    bool changeWaiting() const { return changePending != 0; }
    float mix() const { return phaserMix; }

    struct Stage {
        double c, s, p;
    };
    const Stage& stage(int i) const { return stageCoeffs[i]; }

private:
    void applyChange(bool requested);
    void design();
    void clearState();
    float mixFor(float dryWet) const;

    float sampleRate = 44100.0f;
    float piOverFs = 0.0f;
    float rangeLow = 93.0f, rangeHigh = 2960.0f, fbAmount = 0.74f, fbOn = 0.0f;
    float phaserFeedback = 0.0f, feedbackPending = 0.0f;
    int32_t phaserStages = 2, stagesPending = 2;
    uint8_t changePending = 0;
    float phaserKnee = 0.5f, phaserMix = 0.5f;

    float shape[2] = {};
    float inGain[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float b0[4] = {}, b1[4] = {}, b2[4] = {}, a1[4] = {}, a2[4] = {};
    float s1[4] = {}, s2[4] = {};
    float loop[4] = {};
    Stage stageCoeffs[kMaxStages] = {};
    double stageState[2][kMaxStages][2] = {};
};
