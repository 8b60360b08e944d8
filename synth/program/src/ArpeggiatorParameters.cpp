// Parameter info and names of the arpeggiator's parameters.

#include "ArpeggiatorParameters.h"

#include "ArpeggiatorTables.h"
#include "NameForms.h"

namespace {
constexpr int32_t kFirstStepIndex = 39;
constexpr int32_t kBpmIndex = 23;
}  // namespace

// Indices below 39 have their own entry; from 39 on the eight step kinds repeat, so index 50 takes
// entry (50 - 39) % 8 = 3, the note. An index outside 0..295 keeps this invalid 0..1 range: the
// record is still filled, but the answer is false.
bool arpParameterInfo(int32_t index, ParameterInfo& info) {
    ArpRange range{false, false, false, 0.0f, 1.0f, 0.0f};
    if (index >= 0 && index < kFirstStepIndex)
        range = kArpRanges[index];
    else if (index >= kFirstStepIndex && index < kArpParameterCount)
        range = kArpStepRanges[(index - kFirstStepIndex) % 8];
    info.decimals = index == kBpmIndex ? 1 : 0;
    info.isSwitch = range.isSwitch;
    info.assignable = range.assignable;
    info.filled = true;
    info.minimum = range.minimum;
    info.maximum = range.maximum;
    info.defaultValue = range.defaultValue;
    return range.valid;
}

bool arpParameterName(std::string& out, int32_t length, int32_t index) {
    const char* const* forms = kReservedName;
    // Entries 19 and 20 are null and keep the reserved name, as do indices from 25 up.
    if (index >= 0 && index < 25 && kArpNames[index][0] != nullptr) forms = kArpNames[index];
    return assignNameForm(out, length, forms);
}
