// Spectrum and waveform of the current sound for the editor.
//
// One voice of the current program is rendered offline at middle C
// (261.63 Hz) without envelopes, LFOs, controllers or audio input, from the
// control values the engine already derived (the matrix targets, the
// oscillators' ratios and tables, the saturator and filter coefficients).
// The samples give a waveform of two periods and, through a fast Fourier
// transform without window (the buffer holds whole periods), a magnitude
// spectrum. Everything starts from fixed values, the noise included, so the
// same program always gives the same picture; the engine's voices and noise
// source are not touched.
//
// GUI thread only. The transform tables are built once, for 2048 points,
// and smaller transforms read them with a stride.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "OrvAudio.h"

namespace {

constexpr double kMiddleC = 261.63;
constexpr int kMaxBits = 11;  // 2048 points

// The largest power of two from 4 to 2048 that is not above n.
int32_t transformSize(int32_t n) {
    int32_t size = 4;
    while (size * 2 <= n && size < OrvAudio::kSpectrumMaxSize) size *= 2;
    return size;
}

int32_t bitsOf(int32_t n) {
    int32_t b = 0;
    while ((1 << b) < n) ++b;
    return b;
}

} // namespace

void OrvAudio::prepareSpectrumTables(int32_t) {
    if (spectrumTableSize == kSpectrumMaxSize) return;
    const int32_t n = kSpectrumMaxSize;
    for (int32_t m = 0; m < n / 2; ++m) {
        const double angle = 2.0 * std::numbers::pi * m / n;
        spectrumTwiddle[2 * m] = static_cast<float>(std::cos(angle));
        spectrumTwiddle[2 * m + 1] = static_cast<float>(std::sin(angle));
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t r = 0;
        for (int b = 0; b < kMaxBits; ++b)
            if (i & (1 << b)) r |= 1 << (kMaxBits - 1 - b);
        spectrumBitReverse[i] = static_cast<int16_t>(r);
    }
    spectrumTableSize = n;
}

