/*
 * Keeps a table of the mounted volumes and tells listeners when a mount appears or goes. The
 * platform's watcher calls checkDeviceChanges, which compares the mount points with its last
 * snapshot and calls the device listeners. One of these is the helper that VolumeInfo::init
 * registers; it passes the change to handleVolumeChange, which updates the table and then calls
 * the volume listeners. The table and the notifications each have their own state and locks, and
 * lookups copy entries out under the table's lock.
 */
#include "System/VolumeInfo_GP.h"

#include <algorithm>
#include <mutex>

#include "PathText_GP.h"
#include "System/FilePath_GP.h"
#include "volumes/MountTable.h"

namespace ZV::GP {

namespace {

struct Registration {
    VolumeEntry pattern;
    VolumeManagerListener* listener;
};

// volumeLock guards the table and the initialised flag, listenerLock the registrations. Only
// listenerLock is recursive, because a listener may call removeListener from inside its callback.
struct VolumeState {
    std::mutex volumeLock;
    std::recursive_mutex listenerLock;
    std::vector<VolumeEntry> table;
    std::vector<Registration> listeners;
    bool initialised = false;
    DeviceNotificationHelper helper;
};

VolumeState& volumes()
{
    static VolumeState s;
    return s;
}

// The switch has no default, so a value outside the four cases falls through to KindUnknown.
uint32_t kindOf(Platform::MountKind k)
{
    switch (k) {
    case Platform::MountKind::Fixed: return VolumeEntry::KindFixed;
    case Platform::MountKind::Optical: return VolumeEntry::KindOptical;
    case Platform::MountKind::Removable: return VolumeEntry::KindRemovable;
    case Platform::MountKind::Network: return VolumeEntry::KindNetwork;
    }
    return VolumeEntry::KindUnknown;
}

// snapshotLock guards lastMounts and started, listenerLock the listener list. Code that needs both
// takes snapshotLock first.
struct NotificationState {
    std::recursive_mutex listenerLock;
    std::recursive_mutex snapshotLock;
    std::vector<DeviceNotificationListener*> listeners;
    std::vector<std::string> lastMounts;
    bool started = false;
    Platform::MountWatcher watcher;
};

NotificationState& notifications()
{
    static NotificationState s;
    return s;
}

std::vector<std::string> mountPoints()
{
    std::vector<std::string> points;
    for (const auto& m : Platform::readMountTable())
        points.push_back(m.mountPoint);
    return points;
}

// Whether the mount point `root` holds `path`, judged by whole folder names.
bool holds(std::u16string_view root, std::u16string_view path)
{
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0)
        return false;
    // Stops "/mnt/a" from holding "/mnt/ab": the prefix matches, but the next character is 'b' and
    // not a slash. A root that ends in a slash, such as "/", needs no such check.
    return root.back() == u'/' || path.size() == root.size() || path[root.size()] == u'/';
}

} // namespace

bool VolumeInfo::init()
{
    VolumeState& s = volumes();
    {
        std::lock_guard guard(s.volumeLock);
        if (s.initialised)
            return true;
        s.initialised = true;
        rescanInternal();
    }
    // Registered after volumeLock is released. A running notification holds the device listener
    // lock while it waits for volumeLock, so taking the two here in the opposite order could
    // deadlock.
    addDeviceListener(&s.helper);
    return true;
}

void VolumeInfo::exit()
{
    VolumeState& s = volumes();
    // Unregistering comes first, so that changes stop arriving before the table is emptied;
    // handleVolumeChange also returns early once initialised is false.
    removeDeviceListener(&s.helper);
    {
        std::lock_guard guard(s.volumeLock);
        s.table.clear();
        s.initialised = false;
    }
    std::lock_guard guard(s.listenerLock);
    s.listeners.clear();
}

