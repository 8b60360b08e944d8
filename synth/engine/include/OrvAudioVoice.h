#pragma once
// OrvAudio::Voice: the record of one sounding (or free) voice.
//
// 208 32-bit slots, 16-byte aligned, in a fixed order: the per-sample state
// the synthesis reads every sample comes first and packs into 4-lane vectors
// (phases and gains, amplitudes, the twelve matrix sums, the four filter
// cells), then the control-rate state of envelopes and LFOs, then the values
// fixed at note start. Per-operator arrays hold A, B, C, D, E, F, X, Z; per-
// envelope arrays hold the eight operator envelopes and, at index 8, the pitch
// envelope. Records are exchanged as a whole when the voice store compacts, so
// the record holds no pointer into itself.

#include <cstdint>

struct alignas(16) OrvAudioVoice {
    // --- per-sample state
    float phase[6];          // oscillators A to F, table points 0 to below 128
    float gainL, gainR;      // output gains, glide to gainTarget*
    float amp[8];            // per-sample amplitude; for Z the cutoff factor
    float modIn[12];         // matrix sums of the previous sample (see OrvAudio.h)
    float zLow[4], zBand[4], zOut[4];  // filter cells: 0, 1 channel Z1; 2, 3 Z2

    // --- envelopes
    float envLevel[8];       // control-rate level per operator envelope
    int16_t envSteps[8];     // control steps left in the running segment
    float envStepFrac[9];    // rounding carry of the segment lengths
    int32_t envPoint[9];     // breakpoint the next segment runs to (-1: restart)
    float pitchEnvLevel;
    int16_t pitchEnvSteps;
    int16_t pitchEnvStepsSpare;

    // --- LFOs (lanes 2 and 3 spare)
    float lfoPhase[4];       // points, 128 per cycle
    float lfoDepth[4];       // fade-in depth
    int32_t lfoDelayCount[4];
    float lfoValue[4];       // newest output (held value for sample and hold)

    float glidePitch;        // current key after portamento
    int32_t envActiveMask;   // bit k while operator k's envelope runs
    int32_t ended;           // freed at the end of the block
    int32_t keyDown;         // 1 from note-on to note-off

    // --- per-sample increments, set by the control-rate step
    float phaseStep[6], gainStepL, gainStepR;
    float ampStep[8];
    float spare0[2];
    float gainTargetL, gainTargetR;  // unison pan targets
    const float* table[6];   // wave table each oscillator reads
    float spare1[4];

    // --- control-rate coefficients
    float envMul[8], envAdd[8];      // level = level x mul + add
    float lfoDepthStep[4];
    float lfoRate[4];                // phase increment per control step
    float velocityAmp[8];            // key-scaling and velocity gain
    float lfoFadeStep[2];
    float lfoOctaveIncrement[2];
    int32_t lfoFadeCount[2];
    float lfoOctaveHalfHz[2];
    float envKeyTimeScale[9];
    float envKeyTimeScalePow2[9];
    float envVelTimeScale[9];
    float pitchEnvDepth, pitchEnvMul, pitchEnvAdd;

    // --- note
    int32_t note;            // key 0 to 127
    int32_t unisonIndex;
    float targetPitch;       // tuned key, 0 to 127
    float driftOffset;       // fixed random value of the record (moves with it)
    float velocity;          // 0 to 127
    float pitchOffset;       // bend and controller pitch + 276.376316
    int32_t bendEnabled;
    int32_t lfoFadeState[2]; // 0 during the LFO delay, 1 from the fade-in on
    int32_t spare2;
};

static_assert(sizeof(OrvAudioVoice) == 208 * 4, "a voice record is 208 slots");
static_assert(alignof(OrvAudioVoice) == 16, "voice records start on 16-byte boundaries");
