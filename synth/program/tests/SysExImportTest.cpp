// System-exclusive import: finding messages in raw and MIDI files, the
// messages shown, the remembered folder, and the batch conversion.

#include <gtest/gtest.h>

#include "StreamFakes.h"

namespace {

// 0xF0, `count` data bytes starting with the manufacturer byte, 0xF7.
std::string message(std::size_t count, uint8_t manufacturer = 0x43, bool closed = true)
{
    std::string m(1, '\xF0');
    m.push_back(static_cast<char>(manufacturer));
    for (std::size_t i = 1; i < count; ++i) m.push_back(static_cast<char>(i % 0x70));
    if (closed) m.push_back('\xF7');
    return m;
}

// A system-exclusive event of a MIDI file: 0xF0, the length as a
// variable-length number, the data.
std::string midiEvent(const std::string& lengthBytes, std::size_t count)
{
    std::string e = "\xF0" + lengthBytes;
    e.push_back('\x43');
    for (std::size_t i = 1; i + 1 < count; ++i) e.push_back('\x01');
    e.push_back('\xF7');
    return e;
}

class SysExImportTest : public StreamTest {
protected:
    // Writes the file, picks it in the dialog and imports it.
    bool import(const std::string& bytes, const std::string& name = "dump.syx")
    {
        spit(root / "in" / name, bytes);
        dialog.answer(pathOf(root / "in" / name));
        OrvStream stream(&streamOwner);
        return stream.openSysExFile();
    }
    std::vector<std::size_t> callSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto& c : streamOwner.sysEx.calls) sizes.push_back(c.bytes.size());
        return sizes;
    }
};

TEST_F(SysExImportTest, TwoVoiceDumpsGiveTwoCalls)
{
    const std::string dump = message(4102);
    ASSERT_EQ(dump.size(), 4104u);
    EXPECT_TRUE(import(dump + dump));
    EXPECT_EQ(callSizes(), (std::vector<std::size_t>{4102, 4102}));
    EXPECT_EQ(streamOwner.sysEx.calls[0].bytes.front(), '\x43');
    EXPECT_EQ(streamOwner.sysEx.calls[0].file, pathOf(root / "in" / "dump.syx").completePath());
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(dialog.shown().size(), 1u);
    EXPECT_EQ(dialog.shown()[0].title, u"Open SysEx");
}

TEST_F(SysExImportTest, AnOverlongMessageIsCutAndTheScanGoesOn)
{
    // 6000 bytes: the first 5000 are one message; the rest is scanned, and
    // a message hidden in it is found (bytes 5501..6000 of the file).
    std::string big = message(6000);
    big[5500] = '\xF0';
    big[5501] = '\x43';
    EXPECT_TRUE(import(big + message(10)));
    EXPECT_EQ(callSizes(), (std::vector<std::size_t>{5000, 6001 - 5501, 10}));
}

TEST_F(SysExImportTest, MessagesCutByTheEndOfTheFileAreDropped)
{
    EXPECT_FALSE(import("\x01\x02" + message(30, 0x43, false)));
    EXPECT_TRUE(streamOwner.sysEx.calls.empty());
    EXPECT_EQ(boxTexts(), std::vector<std::u16string>{u"No Sys-Ex data found in this file."});
}

TEST_F(SysExImportTest, UnrecognisedMessagesAreReportedOnceAfterTheFile)
{
    EXPECT_FALSE(import(message(20, 0x7E) + message(20, 0x41)));
    EXPECT_EQ(callSizes(), (std::vector<std::size_t>{20, 20}));
    EXPECT_EQ(boxTexts(),
              std::vector<std::u16string>{u"The Sys-Ex data found in this file was not in a recognised format."});
    // One recognised message is enough, and no message is shown.
    EXPECT_TRUE(import(message(20, 0x7E) + message(20, 0x43)));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(SysExImportTest, MidiFilesGiveEachEventItsLength)
{
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::size_t> calls;
    };
    const Case cases[] = {
        // 6000 = 0xAE 0x70: skipped without a call; the next event is read.
        {"too long", midiEvent("\xAE\x70", 6000) + midiEvent("\x0A", 10), {9}},
        // The length limits the read: no 0xF7 within 4 bytes.
        {"length first", midiEvent("\x04", 10), {4}},
        // A length may take four bytes; a fifth one makes it no length at
        // all, even where its value (10) would be small.
        {"five-byte length", "\xF0\x80\x80\x80\x80\x0A" + std::string(10, '\x43') + midiEvent("\x03", 3), {2}},
    };
    for (const Case& c : cases) {
        streamOwner.sysEx.calls.clear();
        import("MThd\x00\x00\x00\x06" + c.body, "song.mid");
        EXPECT_EQ(callSizes(), c.calls) << c.what;
    }
}

