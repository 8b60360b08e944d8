#pragma once
// The fixed attribute word tables, in their stored order. The order decides
// lookups (the first list a word is found in owns it), so these lists are
// never sorted or de-duplicated. The legacy vocabulary and version 2 of the
// versioned vocabularies share the Type, SubType and Mode lists.

#include <string>
#include <vector>

namespace ZV::SOUNDCONVERTER::tables {

using WordList = std::vector<std::u16string>;

struct TypeWords {
    std::u16string type;
    WordList subTypes;  // empty for a Type without SubTypes
};

struct KindWords {
    std::vector<TypeWords> types;
    WordList modes;
};

// Legacy and version-2 Types, SubTypes and Modes.
const KindWords& instrumentWords();
const KindWords& effectWords();

// Version 1.
const WordList& v1Instrument();
const WordList& v1Source();
const WordList& v1Timbre();
const WordList& v1Articulation();
const WordList& v1Genre();
const WordList& v1EffectType();
const WordList& v1EffectMode();
const WordList& v1Characteristic();
const WordList& v1Application();

// Version 2 lists beside the shared Type, SubType and Mode words.
const WordList& v2Timbre();
const WordList& v2Characteristic();
const WordList& v2Application();

// Values version 3 no longer uses, per kind.
const WordList& v3RetiredInstrument();
const WordList& v3RetiredEffect();

} // namespace ZV::SOUNDCONVERTER::tables
