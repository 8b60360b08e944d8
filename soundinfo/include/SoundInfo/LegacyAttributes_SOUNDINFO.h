#pragma once
// The legacy attribute vocabulary: Types ("Bass"), SubTypes that refine
// exactly one Type ("Sub Bass" under "Bass") and Modes ("Arpeggiated"), one
// vocabulary for instruments and one for effects.
//
// Every lookup takes device-type flags: bit 0 selects the instrument words,
// bit 1 the effect words, both search the instrument words first; no other
// bit selects anything. Words match only when identical (case and blanks
// count). The tables are built once, under a once-only guard, on the first
// lookup from any thread, and are read-only from then on.

#include <cstdint>
#include <string>

namespace ZV::SOUNDCONVERTER {

bool isLegacyType(int32_t deviceTypeFlags, const std::u16string& word);
bool isLegacySubType(int32_t deviceTypeFlags, const std::u16string& word);
bool isLegacyMode(int32_t deviceTypeFlags, const std::u16string& word);
// True, with the owning Type in `type`, when a selected vocabulary has the
// word as a SubType; false leaves `type` as it was.
bool getLegacyTypeOfSubType(int32_t deviceTypeFlags, const std::u16string& word, std::u16string& type);

} // namespace ZV::SOUNDCONVERTER
