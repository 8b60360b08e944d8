/*
 * Tests the process-wide settings store: a product is opened by name, then typed getters and
 * setters work on the user key, the machine key or both, as the scope says. Tests seed or inspect
 * the underlying store directly and compare that with what the settings functions report. Child
 * processes show that values outlive the process that wrote them. Because the open product is
 * shared state, each test must end with it closed, which TearDown sees to.
 */
#include "System/Init_GP.h"
#include "System/LibraryIdentity_GP.h"
#include "System/Registry_GP.h"
#include "System/RegistryLock_GP.h"
#include "process/ChildProcess.h"
#include "registry/RegistryStore.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
namespace Store = ZV::Platform::Registry;
namespace Reg = ZV::GP::Registry;

namespace {

// Full paths for going to the store directly. The tests pass only the product name to openProduct,
// which must arrive at these same keys.
const std::u16string kMachinePath = u"SOFTWARE\\Zevora\\Orv";
const std::u16string kUserPath = u"Software\\Zevora\\Orv";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pointAtRoot();
        Store::setMachineWritable(false);
    }
    void TearDown() override
    {
        // Needed even when a test stops halfway, or the next test would find this product still
        // open.
        Reg::close();
        Store::setMachineWritable(false);
    }
    // Also forgets what the stand-in had loaded, as a fresh process would.
    void pointAtRoot() { Store::setRoots((root / "user").string(), (root / "machine").string()); }

    // Machine values as an installer leaves them.
    static void seed(Store::Hive hive, Store::View view, const std::u16string& path, const char16_t* name,
                     const Store::Value& value)
    {
        // Machine writes are enabled just around the seeding, so the test itself meets a protected
        // machine key. If an ASSERT returns early, the switch stays on until TearDown.
        const bool machine = hive == Store::Hive::Machine;
        if (machine)
            Store::setMachineWritable(true);
        ASSERT_TRUE(Store::createKey(hive, view, path));
        ASSERT_TRUE(Store::writeValue(hive, view, path, name, value));
        if (machine)
            Store::setMachineWritable(false);
    }

    // Runs `body` in a child process; its result is the child's exit status.
    static bool inChildProcess(const std::function<bool()>& body)
    {
        using ZV::Platform::Process::Child;
        // Test failures recorded in the child would not reach this process, so the body reports by
        // its return value, which becomes exit status 0 or 1. The capture by reference holds
        // because wait finishes before this function returns.
        return Child::spawn([&body] { return body() ? 0 : 1; }).wait() == 0;
    }

    TempFolder tmp;
    const fs::path root = tmp.path();
};

TEST_F(SettingsStoreTest, ValuesWrittenInOneProcessAreReadInTheNext)
{
    ASSERT_TRUE(inChildProcess([] {
        Reg::openProduct("Orv");
        const bool ok = Reg::setUInt("Pref Compare Mode", 3, Reg::scopeUser) &&
                        Reg::setInt("MasterTune", -7, Reg::scopeUser) &&
                        Reg::setFloat("Zoom", 1.25f, Reg::scopeUser) && Reg::setBool("HiRes", true, Reg::scopeUser) &&
                        Reg::setString("Pref Author", u"Ann \u00e9", Reg::scopeUser);
        Reg::close();
        return ok;
    }));
    // A second, unrelated process sees them.
    ASSERT_TRUE(inChildProcess([] {
        Reg::openProduct("Orv");
        // These start values and the defaults below differ from what was written, so a getter
        // cannot pass by leaving its output alone or by giving the default.
        uint32_t mode = 0;
        int32_t tune = 0;
        float zoom = 0;
        bool hiRes = false;
        std::u16string author;
        const bool ok = Reg::getUInt("Pref Compare Mode", 0, mode, Reg::scopeUserOrMachine) && mode == 3 &&
                        Reg::getInt("MasterTune", 0, tune, Reg::scopeUser) && tune == -7 &&
                        Reg::getFloat("Zoom", 0, zoom, Reg::scopeUser) && zoom == 1.25f &&
                        Reg::getBool("HiRes", false, hiRes, Reg::scopeUser) && hiRes &&
                        Reg::getString("Pref Author", "", author, Reg::scopeUserOrMachine) && author == u"Ann \u00e9";
        Reg::close();
        return ok;
    }));
    // The values are in the user hive's file, not only in some process.
    pointAtRoot();
    // This process never opened the product and reads the raw value. -7 is kept as the 32-bit
    // pattern 0xFFFFFFF9.
    Store::Value value;
    ASSERT_TRUE(Store::readValue(Store::Hive::User, Store::View::Native, kUserPath, u"MasterTune", value));
    EXPECT_EQ(value, Store::Value::fromDWord(uint32_t(-7)));
}

