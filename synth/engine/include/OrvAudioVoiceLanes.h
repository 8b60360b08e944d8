#pragma once
// OrvAudioVoiceLanes: the per-sample state of the sounding voices as the
// render's voice loop works on it, one voice to a lane.
//
// The voice records (OrvAudioVoice) keep a voice's state together, which is
// what voice start, the control-rate step and the voice store want. The
// per-sample synthesis wants the opposite: the same value of eight voices
// side by side, so that one 8-lane operation (or two 4-lane ones) advances
// eight voices at once and the FM matrix, which is the same for every voice,
// is applied as a broadcast coefficient times a vector of eight sources.
//
// Voice n lives in group n / 8, lane n % 8. Each row below holds one value of
// the record (a phase, an amplitude, a matrix sum, a filter cell) for the
// eight voices of the group.
//
// Hand-over: during a render the voice loop copies the records of the active
// voices into the lanes (OrvAudio::gatherVoiceLanes) and from then on the
// lanes hold the voices' per-sample state. Before anything else reads or
// writes a voice record (events, the control-rate step, voice start, the
// voice store, the block end) the state goes back into the records
// (OrvAudio::releaseVoiceLanes). Outside a render the records always hold the
// state. The increments and table choices are only read by the voice loop,
// so the records never miss a change of theirs.

#include <cstdint>

struct OrvAudioVoiceLanes {
    static constexpr int kLanes = 8;
    static constexpr int kGroups = 8;  // 64 voices

    struct alignas(32) Group {
        float phase[8][kLanes];       // rows 0-5 oscillators A to F, 6 gainL, 7 gainR
        float phaseStep[8][kLanes];   // their increments (gainStepL, gainStepR in rows 6, 7)
        float amp[8][kLanes];
        float ampStep[8][kLanes];
        float modIn[12][kLanes];
        float zLow[4][kLanes];
        float zBand[4][kLanes];
        float zOut[4][kLanes];
        int32_t tableOffset[6][kLanes];  // first float of each oscillator's table in waveTables
    };

    // The engine's per-sample coefficients, each copied into all eight
    // lanes, so that the kernel multiplies with them straight from memory.
    // They change only through the control update and the matrix glide.
    struct alignas(32) Constants {
        float matrix[10][12][kLanes];  // matrixCurrent
        float filter[9][4][kLanes];    // zInGain .. zOutGain per cell, in the order of the first enum
        float saturator[5][kLanes];    // in the order of the second enum
    };
    enum { kInGain, kDamping, kCutoffScale, kCutoffMax, kLowMix, kBandMix, kHighMix, kFeedback, kOutGain };
    enum { kSatUpper, kSatLower, kSatLinear, kSatQuad, kSatQuadNeg };

    Group groups[kGroups];
    Constants constants;
    // Voices whose state the lanes hold; -1 while the records hold it.
    int32_t voices = -1;
    // constants match the engine's members.
    bool constantsValid = false;
};
