#pragma once
// Test stand-in for the edit buffer's whole-program apply: writes a program's
// values into the engine's parameter mirror with the engine's unit
// conversions, for the parameters a plain FM sound uses (voice and pitch
// globals, the sound block, operator rows, corner rows, envelope and
// key-scaling points and the FM matrix). Effects and the level link are left
// out. It also answers the engine's calls back into the edit buffer.

#include "OrvAudio.h"
#include "OrvProgram.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

class ProgramApplier : public IOrvAudioEditBuffer {
public:
    explicit ProgramApplier(OrvAudio& e) : engine(e) {}

    std::vector<std::pair<int32_t, float>> globalWrites;

    void setRealtimeController(int32_t, int32_t) override {}
    bool setGlobalParameter(int32_t index, float value, int32_t) override {
        globalWrites.emplace_back(index, value);
        global(index, value);
        return true;
    }

    void apply(const OrvProgram& p) {
        for (int32_t i = 0; i < kGlobalCount; ++i)
            if (i != 3) global(i, p.getGlobal(i));
        for (int32_t c = 0; c < kCornerCount; ++c)
            for (int32_t i = 0; i < kSoundCount; ++i) sound(c, kFirstSoundIndex + i, p.getSound(kFirstSoundIndex + i, c));
        for (int32_t row = 0; row < kOperatorRowCount; ++row)
            for (int32_t t = 0; t < kOperatorPositions; ++t) operatorRow(row, t, p.getOperator(row, t));
        for (int32_t c = 0; c < kCornerCount; ++c)
            for (int32_t row = 33; row <= 37; ++row)
                for (int32_t t = 0; t < 8; ++t) cornerRow(c, row, t, p.getOperatorCorner(row, t, c));
        for (int32_t k = 0; k < kPointKinds; ++k)
            for (int32_t t = 0; t < kOperatorPositions; ++t)
                for (int32_t b = 0; b < kPointCount; ++b) envelopePoint(k, t, b, p.getEnvelopePoint(k, t, b));
        for (int32_t k = 0; k < kPointKinds; ++k)
            for (int32_t t = 0; t < kKeyScalingPositions; ++t)
                for (int32_t b = 0; b < kPointCount; ++b) keyScalePoint(k, t, b, p.getKeyScalingPoint(k, t, b));
        for (int32_t c = 0; c < kCornerCount; ++c)
            for (int32_t r = 0; r < kMatrixSize; ++r)
                for (int32_t j = 0; j < kMatrixSize; ++j) matrixCell(c, r, j, p.getFMCell(r, j, c));
        for (int32_t n = 0; n < kMicrotuneNotes; ++n) engine.microtuning[n] = 0.01f * p.getMicrotuning(n);
        engine.setVoiceCount(static_cast<int32_t>(p.getGlobal(3)));
        engine.morphDirty = 1;
        engine.dirtyFlag = 1;
    }

private:
    OrvAudio& engine;

    static bool on(float v) { return v >= 0.5f; }
    float hz(float n) const { return engine.lookupTrunc(1381.8816 + 5.0 * n); }

    void global(int32_t i, float v) {
        OrvAudio& e = engine;
        switch (i) {
        case 3: e.setVoiceCount(static_cast<int32_t>(v)); break;
        case 4: e.unisonVoices = std::max(1, static_cast<int32_t>(v)); break;
        case 5: e.unisonDetune = v * v * v * v * 1e-8f; break;
        case 6: e.masterTune = 0.01f * v; break;
        case 8: e.pitchBendMode = static_cast<int32_t>(v); break;
        case 9: e.transpose = std::trunc(v); break;
        case 11: e.inputVolume = v * v * 1e-4f * 10.899137f; break;
        case 12: e.masterVolume = v * v * 1e-4f * 0.35f; break;
        case 13: e.portamentoCoef = hz(25.0f - 1.25f * v); break;
        case 14: e.portamentoAuto = on(v); break;
        case 15: e.portamentoOn = on(v); break;
        case 17: e.pitchEnvAmount = v * v * 1e-4f * 48.0f; break;
        case 18: e.filterBypass = on(v); break;
        case 19: e.saturatorBypass = on(v); break;
        case 20: e.lfoOn[0] = on(v); break;
        case 28: e.lfoOn[1] = on(v); break;
        case 21: e.lfoWave[0] = static_cast<int32_t>(v); break;
        case 29: e.lfoWave[1] = static_cast<int32_t>(v); break;
        case 128: e.lfoSign[0] = v < 0.5f ? -1.0f : 1.0f; break;
        case 129: e.lfoSign[1] = v < 0.5f ? -1.0f : 1.0f; break;
        case 130: e.unisonPan = 0.01f * v; break;
        default: break;
        }
        e.dirtyFlag = 1;
    }

