// The document-header XML form of a sound document ("ZV_DOC_HEADER").
//
// The readers are positional: each group's children must stand in the order
// the writer puts them, and the first element out of place fails the read.

#include "SoundInfo/SoundDocumentInfo_SOUNDINFO.h"

#include "SoundInfo/AttributeValueSets_SOUNDINFO.h"
#include "XML/Document_XML.h"
#include "XML/Node_XML.h"
#include "XML/Text_XML.h"

#include <map>

namespace ZV::SND {
namespace {

using SOUND::AttributeValueSet;

// The kind word that decides how a document's values are sorted.
const std::u16string kEffectWord = u"Effect";
const std::u16string kInstrumentWord = u"Instrument";

// The five musical categories and the value sets that feed them, per kind.
struct Category {
    // Both the element name written and the name readCategory insists on.
    const char* element;
    const AttributeValueSet* instrument;
    const AttributeValueSet* effect;
};

// The row order is the element order. MusicalWriter appends the elements in it, and
// readMusicalAttr reads rows 0 to 3 by position and Genre after them, so moving a row changes what
// can be read.
const Category kCategories[] = {
    {"Instrument", &SOUND::instrumentValues, &SOUND::effectTypeValues},
    {"Type", &SOUND::sourceValues, &SOUND::modeValues},
    {"Timbre", &SOUND::timbreValues, &SOUND::characteristicValues},
    {"Articulation", &SOUND::articulationValues, &SOUND::applicationValues},
    {"Genre", &SOUND::genreValues, &SOUND::genreValues},
};


// One musical element and the number of values placed in it; the kind
// word's slot has no element and takes nothing.
struct CategorySlot {
    XML::Node element;
    bool hasElement = false;
    // Also picks the next attribute letter, counted from 'A'.
    int count = 0;
};

class MusicalWriter {
public:
    // Creates all five category elements even when they stay empty, because the reader expects
    // each at its place. The value map is filled last, once the slots have their elements.
    MusicalWriter(XML::Node root, XML::Node group, bool instrument) : root_(root)
    {
        group.setAttributeString("Tempo", u"1200");
        map_[instrument ? kInstrumentWord : kEffectWord] = &kindSlot_;
        for (size_t i = 0; i < std::size(kCategories); ++i) {
            group.appendChildElementA(kCategories[i].element, std::nullopt, &slots_[i].element);
            slots_[i].hasElement = true;
        }
        for (const char* empty : {"TimeSignature", "Key", "Chord", "Scale", "Tuning"})
            group.appendChildElementA(empty);
        // Rows are mapped in table order, so a value listed under both Type and Timbre is written
        // under Timbre alone.
        for (size_t i = 0; i < std::size(kCategories); ++i)
            mapValuesTo(instrument ? *kCategories[i].instrument : *kCategories[i].effect, slots_[i]);
    }

    void mapValuesTo(const AttributeValueSet& values, CategorySlot& slot)
    {
        for (const auto& value : values)
            map_[value] = &slot;  // a value entered twice keeps the last slot
    }