TEST_F(SettingsStoreTest, ScopesLookInTheirKeys)
{
    // Both has a different number in each hive, so the value read shows which key answered.
    seed(Store::Hive::Machine, Store::View::Native, kMachinePath, u"InstallDir", Store::Value::fromString(u"/opt/orv"));
    seed(Store::Hive::Machine, Store::View::Native, kMachinePath, u"Both", Store::Value::fromDWord(1));
    seed(Store::Hive::User, Store::View::Native, kUserPath, u"Both", Store::Value::fromDWord(2));
    seed(Store::Hive::Machine, Store::View::Wow32, kMachinePath, u"Only32", Store::Value::fromDWord(32));
    ASSERT_TRUE(Reg::openProduct("Orv"));

    // The combined scope prefers the user's 2 over the machine's 1. The machine scope also finds
    // Only32, which exists in the 32-bit view alone. Scope 7 finds nothing, even though Both
    // exists in two places.
    struct Case {
        const char* name;
        int32_t scope;
        bool found;
        uint32_t value;
    } cases[] = {
        {"Both", Reg::scopeUser, true, 2},          {"Both", Reg::scopeMachine, true, 1},
        {"Both", Reg::scopeUserOrMachine, true, 2}, {"Only32", Reg::scopeUser, false, 99},
        {"Only32", Reg::scopeMachine, true, 32},    {"Only32", Reg::scopeUserOrMachine, true, 32},
        {"Both", 7, false, 99},                     {"Missing", Reg::scopeUserOrMachine, false, 99},
    };
    for (const Case& c : cases) {
        // Starting at 0 shows that a failed lookup really stores the default of 99.
        uint32_t out = 0;
        EXPECT_EQ(Reg::getUInt(c.name, 99, out, c.scope), c.found) << c.name << " scope " << c.scope;
        EXPECT_EQ(out, c.value) << c.name << " scope " << c.scope;
    }

    std::u16string dir;
    EXPECT_FALSE(Reg::getString("InstallDir", "none", dir, Reg::scopeUser));
    EXPECT_EQ(dir, u"none");
    EXPECT_TRUE(Reg::getString("InstallDir", "none", dir, Reg::scopeUserOrMachine));
    EXPECT_EQ(dir, u"/opt/orv");
}

TEST_F(SettingsStoreTest, MachineWritesAreRefusedWithoutElevation)
{
    seed(Store::Hive::Machine, Store::View::Native, kMachinePath, u"Held", Store::Value::fromDWord(5));
    ASSERT_TRUE(Reg::openProduct("Orv"));
    EXPECT_TRUE(ZV::GP::DETAIL::registryBackend()->needsElevation());

    EXPECT_FALSE(Reg::setUInt("New", 1, Reg::scopeMachine));
    // The combined scope does not fall back to the user key when the machine refuses; the check of
    // the user hive below confirms that nothing landed there.
    EXPECT_FALSE(Reg::setUInt("New", 1, Reg::scopeUserOrMachine));
    EXPECT_FALSE(Reg::setString("NewText", u"x", Reg::scopeUserOrMachine));
    EXPECT_FALSE(Reg::setUInt("Held", 6, Reg::scopeUserOrMachine));
    // The value the machine already holds needs no write.
    EXPECT_TRUE(Reg::setUInt("Held", 5, Reg::scopeUserOrMachine));
    // Held is 5, and any nonzero number already counts as true, so no write is needed and the
    // value stays 5 rather than becoming 1.
    EXPECT_TRUE(Reg::setBool("Held", true, Reg::scopeUserOrMachine));
    EXPECT_FALSE(Reg::deleteValue("Held", Reg::scopeMachine));

    pointAtRoot();
    // The roots were just set again, so these reads come from what was stored and not from what
    // was loaded before.
    Store::Value value;
    EXPECT_FALSE(Store::readValue(Store::Hive::User, Store::View::Native, kUserPath, u"New", value));
    EXPECT_FALSE(Store::readValue(Store::Hive::Machine, Store::View::Native, kMachinePath, u"New", value));
    ASSERT_TRUE(Store::readValue(Store::Hive::Machine, Store::View::Native, kMachinePath, u"Held", value));
    EXPECT_EQ(value, Store::Value::fromDWord(5));
}

