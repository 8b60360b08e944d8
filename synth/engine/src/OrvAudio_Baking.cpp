// Easy-edit baking: makes the present effect of the easy-edit values
// permanent by writing, through the edit buffer, detailed program values
// that sound the same with every easy-edit value at 0, for all four morph
// corners. The callers reset the easy-edit values right after.
//
// Each value is computed with the same scaling the control update applies
// and turned back into program units. Every write goes through the edit
// buffer's setters, so it is stored, marked changed and pushed back into the
// engine by the updaters, with their side effects (the level link follows
// every rewritten send).

#include <algorithm>
#include <cmath>

#include "OrvAudio.h"

namespace {

// Program rows of the nine matrix sources (A to Z and In) and their rows in
// a parameter block.
constexpr int32_t kSourceRows[9] = {0, 1, 2, 3, 4, 5, 6, 7, 10};
// The modulation columns baked with the brightness, in this order.
constexpr int32_t kModulationColumns[7] = {0, 1, 2, 3, 4, 5, OrvMatrix::ColIn};

float signedRoot(float y) { return y > 0.0f ? std::sqrt(y) : -std::sqrt(-y); }

// Program value of an LFO rate given as a key number: the inverse of the
// rate updater's three straight pieces.
float lfoRateValue(float x) {
    if (x < -13.333f) return (x + 88.0f) * 0.5f;
    if (x < 13.333f) return (x + 7.0f) * 2.0f + 50.0f;
    return (x - 32.0f) * 0.5f + 100.0f;
}

} // namespace

void OrvAudio::applyEasyEditToProgram() {
    IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;
    if (!eb) return;
    const float* easy = easyEdit;

    for (int32_t c = 0; c < 4; ++c) {
        ParamBlock& b = cornerParams[c];
        // 1. Ratios and offsets with harmonic and detune; all six first, as
        // each new ratio changes the corner's harmonic split.
        float ratio[6], offset[6];
        for (int n = 0; n < 6; ++n) {
            float ip = 0.0f, fp = 0.0f;
            ratio[n] = harmonicRatio(c, n, ip, fp);
            offset[n] = offsetWithDetune(c, n);
        }
        for (int n = 0; n < 6; ++n) {
            b.opRatio[n] = ratio[n];
            b.opOffset[n] = offset[n];
        }
        for (int n = 0; n < 6; ++n) {
            eb->setMorphedOperatorParameter(36, n, c, ratio[n], 1);
            eb->setMorphedOperatorParameter(37, n, c, offset[n], 1);
        }

        // 2. Output column with the volume.
        for (int row = 0; row < 9; ++row) {
            const float x = outAmount(b.fmMatrix[row][OrvMatrix::Out]);
            eb->setFMMatrixCell(c, kSourceRows[row], OrvMatrix::Out, std::sqrt(x) * 100.0f, 0);
        }
        // 3. Pan column with the stereo width.
        for (int row = 0; row < 9; ++row) {
            const float p = panPosition(b.fmMatrix[row][OrvMatrix::Pan], row);
            const float value = (2.0f * p - 1.0f) * (p > 0.5f ? 100.0f : 99.0f);
            eb->setFMMatrixCell(c, kSourceRows[row], OrvMatrix::Pan, value, 0);
        }
        // 4. Modulation columns with the brightness.
        for (int32_t column : kModulationColumns) {
            for (int row = 0; row < 9; ++row) {
                const float x = fmAmount(b.fmMatrix[row][column]);
                eb->setFMMatrixCell(c, kSourceRows[row], column, std::sqrt(x) * 100.0f, 0);
            }
        }
    }

    // Envelopes and velocity of the eight operators; the pitch envelope
    // takes no easy edit.
    for (int32_t k = 0; k < 8; ++k) {
        const bool carrier = ((carrierMask >> k) & 1) != 0;
        const int32_t last = std::min(envLastPoint[k], kEnvPoints - 1);
        for (int32_t p = 0; p <= last; ++p) {
            const bool attack = p <= envPeakPoint[k];
            const bool decay = !attack && p <= envSustainPoint[k];
            int edit;
            if (attack) edit = carrier ? 18 : 7;
            else if (decay) edit = carrier ? 19 : 8;
            else edit = carrier ? 21 : 10;
            const float e = easy[edit];
            float t = envTime[p][k];
            if (e > 0.0f) t += 0.01f * e;
            // The factor is 100^e.
            eb->setEnvelopePoint(0, k, p, t * lookupTrunc(1200.0 + 398.63135 * e) * 1000.0f, 0);

            float level = envLevel[p][k];
            if (decay) {
                const float s = easy[carrier ? 20 : 9];
                level = s < 0.0f ? level * (1.0f + s) : level * (1.0f - s) + s;
            }
            if (!carrier) {
                const float a = -easy[5];
                level = a + (1.0f - a) * level;
            }
            eb->setEnvelopePoint(1, k, p, std::clamp(level, 0.0f, 1.0f), 0);
        }
        const float v = velSens[k];
        const float m = std::clamp(std::fabs(v) + 100.0f * easy[carrier ? 17 : 6], 0.0f, 100.0f);
        eb->setOperatorParameter(5, k, v < 0.0f ? -m : m, 1);
    }

    // LFO rates.
    eb->setGlobalParameter(22, lfoRateValue(easyLfoRate(lfoRate[0])), 0);
    eb->setGlobalParameter(30, lfoRateValue(easyLfoRate(lfoRate[1])), 0);

    // LFO modulation amounts, with the offsets where the control update
    // applies them: LFO 1 on the pitch, LFO 2 on the operators.
    for (int32_t t = 0; t < 9; ++t) {
        for (int32_t row = 16; row <= 27; ++row) {
            const bool withOffset = (row == 16 && t == 8) || (row == 22 && t < 8);
            const float m = lfoModAmount(modRow[row - 8][t], t, withOffset ? 1 : 0);
            const float y = t <= 6 ? 10000.0f * m : -416.66666f * m;
            eb->setOperatorParameter(row, t, signedRoot(y), 1);
        }
    }

    eb->callHostUpdate();
}
