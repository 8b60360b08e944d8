// Controller value mapping, assignments with learn, fine ratio tuning,
// operator-relative controllers, controller output and the preferences.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "MidiFakes.h"
#include "OrvMidiLinks.h"
#include "registry/RegistryStore.h"

namespace {

// Address of a corner parameter of one operator, where op 0 is operator A. The tests use row 34
// for the level, 35 for the waveform, 36 for the ratio and 37 for the frequency offset.
ParameterAddress corner(int32_t row, int32_t op) { return {kGroupOperatorCorner, row, op, 0, 0}; }
// Gives the automation index of a parameter that must have one. A negative index fails the test
// but is still returned.
int32_t slotOf(const ParameterAddress& p) {
    const int32_t a = p.toAutomationIndex();
    EXPECT_GE(a, 0);
    return a;
}
// Addresses are kept here and not automation indices, since the automation table is built in
// SetUpTestSuite, after these constants are initialised.
const ParameterAddress kMasterVolume{kGroupGlobal, 12, 0, 0, -1};  // 0..100
const ParameterAddress kPanCell{kGroupFMMatrix, 0, kMatrixPan, 0, 0};  // -99..100
const ParameterAddress kKeySync{kGroupOperator, 4, 0, 0, -1};  // a switch
const ParameterAddress kEnvelopeTime{kGroupEnvelope, 0, 0, 3, -1};  // no automation slot

}  // namespace

// Adds shortcuts for changing preferences, assigning controllers and setting parameter values
// behind OrvMidi's back.
class ControllerTest : public MidiTest {
protected:
    // Changes a copy and hands it to setPreferences, so the effects of a change take place as
    // well. The plain function pointer accepts only lambdas without captures.
    void prefs(void (*edit)(OrvMidiPreferences&)) {
        OrvMidiPreferences p = midi->getPreferences();
        edit(p);
        midi->setPreferences(p);
    }
    // getControllerAssignment shows a new assignment without a rebuild. The tables are rebuilt
    // here too, since the tests go on to send messages and ask for derived entries.
    void assign(int32_t c, int32_t a) {
        midi->setControllerAssignment(c, a);
        midi->rebuildControllerTables();
    }
    // A reference straight into the fake edit buffer. Writing through it adds nothing to the
    // recorded sets.
    float& value(const ParameterAddress& p) { return owner.editBuffer.values[slotOf(p)]; }
};

