/*
 * Holds the version-1 words as global sets, one for each category, and copies them in from the
 * shared word tables. The sets are empty until initAttributeValueSets has run, so an earlier
 * membership test finds nothing. No lock guards the inserts; the call must finish before other
 * threads read.
 */
#include "SoundInfo/AttributeValueSets_SOUNDINFO.h"

#include "VocabularyTables_SOUNDINFO.h"

namespace ZV::SOUND {

AttributeValueSet instrumentValues;
AttributeValueSet effectTypeValues;
AttributeValueSet sourceValues;
AttributeValueSet modeValues;
AttributeValueSet timbreValues;
AttributeValueSet characteristicValues;
AttributeValueSet articulationValues;
AttributeValueSet applicationValues;
AttributeValueSet genreValues;

void initAttributeValueSets()
{
    namespace t = SOUNDCONVERTER::tables;
    const auto fill = [](AttributeValueSet& set, const t::WordList& list) { set.insert(list.begin(), list.end()); };
    fill(instrumentValues, t::v1Instrument());
    fill(effectTypeValues, t::v1EffectType());
    fill(sourceValues, t::v1Source());
    fill(modeValues, t::v1EffectMode());
    fill(timbreValues, t::v1Timbre());
    fill(characteristicValues, t::v1Characteristic());
    fill(articulationValues, t::v1Articulation());
    fill(applicationValues, t::v1Application());
    fill(genreValues, t::v1Genre());
}

} // namespace ZV::SOUND
