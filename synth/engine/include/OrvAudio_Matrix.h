#pragma once
// From the program's 9 x 11 FM matrix to the engine's 10 x 12 render matrix.
//
// Program matrix M (mixed over the morph corners): rows A..F, X, Z, In;
// columns A..F, X, Z, Out, Pan, In. Amount cells hold (value/100)^2, the Pan
// column 0 (left) .. 1 (right).
//
// Render matrix (sources x destinations): rows 0..5 A..F, 6 X, 7 Z1 (left
// filter channel), 8 Z2 (right filter channel), 9 In; columns 0..5 phase
// modulation of A..F, 6 input of Z1, 7 input of Z2, 8 out left, 9 out right,
// 10 modulation of the input delay, 11 input of X. The filter runs as two
// channels: a source's pan splits what it sends into Z between them, and
// each channel sends twice its share of Z's output level to its own side.
// Bypassed X or Z are folded out, so the render can skip them.

#include <cstdint>

namespace OrvControl {

inline constexpr int kProgRows = 9;
inline constexpr int kProgCols = 11;
inline constexpr int kEngRows = 10;
inline constexpr int kEngCols = 12;

// Program matrix indices.
enum ProgIndex : int { kA = 0, kF = 5, kX = 6, kZ = 7, kIn = 8 };
enum ProgColumn : int { kColX = 6, kColZ = 7, kColOut = 8, kColPan = 9, kColIn = 10 };
// Render matrix rows and columns.
enum EngRow : int { kRowX = 6, kRowZ1 = 7, kRowZ2 = 8, kRowIn = 9 };
enum EngColumn : int { kToZ1 = 6, kToZ2 = 7, kOutL = 8, kOutR = 9, kToDelay = 10, kToX = 11 };

using ProgMatrix = float[kProgRows][kProgCols];
using EngMatrix = float[kEngRows][kEngCols];

// What X and Z send to the output, directly or through each other.
struct CarrierPaths {
    float xOut = 0.0f;
    float zOut = 0.0f;
};
CarrierPaths carrierPaths(const ProgMatrix& M);

// Bit n (0..5) for A..F, bit 6 for X, bit 8 for Z when the operator reaches
// the output.
int32_t carrierMask(const ProgMatrix& M);

// What the audio input sends to the output (0 when nothing).
float inputToOutput(const ProgMatrix& M);

// Whether the render processes In, X and Z at all.
struct Activity {
    bool input = false;
    bool saturator = false;
    bool filter = false;
};
Activity operatorActivity(const ProgMatrix& M, const float* opOn, bool saturatorBypass, bool filterBypass);

struct MatrixSettings {
    const float* easy = nullptr;          // easy-edit values (brightness, volume, width)
    const float* firstPanSide = nullptr;  // 9 entries, rows A..Z and In
    float sampleRate = 44100.0f;
    bool saturatorBypass = false;
    bool filterBypass = false;
};

// Full-cell FM depth in table points, and the self-feedback reduction.
inline constexpr double kFmDepth = 270.528;
inline constexpr double kSelfFeedback = 0.454168;

void computeMatrixTargets(const ProgMatrix& M, const MatrixSettings& s, EngMatrix& target);

// 20 ms glide from `current` to `target`: fills `slope` and returns the number
// of samples, 0 when nothing moves.
int32_t computeMatrixRamp(const EngMatrix& target, const EngMatrix& current, EngMatrix& slope, float sampleRate);

} // namespace OrvControl
