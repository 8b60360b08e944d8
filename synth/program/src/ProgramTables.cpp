// Initial sound values and category words.

#include "ProgramTables.h"

// Pairs of global index and value; a global that is not listed keeps its table default.
const std::pair<int32_t, float> kInitialGlobals[17] = {
    {5, 20}, {13, 30}, {14, 1}, {17, 10}, {20, 1}, {21, 2}, {23, 0}, {28, 1}, {29, 2},
    {31, 0}, {111, 20}, {112, 0}, {113, 20}, {114, 0}, {115, 100}, {116, 0}, {131, 1},
};

// Entry i belongs to index 138 + i, so index 151 is entry 13, with the value 90.
const float kInitialSound[19] = {
    /* 138 */ 0, /* 139 */ 100, /* 140 */ 100, /* 141 */ 0, /* 142 */ 0, /* 143 */ 50, /* 144 */ 10,
    /* 145 */ 0, /* 146 */ 50, /* 147 */ 50, /* 148 */ 80, /* 149 */ 50, /* 150 */ 0, /* 151 */ 90,
    /* 152 */ 75, /* 153 */ 0, /* 154 */ 0, /* 155 */ 0, /* 156 */ 0,
};

// Words are found by position, so inserting one shifts those after it. Entry 20 is a divider
// between two alphabetical runs.
const char* const kCategoryNames[44] = {
    "-", "Bass", "Bell", "Brass", "Drum", "Ensemble", "Ethnic", "Flute", "FX", "Guitar", "Lead",
    "Loop", "Organ", "Pad", "Percuss.", "Piano", "Reed", "String", "Synth", "Vocal", "---------",
    "Acoustic", "Analog", "Atmo", "Bright", "Clean", "Cold", "Dark", "Detuned", "Digital", "Distorted",
    "Electric", "Full", "Hard", "High", "Long", "Low", "Metallic", "Muted", "Noisy", "Short", "Soft",
    "Sweep", "Warm",
};
