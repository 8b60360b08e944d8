#pragma once
// Transcribed values of the initial sound and the category words.

#include <cstdint>
#include <utility>

// Globals that the initial sound sets after the table defaults.
extern const std::pair<int32_t, float> kInitialGlobals[17];
// Sound values 138..156 of the initial sound, the same in every corner.
extern const float kInitialSound[19];
extern const char* const kCategoryNames[44];
