/*
 * Derives routing facts and render gains from the program's modulation matrix. The path sums tell
 * which operators are carriers and whether the input is heard, and operatorActivity decides
 * whether In, X and Z run. computeMatrixTargets expands the program cells into the engine matrix,
 * where Z has one row per filter channel, and folds bypassed units into the remaining paths.
 * computeMatrixRamp then needs those finished targets to set the glide.
 */
#include "OrvAudio_Matrix.h"

#include "OrvAudio_EasyEdit.h"

#include <cmath>

namespace OrvControl {

// Gains from X and Z to the output, directly or through each other. xOut comes first because zOut
// uses it: with X to Z at 0.5 and Z to output at 1, xOut is 0.5.
CarrierPaths carrierPaths(const ProgMatrix& M) {
    CarrierPaths p;
    p.xOut = M[kX][kColZ] * M[kZ][kColOut] + M[kX][kColOut];
    p.zOut = M[kZ][kColX] * p.xOut + M[kZ][kColOut];
    return p;
}

int32_t carrierMask(const ProgMatrix& M) {
    const CarrierPaths p = carrierPaths(M);
    int32_t mask = 0;
    for (int n = kA; n <= kF; ++n)
        if (M[n][kColX] * p.xOut + M[n][kColOut] + M[n][kColZ] * p.zOut != 0.0f) mask |= 1 << n;
    // Z takes bit 8, not 7, so bit 7 stays clear and the filter envelope, index 7, never keeps a
    // voice alive in holdEnvelope; waitForRingOut tests bit 8 instead.
    if (p.xOut != 0.0f) mask |= 1 << 6;
    if (p.zOut != 0.0f) mask |= 1 << 8;
    return mask;
}

float inputToOutput(const ProgMatrix& M) {
    const CarrierPaths p = carrierPaths(M);
    return M[kIn][kColX] * p.xOut + M[kIn][kColOut] + M[kIn][kColZ] * p.zOut;
}

// A unit runs only if it is switched on and feeds something; for X and Z, feeding themselves does
// not count. A bypassed X or Z is inactive because computeMatrixTargets turns it into plain gains.
Activity operatorActivity(const ProgMatrix& M, const float* opOn, bool saturatorBypass, bool filterBypass) {
    Activity a;
    float inSum = 0.0f;
    for (int c = 0; c <= kColOut; ++c) inSum += M[kIn][c];
    a.input = opOn[kIn] != 0.0f && inSum > 0.0f;

    float xSum = M[kX][kColIn];
    for (int c = 0; c <= kColOut; ++c)
        if (c != kColX) xSum += M[kX][c];
    a.saturator = opOn[kX] != 0.0f && xSum > 0.0f && !saturatorBypass;

    float zSum = M[kZ][kColIn];
    for (int c = 0; c <= kColOut; ++c)
        if (c != kColZ) zSum += M[kZ][c];
    a.filter = opOn[kZ] != 0.0f && zSum > 0.0f && !filterBypass;
    return a;
}

namespace {
// Engine row of a program row, and back; Z feeds both filter channels.
constexpr int kEngRowOf[kProgRows] = {0, 1, 2, 3, 4, 5, kRowX, kRowZ1, kRowIn};
} // namespace

void computeMatrixTargets(const ProgMatrix& M, const MatrixSettings& s, EngMatrix& T) {
    const float* easy = s.easy;
    for (int r = 0; r < kEngRows; ++r)
        for (int c = 0; c < kEngCols; ++c) T[r][c] = 0.0f;

    // Phase modulation of A..F.
    for (int d = kA; d <= kF; ++d) {
        for (int r = kA; r <= kF; ++r) {
            double v = static_cast<double>(fmAmount(M[r][d], easy)) * kFmDepth;
            if (r == d) v *= kSelfFeedback;
            T[r][d] = static_cast<float>(v);
        }
        T[kRowX][d] = static_cast<float>(fmAmount(M[kX][d], easy) * kFmDepth);
        // Both channels get the full cell: the pan split gives them shares p and 1 - p, which add
        // up to the whole signal again.
        T[kRowZ1][d] = T[kRowZ2][d] = static_cast<float>(fmAmount(M[kZ][d], easy) * kFmDepth);
        T[kRowIn][d] = static_cast<float>(fmAmount(M[kIn][d], easy) * kFmDepth);
    }

    // Filter inputs, outputs, input delay and saturator input, with the pan
    // split between the two filter channels.
    const double sr = s.sampleRate;
    for (int r = 0; r < kProgRows; ++r) {
        const float p = panPosition(M[r][kColPan], s.firstPanSide[r], easy);
        if (r == kZ) {
            // Doubled to make up for the split at the filter inputs. A centred signal enters each
            // channel at 0.5 and leaves at 2 x 0.5 = 1, so each side gets 0.5, as on a direct path
            // to the output.
            const float zOut = 2.0f * outAmount(M[kZ][kColOut], easy);
            // Seconds times sample rate gives samples: a full cell at 48000 Hz is about 101.4.
            const float delay = static_cast<float>(fmAmount(M[kZ][kColIn], easy) * 0.0021135 * sr);
            T[kRowZ1][kOutL] = zOut * (1.0f - p);
            T[kRowZ2][kOutR] = zOut * p;
            T[kRowZ1][kToDelay] = T[kRowZ2][kToDelay] = delay;
            T[kRowZ1][kToX] = T[kRowZ2][kToX] = M[kZ][kColX];
            continue;
        }
        const int R = kEngRowOf[r];
        const float out = outAmount(M[r][kColOut], easy);
        T[R][kToZ1] = (1.0f - p) * M[r][kColZ];
        T[R][kToZ2] = p * M[r][kColZ];
        T[R][kOutL] = out * (1.0f - p);
        T[R][kOutR] = out * p;
        const double delayScale = (r == kIn) ? 0.000959884068 : 0.0021135;
        T[R][kToDelay] = static_cast<float>(fmAmount(M[r][kColIn], easy) * delayScale * sr);
        T[R][kToX] = (r == kX) ? 0.0f : M[r][kColX];
    }

    // With the filter bypassed, what would enter Z reaches X directly.
    if (s.filterBypass) {
        // Must come before the saturator fold, which reads kToX and would otherwise miss signals
        // that reach X through Z. The Z rows already hold their own gain to X.
        for (int R = 0; R < kEngRows; ++R) {
            if (R == kRowZ1 || R == kRowZ2) continue;
            T[R][kToX] += (T[R][kToZ1] + T[R][kToZ2]) * M[kZ][kColX];
        }
    }

    // Saturator bypass: X becomes a plain wire.
    if (s.saturatorBypass) {
        for (int R = 0; R < kEngRows; ++R) {
            if (R == kRowX) continue;
            // Gains in series multiply: 0.5 into X and 0.4 from X to the left output add 0.2 to
            // the row's direct left gain.
            for (int c = 0; c <= kToDelay; ++c) T[R][c] += T[R][kToX] * T[kRowX][c];
        }
    }

    // Filter bypass: Z becomes a plain wire on both channels.
    if (s.filterBypass) {
        static constexpr int kRows[] = {0, 1, 2, 3, 4, 5, kRowX, kRowIn};
        // kToX is left out because the path through Z to X was already added above; listing it
        // would count that path twice.
        static constexpr int kCols[] = {0, 1, 2, 3, 4, 5, kOutL, kOutR, kToDelay};
        for (int R : kRows)
            for (int c : kCols) T[R][c] += T[R][kToZ2] * T[kRowZ2][c] + T[R][kToZ1] * T[kRowZ1][c];
    }
}

int32_t computeMatrixRamp(const EngMatrix& target, const EngMatrix& current, EngMatrix& slope, float sampleRate) {
    // At absurdly low rates the glide still takes one sample, never zero.
    int32_t n = static_cast<int32_t>(std::trunc(static_cast<double>(sampleRate) * 0.02));
    if (n < 1) n = 1;
    const float inv = 1.0f / static_cast<float>(n);
    double energy = 0.0;
    for (int r = 0; r < kEngRows; ++r) {
        for (int c = 0; c < kEngCols; ++c) {
            float d = (target[r][c] - current[r][c]) * inv;
            if (d > -1e-12f && d < 1e-12f) d = 0.0f;
            slope[r][c] = d;
            energy += static_cast<double>(d) * d;
        }
    }
    // Returns 0 steps when hardly anything moves. At 44100 Hz the glide has 882 steps, so a single
    // cell must differ by about 0.000028 to start one.
    if (energy < 1e-15) return 0;
    return n;
}

} // namespace OrvControl
