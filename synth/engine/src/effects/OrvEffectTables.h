#pragma once
// Constant data of the Overdrive, Tube Amp and Cabinet, kept in the
// ...Tables.cpp files apart from the code that reads it.

#include "effects/OrvCabinetData.h"
#include "effects/OrvTubeAmp.h"

// The Overdrive's soft clipper: 256 values, 0 at index 128.
extern const double kOverdriveCurve[256];

// Knots of the three tube curves at entries 0, 16, ..., 240 and 255; the
// columns are the phase splitter's half A (falling), half B (rising) and the
// push-pull output stage (rising, with a soft start).
inline constexpr int kTubeCurveKnots = 17;
extern const double kTubeCurveKnotValues[kTubeCurveKnots][3];
