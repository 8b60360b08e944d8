// Read-back of the morphed sound: the mixed parameter block turned back into
// program values, for copying the sound that plays into the corners and for
// saving it. The values are those of the last morph mix.

#include "OrvAudio.h"
#include "OrvMorphValues.h"

float OrvAudio::getGlobalValueForMorph(int32_t index) const {
    const ParamBlock& m = mixedParams;
    float e = 0.0f;
    switch (index) {
    case 138: e = m.opOn[OrvMatrix::In]; break;
    case 139: e = m.filterSerial; break;
    case 140: e = m.filterMix; break;
    case 141: e = m.filter1Mode; break;
    case 142: e = m.filter2Mode; break;
    case 143: e = m.filterCutoff; break;
    case 144: e = m.filterSpread; break;
    case 145: e = m.filterEnvAmount; break;
    case 146: e = m.filter1Resonance; break;
    case 147: e = m.filter2Resonance; break;
    case 148: e = m.noiseCutoff; break;
    case 149: e = m.noiseResonance; break;
    case 150: e = m.noiseAmplitude; break;
    case 151: e = m.satGain; break;
    case 152: e = m.satLevel; break;
    case 153: e = m.satAsymmetry; break;
    case 154: e = m.analogQuality; break;
    case 155: e = m.digitalQuality; break;
    case 156: e = m.effectsAmount; break;
    default: return 0.0f;
    }
    return globalValueFromMorph(index, e);
}

float OrvAudio::getOperatorValueForMorph(int32_t row, int32_t position) const {
    const ParamBlock& m = mixedParams;
    if (row == 33 && position >= 0 && position <= OrvMatrix::In) return m.opOn[position];
    if (position < 0 || position > OrvMatrix::F) return 0.0f;
    switch (row) {
    case 35: return static_cast<float>(m.opWave[position]);
    case 36: return m.opRatio[position];
    case 37: return m.opOffset[position];
    default: return 0.0f;
    }
}

float OrvAudio::getFMValueForMorph(int32_t source, int32_t destination) const {
    if (source < 0 || source > OrvMatrix::ColIn || destination < 0 || destination > OrvMatrix::ColIn) return 0.0f;
    // Out and Pan are no sources; In is the block's ninth row.
    if (source == OrvMatrix::Out || source == OrvMatrix::Pan) return 0.0f;
    const int32_t row = source == OrvMatrix::ColIn ? OrvMatrix::In : source;
    return fmValueFromMorph(source, destination, mixedParams.fmMatrix[row][destination]);
}
