#pragma once
// OrvMidi: the MIDI side of the instrument.
//
// What it does
//   Every MIDI channel message that reaches the instrument passes
//   handleEvent (called by the engine's render at the event's sample, on
//   the audio thread). The arpeggiator sees the event first; what it does
//   not capture is dispatched by handleMessage: notes go through the
//   velocity curve and the voice-slot choice to the engine, pitch bend,
//   channel pressure and the performance controllers to the edit buffer,
//   program changes to the instrument, and control changes through the
//   chain of learn, data entry, assigned controller, operator select and
//   the fixed functions (pedals, wheel, breath, all notes off).
//
// Voice slots
//   `slots` mirrors the engine's 64 voice records index for index: slot i
//   says which key engine voice i plays and how long it has gone without a
//   start or release (`age`). A note takes a free slot when one exists (a
//   never-used one first) and otherwise steals the oldest sounding slot, the
//   lowest index among equals. The engine keeps the mirror in step: when it
//   moves a voice it calls swapVoiceSlots, when it drops all voices
//   resetVoiceSlots. Only slots below the engine's voice count take part.
//
// Controllers
//   Any controller 0..127 can drive one parameter, named by its host
//   automation index. ccToAutomation and ccNeighbour hold the assignment,
//   automationToCc is derived from them by rebuildControllerTables. With
//   fine ratio tuning an operator's frequency ratio takes three adjacent
//   controllers (coarse, two fine digits). controllerToValue and
//   valueToController convert between 7-bit controller values and parameter
//   values; sendController sends control changes on the send channel.
//
// Threads and the editor
//   Notes and incoming controllers run on the audio thread; assignments,
//   preferences and dumps are changed from the GUI thread. The shared tables
//   and preferences are relaxed atomics, so a value written on one thread
//   is seen whole on the other by the next block. OrvMidi never calls into
//   the editor: what the editor must show (keys down on the on-screen
//   keyboard, the learn indicator, a page to switch to) is left in atomic
//   flags that the editor's periodic refresh reads (keyShown,
//   takeKeyboardChange, takeLearnIndicatorChange, takeRequestedPage). The
//   editor in turn tells OrvMidi which page it shows (setEditorState).

#include <atomic>
#include <cstdint>

#include "AutomationMap.h"
#include "OrvAudioServices.h"
#include "OrvEditBufferServices.h"
#include "OrvMidiServices.h"
#include "ParameterAddress.h"

