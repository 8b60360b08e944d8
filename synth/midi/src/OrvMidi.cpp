// OrvMidi: construction and destruction, the MIDI preferences, the
// hand-over to the editor and the injection of notes from the computer.

#include "OrvMidi.h"

namespace {

// Settings store values of the MIDI preferences.
constexpr const char* kVelocityModeDx7 = "Pref Velocity Mode DX7";
constexpr const char* kControllerRange100 = "Pref Controller Range 100";
constexpr const char* kControllerButtonEven = "Pref Controller Button Even";
constexpr const char* kDataEntry = "Pref Data Entry";
constexpr const char* kDataEntryCtrl = "Pref Data Entry Ctrl";
constexpr const char* kUseOpA = "Pref Use OpA";
constexpr const char* kOpSelectCtrl = "Pref Op Select Ctrl";
constexpr const char* kDumpCtrls = "Pref Dump Ctrls";
constexpr const char* kDumpCtrlsPlugIn = "Pref Dump Ctrls PlugIn";
constexpr const char* kSendChannel = "Pref Send MIDI Channel";
constexpr const char* kRatioFineTuning = "Pref Ratio Fine Tuning";
constexpr const char* kIncrementalMode = "Pref Incremental Mode";
constexpr const char* kLearnOff = "Pref MIDI Learn Off";
constexpr const char* kController1 = "Controller1";
constexpr const char* kController2 = "Controller2";

}  // namespace

// Works without an owner: readPreferences then finds no settings store and every preference takes
// its default.
OrvMidi::OrvMidi(IOrvMidiOwner* ownerIn) : owner(ownerIn) {
    for (int32_t c = 0; c < kControllerCount; ++c) {
        // -1 means no assignment in both directions; 0 can't serve for that, because it is itself
        // a usable index in either table.
        ccToAutomation[c] = -1;
        ccNeighbour[c] = 0;
    }
    for (auto& a : automationToCc) a = -1;
    readPreferences();
}

// Writes back only the numbers of controllers 1 and 2, which readPreferences picks up in the next
// instance. The owner and its settings store must therefore outlive this object.
OrvMidi::~OrvMidi() {
    IOrvMidiSettings* settings = owner ? owner->getSettings() : nullptr;
    if (!settings) return;
    settings->setUInt(kController1, static_cast<uint32_t>(controller1Cc.load()));
    settings->setUInt(kController2, static_cast<uint32_t>(controller2Cc.load()));
}

void OrvMidi::readPreferences() {
    IOrvMidiSettings* settings = owner ? owner->getSettings() : nullptr;
    // v starts at the default, so a null store gives the same result as a missing entry.
    auto get = [&](const char* name, uint32_t def) {
        uint32_t v = def;
        if (settings) settings->getUInt(name, def, v);
        return v;
    };
    // Keeps the low byte and falls back to the default above 127. A stored 260 becomes 4, 200
    // gives the default, and a -1 stored as unsigned becomes 255 and so the default too.
    auto controllerNumber = [&](const char* name, uint32_t def) {
        const uint32_t low = get(name, def) & 0xFFu;
        return static_cast<int32_t>(low > 127 ? def : low);
    };
    controller1Cc = controllerNumber(kController1, 4);
    controller2Cc = controllerNumber(kController2, 11);

    // For switches that are off by default only an exact 1 turns them on; a stored 2 reads as off.
    // The two that default to on, sendControllers and learnOffAfterAssign, accept any nonzero
    // value.
    velocityModeDx7 = get(kVelocityModeDx7, 0) == 1;
    controllerRange100 = get(kControllerRange100, 0) == 1;
    controllerButtonEven = get(kControllerButtonEven, 0) == 1;
    dataEntry = get(kDataEntry, 0) == 1;
    // Not masked like controllers 1 and 2: the whole stored number has to pass isController,
    // otherwise 6 is used.
    const int32_t dataCc = static_cast<int32_t>(get(kDataEntryCtrl, 6));
    dataEntryCc = isController(dataCc) ? dataCc : 6;
    operatorSelect = get(kUseOpA, 0) == 1;
    const int32_t opCc = static_cast<int32_t>(get(kOpSelectCtrl, 9));
    operatorSelectCc = isController(opCc) ? opCc : 9;
    const bool standalone = owner && owner->isStandalone();
    // The standalone program and the plug-in read separate entries, so each keeps its own choice.
    sendControllers = get(standalone ? kDumpCtrls : kDumpCtrlsPlugIn, 1) != 0;
    const int32_t channel = static_cast<int32_t>(get(kSendChannel, 1));
    sendChannel = channel >= 1 && channel <= 16 ? channel : 1;
    ratioFineTuning = get(kRatioFineTuning, 0) == 1;
    incrementalMode = get(kIncrementalMode, 0) == 1;
    learnOffAfterAssign = get(kLearnOff, 1) != 0;
}

