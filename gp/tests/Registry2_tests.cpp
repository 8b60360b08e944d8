/*
 * Tests a registry key object that opens a path in the user or machine part of a store, with flags
 * choosing where it looks and what it may do. The fixture points the store at a temporary folder
 * and seeds the machine side, so the tests can check the object against values written directly to
 * the store. Opening decides the view, and later reads, writes and deletes follow from it.
 * Elevated keys take another path and hand their work to a helper, which a recording class plays
 * here.
 */
#include "System/Registry2_GP.h"
#include "registry/RegistryStore.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

#include <filesystem>

namespace fs = std::filesystem;
namespace Store = ZV::Platform::Registry;
using ZV::GP::IElevatedRegistryHelper;
using ZV::GP::RegistryKey;

namespace {

const std::u16string kProduct = u"Software\\Zevora\\Orv";

class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Store::setRoots((root / "user").string(), (root / "machine").string());
        // Machine values as an installer would have left them.
        Store::setMachineWritable(true);
        // Legacy and InstallDir each exist in one machine view only, so a successful read tells
        // which view was searched. Writing is allowed just for this seeding and is off again
        // before the test body runs.
        seedMachine(Store::View::Native, u"InstallDir", Store::Value::fromString(u"/opt/orv"));
        seedMachine(Store::View::Wow32, u"Legacy", Store::Value::fromDWord(32));
        seedMachine(Store::View::Native, u"Shared", Store::Value::fromDWord(64));
        Store::setMachineWritable(false);
    }
    void TearDown() override
    {
        // The helper is shared by all keys and may point at a local of the finished test, so it
        // has to be cleared before the next one.
        RegistryKey::setElevatedHelper(nullptr);
        Store::setRoots("", "");
    }
    static void seedMachine(Store::View view, const char16_t* name, const Store::Value& v)
    {
        // The native key is created twice during SetUp, so creating a key that exists must succeed
        // as well.
        ASSERT_TRUE(Store::createKey(Store::Hive::Machine, view, kProduct));
        ASSERT_TRUE(Store::writeValue(Store::Hive::Machine, view, kProduct, name, v));
    }
    // Must stay before root, because members are initialised in order of declaration and root
    // reads tmp.path().
    TempFolder tmp;
    const fs::path root = tmp.path();
};

TEST_F(RegistryKeyTest, UserKeysReadWriteAndCreate)
{
    RegistryKey key;
    EXPECT_EQ(key.view(), RegistryKey::viewNone);
    EXPECT_FALSE(key.open(kProduct, 0x09));   // nothing there yet
    EXPECT_FALSE(key.open(kProduct, 0x0B));
    EXPECT_FALSE(key.isOpen());

    // The same path failed with 0x09 and 0x0B above; with 0x0F the missing key is created.
    ASSERT_TRUE(key.open(kProduct, 0x0F));
    EXPECT_EQ(key.view(), RegistryKey::viewUser);
    EXPECT_TRUE(key.writeUInt(u"MasterTune", 440));
    EXPECT_TRUE(key.writeStringA("LastSoundName", u"Bell \u00e9"));
    key.close();
    EXPECT_EQ(key.view(), RegistryKey::viewNone);
    EXPECT_TRUE(key.path().empty());

    ASSERT_TRUE(key.open(kProduct, 0x09));
    uint32_t tune = 0;
    std::u16string name;
    EXPECT_TRUE(key.readUInt(u"MasterTune", tune));
    EXPECT_EQ(tune, 440u);
    // Value names match regardless of case: this was written as LastSoundName.
    EXPECT_TRUE(key.readStringA("lastsoundname", name));
    EXPECT_EQ(name, u"Bell \u00e9");
    // A read-only key refuses changes.
    EXPECT_FALSE(key.writeUInt(u"MasterTune", 442));
    EXPECT_FALSE(key.deleteValue(u"MasterTune"));

    // Opening again without close is allowed and replaces the read-only access with one that can
    // write.
    ASSERT_TRUE(key.open(kProduct, 0x0B));
    EXPECT_TRUE(key.writeUIntA("MasterTune", 442));
    EXPECT_TRUE(key.deleteValue(u"LastSoundName"));
    EXPECT_FALSE(key.deleteValue(u"LastSoundName"));
    std::u16string untouched = u"keep";
    // A failed read leaves the output as it was, so callers may preload a default.
    EXPECT_FALSE(key.readString(u"LastSoundName", untouched));
    EXPECT_EQ(untouched, u"keep");
}