TEST_F(SettingsStoreTest, WritableMachineKeyTakesScopeTwoWritesUntilDisabled)
{
    Store::setMachineWritable(true);
    ASSERT_TRUE(Reg::openProduct("Orv"));
    auto* impl = ZV::GP::DETAIL::registryBackend();
    EXPECT_FALSE(impl->needsElevation());

    // With a writable machine key the combined scope writes there and not to the user key, the
    // reverse of its preference when reading.
    EXPECT_TRUE(Reg::setUInt("Direct", 9, Reg::scopeUserOrMachine));
    uint32_t out = 0;
    EXPECT_FALSE(Reg::getUInt("Direct", 0, out, Reg::scopeUser));
    EXPECT_TRUE(Reg::getUInt("Direct", 0, out, Reg::scopeMachine));
    EXPECT_EQ(out, 9u);

    // This stops setters only: the value can still be read, and the delete below still goes
    // through.
    impl->disableMachineWrites();
    EXPECT_FALSE(Reg::setUInt("Direct", 10, Reg::scopeMachine));
    EXPECT_TRUE(Reg::getUInt("Direct", 0, out, Reg::scopeMachine));
    EXPECT_EQ(out, 9u);
    EXPECT_TRUE(Reg::deleteValue("Direct", Reg::scopeMachine));
    EXPECT_FALSE(Reg::getUInt("Direct", 0, out, Reg::scopeMachine));
}

TEST_F(SettingsStoreTest, StoredFormsAndDefaults)
{
    // The character 7 and its null are the bytes 37 00 00 00, which read as 0x37, or 55. The
    // string 77 takes six bytes with its null and so cannot pass as a number.
    seed(Store::Hive::User, Store::View::Native, kUserPath, u"Seven", Store::Value::fromString(u"7"));
    seed(Store::Hive::User, Store::View::Native, kUserPath, u"Long", Store::Value::fromString(u"77"));
    Store::Value multi = Store::Value::fromString(std::u16string(u"first\0second", 12), Store::TypeMultiString);
    seed(Store::Hive::User, Store::View::Native, kUserPath, u"Multi", multi);
    seed(Store::Hive::User, Store::View::Native, kUserPath, u"Number", Store::Value::fromDWord(0));
    ASSERT_TRUE(Reg::openProduct("Orv"));

    // A one-character string is four bytes and reads as the number 55.
    uint32_t n = 0;
    EXPECT_TRUE(Reg::getUInt("Seven", 0, n, Reg::scopeUser));
    EXPECT_EQ(n, 55u);
    // The size does not fit, so the default 1 replaces the 55 from the read before.
    EXPECT_FALSE(Reg::getUInt("Long", 1, n, Reg::scopeUser));
    EXPECT_EQ(n, 1u);

    std::u16string text;
    EXPECT_TRUE(Reg::getString("Multi", "", text, Reg::scopeUser));
    EXPECT_EQ(text, u"first");
    EXPECT_FALSE(Reg::getString("Number", "", text, Reg::scopeUser));  // not a string type

    // Narrow defaults widen byte by byte with sign extension; wide ones are kept.
    EXPECT_FALSE(Reg::getString("Absent", "a\xE9", text, Reg::scopeUser));
    // The byte E9 is negative as a signed char, so widening fills the upper byte with ones and
    // gives FFE9 instead of 00E9.
    EXPECT_EQ(text, (std::u16string{u'a', char16_t(0xFFE9)}));
    EXPECT_FALSE(Reg::getWideString("Absent", u"a\u00e9", text, Reg::scopeUser));
    EXPECT_EQ(text, u"a\u00e9");

    // Numbers share one four-byte form.
    ASSERT_TRUE(Reg::setInt("Signed", -2, Reg::scopeUser));
    EXPECT_TRUE(Reg::getUInt("Signed", 0, n, Reg::scopeUser));
    EXPECT_EQ(n, 0xFFFFFFFEu);
    ASSERT_TRUE(Reg::setFloat("Float", -0.5f, Reg::scopeUser));
    EXPECT_TRUE(Reg::getUInt("Float", 0, n, Reg::scopeUser));
    // A float is stored as its bit pattern, not converted: -0.5 has the sign bit set, exponent 126
    // and no fraction bits.
    EXPECT_EQ(n, 0xBF000000u);
    ASSERT_TRUE(Reg::setUInt("Flag", 2, Reg::scopeUser));
    bool flag = false;
    // Any nonzero number reads as true, while setBool with false below stores exactly 0.
    EXPECT_TRUE(Reg::getBool("Flag", false, flag, Reg::scopeUser));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(Reg::getBool("NoFlag", true, flag, Reg::scopeUser));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(Reg::setBool("Flag", false, Reg::scopeUser));
    // The default 7 differs from 0, so the zero must come from the stored value.
    EXPECT_TRUE(Reg::getUInt("Flag", 7, n, Reg::scopeUser));
    EXPECT_EQ(n, 0u);

    // Stored narrow text widens with the same sign extension as narrow defaults, so FF becomes
    // FFFF.
    ASSERT_TRUE(Reg::setNarrowString("Narrow", "x\xFF", Reg::scopeUser));
    EXPECT_TRUE(Reg::getWideString("Narrow", u"", text, Reg::scopeUser));
    EXPECT_EQ(text, (std::u16string{u'x', char16_t(0xFFFF)}));

    EXPECT_TRUE(Reg::deleteValue("Narrow", Reg::scopeUser));
    EXPECT_FALSE(Reg::deleteValue("Narrow", Reg::scopeUser));
}

