#pragma once
// The registry stand-in: hierarchical keys holding typed values, per hive and
// view, persisted in one file per hive.
//
// Hives: the user hive lives under the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) in Zevora/registry/user.reg; the machine
// hive under the installation's etc/Zevora/registry/machine.reg. Tests point
// both elsewhere with setRoots. The program runs without elevation, so the
// machine hive is read-only unless setMachineWritable allows writes (an
// installer's job, or a test seeding machine values).
//
// Views: the machine hive has a 64-bit and a 32-bit view. As on the original
// platform, the 32-bit view sees "Software\..." under
// "Software\Wow6432Node\..."; everything else is shared. The user hive has one
// view.
//
// Key paths use '\' between names; key and value names compare without regard
// to ASCII case and keep the spelling they were created with. The empty value
// name is the key's default value.
//
// Every change is written at once: the hive goes to a temporary file in the
// same folder, which is synced and then renamed over the old file, so a crash
// never leaves a half-written hive. A change that cannot be written answers
// false and is not applied. Unreadable lines of a damaged hive file are
// skipped. All operations are safe to call from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZV::Platform::Registry {

enum class Hive { User, Machine };
enum class View { Native, Wow32 };

// Value types, numbered as on the original platform.
enum ValueType : uint32_t {
    TypeNone = 0,
    TypeString = 1,
    TypeExpandString = 2,
    TypeBinary = 3,
    TypeDWord = 4,
    TypeMultiString = 7,
    TypeQWord = 11,
};

struct Value {
    uint32_t type = TypeNone;
    std::vector<uint8_t> data;

    static Value fromString(std::u16string_view text, uint32_t type = TypeString);  // NUL added
    static Value fromDWord(uint32_t v);
    // The text of a string, expandable or multi-string value, up to its first
    // NUL unit (of a multi-string, its first string); an odd last byte is a
    // unit on its own. False for other types, and out is then unchanged.
    bool toText(std::u16string& out) const;
    friend bool operator==(const Value&, const Value&) = default;
};

// Folders holding the user and machine hive files; an empty folder restores
// the default. Forgets what was loaded.
void setRoots(const std::string& userFolder, const std::string& machineFolder);
std::string hiveFile(Hive hive);
void setMachineWritable(bool writable);
bool isWritable(Hive hive);

// The path a view actually addresses (the 32-bit redirection of the machine
// hive's "Software" branch).
std::u16string effectivePath(Hive hive, View view, std::u16string_view path);

bool keyExists(Hive hive, View view, std::u16string_view path);
// Creates the key and any missing parents; true when it exists afterwards.
bool createKey(Hive hive, View view, std::u16string_view path);
// Deletes the key with all its sub keys and values.
bool deleteKey(Hive hive, View view, std::u16string_view path);

// False when the key or the value does not exist; out is then unchanged.
bool readValue(Hive hive, View view, std::u16string_view path, std::u16string_view name, Value& out);
// The key must exist.
bool writeValue(Hive hive, View view, std::u16string_view path, std::u16string_view name,
                const Value& value);
bool deleteValue(Hive hive, View view, std::u16string_view path, std::u16string_view name);

// Names of the direct sub keys and of the values of a key, in name order.
std::vector<std::u16string> subKeyNames(Hive hive, View view, std::u16string_view path);
std::vector<std::u16string> valueNames(Hive hive, View view, std::u16string_view path);

} // namespace ZV::Platform::Registry
