#pragma once
// AutomationParameters (class 120): a list of records of two texts and
// three floats that this system keeps as read and writes back; float bits
// are copied, never computed, so values that are not numbers survive.
//
// Payload after the Item frame: u32 1, u32 n, n records of
//   u32 1, text A, text B, f32 A, f32 B, f32 C

#include <cstdint>
#include <string>
#include <vector>

#include "Sound/Item_SOUND.h"
#include "Sound/ItemClass_SOUND.h"

namespace ZV::SOUND {

struct AutomationParameter {
    std::u16string textA;
    std::u16string textB;
    float valueA;  // the smallest positive normal float
    float valueB;  // the largest finite float
    float valueC;  // the smallest positive normal float

    AutomationParameter();
    bool write(GP::Stream& stream) const;
    // False unless the record version is 1.
    bool read(GP::Stream& stream);
};

class AutomationParameters : public ItemClass<AutomationParameters, Item> {
public:
    static constexpr uint32_t kClassId = 120;
    static constexpr char16_t kTypeName[] = u"AutomationParameters";

    AutomationParameters() = default;
    AutomationParameters(const AutomationParameters& other) = default;

    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    const std::vector<AutomationParameter>& parameters() const { return parameters_; }

private:
    std::vector<AutomationParameter> parameters_;
};

} // namespace ZV::SOUND
