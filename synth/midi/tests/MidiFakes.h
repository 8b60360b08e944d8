/*
 * Records what an OrvMidi asks of its engine, edit buffer, host and settings, and answers its
 * queries from public fields that a test fills in beforehand. FakeOwner holds one of each and
 * hands out pointers to them. A message sent through the MidiTest fixture enters at handleEvent,
 * and its effects can be read from the fakes' vectors and maps. The settings belong to the owner
 * and not to the OrvMidi, so they carry over when make builds a new one.
 */
#pragma once
// Recording stand-ins for OrvMidi's neighbours.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AutomationMap.h"
#include "OrvMidi.h"

// The arguments of one startVoice call. The defaulted comparison lets a test compare a whole list
// of starts at once.
struct StartedVoice {
    int32_t slot, key, velocity, unison;
    bool retrigger;
    bool operator==(const StartedVoice&) const = default;
};

class FakeEngine : public IOrvMidiEngine {
public:
    // The answers given to OrvMidi's queries. A test changes them directly, and clear leaves them
    // alone.
    int32_t voices = 8;
    int32_t unison = 1;
    bool mono = false;
    bool dynamic = false;
    std::vector<StartedVoice> started;
    std::vector<int32_t> released;
    std::vector<int32_t> bendModeAsked;
    int resets = 0;
    OrvMidi* midi = nullptr;  // reset hands back to the slot table, as the engine does

    int32_t voiceCount() const override { return voices; }
    int32_t unisonVoices() const override { return unison; }
    bool unisonMono() const override { return mono; }
    bool unisonDynamic() const override { return dynamic; }
    void startVoice(int32_t slot, int32_t key, int32_t velocity, int32_t u, bool retrigger) override {
        started.push_back({slot, key, velocity, u, retrigger});
    }
    void releaseVoice(int32_t slot) override { released.push_back(slot); }
    void getPitchBendMode(int32_t slot) override { bendModeAsked.push_back(slot); }
    // Counts the call even when midi is null, in which case no slot table is touched.
    void reset() override {
        ++resets;
        if (midi) midi->resetVoiceSlots();
    }
    // Empties the three call lists, so that a test can look at its next step alone. The reset
    // count is kept.
    void clear() {
        started.clear();
        released.clear();
        bendModeAsked.clear();
    }
};

class FakeEditBuffer : public IOrvMidiEditBuffer {
public:
    std::vector<std::pair<int32_t, float>> realtimeSet;
    // The last value set for each index. The index is not checked, so it must lie between 0 and 5.
    float realtime[6] = {};
    std::vector<bool> modifiedSet;
    std::map<int32_t, float> values;  // by automation index; 0 when unset
    struct Set {
        int32_t index;
        float value;
        int32_t source;
    };
    std::vector<Set> sets;
    int controllerListFlags = 0;
    // The answer for a parameter without an automation slot. It is one value shared by all such
    // addresses.
    float addressValue = 0.0f;
    std::vector<ParameterAddress> addressReads;

    void setRealtimeController(int32_t index, float value) override {
        realtimeSet.emplace_back(index, value);
        realtime[index] = value;
    }
    float getRealtimeController(int32_t index) override { return realtime[index]; }
    void setModified(bool m) override { modifiedSet.push_back(m); }
    // An index out of range fails the test but is still looked up. Reading an unset index adds it
    // to the map as 0.
    float getParameterByAutomationIndex(int32_t a) override {
        EXPECT_TRUE(a >= 0 && a < kAutomationSlotCount);
        return values[a];
    }
    float getParameterByAddress(const ParameterAddress& p) override {
        // The address is recorded before the lookup, so reads of parameters without a slot are
        // listed as well.
        addressReads.push_back(p);
        const int32_t a = p.toAutomationIndex();
        return a >= 0 ? values[a] : addressValue;
    }
    // Requires that the caller asks for limiting, but does no limiting itself: a value past the
    // parameter's range is recorded and stored as it came.
    void setParameterByAutomationIndex(int32_t a, float value, int32_t source, bool limit) override {
        EXPECT_TRUE(limit);
        sets.push_back({a, value, source});
        values[a] = value;
    }
    void raiseControllerListFlag() override { ++controllerListFlags; }
};