TEST_F(ControllerTest, ControllerValuesToParameterValues) {
    struct Case {
        const char* what;
        bool range100;
        ParameterAddress p;
        float cc;
        float expected;
    };
    // An ordinary range is linear over 127, so 64 gives 64 / 127 x 100 = 50.3937. A bipolar range
    // puts 0 at 64, with 63 steps above it. With range 100 on, the bipolar reading is one straight
    // line instead: -99 + 199 x 50 / 100 = 0.5. The frequency offset has its zero at 32.
    const Case cases[] = {
        {"0..100 at 127", false, kMasterVolume, 127, 100.0f},
        {"0..100 at 64", false, kMasterVolume, 64, 50.3937f},
        {"0..100 at 0", false, kMasterVolume, 0, 0.0f},
        {"range 100: 100 spans the range", true, kMasterVolume, 100, 100.0f},
        {"bipolar at 64", false, kPanCell, 64, 0.0f},
        {"bipolar at 127", false, kPanCell, 127, 100.0f},
        {"bipolar at 0", false, kPanCell, 0, -99.0f},
        {"bipolar at 96", false, kPanCell, 96, 51.0f},  // round(32 / 63 x 100)
        {"range 100 reads bipolar linearly", true, kPanCell, 50, 0.5f},
        {"frequency offset at 32", false, corner(37, 0), 32, 0.0f},
        {"frequency offset at 127", false, corner(37, 0), 127, 10055.63f},
        {"frequency offset at 0", false, corner(37, 0), 0, -998.87f},
        {"ratio at 3", false, corner(36, 0), 3, 1.5f},
        {"waveform number", false, corner(35, 2), 40, 31.0f},
        {"envelope time at 0", false, kEnvelopeTime, 0, 0.3699f},
        {"envelope time at 127", false, kEnvelopeTime, 127, 30000.0f},
        {"envelope level", false, ParameterAddress{kGroupEnvelope, 1, 2, 0, -1}, 127, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting is read when the OrvMidi is constructed, so it is stored first and make
        // follows.
        owner.settings.stored["Pref Controller Range 100"] = c.range100;
        make();
        // The tolerance has a relative and a fixed part. At 30000 it is about 3, and where 0 is
        // expected the fixed 0.001 still leaves room for rounding.
        EXPECT_NEAR(midi->controllerToValue(7, c.cc, c.p), c.expected, std::fabs(c.expected) * 1e-4f + 1e-3f);
    }
}

TEST_F(ControllerTest, ParameterValuesToControllerValues) {
    struct Case {
        const char* what;
        bool range100;
        ParameterAddress p;
        float x;
        int expected;
    };
    // The opposite direction. 50 gives 50 x 1.27 = 63.5, which rounds to the even 64. With range
    // 100 on, a bipolar 0 goes out as 64 although 50 is read as 0.5, so the two directions are not
    // inverses in that mode. The 153 in the last case passes the data byte limit, which
    // sendController applies later.
    const Case cases[] = {
        {"0..100 at 50 (63.5 to even)", false, kMasterVolume, 50, 64},
        {"0..100 at 100", false, kMasterVolume, 100, 127},
        {"range 100 at 37", true, kMasterVolume, 37, 37},
        {"bipolar 0", false, kPanCell, 0, 64},
        {"bipolar 100", false, kPanCell, 100, 127},
        {"bipolar -99", false, kPanCell, -99, 0},
        {"range 100 sends bipolar centred", true, kPanCell, 0, 64},
        {"frequency offset 0", false, corner(37, 0), 0, 32},
        {"frequency offset top", false, corner(37, 0), 9999, 127},
        {"frequency offset bottom", false, corner(37, 0), -999, 0},
        {"ratio 1", false, corner(36, 0), 1.0f, 2},
        {"ratio 64", false, corner(36, 0), 64.0f, 127},
        {"envelope time 30000", false, kEnvelopeTime, 30000, 127},
        {"envelope time past 30000 is not limited here", false, kEnvelopeTime, 60000, 153},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.settings.stored["Pref Controller Range 100"] = c.range100;
        make();
        EXPECT_EQ(midi->valueToController(7, c.x, c.p), c.expected);
    }
}

TEST_F(ControllerTest, AssignedControllerSetsItsParameterUnlessTheValueIsUnchanged) {
    const int32_t a = slotOf(kMasterVolume);
    assign(7, a);
    EXPECT_EQ(midi->getParameterController(a), 7);
    value(kMasterVolume) = 50;  // sent as 64
    // The parameter at 50 already corresponds to controller value 64, so nothing is set. Otherwise
    // the value would drift from 50 to 50.39 just because the controller repeated its position.
    cc(7, 64);
    EXPECT_TRUE(owner.editBuffer.sets.empty());
    cc(7, 127);
    ASSERT_EQ(owner.editBuffer.sets.size(), 1u);
    EXPECT_EQ(owner.editBuffer.sets[0].index, a);
    EXPECT_FLOAT_EQ(owner.editBuffer.sets[0].value, 100.0f);
    EXPECT_EQ(owner.editBuffer.sets[0].source, 2);
}

TEST_F(ControllerTest, FixedFunctionsStayWithAnAssignment) {
    assign(64, slotOf(kMasterVolume));
    on(60);
    // This one message does two jobs: it holds the note past its note off and sets the assigned
    // parameter once.
    cc(64, 127);
    off(60);
    EXPECT_TRUE(owner.engine.released.empty());  // still the sustain pedal
    EXPECT_EQ(owner.editBuffer.sets.size(), 1u);
}

TEST_F(ControllerTest, AssignmentsRefuseOutOfRangeControllersAndSlots) {
    // Each pair has one bad half: a controller below 0 or above 127, or a slot that is past the
    // table or below -1. A slot of -1 is not among them, because it means no assignment and is
    // used further down to remove one.
    for (auto [c, a] : {std::pair{-1, 5}, {128, 5}, {3, kAutomationSlotCount}, {3, -2}, {3, 1 << 30}}) {
        midi->setControllerAssignment(c, a);
        midi->rebuildControllerTables();
        EXPECT_EQ(midi->getControllerAssignment(3), -1);
    }
    midi->setControllerAssignment(3, 5);
    EXPECT_EQ(midi->getControllerAssignment(3), 5);
    midi->setControllerAssignment(3, -1);
    EXPECT_EQ(midi->getControllerAssignment(3), -1);
    // The lookups answer -1 for numbers outside their range as well.
    EXPECT_EQ(midi->getParameterController(kAutomationSlotCount), -1);
    EXPECT_EQ(midi->getControllerAssignment(200), -1);
}

TEST_F(ControllerTest, LearnMovesAnAssignmentAndSendsTheValueOnTheNewController) {
    const int32_t a = slotOf(kMasterVolume);
    assign(5, a);
    value(kMasterVolume) = 50;
    midi->setSelectedParameter(kMasterVolume);
    midi->setLearnMode(true);
    // If this message were applied, its value 0 would set the volume to 0. It only names the new
    // controller, and the empty list of sets below confirms that.
    cc(9, 0);
    EXPECT_EQ(midi->getControllerAssignment(9), a);
    EXPECT_EQ(midi->getControllerAssignment(5), -1);
    EXPECT_EQ(midi->getParameterController(a), 9);
    // The parameter's present value 50 goes out as 64 on controller 9, so the device takes over
    // the parameter's position and not the other way round.
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{9, 64}}));
    EXPECT_EQ(owner.host.sent[0].midi.status, 0xB0);
    EXPECT_TRUE(owner.editBuffer.sets.empty());  // the learning message is not applied
    EXPECT_FALSE(midi->getLearnMode());          // learn ends after one assignment
    EXPECT_TRUE(midi->takeLearnIndicatorChange());
    EXPECT_GE(owner.editBuffer.controllerListFlags, 1);

    // Moving the controller that already carries the parameter falls through.
    midi->setLearnMode(true);
    owner.host.sent.clear();
    // Learn mode is on again, but controller 9 already carries the selected parameter. There is
    // nothing to move or send, and the message sets the parameter as usual.
    cc(9, 127);
    EXPECT_TRUE(owner.host.sent.empty());
    ASSERT_EQ(owner.editBuffer.sets.size(), 1u);
    EXPECT_FLOAT_EQ(owner.editBuffer.sets[0].value, 100.0f);
}

