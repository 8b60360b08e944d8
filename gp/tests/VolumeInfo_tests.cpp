/*
 * Drives the volume list and its change notices from an invented mount table instead of the
 * machine's own. The fixture points the platform at a table file in a temporary folder, then
 * starts the volume list and the device notifications. Tests replace that file and either call
 * checkDeviceChanges() to have the change handled at once or wait for the watcher thread to find
 * it. Listeners record what they hear, and being local objects they must be unregistered before
 * they go out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "System/FilePath_GP.h"
#include "System/VolumeInfo_GP.h"
#include "TempFolder.h"
#include "volumes/MountTable.h"

using namespace ZV::GP;

namespace {

// Lines in the format of /proc/self/mounts. The proc and sysfs entries are expected to be left
// out, so five of the seven count as volumes. In such a table \040 is the octal escape for a
// space, which makes the fifth mount point "/media/My Disk".
const char* const kBaseTable =
    "proc /proc proc rw 0 0\n"
    "sysfs /sys sysfs rw 0 0\n"
    "/dev/sda1 / ext4 rw 0 0\n"
    "/dev/sda2 /home ext4 rw 0 0\n"
    "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
    "/dev/sr0 /mnt/cd iso9660 ro 0 0\n"
    "srv:/export /net/share nfs4 rw 0 0\n";

struct Heard {
    bool removed;
    VolumeEntry entry;
};

// Keeps a copy of each notice under a mutex, since the watcher thread may deliver one while the
// test waits. Recorders given the same order list add their names to it, which shows who was
// called first.
class Recorder : public VolumeManagerListener {
public:
    explicit Recorder(std::vector<std::string>* order = nullptr, std::string name = {})
        : order_(order), name_(std::move(name)) {}
    void volumeChanged(bool removed, const VolumeEntry& entry) override
    {
        std::lock_guard lock(mutex);
        heard.push_back({removed, entry});
        if (order_)
            order_->push_back(name_);
        changed.notify_all();
    }
    // Notices that arrived before the call count too, because the predicate is checked before the
    // first wait. The result is false if fewer than n have come after ten seconds.
    bool waitFor(size_t n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Heard> heard;

private:
    std::vector<std::string>* order_;
    std::string name_;
};

class Volumes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table must exist and be selected before init(), so that the list starts from the
        // five base volumes. The exit() in between drops a state left by earlier use in the same
        // process.
        writeTable("");
        ZV::Platform::setMountTableFile(table_);
        VolumeInfo::exit();
        VolumeInfo::init();
        startDeviceNotifications();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the notifications stop before the list goes away, and the
        // system's table is selected again because that setting outlives the fixture.
        stopDeviceNotifications();
        VolumeInfo::exit();
        ZV::Platform::setMountTableFile("/proc/self/mounts");
    }
    // The watcher thread reads the table file at any moment, and a file
    // rewritten in place is empty or half-written for a while: it would see
    // mount points leave and come back. The system's own table never shows
    // such a state, so the fixture replaces the file whole, as a rename.
    void writeTable(const std::string& extra)
    {
        const std::string next = table_ + ".next";
        {
            // The inner scope closes the stream before the rename, so the file is complete when it
            // takes its final name.
            std::ofstream out(next, std::ios::trunc);
            out << kBaseTable << extra;
            ASSERT_TRUE(out.flush());
        }
        // Both names lie in the same folder, and so on the same file system, which rename needs to
        // swap the file in one step.
        std::filesystem::rename(next, table_);
    }

    // Must stay declared before table_, whose initializer calls it; members are initialized in
    // declaration order.
    TempFolder tmp;
    std::string table_ = tmp.native("mounts");
};

TEST_F(Volumes, TableListsRealFileSystemsWithTheirKinds)
{
    struct Case {
        const char16_t* name;
        uint32_t kind;
    };
    const Case expected[] = {
        {u"/", VolumeEntry::KindFixed},          {u"/home", VolumeEntry::KindFixed},
        {u"/media/My Disk", VolumeEntry::KindRemovable}, {u"/mnt/cd", VolumeEntry::KindOptical},
        {u"/net/share", VolumeEntry::KindNetwork},
    };
    ASSERT_EQ(VolumeInfo::count(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        VolumeEntry e;
        ASSERT_TRUE(VolumeInfo::volumeAt(i, e));
        EXPECT_EQ(e.name, expected[i].name);
        EXPECT_EQ(e.kind, expected[i].kind);
        EXPECT_EQ(e.letter, 0u);
    }
    VolumeEntry e;
    // Five volumes have the indices 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(VolumeInfo::volumeAt(5, e));
    EXPECT_TRUE(VolumeInfo::find(u"/home", e));
    EXPECT_FALSE(VolumeInfo::find(u"/proc", e));
}

TEST_F(Volumes, APathLiesOnTheLongestMountPointThatHoldsIt)
{
    struct Case {
        const char16_t* path;
        const char16_t* volume;
    };
    // "/homework" starts with the letters of "/home" but is a different folder, so its file
    // belongs to "/". A mount point itself lies on its own volume.
    const Case cases[] = {
        {u"/home/u/x.wav", u"/home"}, {u"/homework/x.wav", u"/"}, {u"/home", u"/home"},
        {u"/media/My Disk/a/", u"/media/My Disk"}, {u"/usr/share/", u"/"},
    };
    for (const Case& c : cases) {
        VolumeEntry e;
        ASSERT_TRUE(FilePath::fromString(c.path).volumeInfo(e));
        EXPECT_EQ(e.name, c.volume);
    }
    VolumeEntry e;
    // Neither a drive-letter path nor a relative one starts at the root, so not even "/" holds
    // them.
    EXPECT_FALSE(FilePath::fromString(u"C:\\Sounds\\Bass.orv").volumeInfo(e));
    EXPECT_FALSE(FilePath::fromString(u"relative/x.wav").volumeInfo(e));
}

TEST_F(Volumes, ListenersHearArrivalAndRemovalThatMatchTheirPattern)
{
    std::vector<std::string> order;
    Recorder all(&order, "all"), later(&order, "later"), homeOnly, stickOnly;
    VolumeInfo::addListener(&all);
    // The pattern names one mount point and leaves the kind open. Since /home stays mounted
    // throughout, this recorder must hear nothing.
    VolumeInfo::addListener(&homeOnly, VolumeEntry{u"/home", VolumeEntry::KindAny, 0});
    VolumeInfo::addListener(&stickOnly, VolumeEntry{u"/media/stick", VolumeEntry::KindAny, 0});
    VolumeInfo::addListener(&later);
    // Registering null must not disturb the notices that follow.
    VolumeInfo::addListener(nullptr);

    writeTable("/dev/sdc1 /media/stick vfat rw 0 0\n");
    checkDeviceChanges();
    ASSERT_EQ(all.heard.size(), 1u);
    EXPECT_FALSE(all.heard[0].removed);
    EXPECT_EQ(all.heard[0].entry.name, u"/media/stick");
    EXPECT_EQ(all.heard[0].entry.kind, VolumeEntry::KindRemovable);
    EXPECT_EQ(stickOnly.heard.size(), 1u);
    EXPECT_TRUE(homeOnly.heard.empty());
    EXPECT_EQ(order, (std::vector<std::string>{"later", "all"})); // the last registration first
    VolumeEntry e;
    EXPECT_TRUE(VolumeInfo::find(u"/media/stick", e));

    writeTable("");
    checkDeviceChanges();
    ASSERT_EQ(all.heard.size(), 2u);
    EXPECT_TRUE(all.heard[1].removed);
    EXPECT_EQ(all.heard[1].entry.name, u"/media/stick");
    // The mount line is already gone from the table, so the kind has to come from what was
    // remembered about the volume.
    EXPECT_EQ(all.heard[1].entry.kind, VolumeEntry::KindRemovable);
    EXPECT_FALSE(VolumeInfo::find(u"/media/stick", e));

    VolumeInfo::removeListener(&all);
    writeTable("/dev/sdc1 /media/stick vfat rw 0 0\n");
    checkDeviceChanges();
    EXPECT_EQ(all.heard.size(), 2u);
    // This recorder heard the arrival, the removal and the second arrival, while the one removed
    // in between stays at two.
    EXPECT_EQ(later.heard.size(), 3u);
    VolumeInfo::removeListener(&later);
    VolumeInfo::removeListener(&homeOnly);
    VolumeInfo::removeListener(&stickOnly);
}

TEST_F(Volumes, ADeviceListenerMayRemoveItselfWhileCalled)
{
    struct SelfRemoving : DeviceNotificationListener {
        int calls = 0;
        void volumeLetterChanged(bool, const std::u16string&) override
        {
            ++calls;
            // Alters the set of listeners while a notice is being delivered; the other listener
            // must still get its full share.
            removeDeviceListener(this);
        }
    } once;
    struct Counting : DeviceNotificationListener {
        std::vector<std::pair<bool, std::u16string>> seen;
        void volumeLetterChanged(bool removed, const std::u16string& v) override { seen.emplace_back(removed, v); }
    } counting;
    addDeviceListener(&once);
    addDeviceListener(&counting);

    writeTable("/dev/sdc1 /media/a vfat rw 0 0\n/dev/sdd1 /media/b vfat rw 0 0\n");
    checkDeviceChanges();
    // Compared with the table before, /media/a leaves, /media/b stays and /media/c arrives. That
    // gives two notices, with the removal expected first.
    writeTable("/dev/sdd1 /media/b vfat rw 0 0\n/dev/sde1 /media/c vfat rw 0 0\n");
    checkDeviceChanges();
    // The first check alone brings two arrivals, so a count of one shows that the removal took
    // effect between them.
    EXPECT_EQ(once.calls, 1);
    const std::vector<std::pair<bool, std::u16string>> expected{
        {false, u"/media/a"}, {false, u"/media/b"}, {true, u"/media/a"}, {false, u"/media/c"}};
    EXPECT_EQ(counting.seen, expected);
    removeDeviceListener(&counting);
}

TEST_F(Volumes, TheWatcherReportsChangesOnItsOwn)
{
    Recorder all;
    VolumeInfo::addListener(&all);
    writeTable("/dev/sdc1 /media/stick vfat rw 0 0\n");
    // Nothing here calls checkDeviceChanges(), so the notice has to come from the watcher thread.
    EXPECT_TRUE(all.waitFor(1));
    VolumeInfo::removeListener(&all);
    std::lock_guard lock(all.mutex);
    ASSERT_FALSE(all.heard.empty());
    EXPECT_EQ(all.heard[0].entry.name, u"/media/stick");
}

TEST_F(Volumes, ChangesBeforeInitAreIgnored)
{
    // Takes back the init() of the fixture. TearDown calls exit() once more, so a repeated exit()
    // has to be harmless.
    VolumeInfo::exit();
    Recorder all;
    VolumeInfo::addListener(&all);
    // Hands over the change directly, without the table, so what is tested is the uninitialized
    // list turning it away.
    VolumeInfo::handleVolumeChange(false, VolumeEntry{u"/media/x", 0, 0});
    EXPECT_TRUE(all.heard.empty());
    EXPECT_EQ(VolumeInfo::count(), 0u);
    VolumeInfo::removeListener(&all);
}

} // namespace
