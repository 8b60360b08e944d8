/*
 * Applies the easy-edit offsets to stored program values: each function takes the stored number
 * and the `easy` array and returns the value to use, leaving the program untouched. An offset of 0
 * keeps the stored value, apart from range limits. LFO level, velocity and envelope edits first
 * look up the carrier mask, since operators that reach the output follow other edits than
 * modulators do.
 */
#include "OrvAudio_EasyEdit.h"

#include <algorithm>
#include <cmath>

namespace OrvControl {

namespace {
float squared(float x) { return x * x; }
}

float fmAmount(float cell, const float* easy) {
    return std::min(1.0f, cell * squared(1.0f + easy[kEasyBrightness]));
}

float outAmount(float cell, const float* easy) {
    return std::min(1.0f, cell * squared(1.0f + easy[kEasyVolume]));
}

float offsetWithDetune(float offsetHz, const float* easy) {
    if (offsetHz < 30.0f) return offsetHz * squared(1.0f + easy[kEasyDetune]);
    return offsetHz;
}

// A centred cell has no side of its own, so firstPanSide decides which way widening moves it. With
// cell 0.7 and width 0.4, the distance 0.2 grows to 0.4 and the result is 0.9.
float panPosition(float cell, float firstPanSide, const float* easy) {
    float side;
    float distance;
    if (cell == 0.5f) {
        side = firstPanSide;
        distance = 0.0f;
    } else if (cell > 0.5f) {
        side = 1.0f;
        distance = cell - 0.5f;
    } else {
        side = -1.0f;
        distance = 0.5f - cell;
    }
    const float w = std::clamp(distance + 0.5f * easy[kEasyStereoWidth], 0.0f, 0.5f);
    return 0.5f + side * w;
}

float easyLfoRate(float rate, const float* easy) {
    return std::clamp(rate + 20.0f * easy[kEasyLfoRate], -88.0f, 32.0f);
}

float lfoModAmount(float amount, int target, bool withOffset, int carrierMask, const float* easy) {
    if (target >= kTargetZ) {
        // Pitch (vibrato) and filter cutoff (timbre) amounts are semitones.
        const float a = easy[target == kTargetPitch ? kEasyLfoVibrato : kEasyLfoTimbre];
        // The offset brings in modulation even where the stored amount is 0: a = 0.5 gives -0.5,
        // then -0.75 semitones after the scaling.
        if (withOffset && a > 0.0f) amount -= a;
        amount *= a + 1.0f;
        return std::clamp(amount, -24.0f, 24.0f);
    }
    // Level amounts: carriers follow the tremolo edit, modulators the timbre edit.
    const float a = easy[isCarrier(carrierMask, target) ? kEasyLfoTremolo : kEasyLfoTimbre];
    if (withOffset && a > 0.0f) amount += 0.5f * a;
    amount *= a + 1.0f;
    return std::clamp(amount, -0.9801f, 1.0f);
}

float velocitySensitivity(float setting, int op, int carrierMask, const float* easy, bool& negative) {
    negative = setting < 0.0f;
    const float edit = easy[isCarrier(carrierMask, op) ? kEasyVolumeVelSens : kEasyTimbreVelSens];
    return std::clamp(std::fabs(setting) + 100.0f * edit, 0.0f, 100.0f);
}

float easyEnvelopeLevel(float storedLevel, const EnvelopePointView& at, int carrierMask, const float* easy) {
    if (at.envelope >= kTargetPitch) return storedLevel;
    const bool carrier = isCarrier(carrierMask, at.envelope);
    float r = storedLevel;
    if (at.peakPoint < at.point && at.point <= at.sustainPoint) {
        const float c = easy[carrier ? kEasyVolumeSustain : kEasyTimbreSustain];
        // A positive edit moves the level towards 1, a negative one towards 0: 0.4 becomes 0.7 at
        // c = 0.5 and 0.2 at c = -0.5.
        r = c >= 0.0f ? c + (1.0f - c) * r : r * (1.0f + c);
    }
    if (!carrier) {
        const float e = easy[kEasyTimbreEnvAmount];
        // Level 1 stays at 1 whatever e is, and lower levels move: at e = 0.5, 0.6 drops to 0.4.
        r = (1.0f + e) * r - e;
    }
    return std::clamp(r, 0.0f, 1.0f);
}

float easyEnvelopeTime(float storedSeconds, const EnvelopePointView& at, int carrierMask, const float* easy,
                       const ExpLookup& T) {
    if (at.envelope >= kTargetPitch) return storedSeconds;
    const bool carrier = isCarrier(carrierMask, at.envelope);
    int edit;
    if (at.point <= at.peakPoint)
        edit = carrier ? kEasyVolumeAttack : kEasyTimbreAttack;
    else if (at.point <= at.sustainPoint)
        edit = carrier ? kEasyVolumeDecay : kEasyTimbreDecay;
    else
        edit = carrier ? kEasyVolumeRelease : kEasyTimbreRelease;
    const float c = easy[edit];
    float t = storedSeconds;
    // Scaling alone could not lengthen a stored time of 0; at c = 1 it becomes 0.01 s x 100 = 1 s.
    if (c > 0.0f) t += 0.01f * c;
    // T(1200 + 40 c x 9.965784) is 10^(2c): 0.01 to 100 times.
    return t * T(40.0f * c * 9.965784f + 1200.0f);
}

} // namespace OrvControl