// A relaxed atomic that reads and writes like the plain value.
template <typename T>
class OrvShared {
public:
    OrvShared(T v = T{}) : value(v) {}
    OrvShared(const OrvShared& o) : value(o.load()) {}
    OrvShared& operator=(const OrvShared& o) {
        store(o.load());
        return *this;
    }
    OrvShared& operator=(T v) {
        store(v);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value.load(std::memory_order_relaxed); }
    void store(T v) { value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// The MIDI preferences exchanged with the preferences dialog and the
// controller-assignment files.
struct OrvMidiPreferences {
    bool velocityModeDx7 = false;
    bool controllerRange100 = false;
    bool controllerButtonEven = false;
    bool dataEntry = false;
    int32_t dataEntryCc = 6;
    bool operatorSelect = false;
    int32_t operatorSelectCc = 9;
    bool sendControllers = true;
    bool learnOffAfterAssign = true;
    int32_t sendChannel = 1;
    bool ratioFineTuning = false;
};

class OrvMidi : public IOrvAudioMidi, public IOrvMidi {
public:
    static constexpr int32_t kSlotCount = 64;
    static constexpr int32_t kControllerCount = 128;
    static constexpr int32_t kSourceMidiInput = 2;
    static constexpr int32_t kSourceProgramChange = 3;
    static constexpr int32_t kFirstOperatorPage = 32;  // pages 32..39: operators A..Z
    static constexpr int32_t kNoPage = -1;

    struct VoiceSlot {
        bool active = false;
        int32_t note = 0;
        int32_t unisonIndex = 0;
        int32_t age = 0;
        bool sustained = false;
        bool sostenuto = false;
    };

    // Reads the preferences from the owner's settings store.
    explicit OrvMidi(IOrvMidiOwner* owner);
    // Stores the numbers of controller 1 and controller 2.
    ~OrvMidi() override;
    OrvMidi(const OrvMidi&) = delete;
    OrvMidi& operator=(const OrvMidi&) = delete;

    // --- notes and channel messages (audio thread)
    void handleEvent(const ZV::AB::MidiEvent& event, int32_t source, int32_t sample) override;
    void playArpeggiatorEvents(int32_t source, int32_t sample) override;
    void handleMessage(const ZV::AB::MidiEvent& event, int32_t source);
    void noteOff(int32_t key);
    void releaseSoundingNotes() override;
    int32_t findNearestHeldKey(int32_t key) override;
    void swapVoiceSlots(int32_t a, int32_t b) override;
    void resetVoiceSlots() override;
    // --- notes from the computer (GUI thread): through the host's input
    void injectMidiEvent(const ZV::AB::MidiEvent& event);
    void injectShortMessage(uint8_t status, uint8_t data1, uint8_t data2);

    // --- controller assignment, learn and output
    // Writes one assignment; controllers outside 0..127 and automation
    // indices other than -1 and 0..1093 are refused. Call
    // rebuildControllerTables afterwards.
    void setControllerAssignment(int32_t controller, int32_t automationIndex);
    int32_t getControllerAssignment(int32_t controller) const;
    int32_t getParameterController(int32_t automationIndex) override;
    int32_t getNeighbourMark(int32_t controller) const;
    void rebuildControllerTables();
    void setLearnMode(bool on);
    bool getLearnMode() const { return learnMode; }
    void setSelectedParameter(const ParameterAddress& address);
    ParameterAddress getSelectedParameter() const;
    float controllerToValue(int32_t controller, float value, int32_t automationIndex);
    int32_t valueToController(int32_t controller, float value, int32_t automationIndex) override;
    // The same by address, also for parameters without automation index.
    float controllerToValue(int32_t controller, float value, const ParameterAddress& address);
    int32_t valueToController(int32_t controller, float value, const ParameterAddress& address);
    // flag: with the fine-ratio neighbours.
    void sendController(int32_t controller, int32_t value, int32_t withNeighbours) override;
    // flag: operator-relative controllers only.
    void dumpControllers(int32_t operatorRelativeOnly) override;

    // --- preferences
    void setPreferences(const OrvMidiPreferences& p);
    OrvMidiPreferences getPreferences() const;
    bool incrementalModeOn() const { return incrementalMode; }
    bool isDataEntryOn() const override { return dataEntry; }
    int32_t getDataEntryController() const override { return dataEntryCc; }
    bool isUseOperatorAOn() const override { return operatorSelect; }

    // --- what the editor reads and tells (GUI thread)
    // The editor's state: open or not, the page it shows, pages hidden.
    void setEditorState(bool open, int32_t page, bool pagesHidden);
    bool keyShown(int32_t key) const;
    // True once after the keys shown changed.
    bool takeKeyboardChange();
    // True once after learn was switched off by an incoming controller;
    // the editor then lowers its learn indicator.
    bool takeLearnIndicatorChange();
    // The page an operator-select controller asked for, or kNoPage.
    int32_t takeRequestedPage();

    // --- state, readable for the editor and tests
    const VoiceSlot& slot(int32_t i) const { return slots[i]; }
    int32_t getHeldVelocity(int32_t key) const { return heldVelocity[key]; }
    bool isSustainDown() const { return sustainDown; }
    int32_t getController1Cc() const { return controller1Cc; }
    int32_t getController2Cc() const { return controller2Cc; }
    int32_t getSelectedOperator() const { return selectedOperator; }
    // Counts down on the GUI's refresh; set to 3 by incoming messages.
    OrvShared<int32_t> midiActivity{0};

private:
    IOrvMidiOwner* owner = nullptr;
    VoiceSlot slots[kSlotCount] = {};
    int32_t heldVelocity[128] = {};
    bool sustainDown = false;
    OrvShared<int32_t> controller1Cc{4};
    OrvShared<int32_t> controller2Cc{11};
    OrvShared<bool> learnMode{false};
    // Written on the GUI thread, read on the audio thread: a sequence
    // counter marks a write in progress so a reader never mixes two.
    OrvShared<int32_t> selectedFields[5] = {kGroupNone, -1, -1, 0, -1};
    std::atomic<uint32_t> selectedSequence{0};
    OrvShared<int32_t> ccToAutomation[kControllerCount];
    OrvShared<int32_t> ccNeighbour[kControllerCount];
    OrvShared<int32_t> automationToCc[kAutomationSlotCount];
    // Preferences.
    OrvShared<bool> velocityModeDx7{false};
    OrvShared<bool> controllerRange100{false};
    OrvShared<bool> controllerButtonEven{false};
    OrvShared<bool> dataEntry{false};
    OrvShared<bool> operatorSelect{false};
    OrvShared<bool> sendControllers{true};
    OrvShared<bool> learnOffAfterAssign{true};
    OrvShared<bool> incrementalMode{false};
    OrvShared<bool> ratioFineTuning{false};
    OrvShared<int32_t> operatorSelectCc{0};
    OrvShared<int32_t> dataEntryCc{6};
    OrvShared<int32_t> sendChannel{1};
    OrvShared<int32_t> selectedOperator{0};
    // Editor hand-over.
    OrvShared<bool> editorOpen{false};
    OrvShared<int32_t> editorPage{kNoPage};
    OrvShared<bool> editorPagesHidden{false};
    std::atomic<uint8_t> keysDown[128] = {};
    std::atomic<bool> keyboardChanged{false};
    std::atomic<bool> learnIndicatorChanged{false};
    std::atomic<int32_t> requestedPage{kNoPage};

    static bool isController(int32_t c) { return c >= 0 && c < kControllerCount; }
    static bool isAutomationIndex(int32_t a) { return a >= 0 && a < kAutomationSlotCount; }
    IOrvMidiEngine* engine() const;
    IOrvMidiEditBuffer* editBuffer() const;
    void readPreferences();
    void showKey(int32_t key, bool down);
    void clearKeys();
    void ageSlots(int32_t n);
    // Gives slot i to `key` as unison voice `unisonIndex`; ages the others.
    void occupySlot(int32_t i, int32_t key, int32_t unisonIndex, int32_t n);
    void noteOn(int32_t key, int32_t velocity);
    void releaseSlot(int32_t i, int32_t n, bool showRelease);
    void controlChange(int32_t c, int32_t v, int32_t source);
    bool learnController(int32_t c);
    void switchLearnOff();
    // Clears controller c's assignment and its fine-neighbour mark.
    void unassign(int32_t c);
    void applyController(int32_t c, int32_t v, int32_t automationIndex, int32_t source);
    int32_t operatorRelativeTarget(int32_t automationIndex);
    int32_t currentOperator(bool& known);
    void fixedController(int32_t c, int32_t v);
    void sendMessage(int32_t controller, int32_t value);
    bool outputAllowed() const;
    float currentValue(int32_t automationIndex);
    float currentValueAt(const ParameterAddress& address);
    bool isRatio(int32_t automationIndex) const;
    float fineRatioValue(int32_t c, float v, const ParameterAddress& address);
    int32_t fineRatioController(int32_t c, const ParameterAddress& address);
};
