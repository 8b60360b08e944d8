// Text catalogs: language state, .mo parsing, translation and format caches.

#include "System/I18N_GP.h"

#include "System/ResourceStorage_GP.h"
#include "System/MessageBox_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ZV::GP {

namespace I18N {

namespace {

// This is one number in its two byte orders. A little-endian stream reads the bytes DE 12 04 95 as
// 0x950412DE and the bytes 95 04 12 DE as 0xDE120495, which is how parseCatalog learns that the
// data was written in the other order.
constexpr std::uint32_t MoMagic = 0x950412DE;
constexpr std::uint32_t MoMagicSwapped = 0xDE120495;
constexpr std::size_t LanguageCapacity = 16;

// Guards languageModule and languageCode, which setLanguage replaces as a pair.
std::mutex languageMutex;
ModuleHandle languageModule = nullptr;
char languageCode[LanguageCapacity] = {1}; // 1 in the first byte: system default

// The user's language from the locale environment, as the library's codes.
const char* userDefaultLanguage()
{
    // LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable that is set but empty is
    // passed over like an unset one.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* value = nullptr;
    for (const char* name : names) {
        value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            break;
    }
    // Null here means that LANG is unset. A LANG that is set but empty leaves value pointing at an
    // empty string, which matches no code below and also ends as "ENG".
    if (value == nullptr)
        return "ENG";
    // Two letters are enough: "de_AT.UTF-8" becomes "de". The length test keeps a one-letter value
    // such as "C" from being read past its end.
    const std::string lang(value, std::strlen(value) < 2 ? std::strlen(value) : 2);
    if (lang == "de")
        return "DEU";
    if (lang == "es")
        return "SPA";
    if (lang == "fr")
        return "FRA";
    if (lang == "it")
        return "ITA";
    if (lang == "ja")
        return "JPN";
    return "ENG";
}

// Reads one length/offset pair of a string table and the string it names;
// false when it points outside the data.
bool readEntry(Stream& stream, std::uint64_t tablePosition, std::uint64_t dataSize, std::string& out, bool& empty)
{
    IStorage* storage = stream.getStorage();
    storage->seek64(static_cast<std::int64_t>(tablePosition), IStorage::SeekBegin);
    const std::uint32_t length = stream.readUInt32();
    const std::uint32_t offset = stream.readUInt32();
    if (!stream.isGood())
        return false;
    // A zero length succeeds before the offset is looked at, so an empty entry passes whatever its
    // offset says, and out keeps its old content.
    empty = length == 0;
    if (empty)
        return true;
    // Compared by subtraction because offset + length could wrap in 32 bits. With 100 bytes of
    // data, offset 90 and length 20, only 10 bytes are left and the entry is refused. The first
    // test keeps the subtraction from going below zero.
    if (offset > dataSize || length > dataSize - offset)
        return false;
    out.assign(length, '\0');
    storage->seek64(offset, IStorage::SeekBegin);
    if (stream.readBytes(out.data(), length) != length)
        return false;
    // Up to the first NUL: of a plural entry only the singular counts.
    out.resize(std::strlen(out.c_str()));
    return true;
}

// A domain other than "lib" and "application" gets the "resources" catalog.
Catalog& namedCatalog(const char* domain)
{
    // Function-local statics: built once, on first use, by whichever thread
    // comes first; the others wait for it.
    if (std::strcmp(domain, "lib") == 0) {
        static Catalog catalog("lib");
        return catalog;
    }
    if (std::strcmp(domain, "application") == 0) {
        static Catalog catalog("application");
        return catalog;
    }
    static Catalog catalog("resources");
    return catalog;
}

} // namespace

// Has to run before the first use of a shared catalog: each is built once and takes the language
// in its constructor, so a later call does not reload its messages.
void setLanguage(ModuleHandle module, const char* code)
{
    std::lock_guard<std::mutex> lock(languageMutex);
    languageModule = module;
    // The environment is consulted only when a module is given without a code. With neither, the
    // system default marker is stored below.
    if (module != nullptr && (code == nullptr || *code == '\0'))
        code = userDefaultLanguage();
    if (code != nullptr && *code != '\0') {
        // Clearing the whole buffer and copying at most 15 characters keeps the code terminated; a
        // longer one is cut.
        std::memset(languageCode, 0, LanguageCapacity);
        std::strncpy(languageCode, code, LanguageCapacity - 1);
    } else {
        std::memset(languageCode, 0, LanguageCapacity);
        languageCode[0] = 1;
    }
}

// Returns null for the system default. Otherwise the pointer leads into the shared buffer, not to
// a copy, so the text behind it changes with the next setLanguage.
const char* language()
{
    std::lock_guard<std::mutex> lock(languageMutex);
    return languageCode[0] == 1 ? nullptr : languageCode;
}

ModuleHandle resourceModule()
{
    std::lock_guard<std::mutex> lock(languageMutex);
    return languageModule;
}

Catalog::Catalog(std::string domain)
    : domain_(std::move(domain))
{
    char code[LanguageCapacity];
    {
        // The lock covers the copy alone. loadCatalog below calls resourceModule, which takes the
        // same non-recursive mutex and would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(languageMutex);
        std::memcpy(code, languageCode, LanguageCapacity);
    }
    // The result is not needed: when nothing could be loaded, messages_ stays empty and translate
    // falls back to the keys.
    if (code[0] != 1 && code[0] != '\0')
        loadCatalog(messages_, domain_, code);
}

// Looks in the cache, then in the loaded messages, and finally takes the key itself as the text.
// Whichever applies is converted to UTF-16 once and cached, so an unknown key is also searched for
// only once.
const std::u16string& Catalog::translate(const char* key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = cache_.find(key);
    if (found != cache_.end())
        return found->second;
    auto message = messages_.find(key);
    const std::string& text = message != messages_.end() ? message->second : std::string(key);
    // Entries are never removed, so the reference stays valid.
    return cache_.emplace(key, String::fromUtf8(text)).first->second;
}

// Parses the translated text once per key. The shared Format comes back const while arg() modifies
// its object, so a caller fills in a copy.
const Format& Catalog::format(const char* key)
{
    // translate locks mutex_ itself, so it has to finish before the lock below is taken.
    const std::u16string& text = translate(key);
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = formats_.find(key);
    if (found == formats_.end())
        found = formats_.emplace(key, std::make_unique<Format>(text)).first;
    return *found->second;
}

Catalog& libraryCatalog() { return namedCatalog("lib"); }
Catalog& applicationCatalog() { return namedCatalog("application"); }
Catalog& resourcesCatalog() { return namedCatalog("resources"); }

bool loadCatalog(MessageMap& messages, const std::string& domain, const char* language)
{
    if (language == nullptr)
        return false;
    // Domain "lib" and language "DEU" give the resource name "lib_DEU".
    const std::string name = domain + "_" + language;
    ResourceStorage storage;
    if (!storage.open(resourceModule(), name.c_str(), "LOCA"))
        return false;
    Stream stream(&storage);
    // Only a starting assumption; parseCatalog switches the order when the magic number comes out
    // swapped.
    stream.setByteOrder(Stream::LittleEndian);
    return parseCatalog(messages, stream);
}

// Adds the entries of one .mo file to messages. False means that the header was not accepted; a
// bad entry further on merely ends the loop, and the messages read up to there are kept.
bool parseCatalog(MessageMap& messages, Stream& stream)
{
    IStorage* storage = stream.getStorage();
    if (storage == nullptr)
        return false;
    const std::int64_t start = storage->tell64();
    storage->seek64(0, IStorage::SeekEnd);
    const std::int64_t end = storage->tell64();
    storage->seek64(start, IStorage::SeekBegin);
    // Offsets in the file count from its beginning and readEntry seeks to them directly, so the
    // data has to start at position 0 of the storage.
    if (start != 0 || end <= 0 || !stream.isGood())
        return false;
    const auto dataSize = static_cast<std::uint64_t>(end);

    const std::uint32_t magic = stream.readUInt32();
    if (magic == MoMagicSwapped)
        stream.setByteOrder(stream.getByteOrder() == Stream::LittleEndian ? Stream::BigEndian : Stream::LittleEndian);
    else if (magic != MoMagic)
        return false;
    // Only format revision 0 is accepted.
    if (stream.readUInt32() != 0)
        return false;
    const std::uint32_t count = stream.readUInt32();
    const std::uint32_t keyTable = stream.readUInt32();
    const std::uint32_t valueTable = stream.readUInt32();
    if (!stream.isGood() || count == 0)
        return false;
    // A 64-bit index keeps the table position from wrapping: in 32 bits, 8 * 0x20000000 would
    // already be 0.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string key;
        std::string value;
        bool emptyKey = false;
        bool emptyValue = false;
        if (!readEntry(stream, keyTable + 8 * i, dataSize, key, emptyKey))
            break;
        if (emptyKey)
            continue; // the catalog header
        if (!readEntry(stream, valueTable + 8 * i, dataSize, value, emptyValue))
            break;
        // The last of several entries with the same key wins.
        messages[key] = value;
    }
    return true;
}

