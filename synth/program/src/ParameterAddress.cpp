// ParameterAddress::getInfo and the rounding helpers.

#include "ParameterAddress.h"

#include <cfenv>
#include <cmath>

#include "ArpeggiatorParameters.h"
#include "ParameterInfoTables.h"

namespace {

// Overwrites the whole record and marks it filled, also on behalf of noParameter. A set filled
// flag therefore doesn't mean that the parameter exists; the answer of getInfo tells that.
void setRange(ParameterInfo& info, float lo, float hi, float def, int32_t decimals, bool assignable,
              bool isSwitch = false) {
    info.minimum = lo;
    info.maximum = hi;
    info.defaultValue = def;
    info.decimals = decimals;
    info.assignable = assignable;
    info.isSwitch = isSwitch;
    info.filled = true;
}

// Copies the range even for an entry that isn't known, so the caller gets usable placeholder
// limits together with the false answer.
bool fromEntry(const RangeEntry& e, ParameterInfo& info) {
    setRange(info, e.minimum, e.maximum, e.defaultValue, e.decimals, e.assignable, e.isSwitch);
    return e.known;
}

bool noParameter(ParameterInfo& info, float def) {
    setRange(info, 0.0f, 1.0f, def, 0, false);
    return false;
}

// The bounds check must come before the table access. A row inside the table can still be refused:
// row 28 has no range of its own, so its entry answers false with the same 0 to 1 placeholder.
bool operatorRowInfo(int32_t row, ParameterInfo& info) {
    if (row < 0 || row >= static_cast<int32_t>(kOperatorRowRanges.size())) return noParameter(info, 0.0f);
    return fromEntry(kOperatorRowRanges[row], info);
}

bool envelopeInfo(int32_t kind, int32_t op, ParameterInfo& info) {
    switch (kind) {
    case 0: setRange(info, 1.0f, 999999.0f, 200.0f, 0, true); return true;
    // The pitch position swings both ways around 0, the other positions start at 0.
    case 1: setRange(info, op == kPitchPosition ? -1.0f : 0.0f, 1.0f, 0.0f, 3, true); return true;
    case 2: setRange(info, 0.05f, 0.999f, 0.5f, 3, true); return true;
    default: return noParameter(info, 0.5f);
    }
}

bool keyScalingInfo(int32_t kind, int32_t op, ParameterInfo& info) {
    switch (kind) {
    case 0: setRange(info, 0.0f, 127.0f, 60.0f, 0, true); return true;
    case 1:
        if (op == kFilterPosition)
            setRange(info, -80.0f, 80.0f, 0.0f, 1, true);
        else
            setRange(info, -80.0f, 0.0f, -40.0f, 1, true);
        return true;
    case 2: setRange(info, 0.001f, 0.999f, 0.5f, 3, true); return true;
    default: return noParameter(info, 0.5f);
    }
}

bool controllerInfo(int32_t index, ParameterInfo& info) {
    if (index == 0) {
        setRange(info, -8192.0f, 8191.0f, 0.0f, 0, false);
        return true;
    }
    if (index >= 1 && index <= 5) {
        setRange(info, 0.0f, 127.0f, 0.0f, 0, false);
        return true;
    }
    return noParameter(info, 0.5f);
}

}  // namespace

bool globalParameterInfo(int32_t index, ParameterInfo& info) {
    // kLastGlobalTableIndex may not exceed 156, the last of the table's 157 entries, because the
    // access below isn't checked.
    if (index < 0 || index > kLastGlobalTableIndex) return noParameter(info, 0.5f);
    return fromEntry(kGlobalRanges[index], info);
}

// True means a known parameter. False comes in two forms: a refused index leaves a placeholder
// range in info, an unknown group leaves info untouched, so a caller must not read info after
// false without having initialised it.
bool ParameterAddress::getInfo(ParameterInfo& info) const {
    switch (group) {
    case kGroupGlobal:
    case kGroupSound: return globalParameterInfo(index, info);
    case kGroupArpeggiator: return arpParameterInfo(index, info);
    case kGroupOperator:
    case kGroupOperatorCorner: return operatorRowInfo(index, info);
    case kGroupEnvelope: return envelopeInfo(index, op, info);
    case kGroupKeyScaling: return keyScalingInfo(index, op, info);
    case kGroupFMMatrix:
        if (op == kMatrixPan)
            setRange(info, -99.0f, 100.0f, 0.0f, 0, true);
        else
            setRange(info, 0.0f, 100.0f, 50.0f, 0, true);
        return true;
    case kGroupMicrotuning: setRange(info, -99.0f, 100.0f, 0.0f, 0, true); return true;
    case kGroupEasyEdit:
        setRange(info, index == 0 ? 0.0f : -99.0f, index == 0 ? 14.0f : 100.0f, 0.0f, 0, true);
        return true;
    case kGroupController: return controllerInfo(index, info);
    case kGroupReserved: setRange(info, 0.0f, 1.0f, 0.0f, 0, false); return true;
    default: return false;  // group 12 and unknown groups: the record stays as it was
    }
}

// Ties go to the even neighbour: 2.5 has lower 2 and gives 2, 3.5 has lower 3 and gives 4. For
// -2.5 lower is -3 and the result is -2.
double roundHalfEven(double value) {
    // floor and the difference below are exact in every rounding mode, so the
    // tie rule does not depend on the thread's mode.
    if (!std::isfinite(value)) return value;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    // fmod keeps the sign of lower, so an odd negative number yields -1; comparing with 0 covers
    // both signs.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// Negative decimals mean a continuous value, returned unrounded. Otherwise the value is scaled up,
// rounded and scaled back: 0.125 with 2 decimals becomes 12.5, the tie goes to 12, and the result
// is 0.12.
float roundToDecimals(float value, int32_t decimals) {
    if (decimals < 0) return value;
    // The scaling steps round too; run them in round-to-nearest so that a
    // caller in another mode gets the same result. The volatile accesses keep
    // the arithmetic between the two mode switches.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    volatile float in = value;
    float v = in;
    for (int32_t i = 0; i < decimals; ++i) v *= 10.0f;
    v = static_cast<float>(roundHalfEven(v));
    for (int32_t i = 0; i < decimals; ++i) v /= 10.0f;
    volatile float out = v;
    // The rounding mode belongs to the calling thread and has to be restored before returning.
    std::fesetround(savedMode);
    return out;
}
