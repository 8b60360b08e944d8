// The settings store over the registry stand-in.

#include "System/Registry_GP.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "System/RegistryLock_GP.h"
#include "registry/RegistryStore.h"

namespace ZV::GP {

namespace DETAIL {

namespace {

namespace Store = ZV::Platform::Registry;

// Value names of strings are widened byte by byte with sign extension, so
// bytes from 0x80 up become U+FF80..U+FFFF, as the wide registry calls saw
// them.
std::u16string widenSigned(const char* text)
{
    std::u16string out;
    // A null text gives an empty string. Byte 0xE9 is -23 as a signed char, so it becomes U+FFE9.
    for (const char* p = text; p && *p; ++p)
        out.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(*p))));
    return out;
}

// Number values go through the narrow registry calls, which see the name as
// given; for the ASCII names the program uses both forms are the same.
std::u16string widenUnsigned(const char* text)
{
    std::u16string out;
    // Here byte 0xE9 becomes U+00E9, so above 0x7F the same name bytes lead to different names for
    // numbers and for strings.
    for (const char* p = text; p && *p; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

// One open key: where it lives and whether it was opened for writing.
struct KeyHandle {
    Store::Hive hive;
    Store::View view;
    std::u16string path;
    bool writable;
};

// Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000. Floats can
// then share the four-byte integer path, and bitsFloat reverses the step exactly.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Serves reads and writes from up to three keys, each of which may be absent. Reads try the user
// key, then the machine key, then its 32-bit view, as far as the scope allows. Writes and deletes
// go to one key, chosen by writeTarget. Float and int calls are thin wrappers that carry their
// bits through readUInt and writeUInt.
class ATLRegistryImpl final : public IRegistryImpl {
public:
    bool open(const std::string& machineKeyName, const std::string& userKeyName);

    bool readFloat(const char* name, float defaultValue, float& out, int32_t scope) override
    {
        uint32_t bits = 0;
        // The default travels as bits too, so one that is handed back keeps its exact pattern.
        const bool found = readUInt(name, floatBits(defaultValue), bits, scope);
        out = bitsFloat(bits);
        return found;
    }
    bool readInt(const char* name, int32_t defaultValue, int32_t& out, int32_t scope) override
    {
        uint32_t bits = 0;
        // Negative numbers pass through as two's complement: -1 is held as 0xFFFFFFFF and comes
        // back as -1.
        const bool found = readUInt(name, static_cast<uint32_t>(defaultValue), bits, scope);
        out = static_cast<int32_t>(bits);
        return found;
    }
    bool readUInt(const char* name, uint32_t defaultValue, uint32_t& out, int32_t scope) override;
    bool readString(const char* name, std::u16string& out, int32_t scope) override;
    bool writeFloat(const char* name, float value, int32_t scope) override
    {
        return writeUInt(name, floatBits(value), scope);
    }
    bool writeInt(const char* name, int32_t value, int32_t scope) override
    {
        return writeUInt(name, static_cast<uint32_t>(value), scope);
    }
    bool writeUInt(const char* name, uint32_t value, int32_t scope) override;
    bool writeString(const char* name, const std::u16string& value, int32_t scope) override;
    bool createProductKeyElevated(bool /*view32*/) override { return connectElevatedHelper(); }
    bool deleteValue(const char* name, int32_t scope) override;
    bool deleteKey(const char* subKey, int32_t scope) override;
    bool reserved() override { return false; }
    void flush() override {}  // every change is already on disk when its write returns
    bool needsElevation() override { return needsElevation_; }
    void disableMachineWrites() override { machineWritesDisabled_ = true; }

private:
    // A handle only describes a location, so dropping it is all that closing takes.
    void closeKeys()
    {
        opened_ = false;
        userKey_.reset();
        machineKey_.reset();
        machine32Key_.reset();
    }

    // Where a write of this scope goes; null when it goes nowhere.
    const std::optional<KeyHandle>& writeTarget(int32_t scope) const
    {
        // Every scope other than scopeUser ends at the machine key, scopeUserOrMachine included.
        // The 32-bit view is never a target.
        return scope == Registry::scopeUser ? userKey_ : machineKey_;
    }

    // There is no elevation service on this platform, so the writes that
    // would need one are refused.
    bool connectElevatedHelper() { return false; }

    static bool readNumberFrom(const std::optional<KeyHandle>& key, const std::u16string& name, uint32_t& out);
    static bool readStringFrom(const std::optional<KeyHandle>& key, const std::u16string& name, std::u16string& out);
    static bool writeTo(const std::optional<KeyHandle>& key, const std::u16string& name, const Store::Value& value);

    bool opened_ = false;
    std::optional<KeyHandle> userKey_;
    std::optional<KeyHandle> machineKey_;
    std::optional<KeyHandle> machine32Key_;
    // Stays true until open has a writable machine key. While it is true, writes with
    // scopeUserOrMachine are refused.
    bool needsElevation_ = true;
    bool machineWritesDisabled_ = false;
    std::string machineKeyName_;
};

bool ATLRegistryImpl::open(const std::string& machineKeyName, const std::string& userKeyName)
{
    // Clearing first matters because the code below fills a key only on success; a handle from an
    // earlier open would otherwise survive a failure.
    closeKeys();
    machineKeyName_ = machineKeyName;

    const std::u16string userPath = u"Software\\Zevora\\" + widenUnsigned(userKeyName.c_str());
    // If this fails, userKey_ stays empty: user reads find nothing and user writes return false.
    if (Store::createKey(Store::Hive::User, Store::View::Native, userPath))
        userKey_ = KeyHandle{Store::Hive::User, Store::View::Native, userPath, true};

    const std::u16string machinePath = u"SOFTWARE\\Zevora\\" + widenUnsigned(machineKeyName.c_str());
    // The order of the tests counts: the machine key is created only after writes are known to be
    // allowed and the hive reports itself writable.
    const bool machineWritable = !machineWritesDisabled_ && Store::isWritable(Store::Hive::Machine) &&
                                 Store::createKey(Store::Hive::Machine, Store::View::Native, machinePath);
    if (machineWritable) {
        machineKey_ = KeyHandle{Store::Hive::Machine, Store::View::Native, machinePath, true};
        needsElevation_ = false;
    } else {
        needsElevation_ = true;
        // An existing key that can't be written is still opened for reading. Its false flag makes
        // writeTo and the delete methods refuse it.
        if (Store::keyExists(Store::Hive::Machine, Store::View::Native, machinePath))
            machineKey_ = KeyHandle{Store::Hive::Machine, Store::View::Native, machinePath, false};
    }
    // The 32-bit view is neither created nor written. It only gives reads a second machine
    // location when the native one lacks a value.
    if (Store::keyExists(Store::Hive::Machine, Store::View::Wow32, machinePath))
        machine32Key_ = KeyHandle{Store::Hive::Machine, Store::View::Wow32, machinePath, false};

    // Success is reported even when no key could be opened. Reads then yield their defaults and
    // writes return false.
    opened_ = true;
    return true;
}

bool ATLRegistryImpl::readNumberFrom(const std::optional<KeyHandle>& key, const std::u16string& name, uint32_t& out)
{
    if (!key)
        return false;
    Store::Value value;
    // The type is not examined; anything that fits in four bytes is a number.
    if (!Store::readValue(key->hive, key->view, key->path, name, value) || value.data.size() > 4)
        return false;
    // Data shorter than four bytes is padded with zeros at the high end, and the bytes are joined
    // lowest first on any host. The two bytes 34 12 give 0x1234.
    uint8_t bytes[4] = {};
    std::memcpy(bytes, value.data.data(), value.data.size());
    out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool ATLRegistryImpl::readStringFrom(const std::optional<KeyHandle>& key, const std::u16string& name,
                                     std::u16string& out)
{
    if (!key)
        return false;
    Store::Value value;
    if (!Store::readValue(key->hive, key->view, key->path, name, value))
        return false;
    return value.toText(out);
}

bool ATLRegistryImpl::writeTo(const std::optional<KeyHandle>& key, const std::u16string& name,
                              const Store::Value& value)
{
    // Both an absent key and one opened for reading end here, so callers need not test the handle
    // themselves.
    if (!key || !key->writable)
        return false;
    return Store::writeValue(key->hive, key->view, key->path, name, value);
}

bool ATLRegistryImpl::readUInt(const char* name, uint32_t defaultValue, uint32_t& out, int32_t scope)
{
    const std::u16string wide = widenUnsigned(name);
    const bool user = scope == Registry::scopeUser || scope == Registry::scopeUserOrMachine;
    const bool machine = scope == Registry::scopeMachine || scope == Registry::scopeUserOrMachine;
    // The user's value wins over the machine's. With scopeUserOrMachine, a value missing from the
    // user key, or too long to be a number, lets the search go on to the machine keys.
    if (user && readNumberFrom(userKey_, wide, out))
        return true;
    if (machine && (readNumberFrom(machineKey_, wide, out) || readNumberFrom(machine32Key_, wide, out)))
        return true;
    // Reached only when every permitted key has failed, so out holds a defined value on both
    // results.
    out = defaultValue;
    return false;
}

bool ATLRegistryImpl::readString(const char* name, std::u16string& out, int32_t scope)
{
    const std::u16string wide = widenSigned(name);
    const bool user = scope == Registry::scopeUser || scope == Registry::scopeUserOrMachine;
    const bool machine = scope == Registry::scopeMachine || scope == Registry::scopeUserOrMachine;
    // Same search order as readUInt, but no default is applied here. On false the caller must set
    // out itself, as getString and getWideString do.
    if (user && readStringFrom(userKey_, wide, out))
        return true;
    return machine && (readStringFrom(machineKey_, wide, out) || readStringFrom(machine32Key_, wide, out));
}

bool ATLRegistryImpl::writeUInt(const char* name, uint32_t value, int32_t scope)
{
    if (scope == Registry::scopeMachine && machineWritesDisabled_)
        return false;
    // The combined scope needs the machine key to be writable. Otherwise the request goes to the
    // helper, which refuses it, and there is no fallback to the user key.
    if (scope == Registry::scopeUserOrMachine && needsElevation_)
        return connectElevatedHelper();
    return writeTo(writeTarget(scope), widenUnsigned(name), Store::Value::fromDWord(value));
}

bool ATLRegistryImpl::writeString(const char* name, const std::u16string& value, int32_t scope)
{
    if (scope == Registry::scopeMachine && machineWritesDisabled_)
        return false;
    if (scope == Registry::scopeUserOrMachine && needsElevation_)
        return connectElevatedHelper();
    return writeTo(writeTarget(scope), widenSigned(name), Store::Value::fromString(value));
}

bool ATLRegistryImpl::deleteValue(const char* name, int32_t scope)
{
    // Deletes pick their key as writes do, so the combined scope removes the machine's value and
    // leaves the user's in place.
    const std::optional<KeyHandle>& key = writeTarget(scope);
    if (!key || !key->writable)
        return false;
    return Store::deleteValue(key->hive, key->view, key->path, widenUnsigned(name));
}

bool ATLRegistryImpl::deleteKey(const char* subKey, int32_t scope)
{
    const std::optional<KeyHandle>& key = writeTarget(scope);
    // An empty subkey is refused because the path built below would then end in a bare separator
    // and name no child.
    if (!key || !key->writable || !subKey || !*subKey)
        return false;
    return Store::deleteKey(key->hive, key->view, key->path + u"\\" + widenUnsigned(subKey));
}

// Null before the first open and after close. The functions in Registry test it under the lock
// before each use.
std::unique_ptr<ATLRegistryImpl> backend;

} // namespace

// The caller gets a borrowed pointer: open replaces the object behind it and close destroys it.
IRegistryImpl* registryBackend() { return backend.get(); }

} // namespace DETAIL

namespace Registry {

namespace {

using DETAIL::backend;

// Every set, under the lock. The skip-if-equal rule: while machine writes
// would need elevation, a scope-2 write of the value the machine already holds
// succeeds without writing.
template <typename Equal, typename Write>
bool setValue(int32_t scope, Equal machineHolds, Write write)
{
    // Held across both the comparison and the write, so no other holder of the lock can change the
    // value between them.
    RegistryLockGuard lock;
    if (!backend)
        return false;
    // The scope and elevation tests come first, so the stored value is read only when the write
    // would otherwise be refused. In all other cases an equal value is simply written again.
    if (scope == scopeUserOrMachine && backend->needsElevation() && machineHolds())
        return true;
    return write();
}

// A NaN on either side counts as equal, and so do 0.0 and -0.0.
bool sameFloat(float a, float b) { return std::isnan(a) || std::isnan(b) || a == b; }

} // namespace

bool open(const char* machineKeyName, const char* userKeyName)
{
    RegistryLockGuard lock;
    // Each open starts from a fresh object, so its keys and flags carry nothing over from an
    // earlier one.
    backend = std::make_unique<DETAIL::ATLRegistryImpl>();
    // Null names are turned into empty ones, because a std::string must not be built from a null
    // pointer.
    return backend->open(machineKeyName ? machineKeyName : "", userKeyName ? userKeyName : "");
}

bool openProduct(const char* keyName) { return open(keyName, keyName); }

bool close()
{
    RegistryLockGuard lock;
    // Closing twice, or without an open, does nothing and still returns true.
    if (backend) {
        backend->flush();
        backend.reset();
    }
    return true;
}

bool getUInt(const char* name, uint32_t defaultValue, uint32_t& out, int32_t scope)
{
    RegistryLockGuard lock;
    // Set before the backend is tested, so the caller gets the default even when no store is open.
    out = defaultValue;
    return backend && backend->readUInt(name, defaultValue, out, scope);
}

bool getInt(const char* name, int32_t defaultValue, int32_t& out, int32_t scope)
{
    RegistryLockGuard lock;
    out = defaultValue;
    return backend && backend->readInt(name, defaultValue, out, scope);
}

bool getFloat(const char* name, float defaultValue, float& out, int32_t scope)
{
    RegistryLockGuard lock;
    out = defaultValue;
    return backend && backend->readFloat(name, defaultValue, out, scope);
}

bool getBool(const char* name, bool defaultValue, bool& out, int32_t scope)
{
    RegistryLockGuard lock;
    int32_t value = defaultValue ? 1 : 0;
    // The same variable serves as default and as result. That works because readInt takes the
    // default by value before it writes the output.
    const bool found = backend && backend->readInt(name, value, value, scope);
    // Any nonzero number counts as true, so a stored 5 reads as true.
    out = value != 0;
    return found;
}

bool getString(const char* name, const char* defaultValue, std::u16string& out, int32_t scope)
{
    RegistryLockGuard lock;
    if (backend && backend->readString(name, out, scope))
        return true;
    // Reached both when no store is open and when the name is not found. A null default gives an
    // empty string.
    out = DETAIL::widenSigned(defaultValue);
    return false;
}

bool getWideString(const char* name, const std::u16string& defaultValue, std::u16string& out, int32_t scope)
{
    RegistryLockGuard lock;
    if (backend && backend->readString(name, out, scope))
        return true;
    out = defaultValue;
    return false;
}

bool setUInt(const char* name, uint32_t value, int32_t scope)
{
    return setValue(
        scope,
        [&] {
            uint32_t stored = 0;
            // The found flag is needed: a missing value leaves stored at 0, which would pass for a
            // match when 0 is being set. Only the machine scope is read, so an equal user value
            // does not suppress the write.
            return backend->readUInt(name, 0, stored, scopeMachine) && stored == value;
        },
        [&] { return backend->writeUInt(name, value, scope); });
}

bool setInt(const char* name, int32_t value, int32_t scope)
{
    return setValue(
        scope,
        [&] {
            int32_t stored = 0;
            return backend->readInt(name, 0, stored, scopeMachine) && stored == value;
        },
        [&] { return backend->writeInt(name, value, scope); });
}

bool setFloat(const char* name, float value, int32_t scope)
{
    return setValue(
        scope,
        [&] {
            float stored = 0.0f;
            return backend->readFloat(name, 0.0f, stored, scopeMachine) && sameFloat(stored, value);
        },
        [&] { return backend->writeFloat(name, value, scope); });
}

bool setBool(const char* name, bool value, int32_t scope)
{
    return setValue(
        scope,
        [&] {
            int32_t stored = 0;
            // Compares truth rather than numbers: a stored 5 already equals true and is left as it
            // is.
            return backend->readInt(name, 0, stored, scopeMachine) && (stored != 0) == value;
        },
        [&] { return backend->writeInt(name, value ? 1 : 0, scope); });
}

bool setString(const char* name, const std::u16string& value, int32_t scope)
{
    return setValue(
        scope,
        [&] {
            std::u16string stored;
            return backend->readString(name, stored, scopeMachine) && stored == value;
        },
        [&] { return backend->writeString(name, value, scope); });
}

bool setNarrowString(const char* name, const char* value, int32_t scope)
{
    // No guard is taken here, since setString takes it around the actual work.
    return setString(name, DETAIL::widenSigned(value), scope);
}

bool deleteValue(const char* name, int32_t scope)
{
    RegistryLockGuard lock;
    return backend && backend->deleteValue(name, scope);
}

void flush()
{
    RegistryLockGuard lock;
    if (backend)
        backend->flush();
}

} // namespace Registry

} // namespace ZV::GP