// Fallback after a FormatError: gives the library's translation with its placeholders unfilled, or
// an empty string for a null key. The exchange lets a single call per process show the message
// box, even when several threads fail at once.
std::u16string translateOrReport(const FormatError& error, const char* key)
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::string report = "Internationalization exception:\n";
        report += error.what();
        report += "\n( '";
        report += key != nullptr ? key : "???";
        report += "' )";
        showMessageBox(String::widen(report), ButtonsOK, 0, IconNone);
    }
    if (key == nullptr)
        return std::u16string();
    return libraryCatalog().translate(key);
}

// --- Format ------------------------------------------------------------------

Format::Format(std::u16string text)
{
    // A piece is literal text followed by one argument. "%d of %s" becomes an empty literal with
    // argument 0, " of " with argument 1, and a closing piece for the text after the last
    // placeholder, here empty.
    Piece current;
    int sequential = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'%' || i + 1 >= text.size()) {
            current.literal.push_back(c);
            continue;
        }
        const char16_t next = text[i + 1];
        int argument = -1;
        std::size_t skip = 0;
        if (next == u'%') {
            current.literal.push_back(u'%');
            ++i;
            continue;
        }
        // Numbered form: "%2%" means index 1 and raises argumentCount_ to 2, even if "%1%" never
        // appears.
        if (next >= u'1' && next <= u'9' && i + 2 < text.size() && text[i + 2] == u'%') {
            argument = next - u'1';
            skip = 2;
        } else if (next == u'd' || next == u'i' || next == u'u' || next == u's') {
            // The counter ignores numbered placeholders, so in "%2% %s" the %s takes index 0.
            argument = sequential++;
            skip = 1;
        }
        // Not a placeholder: the percent sign stays as text and the next character gets its own
        // turn.
        if (argument < 0) {
            current.literal.push_back(c);
            continue;
        }
        current.argument = argument;
        pieces_.push_back(std::move(current));
        current = Piece();
        argumentCount_ = std::max(argumentCount_, argument + 1);
        i += skip;
    }
    pieces_.push_back(std::move(current));
}

