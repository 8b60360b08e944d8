#pragma once
// The nine value sets of the version-1 vocabulary categories, by which the
// document-header XML form sorts a sound's values into its musical-attribute
// elements and accepts only known values. Filled once during start-up by
// initAttributeValueSets, never emptied.

#include <set>
#include <string>

namespace ZV::SOUND {

using AttributeValueSet = std::set<std::u16string>;

extern AttributeValueSet instrumentValues;      // instrument "Instrument"
extern AttributeValueSet effectTypeValues;      // effect "Type"
extern AttributeValueSet sourceValues;          // instrument "Source"
extern AttributeValueSet modeValues;            // effect "Mode"
extern AttributeValueSet timbreValues;          // instrument "Timbre"
extern AttributeValueSet characteristicValues;  // effect "Characteristic"
extern AttributeValueSet articulationValues;    // instrument "Articulation"
extern AttributeValueSet applicationValues;     // effect "Application"
extern AttributeValueSet genreValues;           // "Genre", both kinds

// Inserts the values; a second call changes nothing.
void initAttributeValueSets();

} // namespace ZV::SOUND
