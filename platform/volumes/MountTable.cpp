/*
 * Reads the mount table into a filtered list and watches the same file for changes. readMountTable
 * takes the current path, parses the text line by line, drops pseudo file systems and repeated
 * mount points, and classifies the rest with kindOf. MountWatcher compares the raw text instead,
 * so changes to entries the list leaves out are reported too. The path is shared and guarded by a
 * mutex; a watcher copies it at start and keeps that copy until stopped.
 */
#include "volumes/MountTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace ZV::Platform {

namespace {

std::mutex g_fileMutex;
std::string g_file = "/proc/self/mounts";

bool isPseudo(const std::string& fs)
{
    static const char* const pseudo[] = {
        "proc", "sysfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "mqueue", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc",
        "devtmpfs", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "ramfs",
    };
    return std::any_of(std::begin(pseudo), std::end(pseudo), [&](const char* p) { return fs == p; });
}

// Mount points escape blanks and a few other bytes as \ooo octal.
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The first digit may be at most 3, which keeps the value within one byte: \377 is 255,
        // and \040 is 4 * 8 = 32, a space. An incomplete escape is copied as it stands.
        const bool octal = s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
                           s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7';
        if (octal) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

MountKind kindOf(const std::string& fs, const std::string& point)
{
    static const char* const network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs",
                                          "fuse.sshfs", "9p", "afs", "ceph", "glusterfs"};
    // The file system type is tested before the location, so an nfs mount below /mnt/ counts as
    // Network and a udf disc below /media/ as Optical.
    if (std::any_of(std::begin(network), std::end(network), [&](const char* n) { return fs == n; }))
        return MountKind::Network;
    if (fs == "iso9660" || fs == "udf")
        return MountKind::Optical;
    auto below = [&](const char* root) {
        const std::string r(root);
        // The point must be longer than the root: "/mnt/usb" qualifies, but "/mnt" itself does
        // not.
        return point.size() > r.size() && point.compare(0, r.size(), r) == 0;
    };
    if (below("/media/") || below("/run/media/") || below("/mnt/"))
        return MountKind::Removable;
    return MountKind::Fixed;
}

std::string readWholeFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

void setMountTableFile(const std::string& file)
{
    std::lock_guard lock(g_fileMutex);
    g_file = file;
}

std::string mountTableFile()
{
    std::lock_guard lock(g_fileMutex);
    return g_file;
}

std::vector<MountEntry> readMountTable()
{
    std::vector<MountEntry> table;
    std::istringstream lines(readWholeFile(mountTableFile()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, fs;
        // Lines with fewer than three fields are skipped; later fields are ignored.
        if (!(fields >> device >> point >> fs))
            continue;
        // Filtered before the duplicate test, so a pseudo mount does not claim a point: with
        // autofs and then nfs on one directory, the nfs entry is listed.
        if (isPseudo(fs))
            continue;
        // Unescaping has to follow the splitting into fields, because a decoded space would cut
        // the path in two.
        point = unescape(point);
        if (std::any_of(table.begin(), table.end(), [&](const MountEntry& e) { return e.mountPoint == point; }))
            continue;
        table.push_back({point, fs, kindOf(fs, point)});
    }
    return table;
}

struct MountWatcher::Impl {
    std::thread thread;
    std::atomic<bool> stop{false};
};

MountWatcher::MountWatcher() : impl_(std::make_unique<Impl>()) {}

MountWatcher::~MountWatcher() { stop(); }

bool MountWatcher::running() const { return impl_->thread.joinable(); }

bool MountWatcher::start(std::function<void()> onChange)
{
    // A second start keeps the running thread and its callback; the new onChange is dropped.
    if (impl_->thread.joinable())
        return true;
    impl_->stop = false;
    // The thread uses this raw pointer, which stays valid because the destructor joins the thread
    // before Impl is freed.
    Impl* impl = impl_.get();
    // The first snapshot is taken here, so that a change made right after
    // start() returns is seen as a change.
    std::string file = mountTableFile();
    std::string first = readWholeFile(file);
    impl_->thread = std::thread([impl, onChange = std::move(onChange), file = std::move(file),
                                 last = std::move(first)]() mutable {
        // The proc mount table signals a change with POLLPRI; a plain file
        // (a test fixture) cannot, so it is compared at each wake-up instead.
        const bool proc = file.rfind("/proc/", 0) == 0;
        // If the open fails, fd stays -1 and the loop falls back to sleeping.
        int fd = proc ? ::open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        while (!impl->stop) {
            if (fd >= 0) {
                // The 200 ms timeout bounds how long stop() waits for an idle watcher. The poll
                // result is not needed, since the text is compared after every wake-up, which also
                // catches a change made between the first snapshot and the open.
                struct pollfd p {fd, POLLPRI, 0};
                ::poll(&p, 1, 200);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            // Tested again after the wait, so a stop requested meanwhile starts no further
            // callback.
            if (impl->stop)
                break;
            std::string now = readWholeFile(file);
            if (now != last) {
                // Stored before the callback, so a change made while onChange runs differs from
                // last and is reported in the next round.
                last = std::move(now);
                onChange();
            }
        }
        if (fd >= 0)
            ::close(fd);
    });
    return true;
}

void MountWatcher::stop()
{
    if (!impl_ || !impl_->thread.joinable())
        return;
    // The flag must be set before the join, or the loop would never end. Since a thread cannot
    // join itself, stop() must not be called from within onChange.
    impl_->stop = true;
    impl_->thread.join();
}

} // namespace ZV::Platform