Format& Format::arg(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return arg(std::u16string(digits.begin(), digits.end()));
}

Format& Format::arg(const std::u16string& value)
{
    // Arguments fill the indexes in call order. Together with the check in str(), this demands
    // exactly argumentCount_ of them.
    if (static_cast<int>(arguments_.size()) >= argumentCount_)
        throw FormatError("too many arguments for the format");
    arguments_.push_back(value);
    return *this;
}

std::u16string Format::str() const
{
    if (static_cast<int>(arguments_.size()) < argumentCount_)
        throw FormatError("too few arguments for the format");
    std::u16string out;
    for (const Piece& piece : pieces_) {
        out += piece.literal;
        if (piece.argument >= 0)
            out += arguments_[piece.argument];
    }
    return out;
}

} // namespace I18N

// Replaces only the first %d or %1% and, unlike Format, never complains about a text without one.
std::u16string formatWithInt(const std::u16string& format, std::int32_t value)
{
    const std::string digits = std::to_string(value);
    const std::u16string number(digits.begin(), digits.end());
    // Written as i + 1 because size() - 1 would wrap for an empty text.
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        if (format[i + 1] == u'd')
            return format.substr(0, i) + number + format.substr(i + 2);
        if (format[i + 1] == u'1' && i + 2 < format.size() && format[i + 2] == u'%')
            return format.substr(0, i) + number + format.substr(i + 3);
        // Steps over both signs, so the d in "%%d" is not taken for a placeholder. The pair itself
        // stays in the result.
        if (format[i + 1] == u'%')
            ++i;
    }
    return format;
}

} // namespace ZV::GP
