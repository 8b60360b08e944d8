/*
 * Starts and stops the whole library and checks that each subsystem comes up with it and is gone
 * after exit, then checks how version mismatches and a second start are refused. A refusal is seen
 * in two ways: checkFailure turns the assertion into a C++ exception, and the death tests let it
 * end a child process. The library state is process-wide, so the start test begins and ends
 * uninitialised, and the death tests call initLibrary only inside the child.
 */
#include "System/Assertion_GP.h"
#include "System/BlockPool_GP.h"
#include "System/FileType_GP.h"
#include "System/Init_GP.h"
#include "System/LibraryIdentity_GP.h"
#include "System/Log_GP.h"
#include "System/MessageBox_GP.h"
#include "System/RegistryLock_GP.h"
#include "System/SystemInfo_GP.h"
#include "System/Thread_GP.h"
#include "System/ThreadState_GP.h"
#include "System/VolumeInfo_GP.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

using namespace ZV::GP;

namespace {

constexpr uint32_t kZvor = 0x5A766F72;   // 'Zvor'

// The assertion a failed check raises, caught instead of ending the process.
Assertion::exception checkFailure(uint32_t version, uint32_t build)
{
    // The switch is global, so both ways out of this function put it back. Left on, it would make
    // later assertions throw instead of ending the process, and the death tests below rely on that
    // ending.
    Assertion::throwsExceptions = true;
    try {
        checkVersion(version, build);
    } catch (const Assertion::exception& e) {
        Assertion::throwsExceptions = false;
        return e;
    }
    Assertion::throwsExceptions = false;
    ADD_FAILURE() << "no assertion for version " << std::hex << version << " build " << build;
    // Reached only when no assertion came. The failure is already recorded, and this placeholder
    // just gives the caller something to look at.
    return Assertion::exception("", 0, nullptr);
}

TEST(LibraryInit, StartsAndStopsInOrder)
{
    RecordingMessageBoxSink sink;
    ScopedMessageBoxSink scoped(sink);
    ASSERT_FALSE(isLibraryInitialised());
    EXPECT_FALSE(MainThread::isCurrent());

    ASSERT_TRUE(initLibrary(kZvor, u"Orv", libraryVersion, buildInterface));
    EXPECT_TRUE(isLibraryInitialised());
    EXPECT_EQ(productCode, kZvor);
    EXPECT_EQ(std::u16string(libraryCaption), u"Orv");
    EXPECT_TRUE(MainThread::isCurrent());
    // Starts as true so that the false expected below can only come from the worker thread having
    // run.
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = MainThread::isCurrent(); }).join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(DA::lockPool().isInitialised());
    EXPECT_TRUE(RegistryLock::exists());
    EXPECT_TRUE(ThreadState::hasSlot());
    EXPECT_GE(SystemInfo::instance().logicalProcessors, 1u);
    EXPECT_NE(FileType::builtin(0), nullptr);
    EXPECT_GE(VolumeInfo::count(), 1u);   // at least the root file system
    // Registered before the exit so that the log check after exitLibrary can tell whether the
    // channel list was emptied.
    Log::addChannel("SAH");

    exitLibrary();
    EXPECT_FALSE(isLibraryInitialised());
    EXPECT_FALSE(MainThread::isCurrent());
    EXPECT_EQ(MainThread::currentHandle().handle, nullptr);
    EXPECT_FALSE(DA::lockPool().isInitialised());
    EXPECT_FALSE(RegistryLock::exists());
    EXPECT_FALSE(ThreadState::hasSlot());
    EXPECT_EQ(VolumeInfo::count(), 0u);
    // Mode 1 lets an unsigned channel through only when it is listed. If "SAH" had survived the
    // exit, "SAH.MIDI" would be enabled here.
    Log::setChannelMode(1);
    EXPECT_FALSE(Log::isChannelEnabled("SAH.MIDI"));
    Log::setChannelMode(0);

    // A null caption names the maker; the library starts again after an exit.
    ASSERT_TRUE(initLibrary(kZvor, nullptr, libraryVersion, buildInterface));
    EXPECT_EQ(std::u16string(libraryCaption), u"Zevora");
    exitLibrary();
    EXPECT_TRUE(sink.boxes().empty());
}

TEST(LibraryInit, EachVersionTestFailsOnItsOwnLine)
{
    // Each call gets just one argument wrong and passes the library's own value for the other, so
    // each failure can be tied to a single check.
    const Assertion::exception version = checkFailure(0x2020000, buildInterface);
    const Assertion::exception revision = checkFailure(libraryVersion, 0x70001);
    const Assertion::exception generation = checkFailure(libraryVersion, 0x80002);
    std::set<int32_t> lines;
    for (const auto* e : {&version, &revision, &generation}) {
        EXPECT_NE(std::string(e->file()).find("Init_GP.cpp"), std::string::npos);
        EXPECT_EQ(e->message(), nullptr);
        lines.insert(e->line());
    }
    // The set drops duplicates, so a size of 3 proves that no two checks report the same source
    // line, and a report alone tells which one failed.
    EXPECT_EQ(lines.size(), 3u);
}

class LibraryInitDeath : public ::testing::Test {
protected:
    // In the threadsafe style the child runs the test program afresh instead of continuing from a
    // fork, which keeps it independent of threads in the parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // The stderr pattern of the assertion report at a line of the init unit.
    static std::string reportAt(int32_t line)
    {
        return "Init_GP\\.cpp:" + std::to_string(line);
    }
};

TEST_F(LibraryInitDeath, MismatchesEndTheProcessWithTheirLine)
{
    struct Case {
        uint32_t version, build;
    };
    for (Case c : {Case{libraryVersion, 0x70001}, Case{libraryVersion, 0x80002}, Case{0x2020000, buildInterface}}) {
        // The expected line is taken from a caught assertion at run time, so edits that move the
        // checks within their source file do not break this test.
        const int32_t line = checkFailure(c.version, c.build).line();
        EXPECT_EXIT(initLibrary(kZvor, nullptr, c.version, c.build), ::testing::ExitedWithCode(1),
                    reportAt(line))
            << std::hex << c.version << " " << c.build;
    }
    // The starts above ran in child processes, so nothing may have changed in this one.
    EXPECT_FALSE(isLibraryInitialised());
}

TEST_F(LibraryInitDeath, SecondInitAsserts)
{
    // Both starts are in the child's statement, because the first must succeed in the same process
    // for the second to be refused.
    EXPECT_EXIT(
        {
            initLibrary(kZvor, nullptr, libraryVersion, buildInterface);
            initLibrary(kZvor, nullptr, libraryVersion, buildInterface);
        },
        ::testing::ExitedWithCode(1), "Init_GP\\.cpp:[0-9]+");
}

} // namespace
