#pragma once
// Turning the engine's morphed state back into program values.
//
// When the instrument copies the sound it hears (the morph mix of the four
// corners) into a corner, or restores its state, it reads the engine's
// current values and converts each back into the unit the program stores.
// These functions are that inversion; the engine supplies the values.

#include <cstdint>

// A sound parameter 138..156 from the engine's value `e` of it; 0 for other
// indices. Never NaN for a finite `e`.
float globalValueFromMorph(int32_t index, float e);

// An FM-matrix cell from the engine's matrix value `e` (0..1, the Pan
// column 0..1 with 0.5 in the middle); 0 for the Out and Pan rows, for the
// feedback cells X->X and Z->Z and for sources above In.
float fmValueFromMorph(int32_t source, int32_t destination, float e);
