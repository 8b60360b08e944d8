#pragma once
// The settings store: the program's named settings, one process-wide store.
//
// Every subsystem keeps its settings here as numbers (unsigned, signed,
// float, bool) and strings under narrow value names such as "Pref Author".
// The application opens the store once at start-up with the product's name
// and the library exit closes it. Values live in two keys of the registry
// stand-in (platform/registry):
//
//   user key     user hive,    Software\Zevora\<user key name>, created when
//                missing, readable and writable;
//   machine key  machine hive, SOFTWARE\Zevora\<machine key name>, 64-bit
//                view, writable only where the process may write the machine
//                hive, otherwise read-only;
//   32-bit key   the same path in the machine hive's 32-bit view, read-only,
//                absent when it does not exist.
//
// Each get, set and delete takes a scope:
//
//   scope                 reads                               writes, deletes
//   scopeUser (0)         user key                            user key
//   scopeMachine (1)      machine key, then 32-bit key        machine key (refused after
//                                                             disableMachineWrites)
//   scopeUserOrMachine(2) user key, machine key, 32-bit key   machine key, or the elevated
//                                                             helper while needsElevation
//
// Any other scope reads nothing and writes to the machine key. This
// platform has no elevated helper: while the machine key is read-only
// (needsElevation true), a scope-2 write answers false unless the machine
// already holds the same value.
//
// Numbers are four-byte values (floats as their bit pattern, bools as 1 or
// 0); strings are UTF-16 texts stored with their terminating NUL. Getters
// always leave a usable value in `out`: the stored one when found, else the
// default. All operations run under the process-wide registry lock, which
// is recursive.

#include <cstdint>
#include <string>

namespace ZV::GP {

namespace DETAIL {

// The store's backend. Reads answer whether the value was found; writes
// whether it was stored.
class IRegistryImpl {
public:
    virtual ~IRegistryImpl() = default;
    virtual bool readFloat(const char* name, float defaultValue, float& out, int32_t scope) = 0;
    virtual bool readInt(const char* name, int32_t defaultValue, int32_t& out, int32_t scope) = 0;
    virtual bool readUInt(const char* name, uint32_t defaultValue, uint32_t& out, int32_t scope) = 0;
    // Leaves `out` unchanged when nothing is found.
    virtual bool readString(const char* name, std::u16string& out, int32_t scope) = 0;
    virtual bool writeFloat(const char* name, float value, int32_t scope) = 0;
    virtual bool writeInt(const char* name, int32_t value, int32_t scope) = 0;
    virtual bool writeUInt(const char* name, uint32_t value, int32_t scope) = 0;
    virtual bool writeString(const char* name, const std::u16string& value, int32_t scope) = 0;
    virtual bool createProductKeyElevated(bool view32) = 0;
    virtual bool deleteValue(const char* name, int32_t scope) = 0;
    // Deletes a sub key of the user key (scope 0) or the machine key with
    // everything below it.
    virtual bool deleteKey(const char* subKey, int32_t scope) = 0;
    virtual bool reserved() = 0;
    virtual void flush() = 0;
    virtual bool needsElevation() = 0;
    virtual void disableMachineWrites() = 0;
};

// The open backend, or null before open and after close.
IRegistryImpl* registryBackend();

} // namespace DETAIL

namespace Registry {

enum Scope : int32_t {
    scopeUser = 0,
    scopeMachine = 1,
    scopeUserOrMachine = 2,
};

bool open(const char* machineKeyName, const char* userKeyName);
bool openProduct(const char* keyName);
bool close();

bool getUInt(const char* name, uint32_t defaultValue, uint32_t& out, int32_t scope);
bool getInt(const char* name, int32_t defaultValue, int32_t& out, int32_t scope);
bool getFloat(const char* name, float defaultValue, float& out, int32_t scope);
bool getBool(const char* name, bool defaultValue, bool& out, int32_t scope);
bool getString(const char* name, const char* defaultValue, std::u16string& out, int32_t scope);
bool getWideString(const char* name, const std::u16string& defaultValue, std::u16string& out, int32_t scope);

bool setUInt(const char* name, uint32_t value, int32_t scope);
bool setInt(const char* name, int32_t value, int32_t scope);
bool setFloat(const char* name, float value, int32_t scope);
bool setBool(const char* name, bool value, int32_t scope);
bool setString(const char* name, const std::u16string& value, int32_t scope);
bool setNarrowString(const char* name, const char* value, int32_t scope);

bool deleteValue(const char* name, int32_t scope);
void flush();

} // namespace Registry

} // namespace ZV::GP
