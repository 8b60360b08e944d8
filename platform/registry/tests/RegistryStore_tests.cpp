/*
 * Exercises the registry store against real files in a temporary folder, and the conversion of
 * values to text without any file. The fixture points both hives at a folder of its own before
 * each test and restores the defaults afterwards. Since the store keeps its hives in process-wide
 * state, a test that wants to see what reached the disk first makes it forget them through reload.
 */
#include "registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace ZV::Platform::Registry;

namespace {

// Roots and the writable flag are globals of the store, so they are set before each test and put
// back after it; otherwise one test's settings would reach the next.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("ORV_TEST_TMP");
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's folders.
        root = fs::path(tmp && *tmp ? tmp : "/tmp") /
               ("registry-store-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run with the same process id would bring old hive files into
        // this test.
        fs::remove_all(root);
        fs::create_directories(root);
        setRoots((root / "user").string(), (root / "machine").string());
        // The machine hive starts read-only; tests that seed it must switch this on.
        setMachineWritable(false);
    }
    void TearDown() override
    {
        setMachineWritable(false);
        // Empty names restore the default folders and drop the loaded hives, so no state of this
        // test survives its files.
        setRoots("", "");
        fs::remove_all(root);
    }
    // Forgets the loaded hives so the next call reads the files again.
    void reload() { setRoots((root / "user").string(), (root / "machine").string()); }

    fs::path root;
};

TEST_F(RegistryStoreTest, ValuesPersistAndNamesIgnoreCase)
{
    EXPECT_FALSE(keyExists(Hive::User, View::Native, u"Software\\Zevora\\Orv"));
    // writeValue does not create keys: the same call succeeds only once createKey has run.
    EXPECT_FALSE(writeValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"x", Value::fromDWord(1)));
    ASSERT_TRUE(createKey(Hive::User, View::Native, u"Software\\Zevora\\Orv"));
    // Only the deepest key was asked for; its parent came with it.
    EXPECT_TRUE(keyExists(Hive::User, View::Native, u"Software\\Zevora"));
    EXPECT_TRUE(writeValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"LastPage",
                           Value::fromDWord(7)));
    // The text is stored as hex bytes, so the '%', the backslash and the surrogate pair need no
    // escaping. The blanks in the value's name do, and come back from %u0020.
    const Value text = Value::fromString(u"Gr\u00fc\u00dfe aus % \\ und \U0001F3B9");
    EXPECT_TRUE(writeValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"Last Sound Name", text));
    EXPECT_TRUE(writeValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"", Value::fromDWord(3)));

    // From here the answers come from the file, not from the memory the writes left behind.
    reload();
    Value v;
    ASSERT_TRUE(readValue(Hive::User, View::Native, u"SOFTWARE\\zevora\\ORV", u"lastpage", v));
    EXPECT_EQ(v, Value::fromDWord(7));
    ASSERT_TRUE(readValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"LAST SOUND NAME", v));
    EXPECT_EQ(v, text);
    ASSERT_TRUE(readValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"", v));
    EXPECT_EQ(v, Value::fromDWord(3));
    // The query is in lower case, but the answer has the spelling from createKey.
    EXPECT_EQ(subKeyNames(Hive::User, View::Native, u"software"), (std::vector<std::u16string>{u"Zevora"}));
    // Order follows the folded names: the empty one first, then "last sound name" before
    // "lastpage", because a blank sorts before 'p'.
    EXPECT_EQ(valueNames(Hive::User, View::Native, u"Software\\Zevora\\Orv"),
              (std::vector<std::u16string>{u"", u"Last Sound Name", u"LastPage"}));

    // Only the user may read the user's settings.
    EXPECT_EQ(fs::status(hiveFile(Hive::User)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_TRUE(deleteValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"lastPAGE"));
    // The value went with the call before, so a second delete has nothing to remove and answers
    // false, whatever the case of the name.
    EXPECT_FALSE(deleteValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"LastPage"));
    EXPECT_TRUE(deleteKey(Hive::User, View::Native, u"Software\\Zevora"));
    reload();
    EXPECT_FALSE(keyExists(Hive::User, View::Native, u"Software\\Zevora\\Orv"));
    // Deleting a key takes its sub keys but leaves its parent.
    EXPECT_TRUE(keyExists(Hive::User, View::Native, u"Software"));
    // A value unlike any stored one shows that a failed read does not write to out.
    Value untouched = Value::fromDWord(99);
    EXPECT_FALSE(readValue(Hive::User, View::Native, u"Software\\Zevora\\Orv", u"LastPage", untouched));
    EXPECT_EQ(untouched, Value::fromDWord(99));
}