// Unlike readPreferences, a number out of range here leaves the current value in place instead of
// restoring the default: sendChannel 0 or 17 changes nothing. Nothing is written to the settings
// store.
void OrvMidi::setPreferences(const OrvMidiPreferences& p) {
    velocityModeDx7 = p.velocityModeDx7;
    controllerRange100 = p.controllerRange100;
    controllerButtonEven = p.controllerButtonEven;
    dataEntry = p.dataEntry;
    if (isController(p.dataEntryCc)) dataEntryCc = p.dataEntryCc;
    operatorSelect = p.operatorSelect;
    if (isController(p.operatorSelectCc)) operatorSelectCc = p.operatorSelectCc;
    sendControllers = p.sendControllers;
    learnOffAfterAssign = p.learnOffAfterAssign;
    if (p.sendChannel >= 1 && p.sendChannel <= 16) sendChannel = p.sendChannel;
    ratioFineTuning = p.ratioFineTuning;
    // Comes after the last assignment, so that the rebuild sees the complete new set.
    rebuildControllerTables();
}

OrvMidiPreferences OrvMidi::getPreferences() const {
    OrvMidiPreferences p;
    p.velocityModeDx7 = velocityModeDx7;
    p.controllerRange100 = controllerRange100;
    p.controllerButtonEven = controllerButtonEven;
    p.dataEntry = dataEntry;
    p.dataEntryCc = dataEntryCc;
    p.operatorSelect = operatorSelect;
    p.operatorSelectCc = operatorSelectCc;
    p.sendControllers = sendControllers;
    p.learnOffAfterAssign = learnOffAfterAssign;
    p.sendChannel = sendChannel;
    p.ratioFineTuning = ratioFineTuning;
    return p;
}

// --- neighbours ---------------------------------------------------------------

IOrvMidiEngine* OrvMidi::engine() const { return owner ? owner->getEngine() : nullptr; }
IOrvMidiEditBuffer* OrvMidi::editBuffer() const { return owner ? owner->getEditBuffer() : nullptr; }

// --- editor hand-over -----------------------------------------------------------

void OrvMidi::setEditorState(bool open, int32_t page, bool pagesHidden) {
    editorOpen = open;
    // A closed editor counts as showing no page, whatever page the caller passes.
    editorPage = open ? page : kNoPage;
    editorPagesHidden = pagesHidden;
}

void OrvMidi::showKey(int32_t key, bool down) {
    if (key < 0 || key > 127) return;
    keysDown[key].store(down ? 1 : 0, std::memory_order_relaxed);
    // Raised after the key state is stored, with release order: a thread that gets true from
    // takeKeyboardChange also sees that key state. In the opposite order it could take the change
    // and still read the old key.
    keyboardChanged.store(true, std::memory_order_release);
}

void OrvMidi::clearKeys() {
    for (auto& k : keysDown) k.store(0, std::memory_order_relaxed);
    // Raised once for the whole sweep, even when no key was down.
    keyboardChanged.store(true, std::memory_order_release);
}

bool OrvMidi::keyShown(int32_t key) const {
    return key >= 0 && key < 128 && keysDown[key].load(std::memory_order_relaxed) != 0;
}

// Reads and clears in one step, so a change arriving just afterwards stays pending for the next
// call. Call it before reading keyShown; taking the flag after the keys could discard a change not
// yet seen. Several changes between two calls are reported as one.
bool OrvMidi::takeKeyboardChange() { return keyboardChanged.exchange(false, std::memory_order_acq_rel); }
bool OrvMidi::takeLearnIndicatorChange() { return learnIndicatorChanged.exchange(false, std::memory_order_acq_rel); }
// Leaves kNoPage behind, so a request is delivered once.
int32_t OrvMidi::takeRequestedPage() { return requestedPage.exchange(kNoPage, std::memory_order_acq_rel); }

// --- injection ------------------------------------------------------------------

void OrvMidi::injectMidiEvent(const ZV::AB::MidiEvent& event) {
    IOrvMidiHost* host = owner ? owner->getAudioHost() : nullptr;
    if (host) host->pushMidiEvent(event);
}

// The status byte includes the channel: 0x90, 60, 100 presses key 60 on channel 1. The bytes are
// passed on as given, so the caller keeps both data bytes within 0..127.
void OrvMidi::injectShortMessage(uint8_t status, uint8_t data1, uint8_t data2) {
    injectMidiEvent(ZV::AB::MidiEvent::shortMessage(0, status, data1, data2, 0));
}
