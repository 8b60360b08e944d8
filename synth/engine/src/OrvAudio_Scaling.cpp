// The easy-edit scaling functions as the engine's members: each passes the
// engine's own detailed value, easy-edit values and carrier mask to the
// shared scaling code.

#include <algorithm>

#include "OrvAudio.h"
#include "OrvAudioInternal.h"
#include "OrvAudio_EasyEdit.h"

using namespace OrvAudioDetail;

namespace {
// Out-of-range indices are pulled to the nearest valid entry, so the array reads below stay in
// bounds.
inline int32_t clampEnvelope(int32_t e) { return std::clamp(e, 0, OrvAudio::kEnvelopes - 1); }
inline int32_t clampOperator(int32_t op) { return std::clamp(op, 0, 7); }
}  // namespace

float OrvAudio::fmAmount(float x) const { return OrvControl::fmAmount(x, easyEdit); }

float OrvAudio::outAmount(float x) const { return OrvControl::outAmount(x, easyEdit); }

float OrvAudio::offsetWithDetune(int32_t block, int32_t op) const {
    // Blocks 0 to 3 are the corners; any other number, such as -1, selects the mixed block.
    const ParamBlock& b = (block >= 0 && block < 4) ? cornerParams[block] : mixedParams;
    return OrvControl::offsetWithDetune(b.opOffset[std::clamp(op, 0, 5)], easyEdit);
}

float OrvAudio::panPosition(float x, int32_t row) const {
    // The starting side is stored per matrix row, so the row is clamped to 0..8 before the lookup.
    return OrvControl::panPosition(x, firstPanSide[std::clamp(row, 0, 8)], easyEdit);
}

float OrvAudio::easyLfoRate(float rate) const { return OrvControl::easyLfoRate(rate, easyEdit); }

float OrvAudio::lfoModAmount(float x, int32_t target, int32_t withOffset) const {
    return OrvControl::lfoModAmount(x, std::clamp(target, 0, 8), withOffset != 0, carrierMask, easyEdit);
}

float OrvAudio::velocitySensitivity(int32_t op, int32_t& negative) const {
    op = clampOperator(op);
    bool neg = false;
    float s = OrvControl::velocitySensitivity(velSens[op], op, carrierMask, easyEdit, neg);
    // The shared code reports the sign flag through a bool, which is handed on here as 1 or 0.
    negative = neg ? 1 : 0;
    return s;
}

namespace {
// Gathers the point's position within its envelope for the shared scaling code. Both indices must
// already be clamped, since e goes straight into the arrays. Peak points are read just for
// envelopes 0 to 7; later ones report point 0.
OrvControl::EnvelopePointView pointView(const OrvAudio& a, int32_t e, int32_t p) {
    OrvControl::EnvelopePointView view;
    view.envelope = e;
    view.point = p;
    view.peakPoint = e < 8 ? a.envPeakPoint[e] : 0;
    view.sustainPoint = a.envSustainPoint[e];
    return view;
}
}  // namespace

float OrvAudio::easyEnvelopeLevel(int32_t envelope, int32_t point) const {
    const int32_t e = clampEnvelope(envelope), p = clampPoint(point);
    // The level table is indexed by point first and envelope second, the reverse of the parameter
    // order.
    return OrvControl::easyEnvelopeLevel(envLevel[p][e], pointView(*this, e, p), carrierMask, easyEdit);
}

float OrvAudio::easyEnvelopeTime(int32_t envelope, int32_t point) const {
    const int32_t e = clampEnvelope(envelope), p = clampPoint(point);
    // Unlike the level, the time scaling also needs the engine's exponential table.
    return OrvControl::easyEnvelopeTime(envTime[p][e], pointView(*this, e, p), carrierMask, easyEdit, expTable());
}
