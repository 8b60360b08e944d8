/*
 * Implements a registry key object over a store with a user hive and a machine hive. An open key
 * is only a record of path, hive, view and access rights; later reads, writes and deletes pass
 * these to the store together with the value name. A key opened for elevation may have no direct
 * handle and sends its operations through a helper object, connecting before each one and
 * releasing after it. Opening, reading, writing and deleting run under a registry lock, while a
 * separate mutex guards the process-wide helper pointer.
 */
#include "System/Registry2_GP.h"

#include "System/RegistryLock_GP.h"
#include "System/SystemInfo_GP.h"
#include "registry/RegistryStore.h"

#include <mutex>

namespace ZV::GP {

namespace Store = ZV::Platform::Registry;

namespace {

// Access rights, as the original platform numbers them.
constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyReadWrite = 0x2001F;
constexpr uint32_t kKeyAllAccess = 0xF003F;
// Present in both write masks above and absent from kKeyRead, so this one bit tells writable
// handles apart.
constexpr uint32_t kSetValueRight = 0x2;

std::mutex helperLock;
IElevatedRegistryHelper* providedHelper = nullptr;
bool keysInitialised = false;

// The strongest request wins: openCreate outranks openWrite, and reading is the default.
uint32_t accessFor(uint32_t flags)
{
    if (flags & RegistryKey::openCreate)
        return kKeyAllAccess;
    if (flags & RegistryKey::openWrite)
        return kKeyReadWrite;
    return kKeyRead;
}

Store::Hive hiveOf(const RegistryKey::Handle& h) { return h.machine ? Store::Hive::Machine : Store::Hive::User; }
Store::View viewOf(const RegistryKey::Handle& h) { return h.view32 ? Store::View::Wow32 : Store::View::Native; }

// Opening for more than reading needs the right to change the hive; without
// elevation the machine hive refuses, as the original platform does.
bool openHandle(RegistryKey::Handle& h, const std::u16string& path, bool machine, bool view32,
                uint32_t access)
{
    // h is assigned only after both checks, so a failed open leaves the caller's handle unchanged.
    RegistryKey::Handle candidate{true, machine, view32, access};
    if (!Store::keyExists(hiveOf(candidate), viewOf(candidate), path))
        return false;
    if (access != kKeyRead && !Store::isWritable(hiveOf(candidate)))
        return false;
    h = candidate;
    return true;
}

bool createHandle(RegistryKey::Handle& h, const std::u16string& path, bool machine, bool view32)
{
    RegistryKey::Handle candidate{true, machine, view32, kKeyAllAccess};
    // All access to an existing key needs the same rights as making one.
    if (!Store::isWritable(hiveOf(candidate)) ||
        !Store::createKey(hiveOf(candidate), viewOf(candidate), path))
        return false;
    h = candidate;
    return true;
}

bool readFrom(const RegistryKey::Handle& h, const std::u16string& path, const std::u16string& name,
              Store::Value& out)
{
    return h.open && Store::readValue(hiveOf(h), viewOf(h), path, name, out);
}

bool writeTo(const RegistryKey::Handle& h, const std::u16string& path, const std::u16string& name,
             const Store::Value& value)
{
    // Rights are those the handle was opened with, so a key opened for reading refuses writes even
    // in a writable hive.
    if (!h.open || !(h.access & kSetValueRight))
        return false;
    return Store::writeValue(hiveOf(h), viewOf(h), path, name, value);
}

bool asString(const Store::Value& v, std::u16string& text) { return v.toText(text); }

bool asUInt(const Store::Value& v, uint32_t& value)
{
    // Only four-byte values of the DWORD type qualify. The low byte comes first, so 78 56 34 12
    // reads as 0x12345678.
    if (v.type != Store::TypeDWord || v.data.size() != 4)
        return false;
    value = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 |
            uint32_t(v.data[3]) << 24;
    return true;
}

// Narrow value names are ASCII; each byte widens to one unit.
std::u16string widen(const std::string& s)
{
    std::u16string out;
    out.reserve(s.size());
    for (char c : s)
        out.push_back(char16_t(static_cast<int16_t>(static_cast<signed char>(c))));
    return out;
}

bool startsWithSoftware(const std::u16string& path)
{
    static const char16_t prefix[] = u"software\\";
    // The nine characters include the backslash, so plain "Software" does not match and
    // openElevatedPath can cut exactly nine.
    if (path.size() < 9)
        return false;
    for (std::size_t i = 0; i < 9; ++i) {
        char16_t c = path[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool isProcessElevated() { return false; }

// Stores the pointer without taking ownership, so the helper must stay alive while a key may still
// use it. Null makes connectHelper fail.
void RegistryKey::setElevatedHelper(IElevatedRegistryHelper* helper)
{
    std::lock_guard<std::mutex> g(helperLock);
    providedHelper = helper;
}

void RegistryKey::initKeys()
{
    std::lock_guard<std::mutex> g(helperLock);
    keysInitialised = true;
}

void RegistryKey::exitKeys()
{
    std::lock_guard<std::mutex> g(helperLock);
    keysInitialised = false;
}

// Points the helper at this key before one operation. After success the caller must call
// releaseHelper; after failure helper_ is null. The helper's calls report success as 0.
bool RegistryKey::connectHelper()
{
    if (SystemInfo::instance().isPreVista())
        return false;
    {
        std::lock_guard<std::mutex> g(helperLock);
        helper_ = providedHelper;
    }
    if (!helper_)
        return false;
    const auto slash = path_.rfind(u'\\');
    // Software\A\B splits into parent Software\A and name B; a path without a backslash has an
    // empty parent.
    parentPath_ = slash == std::u16string::npos ? std::u16string() : path_.substr(0, slash);
    keyName_ = slash == std::u16string::npos ? path_ : path_.substr(slash + 1);
    if ((parentPath_.empty() || helper_->setParentPath(parentPath_) == 0) &&
        helper_->setKeyName(keyName_) == 0)
        return true;
    releaseHelper();
    return false;
}

void RegistryKey::releaseHelper() { helper_ = nullptr; }

// In elevated mode key_ stays closed, so either sign counts as open.
bool RegistryKey::isOpen() const { return key_.open || elevatedMode_; }

void RegistryKey::close()
{
    key_ = Handle{};
    userView_ = machine64View_ = machine32View_ = Handle{};
    root_ = 0;
    path_.clear();
    parentPath_.clear();
    keyName_.clear();
    elevatedWrites_ = false;
    elevatedMode_ = false;
    flags_ = 0;
    view_ = viewNone;
}

void RegistryKey::reset() { close(); }

// The machine path through the elevated helper. False with the key left to
// the caller to close when the helper is required but cannot be reached.
bool RegistryKey::openElevatedPath()
{
    elevatedWrites_ = true;
    if (flags_ & openView32) {
        view_ = viewMachine32;
        // The helper is given no view, so the 32-bit view is written into the path: Software\Foo
        // becomes Software\Wow6432Node\Foo.
        if (startsWithSoftware(path_))
            path_ = u"Software\\Wow6432Node\\" + path_.substr(9);
    }
    if (connectHelper()) {
        // This connection only proved that the helper accepts the path; later operations connect
        // anew.
        releaseHelper();
        elevatedMode_ = true;
        return true;
    }
    return false;
}

bool RegistryKey::open(const std::u16string& path, uint32_t flags)
{
    RegistryLockGuard guard;
    // Reopening discards the former key even if the new open fails.
    close();
    if (isProcessElevated())
        flags &= ~uint32_t(openElevated);
    flags_ = flags;
    const uint32_t access = accessFor(flags);

    if (isAllViews()) {
        path_ = path;
        // All-views keys are opened for reading only. Each view keeps its own handle, and key_
        // copies the first that opens in the order user, 64-bit machine, 32-bit machine.
        if (!(flags & openSkipUser) && openHandle(userView_, path_, false, false, kKeyRead)) {
            key_ = userView_;
            root_ = 1;
        }
        // openHandle must stand first in this test. Behind !key_.open it would be skipped once a
        // key was found, and readTyped could not search this view.
        if (openHandle(machine64View_, path_, true, false, kKeyRead) && !key_.open) {
            key_ = machine64View_;
            root_ = 2;
        }
        if (openHandle(machine32View_, path_, true, true, kKeyRead) && !key_.open) {
            key_ = machine32View_;
            root_ = 2;
        }
        if (key_.open)
            return true;
        close();
        return false;
    }

    const bool user = flags & openUser;
    // With both flags set the user hive wins; with neither, nothing opens and the call fails.
    const bool machine = !user && (flags & openMachine);
    if (user) {
        path_ = path;
        root_ = 1;
        if (openHandle(key_, path_, false, false, access)) {
            view_ = viewUser;
            return true;
        }
    } else if (machine) {
        path_ = path;
        root_ = 2;
        view_ = viewMachine64;
        if (flags & openElevated) {
            if (openElevatedPath())
                return true;
            // From Vista on, an unreachable helper ends the open; on older systems a direct open
            // follows.
            if (!SystemInfo::instance().isPreVista()) {
                close();
                return false;
            }
            elevatedWrites_ = false;
        }
        const bool view32 = flags & openView32;
        if (view32)
            view_ = viewMachine32;
        if (openHandle(key_, path_, true, view32, access))
            return true;
    }

    // Creation is tried only after opening an existing key has failed.
    if (flags & openCreate) {
        if (user) {
            if (createHandle(key_, path_, false, false)) {
                view_ = viewUser;
                return true;
            }
        } else if (machine) {
            if ((flags & openElevated) && openElevatedPath())
                return true;
            const bool view32 = flags & openView32;
            if (createHandle(key_, path_, true, view32)) {
                view_ = view32 ? viewMachine32 : viewMachine64;
                return true;
            }
        }
    }
    close();
    return false;
}

bool RegistryKey::writeString(const std::u16string& name, const std::u16string& text)
{
    RegistryLockGuard guard;
    // If the helper connects, its answer is final and no direct write follows. If not, writeTo
    // decides, and it refuses when key_ is closed.
    if (elevatedWrites_ && connectHelper()) {
        const bool ok = helper_->writeString(name, text) == 0;
        releaseHelper();
        return ok;
    }
    return writeTo(key_, path_, name, Store::Value::fromString(text));
}

bool RegistryKey::writeStringA(const std::string& name, const std::u16string& text)
{
    return writeString(widen(name), text);
}

bool RegistryKey::writeUInt(const std::u16string& name, uint32_t value)
{
    RegistryLockGuard guard;
    if (elevatedWrites_ && connectHelper()) {
        const bool ok = helper_->writeUInt(name, value) == 0;
        releaseHelper();
        return ok;
    }
    return writeTo(key_, path_, name, Store::Value::fromDWord(value));
}

bool RegistryKey::writeUIntA(const std::string& name, uint32_t value)
{
    return writeUInt(widen(name), value);
}

// Reads from the first view that has the value (all-views keys), from the
// key, or through the elevated helper; `out` changes only on success.
template <typename T, typename Convert, typename AskHelper>
bool RegistryKey::readTyped(const std::u16string& name, T& out, Convert convert, AskHelper askHelper)
{
    RegistryLockGuard guard;
    Store::Value v;
    if (isAllViews()) {
        // The first view that has the value decides. If its type does not convert, the read fails
        // and later views are not tried.
        for (const Handle* h : {&userView_, &machine64View_, &machine32View_})
            if (readFrom(*h, path_, name, v))
                return convert(v, out);
        return false;
    }
    // Reads prefer a direct handle, unlike writes, which try the helper first.
    if (key_.open)
        return readFrom(key_, path_, name, v) && convert(v, out);
    if (elevatedWrites_ && connectHelper()) {
        // A separate answer keeps out untouched if the helper fails after changing it.
        T answer{};
        const bool ok = askHelper(*helper_, answer) == 0;
        releaseHelper();
        if (ok)
            out = answer;
        return ok;
    }
    return false;
}

bool RegistryKey::readString(const std::u16string& name, std::u16string& text)
{
    return readTyped(name, text, asString, [&](IElevatedRegistryHelper& h, std::u16string& t) {
        return h.readString(name, t);
    });
}

bool RegistryKey::readStringA(const std::string& name, std::u16string& text)
{
    return readString(widen(name), text);
}

bool RegistryKey::readUInt(const std::u16string& name, uint32_t& value)
{
    return readTyped(name, value, asUInt, [&](IElevatedRegistryHelper& h, uint32_t& v) {
        return h.readUInt(name, v);
    });
}

bool RegistryKey::readUIntA(const std::string& name, uint32_t& value)
{
    return readUInt(widen(name), value);
}

bool RegistryKey::deleteValue(const std::u16string& name)
{
    RegistryLockGuard guard;
    if (!(flags_ & openElevated)) {
        Store::Value v;
        // Reading first makes the deletion of a missing value fail, and it rejects a closed key.
        if (!readFrom(key_, path_, name, v))
            return false;
        // All-views keys stop here, as their handles lack this right.
        if (!(key_.access & kSetValueRight))
            return false;
        return Store::deleteValue(hiveOf(key_), viewOf(key_), path_, name);
    }
    if (elevatedWrites_ && connectHelper()) {
        const bool ok = helper_->deleteValue(name) == 0;
        releaseHelper();
        return ok;
    }
    return false;
}

} // namespace ZV::GP
