// Library set-up: version handshake, application record, factory install.

#include <gtest/gtest.h>

#include "Sound/Init_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "System/Assertion_GP.h"

using namespace ZV::SOUND;

namespace {

// Runs init in the foundation's throw mode and gives the asserted line, or 0
// when init returned.
int initLine(uint32_t libraryVersion, uint32_t buildInterface, ItemFactory* factory = nullptr)
{
    // The catch below depends on this mode, which turns a failed assertion into an exception that
    // carries its file and line.
    ZV::GP::Assertion::throwsExceptions = true;
    int line = 0;
    try {
        // The id 8 and this version are compared again in SecondInitAssertsAndExitAllowsAnother,
        // so change both places together.
        init(8, ZV::PA::VersionNumber(1, 3, 2, 1362, true), factory, libraryVersion, buildInterface);
    } catch (const ZV::GP::Assertion::exception& e) {
        // EXPECT, not ASSERT: the fatal macros return without a value and do not compile in a
        // function returning int.
        EXPECT_STREQ(e.file(), "Init_SOUND");
        EXPECT_EQ(e.message(), nullptr);
        line = e.line();
    }
    ZV::GP::Assertion::throwsExceptions = false;
    return line;
}

class InitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before a test can install its own factory. The exit that follows drops any earlier
        // initialisation, because a second init would assert.
        saved_ = getItemFactory();
        exit();
    }
    void TearDown() override
    {
        exit();
        // exit leaves the factory installed, so it is put back by hand. Otherwise the library
        // would keep a pointer to a factory local to a finished test.
        setItemFactory(saved_);
    }
    ItemFactory* saved_ = nullptr;
};

} // namespace

TEST_F(InitTest, LibraryVersionDecodesToOneSevenThree)
{
    const uint32_t v = getLibraryVersion();
    // 1 << 20 is 1048576, 7 << 12 is 28672, and adding 3 gives 1077251.
    EXPECT_EQ(v, 1077251u);
    EXPECT_EQ((v >> 20) & 0xFF, 1u);
    EXPECT_EQ((v >> 12) & 0xFF, 7u);
    EXPECT_EQ(v & 0xFFF, 3u);
}

struct VersionCase {
    uint32_t libraryVersion;
    uint32_t buildInterface;
    int line;  // 0: accepted
};

class InitVersions : public InitTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(InitVersions, AssertAtTheirLines)
{
    EXPECT_EQ(initLine(GetParam().libraryVersion, GetParam().buildInterface), GetParam().line);
    // A refused init must leave the library uninitialised.
    EXPECT_EQ(isInitialised(), GetParam().line == 0);
}

// Against the accepted 0x70002, a different low half gives 109 and a different high half 112. The
// last row differs in both halves and in the library version, yet gives 106, so the library
// version is checked first.
INSTANTIATE_TEST_SUITE_P(Table, InitVersions,
                         ::testing::Values(VersionCase{1077251, 0x70002, 0},
                                           VersionCase{1077251, 0x70003, 109},
                                           VersionCase{1077251, 0x80002, 112},
                                           VersionCase{1077250, 0x70002, 106},
                                           VersionCase{1077252, 0x80003, 106}));

TEST_F(InitTest, SecondInitAssertsAndExitAllowsAnother)
{
    ASSERT_EQ(initLine(kLibraryVersion, kBuildInterfaceNumber), 0);
    EXPECT_EQ(getApplicationInfo().getApplicationId(), 8u);
    EXPECT_EQ(getApplicationInfo().getApplicationVersion(), ZV::PA::VersionNumber(1, 3, 2, 1362, true));
    EXPECT_EQ(initLine(kLibraryVersion, kBuildInterfaceNumber), 52);

    exit();
    EXPECT_FALSE(isInitialised());
    EXPECT_EQ(getApplicationInfo().getApplicationId(), 0u);
    EXPECT_EQ(getApplicationInfo().getApplicationVersion(), ZV::PA::VersionNumber());
    EXPECT_EQ(initLine(kLibraryVersion, kBuildInterfaceNumber), 0);
}

TEST_F(InitTest, NullFactoryKeepsTheInstalledOneAndExitLeavesIt)
{
    ItemFactory first;
    ItemFactory second;
    setItemFactory(&first);
    ASSERT_EQ(initLine(kLibraryVersion, kBuildInterfaceNumber, nullptr), 0);
    EXPECT_EQ(getItemFactory(), &first);
    exit();
    // The factory outlives exit, while the application record is reset by it.
    EXPECT_EQ(getItemFactory(), &first);
    ASSERT_EQ(initLine(kLibraryVersion, kBuildInterfaceNumber, &second), 0);
    EXPECT_EQ(getItemFactory(), &second);
}
