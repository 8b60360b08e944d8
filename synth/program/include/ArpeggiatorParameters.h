#pragma once
// Parameter info and names of the arpeggiator's parameters (group 2).
//
// Indices 0..38 are the pattern's settings and actions, 39..295 the step
// fields, eight per step. The information depends on the index only, so the
// program model answers it without an arpeggiator instance; the
// arpeggiator's own getParameterInfo forwards here.

#include <cstdint>
#include <string>

#include "ParameterAddress.h"

// Fills `info` for an arpeggiator parameter index; false for indices that
// are not valid parameters (actions 27..38, step kinds 6 and 7, and indices
// outside 0..295), whose record still gets the range 0..1.
bool arpParameterInfo(int32_t index, ParameterInfo& info);

// The arpeggiator parameter's name in the five lengths of the name tables
// (see ParameterNames.h): true with the form of the snapped length, cut to
// it; an empty text and false for a snapped length below 4.
bool arpParameterName(std::string& out, int32_t length, int32_t index);
