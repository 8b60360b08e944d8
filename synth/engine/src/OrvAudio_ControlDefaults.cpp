// The engine's neutral control update and easy-edit scaling: every detailed
// value passes unchanged (the state of a program whose easy-edit values are
// all 0), and a parameter change only clears the dirty flag. The control
// update proper replaces this file.

#include "OrvAudio.h"

void OrvAudio::updateControl() { dirtyFlag = 0; }

float OrvAudio::easyLfoRate(float rate) const { return rate; }

float OrvAudio::lfoModAmount(float x, int32_t /*target*/, int32_t /*withOffset*/) const { return x; }

float OrvAudio::velocitySensitivity(int32_t op, int32_t& negative) const {
    float s = velSens[op & 7];
    negative = s < 0.0f ? 1 : 0;
    return negative ? -s : s;
}

float OrvAudio::easyEnvelopeLevel(int32_t envelope, int32_t point) const {
    return envLevel[point & (kEnvPoints - 1)][envelope < 0 || envelope > 8 ? 0 : envelope];
}

float OrvAudio::easyEnvelopeTime(int32_t envelope, int32_t point) const {
    return envTime[point & (kEnvPoints - 1)][envelope < 0 || envelope > 8 ? 0 : envelope];
}
