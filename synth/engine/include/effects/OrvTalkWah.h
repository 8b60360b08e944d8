#pragma once
// Talk Wah: a vowel filter. Three parallel band-pass filters (formants) are
// tuned along a path through four vowel positions by the Mouth parameter and
// summed with fixed weights. Size shifts the first formant by up to ten
// semitones either way; Bright puts a first-difference stage in front of the
// filters (unity gain near 895 Hz at 44.1 kHz, rising 6 dB per octave).
//
// Formants 1 and 2 run as one four-lane state-variable filter (lanes 0, 1 and
// 2, 3), formant 3 in the first two lanes of a second one.

#include <cstdint>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"

class OrvTalkWah {
public:
    static constexpr uint32_t kBit = OrvEffectBit::talkWah;

    OrvRelaxed<float> wahMouth{0.0f};
    OrvRelaxed<uint8_t> wahModWheel{0};  // read by the controller input, not by the filter
    OrvRelaxed<float> wahSize{0.496f};
    OrvRelaxed<uint8_t> wahBright{0};

    // Four vowel positions of three formant pitches each (note numbers).
    float wahVowels[12] = {};
    float wahFormant[3] = {};  // interpolated formant pitches
    float wahShift[3] = {};    // semitones added to them

    // Group A: bright gain, bright switch, w1, w2. Group B: w3, w3, effect
    // level, bypass level.
    EffectRamp wahRamp{2};

    void construct();
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);

    bool setParameter(int index, float v);

    // Centre frequency in Hz of formant i that the filters are heading for.
    float formantHz(int i) const;

private:
    float sampleRate = 44100.0f;
    float wahOmegaScale = 0.0f;
    float wahBrightGain = 0.0f;
    float h[4] = {};
    float band1[4] = {}, low1[4] = {};
    float band2[4] = {}, low2[4] = {};
};