TEST_F(RegistryStoreTest, MachineHiveIsReadOnlyWithoutElevation)
{
    EXPECT_FALSE(isWritable(Hive::Machine));
    EXPECT_FALSE(createKey(Hive::Machine, View::Native, u"SOFTWARE\\Zevora\\Orv"));
    // The refusal comes before save, so not even an empty hive file is made.
    EXPECT_FALSE(fs::exists(hiveFile(Hive::Machine)));

    setMachineWritable(true);
    ASSERT_TRUE(createKey(Hive::Machine, View::Native, u"SOFTWARE\\Zevora\\Orv"));
    ASSERT_TRUE(writeValue(Hive::Machine, View::Native, u"SOFTWARE\\Zevora\\Orv", u"InstallDir",
                           Value::fromString(u"/opt/orv")));
    // The hive stays loaded with its data; only changes are refused from here on, and the read
    // below still works.
    setMachineWritable(false);
    EXPECT_FALSE(writeValue(Hive::Machine, View::Native, u"SOFTWARE\\Zevora\\Orv", u"InstallDir",
                            Value::fromString(u"/tmp/evil")));
    EXPECT_FALSE(deleteValue(Hive::Machine, View::Native, u"SOFTWARE\\Zevora\\Orv", u"InstallDir"));
    Value v;
    ASSERT_TRUE(readValue(Hive::Machine, View::Native, u"SOFTWARE\\Zevora\\Orv", u"InstallDir", v));
    EXPECT_EQ(v, Value::fromString(u"/opt/orv"));
}

