#pragma once
// ZV::GP::I18N, the text catalogs.
//
// Code names a user-visible text by its English text as a narrow string
// literal, the key. The catalog of the text's domain gives the translation for
// the current language, or the key itself when it has none. Translations are
// GNU gettext binary catalogs (.mo files) stored as resources of type "LOCA"
// named "<domain>_<language>" (for example "lib_DEU"). The program embeds
// none, so normally every catalog is empty and every text is its own key.
//
// Each catalog caches its translations by the key's address: every literal is
// converted once and the returned reference stays valid for the life of the
// process. Catalogs are built on first use. Building and the cache inserts are
// guarded, so any thread may translate at any time.

#include "System/ResourceStorage_GP.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZV::GP {

class Stream;

namespace I18N {

// Narrow key text to narrow (UTF-8) translation.
using MessageMap = std::map<std::string, std::string>;

// A format text with "%1%".."%9%" (positional) or printf-style "%d", "%i",
// "%u", "%s" (sequential) directives; "%%" is a percent sign. Arguments are
// fed with arg() and the result rendered with str(). Feeding more arguments
// than the text has directives, or rendering with some missing, throws
// FormatError.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Format {
public:
    explicit Format(std::u16string text);

    Format& arg(std::int64_t value);
    Format& arg(const std::u16string& value);
    Format& operator%(std::int64_t value) { return arg(value); }
    Format& operator%(const std::u16string& value) { return arg(value); }

    std::u16string str() const;

private:
    struct Piece {
        std::u16string literal;
        int argument = -1; // index into arguments_, -1 = literal only
    };
    std::vector<Piece> pieces_;
    int argumentCount_ = 0;
    std::vector<std::u16string> arguments_;
};

class Catalog {
public:
    // Builds the catalog of a domain for the current language.
    explicit Catalog(std::string domain);
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    const std::string& domain() const { return domain_; }
    std::size_t entryCount() const { return messages_.size(); }

    // The translation of a key literal, cached under the literal's address.
    const std::u16string& translate(const char* key);

    // The cached format object of a key literal's translation; the caller
    // copies it and feeds the arguments.
    const Format& format(const char* key);

private:
    std::string domain_;
    MessageMap messages_;
    std::mutex mutex_;
    std::map<const char*, std::u16string> cache_;
    std::map<const char*, std::unique_ptr<Format>> formats_;
};

// Remembers the module holding the catalogs and the language code (at most 15
// characters). A module without a code takes the user's default language;
// neither sets the system default, which language() reports as null.
void setLanguage(ModuleHandle module, const char* code);
const char* language();
ModuleHandle resourceModule();

Catalog& libraryCatalog();
Catalog& applicationCatalog();
Catalog& resourcesCatalog();

inline const std::u16string& translate(Catalog& catalog, const char* key) { return catalog.translate(key); }

// Reads the catalog resource "<domain>_<language>" into the map; the map stays
// empty when the resource is missing or malformed.
bool loadCatalog(MessageMap& messages, const std::string& domain, const char* language);

// Parses a .mo catalog in either byte order. Entries whose lengths or offsets
// point outside the data are skipped; the entries read before them stay.
bool parseCatalog(MessageMap& messages, Stream& stream);

// Used in place of a rendered format when feeding its arguments failed: the
// first failure of the process is reported in a message box; answers the key
// translated through the library catalog.
std::u16string translateOrReport(const FormatError& error, const char* key);

} // namespace I18N

// The format with its one "%d" or "%1%" directive replaced by the value.
std::u16string formatWithInt(const std::u16string& format, std::int32_t value);

} // namespace ZV::GP