TEST_F(ControllerTest, LearnOntoControllerOneAndParametersWithoutSlot) {
    midi->setLearnMode(true);
    // This address stands for performance controller 1. Learning onto it changes which controller
    // number plays that role and makes no entry in the assignment table.
    midi->setSelectedParameter({kGroupController, 4, 0, 0, -1});
    cc(21, 5);
    EXPECT_EQ(midi->getController1Cc(), 21);
    EXPECT_TRUE(owner.editBuffer.realtimeSet.empty());  // the message ends there

    midi->setLearnMode(true);
    midi->setSelectedParameter(kEnvelopeTime);  // no automation slot
    cc(22, 5);
    // Without an automation slot there is nothing to assign, so the controller stays free and no
    // value is sent.
    EXPECT_EQ(midi->getControllerAssignment(22), -1);
    EXPECT_TRUE(owner.host.sent.empty());

    midi->setLearnMode(true);
    midi->setSelectedParameter({kGroupGlobal, 9999, 0, 0, -1});  // unknown: nothing changes
    cc(23, 5);
    // An unknown address does not use up the learn, which stays on for the next attempt.
    EXPECT_TRUE(midi->getLearnMode());
}

TEST_F(ControllerTest, FineRatioTuningSpreadsARatioOverThreeControllers) {
    prefs([](OrvMidiPreferences& p) { p.ratioFineTuning = true; });
    const ParameterAddress ratio = corner(36, 0);
    const int32_t a = slotOf(ratio);
    // Assigning controller 20 also claims the two above it. The marks 1 and 2 tell how far each
    // neighbour lies from the controller that was assigned.
    assign(20, a);
    EXPECT_EQ(midi->getControllerAssignment(21), a);
    EXPECT_EQ(midi->getControllerAssignment(22), a);
    EXPECT_EQ(midi->getNeighbourMark(21), 1);
    EXPECT_EQ(midi->getNeighbourMark(22), 2);

    value(ratio) = 1.5f;
    midi->sendController(20, midi->valueToController(20, 1.5f, a), 1);
    // The ratio 1.5 is split into a coarse 1, sent as 2 on controller 20, and a fraction of 0.5,
    // sent as 64 / 128 on controller 21. Nothing remains for controller 22.
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{20, 2}, {21, 64}, {22, 0}}));

    // Controller 21 replaces only the fraction: 32 / 128 = 0.25 on top of the coarse 1.
    EXPECT_FLOAT_EQ(midi->controllerToValue(21, 32, a), 1.25f);
    // The coarse number fits half the controller value, rounded to even: 65 gives 32.5 and so 32,
    // 3 gives 1.5 and so 2, and 2 gives 1. The fraction 0.5 of the stored ratio is added to each.
    EXPECT_FLOAT_EQ(midi->controllerToValue(20, 65, a), 32.5f);  // coarse 32, fine digits kept
    EXPECT_FLOAT_EQ(midi->controllerToValue(20, 3, a), 2.5f);
    EXPECT_FLOAT_EQ(midi->controllerToValue(20, 2, a), 1.5f);    // the same digit: unchanged

    owner.host.sent.clear();
    // 127 gives a coarse 64, and the old fraction makes 64.5. As the ratio ends at 64, this
    // conversion also sends 0 on both fine controllers, so that they show no leftover fraction.
    EXPECT_FLOAT_EQ(midi->controllerToValue(20, 127, a), 64.5f);  // limited by the edit buffer
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{21, 0}, {22, 0}}));
    value(ratio) = 64.0f;
    owner.host.sent.clear();
    midi->controllerToValue(20, 127, a);
    EXPECT_TRUE(owner.host.sent.empty());  // already at the top

    // Learning another parameter onto a neighbour frees all three.
    midi->setSelectedParameter(kMasterVolume);
    midi->setLearnMode(true);
    // The three controllers hold parts of one ratio, so controllers 20 and 22 cannot keep theirs
    // once 21 carries something else.
    cc(21, 0);
    EXPECT_EQ(midi->getControllerAssignment(21), slotOf(kMasterVolume));
    EXPECT_EQ(midi->getControllerAssignment(20), -1);
    EXPECT_EQ(midi->getControllerAssignment(22), -1);

    // Switching fine tuning off removes the neighbours at once.
    assign(40, a);
    EXPECT_EQ(midi->getControllerAssignment(41), a);
    // setPreferences does this by itself; no call to rebuildControllerTables follows here.
    prefs([](OrvMidiPreferences& p) { p.ratioFineTuning = false; });
    EXPECT_EQ(midi->getControllerAssignment(41), -1);
    EXPECT_EQ(midi->getControllerAssignment(40), a);
}

