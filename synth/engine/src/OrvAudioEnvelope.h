#pragma once
// Planning one envelope segment: its length in control steps and the
// per-step factors that take the level exactly to the target. Shared by the
// first segment of voice start and the later segments of the control step.

#include <cstdint>

#include "OrvAudio.h"

namespace OrvAudioDetail {

struct EnvelopeSegment {
    int32_t steps;  // 1 to 65535
    float mul;      // level = level x mul + add, once per control step
    float add;
};

// The share of a segment of curve c still to run when the level stands at g
// instead of at the far bound `from`, on its way to `to`.
double remainingShare(double c, double g, double from, double to);

// A segment of `seconds` from level `from` to `to` with curve factor `curve`
// (1 is straight; otherwise the ratio by which the gap to the curve's
// asymptote shrinks over the segment). The rounding error of the step count
// is carried in `stepFrac` into the next segment; the count is limited to
// 65535 steps (about 65 s at 44.1 kHz).
EnvelopeSegment planEnvelopeSegment(double seconds, float controlRate, float& stepFrac, double from, double to,
                                    double curve);

// Stores a plan into envelope k of a voice (k = 8: the pitch envelope).
void storeEnvelopeSegment(OrvAudio::Voice& v, int32_t k, const EnvelopeSegment& s);

}  // namespace OrvAudioDetail
