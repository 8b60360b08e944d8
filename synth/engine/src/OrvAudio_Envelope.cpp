/*
 * Turns a segment's time, levels and curve into a step count and the mul/add pair that voiceStep
 * applies once per control step. For a release, startEnvelopeSegment first shortens the time with
 * remainingShare. It then plans the segment and stores the result in the voice.
 */
#include "OrvAudioEnvelope.h"

#include <cmath>

namespace OrvAudioDetail {

// Needs from and to to differ. With c = 0.25 from 0 to 1, level 2/3 is reached at half time, so
// the share is 0.5.
double remainingShare(double c, double g, double from, double to) {
    if (c >= 1.0) return (g - to) / (from - to);
    return 1.0 - std::log((c - 1.0) * (g - from) / (to - from) + 1.0) / std::log(c);
}

EnvelopeSegment planEnvelopeSegment(double seconds, float controlRate, float& stepFrac, double from, double to,
                                    double curve) {
    double n = seconds * controlRate - stepFrac;
    if (!(n > 0.0)) n = 0.0;
    const double rounded = std::floor(n + 0.5);
    // Carries the rounding error into the next segment: 10.4 steps run as 10 and leave -0.4, so
    // another 10.4 counts as 10.8 and runs as 11.
    stepFrac = static_cast<float>(rounded - n);
    int32_t steps = rounded > 65535.0 ? 65535 : static_cast<int32_t>(rounded);
    // A stored 0 would wrap in the countdown and last 65536 steps.
    if (steps == 0) steps = 1;

    double mul, add;
    if (curve > 0.99999 && curve < 1.00001) {
        mul = 1.0;
        add = (to - from) / steps;
    } else {
        // Keep the geometric step finite for levels far from 1.
        double e = curve * from;
        if (e > 1000.0) curve = 1000.0 / from;
        else if (e < -1000.0) curve = -1000.0 / from;
        e = curve * from;
        mul = std::pow(curve, 1.0 / steps);
        // mul to the power of steps equals curve, so the recurrence lands on `to` at the last
        // step.
        add = (to - e) / (1.0 - curve) * (1.0 - mul);
    }
    if (add > -1e-30 && add < 1e-30) add = 0.0;
    return {steps, static_cast<float>(mul), static_cast<float>(add)};
}

void storeEnvelopeSegment(OrvAudio::Voice& v, int32_t k, const EnvelopeSegment& s) {
    // Counters are 16-bit and count down modulo 65536.
    const int16_t steps = static_cast<int16_t>(static_cast<uint16_t>(s.steps));
    if (k == OrvAudio::kPitchEnvelope) {
        v.pitchEnvMul = s.mul;
        v.pitchEnvAdd = s.add;
        v.pitchEnvSteps = steps;
    } else {
        v.envMul[k] = s.mul;
        v.envAdd[k] = s.add;
        v.envSteps[k] = steps;
    }
}

}  // namespace OrvAudioDetail
