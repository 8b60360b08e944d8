#pragma once
// Tremolo: a pulse-shaped amplitude modulator. The LFO splits each cycle
// into a "high" part, where the gain rises towards 1 with the attack time,
// and a "low" part, where it falls towards 1 - intensity with the decay time;
// the pulse width sets the split (high for 10 % of the cycle at width 0, 50 %
// at 0.5, 90 % at 1). With stereo panning the left channel gets the mirrored
// gain, so the sound moves between the sides.

#include <cstdint>
#include <string>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"
#include "effects/SyncHelper_DSP.h"

class OrvTremolo {
public:
    static constexpr uint32_t kBit = OrvEffectBit::tremolo;

    OrvRelaxed<float> tremoloRate{0.0f};        // Hz
    OrvRelaxed<float> tremoloIntensity{0.0f};
    OrvRelaxed<uint8_t> tremoloSync{0};
    OrvRelaxed<uint8_t> tremoloStereo{0};
    OrvRelaxed<float> tremoloPulseWidth{0.0f};
    OrvRelaxed<float> tremoloAttack{0.0f};      // corner factor relative to the rate
    OrvRelaxed<float> tremoloDecay{0.0f};

    ZV::DSP::SyncHelper tremoloLfo;
    // Lane 0 bypass level, lane 1 effect level.
    EffectRamp tremoloRamp{1};

    void construct();
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);
    // Lamp value in the control tick while the effect is active.
    float lamp();

    bool setParameter(int index, float v, const OrvExpTable& exp);
    std::string rateText(const OrvExpTable& exp) const;

    float gain() const { return tremoloGain; }

private:
    void computeCoefficients();

    float tremoloMaxCoeff = 0.0f;
    float tremoloOmega = 0.0f;
    float tremoloThreshold = 0.0f;
    float tremoloLow = 0.0f;
    uint8_t tremoloStereoOn = 0;
    float tremoloAttackCoeff = 0.0f;
    float tremoloDecayCoeff = 0.0f;
    float tremoloGain = 0.0f;
};
