// Per-sample synthesis of one voice: oscillators A to F, saturator X, filter
// Z, input In, and the FM matrix mix into the twelve destinations that the
// next sample reads.
//
// Two forms compute the same values in the same order per lane: the vector
// form, which the render uses, works on 4-lane vectors (phases and gains,
// amplitudes, the four filter cells, each matrix row as three vectors with
// the source broadcast into it); the scalar form spells the same arithmetic
// out lane by lane and is the reference the vector form is tested against.
// Neither contracts multiply-adds, so both give bit-identical results.

#include "OrvAudioKernel.h"

using namespace OrvAudioDetail;

void OrvAudio::synthesizeVoice(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const {
    synthesizeVoiceVector(*this, v, noise, hasInput, sumL, sumR);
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
