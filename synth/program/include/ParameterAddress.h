#pragma once
// Parameter addresses and parameter info: the common key of the program model.
//
// Every value of a program is named by a ParameterAddress of five signed
// 32-bit fields. `group` selects one of thirteen parameter groups, the other
// fields select the value inside it:
//
//   group  meaning            fields used
//   0      global             index 0..137
//   1      sound              index 138..156, sub2 = morph corner
//   2      arpeggiator        index 0..295 (pattern settings and steps)
//   3      operator           index = row 0..32, op = position 0..8
//   4      operator corner    index = row 33..37, op, sub2 = corner
//   5      envelope           index = kind 0..2, op 0..8, sub = breakpoint 0..31
//   6      key scaling        index = kind 0..2, op 0..7, sub = point 0..31
//   7      FM matrix          index = source 0..10, op = destination 0..10, sub2
//   8      microtuning        index = note 0..11
//   9      easy edit          index 0..21
//   10     controller         index 0..5 (0 pitch bend)
//   11     reserved           none (placeholder with a 0..1 range)
//   12     none               no parameter
//
// Fields a group does not use are 0, except sub2, which is -1. Operator
// positions 0..8 are "ABCDEFXZP" (8 is the pitch position); FM-matrix rows
// and columns 0..10 are "ABCDEFXZOPI" (Out, Pan, In after the operators).
// Morph corners 0..3 are low X/low Y, high X/low Y, high X/high Y, low X/high Y.
//
// ParameterAddress::getInfo tells a parameter's range, default, precision
// and flags; the setters of OrvProgram use it to round and clamp values.

#include <cstdint>

#include "InstrumentParameterInfo.h"

enum ParameterGroup : int32_t {
    kGroupGlobal = 0,
    kGroupSound = 1,
    kGroupArpeggiator = 2,
    kGroupOperator = 3,
    kGroupOperatorCorner = 4,
    kGroupEnvelope = 5,
    kGroupKeyScaling = 6,
    kGroupFMMatrix = 7,
    kGroupMicrotuning = 8,
    kGroupEasyEdit = 9,
    kGroupController = 10,
    kGroupReserved = 11,
    kGroupNone = 12,
};

constexpr int32_t kGlobalCount = 138;        // global indices 0..137
constexpr int32_t kFirstSoundIndex = 138;    // sound indices 138..156
constexpr int32_t kSoundCount = 19;
constexpr int32_t kLastGlobalTableIndex = 156;
constexpr int32_t kCornerCount = 4;
constexpr int32_t kOperatorPositions = 9;    // A..F, X, Z, pitch
constexpr int32_t kKeyScalingPositions = 8;  // A..F, X, Z
constexpr int32_t kOperatorRowCount = 33;    // group 3 rows 0..32
constexpr int32_t kFirstCornerRow = 33;      // group 4 rows 33..37
constexpr int32_t kCornerRowCount = 5;
constexpr int32_t kPointKinds = 3;
constexpr int32_t kPointCount = 32;
constexpr int32_t kMatrixSize = 11;
constexpr int32_t kMicrotuneNotes = 12;
constexpr int32_t kEasyEditCount = 22;
constexpr int32_t kArpParameterCount = 296;
constexpr int32_t kPitchPosition = 8;
constexpr int32_t kFilterPosition = 7;       // operator Z
constexpr int32_t kMatrixOut = 8;
constexpr int32_t kMatrixPan = 9;
constexpr int32_t kMatrixIn = 10;

inline constexpr char kOperatorLetters[] = "ABCDEFXZP";
inline constexpr char kMatrixLetters[] = "ABCDEFXZOPI";

// Range, default, precision and flags of one parameter.
struct ParameterInfo : ZV::AB::InstrumentParameterInfo {
    // -1 = continuous, no rounding; 0 = whole numbers; n > 0 = n decimals.
    int32_t decimals = 0;
    bool isSwitch = false;
};

struct ParameterAddress {
    int32_t group = kGroupNone;
    int32_t index = 0;
    int32_t op = 0;
    int32_t sub = 0;
    int32_t sub2 = -1;

    // Fills `info` for this address. False for an address that names no
    // parameter; the record is still written then, except for group 12 and
    // unknown groups, which leave it untouched.
    bool getInfo(ParameterInfo& info) const;

    // The host-automation slot of this address, or -1 (see AutomationMap.h).
    int32_t toAutomationIndex() const;

    friend bool operator==(const ParameterAddress&, const ParameterAddress&) = default;
};

// The global range table, for indices 0..156 (groups 0 and 1 share it).
bool globalParameterInfo(int32_t index, ParameterInfo& info);

// Rounds `value` to `decimals` places with ties to even, whatever rounding
// mode the calling thread is in; decimals -1 leaves the value as it is.
float roundToDecimals(float value, int32_t decimals);

// Rounds to the nearest whole number, ties to even, independent of the
// thread's rounding mode.
double roundHalfEven(double value);

