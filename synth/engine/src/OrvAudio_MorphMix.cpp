// OrvAudio: the morph mix. The engine plays from `mixedParams`, a bilinear
// mix of the four corner blocks at the morph point, each entry shifted by its
// own random offset; ratios mix in their harmonic form, waveforms come from
// the nearest corner.

#include "OrvAudio.h"
#include "OrvAudio_EasyEdit.h"
#include "OrvAudio_Morph.h"

#include <algorithm>
#include <cmath>

namespace {

using Block = OrvAudioParamBlock;
constexpr int kFmEntries = 99;   // 9 x 11 cells
constexpr int kRatioEntry = 99;
constexpr int kOffsetEntry = 105;
constexpr int kWaveEntry = 111;
constexpr int kSoundEntry = 117;
constexpr int kSoundValues = 18;

// The mixed sound values, in block order from satGain to effectsAmount.
constexpr float Block::*kSoundFields[kSoundValues] = {
    &Block::satGain,         &Block::satLevel,         &Block::satAsymmetry,   &Block::noiseCutoff,
    &Block::noiseResonance,  &Block::noiseAmplitude,   &Block::filterSerial,   &Block::filter1Mode,
    &Block::filter2Mode,     &Block::filterCutoff,     &Block::filterSpread,   &Block::filterEnvAmount,
    &Block::filter1Resonance, &Block::filter2Resonance, &Block::filterMix,     &Block::analogQuality,
    &Block::digitalQuality,  &Block::effectsAmount};

OrvControl::HarmonicSplit splitOf(const Block& b) {
    OrvControl::HarmonicSplit s;
    std::copy(std::begin(b.harmonicNumber), std::end(b.harmonicNumber), s.harmonicNumber);
    std::copy(std::begin(b.harmonicFraction), std::end(b.harmonicFraction), s.harmonicFraction);
    s.baseRatioOperator = b.baseRatioOperator;
    s.baseRatio = b.baseRatio;
    s.baseRatioInverse = b.baseRatioInverse;
    return s;
}

} // namespace

void OrvAudio::splitBaseRatio(int32_t corner) {
    if (corner < 0 || corner > 3) return;
    Block& b = cornerParams[corner];
    OrvControl::HarmonicSplit s = splitOf(b);
    OrvControl::splitBaseRatio(b.opRatio, s);
    std::copy(std::begin(s.harmonicNumber), std::end(s.harmonicNumber), b.harmonicNumber);
    std::copy(std::begin(s.harmonicFraction), std::end(s.harmonicFraction), b.harmonicFraction);
    b.baseRatioOperator = s.baseRatioOperator;
    b.baseRatio = s.baseRatio;
    b.baseRatioInverse = s.baseRatioInverse;
}

float OrvAudio::harmonicRatio(int32_t corner, int32_t op, float& integerPart, float& fractionPart) const {
    corner = std::clamp(corner, 0, 3);
    op = std::clamp(op, 0, 5);
    const int step = static_cast<int>(easyEdit[OrvControl::kEasyHarmonic]);
    return OrvControl::harmonicRatio(splitOf(cornerParams[corner]), op, step, easyEdit[OrvControl::kEasyDetune],
                                     integerPart, fractionPart);
}

void OrvAudio::updateMorph() {
    morphDirty = 0;
    Block& mix = mixedParams;

    // The base ratio of the corner with the smallest one (the lower corner on
    // a tie) is the grid the mixed ratios snap to.
    int baseCorner = 0;
    for (int k = 1; k < 4; ++k)
        if (cornerParams[k].baseRatio < cornerParams[baseCorner].baseRatio) baseCorner = k;
    mix.baseRatio = cornerParams[baseCorner].baseRatio;
    mix.baseRatioInverse = cornerParams[baseCorner].baseRatioInverse;
    mix.baseRatioOperator = cornerParams[baseCorner].baseRatioOperator;

    // The random spans keep every shifted point inside the square.
    const float rx = std::min({morphRandomX * 0.5f, morphX, 1.0f - morphX});
    const float ry = std::min({morphRandomY * 0.5f, morphY, 1.0f - morphY});
    auto weightsAt = [&](int i, float* w, float& x, float& y) {
        x = morphX + morphRandomOffsetX[i] * rx;
        y = morphY + morphRandomOffsetY[i] * ry;
        OrvControl::morphWeights(x, y, w);
    };

    float rowSum[9] = {};
    float w[4];
    float x, y;
    for (int i = 0; i < kFmEntries; ++i) {
        weightsAt(i, w, x, y);
        const int row = i / 11;
        const int col = i % 11;
        float cell = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // A corner whose row is switched off contributes nothing (its
            // weight is dropped, not handed to the others).
            const float wk = (col == OrvMatrix::Pan) ? w[k] : w[k] * cornerParams[k].opOn[row];
            cell += wk * cornerParams[k].fmMatrix[row][col];
        }
        mix.fmMatrix[row][col] = cell;
        if (col != OrvMatrix::Pan) rowSum[row] += cell;
    }

    for (int n = 0; n < 6; ++n) {
        weightsAt(kRatioEntry + n, w, x, y);
        bool on[4];
        float ip[4], fp[4];
        for (int k = 0; k < 4; ++k) {
            on[k] = cornerParams[k].opOn[n] != 0.0f;
            harmonicRatio(k, n, ip[k], fp[k]);
        }
        OrvControl::redistributeOffCorners(w, on);
        mix.opRatio[n] = OrvControl::mixHarmonicRatio(w, ip, fp, mix.baseRatio, mix.baseRatioInverse);
    }
    for (int n = 0; n < 6; ++n) {
        weightsAt(kOffsetEntry + n, w, x, y);
        float o = 0.0f;
        for (int k = 0; k < 4; ++k) o += w[k] * cornerParams[k].opOffset[n];
        mix.opOffset[n] = o;
    }
    for (int n = 0; n < 6; ++n) {
        weightsAt(kWaveEntry + n, w, x, y);
        mix.opWave[n] = cornerParams[OrvControl::nearestCorner(x, y)].opWave[n];
    }
    const float oldQuality = mix.digitalQuality;
    for (int j = 0; j < kSoundValues; ++j) {
        weightsAt(kSoundEntry + j, w, x, y);
        float v = 0.0f;
        for (int k = 0; k < 4; ++k) v += w[k] * (cornerParams[k].*kSoundFields[j]);
        mix.*kSoundFields[j] = v;
    }
    if (mix.digitalQuality != oldQuality) rebuildWaveTables(mix.digitalQuality);

    // An operator is on in the mix exactly when something of it is routed.
    for (int row = 0; row < 9; ++row) {
        if (rowSum[row] <= 0.0f) {
            mix.opOn[row] = 0.0f;
            mix.fmMatrix[row][OrvMatrix::Pan] = 0.5f;
        } else {
            mix.opOn[row] = 1.0f;
        }
    }

    // Key-synced operators at ratio 0 with an offset at or below 0 stand still
    // at a fixed phase (the offset in percent of a cycle).
    for (int n = 0; n < 6; ++n) {
        if (!opKeySync[n] || mix.opRatio[n] != 0.0f || mix.opOffset[n] > 0.0f) continue;
        const float phase = std::min(1.0f, -mix.opOffset[n] * 0.01f) * 128.0f;
        for (int v = 0; v < voiceCount && v < kMaxVoices; ++v) voices[v].phase[n] = phase;
    }
}
