#pragma once
// The system's table of mounted file systems, and a watcher that reports when
// it changes (a volume was mounted or unmounted). Mount points are UTF-8.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZV::Platform {

enum class MountKind {
    Fixed,
    Optical,    // iso9660, udf
    Removable,  // mounted below /media, /run/media or /mnt
    Network,    // nfs, cifs, sshfs and the like
};

struct MountEntry {
    std::string mountPoint;
    std::string fileSystem;
    MountKind kind = MountKind::Fixed;
};

// The file the table is read from: /proc/self/mounts unless a test points it
// at a fixture file of the same format.
void setMountTableFile(const std::string& file);
std::string mountTableFile();

// The mounts of real file systems, in the order the system lists them;
// kernel pseudo file systems (proc, sysfs, cgroup, ...) are left out. A mount
// point that is mounted over lists once, at its first position.
std::vector<MountEntry> readMountTable();

// Runs a thread that calls onChange whenever the mount table file changes.
// The callback runs on that thread; stop() (also the destructor) joins it.
class MountWatcher {
public:
    MountWatcher();
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    bool start(std::function<void()> onChange);
    void stop();
    bool running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ZV::Platform