// The caller must hold volumeLock, which is not recursive. Returns false when the mount table gave
// no entries.
bool VolumeInfo::rescanInternal()
{
    VolumeState& s = volumes();
    s.table.clear();
    for (const auto& m : Platform::readMountTable())
        s.table.push_back({String::fromUtf8(m.mountPoint), kindOf(m.kind), 0});
    return !s.table.empty();
}

uint32_t VolumeInfo::count()
{
    VolumeState& s = volumes();
    std::lock_guard guard(s.volumeLock);
    return static_cast<uint32_t>(s.table.size());
}

// The table can change between count and this call, so a loop over the indexes must accept false;
// out is then left untouched.
bool VolumeInfo::volumeAt(uint32_t index, VolumeEntry& out)
{
    VolumeState& s = volumes();
    std::lock_guard guard(s.volumeLock);
    if (index >= s.table.size())
        return false;
    out = s.table[index];
    return true;
}

bool VolumeInfo::find(std::u16string_view name, VolumeEntry& out)
{
    VolumeState& s = volumes();
    std::lock_guard guard(s.volumeLock);
    for (const auto& e : s.table) {
        if (e.name == name) {
            out = e;
            return true;
        }
    }
    return false;
}

bool VolumeInfo::findContaining(std::u16string_view path, VolumeEntry& out)
{
    VolumeState& s = volumes();
    std::lock_guard guard(s.volumeLock);
    const VolumeEntry* best = nullptr;
    // The longest matching mount point wins: with "/" and "/mnt/usb" in the table, "/mnt/usb/a"
    // belongs to the second.
    for (const auto& e : s.table)
        if (holds(e.name, path) && (!best || e.name.size() > best->name.size()))
            best = &e;
    if (!best)
        return false;
    out = *best;
    return true;
}

void VolumeInfo::addListener(VolumeManagerListener* listener)
{
    addListener(listener, VolumeEntry{u"", VolumeEntry::KindAny, 0});
}

// Keeps the bare pointer, so the listener must stay alive until it is removed. A null listener is
// ignored.
void VolumeInfo::addListener(VolumeManagerListener* listener, const VolumeEntry& pattern)
{
    if (!listener)
        return;
    VolumeState& s = volumes();
    std::lock_guard guard(s.listenerLock);
    s.listeners.push_back({pattern, listener});
}

// Takes out the first matching registration only, so a listener that was added twice needs two
// calls.
void VolumeInfo::removeListener(VolumeManagerListener* listener)
{
    VolumeState& s = volumes();
    std::lock_guard guard(s.listenerLock);
    auto it = std::find_if(s.listeners.begin(), s.listeners.end(),
                           [&](const Registration& r) { return r.listener == listener; });
    if (it != s.listeners.end())
        s.listeners.erase(it);
}

// Updates the table under volumeLock and calls the listeners after releasing it, so that a
// listener may use the lookups, which take that lock again.
void VolumeInfo::handleVolumeChange(bool removed, VolumeEntry entry)
{
    VolumeState& s = volumes();
    {
        std::lock_guard guard(s.volumeLock);
        if (!s.initialised)
            return;
        // Only an arrival rescans. On a removal the old entry must still be in the table, since
        // its kind is copied into the report before it is erased.
        if (!removed)
            rescanInternal();
        auto it = std::find_if(s.table.begin(), s.table.end(),
                               [&](const VolumeEntry& e) { return e.name == entry.name; });
        if (it != s.table.end()) {
            entry.name = it->name;
            entry.kind = it->kind;
            if (removed)
                s.table.erase(it);
        }
    }
    std::lock_guard guard(s.listenerLock);
    // From the last registration to the first; a listener may unregister
    // itself or others while it is called.
    for (size_t i = s.listeners.size(); i-- > 0;) {
        // If the listener at index 2 of three removes itself and another, one is left and index 1
        // is skipped rather than read past the end.
        if (i >= s.listeners.size())
            continue;
        // Copied, because the callback may change the vector and leave a reference dangling.
        const Registration r = s.listeners[i];
        if (!r.pattern.name.empty() && r.pattern.name != entry.name)
            continue;
        if (r.pattern.letter != 0 && r.pattern.letter != entry.letter)
            continue;
        r.listener->volumeChanged(removed, entry);
    }
}

