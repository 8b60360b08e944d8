// Curves and meters for the editor, computed from the engine's own values so
// that the editor shows what the engine plays: the saturator's transfer
// curve, the filter's response, operator and LFO waveforms, the input and
// output meters and the level of one operator of the voice played last.
//
// A curve is one int32 per horizontal pixel: the vertical pixel position in
// a plot `height` pixels high, or -1 where the point lies outside the plot.
// Meters are 0..1 on a scale of 1 + dB/60.
//
// All of it runs on the GUI thread and reads the members without locks; a
// value that changes meanwhile shows at the next refresh.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "OrvAudio.h"
#include "OrvAudio_VoiceValues.h"

namespace {

constexpr float kNoiseScale = 1.0f / 2147483648.0f;  // a 32-bit register as -1..1

// The meter mapping of a value on the 1 + dB/60 scale: below about -80 dB
// nothing, from there to -60 dB a minimal bar, above that the value itself.
float meterValue(float v) {
    if (!(v >= -0.33f)) return 0.0f;
    if (v < 0.0f) return 0.05f;
    return std::min(v, 1.0f);
}

} // namespace

float OrvAudio::keyScaleGain(int32_t op, float keyPosition) const {
    const int32_t k = std::clamp(op, 0, 7);
    float level = OrvControl::keyScaleLevelDb(keyPosition, &keyScaleKey[0][k], &keyScaleLevel[0][k],
                                              &keyScaleCurve[0][k], 8);
    // Z's levels are semitones of its cutoff.
    if (k == 7) level *= 0.5017167f;
    float g = lookupTrunc(1200.0 + 9.965784 * level);
    if (k < 6) g *= opWaveSign[k];
    return g;
}

namespace {
const OrvAudioParamBlock& editedCorner(const OrvAudio& a) {
    IOrvAudioEditBuffer* eb = a.owner ? a.owner->getEditBuffer() : nullptr;
    const int32_t c = eb ? std::clamp(eb->getEditCorner(), 0, 3) : 0;
    return a.cornerParams[c];
}
}  // namespace

void OrvAudio::getSaturationCurve(int32_t* out, int32_t count, int32_t height) {
    if (!out || count <= 0) return;
    const ParamBlock& b = editedCorner(*this);
    const float g = lookupTrunc(1200.0 + 9.965784 * b.satGain);
    const float l = lookupTrunc(1200.0 + 9.965784 * b.satLevel);
    const float a = lookupTrunc(1200.0 + 9.965784 * b.satAsymmetry);
    // The saturator's coefficients: a parabola that flattens at the limits.
    const float upper = 2.0f * l / g;
    const float lower = -2.0f * l * a / g;
    const float qUp = -0.5f * g / upper;
    const float qDown = -0.5f * g / lower;
    for (int32_t i = 0; i < count; ++i) {
        // One sine cycle, starting at 0 and going negative first.
        const double s = std::sin(2.0 * std::numbers::pi * i / count - std::numbers::pi);
        const float x = std::clamp(static_cast<float>(s), lower, upper);
        const float y = x * (g + (x < 0.0f ? qDown : qUp) * x);
        const float w = (0.35f * y + 1.0f) * 0.5f * static_cast<float>(height);
        out[i] = (w >= 0.0f && w < static_cast<float>(height)) ? static_cast<int32_t>(w) : -1;
    }
}