    // A value takes one of three ways: an unmapped one goes to the second "info", the kind word is
    // dropped because DeviceType already carries it, and the rest get the next letter of their
    // category.
    void writeMusicalValue(const std::u16string& value)
    {
        const auto it = map_.find(value);
        if (it == map_.end()) {
            // Values of no category travel in a second "info" element.
            if (!hasUnsorted_)
                hasUnsorted_ = root_.appendChildElementA("info", std::nullopt, &unsorted_);
            // The same attribute and value nesting that readAttributes expects. User sets are not
            // written in this form.
            XML::Node attribute;
            unsorted_.appendChildElementA("attribute", std::nullopt, &attribute);
            attribute.appendChildElementA("value", value);
            return;
        }
        CategorySlot& slot = *it->second;
        if (!slot.hasElement)
            return;
        // The first value of a category becomes attribute A, the third ('A' + 2) becomes C.
        // readCategory stops at the first gap, so letters must be given out without holes.
        slot.element.setAttributeString(std::string(1, char('A' + slot.count)), value);
        ++slot.count;
    }

private:
    XML::Node root_;
    XML::Node unsorted_;
    bool hasUnsorted_ = false;
    CategorySlot kindSlot_;
    CategorySlot slots_[std::size(kCategories)];
    // Points into kindSlot_ and slots_ of this same object, so a copied writer would still fill
    // the slots of the first one.
    std::map<std::u16string, CategorySlot*> map_;
};

// Moves to the next sibling and checks its name.
bool nextNamed(XML::Node& node, const char* name)
{
    // The caller's node moves even when the name turns out wrong, so a failed check cannot be
    // repeated for another name on the same element.
    return node.nextSiblingElement() && node.nameEquals(name);
}

} // namespace

// The header form has room for one bank: the first in set order, or an empty text, which
// readCommonAttr takes as no bank.
std::u16string SoundDocumentInfo::firstBank() const
{
    return banks.empty() ? std::u16string() : *banks.begin();
}

// This form keeps less than the plain one: a single bank, counts reduced to presence, no user sets
// and no separate component list. The order of the append calls is the order the readers demand.
bool SoundDocumentInfo::writeHeaderForm(GP::Stream& stream) const
{
    XML::Document document;
    XML::Node root;
    if (!document.create("ZV_DOC_HEADER") || !document.childElement(root, -1))
        return false;
    // 305 lies below 307, the first header version that read() refuses, so a document written here
    // can be read back.
    root.setAttributeString("doc_version", u"305");
    root.setAttributeString("doc_platform", u"0");
    root.setAttributeString("doc_writeprotected", u"0");
    root.appendChildElementA("doc_name", name);
    root.appendChildElementA("doc_type", u"com.zevora.Hullcase.sound");
    root.appendChildElementA("doc_category", u"document");
    // A document without either kind word is written as an instrument, and reading it back gives
    // it the word "Instrument".
    const bool instrument = !attributes.count(kEffectWord);

    XML::Node info, group;
    root.appendChildElementA("info", std::nullopt, &info);

    info.appendChildElementA("commonAttr", std::nullopt, &group);
    // Must stay the first child: readCommonAttr steps over it without looking at its name.
    group.appendChildElementA("DisplayName", u"");
    group.appendChildElementA("Author", author);
    group.appendChildElementA("Vendor", vendor);
    group.appendChildElementA("Bankname", firstBank());
    group.appendChildElementA("Comment", comment);
    group.appendChildElementA("Icon", u"");
    XML::Node element;
    group.appendChildElementA("Prop", std::nullopt, &element);
    element.setAttributeString("Rating", u"0");
    group.appendChildElementA("Color", std::nullopt, &element);
    element.setAttributeString("A", color);

    info.appendChildElementA("TechnicalAttr", std::nullopt, &group);
    group.appendChildElementA("DeviceType", std::nullopt, &element);
    element.setAttributeString("A", instrument ? kInstrumentWord : kEffectWord);
    // Holds the place between DeviceType and TechnicalProperties; the reader steps over one
    // element there.
    group.appendChildElementA("KeyLayout");
    group.appendChildElementA("TechnicalProperties", std::nullopt, &element);
    // Only presence survives: an input text of "8" is written as "2", comes back as the mark "s",
    // and countOf then makes it 0.
    element.setAttributeString("NumInputs", inputs.empty() ? u"0" : u"2");
    element.setAttributeString("NumOutputs", outputs.empty() ? u"0" : u"2");
    for (const char* figure : {"CPUUsage", "MemUsage", "LoadTime"})
        element.setAttributeString(figure, u"0");
    group.appendChildElementA("Plugins", std::nullopt, &element);
    for (const auto& module : modules)
        element.appendChildElementA("Plugin", module);

    info.appendChildElementA("MusicalAttr", std::nullopt, &group);
    // Must come after the first "info" is appended to the root, since the element for unsorted
    // values has to follow it directly.
    MusicalWriter musical(root, group, instrument);
    for (const auto& value : attributes)
        musical.writeMusicalValue(value);
    // These words are added to the ones written by the loop above, and readMusicalAttr folds them
    // back into one Type. The first match decides: with both "Synth Lead" and "Synth Pad" present,
    // only the Lead pair is added.
    if (instrument) {
        // The synth Types of later vocabularies travel as the older words.
        if (attributes.count(u"Synth Lead")) {
            musical.writeMusicalValue(u"Synth");
            musical.writeMusicalValue(u"Lead");
        } else if (attributes.count(u"Synth Pad")) {
            musical.writeMusicalValue(u"Synth");
            musical.writeMusicalValue(u"Pad");
        } else if (attributes.count(u"Synth Misc")) {
            musical.writeMusicalValue(u"Synth");
        }
    }
    return document.writeToStream(stream, true);
}

// Fields are filled as the walk goes on, so a false result can leave the record partly read.
bool SoundDocumentInfo::readHeaderBody(XML::Node root)
{
    XML::Node node = root;
    if (!node.firstChildElement())
        return false;
    // Passes over whatever precedes "info", picking up only the name; running out of siblings
    // first fails the read.
    while (!node.nameEquals("info")) {
        if (node.nameEquals("doc_name"))
            name = node.textContent();
        if (!node.nextSiblingElement())
            return false;
    }
    // node goes down into the children next, so this copy keeps the place from which the second
    // "info" is looked up.
    const XML::Node info = node;
    if (!node.firstChildElement())
        return false;
    // Stands when DeviceType has no A attribute.
    bool instrument = true;
    // The technical group has to be read before the musical one, because it sets the flag that
    // picks the value sets there.
    if (!readCommonAttr(node) || !node.nextSiblingElement() || !readTechnicalAttr(node, instrument) ||
        !node.nextSiblingElement() || !readMusicalAttr(node, instrument))
        return false;
    // The second "info" is optional and is recognised only directly behind the first; another
    // element in that place is ignored.
    XML::Node unsorted = info;
    if (unsorted.nextSiblingElement() && unsorted.nameEquals("info"))
        return readAttributes(unsorted);
    return true;
}

// Takes the node by value, so the caller's node stays on the group and its next step leads to the
// following group.
bool SoundDocumentInfo::readCommonAttr(XML::Node element)
{
    if (!element.nameEquals("commonAttr") || !element.firstChildElement())
        return false;
    // The first child (the display name) is passed over.
    if (!nextNamed(element, "Author"))
        return false;
    author = element.textContent();
    if (!nextNamed(element, "Vendor"))
        return false;
    vendor = element.textContent();
    if (!nextNamed(element, "Bankname"))
        return false;
    banks.clear();
    if (const std::u16string bank = element.textContent(); !bank.empty())
        banks.insert(bank);
    if (!nextNamed(element, "Comment"))
        return false;
    comment = element.textContent();
    // The icon is passed over.
    if (!element.nextSiblingElement() || !nextNamed(element, "Prop") || !nextNamed(element, "Color"))
        return false;
    element.getAttribute("A", color);
    return true;
}

bool SoundDocumentInfo::readTechnicalAttr(XML::Node element, bool& instrument)
{
    if (!element.nameEquals("TechnicalAttr") || !element.firstChildElement() || !element.nameEquals("DeviceType"))
        return false;
    std::u16string kind;
    // Any word other than "Instrument" selects the effect value sets. The word itself joins the
    // attributes, where toSoundInfo finds the device type.
    if (element.getAttribute("A", kind)) {
        instrument = kind == kInstrumentWord;
        addAttribute(kind);
    }
    if (!element.nextSiblingElement() || !nextNamed(element, "TechnicalProperties"))
        return false;
    std::u16string count;
    if (!element.getAttribute("NumInputs", count))
        return false;
    // The figure is not kept, only that there is one: "2" sets the mark "s", "0" leaves the text
    // empty.
    if (XML::textToInt(count) > 0)
        inputs = u"s";
    if (!element.getAttribute("NumOutputs", count))
        return false;
    if (XML::textToInt(count) > 0)
        outputs = u"s";
    return element.nextSiblingElement() && readPlugins(element);
}

bool SoundDocumentInfo::readPlugins(XML::Node element)
{
    if (!element.nameEquals("Plugins"))
        return false;
    if (!element.firstChildElement())
        return true;
    do {
        // Unlike readNamedChildren, a foreign element ends the list here without failing the read.
        if (!element.nameEquals("Plugin"))
            break;
        const std::u16string module = element.textContent();
        if (!module.empty()) {
            // The name goes into both sets, so the plain form later writes it as a component and
            // not as a module.
            modules.insert(module);
            components.insert(module);
        }
    } while (element.nextSiblingElement());
    return true;
}

bool SoundDocumentInfo::readMusicalAttr(XML::Node element, bool instrument)
{
    if (!element.nameEquals("MusicalAttr") || !element.firstChildElement())
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const Category& c = kCategories[i];
        if (!readCategory(element, c.element, instrument ? *c.instrument : *c.effect))
            return false;
    }
    // Undoes the split made by writeHeaderForm: "Synth" with "Lead" becomes "Synth Lead", "Synth"
    // with neither word becomes "Synth Misc". Lead is tested first, so with both words present
    // "Pad" stays a word of its own. Effects are left alone.
    if (instrument && attributes.count(u"Synth")) {
        removeAttribute(u"Synth");
        if (attributes.count(u"Lead")) {
            addAttribute(u"Synth Lead");
            removeAttribute(u"Lead");
        } else if (attributes.count(u"Pad")) {
            addAttribute(u"Synth Pad");
            removeAttribute(u"Pad");
        } else {
            addAttribute(u"Synth Misc");
        }
    }
    return readCategory(element, "Genre", SOUND::genreValues);
}

// Takes the node by reference and leaves it on the next sibling for the following call. Values
// outside the given set are dropped without failing.
bool SoundDocumentInfo::readCategory(XML::Node& element, const char* name, const TextSet& values)
{
    if (!element.nameEquals(name))
        return false;
    std::u16string value;
    // Lettered values, A to Z, up to the first letter that is missing.
    for (int i = 0; i < 26 && element.getAttribute(std::string(1, char('A' + i)).c_str(), value); ++i)
        if (!value.empty() && values.count(value))
            attributes.insert(value);
    // The result is not needed: if no sibling follows, the name check of the next category fails.
    element.nextSiblingElement();
    return true;
}

} // namespace ZV::SND