class FakeHost : public IOrvMidiHost {
public:
    std::vector<ZV::AB::MidiEvent> sent, pushed;
    void sendMidiEvent(const ZV::AB::MidiEvent& e) override { sent.push_back(e); }
    void pushMidiEvent(const ZV::AB::MidiEvent& e) override { pushed.push_back(e); }
    // The (controller, value) pairs sent, in order.
    std::vector<std::pair<int, int>> controllers() const {
        std::vector<std::pair<int, int>> out;
        // The status byte is dropped here. A test that cares about the channel or message type has
        // to look at sent itself.
        for (const auto& e : sent) out.emplace_back(e.midi.data1, e.midi.data2);
        return out;
    }
};

class FakeSettings : public IOrvMidiSettings {
public:
    std::map<std::string, uint32_t> stored;
    // out is written in both cases, with the default when the name is not stored. The return value
    // tells the two apart.
    bool getUInt(const char* name, uint32_t def, uint32_t& out) override {
        auto it = stored.find(name);
        out = it == stored.end() ? def : it->second;
        return it != stored.end();
    }
    void setUInt(const char* name, uint32_t v) override { stored[name] = v; }
};

class FakeOwner : public IOrvMidiOwner {
public:
    FakeEngine engine;
    FakeEditBuffer editBuffer;
    FakeHost host;
    FakeSettings settings;
    // Null unless a test supplies one.
    IOrvMidiArpeggiator* arpeggiator = nullptr;
    std::vector<std::pair<int32_t, int32_t>> programChanges;
    bool suppressed = false;
    bool standalone = true;

    IOrvMidiEngine* getEngine() override { return &engine; }
    IOrvMidiEditBuffer* getEditBuffer() override { return &editBuffer; }
    IOrvMidiArpeggiator* getArpeggiator() override { return arpeggiator; }
    IOrvMidiHost* getAudioHost() override { return &host; }
    IOrvMidiSettings* getSettings() override { return &settings; }
    void programChange(int32_t p, int32_t source) override { programChanges.emplace_back(p, source); }
    bool midiOutputSuppressed() override { return suppressed; }
    bool isStandalone() override { return standalone; }
};

// An OrvMidi over fakes, with the slot table reset as the instrument does
// right after creating its parts.
class MidiTest : public ::testing::Test {
protected:
    // Runs once for each test suite built on this fixture. The check keeps a second suite in the
    // same program from building the table again.
    static void SetUpTestSuite() {
        if (!automationTableBuilt()) buildAutomationTable();
    }
    void SetUp() override { make(); }
    void make() {
        // The old object has to go first. Its destructor writes to the settings, and assigning the
        // new one directly would let that happen after the new one had read them.
        midi.reset();
        midi = std::make_unique<OrvMidi>(&owner);
        owner.engine.midi = midi.get();
        midi->resetVoiceSlots();
    }
    // Sends a short message as if it came from the MIDI input. The status bytes used below have a
    // low half of 0, which is MIDI channel 1.
    void send(uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        midi->handleEvent(ZV::AB::MidiEvent::shortMessage(0, status, d1, d2), OrvMidi::kSourceMidiInput, 0);
    }
    void on(int key, int velocity = 100) { send(0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)); }
    void off(int key) { send(0x80, static_cast<uint8_t>(key), 0); }
    void cc(int c, int v) { send(0xB0, static_cast<uint8_t>(c), static_cast<uint8_t>(v)); }

    // Declared before midi and so destroyed after it, because the OrvMidi destructor still stores
    // values through its owner.
    FakeOwner owner;
    std::unique_ptr<OrvMidi> midi;
};