TEST_F(RegistryStoreTest, ThirtyTwoBitViewSeesTheWow6432Branch)
{
    struct Case {
        Hive hive;
        const char16_t* path;
        const char16_t* effective;
    };
    // Covers the redirection, spelling kept in upper case, the branch root by itself, a path
    // already in the 32-bit branch, a longer name that merely begins with "Software", another
    // branch, and the user hive, which has no second view.
    const Case cases[] = {
        {Hive::Machine, u"Software\\Zevora", u"Software\\Wow6432Node\\Zevora"},
        {Hive::Machine, u"SOFTWARE\\Zevora", u"SOFTWARE\\Wow6432Node\\Zevora"},
        {Hive::Machine, u"Software", u"Software\\Wow6432Node"},
        {Hive::Machine, u"Software\\Wow6432Node\\Zevora", u"Software\\Wow6432Node\\Zevora"},
        {Hive::Machine, u"SoftwareX\\Zevora", u"SoftwareX\\Zevora"},
        {Hive::Machine, u"System\\Setup", u"System\\Setup"},
        {Hive::User, u"Software\\Zevora", u"Software\\Zevora"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectivePath(c.hive, View::Wow32, c.path), c.effective);
    EXPECT_EQ(effectivePath(Hive::Machine, View::Native, u"Software\\Zevora"), u"Software\\Zevora");

    setMachineWritable(true);
    ASSERT_TRUE(createKey(Hive::Machine, View::Wow32, u"Software\\Zevora"));
    ASSERT_TRUE(writeValue(Hive::Machine, View::Wow32, u"Software\\Zevora", u"Old", Value::fromDWord(32)));
    Value v;
    // The value was written through the 32-bit view and so lies under Wow6432Node. The native view
    // misses it at the plain path and finds it at the full one, which shows that both views share
    // one tree.
    EXPECT_FALSE(readValue(Hive::Machine, View::Native, u"Software\\Zevora", u"Old", v));
    EXPECT_TRUE(readValue(Hive::Machine, View::Native, u"Software\\Wow6432Node\\Zevora", u"Old", v));
    EXPECT_TRUE(readValue(Hive::Machine, View::Wow32, u"Software\\Zevora", u"Old", v));
}

TEST_F(RegistryStoreTest, AFailedWriteKeepsTheOldFileAndState)
{
    ASSERT_TRUE(createKey(Hive::User, View::Native, u"K"));
    ASSERT_TRUE(writeValue(Hive::User, View::Native, u"K", u"v", Value::fromDWord(1)));
    std::ifstream before(hiveFile(Hive::User));
    std::stringstream saved;
    // saved is taken before the failing write, for a byte-by-byte comparison afterwards.
    saved << before.rdbuf();

    // The temporary file cannot be made: the change must not stick.
    const fs::path blocker = hiveFile(Hive::User) + ".tmp." + std::to_string(getpid());
    // A folder under the exact name save gives its temporary file makes open fail, even for a user
    // whom file permissions would not stop. The name must follow the pattern used in save.
    fs::create_directories(blocker);
    EXPECT_FALSE(writeValue(Hive::User, View::Native, u"K", u"v", Value::fromDWord(2)));
    Value v;
    // Checks the state in memory; the file comparison below checks the disk.
    ASSERT_TRUE(readValue(Hive::User, View::Native, u"K", u"v", v));
    EXPECT_EQ(v, Value::fromDWord(1));
    std::ifstream after(hiveFile(Hive::User));
    std::stringstream now;
    now << after.rdbuf();
    EXPECT_EQ(now.str(), saved.str());
    // save's own unlink does not remove a folder, so the blocker has to be cleared here.
    fs::remove_all(blocker);
}

TEST_F(RegistryStoreTest, DamagedLinesAreSkipped)
{
    fs::create_directories(root / "user");
    // "orphan" comes before any key, "b" has seven hex digits, "c" has no numeric type, "d" has a
    // cut escape, and "noColon" lacks the colon. The temporary stream closes at the end of the
    // statement, so the text is on file before the store reads it.
    std::ofstream(hiveFile(Hive::User)) << "ORV-REGISTRY 1\n"
                                           "V :orphan 4 01000000\n"
                                           "K :Good\n"
                                           "V :a 4 02000000\n"
                                           "V :b 4 0200000\n"
                                           "V :c x 00\n"
                                           "V :d%u00 4 00\n"
                                           "garbage line\n"
                                           "K noColon\n"
                                           "V :e 1 6100000000\n";
    reload();
    // "a" and "e" show that loading goes on after each bad line; "e" follows the refused K line
    // and still belongs to "Good".
    EXPECT_EQ(valueNames(Hive::User, View::Native, u"Good"), (std::vector<std::u16string>{u"a", u"e"}));
    EXPECT_FALSE(keyExists(Hive::User, View::Native, u"noColon"));
    EXPECT_FALSE(keyExists(Hive::User, View::Native, u"a\\\\b"));
    // An empty name between two separators makes the path malformed, so it can be neither looked
    // up nor created.
    EXPECT_FALSE(createKey(Hive::User, View::Native, u"a\\\\b"));
}

} // namespace

// Uses plain TEST, because values convert without a hive and need no folders.
TEST(RegistryValue, TextOfStringValues)
{
    const struct {
        const char* what;
        Value value;
        bool isText;
        std::u16string text;
    } cases[] = {
        {"string", Value::fromString(u"Orv"), true, u"Orv"},
        {"expandable", Value::fromString(u"$HOME/x", TypeExpandString), true, u"$HOME/x"},
        {"multi-string gives its first", Value{TypeMultiString, {'a', 0, 0, 0, 'b', 0, 0, 0}}, true, u"a"},
        {"no terminator", Value{TypeString, {'h', 0, 'i', 0}}, true, u"hi"},
        {"odd last byte is a unit", Value{TypeString, {'h', 0, 'i'}}, true, u"hi"},
        {"wide unit", Value{TypeString, {0xAC, 0x20}}, true, u"\u20AC"},
        {"empty", Value{TypeString, {}}, true, u""},
        {"number", Value::fromDWord(7), false, u"kept"},
        {"binary", Value{TypeBinary, {'a', 0}}, false, u"kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that are not text expect "kept" back, which proves that toText left out alone; the
        // "empty" row expects it to be overwritten with nothing.
        std::u16string out = u"kept";
        EXPECT_EQ(c.value.toText(out), c.isText);
        EXPECT_EQ(out, c.text);
    }
}
