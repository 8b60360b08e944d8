// Controller-assignment files: the 128 assignments and eight MIDI
// preferences, current and predecessor files, and the dialogs.

#include <gtest/gtest.h>

#include "StreamFakes.h"

using namespace std::string_literals;

namespace {

// Builds controller files byte by byte, reads them through an OrvStream and looks at what arrived
// in the fake MIDI object of the stream's owner.
class ControllerFileTest : public StreamTest {
protected:
    std::filesystem::path file() const { return root / "set.ovc"; }

    // A file with the given header, version and assignments (the rest -1),
    // and the preference block; version 0 adds its two extra fields.
    std::string controllerFile(const std::string& header, int32_t version, std::map<int32_t, int32_t> values,
                               int32_t cutAfter = -1)
    {
        // Fields go out in file order: header string, version, 128 assignments by controller
        // number, then eight preferences.
        ByteWriter w;
        w->writeString(header);
        w->writeInt32(version);
        // The count test comes first because values[c] on a missing key would insert 0, which is a
        // real slot, instead of giving -1.
        for (int32_t c = 0; c < 128; ++c) w->writeInt32(values.count(c) ? values[c] : -1);
        // By position, 64 is the data-entry controller, 70 the operator-select controller and 9
        // the send channel; the tests below look for these numbers.
        const int32_t prefs[] = {1, 1, 1, 64, 1, 70, 9, 1};
        for (int32_t i = 0; i < 8; ++i) {
            w->writeInt32(prefs[i]);
            // The extra fields follow the fifth and the eighth preference. If a reader did not
            // skip the first one, 12345 would land where 70 is expected and the later values would
            // move by one place.
            if (version == 0 && (i == 4 || i == 7)) w->writeInt32(12345);
        }
        std::string bytes = w.bytes();
        // A negative `cutAfter` keeps the whole file; otherwise the file ends after that many
        // bytes, even in the middle of a number.
        return cutAfter < 0 ? bytes : bytes.substr(0, static_cast<std::size_t>(cutAfter));
    }
    // Each call uses a new stream on the same owner, so the results stay in midi() after the
    // stream is gone.
    bool readFile(const std::string& bytes)
    {
        spit(file(), bytes);
        OrvStream stream(&streamOwner);
        return stream.readControllerAssignment(pathOf(file()));
    }
    FakeControllerAssignments& midi() { return streamOwner.midi; }
};

TEST_F(ControllerFileTest, WriteAndReadBackRestoresAssignmentsAndPreferences)
{
    // The assigned values are distinct multiples of 8 up to 127 * 8 = 1016, so neither the
    // duplicate rule nor the slot limit alters them. Every third controller stays unassigned.
    for (int32_t c = 0; c < 128; ++c) midi().assignment[c] = c % 3 == 0 ? -1 : c * 8;
    OrvControllerFilePreferences p;
    p.controllerRange100 = true;
    p.dataEntry = true;
    p.dataEntryController = 38;
    p.operatorSelectController = 20;
    p.sendChannel = 16;
    p.ratioFineTuning = true;
    midi().preferences = p;
    OrvStream stream(&streamOwner);
    ASSERT_TRUE(stream.writeControllerAssignment(pathOf(file())));
    // Header string, version, 128 assignments of four bytes and eight preferences of four bytes,
    // 561 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(file()), 13u + 4u + 512u + 32u);

    const auto saved = midi().assignment;
    // Clears the state before reading, so the values checked below can come from the file alone.
    midi().assignment.fill(-1);
    midi().preferences = OrvControllerFilePreferences();
    ASSERT_TRUE(stream.readControllerAssignment(pathOf(file())));
    EXPECT_EQ(midi().assignment, saved);
    EXPECT_TRUE(midi().preferences.controllerRange100);
    // Not set above, so this shows that an off switch also survives the trip and does not pick up
    // a neighbour's value.
    EXPECT_FALSE(midi().preferences.controllerButtonEven);
    EXPECT_TRUE(midi().preferences.dataEntry);
    EXPECT_EQ(midi().preferences.dataEntryController, 38);
    EXPECT_EQ(midi().preferences.operatorSelectController, 20);
    EXPECT_EQ(midi().preferences.sendChannel, 16);
    EXPECT_TRUE(midi().preferences.ratioFineTuning);
    // One rebuild for the whole file, not one for each of the 128 assignments.
    EXPECT_EQ(midi().rebuilds, 1);
}

TEST_F(ControllerFileTest, AssignmentsAreUniqueAndWithinTheSlots)
{
    // Controllers 7 and 11 claim the same slot, 5000 and -7 lie outside the slots, and 1093 is a
    // high slot that must still be accepted.
    ASSERT_TRUE(readFile(controllerFile("CC FileV1", 100, {{7, 200}, {11, 200}, {20, 5000}, {21, -7}, {22, 1093}})));
    EXPECT_EQ(midi().assignment[7], 200);
    EXPECT_EQ(midi().assignment[11], -1);  // the lower controller keeps the slot
    EXPECT_EQ(midi().assignment[20], -1);
    EXPECT_EQ(midi().assignment[21], -1);
    EXPECT_EQ(midi().assignment[22], 1093);
    EXPECT_EQ(midi().assignment[0], -1);  // -1 many times stays -1
    EXPECT_EQ(midi().preferences.dataEntryController, 64);
    EXPECT_EQ(midi().preferences.sendChannel, 9);
}

TEST_F(ControllerFileTest, VersionZeroSkipsItsTwoExtraFields)
{
    ASSERT_TRUE(readFile(controllerFile("CC FileV1", 0, {{1, 3}})));
    EXPECT_EQ(midi().assignment[1], 3);
    // The values after the first extra field are the telling ones: they are right only if both
    // sides agree where that field stands.
    EXPECT_EQ(midi().preferences.operatorSelectController, 70);
    EXPECT_EQ(midi().preferences.sendChannel, 9);
    EXPECT_TRUE(midi().preferences.ratioFineTuning);
}

TEST_F(ControllerFileTest, OutOfRangePreferenceNumbersKeepTheCurrentOnes)
{
    ByteWriter w;
    w->writeString("CC FileV1");
    w->writeInt32(100);
    for (int32_t c = 0; c < 128; ++c) w->writeInt32(-1);
    // The fourth, sixth and seventh values are out of range: 128 and -1 as controller numbers, 17
    // as the send channel. The read still succeeds, as a bad number costs that one preference and
    // not the file.
    for (int32_t v : {0, 0, 0, 128, 0, -1, 17, 0}) w->writeInt32(v);
    midi().preferences.dataEntryController = 6;
    midi().preferences.sendChannel = 3;
    ASSERT_TRUE(readFile(w.bytes()));
    EXPECT_EQ(midi().preferences.dataEntryController, 6);
    // Nothing in this test sets this preference, so 9 is the value the fake started with.
    EXPECT_EQ(midi().preferences.operatorSelectController, 9);
    EXPECT_EQ(midi().preferences.sendChannel, 3);
}

TEST_F(ControllerFileTest, PredecessorFilesTranslateAndDropPerCornerParameters)
{
    // The fake translation maps n to slot n + 1: a global slot, one slot of
    // each per-corner group, and a parameter without counterpart.
    auto slotOfGroup = [](int32_t group) {
        // The search starts at 1 because slot n is reached by writing n - 1, and slot 0 would need
        // -1, the mark for no assignment.
        for (int32_t i = 1; i < kAutomationSlotCount; ++i)
            if (automationSlot(i).group == group) return i;
        return -1;
    };
    const int32_t global = slotOfGroup(kGroupGlobal);
    const int32_t sound = slotOfGroup(kGroupSound);
    const int32_t corner = slotOfGroup(kGroupOperatorCorner);
    const int32_t matrix = slotOfGroup(kGroupFMMatrix);
    // Stops the test if a group has no slot, since the -1 from the search would make the checks
    // below meaningless.
    for (int32_t slot : {global, sound, corner, matrix}) ASSERT_GT(slot, 0);
    // The header without "V1" marks a predecessor file, whose numbers are translated. Controller 1
    // stores global - 1 and must come back as `global`; 9999 has no counterpart.
    ASSERT_TRUE(readFile(controllerFile(
        "CC File", 100, {{1, global - 1}, {2, sound - 1}, {3, corner - 1}, {4, matrix - 1}, {5, 9999}})));
    EXPECT_EQ(midi().assignment[1], global);
    EXPECT_EQ(midi().assignment[2], -1);
    EXPECT_EQ(midi().assignment[3], -1);
    EXPECT_EQ(midi().assignment[4], -1);
    EXPECT_EQ(midi().assignment[5], -1);
}

TEST_F(ControllerFileTest, ForeignAndShortFilesChangeNothing)
{
    // A value to lose: if a rejected file were applied even in part, controller 9 would change
    // from 44.
    midi().assignment[9] = 44;
    const std::string good = controllerFile("CC FileV1", 100, {{9, 1}});
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first two are complete files with a wrong header, so the header must match in length and
    // case. Cutting two bytes off the end leaves the last preference half there, so a file must be
    // complete before anything is applied.
    const Case cases[] = {
        {"longer header", controllerFile("CC FileV1x", 100, {{9, 1}})},
        {"lower-case header", controllerFile("cc FileV1", 100, {{9, 1}})},
        {"cut in the assignments", good.substr(0, 100)},
        {"cut in the preferences", good.substr(0, good.size() - 2)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readFile(c.bytes)) << c.what;
        EXPECT_EQ(midi().assignment[9], 44) << c.what;
        EXPECT_EQ(midi().rebuilds, 0) << c.what;
    }
    OrvStream stream(&streamOwner);
    EXPECT_FALSE(stream.readControllerAssignment(pathOf(root / "missing.ovc")));
}

TEST_F(ControllerFileTest, DialogsReportFailuresAndRememberTheFolder)
{
    spit(root / "a" / "wrong.ovc", controllerFile("CC FileV1x", 100, {}));
    spit(root / "b" / "right.ovc", controllerFile("CC FileV1", 100, {{0, 12}}));
    // The answers are used up in this order by the two loads and two saves below.
    dialog.answer(pathOf(root / "a" / "wrong.ovc"));
    dialog.answer(pathOf(root / "b" / "right.ovc"));
    dialog.answer(std::nullopt);  // cancelled save
    dialog.answer(pathOf(root / "no-such-folder" / "x.ovc"));
    {
        OrvStream stream(&streamOwner);
        stream.loadControllerAssignment();
        EXPECT_EQ(boxTexts(), std::vector<std::u16string>{u"Wrong File-Format.\n"});
        stream.loadControllerAssignment();
        EXPECT_EQ(midi().assignment[0], 12);
        stream.saveControllerAssignment();
        stream.saveControllerAssignment();
        // One new message for two saves: the cancelled dialog stays silent and the failed write
        // reports.
        EXPECT_EQ(boxTexts(), (std::vector<std::u16string>{u"Wrong File-Format.\n", u"Error writing!\n"}));
    }
    const auto& shown = dialog.shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].title, u"Load Controller Defines");
    EXPECT_EQ(shown[0].mode, ZV::UIA::FileDialog::ModeOpen);
    EXPECT_EQ(shown[2].title, u"Save Controller Assignment");
    EXPECT_EQ(shown[2].mode, ZV::UIA::FileDialog::ModeSave);
    // Only the successful load moved the folder.
    EXPECT_EQ(shown[1].initialFolder.toString(true), shown[0].initialFolder.toString(true));
    // Holds the path of the chosen file, right.ovc included, and not just its folder; the
    // remembered location is compared with that full path.
    const std::u16string folderB = pathOf(root / "b" / "right.ovc").toString(true);
    EXPECT_EQ(shown[2].initialFolder.toString(true), folderB);
    EXPECT_EQ(shown[3].initialFolder.toString(true), folderB);

    // And across runs, through the settings store.
    OrvStream next(&streamOwner);
    // The first stream went out of scope above, so this one can know the location from the
    // settings store alone. The SysEx location is kept apart and stays unset.
    EXPECT_EQ(next.getLastControllerFolder().toString(true), folderB);
    EXPECT_TRUE(next.getLastSysExFolder().isUnset());
}

}  // namespace