TEST_F(ControllerTest, RelativeControllersInIncrementalMode) {
    // Incremental mode is read at construction, so the object is built again after storing it.
    owner.settings.stored["Pref Incremental Mode"] = 1;
    make();
    value(kMasterVolume) = 50;  // controller value 64
    const int32_t a = slotOf(kMasterVolume);
    // In this mode 64 means no movement. 66 is two above it, so the position goes from 64 to 66
    // and the value from 50 to about 51.97. A 0 is 64 steps down, which ends exactly at the
    // bottom.
    EXPECT_NEAR(midi->controllerToValue(10, 66, a), 100.0f * 66 / 127, 1e-3);  // two steps up
    EXPECT_NEAR(midi->controllerToValue(10, 0, a), 0.0f, 1e-6);
    // Controllers 4 and 5 of every 8 are buttons at 0 and 127.
    EXPECT_FLOAT_EQ(midi->controllerToValue(12, 0, a), 50.0f);
    value(kKeySync) = 1.0f;
    // A press flips a switch parameter: 1 becomes 0, and 0 becomes 1 below.
    EXPECT_FLOAT_EQ(midi->controllerToValue(12, 127, slotOf(kKeySync)), 0.0f);
    value(kKeySync) = 0.0f;
    EXPECT_FLOAT_EQ(midi->controllerToValue(12, 127, slotOf(kKeySync)), 1.0f);
}

