/*
 * Checks FileStorage, and FileStream on top of it, against real files in a temporary folder. The
 * tests follow the storage through its closed, good and failed states as it is opened, read,
 * written and moved. One test uses child processes to show how a lock held elsewhere either fails
 * an open at once or makes it wait. The last one compares typed values with the exact bytes on
 * disk and reads them back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "System/FileStorage_GP.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"
#include "TempFolder.h"
#include "process/ChildProcess.h"

using namespace ZV::GP;
namespace fs = std::filesystem;

namespace {

class FileStorages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
    // Gives the path a type, because opening an untyped path for writing is refused. Reading needs
    // none, so the read tests use tmp.at directly.
    FilePath typed(const std::string& rel) const
    {
        FilePath p = tmp.at(rel);
        p.setFileType(FileType::builtin(FileType::AllFiles));
        return p;
    }
    TempFolder tmp;
};

TEST_F(FileStorages, OpenModesCreateOrRefuseAsTheyShould)
{
    FileStorage s;
    EXPECT_TRUE(s.open(typed("new.bin"), IStorage::ModeReadWrite, FileStorage::LockNone));
    EXPECT_TRUE(fs::exists(tmp.native("new.bin")));
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.state(), IStorage::StateGood);
    EXPECT_EQ(s.mode(), IStorage::ModeReadWrite);
    s.close();
    EXPECT_EQ(s.state(), IStorage::StateClosed);
    EXPECT_EQ(s.mode(), IStorage::ModeClosed);

    // The refusal comes before the file is created, so nothing is left on disk.
    EXPECT_FALSE(s.open(tmp.at("untyped.bin"), IStorage::ModeWrite, FileStorage::LockNone));
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    EXPECT_FALSE(fs::exists(tmp.native("untyped.bin")));

    EXPECT_FALSE(s.open(tmp.at("missing.bin"), IStorage::ModeRead, FileStorage::LockNone));
    EXPECT_EQ(s.state(), IStorage::StateFailed);

    std::filesystem::create_directory(tmp.native("folder"));
    EXPECT_FALSE(s.open(tmp.at("folder"), IStorage::ModeRead, FileStorage::LockNone));
    EXPECT_EQ(s.state(), IStorage::StateFailed);

    FileStorage fresh;
    // An unknown mode is turned down before the storage is touched. It therefore stays closed,
    // while the failed opens above leave it in the failed state.
    EXPECT_FALSE(fresh.open(typed("x.bin"), 7, FileStorage::LockNone));
    EXPECT_EQ(fresh.state(), IStorage::StateClosed); // nothing changed
    EXPECT_FALSE(fs::exists(tmp.native("x.bin")));

    tmp.writeFile("keep.bin", "abc");
    EXPECT_TRUE(s.open(typed("keep.bin"), IStorage::ModeWrite, FileStorage::LockNone));
    s.close();
    EXPECT_EQ(fs::file_size(tmp.native("keep.bin")), 0u); // writing starts the file anew
}

TEST_F(FileStorages, ReadsWritesAndSeeksMoveTheState)
{
    FileStorage s;
    ASSERT_TRUE(s.open(typed("data.bin"), IStorage::ModeReadWrite, FileStorage::LockNone));
    EXPECT_EQ(s.write("0123456789", 10), 10u);
    EXPECT_EQ(s.tell64(), 10);
    EXPECT_EQ(s.size(), 10u); // opened for writing: asked anew
    s.seek64(2, IStorage::SeekBegin);
    char buf[16] = {};
    EXPECT_EQ(s.read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "234");
    // A write straight after a read lands at the position.
    EXPECT_EQ(s.write("xy", 2), 2u);
    s.seek64(-2, IStorage::SeekEnd);
    EXPECT_EQ(s.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    s.seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(s.read(buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), "01234xy789");

    // Past the end: what was there, and the storage fails.
    s.seek64(8, IStorage::SeekBegin);
    EXPECT_EQ(s.read(buf, 5), 2u);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    EXPECT_EQ(s.read(buf, 1), 0u); // refused while failed
    s.seek64(1, IStorage::SeekCurrent); // ignored while failed
    EXPECT_EQ(s.state(), IStorage::StateFailed);
    s.seek64(0, IStorage::SeekBegin); // recovers
    EXPECT_EQ(s.state(), IStorage::StateGood);
    // A target before the start of the file fails the storage even when it was good.
    s.seek64(-1, IStorage::SeekBegin);
    EXPECT_EQ(s.state(), IStorage::StateFailed);
}

// The file grows from 5 to 9 bytes behind the open storage, yet size still answers 5. Code that
// reads a growing file can't rely on it in this mode.
TEST_F(FileStorages, ReadOnlyStorageKeepsTheSizeFromOpen)
{
    tmp.writeFile("r.bin", "12345");
    FileStorage s;
    ASSERT_TRUE(s.open(tmp.at("r.bin"), IStorage::ModeRead, FileStorage::LockNone));
    EXPECT_EQ(s.size(), 5u);
    tmp.writeFile("r.bin", "123456789");
    EXPECT_EQ(s.size(), 5u);
}

using ZV::Platform::Process::Child;
using ZV::Platform::Process::Gate;

// Both children are started first and wait at the gate until the parent has the lock. Each reports
// through its exit code: 0 means it went as expected, 10 that the gate failed, and the small
// numbers tell which step went wrong.
TEST_F(FileStorages, ALockHeldByAnotherProcessFailsAtOnceOrIsWaitedFor)
{
    tmp.writeFile("locked.bin", "x");
    const FilePath path = tmp.at("locked.bin");
    Gate gate;
    ASSERT_TRUE(gate.valid());

    // The child opens the file only after the parent holds the lock, so it
    // does not inherit the locked file.
    Child tryOnce = Child::spawn([&] {
        if (!gate.pass())
            return 10;
        FileStorage s;
        if (s.open(path, IStorage::ModeRead, FileStorage::LockOrFail))
            return 1; // it must not get the lock
        if (s.state() != IStorage::StateFailed)
            return 2;
        // The same storage is opened again after its failure, without a close in between.
        if (!s.open(path, IStorage::ModeRead, FileStorage::LockNone))
            return 3; // opening without a lock still works
        return 0;
    });
    Child waitForIt = Child::spawn([&] {
        if (!gate.pass())
            return 10;
        FileStorage s;
        return s.open(path, IStorage::ModeRead, FileStorage::LockAndWait) ? 0 : 1;
    });

    FileStorage holder;
    ASSERT_TRUE(holder.open(path, IStorage::ModeRead, FileStorage::LockOrFail));
    // Two passes, one for each child. Opening the gate before the holder has its lock would let a
    // child get there first.
    ASSERT_TRUE(gate.open(2));
    // This child must finish while the lock is still held, or its attempt could succeed.
    EXPECT_EQ(tryOnce.wait(), 0);

    // The waiting child is still blocked while the lock is held...
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(waitForIt.running());
    // ... and gets the lock once it is released.
    holder.close();
    EXPECT_EQ(waitForIt.wait(), 0);
}

TEST_F(FileStorages, FileStreamWritesAndReadsTypedValues)
{
    const FilePath path = typed("stream.bin");
    {
        FileStream out;
        ASSERT_TRUE(out.open(path, IStorage::ModeWrite, FileStorage::LockAndWait));
        out.setByteOrder(2);
        out.writeUInt32(0x01020304);
        out.writeWideString(u"ab");
        EXPECT_TRUE(out.isGood());
    }
    // Four bytes of value, four of character count and two for each of the two characters make 12.
    // The length is passed explicitly because the text contains zero bytes.
    EXPECT_EQ(tmp.readFile("stream.bin"), std::string("\x01\x02\x03\x04\0\0\0\x02\0a\0b", 12));

    FileStream in;
    ASSERT_TRUE(in.open(path, IStorage::ModeRead, FileStorage::LockNone));
    in.setByteOrder(2);
    EXPECT_EQ(in.readUInt32(), 0x01020304u);
    EXPECT_EQ(in.readWideString(), u"ab");
    EXPECT_TRUE(in.isGood());
    in.close();
    EXPECT_FALSE(in.isGood());
    EXPECT_TRUE(in.open(path, IStorage::ModeRead, FileStorage::LockNone)); // reopened from the start
    EXPECT_EQ(in.readUInt32(), 0x01020304u);
}

} // namespace
