// Parameter updaters of the operator rows, envelope and key-scaling
// breakpoints and FM-matrix cells.
//
// The level link: an operator's output level always equals its strongest
// matrix send. For every operator row and corner
//     opLevel = (strongest send / 100)^2,
//     send    = fmMatrixRelative x opLevel, the strongest relative send 1.0.
// Turning the level rewrites every send of the row in proportion; editing a
// send moves the level to the new strongest send. Both halves write the
// program through the edit buffer, whose setters call these updaters again;
// the corner's levelSendGuard stops that recursion after one level.

#include <algorithm>
#include <cmath>

#include "OrvAudio.h"

namespace {

bool isOn(float v) { return v >= 0.5f; }
float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
int32_t integerPart(float v) {
    if (!(v > -2.0e9f && v < 2.0e9f)) return 0;
    return static_cast<int32_t>(v);
}
// Breakpoint numbers the envelopes use as indices: -1 (none) to 31.
int32_t pointNumber(float v) { return std::clamp(integerPart(v), -1, OrvAudio::kEnvPoints - 1); }

// The columns of an operator row that count as its sends: A to Z, Out, In.
constexpr int kSendColumns[] = {0, 1, 2, 3, 4, 5, 6, 7, OrvMatrix::Out, OrvMatrix::ColIn};

// Modulation rows 8..27 in engine units: levels for A to F and X, semitones
// (or key numbers of the cutoff) for Z and the pitch.
float modulationAmount(int32_t row, int32_t target, float v) {
    const float s = sign(v);
    if (target < 7) {
        const float q = (v / 100.0f) * (v / 100.0f);
        return row == 9 ? -s * q : s * q;
    }
    if (row == 8) return v;
    if (row == 9) return -v;
    if (row <= 15) return s * 0.0048f * v * v;
    return -s * 0.0024f * v * v;
}

} // namespace

void OrvAudio::updateOperatorParameter(int32_t corner, int32_t row, int32_t t, float value) {
    if (t < 0 || t > 8 || row < 0 || row > 37) return;
    const float v = value;
    const bool osc = t < 6;
    if (row >= 33) {
        if (corner < 0 || corner > 3) return;
        ParamBlock& b = cornerParams[corner];
        if ((row == 33 || row == 34) && t == 8) return;
        switch (row) {
        case 33: b.opOn[t] = isOn(v) ? 1.0f : 0.0f; break;
        case 34:
            b.opLevel[t] = (v / 100.0f) * (v / 100.0f);
            morphDirty = 1;
            // The sends follow the level; their updates raise dirtyFlag.
            if (!b.levelSendGuard) linkLevelToSends(corner, t, v);
            return;
        case 35: if (osc) b.opWave[t] = std::clamp(integerPart(v), 0, kWaveTableCount - 1); break;
        case 36:
            if (osc) {
                b.opRatio[t] = v;
                splitBaseRatio(corner);
            }
            break;
        case 37: if (osc) b.opOffset[t] = v; break;
        default: break;
        }
        morphDirty = 1;
        dirtyFlag = 1;
        return;
    }

    switch (row) {
    case 0: envTempoSync[t] = isOn(v) ? 1 : 0; break;
    case 1: envSustainPoint[t] = pointNumber(v); break;
    case 2: envLoopStart[t] = pointNumber(v); break;
    case 3: envLastPoint[t] = pointNumber(v); break;
    case 4: if (osc) opKeySync[t] = isOn(v); break;
    case 5:
        if (t == 8) pitchVelSens = static_cast<float>(static_cast<double>(v) * 0.00015873);
        else velSens[t] = v;
        break;
    case 6: envKeyScaling[t] = -0.005f * v; break;
    case 7: envVelScaling[t] = -0.0025f * v; break;
    case 28: firstPanSide[t] = v; break;
    case 29: if (osc) opWaveSign[t] = v < 0.5f ? 1.0f : -1.0f; break;
    case 30: if (osc) opPitchEnvOn[t] = isOn(v); break;
    case 31: envLoopOn[t] = isOn(v); break;
    case 32:
        envReleaseOn[t] = isOn(v);
        if (envReleaseOn[t] && envLoopOn[t]) {
            // Voices inside the loop leave it now, held or released, as
            // a release would move them.
            for (int32_t n = 0; n < activeVoices; ++n) {
                Voice& voice = voices[n];
                const int32_t p = voice.envPoint[t];
                if (p <= envLoopStart[t] || p > envSustainPoint[t]) continue;
                voice.envPoint[t] = envSustainPoint[t] + 1;
                if (t == kPitchEnvelope) voice.pitchEnvSteps = 1;
                else voice.envSteps[t] = 1;
            }
        }
        break;
    default: modRow[row - 8][t] = modulationAmount(row, t, v); break;  // rows 8..27
    }
    dirtyFlag = 1;
}