TEST_F(ControllerTest, OperatorSelectAndOperatorRelativeControllers) {
    prefs([](OrvMidiPreferences& p) { p.operatorSelect = true; });
    const ParameterAddress levelA = corner(34, 0), levelC = corner(34, 2), levelD = corner(34, 3);
    assign(30, slotOf(levelA));

    // The 128 values are shared among eight operators in bands of 16, so 40 falls into the third
    // band.
    cc(9, 40);  // operator C
    EXPECT_EQ(midi->getSelectedOperator(), 2);
    EXPECT_EQ(midi->takeRequestedPage(), OrvMidi::kNoPage);  // no editor open
    // The assignment names operator A's level, yet the message reaches the same parameter of
    // operator C, the selected one.
    cc(30, 127);
    ASSERT_EQ(owner.editBuffer.sets.size(), 1u);
    EXPECT_EQ(owner.editBuffer.sets[0].index, slotOf(levelC));

    // The editor on operator D's page: the controller drives D, and D's level
    // goes out on it in a dump.
    midi->setEditorState(true, OrvMidi::kFirstOperatorPage + 3, false);
    cc(30, 127);
    ASSERT_EQ(owner.editBuffer.sets.size(), 2u);
    EXPECT_EQ(owner.editBuffer.sets[1].index, slotOf(levelD));
    value(levelD) = 100;
    midi->dumpControllers(1);
    // Level 100 of operator D goes out as 127 on controller 30. The operator itself follows on
    // controller 9 as 56, the middle of the fourth band: 3 x 16 + 8.
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{30, 127}, {9, 56}}));

    // Operator select with an open editor asks for the operator's page.
    cc(9, 0);
    EXPECT_EQ(midi->takeRequestedPage(), OrvMidi::kFirstOperatorPage);
    // Taking the request clears it, so the editor is asked to change pages just once.
    EXPECT_EQ(midi->takeRequestedPage(), OrvMidi::kNoPage);

    // Another page: the assignment acts as it stands.
    midi->setEditorState(true, 20, false);
    cc(30, 64);
    EXPECT_EQ(owner.editBuffer.sets.back().index, slotOf(levelA));
}

TEST_F(ControllerTest, IncrementalOperatorSelectWraps) {
    owner.settings.stored["Pref Incremental Mode"] = 1;
    owner.settings.stored["Pref Use OpA"] = 1;
    make();
    cc(9, 64);
    EXPECT_EQ(midi->getSelectedOperator(), 7);
    // One step up from operator 7, the last, leads round to operator 0.
    cc(9, 65);
    EXPECT_EQ(midi->getSelectedOperator(), 0);
}

TEST_F(ControllerTest, OutputIsGatedAndDataBytesStayBelow128) {
    // Channel 10 is carried as 9 in the low half of the status byte, hence the 0xB9 below.
    prefs([](OrvMidiPreferences& p) { p.sendChannel = 10; });
    // Values are limited to the data byte range, 200 to 127 and -5 to 0. A controller number out
    // of range is dropped instead, so three calls leave two messages.
    midi->sendController(7, 200, 0);
    midi->sendController(8, -5, 0);
    midi->sendController(128, 1, 0);
    ASSERT_EQ(owner.host.sent.size(), 2u);
    for (const auto& e : owner.host.sent) {
        EXPECT_EQ(e.midi.status, 0xB9);
        EXPECT_EQ(e.midi.port, -1);
        EXPECT_EQ(e.kind, 1u);
        EXPECT_LT(e.midi.data2, 128);
    }
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{7, 127}, {8, 0}}));

    // Suppression by the owner and the output preference each stop a message on their own. The
    // count stays at 2 after both attempts.
    owner.suppressed = true;
    midi->sendController(7, 1, 0);
    owner.suppressed = false;
    prefs([](OrvMidiPreferences& p) { p.sendControllers = false; });
    midi->sendController(7, 1, 0);
    EXPECT_EQ(owner.host.sent.size(), 2u);
}

