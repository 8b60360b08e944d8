// Macro files: which files a run reads and writes, and what they hold.

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::string_literals;

#include "StreamFakes.h"

namespace {

namespace fs = std::filesystem;

class MacroFilesTest : public StreamTest {
protected:
    // The factory and user folders lie under separate roots, so a test can tell which one a load
    // read from and that saves go to the user's.
    fs::path userFolder() const { return root / "data" / "Zevora" / "Orv" / "Macros"; }
    fs::path factoryFolder() const { return root / "install" / "Macros"; }
    std::vector<std::string> userFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // The error code keeps a missing folder from throwing; the list is then empty. Directory
        // order is unspecified, hence the sort.
        for (const auto& e : fs::directory_iterator(userFolder(), ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file of the given title holding `count` matrix macros named m0, m1, ...
    static std::string matrixFile(const std::string& title, int32_t count, int32_t declared)
    {
        // The declared count is independent of the entries really written, so that headers can
        // promise too many or too few.
        ByteWriter w;
        w->writeString(title);
        w->writeInt32(100);
        w->writeInt32(declared);
        for (int32_t i = 0; i < count; ++i) {
            OrvFMMatrixMacro m;
            // Just the last digit of the index is used, so names repeat after ten entries but stay
            // two bytes long, which the size calculation below depends on.
            m.setName((std::u16string(u"m") + char16_t(u'0' + i % 10)).c_str());
            // Entry i holds i + 1, never 0, so a loaded entry differs from an untouched one. The
            // 64 entries used at most stay within int8_t.
            m.cells[0][8] = static_cast<int8_t>(i + 1);
            m.write(*w);
        }
        return w.bytes();
    }
    OrvMacroTables& tables() { return *streamOwner.shared; }
};

TEST_F(MacroFilesTest, FactoryFileFeedsTheTableAndAStoreWritesOnlyThatFile)
{
    // Only the factory folder has a file, so the load has to fall back to it. The other macro
    // files are missing altogether, which must not bring up a message.
    spit(factoryFolder() / "FMMacros.orv", matrixFile("FMMatrix Macros File", 64, 64));
    OrvStream stream(&streamOwner);
    stream.loadMacroFiles();
    EXPECT_EQ(tables().fmMatrix[63].cells[0][8], 64);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(tables().fmMatrix.anyModified());

    // Storing a page and renaming it marks this one entry as modified, and one modified entry is
    // enough to have the whole table written.
    tables().fmMatrix[3].copyFromProgram(0, *buffer);
    tables().fmMatrix[3].setName(u"Stored");
    ASSERT_TRUE(stream.saveMacroFiles());
    EXPECT_EQ(userFiles(), std::vector<std::string>{"FMMacros.orv"});
    const std::string bytes = slurp(userFolder() / "FMMacros.orv");
    // Title, version and count, then 64 entries: the factory names are two
    // bytes shorter than "init", "Stored" two bytes longer.
    EXPECT_EQ(bytes.size(), 32u + 63u * (161u - 2u) + (161u + 2u));
    // The title takes 4 + 20 bytes, so the version (100, 0x64) starts at offset 24 and the count
    // (64, 0x40) at 28, both little-endian.
    EXPECT_EQ(bytes.substr(24, 8), std::string("\x64\0\0\0\x40\0\0\0", 8));
    EXPECT_FALSE(tables().fmMatrix.anyModified());

    // The next run reads the user's file, all 64 entries.
    streamOwner.shared = std::make_unique<OrvMacroTables>();
    OrvStream next(&streamOwner);
    next.loadMacroFiles();
    EXPECT_EQ(tables().fmMatrix[3].name, u"Stored");
    EXPECT_EQ(tables().fmMatrix[62].cells[0][8], 63);
}

TEST_F(MacroFilesTest, ARunWithoutStoresWritesNothing)
{
    OrvStream stream(&streamOwner);
    stream.loadMacroFiles();
    // Setting an equal name leaves the modified flag clear. With nothing to save, saveMacroFiles()
    // succeeds without even creating the folder.
    tables().envelope[0].setName(u"init");  // its own name again
    EXPECT_TRUE(stream.saveMacroFiles());
    EXPECT_FALSE(fs::exists(userFolder()));
}

TEST_F(MacroFilesTest, InitTablesGiveTheKnownFileSizes)
{
    // Not even the application-data folder exists yet: the whole chain of
    // folders is created.
    ASSERT_FALSE(fs::exists(root / "data"));
    // Setting the flags directly forces the files to be written while the contents stay at their
    // initial values. The matrix file, for example, is 32 bytes of header plus 64 entries of 161
    // bytes, 10336 in all. The arpeggiator table is left unflagged and so gets no file.
    tables().envelope[0].setFlag(true);
    tables().fmMatrix[0].setFlag(true);
    tables().microtune[0].setFlag(true);
    tables().effects[0].setFlag(true);
    OrvStream stream(&streamOwner);
    ASSERT_TRUE(stream.saveMacroFiles());
    EXPECT_EQ(fs::file_size(userFolder() / "EnvMacros.orv"), 13600u);
    EXPECT_EQ(fs::file_size(userFolder() / "FMMacros.orv"), 10336u);
    EXPECT_EQ(fs::file_size(userFolder() / "MTMacros.orv"), 1377u);
    EXPECT_EQ(fs::file_size(userFolder() / "FMEffectMacros.orv"), 24414u);
    EXPECT_FALSE(fs::exists(userFolder() / "FMArpeggiatorMacros.orv"));
}

TEST_F(MacroFilesTest, WrongTitlesAreReportedAndLeaveTheirTables)
{
    // The length prefix is correct (0x14 is 20) and the version and count fields are present, so
    // the title text alone is what gets this file rejected.
    spit(userFolder() / "EnvMacros.orv", "\x14\0\0\0envelope Macros File"s + std::string(8, '\0'));
    // Ten bytes are the length prefix and six of the title's 20 characters.
    spit(userFolder() / "FMMacros.orv", matrixFile("FMMatrix Macros File", 1, 1).substr(0, 10));  // cut in the title
    spit(userFolder() / "FMArpeggiatorMacros.orv", "\x05\0\0\0Other"s);
    // A changed name would reveal a table that was reset or overwritten before the title was
    // checked.
    tables().envelope[0].setName(u"kept");
    OrvStream stream(&streamOwner);
    stream.loadMacroFiles();
    // One rejected file doesn't stop the others: the messages come in loading order, and the
    // missing microtune and effect files add none. The arpeggiator's message names its file
    // without the extension.
    EXPECT_EQ(boxTexts(), (std::vector<std::u16string>{u"The file EnvMacros.orv couldn't be read.",
                                                        u"The file FMMacros.orv couldn't be read.",
                                                        u"The file FMArpeggiatorMacros couldn't be read."}));
    EXPECT_EQ(tables().envelope[0].name, u"kept");
    EXPECT_EQ(boxes.boxes()[0].buttons, ZV::GP::ButtonsOK);
    EXPECT_EQ(boxes.boxes()[0].icon, ZV::GP::IconNone);
}

TEST_F(MacroFilesTest, CountLimitsTheEntriesRead)
{
    struct Case {
        int32_t stored, declared, lastFilled;
    };
    // A declared 100 is limited to the 64 entries of the table. Zero and negative counts read
    // nothing, although three entries follow in the file.
    for (const Case c : {Case{10, 10, 9}, Case{64, 100, 63}, Case{3, 0, -1}, Case{3, -5, -1}}) {
        // New tables for each case, since entries that are not read keep what the previous case
        // loaded.
        streamOwner.shared = std::make_unique<OrvMacroTables>();
        spit(userFolder() / "FMMacros.orv", matrixFile("FMMatrix Macros File", c.stored, c.declared));
        OrvStream stream(&streamOwner);
        stream.loadMacroFiles();
        for (int32_t i = 0; i < 64; ++i)
            EXPECT_EQ(tables().fmMatrix[i].cells[0][8], i <= c.lastFilled ? i + 1 : 0)
                << "declared " << c.declared << " entry " << i;
    }
}

TEST_F(MacroFilesTest, OnlyTheFirstMainInstanceLoads)
{
    spit(userFolder() / "FMMacros.orv", matrixFile("FMMatrix Macros File", 1, 1));
    // The file is valid, so the instance count is the only reason for the table to stay empty.
    streamOwner.mainInstances = 2;
    OrvStream stream(&streamOwner);
    stream.loadMacroFiles();
    EXPECT_EQ(tables().fmMatrix[0].cells[0][8], 0);
}

TEST_F(MacroFilesTest, ArpeggiatorMacrosRoundTripInTheirOwnFile)
{
    tables().arpeggiator[5].pattern->numSteps = 20;
    // The rename sets the modified flag; writing a pattern field directly, as above, goes past the
    // macro and can't be relied on for that.
    tables().arpeggiator[5].setName(u"Up");
    OrvStream stream(&streamOwner);
    ASSERT_TRUE(stream.saveMacroFiles());
    EXPECT_EQ(userFiles(), std::vector<std::string>{"FMArpeggiatorMacros.orv"});

    // The instance's own table reads the same file.
    ZV::GP::FilePath file = pathOf(userFolder() / "FMArpeggiatorMacros.orv");
    // Passing true loads into the instance's own table and not the shared one, so both name and
    // steps are checked there.
    stream.loadArpeggiatorMacros(true, file);
    EXPECT_EQ((*streamOwner.own)[5].name, u"Up");
    EXPECT_EQ((*streamOwner.own)[5].pattern->numSteps, 20);
}

// A failed save must neither destroy the old file nor forget what is left
// to save.
TEST_F(MacroFilesTest, AFailedWriteKeepsTheOldFileAndTheModifiedFlags)
{
    tables().microtune[1].setName(u"first");
    OrvStream stream(&streamOwner);
    ASSERT_TRUE(stream.saveMacroFiles());
    const std::string before = slurp(userFolder() / "MTMacros.orv");

    tables().microtune[1].setName(u"second");
    // A folder where the temporary file would go makes the write fail.
    const std::string tmp = (userFolder() / "MTMacros.orv").string() + "." + std::to_string(getpid()) + ".tmp";
    fs::create_directories(tmp);
    EXPECT_FALSE(stream.saveMacroFiles());
    EXPECT_EQ(boxTexts(), std::vector<std::u16string>{u"The file MTMacros.orv couldn't be written."});
    EXPECT_EQ(slurp(userFolder() / "MTMacros.orv"), before);
    // The flag may be cleared only after a successful write. If it were lost here, the next save
    // would skip the table and "second" would never reach the disk.
    EXPECT_TRUE(tables().microtune[1].isModified());

    // With the obstacle gone, the same stream retries and succeeds with no further edit, because
    // the flag was kept.
    fs::remove(tmp);
    EXPECT_TRUE(stream.saveMacroFiles());
    EXPECT_FALSE(tables().microtune.anyModified());
    EXPECT_NE(slurp(userFolder() / "MTMacros.orv"), before);
}

}  // namespace