void OrvAudio::transformSpectrum(int32_t n) {
    prepareSpectrumTables(n);
    float* x = spectrumWork;
    const int32_t shift = kMaxBits - bitsOf(n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = spectrumBitReverse[i] >> shift;
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
    }
    for (int32_t len = 2; len <= n; len *= 2) {
        const int32_t half = len / 2;
        const int32_t stride = kSpectrumMaxSize / len;
        for (int32_t start = 0; start < n; start += len) {
            for (int32_t k = 0; k < half; ++k) {
                const float wr = spectrumTwiddle[2 * k * stride];
                const float wi = -spectrumTwiddle[2 * k * stride + 1];
                float* a = x + 2 * (start + k);
                float* b = x + 2 * (start + k + half);
                const float tr = b[0] * wr - b[1] * wi;
                const float ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

void OrvAudio::analyseSpectrumAndWave(int32_t* spectrum, int32_t bars, int32_t spectrumHeight, int32_t* wave,
                                      int32_t points, int32_t waveHeight, int32_t periods, int32_t samples) {
    // The editor asks for whole periods in at most 2048 samples; anything
    // else is brought into that frame instead of running past the buffers.
    const int32_t N = transformSize(samples);
    const int32_t P = std::max(periods, 1);
    const auto gain = [this](double d) { return lookupTrunc(1200.0 + 9.965784 * d); };

    // 1. Key-scaling levels at key 60.
    float L[8];
    for (int k = 0; k < 8; ++k) L[k] = keyScaleGain(k, 60.0f);

    // 2.-4. Oscillators: start phases, increments, tables.
    float phase[6], inc[6];
    const float* table[6];
    const double c = 128.0 * P / (N * kMiddleC);
    for (int k = 0; k < 6; ++k) {
        const bool fixedPhase = opKeySync[k] && mixedParams.opRatio[k] == 0.0f && mixedParams.opOffset[k] <= 0.0f;
        phase[k] = fixedPhase ? 128.0f * std::min(1.0f, -0.01f * mixedParams.opOffset[k]) : 0.0f;
        const double step = (opRatioCtl[k] * kMiddleC + opOffsetCtl[k]) * c;
        inc[k] = step > 0.0 ? static_cast<float>(step) : 0.0f;
        const int32_t offset = std::clamp(opWaveOffset[k], 0, (kWaveTableCount - 1) * kWaveTableFloats);
        table[k] = waveTables + offset;
    }

    // 5. Filter cutoffs of channel Z2; the key-scaled level stands in for
    // the amplitude the voice would give Z.
    const float gZ = gain(mixedParams.filterEnvAmount) * L[7];
    const float f2 = std::min(zCutoffScale[2] * gZ, zCutoffMax[2]);
    const float f3 = std::min(zCutoffScale[3] * gZ, zCutoffMax[3]);

    // 6. Rendering.
    const bool runX = saturatorActive != 0, runZ = filterActive != 0;
    static constexpr int kDest[] = {0, 1, 2, 3, 4, 5, ColZ2, ColOutL, ColOutR, ColX};
    float sum[kMatrixColumns] = {};
    float low2 = 0, band2 = 0, low3 = 0, band3 = 0, o3Prev = 0;
    uint32_t reg = 0x55555555u;
    float noiseLowA = 0, noiseBandA = 0;
    float maximum = 0, minimum = 0;
    for (int32_t n = 0; n < N; ++n) {
        reg = (reg << 1) | (((reg >> 31) ^ (reg >> 6)) & 1u);
        const float white = (reg & 2u) ? 1.0f : -1.0f;
        noiseBandA += noiseCoef * (white - noiseLowA - noiseDamping * noiseBandA);
        noiseLowA += noiseCoef * noiseBandA;
        const float noise = noiseLowA * noiseGain;

        for (int k = 0; k < 6; ++k) {
            phase[k] += inc[k];
            if (phase[k] >= 128.0f) phase[k] -= 128.0f;
        }

        float sX = 0.0f;
        if (runX) {
            const float x = std::clamp(sum[ColX] + noise, satLower, satUpper);
            const float q = x >= 0.0f ? satQuad : satQuad + satQuadNeg;
            sX = x * (q * x + satLinear) * L[6];
        }
        float s[6];
        for (int k = 0; k < 6; ++k) {
            const float p = phase[k] + sum[k];
            const float fl = std::isfinite(p) ? std::floor(p) : 0.0f;
            const float t = std::isfinite(p) ? p - fl : 0.0f;
            const int32_t i = static_cast<int32_t>(static_cast<int64_t>(std::fmod(fl, 128.0f)) & 127);
            s[k] = (table[k][2 * i] + table[k][2 * i + 1] * t) * L[k];
        }
        float sZ = 0.0f;
        if (runZ) {
            const float u = sum[ColZ2];
            const float high2 = u * zInGain[2] + o3Prev * zFeedback[2] - zDamping[2] * band2 - low2;
            const float high3 = u * zInGain[3] - zDamping[3] * band3 - low3;
            band2 += f2 * high2;
            low2 += 1e-12f + f2 * band2;
            band3 += f3 * high3;
            low3 += 1e-12f + f3 * band3;
            const float o2 = zLowMix[2] * low2 + zBandMix[2] * band2 + zHighMix[2] * high2;
            const float o3 = zLowMix[3] * low3 + zBandMix[3] * band3 + zHighMix[3] * high3;
            sZ = zOutGain[2] * o2 + zOutGain[3] * o3;
            o3Prev = o3;
        }
        // The matrix targets, not the values the render is still gliding.
        for (int j : kDest) {
            float v = 0.0f;
            for (int k = 0; k < 6; ++k) v += s[k] * matrixTarget[k][j];
            if (runX) v += sX * matrixTarget[RowX][j];
            if (runZ) v += sZ * matrixTarget[RowZ2][j];
            sum[j] = v;
        }
        const float sample = sum[ColOutL] + sum[ColOutR];
        spectrumWork[2 * n] = sample;
        spectrumWork[2 * n + 1] = 0.0f;
        if (sample > maximum) maximum = sample;
        else if (sample < minimum) minimum = sample;
    }

    // 7. Waveform: two periods across the points, scaled to fit both halves.
    if (wave && points > 0) {
        const int32_t h = waveHeight / 2;
        const float up = maximum >= 0.0001f ? static_cast<float>(waveHeight - h - 1) / maximum : 0.0f;
        const float down = minimum <= -0.0001f ? static_cast<float>(-h) / minimum : 0.0f;
        const float scale = (up != 0.0f && down != 0.0f) ? std::min(up, down) : (up != 0.0f ? up : down);
        const int32_t step = 2 * N / P;
        const auto sampleAt = [&](int32_t j) { return spectrumWork[2 * std::min(j, N - 1)]; };
        for (int32_t i = 0; i < points; ++i) {
            const double t = static_cast<double>(i) * step / points;
            const int32_t j = static_cast<int32_t>(std::floor(t));
            const float a = static_cast<float>(t - j);
            const float value = (1.0f - a) * sampleAt(j) + a * sampleAt(j + 1);
            const int32_t y = static_cast<int32_t>(std::lround(value * scale)) + h;
            wave[i] = (y < 0 || y >= waveHeight) ? -1 : y;
        }
    }

    // 8. Spectrum: power per bin on 40 dB of the plot height.
    if (spectrum && bars > 0) {
        transformSpectrum(N);
        const float norm = 4.0f / static_cast<float>(P);
        for (int32_t k = 0; k < bars; ++k) {
            if (k >= N) {
                spectrum[k] = 0;
                continue;
            }
            const float re = norm * spectrumWork[2 * k], im = norm * spectrumWork[2 * k + 1];
            float p = re * re + im * im;
            if (p == 0.0f) p = 1e-7f;
            const float v = std::log(p) * (static_cast<float>(spectrumHeight) * 0.1085725f);
            const int32_t bar = std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)) : 0;
            spectrum[k] = std::clamp(bar, 0, std::max(spectrumHeight - 1, 0));
        }
    }
}