// A Windows path is looked up by its upper-cased drive, which must equal a table name. Other paths
// must start with a slash, and the deepest mount point holding them is taken.
bool FilePath::volumeInfo(VolumeEntry& out) const
{
    if (windows_) {
        std::u16string name = drive_;
        for (char16_t& c : name)
            c = PathText::upper(c);
        return VolumeInfo::find(name, out);
    }
    if (fullPath_.empty() || fullPath_.front() != u'/')
        return false;
    return VolumeInfo::findContaining(fullPath_, out);
}

void DeviceNotificationHelper::volumeLetterChanged(bool removed, const std::u16string& volume)
{
    // The kind is not known here; handleVolumeChange fills it in if the table has the volume.
    VolumeInfo::handleVolumeChange(removed, VolumeEntry{volume, VolumeEntry::KindUnknown, 0});
}

bool startDeviceNotifications()
{
    NotificationState& n = notifications();
    {
        std::lock_guard guard(n.snapshotLock);
        if (n.started)
            return true;
        // Taken before the watcher starts, so existing mounts are not reported as new, and one
        // that arrives in between shows up at the next check.
        n.lastMounts = mountPoints();
        n.started = true;
    }
    return n.watcher.start([] { checkDeviceChanges(); });
}

void stopDeviceNotifications()
{
    NotificationState& n = notifications();
    // Stopped before snapshotLock is taken, since the watcher's callback takes that lock too. A
    // check that still comes later finds started false and returns.
    n.watcher.stop();
    std::lock_guard guard(n.snapshotLock);
    n.started = false;
    n.lastMounts.clear();
}

void addDeviceListener(DeviceNotificationListener* listener)
{
    if (!listener)
        return;
    NotificationState& n = notifications();
    std::lock_guard guard(n.listenerLock);
    n.listeners.push_back(listener);
}

void removeDeviceListener(DeviceNotificationListener* listener)
{
    NotificationState& n = notifications();
    std::lock_guard guard(n.listenerLock);
    auto it = std::find(n.listeners.begin(), n.listeners.end(), listener);
    if (it != n.listeners.end())
        n.listeners.erase(it);
}

// Reports removals before arrivals: going from {"/", "/a"} to {"/", "/b"} gives "/a" removed, then
// "/b" added.
void checkDeviceChanges()
{
    NotificationState& n = notifications();
    std::lock_guard snapshot(n.snapshotLock);
    if (!n.started)
        return;
    std::vector<std::string> now = mountPoints();
    std::vector<std::pair<bool, std::u16string>> changes;
    for (const auto& old : n.lastMounts)
        if (std::find(now.begin(), now.end(), old) == now.end())
            changes.emplace_back(true, String::fromUtf8(old));
    for (const auto& cur : now)
        if (std::find(n.lastMounts.begin(), n.lastMounts.end(), cur) == n.lastMounts.end())
            changes.emplace_back(false, String::fromUtf8(cur));
    // Stored before the listeners run, so that a check started from within a callback does not
    // report the same changes again.
    n.lastMounts = std::move(now);

    std::lock_guard guard(n.listenerLock);
    for (const auto& [removed, volume] : changes) {
        // The list is re-read at each step: a listener may remove itself.
        for (size_t i = 0; i < n.listeners.size();) {
            DeviceNotificationListener* l = n.listeners[i];
            l->volumeLetterChanged(removed, volume);
            // If the listener removed itself, the next one has slid into slot i, and advancing
            // would skip it.
            if (i < n.listeners.size() && n.listeners[i] == l)
                ++i;
        }
    }
}

} // namespace ZV::GP
