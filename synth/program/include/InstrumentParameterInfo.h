#pragma once
// The audio host's description of one automatable parameter. The program
// model's ParameterInfo extends it with its own precision and switch flag.
//
// This is the least form the program model needs; the standalone host owns
// the record and reads only what its display and normalisation need.

#include <cstdint>
#include <string>

namespace ZV::AB {

struct InstrumentParameterInfo {
    int32_t maxNameLength = 0;  // in: room for the name, 0 = no name wanted
    std::u16string name;
    std::u16string unit;
    int32_t kind = 0;
    // Flag bytes: the first says the parameter may be automated, the second
    // that the description was filled in.
    bool assignable = false;
    bool filled = false;
    uint8_t flag2 = 0;
    uint8_t flag3 = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.5f;
    int32_t stepMode = 0;  // number of discrete steps, 0 = continuous
    int32_t reservedA = 0;
    int32_t reservedB = 0;
    int32_t stepFlag = 0;
    int32_t reservedC = -1;
    int32_t reservedD = 0;
};

}  // namespace ZV::AB
