// Constant tables of the engine: the 32 waveform source tables, the drift
// values of the voice records and the exponential lookup.
//
// How the waveform tables are made
//   Every table is one cycle of 128 points, stored as (value, slope) pairs
//   with slope[i] = value[(i + 1) mod 128] - value[i], so that an oscillator
//   interpolates linearly between points. All tables are built once, in double
//   precision, from one of three recipes, and then rounded to float:
//
//   1. Additive: a short list of harmonics with amplitudes (sine phase unless
//      marked cosine), optionally scaled so that the largest |value| of the
//      128 points equals a given peak. Used where the waveform is known by
//      its harmonics (sine, parabola, triangle, square, sawtooth, the soft
//      shapes, the additive 1+n shapes).
//   2. Formant: a main harmonic n of given amplitude with neighbours n +- 1
//      to n +- 4 (those above 0) in cosine phase with weights 1, 0.7, 0.45
//      and 0.2 times a common factor b; b is found by bisection so that the peak is 1.
//   3. Shaped: a waveform defined in the time domain (the half-period and
//      rectified shapes, the short tristate, the ramp) is band-limited: its
//      Fourier series is measured on 8192 points, cut after harmonic 16 and
//      weighted with Lanczos sigma factors (which keeps the Gibbs ringing of
//      the edges small), then evaluated at the 128 points. Where a peak is
//      named, the result is scaled to it; the ramp keeps its mean instead.
//
//   The tables are band-limited so that the oscillator, which reads them
//   without oversampling, aliases little at moderate pitches; above 12 points
//   per sample the oscillators switch to the sine table anyway.

#include <cmath>
#include <cstring>

#include "OrvAudio.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kPoints = OrvAudio::kWavePoints;

struct Harmonic {
    int number;
    double amplitude;
    bool cosine;
};

// --- recipe data ----------------------------------------------------------

struct AdditiveRecipe {
    int table;
    Harmonic harmonics[13];
    int count;
    double peak;  // 0: keep the amplitudes as they are
};

const AdditiveRecipe kAdditive[] = {
    {0, {{1, 1.0, false}}, 1, 0.0},                                                     // Sine
    {1, {{1, 1.0, false}, {3, 0.037, false}}, 2, 0.0},                                   // Parabol
    {2, {{1, 0.811, false}, {3, -0.090, false}, {5, 0.033, false}, {7, -0.017, false}}, 4, 1.0},  // Triangle
    {3, {{1, 0.996, false}, {3, 0.318, false}, {5, 0.174, false}, {7, 0.108, false},
         {9, 0.069, false}, {11, 0.044, false}, {13, 0.026, false}}, 7, 0.787},          // Square
    {4, {{1, 0.633, false}, {2, 0.311, false}, {3, 0.202, false}, {4, 0.146, false},
         {5, 0.111, false}, {6, 0.087, false}, {7, 0.069, false}, {8, 0.055, false},
         {9, 0.044, false}, {10, 0.035, false}, {11, 0.028, false}, {12, 0.022, false},
         {13, 0.017, false}}, 13, 0.922},                                               // Sawtooth
    {5, {{1, 1.0, false}, {3, 0.178, false}, {5, 0.041, false}, {7, 0.015, false}}, 4, 0.853},  // Soft Square
    {6, {{1, 0.752, false}, {3, -0.212, false}, {5, -0.092, false}, {7, 0.042, false},
         {9, 0.020, false}}, 5, 0.853},                                                 // Soft Tristate
    {9, {{1, 1.0, false}, {3, 1.0 / 3.0, false}, {5, 0.2, false}}, 3, 0.0},             // 1+3+5 Sq
    {10, {{1, 0.693, false}, {2, 0.347, false}, {3, 0.231, false}}, 3, 0.0},            // 1+2+3 Sw
    {11, {{1, 0.674, false}, {2, 0.476, false}}, 2, 0.0},                               // 1+2
    {12, {{1, 0.874, false}, {3, 0.505, false}}, 2, 0.0},                               // 1+3
    {13, {{1, 0.698, false}, {4, 0.349, false}}, 2, 0.0},                               // 1+4
    {14, {{1, 0.691, false}, {5, 0.309, false}}, 2, 0.0},                               // 1+5
    {15, {{1, 0.727, false}, {6, 0.297, false}}, 2, 0.0},                               // 1+6
    {16, {{1, 0.780, false}, {7, 0.295, false}}, 2, 0.0},                               // 1+7
    {17, {{1, 0.749, false}, {8, 0.265, false}}, 2, 0.0},                               // 1+8
};

struct FormantRecipe {
    int table;
    int harmonic;
    double amplitude;
};