    void sound(int32_t c, int32_t i, float v) {
        OrvAudioParamBlock& b = engine.cornerParams[c];
        const float resonance = 0.99f - (100.0f - v) * (100.0f - v) * 9.9e-5f;
        switch (i) {
        case 138: b.opOn[8] = on(v) ? 1.0f : 0.0f; break;
        case 139: b.filterSerial = 0.01f * v; break;
        case 140: b.filterMix = 0.01f * v; break;
        case 141: b.filter1Mode = 0.02f * v; break;
        case 142: b.filter2Mode = 0.02f * v; break;
        case 143: b.filterCutoff = v + 24.0f; break;
        case 144: b.filterSpread = 0.25085834f * v; break;
        case 145: b.filterEnvAmount = 0.5017167f * v; break;
        case 146: b.filter1Resonance = resonance; break;
        case 147: b.filter2Resonance = resonance; break;
        case 148: b.noiseCutoff = 1.65f * v - 40.0f; break;
        case 149: b.noiseResonance = resonance; break;
        case 150: b.noiseAmplitude = 0.1f * v * v; break;
        case 151: b.satGain = 0.3f * v - 15.0f; break;
        case 152: b.satLevel = 0.4f * v - 30.0f; break;
        case 153: b.satAsymmetry = -0.3f * v; break;
        case 154: b.analogQuality = 0.01f * v; break;
        case 155: b.digitalQuality = v; break;
        case 156: b.effectsAmount = 0.01f * v; break;
        default: break;
        }
    }

    static float modulation(int32_t row, int32_t t, float v) {
        const float s = v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
        if (t < 7) return (row == 9 ? -s : s) * (v / 100) * (v / 100);
        if (row == 8) return v;
        if (row == 9) return -v;
        if (row <= 15) return s * 0.0048f * v * v;
        return -s * 0.0024f * v * v;
    }

    void operatorRow(int32_t row, int32_t t, float v) {
        OrvAudio& e = engine;
        const bool osc = t < 6;
        switch (row) {
        case 0: e.envTempoSync[t] = on(v); break;
        case 1: e.envSustainPoint[t] = static_cast<int32_t>(v); break;
        case 2: e.envLoopStart[t] = static_cast<int32_t>(v); break;
        case 3: e.envLastPoint[t] = static_cast<int32_t>(v); break;
        case 4: if (osc) e.opKeySync[t] = on(v); break;
        case 5: if (t == 8) e.pitchVelSens = v * 0.00015873f; else e.velSens[t] = v; break;
        case 6: e.envKeyScaling[t] = -0.005f * v; break;
        case 7: e.envVelScaling[t] = -0.0025f * v; break;
        case 28: e.firstPanSide[t] = v; break;
        case 29: if (osc) e.opWaveSign[t] = v < 0.5f ? 1.0f : -1.0f; break;
        case 30: if (osc) e.opPitchEnvOn[t] = on(v); break;
        case 31: e.envLoopOn[t] = on(v); break;
        case 32: e.envReleaseOn[t] = on(v); break;
        default:
            if (row >= 8 && row <= 27) e.modRow[row - 8][t] = modulation(row, t, v);
            break;
        }
    }

    void cornerRow(int32_t c, int32_t row, int32_t t, float v) {
        OrvAudioParamBlock& b = engine.cornerParams[c];
        switch (row) {
        case 33: b.opOn[t] = on(v) ? 1.0f : 0.0f; break;
        case 34: b.opLevel[t] = (v / 100) * (v / 100); break;
        case 35: if (t < 6) b.opWave[t] = static_cast<int32_t>(v); break;
        case 36: if (t < 6) { b.opRatio[t] = v; engine.splitBaseRatio(c); } break;
        case 37: if (t < 6) b.opOffset[t] = v; break;
        default: break;
        }
    }

    void envelopePoint(int32_t kind, int32_t k, int32_t p, float v) {
        OrvAudio& e = engine;
        if (kind == 0) {
            e.envTime[p][k] = std::max(v, 1.0f) * 0.001f;
        } else if (kind == 1) {
            e.envLevel[p][k] = (v > -1e-12f && v < 1e-12f) ? 1e-12f : v;
        } else {
            float s = v == 0.0f ? 0.5f : std::clamp(v, 0.001f, 0.999f);
            const float q = s <= 0.5f ? 2 * s * s : 4 * s - 2 * s * s - 1;
            e.envCurve[p][k] = (1 / q - 1) * (1 / q - 1);
        }
    }

    void keyScalePoint(int32_t kind, int32_t n, int32_t p, float v) {
        OrvAudio& e = engine;
        if (kind == 0) e.keyScaleKey[p][n] = v;
        else if (kind == 1) e.keyScaleLevel[p][n] = v;
        else if (p != 0 && v != 0.0f) e.keyScaleCurve[p][n] = (1 / v - 1) * (1 / v - 1);
    }

    void matrixCell(int32_t c, int32_t r, int32_t j, float v) {
        if (r == kMatrixOut || r == kMatrixPan) return;
        if ((r == 6 && j == 6) || (r == 7 && j == 7)) return;
        const int32_t row = r == kMatrixIn ? 8 : r;
        float cell;
        if (j == kMatrixPan) cell = v == 0 ? 0.5f : (v > 0 ? 0.5f + 0.005f * v : 0.5f + 0.005050505f * v);
        else cell = (v / 100) * (v / 100);
        engine.cornerParams[c].fmMatrix[row][j] = cell;
    }
};