TEST_F(SysExImportTest, AFileStartingWithMIsScannedFromItsStart)
{
    // "MTx" is no MIDI file: the 0xF0 right after it is found, with no
    // length in front of the data.
    EXPECT_TRUE(import("MTx" + message(5)));
    EXPECT_EQ(callSizes(), std::vector<std::size_t>{5});
}

TEST_F(SysExImportTest, TheNextImportOpensInTheLastFolderAlsoAcrossRuns)
{
    dialog.answer(std::nullopt);
    {
        OrvStream stream(&streamOwner);
        EXPECT_FALSE(stream.openSysExFile());  // cancelled: nothing remembered
        EXPECT_TRUE(stream.getLastSysExFolder().isUnset());
    }
    // A file that cannot be opened still moves the folder.
    dialog.answer(pathOf(root / "gone" / "missing.syx"));
    {
        OrvStream stream(&streamOwner);
        EXPECT_FALSE(stream.openSysExFile());
        EXPECT_TRUE(boxes.boxes().empty());
    }
    dialog.answer(std::nullopt);
    {
        OrvStream stream(&streamOwner);
        stream.openSysExFile();
    }
    ASSERT_EQ(dialog.shown().size(), 3u);
    EXPECT_EQ(dialog.shown()[2].initialFolder.toString(true), pathOf(root / "gone" / "missing.syx").toString(true));
    EXPECT_NE(dialog.shown()[0].initialFolder.toString(true), dialog.shown()[2].initialFolder.toString(true));
}

TEST_F(SysExImportTest, UnusedFoldersLeaveTheirSettingsAlone)
{
    ZV::GP::Registry::setString("WorkLastSysExDir", u"/earlier/folder/", ZV::GP::Registry::scopeUser);
    {
        OrvStream stream(&streamOwner);
        EXPECT_EQ(stream.getLastSysExFolder().toString(true), u"/earlier/folder/");
        EXPECT_TRUE(stream.getLastControllerFolder().isUnset());
    }
    std::u16string sysEx, controllers;
    ZV::GP::Registry::getString("WorkLastSysExDir", "", sysEx, ZV::GP::Registry::scopeUser);
    ZV::GP::Registry::getString("WorkLastCCAssignDir", "none", controllers, ZV::GP::Registry::scopeUser);
    EXPECT_EQ(sysEx, u"/earlier/folder/");
    EXPECT_EQ(controllers, u"none");
}

TEST_F(SysExImportTest, BatchConversionRunsOnlyForAChosenNonEmptyMap)
{
    OrvStream stream(&streamOwner);
    ScriptedConversionSetup& setup = streamOwner.conversion;
    setup.choose = false;
    EXPECT_FALSE(stream.batchConvertTvx());
    setup.choose = true;
    EXPECT_FALSE(stream.batchConvertTvx());  // nothing to convert
    EXPECT_EQ(setup.runs, 0);
    setup.offered[pathOf(root / "src" / "a.tvx")] = pathOf(root / "dst" / "a.orv");
    EXPECT_TRUE(stream.batchConvertTvx());
    EXPECT_EQ(setup.runs, 1);
    EXPECT_EQ(setup.offeredFolders, std::vector<std::u16string>{pathOf(root / "dst" / "a.orv").toString(true)});
}

}  // namespace