TEST_F(SettingsStoreTest, ClosedStoreAnswersDefaults)
{
    // Closing with nothing open succeeds, so cleanup code may call it without checking.
    EXPECT_TRUE(Reg::close());
    float f = 0;
    // With no product open, a getter still fills in the default and reports false, so callers get
    // a usable value.
    EXPECT_FALSE(Reg::getFloat("Any", 2.5f, f, Reg::scopeUser));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(Reg::setFloat("Any", 1.0f, Reg::scopeUser));
    EXPECT_EQ(ZV::GP::DETAIL::registryBackend(), nullptr);

    ASSERT_TRUE(Reg::openProduct("Orv"));
    ASSERT_TRUE(Reg::setFloat("Any", 1.0f, Reg::scopeUser));
    EXPECT_TRUE(Reg::close());
    EXPECT_EQ(ZV::GP::DETAIL::registryBackend(), nullptr);
    EXPECT_TRUE(Reg::close());
}

TEST_F(SettingsStoreTest, LibraryExitClosesTheStore)
{
    // The library has to be running here, because the test is about what its shutdown does to a
    // product that is still open.
    ASSERT_TRUE(ZV::GP::initLibrary(0x5A766F72, u"Orv", ZV::GP::libraryVersion, ZV::GP::buildInterface));
    ASSERT_TRUE(ZV::GP::RegistryLock::exists());
    ASSERT_TRUE(Reg::openProduct("Orv"));
    ASSERT_TRUE(Reg::setUInt("LastPage", 4, Reg::scopeUser));
    // No Reg::close comes before this call, so the missing backend afterwards is the work of the
    // library exit.
    ZV::GP::exitLibrary();
    EXPECT_EQ(ZV::GP::DETAIL::registryBackend(), nullptr);

    // The store opens again without the library being initialised a second time, and the page
    // number written before the exit is still there.
    ASSERT_TRUE(Reg::openProduct("Orv"));
    uint32_t page = 0;
    EXPECT_TRUE(Reg::getUInt("LastPage", 0, page, Reg::scopeUser));
    EXPECT_EQ(page, 4u);
}

} // namespace