void OrvAudio::getFilterResponse(int32_t* out, int32_t count, int32_t height) {
    if (!out || count <= 0) return;
    using C = std::complex<float>;
    const ParamBlock& b = editedCorner(*this);
    const auto gain = [this](double d) { return lookupTrunc(1200.0 + 9.965784 * d); };

    // Coefficients of the two state-variable filters for key 60 with the
    // envelope fully open.
    const float d[2] = {2.0f - 2.0f * b.filter1Resonance, 2.0f - 2.0f * b.filter2Resonance};
    const float spread = gain(b.filterSpread);
    const float bias = std::clamp(0.3f * (spread - 1.0f), 0.0f, 0.1f);
    const float g1 = std::sqrt(std::max(d[0] + bias, 0.0f));
    const float g2 = (1.0f - b.filterSerial) * std::sqrt(std::max(d[1] + bias, 0.0f));
    const float w = 6.283f / sampleRate * lookupTrunc(1381.8816 + 5.0 * b.filterCutoff);
    const float k = keyScaleGain(7, 60.0f) * gain(b.filterEnvAmount) * 0.1f;
    const float f[2] = {w * k, w * k * spread};
    float low[2], band[2], high[2];
    const float modes[2] = {b.filter1Mode, b.filter2Mode};
    for (int n = 0; n < 2; ++n) {
        const float m = modes[n];
        if (m < 1.0f) {
            low[n] = 1.0f - m, band[n] = m, high[n] = 0.0f;
        } else {
            low[n] = 0.0f, band[n] = 2.0f - m, high[n] = m - 1.0f;
        }
    }
    const float r = b.filterSerial, mix = b.filterMix;

    // Twice the points are computed, every odd one is drawn. The cutoff
    // enters at a tenth and so do the frequencies: the plot shows 20 Hz to
    // about 15 kHz at the real cutoff, free of the bend the sampling rate
    // would add near its Nyquist limit.
    const int32_t points = 2 * count;
    for (int32_t i = 1; i < points; i += 2) {
        const float hz = gain(6.0 + 57.5 * i / points);
        const float angle = -2.0f * std::numbers::pi_v<float> * hz / sampleRate;
        const C z = std::polar(1.0f, angle);
        const C A = 1.0f / (1.0f - z);
        C N[2], D[2];
        for (int n = 0; n < 2; ++n) {
            const C c = f[n] * A;
            const C bz = c * z;
            D[n] = 1.0f + bz * (d[n] + c);
            N[n] = high[n] + c * (band[n] + low[n] * c);
        }
        const C h1 = g1 * N[0] / D[0];
        const C h2 = N[1] / D[1];
        const C H = mix * g2 * h2 + h1 * (mix * r * z * h2 + (1.0f - mix));
        const float v = (std::log(std::abs(H)) * 0.1086f + 0.7f) * static_cast<float>(height);
        int32_t y = v >= 1.0f ? static_cast<int32_t>(std::min(v, 1e9f)) : 0;
        out[(i - 1) / 2] = std::min(y, std::max(height - 1, 0));
    }
}

void OrvAudio::getWaveformCurve(int32_t* out, int32_t wave, int32_t count, int32_t height, int32_t source,
                                uint8_t flip) {
    if (!out || count <= 0) return;
    const bool lfo = source == 1 || source == 2;
    const float sign = lfo ? -lfoSign[source - 1] : 1.0f;
    const float span = static_cast<float>(height - 1) * 0.5f;
    const auto place = [&](int32_t y) { return flip ? height - 1 - y : y; };

    if (lfo && lfoWave[source - 1] == kLfoWaves - 1) {
        // Sample and hold: four random steps from the noise source's shift
        // register with a fixed start, the same four every time. A plot of
        // fewer than four points gets one step per point.
        const int32_t step = std::max(count / 4, 1);
        uint32_t reg = 1234567890u;
        int32_t y = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (i % step == 0) {
                reg = (reg << 1) | (((reg >> 31) ^ (reg >> 6)) & 1u);
                const float g = static_cast<float>(static_cast<int32_t>(reg)) * kNoiseScale;
                y = static_cast<int32_t>((1.0f + g) * span);
            }
            out[i] = place(y);
        }
        return;
    }

    const float* table = waveTable(wave);
    for (int32_t i = 0; i < count; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(count) * kWavePoints;
        const int32_t p = std::min(static_cast<int32_t>(u), kWavePoints - 1);
        const float v = table[2 * p] + (u - static_cast<float>(p)) * table[2 * p + 1];
        // 1/1.05 leaves a margin of 5 % above and below.
        const int32_t y = static_cast<int32_t>((v * sign * 0.952381f + 1.0f) * span);
        out[i] = place(y);
    }
}

float OrvAudio::getInputMeter() const {
    const float e = inputEnvelope;
    if (!(e > 0.0f)) return 0.0f;
    return meterValue(std::log(e) * 0.14476f + 1.0f);
}

void OrvAudio::getMeterLevels(float& left, float& right) {
    // The peaks are squared amplitudes, hence half the factor of the input.
    left = meterValue(std::log(outPeak[0]) * 0.07238f + 1.0f);
    right = std::max(meterValue(std::log(outPeak[1]) * 0.07238f + 1.0f), 0.0f);
    // Each reading shows the peak since the previous one.
    meterResetRequest = 1;
}

void OrvAudio::getOutputPeaks(float& left, float& right) const {
    left = outPeak[0];
    right = outPeak[1];
}

void OrvAudio::getOperatorLevel(int32_t op, float& out) const {
    out = 0.0f;
    const int32_t n = displayVoice;
    if (op < 0 || op > 8 || n < 0 || n >= activeVoices || n >= kMaxVoices) return;
    const Voice& v = voices[n];
    float level;
    if (op == 8) level = 0.5f + v.pitchEnvLevel * v.pitchEnvDepth / 24.0f;  // the middle is no pitch change
    else if (!((v.envActiveMask >> op) & 1)) level = 0.0f;
    else level = op == 7 ? v.amp[7] / 16.0f : v.amp[op];
    out = std::clamp(level, 0.0f, 1.0f);
}