const FormantRecipe kFormants[] = {
    {18, 2, 0.699}, {19, 3, 0.564}, {20, 4, 0.464}, {21, 5, 0.394},
    {22, 6, 0.353}, {23, 8, 0.312}, {24, 10, 0.247},
};
const double kFormantWeights[4] = {1.0, 0.7, 0.45, 0.2};

// Shapes defined over one period, x in [0, 1).
double softTristate(double x);

double shortTristate(double x) { return x < 0.5 ? softTristate(2.0 * x) : 0.0; }
double rampMod(double x) { return -0.938 * x; }
double txWave2(double x) { double s = std::sin(kTwoPi * x); return s * std::fabs(s); }
double txWave3(double x) { return std::fmax(std::sin(kTwoPi * x), 0.0); }
double txWave4(double x) { double s = std::fmax(std::sin(kTwoPi * x), 0.0); return s * s; }
double txWave5(double x) { return x < 0.5 ? std::sin(2.0 * kTwoPi * x) : 0.0; }
double txWave6(double x) { double s = std::sin(2.0 * kTwoPi * x); return x < 0.5 ? s * std::fabs(s) : 0.0; }
double txWave7(double x) { return x < 0.5 ? std::fabs(std::sin(2.0 * kTwoPi * x)) : 0.0; }
double txWave8(double x) { double s = std::sin(2.0 * kTwoPi * x); return x < 0.5 ? s * s : 0.0; }

struct ShapedRecipe {
    int table;
    double (*shape)(double);
    double peak;  // 0: keep the band-limited amplitude
};

const ShapedRecipe kShaped[] = {
    {7, shortTristate, 0.853},   // Short Tristate
    {8, rampMod, 0.0},           // PWM Ramp Mod (one-sided; mean -0.469)
    {25, txWave2, 1.0}, {26, txWave3, 1.0}, {27, txWave4, 1.0}, {28, txWave5, 1.0},
    {29, txWave6, 1.0}, {30, txWave7, 1.0}, {31, txWave8, 1.0},
};

constexpr int kShapedHarmonics = 16;
constexpr int kMeasurePoints = 8192;

// Fixed random value of each voice record (analog drift), record 0 to 63.
const float kDriftOffsets[OrvAudio::kMaxVoices] = {
    0.0f, 0.25f, -0.5721f, 0.287f, -0.3599f, 0.9202f, -0.4533f, -0.1761f,
    0.4891f, -0.4641f, -0.1202f, 0.8668f, 0.3667f, -0.5749f, 0.6785f, 0.2576f,
    -0.7325f, -0.5857f, 0.2144f, 0.2598f, -0.259f, 0.1503f, -0.0972f, -0.9122f,
    -0.9456f, -0.3746f, -0.9743f, -0.2321f, 0.3662f, -0.8143f, -0.9293f, 0.2248f,
    0.2171f, -0.9685f, -0.9673f, -0.6199f, 0.1738f, -0.8848f, -0.2649f, 0.2629f,
    0.4353f, 0.3853f, -0.8318f, -0.0913f, -0.1163f, -0.2935f, -0.6928f, 0.3513f,
    0.3984f, 0.455f, -0.0432f, 0.1097f, -0.7579f, -0.0985f, 0.4318f, 0.7857f,
    -0.4538f, -0.4905f, 0.7312f, -0.5353f, 0.6097f, 0.8168f, -0.5362f, -0.5214f,
};

// --- builders ---------------------------------------------------------------

double evalHarmonics(const Harmonic* h, int count, double x) {
    double v = 0.0;
    for (int i = 0; i < count; ++i) {
        double a = kTwoPi * h[i].number * x;
        v += h[i].amplitude * (h[i].cosine ? std::cos(a) : std::sin(a));
    }
    return v;
}

const AdditiveRecipe& softTristateRecipe() {
    for (const AdditiveRecipe& r : kAdditive)
        if (r.table == 6) return r;
    return kAdditive[0];
}

// The soft tristate as a continuous function, at the same scale as table 6.
double softTristate(double x) {
    static const double scale = [] {
        const AdditiveRecipe& r = softTristateRecipe();
        double peak = 0.0;
        for (int i = 0; i < kPoints; ++i)
            peak = std::fmax(peak, std::fabs(evalHarmonics(r.harmonics, r.count, double(i) / kPoints)));
        return r.peak / peak;
    }();
    const AdditiveRecipe& r = softTristateRecipe();
    return scale * evalHarmonics(r.harmonics, r.count, x);
}

void scaleToPeak(double* v, double peak) {
    if (peak <= 0.0) return;
    double m = 0.0;
    for (int i = 0; i < kPoints; ++i) m = std::fmax(m, std::fabs(v[i]));
    if (m > 0.0)
        for (int i = 0; i < kPoints; ++i) v[i] *= peak / m;
}

