// The render's voice loop: the SSE2 build of the lane kernel, the choice of
// build at start-up, and the hand-over of the voices' per-sample state
// between the voice records and the lanes (see OrvAudioVoiceLanes.h).

#include "OrvAudioVoiceLoop.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "OrvAudioKernel.h"

namespace OrvAudioDetail {

namespace {
const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The table an oscillator reads as a float offset into waveTables. Records
// only ever point at the start of one of the tables; anything else reads the
// first table rather than memory outside the tables.
int32_t tableOffset(const OrvAudio& a, const float* table) {
    const auto base = reinterpret_cast<uintptr_t>(a.waveTables);
    const auto p = reinterpret_cast<uintptr_t>(table);
    constexpr uintptr_t kLast = (OrvAudio::kWaveTableCount - 1) * OrvAudio::kWaveTableFloats * sizeof(float);
    if (p < base || p - base > kLast) return 0;
    return static_cast<int32_t>((p - base) / sizeof(float)) & ~(OrvAudio::kWaveTableFloats - 1);
}
} // namespace

bool haveAvx2() { return kHaveAvx2; }

void synthesizeLanesSse2(const OrvAudio& a, const LaneConstants& k, LaneGroup* groups, int32_t count, float noise,
                         bool hasInput, float& sumL, float& sumR) {
    LaneKernel<4>::run(a, k, groups, count, noise, hasInput, sumL, sumR);
}

void synthesizeLanes(const OrvAudio& a, const LaneConstants& k, LaneGroup* groups, int32_t count, float noise,
                     bool hasInput, float& sumL, float& sumR) {
    if (kHaveAvx2) synthesizeLanesAvx2(a, k, groups, count, noise, hasInput, sumL, sumR);
    else synthesizeLanesSse2(a, k, groups, count, noise, hasInput, sumL, sumR);
}

void fillLaneConstants(const OrvAudio& a, LaneConstants& k) {
    constexpr int kLanes = OrvAudioVoiceLanes::kLanes;
    const auto fill = [](float* lanes, float x) {
        for (int l = 0; l < kLanes; ++l) lanes[l] = x;
    };
    for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
        for (int j = 0; j < OrvAudio::kMatrixColumns; ++j) fill(k.matrix[r][j], a.matrixCurrent[r][j]);
    const float* filter[9] = {a.zInGain, a.zDamping, a.zCutoffScale, a.zCutoffMax, a.zLowMix,
                              a.zBandMix, a.zHighMix, a.zFeedback, a.zOutGain};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c) fill(k.filter[i][c], filter[i][c]);
    const float saturator[5] = {a.satUpper, a.satLower, a.satLinear, a.satQuad, a.satQuadNeg};
    for (int i = 0; i < 5; ++i) fill(k.saturator[i], saturator[i]);
}

void loadLaneIncrements(const OrvAudio& a, const OrvAudio::Voice& v, LaneGroup& g, int l) {
    for (int k = 0; k < 6; ++k) {
        g.phaseStep[k][l] = v.phaseStep[k];
        g.tableOffset[k][l] = tableOffset(a, v.table[k]);
    }
    g.phaseStep[6][l] = v.gainStepL;
    g.phaseStep[7][l] = v.gainStepR;
    for (int k = 0; k < 8; ++k) g.ampStep[k][l] = v.ampStep[k];
}

void loadLane(const OrvAudio& a, const OrvAudio::Voice& v, LaneGroup& g, int l) {
    loadLaneIncrements(a, v, g, l);
    for (int k = 0; k < 6; ++k) g.phase[k][l] = v.phase[k];
    g.phase[6][l] = v.gainL;
    g.phase[7][l] = v.gainR;
    for (int k = 0; k < 8; ++k) g.amp[k][l] = v.amp[k];
    for (int j = 0; j < 12; ++j) g.modIn[j][l] = v.modIn[j];
    for (int c = 0; c < 4; ++c) {
        g.zLow[c][l] = v.zLow[c];
        g.zBand[c][l] = v.zBand[c];
        g.zOut[c][l] = v.zOut[c];
    }
}

bool laneHolds(const LaneGroup& g, int l, const OrvAudio::Voice& v) {
    OrvAudio::Voice stored = v;
    storeLane(g, l, stored);
    return std::memcmp(&stored, &v, sizeof v) == 0;
}

void clearLane(LaneGroup& g, int l) {
    for (int k = 0; k < 8; ++k) g.phase[k][l] = g.phaseStep[k][l] = g.amp[k][l] = g.ampStep[k][l] = 0.0f;
    for (int k = 0; k < 6; ++k) g.tableOffset[k][l] = 0;
    for (int j = 0; j < 12; ++j) g.modIn[j][l] = 0.0f;
    for (int c = 0; c < 4; ++c) g.zLow[c][l] = g.zBand[c][l] = g.zOut[c][l] = 0.0f;
}

// Only what the kernel changes goes back; increments and tables are the
// records' own.
void storeLane(const LaneGroup& g, int l, OrvAudio::Voice& v) {
    for (int k = 0; k < 6; ++k) v.phase[k] = g.phase[k][l];
    v.gainL = g.phase[6][l];
    v.gainR = g.phase[7][l];
    for (int k = 0; k < 8; ++k) v.amp[k] = g.amp[k][l];
    for (int j = 0; j < 12; ++j) v.modIn[j] = g.modIn[j][l];
    for (int c = 0; c < 4; ++c) {
        v.zLow[c] = g.zLow[c][l];
        v.zBand[c] = g.zBand[c][l];
        v.zOut[c] = g.zOut[c][l];
    }
}

} // namespace OrvAudioDetail

using namespace OrvAudioDetail;

void OrvAudio::gatherVoiceLanes() {
    releaseVoiceLanes();
    constexpr int kLanes = OrvAudioVoiceLanes::kLanes;
    const int32_t count = activeVoices;
    for (int32_t n = 0; n < count; ++n) loadLane(*this, voices[n], voiceLanes.groups[n / kLanes], n % kLanes);
    for (int32_t n = count; n % kLanes != 0; ++n) clearLane(voiceLanes.groups[n / kLanes], n % kLanes);
    voiceLanes.voices = count;
}

void OrvAudio::releaseVoiceLanes() {
    constexpr int kLanes = OrvAudioVoiceLanes::kLanes;
    for (int32_t n = 0; n < voiceLanes.voices; ++n) storeLane(voiceLanes.groups[n / kLanes], n % kLanes, voices[n]);
    voiceLanes.voices = -1;
}

// The control-rate step reads the voices' amplitudes and gains and sets only
// their increments and tables. So the lanes stay live across it: the records
// get the state, the step runs, and the lanes take the new increments back.
void OrvAudio::controlStepWithLanes(bool hasInput) {
    constexpr int kLanes = OrvAudioVoiceLanes::kLanes;
    const int32_t held = voiceLanes.voices;
    for (int32_t n = 0; n < held; ++n) storeLane(voiceLanes.groups[n / kLanes], n % kLanes, voices[n]);
    controlStep(hasInput);
    for (int32_t n = 0; n < held; ++n) {
        LaneGroup& g = voiceLanes.groups[n / kLanes];
        const int l = n % kLanes;
        // The step must leave the per-sample state to the lanes.
        assert(laneHolds(g, l, voices[n]));
        loadLaneIncrements(*this, voices[n], g, l);
    }
}
