#pragma once
// Overdrive: the first effect of the chain, a distortion pedal.
//
// The signal is high-passed twice (a fixed 20.6 Hz coupling stage, then the
// Bass stage, 5.9 kHz at Bass 0 down to 58 Hz at Bass 1), multiplied by the
// drive gain (46 at Drive 0, 460 at Drive 1, so even Drive 0 saturates strong
// signals) and shaped by a soft-clipping curve at four times the sample rate.
// A drive-dependent low-pass tames the fizz, the clean output of the 20.6 Hz
// stage is blended in at +7 dB (it keeps the low end that Bass removed from
// the distorted part), and a Tone low-pass and a 4.6 Hz DC blocker finish it.
//
// Both channels run side by side; the ramp moves drive gain, volume and the
// bypass level.

#include <cstdint>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"
#include "effects/OrvShaping.h"

class OrvOverdrive {
public:
    static constexpr uint32_t kBit = OrvEffectBit::overdrive;

    OrvRelaxed<float> odDrive{0.5f};
    OrvRelaxed<float> odTone{0.5f};
    OrvRelaxed<float> odBass{0.5f};
    OrvRelaxed<float> odVolume{0.5f};

    // Lane 0 drive gain G, lane 1 output volume, lane 2 bypass level.
    EffectRamp odRamp{1};

    void construct();
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);
    // Lamp value in the control tick while the effect is active: lights with
    // the level of the driven signal.
    float lamp() const;

    bool setParameter(int index, float v);

    // Filter coefficients of the last update: drive low-pass, tone low-pass
    // and bass high-pass.
    float driveLowPass() const { return c1; }
    float toneLowPass() const { return c2; }
    float bassHighPass() const { return cB; }

private:
    void clearState();

    float odOmega = 0.0f;
    float odGainScale = 8.0f;
    float odLampScale = 0.016212711f;
    float odCleanGain = 2.2387211f;
    const OrvShapeEntry* odShapeTable = nullptr;
    const OrvOversampling* weights = nullptr;

    float k20 = 0.0f, k46 = 0.0f, k8 = 0.0f;  // fixed one-pole coefficients
    float c1 = 0.0f, c2 = 0.0f, cB = 0.0f;    // from the parameters

    // Per channel (0 left, 1 right).
    float highState[2] = {};   // 20.6 Hz stage
    float bassState[2] = {};   // Bass stage
    float highOut[2] = {};     // last output of the 20.6 Hz stage
    float history[2][4] = {};  // u(n) .. u(n-3)
    float shaped[2][16] = {};  // newest first
    float lampLevel[2] = {};
    float driveLow[2] = {};
    float tone[2] = {};
    float dcState[2] = {};
    float clean[2][3] = {};    // 20.6 Hz stage output of the last three samples
};