void OrvAudio::linkLevelToSends(int32_t corner, int32_t op, float value) {
    IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;
    if (!eb) return;
    ParamBlock& b = cornerParams[corner];
    b.levelSendGuard = 1;
    for (int j : kSendColumns) {
        if (j == op) continue;
        eb->setFMMatrixCell(corner, op, j, std::sqrt(b.fmMatrixRelative[op][j]) * value, 0);
    }
    b.levelSendGuard = 0;
}

void OrvAudio::updateEnvelopePoint(int32_t kind, int32_t envelope, int32_t point, float value) {
    if (envelope < 0 || envelope >= kEnvelopes || point < 0 || point >= kEnvPoints) return;
    if (kind == 0) {
        envTime[point][envelope] = std::max(value, 1.0f) * 0.001f;
    } else if (kind == 1) {
        envLevel[point][envelope] = (value > -1e-12f && value < 1e-12f) ? 1e-12f : value;
    } else if (kind == 2) {
        const float s = value == 0.0f ? 0.5f : std::clamp(value, 0.001f, 0.999f);
        const float q = s <= 0.5f ? 2.0f * s * s : 4.0f * s - 2.0f * s * s - 1.0f;
        const float c = 1.0f / q - 1.0f;
        envCurve[point][envelope] = c * c;
    } else {
        return;
    }
    dirtyFlag = 1;
}

void OrvAudio::updateKeyScalingPoint(int32_t kind, int32_t op, int32_t point, float value) {
    if (op < 0 || op > 7 || point < 0 || point >= kEnvPoints) return;
    if (kind == 0) {
        keyScaleKey[point][op] = value;
    } else if (kind == 1) {
        keyScaleLevel[point][op] = value;
    } else if (kind == 2) {
        // The curve of point p shapes the segment that ends there; point 0
        // ends none.
        if (point != 0 && value != 0.0f) {
            const float c = 1.0f / value - 1.0f;
            keyScaleCurve[point][op] = c * c;
        }
    } else {
        return;
    }
    dirtyFlag = 1;
}

void OrvAudio::updateFMMatrix(int32_t corner, int32_t r, int32_t j, float v) {
    if (corner < 0 || corner > 3 || r < 0 || r > 10 || j < 0 || j > 10) return;
    // Out and Pan are destinations only.
    if (r == OrvMatrix::Out || r == OrvMatrix::Pan) return;
    const int32_t row = r == OrvMatrix::ColIn ? OrvMatrix::In : r;  // In is the block's ninth row
    IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;

    float cell;
    if (j == OrvMatrix::Pan) {
        cell = v == 0.0f ? 0.5f : (v > 0.0f ? 0.5f + 0.005f * v : 0.5f + 0.005050505f * v);
        // The side a source was first panned to is where the easy stereo
        // width pushes it once it is centred again.
        if (v != 0.0f && firstPanSide[row] == 0.0f && eb)
            eb->setOperatorParameter(28, row, v > 0.0f ? 1.0f : -1.0f, 0);
    } else {
        cell = (v / 100.0f) * (v / 100.0f);
    }
    // The saturator and the filter do not feed themselves.
    if ((r == OrvMatrix::X && j == OrvMatrix::ColX) || (r == OrvMatrix::Z && j == OrvMatrix::ColZ)) return;
    ParamBlock& b = cornerParams[corner];
    b.fmMatrix[row][j] = cell;

    if (r <= OrvMatrix::Z && j != OrvMatrix::Pan && j != r && !b.levelSendGuard && eb)
        linkSendToLevel(corner, r, j, cell);
    // Without an edit buffer the send is still heard; only the program's
    // level cannot follow.
    morphDirty = 1;
    dirtyFlag = 1;
}

void OrvAudio::linkSendToLevel(int32_t corner, int32_t r, int32_t j, float cell) {
    IOrvAudioEditBuffer* eb = owner->getEditBuffer();
    ParamBlock& b = cornerParams[corner];
    float* rel = b.fmMatrixRelative[r];
    const auto setLevel = [&](float programValue) {
        b.levelSendGuard = 1;
        eb->setMorphedOperatorParameter(34, r, corner, programValue, 0);
        b.levelSendGuard = 0;
    };
    if (b.opLevel[r] == 0.0f) {
        // The first send of a silent operator sets its level.
        for (int c : kSendColumns) rel[c] = 0.0f;
        rel[cell == 0.0f ? OrvMatrix::Out : j] = 1.0f;
        setLevel(eb->getFMMatrixCell(r, j, corner));
        return;
    }
    rel[j] = cell / b.opLevel[r];
    float m = 0.0f;
    int strongest = 0;
    for (int c : kSendColumns) {
        if (rel[c] > m) {
            m = rel[c];
            strongest = c;
        }
    }
    if (m == 1.0f) return;
    if (m == 0.0f) {
        rel[j] = 1.0f;
        setLevel(0.0f);
        return;
    }
    for (int c : kSendColumns) rel[c] /= m;
    setLevel(eb->getFMMatrixCell(r, strongest, corner));
}
