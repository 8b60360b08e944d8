#pragma once
// Parameter names in five lengths.
//
// Every parameter has a long (32 characters), medium (23), short (15),
// eight- and four-character name, so that displays of any width can show it.
// A requested length snaps down to the nearest of these; a length below 4
// gives an empty name and false. Names depend on the address alone and are
// plain ASCII. All functions read constant tables only and may be called
// from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ParameterAddress.h"

constexpr int32_t kNameLengthLong = 32;
constexpr int32_t kNameLengthMedium = 23;
constexpr int32_t kNameLengthShort = 15;
constexpr int32_t kNameLengthEight = 8;
constexpr int32_t kNameLengthFour = 4;

// 32, 23, 15, 8 and 4 stay; other lengths snap down to the next of them;
// lengths below 4 keep their value.
int32_t snapNameLength(int32_t length);

// Copies at most count - 1 characters of `text` into `buffer`, stopping at
// the end of the text, and always terminates the buffer (when count > 0).
// Answers the number of characters copied.
std::size_t copyTruncated(char* buffer, const char* text, std::size_t count);

// Replaces `out` with the name of the parameter at `address` and answers
// true. Groups outside 0..11 (the empty address included) answer false and
// leave `out` as it was.
bool parameterName(std::string& out, int32_t length, const ParameterAddress& address);

// The name of a global parameter (group 0).
bool globalParameterName(std::string& out, int32_t length, int32_t index);
