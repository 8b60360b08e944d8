/*
 * Arithmetic for the values a voice keeps for a note: pitch, level by key, velocity gain, envelope
 * time factors and LFO rates, plus the tuning of the 128 keys. The functions keep no state; tables
 * and parameter columns are passed in.
 */
#include "OrvAudio_VoiceValues.h"

#include <algorithm>
#include <cmath>

namespace OrvControl {

// Alternates around the centre: n = 4 gives 0.5, -0.5, 1.5, -1.5 for u = 0 to 3; n = 3 gives 0, 1,
// -1.
float unisonSpread(int n, int u) {
    if (n % 2 == 0) return (u % 2 == 0) ? static_cast<float>(u / 2) + 0.5f : -static_cast<float>(u / 2) - 0.5f;
    return (u % 2 == 0) ? -static_cast<float>(u / 2) : static_cast<float>((u + 1) / 2);
}

float voiceTargetPitch(float keyTuning, float transpose, float masterTune, float spread, float unisonDetune,
                       float driftOffset, float analogQuality) {
    const float a2 = analogQuality * analogQuality;
    const float pitch = driftOffset * a2 * a2 + keyTuning + transpose + masterTune + spread * unisonDetune;
    return std::clamp(pitch, 0.0f, 127.0f);
}

float keyScaleLevelDb(float pitch, const float* key, const float* level, const float* curve, int stride) {
    // Point 31 is the last one read; a pitch outside the points extends the first or last segment.
    int p = 0;
    while (p < 30 && pitch > key[(p + 1) * stride]) ++p;
    const float k0 = key[p * stride];
    const float k1 = key[(p + 1) * stride];
    const float t = (k1 == k0) ? 0.0f : (pitch - k0) / (k1 - k0);
    const float y0 = level[p * stride];
    const float y1 = level[(p + 1) * stride];
    const float k = curve[(p + 1) * stride];
    // The curve formula is 0/0 at k = 1, hence the straight line. With k = 4, t = 0.5 covers (2 -
    // 1) / 3 of the step.
    if (k > 0.99999f && k < 1.00001f) return y0 + t * (y1 - y0);
    return y0 + (y1 - y0) * (std::pow(k, t) - 1.0f) / (k - 1.0f);
}

float velocityGain(float velocity, float sensitivity, bool negative) {
    const double v = negative ? 127.0 - velocity : velocity;
    return static_cast<float>(std::pow(v * 0.0156, sensitivity * 0.0245));
}

EnvelopeTimeScale envelopeTimeScale(float velocity, float velScaling, float targetPitch, float keyScaling,
                                    const ExpLookup& T) {
    EnvelopeTimeScale s;
    s.velocity = T((velocity - 64.0f) * 9.965784f * velScaling + 1200.0f);
    const float x = (targetPitch - 60.0f) * keyScaling;
    s.key = T(9.965784f * x + 1200.0f);
    // The offset of 1000 lets truncation round negative x correctly: x = -4 gives 999.84, so m =
    // -1 and table position 1140.
    const double m = std::trunc(x / 6.0206 + 1000.5) - 1000.0;
    s.keyPow2 = T(60.0 * m + 1200.0);
    return s;
}

VoiceLfoRate voiceLfoRate(float r, float controlRate, const ExpLookup& T) {
    VoiceLfoRate out;
    out.rate = T(5.0 * r + kNoteToTable) * 128.0f / controlRate;
    // Rounded to the nearest note whose frequency is a power of two Hz.
    const double n = std::trunc((r + 1224.37632) / 12.0 + 0.5);
    const float q = T(5.0 * (12.0 * n - 1224.37632) + kNoteToTable);
    out.octaveHalfHz = 0.5f * q;
    out.octaveIncrement = q / controlRate * 128.0f;
    return out;
}

void buildKeyTuning(float* keyTuning, float stretchFactor, const float* microtuning, int microtuneRoot) {
    for (int k = 0; k < 128; ++k) {
        // Adding 12 keeps keys below the root in 0..11: key 0 with root 9 gives 3.
        const int pc = ((k - microtuneRoot) % 12 + 12) % 12;
        keyTuning[k] = static_cast<float>(k - 60) * stretchFactor + 60.0f + microtuning[pc];
    }
}

} // namespace OrvControl