TEST_F(ControllerTest, DataEntryDrivesAndReportsTheSelectedParameter) {
    prefs([](OrvMidiPreferences& p) { p.dataEntry = true; });
    value(kMasterVolume) = 100;
    // With data entry on, selecting a parameter sends its value on controller 6, so the device
    // starts from the right position.
    midi->setSelectedParameter(kMasterVolume);
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{6, 127}}));
    cc(6, 0);
    ASSERT_EQ(owner.editBuffer.sets.size(), 1u);
    EXPECT_EQ(owner.editBuffer.sets[0].index, slotOf(kMasterVolume));
    EXPECT_FLOAT_EQ(owner.editBuffer.sets[0].value, 0.0f);
}

TEST_F(ControllerTest, FullDumpSendsEveryAssignedController) {
    assign(3, slotOf(kMasterVolume));
    assign(70, slotOf(kPanCell));
    value(kMasterVolume) = 100;
    value(kPanCell) = -99;
    // Argument 1 restricts the dump to what depends on the operator. Neither assignment is sent
    // this way, while argument 0 sends both in ascending controller order.
    midi->dumpControllers(1);  // operator-relative only, with operator select off
    EXPECT_TRUE(owner.host.sent.empty());
    midi->dumpControllers(0);
    EXPECT_EQ(owner.host.controllers(), (std::vector<std::pair<int, int>>{{3, 127}, {70, 0}}));
}