TEST_F(RegistryKeyTest, MachineKeysOpenReadOnlyInEitherView)
{
    RegistryKey key;
    ASSERT_TRUE(key.open(kProduct, 0x11));
    EXPECT_EQ(key.view(), RegistryKey::viewMachine64);
    std::u16string dir;
    uint32_t v = 0;
    EXPECT_TRUE(key.readString(u"InstallDir", dir));
    EXPECT_EQ(dir, u"/opt/orv");
    EXPECT_FALSE(key.readUInt(u"Legacy", v));   // lives in the 32-bit view only
    EXPECT_FALSE(key.writeUInt(u"Shared", 1));
    EXPECT_FALSE(key.deleteValue(u"Shared"));

    // The 32-bit view finds "Software\..." below Wow6432Node.
    ASSERT_TRUE(key.open(kProduct, 0x51));
    EXPECT_EQ(key.view(), RegistryKey::viewMachine32);
    EXPECT_TRUE(key.readUInt(u"Legacy", v));
    EXPECT_EQ(v, 32u);
    EXPECT_FALSE(key.readString(u"InstallDir", dir));

    // No elevation: machine keys never open for writing or creating.
    for (uint32_t flags : {0x13u, 0x17u, 0x53u, 0x57u}) {
        // Each flag set is tried on a key that exists and on one that does not, which covers both
        // opening and creating.
        EXPECT_FALSE(key.open(kProduct, flags)) << std::hex << flags;
        EXPECT_FALSE(key.open(u"Software\\Zevora\\New", flags)) << std::hex << flags;
    }
    // A false return would not show a key left behind by the attempt, so the store itself is
    // asked.
    EXPECT_FALSE(Store::keyExists(Store::Hive::Machine, Store::View::Native, u"Software\\Zevora\\New"));
    // Neither root named: nothing opens, nothing is created.
    EXPECT_FALSE(key.open(u"Software\\Zevora\\Orphan", 0x07));
}

TEST_F(RegistryKeyTest, AllViewsSearchPrefersTheUserAndIsReadOnly)
{
    {
        // The inner scope ends this key's life before the search below opens the same path.
        RegistryKey user;
        ASSERT_TRUE(user.open(kProduct, 0x0F));
        ASSERT_TRUE(user.writeUInt(u"Shared", 1));
    }
    RegistryKey key;
    // One key now serves three places: Shared comes from the user although the machine holds 64,
    // Legacy from the 32-bit view and InstallDir from the native one.
    ASSERT_TRUE(key.open(kProduct, 0x81));
    uint32_t v = 0;
    EXPECT_TRUE(key.readUInt(u"Shared", v));
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(key.readUInt(u"Legacy", v));
    EXPECT_EQ(v, 32u);
    std::u16string dir;
    EXPECT_TRUE(key.readString(u"InstallDir", dir));
    // Refused although the user key, opened by itself, would accept the change.
    EXPECT_FALSE(key.writeUInt(u"Shared", 5));
    EXPECT_FALSE(key.deleteValue(u"Shared"));

    ASSERT_TRUE(key.open(kProduct, 0x181));   // leave out the user view
    EXPECT_TRUE(key.readUInt(u"Shared", v));
    EXPECT_EQ(v, 64u);

    EXPECT_FALSE(key.open(u"Software\\Nobody", 0x81));
}

