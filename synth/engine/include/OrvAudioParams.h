#pragma once
// OrvAudio::ParamBlock: one block of morphable values.
//
// Every morphable value of a program exists in four corner blocks (one per
// morph corner) and one mixed block of the same layout; the engine plays from
// the mixed block. Order: operator levels and switches, waveforms, ratios and
// offsets with their harmonic split, the 9 x 11 FM matrix, then the sound
// values of the saturator, noise and filter and the quality and effect
// amounts.

#include <cstdint>

struct alignas(16) OrvAudioParamBlock {
    float opLevel[8];             // A to F, X, Z
    int32_t levelSendGuard;       // re-entry guard of the level link
    float opOn[9];                // A to F, X, Z, In; 1.0 or 0.0
    int32_t opWave[6];            // waveform 0 to 31 of A to F
    float opRatio[6];
    float opOffset[6];            // Hz
    int32_t harmonicNumber[6];
    float harmonicFraction[6];
    int32_t baseRatioOperator;
    float baseRatio;
    float baseRatioInverse;
    // Rows A to F, X, Z, In; columns A to F, X, Z, Out, Pan, In. Amount cells
    // hold (value / 100) squared, the Pan column 0.0 (left) to 1.0 (right).
    float fmMatrix[9][11];
    float fmMatrixRelative[8][11];  // not mixed
    float satGain, satLevel, satAsymmetry;       // dB
    float noiseCutoff, noiseResonance, noiseAmplitude;
    float filterSerial, filter1Mode, filter2Mode;
    float filterCutoff, filterSpread, filterEnvAmount;
    float filter1Resonance, filter2Resonance, filterMix;
    float analogQuality, digitalQuality, effectsAmount;
};

// Matrix rows and columns of a parameter block.
namespace OrvMatrix {
enum : int { A = 0, B, C, D, E, F, X = 6, Z = 7, In = 8 };            // rows
enum : int { ColX = 6, ColZ = 7, Out = 8, Pan = 9, ColIn = 10 };      // columns
}