TEST_F(ControllerTest, PreferencesFromTheSettingsStore) {
    // Defaults with nothing stored.
    OrvMidiPreferences p = midi->getPreferences();
    EXPECT_TRUE(p.sendControllers);
    EXPECT_EQ(p.sendChannel, 1);
    EXPECT_TRUE(p.learnOffAfterAssign);
    EXPECT_EQ(p.dataEntryCc, 6);
    EXPECT_EQ(p.operatorSelectCc, 9);
    EXPECT_FALSE(p.dataEntry || p.operatorSelect || p.velocityModeDx7 || p.ratioFineTuning);
    EXPECT_EQ(midi->getController1Cc(), 4);
    EXPECT_EQ(midi->getController2Cc(), 11);

    struct Case {
        const char* name;
        uint32_t stored;
        bool (*check)(const OrvMidi&);
    };
    // A stored number outside its range gives the default: channels run from 1 to 16, controllers
    // from 0 to 127, and a switch accepts just 0 or 1. The performance controllers are reduced to
    // their low byte first, so 0x105 becomes 5, while 200 is still too large and gives 11.
    const Case cases[] = {
        {"Pref Send MIDI Channel", 17, [](const OrvMidi& m) { return m.getPreferences().sendChannel == 1; }},
        {"Pref Send MIDI Channel", 0, [](const OrvMidi& m) { return m.getPreferences().sendChannel == 1; }},
        {"Pref Send MIDI Channel", 16, [](const OrvMidi& m) { return m.getPreferences().sendChannel == 16; }},
        {"Pref Velocity Mode DX7", 2, [](const OrvMidi& m) { return !m.getPreferences().velocityModeDx7; }},
        {"Pref Dump Ctrls", 2, [](const OrvMidi& m) { return m.getPreferences().sendControllers; }},
        {"Pref Dump Ctrls", 0, [](const OrvMidi& m) { return !m.getPreferences().sendControllers; }},
        {"Pref MIDI Learn Off", 0, [](const OrvMidi& m) { return !m.getPreferences().learnOffAfterAssign; }},
        {"Pref Op Select Ctrl", 128, [](const OrvMidi& m) { return m.getPreferences().operatorSelectCc == 9; }},
        {"Pref Data Entry Ctrl", 0xFFFFFFFF, [](const OrvMidi& m) { return m.getPreferences().dataEntryCc == 6; }},
        {"Controller1", 0x105, [](const OrvMidi& m) { return m.getController1Cc() == 5; }},  // low byte
        {"Controller2", 200, [](const OrvMidi& m) { return m.getController2Cc() == 11; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        // If the old object lived until make, it would store its own numbers over the case being
        // tested. The 0x105 for Controller1, for one, would be replaced by 4.
        midi.reset();  // its destructor stores the controller numbers
        owner.settings.stored.clear();
        owner.settings.stored[c.name] = c.stored;
        make();
        EXPECT_TRUE(c.check(*midi));
    }

    // A plug-in reads its own output switch.
    midi.reset();
    owner.settings.stored.clear();
    // Only the plug-in's name is stored. Were the standalone name read instead, its default would
    // leave the output on and the check below would fail.
    owner.settings.stored["Pref Dump Ctrls PlugIn"] = 0;
    owner.standalone = false;
    make();
    EXPECT_FALSE(midi->getPreferences().sendControllers);

    // setPreferences ignores out-of-range numbers.
    OrvMidiPreferences q = midi->getPreferences();
    q.sendChannel = 17;
    q.dataEntryCc = 300;
    midi->setPreferences(q);
    EXPECT_EQ(midi->getPreferences().sendChannel, 1);
    EXPECT_EQ(midi->getPreferences().dataEntryCc, 6);
}

TEST_F(ControllerTest, DestructionStoresTheLearnedPerformanceControllers) {
    midi->setSelectedParameter({kGroupController, 4, 0, 0, -1});
    midi->setLearnMode(true);
    cc(7, 1);
    // The destructor does the storing. Controller2 is written too, although it still has its
    // default of 11.
    midi.reset();
    EXPECT_EQ(owner.settings.stored["Controller1"], 7u);
    EXPECT_EQ(owner.settings.stored["Controller2"], 11u);
}

TEST(OrvMidiRegistry, PreferencesComeFromAndGoToTheSettingsStore) {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("ORV_TEST_TMP");
    // The random suffix gives each run its own directory, so runs at the same time do not share
    // stored settings. An empty variable is treated like an unset one.
    const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("midi-settings-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    // The roots are set before the product is opened, so that the test's settings live below the
    // temporary directory.
    ZV::Platform::Registry::setRoots((root / "user").string(), (root / "machine").string());
    ASSERT_TRUE(ZV::GP::Registry::openProduct("Orv"));
    ZV::GP::Registry::setUInt("Pref Send MIDI Channel", 5, ZV::GP::Registry::scopeUser);

    // Only the settings are real here. The engine, edit buffer and host remain the fakes inherited
    // from FakeOwner.
    struct Owner : FakeOwner {
        OrvMidiRegistrySettings registry;
        IOrvMidiSettings* getSettings() override { return &registry; }
    } owner;
    {
        // The enclosing block ends this object's life before the registry is read, since the
        // controller numbers are written by its destructor.
        OrvMidi midi(&owner);
        EXPECT_EQ(midi.getPreferences().sendChannel, 5);
        // Row 5 stands for performance controller 2, so the message that follows makes controller
        // 33 play that role.
        midi.setSelectedParameter({kGroupController, 5, 0, 0, -1});
        midi.setLearnMode(true);
        midi.handleMessage(ZV::AB::MidiEvent::shortMessage(0, 0xB0, 33, 1), 2);
    }
    uint32_t stored = 0;
    // The default passed here is 0, so a result of 33 can only come from the store.
    EXPECT_TRUE(ZV::GP::Registry::getUInt("Controller2", 0, stored, ZV::GP::Registry::scopeUserOrMachine));
    EXPECT_EQ(stored, 33u);
    // The registry is closed before its directory is deleted.
    ZV::GP::Registry::close();
    fs::remove_all(root);
}