TEST_F(RegistryKeyTest, ValuesOfTheWrongTypeOrSizeAreNotRead)
{
    ASSERT_TRUE(Store::createKey(Store::Hive::User, Store::View::Native, kProduct));
    // Four bytes is the right size for a number, so the type alone must make readUInt refuse it.
    // The next value has the right type but just two bytes.
    Store::Value binary;
    binary.type = Store::TypeBinary;
    binary.data = {1, 0, 0, 0};
    Store::Value shortWord;
    shortWord.type = Store::TypeDWord;
    shortWord.data = {1, 0};
    // The length 12 is 5 + 1 + 6 units; without it the string would end at the inner null.
    Store::Value multi = Store::Value::fromString(std::u16string(u"first\0second", 12), Store::TypeMultiString);
    Store::Value odd;
    odd.type = Store::TypeString;
    odd.data = {'h', 0, 'i'};   // an odd byte count still reads its last unit
    for (auto [name, value] : {std::pair{u"Binary", binary}, std::pair{u"Short", shortWord},
                               std::pair{u"Multi", multi}, std::pair{u"Odd", odd}})
        ASSERT_TRUE(Store::writeValue(Store::Hive::User, Store::View::Native, kProduct, name, value));

    RegistryKey key;
    ASSERT_TRUE(key.open(kProduct, 0x09));
    uint32_t v = 7;
    EXPECT_FALSE(key.readUInt(u"Binary", v));
    EXPECT_FALSE(key.readUInt(u"Short", v));
    EXPECT_FALSE(key.readUInt(u"Multi", v));
    EXPECT_EQ(v, 7u);
    std::u16string text;
    EXPECT_FALSE(key.readString(u"Binary", text));
    EXPECT_TRUE(key.readString(u"Multi", text));
    // Reading stops at the first null, so the second string of the list is not returned.
    EXPECT_EQ(text, u"first");
    EXPECT_TRUE(key.readString(u"Odd", text));
    EXPECT_EQ(text, u"hi");
}

// Zero reports success and any other result failure, so readUInt here plays a helper that fails.
// The preset parent tells a call that was never made from one with an empty path, and the fixed
// text of readString proves that an answer came from the helper and not from the store.
struct RecordingHelper : IElevatedRegistryHelper {
    std::u16string parent = u"(unset)", name;
    std::vector<std::pair<std::u16string, uint32_t>> writes;
    int32_t setParentPath(const std::u16string& p) override { parent = p; return 0; }
    int32_t setKeyName(const std::u16string& n) override { name = n; return 0; }
    int32_t writeString(const std::u16string&, const std::u16string&) override { return 0; }
    int32_t writeUInt(const std::u16string& n, uint32_t v) override
    {
        writes.emplace_back(n, v);
        return 0;
    }
    int32_t readString(const std::u16string&, std::u16string& t) override { t = u"from helper"; return 0; }
    int32_t readUInt(const std::u16string&, uint32_t&) override { return 1; }
    int32_t deleteValue(const std::u16string&) override { return 0; }
};

TEST_F(RegistryKeyTest, ElevatedMachineKeysGoThroughTheHelperOnly)
{
    RegistryKey key;
    EXPECT_FALSE(key.open(u"Software\\Sub", 0x71));   // no helper on this platform

    RecordingHelper helper;
    RegistryKey::setElevatedHelper(&helper);
    ASSERT_TRUE(key.open(u"Software\\Sub", 0x71));
    EXPECT_TRUE(key.isElevatedMode());
    EXPECT_EQ(key.view(), RegistryKey::viewMachine32);
    // The path is split at the backslash into parent and name, and the 32-bit view adds its node
    // to the parent.
    EXPECT_EQ(helper.parent, u"Software\\Wow6432Node");
    EXPECT_EQ(helper.name, u"Sub");
    EXPECT_TRUE(key.writeUInt(u"Count", 3));
    ASSERT_EQ(helper.writes.size(), 1u);
    EXPECT_EQ(helper.writes[0].first, u"Count");
    std::u16string text;
    EXPECT_TRUE(key.readString(u"Anything", text));
    EXPECT_EQ(text, u"from helper");
    uint32_t v = 9;
    // The helper's failure becomes false, and the caller's 9 is kept.
    EXPECT_FALSE(key.readUInt(u"Anything", v));
    EXPECT_EQ(v, 9u);

    // Reset, so that the check after the next open can tell whether a parent was passed again.
    helper.parent = u"(unset)";
    ASSERT_TRUE(key.open(u"Orv", 0x33));
    EXPECT_EQ(helper.parent, u"(unset)");   // no parent path to pass
    EXPECT_EQ(helper.name, u"Orv");
    EXPECT_EQ(key.view(), RegistryKey::viewMachine64);
}

} // namespace
