#pragma once
// Transcribed tables of the arpeggiator parameters.

#include <cstdint>

#include "NameForms.h"

struct ArpRange {
    bool valid;
    bool isSwitch;
    bool assignable;
    float minimum;
    float maximum;
    float defaultValue;
};

extern const NameForms kArpNames[25];     // indices 0..24
extern const ArpRange kArpRanges[39];     // pattern settings and actions 0..38
extern const ArpRange kArpStepRanges[8];  // step field kinds 0..7
