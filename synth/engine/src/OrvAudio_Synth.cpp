// Per-sample synthesis of one voice: oscillators A to F, saturator X, filter
// Z, input In, and the FM matrix mix into the twelve destinations that the
// next sample reads.
//
// Two forms compute the same values in the same order per lane: the lane
// kernel, which the render runs on eight voices side by side
// (OrvAudioKernel.h), and the scalar form here, which spells the same
// arithmetic out for one voice and is the reference the kernel is tested
// against. Neither contracts multiply-adds, so both give bit-identical
// results.

#include "OrvAudioInternal.h"
#include "OrvAudioVoiceLoop.h"

using namespace OrvAudioDetail;

namespace {

float oscillator(const float* table, float p) {
    int32_t i = floorToInt(p);
    float t = p - static_cast<float>(i);
    int32_t idx = (i & (OrvAudio::kWavePoints - 1)) * 2;
    return table[idx] + table[idx + 1] * t;
}

float saturate(const OrvAudio& a, float x) {
    x = x < a.satUpper ? x : a.satUpper;
    x = x > a.satLower ? x : a.satLower;
    float c = x < 0.0f ? a.satQuadNeg : 0.0f;
    return ((c + a.satQuad) * x + a.satLinear) * x;
}

// The input In at the modulated delay: (left, right).
void readInput(const OrvAudio& a, const OrvAudio::Voice& v, float& inL, float& inR) {
    float d = v.modIn[10] + a.inputBaseDelay;
    int32_t i = floorToInt(d);
    float t = d - static_cast<float>(i);
    int32_t r = a.ringPos - i;
    const float* fa = a.inputRing[r & (OrvAudio::kInputRingFrames - 1)];
    const float* fb = a.inputRing[(r - 1) & (OrvAudio::kInputRingFrames - 1)];
    inL = fa[0] + (fb[0] - fa[0]) * t;
    inR = fa[1] + (fb[1] - fa[1]) * t;
}

}  // namespace

void OrvAudio::synthesizeVoice(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const {
    LaneGroup g;
    LaneConstants k;
    fillLaneConstants(*this, k);
    loadLane(*this, v, g, 0);
    for (int l = 1; l < OrvAudioVoiceLanes::kLanes; ++l) clearLane(g, l);
    synthesizeLanes(*this, k, &g, 1, noise, hasInput, sumL, sumR);
    storeLane(g, 0, v);
}

void OrvAudio::synthesizeVoiceScalar(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const {
    float* pg[8] = {&v.phase[0], &v.phase[1], &v.phase[2], &v.phase[3], &v.phase[4], &v.phase[5], &v.gainL, &v.gainR};
    const float steps[8] = {v.phaseStep[0], v.phaseStep[1], v.phaseStep[2], v.phaseStep[3],
                            v.phaseStep[4], v.phaseStep[5], v.gainStepL, v.gainStepR};
    for (int k = 0; k < 8; ++k) {
        float x = *pg[k] + steps[k];
        if (x >= 128.0f) x -= 128.0f;
        *pg[k] = x;
    }

    float osc[6];
    for (int k = 0; k < 6; ++k) osc[k] = oscillator(v.table[k], v.phase[k] + v.modIn[k]);

    float y = 0.0f;
    if (saturatorActive) y = saturate(*this, v.modIn[11] + noise);

    for (int k = 0; k < 8; ++k) v.amp[k] += v.ampStep[k];
    float src[kMatrixRows] = {};
    for (int k = 0; k < 6; ++k) src[k] = osc[k] * v.amp[k];
    src[RowX] = y * v.amp[6];

    if (filterActive) {
        float prevOut1 = v.zOut[1], prevOut3 = v.zOut[3];
        for (int c = 0; c < 4; ++c) {
            float in = c < 2 ? v.modIn[6] : v.modIn[7];
            float link = c < 2 ? prevOut1 : prevOut3;
            float fc = v.amp[7] * zCutoffScale[c];
            float f = fc < zCutoffMax[c] ? fc : zCutoffMax[c];
            float high = in * zInGain[c] + link * zFeedback[c] - zDamping[c] * v.zBand[c] - v.zLow[c];
            v.zBand[c] += f * high;
            v.zLow[c] += f * v.zBand[c];
            v.zOut[c] = v.zLow[c] * zLowMix[c] + v.zBand[c] * zBandMix[c] + high * zHighMix[c];
        }
        src[RowZ1] = v.zOut[0] * zOutGain[0] + v.zOut[1] * zOutGain[1];
        src[RowZ2] = v.zOut[2] * zOutGain[2] + v.zOut[3] * zOutGain[3];
    }

    const bool inputRuns = hasInput && inputActive;
    float inL = 0.0f, inR = 0.0f;
    if (inputRuns) readInput(*this, v, inL, inR);
    const float mono = inL + inR;

    // The sum over the sources, in the vector kernel's tree order.
    float sum[kMatrixColumns];
    for (int j = 0; j < kMatrixColumns; ++j) {
        float p[kMatrixRows];
        for (int r = 0; r < kMatrixRows; ++r) p[r] = src[r] * matrixCurrent[r][j];
        float tail = p[4] + p[5];
        if (saturatorActive) tail = tail + p[RowX];
        float s = ((p[0] + p[1]) + (p[2] + p[3])) + tail;
        if (filterActive) s = s + (p[RowZ1] + p[RowZ2]);
        if (inputRuns) {
            const float in = j == ColOutL ? inL : j == ColOutR ? inR : mono;
            s = s + in * matrixCurrent[RowIn][j];
        }
        sum[j] = s;
    }
    for (int j = 0; j < kMatrixColumns; ++j) v.modIn[j] = sum[j];

    sumL += sum[ColOutL] * v.gainL;
    sumR += sum[ColOutR] * v.gainR;
}