void buildAdditive(const AdditiveRecipe& r, double* v) {
    for (int i = 0; i < kPoints; ++i) v[i] = evalHarmonics(r.harmonics, r.count, double(i) / kPoints);
    scaleToPeak(v, r.peak);
}

int formantHarmonics(const FormantRecipe& r, double b, Harmonic* out) {
    int n = 0;
    out[n++] = {r.harmonic, r.amplitude, false};
    for (int d = 1; d <= 4; ++d) {
        double w = b * kFormantWeights[d - 1];
        if (r.harmonic - d >= 1) out[n++] = {r.harmonic - d, w, true};
        out[n++] = {r.harmonic + d, w, true};
    }
    return n;
}

double formantPeak(const FormantRecipe& r, double b) {
    Harmonic h[9];
    int n = formantHarmonics(r, b, h);
    double m = 0.0;
    for (int i = 0; i < kPoints; ++i) m = std::fmax(m, std::fabs(evalHarmonics(h, n, double(i) / kPoints)));
    return m;
}

void buildFormant(const FormantRecipe& r, double* v) {
    // The peak grows with b; find the b that gives a peak of 1.
    double lo = 0.0, hi = 1.0;
    for (int it = 0; it < 60; ++it) {
        double mid = 0.5 * (lo + hi);
        (formantPeak(r, mid) < 1.0 ? lo : hi) = mid;
    }
    Harmonic h[9];
    int n = formantHarmonics(r, lo, h);
    for (int i = 0; i < kPoints; ++i) v[i] = evalHarmonics(h, n, double(i) / kPoints);
    scaleToPeak(v, 1.0);  // removes the last bisection error
}

void buildShaped(const ShapedRecipe& r, double* v) {
    double a[kShapedHarmonics + 1] = {}, b[kShapedHarmonics + 1] = {};
    for (int m = 0; m < kMeasurePoints; ++m) {
        double x = (m + 0.5) / kMeasurePoints;
        double f = r.shape(x);
        a[0] += f;
        for (int k = 1; k <= kShapedHarmonics; ++k) {
            a[k] += f * std::cos(kTwoPi * k * x);
            b[k] += f * std::sin(kTwoPi * k * x);
        }
    }
    a[0] /= kMeasurePoints;
    for (int k = 1; k <= kShapedHarmonics; ++k) {
        double u = 0.5 * kTwoPi * k / (kShapedHarmonics + 1);
        double sigma = std::sin(u) / u;
        a[k] *= 2.0 / kMeasurePoints * sigma;
        b[k] *= 2.0 / kMeasurePoints * sigma;
    }
    for (int i = 0; i < kPoints; ++i) {
        double x = double(i) / kPoints;
        double s = a[0];
        for (int k = 1; k <= kShapedHarmonics; ++k) s += a[k] * std::cos(kTwoPi * k * x) + b[k] * std::sin(kTwoPi * k * x);
        v[i] = s;
    }
    scaleToPeak(v, r.peak);
}

struct SourceTables {
    alignas(16) float data[OrvAudio::kWaveTableCount * OrvAudio::kWaveTableFloats];

    SourceTables() {
        double v[kPoints];
        auto store = [&](int t) {
            float* out = data + t * OrvAudio::kWaveTableFloats;
            for (int i = 0; i < kPoints; ++i) out[2 * i] = static_cast<float>(v[i]);
            for (int i = 0; i < kPoints; ++i) out[2 * i + 1] = out[2 * ((i + 1) % kPoints)] - out[2 * i];
        };
        for (const AdditiveRecipe& r : kAdditive) { buildAdditive(r, v); store(r.table); }
        for (const FormantRecipe& r : kFormants) { buildFormant(r, v); store(r.table); }
        for (const ShapedRecipe& r : kShaped) { buildShaped(r, v); store(r.table); }
    }
};

}  // namespace

const float* OrvAudio::waveSourceTables() {
    static const SourceTables tables;
    return tables.data;
}

const float* OrvAudio::driftOffsets() { return kDriftOffsets; }

void OrvAudio::buildPitchTable() {
    pitchTable[0][0] = static_cast<float>(std::ldexp(1.0, -20));
    for (int i = 1; i < kPitchTableSize; ++i) {
        pitchTable[i][0] = static_cast<float>(std::exp2(i / 60.0 - 20.0));
        pitchTable[i - 1][1] = pitchTable[i][0] - pitchTable[i - 1][0];
    }
    pitchTable[kPitchTableSize - 1][1] = 0.0f;
}
