#pragma once
// ZV::GP::VolumeInfo: the table of the volumes that are present, rebuilt when
// volumes come and go, with listeners told of each change; and the device
// notifications that drive it.
//
// Here a volume is a mounted file system, named by its mount point ("/",
// "/home", "/media/usb"); its letter is 0. File operations consult the table
// so that a path in the Windows drive form ("X:\...") is never handed to the
// system: no such drive is ever listed.
//
// Device notifications come from a watcher thread over the system's mount
// table. Listeners are called on that thread, with the listener lock held; the
// lock is recursive, so a listener may add or remove listeners (itself too)
// while it is called. checkDeviceChanges() runs the same comparison at once on
// the calling thread.
#include <cstdint>
#include <string>
#include <vector>

namespace ZV::GP {

struct VolumeEntry {
    enum : uint32_t {
        KindUnknown = 0, KindFixed = 1, KindOptical = 2, KindFloppy = 4, KindRemovable = 8, KindNetwork = 16,
        KindAny = 0xFFFF
    };
    std::u16string name;  // the mount point
    uint32_t kind = KindUnknown;
    uint32_t letter = 0;  // a drive letter as UTF-16 code; 0 for mount points
};

class VolumeManagerListener {
public:
    virtual ~VolumeManagerListener() = default;
    virtual void volumeChanged(bool removed, const VolumeEntry& entry) = 0;
};

class VolumeInfo {
public:
    static bool init();
    static void exit();
    static bool rescanInternal();  // the caller holds the volume lock
    static uint32_t count();
    static bool volumeAt(uint32_t index, VolumeEntry& out);
    static bool find(std::u16string_view name, VolumeEntry& out);
    // The volume that holds a native absolute path: the longest mount point
    // that is a folder prefix of it.
    static bool findContaining(std::u16string_view path, VolumeEntry& out);
    static void addListener(VolumeManagerListener* listener);
    static void addListener(VolumeManagerListener* listener, const VolumeEntry& pattern);
    static void removeListener(VolumeManagerListener* listener);
    static void handleVolumeChange(bool removed, VolumeEntry entry);
};

// What a device-interface broadcast tells; the Linux watcher sends none.
struct DeviceBroadcast {
    uint32_t deviceType = 0;
};

class DeviceNotificationListener {
public:
    virtual ~DeviceNotificationListener() = default;
    virtual void deviceChanged(bool removed) { (void)removed; }
    virtual void deviceInterfaceChanged(bool removed, const DeviceBroadcast& header)
    {
        (void)removed;
        (void)header;
    }
    // A volume arrived or left; the text names it (here its mount point).
    virtual void volumeLetterChanged(bool removed, const std::u16string& volume)
    {
        (void)removed;
        (void)volume;
    }
};

// Feeds volume changes to VolumeInfo.
class DeviceNotificationHelper : public DeviceNotificationListener {
public:
    void volumeLetterChanged(bool removed, const std::u16string& volume) override;
};

bool startDeviceNotifications();
void stopDeviceNotifications();
void addDeviceListener(DeviceNotificationListener* listener);
void removeDeviceListener(DeviceNotificationListener* listener);
// Compares the mount table with the one last seen and sends what changed:
// mount points that left first, then those that arrived, each in table order.
void checkDeviceChanges();

} // namespace ZV::GP
