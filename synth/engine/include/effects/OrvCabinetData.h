#pragma once
// Record layouts of the Cabinet's static tables.

#include <cstdint>

// One second-order section of an analog response: zero 1, zero 2, pole 1,
// pole 2, each (real, imaginary) in hertz. Complex roots come as conjugate
// pairs; a section with every root at 0 is absent (it cancels exactly).
struct OrvCabinetSection {
    float root[8];
};

inline constexpr int kCabinetSections = 23;

// A measured-style speaker response: 23 sections and a base gain.
struct OrvCabinetResponse {
    OrvCabinetSection sections[kCabinetSections];
    float baseGain;
};

// One selectable cabinet model.
struct OrvCabinetModel {
    int32_t kind;         // cabinet kind: picks the response and the Tube Amp's tone record
    int32_t sizeVariant;  // 0..4
    int32_t micVariant;   // 0..4
    int32_t picture;      // picture number on the effect page
    const char* sizeText;
    const char* speakerText;
    const char* micText;
};

inline constexpr int kCabinetModels = 10;
inline constexpr int kCabinetKinds = 26;
inline constexpr int kFlatCabinetResponse = 433;

extern const OrvCabinetModel kCabinetModelTable[kCabinetModels];

// Response number of a (kind, size variant, microphone variant)
// combination; kind 25 and every combination that no model uses give the
// flat response.
int32_t orvCabinetResponseNumber(int32_t kind, int32_t sizeVariant, int32_t micVariant);
// The response of a number; the flat one for a number without data.
const OrvCabinetResponse& orvCabinetResponse(int32_t number);
