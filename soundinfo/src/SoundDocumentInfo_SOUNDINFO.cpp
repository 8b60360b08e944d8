// The sound document record, its plain "soundinfo" XML form and the stream
// entry points shared with the document-header form.

#include "SoundInfo/SoundDocumentInfo_SOUNDINFO.h"

#include "System/Storage_GP.h"
#include "System/Stream_GP.h"
#include "XML/Document_XML.h"
#include "XML/Node_XML.h"
#include "XML/Text_XML.h"

namespace ZV::SND {
namespace {

// Both the version written and the highest one accepted: 400 is read, 401 is refused.
constexpr int32_t kPlainVersion = 400;
// Up to this version a components list means modules and the document counts as legacy; 322 is the
// first version with a real component list.
constexpr int32_t kLastLegacyPlainVersion = 321;
constexpr int32_t kFirstRefusedHeaderVersion = 307;

// A stream without storage counts as failed as well.
bool streamFailed(const GP::Stream& stream)
{
    const GP::IStorage* storage = stream.getStorage();
    return !storage || storage->state() == GP::IStorage::StateFailed;
}

// Reads every child of `element`, which must all be named `childName`; the
// non-empty texts go into the set.
bool readNamedChildren(XML::Node element, const char* childName, SoundDocumentInfo::TextSet& out)
{
    // An element without children is a valid empty list. When a foreign child fails the read, the
    // texts before it remain in the set.
    if (!element.firstChildElement())
        return true;
    do {
        if (!element.nameEquals(childName))
            return false;
        const std::u16string text = element.textContent();
        if (!text.empty())
            out.insert(text);
    } while (element.nextSiblingElement());
    return true;
}

// Creates the list element even for an empty set, so callers test for that first.
void appendTexts(XML::Node parent, const char* listName, const char* itemName,
                 const SoundDocumentInfo::TextSet& texts)
{
    XML::Node list;
    parent.appendChildElementA(listName, std::nullopt, &list);
    for (const auto& text : texts)
        list.appendChildElementA(itemName, text);
}

} // namespace

void SoundDocumentInfo::clear()
{
    *this = SoundDocumentInfo();
}

// The result tells whether the word is new. A user set already stored for it is not touched.
bool SoundDocumentInfo::addAttribute(const std::u16string& value)
{
    return !value.empty() && attributes.insert(value).second;
}

// Returns true when the word is new or its user set text changes. An empty userSet does not erase
// a stored one.
bool SoundDocumentInfo::addAttribute(const std::u16string& value, const std::u16string& userSet)
{
    if (value.empty())
        return false;
    const bool added = attributes.insert(value).second;
    if (userSet.empty())
        return added;
    const auto it = userSets.find(value);
    // Has to be worked out before the assignment below, which overwrites the text being compared.
    const bool changed = added || it == userSets.end() || it->second != userSet;
    userSets[value] = userSet;
    return changed;
}

// Both erasures are done before the results are joined; written as one || expression, the second
// would be skipped whenever the first succeeded.
bool SoundDocumentInfo::removeAttribute(const std::u16string& value)
{
    const bool inSet = attributes.erase(value) != 0;
    const bool inUserSets = userSets.erase(value) != 0;
    return inSet || inUserSets;
}

bool SoundDocumentInfo::write(GP::Stream& stream, bool headerForm) const
{
    return headerForm ? writeHeaderForm(stream) : writePlain(stream);
}

// The record is cleared first and then filled in place, so after a false result its contents may
// be partial. The root name decides between the two forms.
bool SoundDocumentInfo::read(GP::Stream& stream, uint32_t byteCount)
{
    clear();
    if (streamFailed(stream))
        return false;
    XML::Document document;
    // The storage is asked again after parsing, so a failure during the read counts even if the
    // parser accepted what it got.
    if (!document.readFromStream(stream, byteCount) || streamFailed(stream))
        return false;
    XML::Node root;
    if (!document.childElement(root, -1))
        return false;
    // Any other root goes to the plain reader, which does its own name check and refuses what it
    // does not know.
    if (!root.nameEquals("ZV_DOC_HEADER"))
        return readPlainElement(root);
    if (XML::textToInt(root.getAttributeString("doc_version")) >= kFirstRefusedHeaderVersion)
        return false;
    // Header documents count as legacy whatever their version.
    legacy = true;
    return readHeaderBody(root);
}

bool SoundDocumentInfo::writePlain(GP::Stream& stream) const
{
    XML::Document document;
    XML::Node root;
    if (!document.create("soundinfo") || !document.childElement(root, -1))
        return false;
    fillPlainElement(root);
    // A failed serialisation is a failed write, not a written document.
    return document.writeToStream(stream, false);
}

// Empty fields and empty lists leave no element, and on reading they keep the value clear() gave
// them.
bool SoundDocumentInfo::fillPlainElement(XML::Node root) const
{
    if (!root.nameEquals("soundinfo"))
        return false;
    root.setAttributeString("version", XML::intToText(kPlainVersion));
    XML::Node properties;
    root.appendChildElementA("properties", std::nullopt, &properties);
    // readPlainElement has the same table for reading; a new text field has to be entered in both.
    const std::pair<const char*, const std::u16string*> fields[] = {
        {"name", &name},   {"vendor", &vendor}, {"author", &author},   {"comment", &comment},
        {"color", &color}, {"inputs", &inputs}, {"outputs", &outputs},
    };
    for (const auto& [element, text] : fields)
        if (!text->empty())
            properties.appendChildElementA(element, *text);
    if (!banks.empty())
        appendTexts(root, "banks", "bank", banks);
    writeComponents(root, components);
    // Components are left out of the module list because the reader adds them to modules itself.
    // With modules a and b and component a, the file lists component a and module b, and reading
    // restores both sets.
    TextSet plainModules;
    for (const auto& module : modules)
        if (!components.count(module))
            plainModules.insert(module);
    if (!plainModules.empty())
        appendTexts(root, "modules", "module", plainModules);
    if (!attributes.empty()) {
        XML::Node list;
        root.appendChildElementA("attributes", std::nullopt, &list);
        // The walk goes over the attributes, so a user set whose word is not among them is not
        // written.
        for (const auto& value : attributes) {
            XML::Node attribute;
            list.appendChildElementA("attribute", std::nullopt, &attribute);
            attribute.appendChildElementA("value", value);
            const auto it = userSets.find(value);
            if (it != userSets.end())
                attribute.appendChildElementA("user-set", it->second);
        }
    }
    return true;
}

bool SoundDocumentInfo::readPlainElement(XML::Node root)
{
    if (!root.nameEquals("soundinfo"))
        return false;
    const int32_t version = XML::textToInt(root.getAttributeString("version"));
    if (version > kPlainVersion)
        return false;
    // Only a first setting: a modules list further down turns the flag off again.
    legacy = version <= kLastLegacyPlainVersion;
    XML::Node child = root;
    if (!child.firstChildElement())
        return false;
    do {
        if (child.nameEquals("properties")) {
            const std::pair<const char*, std::u16string*> fields[] = {
                {"name", &name},   {"vendor", &vendor}, {"author", &author},   {"comment", &comment},
                {"color", &color}, {"inputs", &inputs}, {"outputs", &outputs},
            };
            XML::Node property = child;
            if (property.firstChildElement()) {
                do {
                    for (const auto& [element, field] : fields)
                        if (property.nameEquals(element))
                            *field = property.textContent();
                    // Banks are accepted inside the properties too, although fillPlainElement
                    // writes them as a list of their own.
                    if (property.nameEquals("bank")) {
                        const std::u16string bank = property.textContent();
                        if (!bank.empty())
                            banks.insert(bank);
                    }
                } while (property.nextSiblingElement());
            }
        } else if (child.nameEquals("banks")) {
            if (!readBanks(child))
                return false;
        } else if (child.nameEquals("components")) {
            // Above version 321 each component is a module as well and lands in both sets; up to
            // 321 the names go to modules alone and components stays empty.
            if (version > kLastLegacyPlainVersion) {
                if (!readComponents(child, components))
                    return false;
                modules.insert(components.begin(), components.end());
            } else if (!readComponents(child, modules)) {
                return false;
            }
        } else if (child.nameEquals("modules")) {
            if (!readModules(child))
                return false;
            // The presence of this list outweighs the version number.
            legacy = false;
        } else if (child.nameEquals("attributes")) {
            if (!readAttributes(child))
                return false;
        }
    } while (child.nextSiblingElement());
    return true;
}

bool SoundDocumentInfo::readBanks(XML::Node element)
{
    return readNamedChildren(element, "bank", banks);
}

bool SoundDocumentInfo::readModules(XML::Node element)
{
    return readNamedChildren(element, "module", modules);
}

// Also reads the second "info" of the header form. Unlike the children of the list, unknown parts
// within an attribute are skipped.
bool SoundDocumentInfo::readAttributes(XML::Node element)
{
    if (!element.firstChildElement())
        return true;
    do {
        if (!element.nameEquals("attribute"))
            return false;
        // Declared inside the loop so that a user set cannot carry over to the next attribute.
        std::u16string value, userSet;
        XML::Node part = element;
        if (part.firstChildElement()) {
            do {
                if (part.nameEquals("value"))
                    value = part.textContent();
                else if (part.nameEquals("user-set"))
                    userSet = part.textContent();
            } while (part.nextSiblingElement());
        }
        // An attribute without a value is ignored together with its user set.
        if (!value.empty()) {
            attributes.insert(value);
            if (!userSet.empty())
                userSets[value] = userSet;
        }
    } while (element.nextSiblingElement());
    return true;
}

// False means that there was nothing to write, not that writing failed.
bool writeComponents(XML::Node parent, const SoundDocumentInfo::TextSet& components)
{
    if (components.empty())
        return false;
    appendTexts(parent, "components", "component", components);
    return true;
}

// Checks the list element's own name, which readNamedChildren leaves to its callers.
bool readComponents(XML::Node element, SoundDocumentInfo::TextSet& components)
{
    if (!element.nameEquals("components"))
        return false;
    if (!element.firstChildElement())
        return true;
    do {
        if (!element.nameEquals("component"))
            return false;
        components.insert(element.textContent());  // an empty name counts too
    } while (element.nextSiblingElement());
    return true;
}

} // namespace ZV::SND
