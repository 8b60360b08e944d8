#pragma once
// Display texts of the effect parameters (globals 37..120): times in
// milliseconds or as note values, frequencies, gains in decibels, dry/wet and
// other percentages, plain numbers and the LFO rates the engine reports.
//
// The text shows the value stored in the edit buffer at the moment of the
// call; nothing is cached. Runs on the GUI thread; a value the audio thread
// changes meanwhile only changes the text.

#include <cstdint>
#include <string>

class OrvEditBuffer;

// Replaces `out` with the text of the global's current value. Indices
// without a text (switches, selectors, and everything outside 37..120)
// leave `out` as it was.
void parameterDisplayText(const OrvEditBuffer& program, int32_t index, std::string& out);

// T(b) of the exponential table the engine uses: 60 points per octave,
// T(1200) = 1, linear between points, 0 below point 0 and 2^20 from point
// 2400 on. T(5 n + 1381.8816) is the frequency in hertz of MIDI note n.
float displayExpLookup(float b);
