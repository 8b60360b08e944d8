/*
 * Lets a test drive a real OrvEditBuffer and then look at what it sent to its surroundings.
 * FakeInstrument is the owner given to the buffer: it hands out the audio, MIDI and host recorders
 * and creates the arpeggiator and the tempo tap on request. The recorders log calls in order or
 * count them, and answer queries with values the test can set or predict. EditBufferTest prepares
 * the automation table and a private settings store; a test calls make() first, then acts on the
 * buffer and reads the recorders through `owner`.
 */
#pragma once
// Recording stand-ins for the edit buffer's neighbours, and a fixture that
// builds an edit buffer on them with the settings store in a temporary
// folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "AutomationMap.h"
#include "MIDIArpeggiator_Data.h"
#include "OrvEditBuffer.h"
#include "System/Registry_GP.h"
#include "registry/RegistryStore.h"

// One call into the engine.
struct EngineCall {
    enum Kind { Global, Operator, Envelope, KeyScaling, Matrix, Microtuning, EasyEdit, Controller, Reset };
    Kind kind;
    // The meaning depends on `kind`, following the argument order of the engine call: Matrix holds
    // corner, source and destination, Envelope holds kind, position and point. Unused fields stay
    // 0, so whole calls can be compared.
    int32_t a = 0, b = 0, c = 0, d = 0;
    float value = 0.0f;
    // Compares `value` exactly, with no tolerance for rounding.
    friend bool operator==(const EngineCall&, const EngineCall&) = default;
};

// GoogleTest uses this to print a call when a comparison fails; without it the message would show
// raw bytes.
inline std::ostream& operator<<(std::ostream& os, const EngineCall& c)
{
    return os << "{kind " << c.kind << ": " << c.a << ", " << c.b << ", " << c.c << ", " << c.d << " = " << c.value
              << "}";
}

class RecordingAudio : public IOrvAudio {
public:
    std::vector<EngineCall> calls;
    int32_t microtuneRoot = 0;
    OrvDelaySettings delay;
    int32_t plotCalls = 0;

    void updateGlobalParameter(int32_t corner, int32_t index, float value) override
    {
        calls.push_back({EngineCall::Global, corner, index, 0, 0, value});
    }
    void updateOperatorParameter(int32_t corner, int32_t row, int32_t position, float value) override
    {
        calls.push_back({EngineCall::Operator, corner, row, position, 0, value});
    }
    void updateEnvelopePoint(int32_t kind, int32_t position, int32_t point, float value) override
    {
        calls.push_back({EngineCall::Envelope, kind, position, point, 0, value});
    }
    void updateKeyScalingPoint(int32_t kind, int32_t position, int32_t point, float value) override
    {
        calls.push_back({EngineCall::KeyScaling, kind, position, point, 0, value});
    }
    void updateFMMatrix(int32_t corner, int32_t source, int32_t destination, float value) override
    {
        calls.push_back({EngineCall::Matrix, corner, source, destination, 0, value});
    }
    void updateMicrotuning(int32_t note, float value) override
    {
        calls.push_back({EngineCall::Microtuning, note, 0, 0, 0, value});
    }
    void updateEasyEdit(int32_t index, float value) override
    {
        calls.push_back({EngineCall::EasyEdit, index, 0, 0, 0, value});
    }
    void setRealtimeController(int32_t n, float value) override
    {
        calls.push_back({EngineCall::Controller, n, 0, 0, 0, value});
    }
    // Goes into the same list as the parameter calls, so a test can check whether the reset came
    // before or after them.
    void resetVoicesAndEffects() override { calls.push_back({EngineCall::Reset}); }
    int32_t getMicrotuneRoot() const override { return microtuneRoot; }
    // Returns the member itself, so settings the caller changes can be read back from `delay`.
    OrvDelaySettings& getDelaySettings() override { return delay; }
    void getSaturationCurve(int32_t* out, int32_t count, int32_t) override { fill(out, count); }
    void getFilterResponse(int32_t* out, int32_t count, int32_t) override { fill(out, count); }
    void getWaveformCurve(int32_t* out, int32_t, int32_t count, int32_t, int32_t, uint8_t) override { fill(out, count); }
    void getPeakEQCurve(int32_t* out, int32_t width, int32_t) override { fill(out, width); }
    void getShelfEQCurve(int32_t* out, int32_t width, int32_t) override { fill(out, width); }
    // Fills two arrays, so one call raises `plotCalls` by 2 where the other curve getters raise it
    // by 1.
    void analyseSpectrumAndWave(int32_t* spectrum, int32_t b, int32_t, int32_t* wave, int32_t q, int32_t, int32_t,
                                int32_t) override
    {
        fill(spectrum, b);
        fill(wave, q);
    }
    void getPhaserRateText(std::string& out) override { out = "phaser"; }
    void getFlangerRateText(std::string& out) override { out = "flanger"; }
    void getTremoloRateText(std::string& out) override { out = "tremolo"; }
    float getGlobalValueForMorph(int32_t) const override { return 0.0f; }
    float getOperatorValueForMorph(int32_t, int32_t) const override { return 0.0f; }
    float getFMValueForMorph(int32_t, int32_t) const override { return 0.0f; }
    const float* getMorphRandomPathX() const override { return morphPath; }
    const float* getMorphRandomPathY() const override { return morphPath; }
    // Both path getters return this one array, which stays at zero unless a test fills it.
    float morphPath[kMorphPathLength] = {};

    // Calls of one kind.
    std::vector<EngineCall> of(EngineCall::Kind kind) const
    {
        // Keeps the original order and copies the calls, so the result is not affected by clearing
        // `calls` later.
        std::vector<EngineCall> out;
        for (const EngineCall& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }

private:
    void fill(int32_t* out, int32_t count)
    {
        // Counts the request even when `count` is 0 or less and nothing is written. The ramp 0, 1,
        // 2 lets a test recognise data that came from here.
        ++plotCalls;
        for (int32_t i = 0; i < count; ++i)
            out[i] = i;
    }
};

class RecordingMidi : public IOrvMidi {
public:
    struct Sent {
        int32_t controller, value;
        friend bool operator==(const Sent&, const Sent&) = default;
    };
    bool dataEntry = false;
    int32_t dataEntryController = 6;
    bool useOperatorA = false;
    std::map<int32_t, int32_t> assigned;   // automation slot -> controller
    std::vector<Sent> sent;
    std::vector<int32_t> dumps;

    bool isDataEntryOn() const override { return dataEntry; }
    int32_t getDataEntryController() const override { return dataEntryController; }
    bool isUseOperatorAOn() const override { return useOperatorA; }
    int32_t getParameterController(int32_t slot) override
    {
        // Uses find because operator[] would add an entry and answer 0, a real controller number,
        // where -1 means none.
        const auto it = assigned.find(slot);
        return it == assigned.end() ? -1 : it->second;
    }
    // Marks the value with the slot it was converted for.
    int32_t valueToController(int32_t, float value, int32_t slot) override
    {
        // Packs both inputs into one number: value 37.6 for slot 20 gives 37 + 20000 = 20037. The
        // fraction is cut off, and a test can see which slot the conversion was asked for.
        return static_cast<int32_t>(value) + 1000 * slot;
    }
    void sendController(int32_t controller, int32_t value, int32_t) override { sent.push_back({controller, value}); }
    void dumpControllers(int32_t flag) override { dumps.push_back(flag); }
};

class RecordingHost : public IOrvAutomationHost {
public:
    struct Change {
        int32_t slot;
        float normalised;
    };
    std::vector<Change> changes;
    int32_t updates = 0;
    // Stores the slot and the normalised value; the third argument is not recorded.
    void parameterChanged(int32_t slot, float normalised, int32_t) override { changes.push_back({slot, normalised}); }
    void update() override { ++updates; }
};

class RecordingArpeggiator : public IOrvArpeggiator {
public:
    std::map<int32_t, float> values;
    int32_t setDataCalls = 0, getDataCalls = 0, rebuilds = 0;
    // Points to a counter owned by the test, which must outlive the arpeggiator. While it is null,
    // destruction is not counted.
    int32_t* destroyed = nullptr;
    ~RecordingArpeggiator() override
    {
        if (destroyed)
            ++*destroyed;
    }
    // An index that was not set before is added with the value 0 by this lookup.
    float getParameter(int32_t index) override { return values[index]; }
    bool setParameterValue(int32_t index, float value, int32_t) override
    {
        // Reports a change by comparing with the stored value, so setting the same value twice
        // gives true and then false. A first write of 0 also gives false, as an unset index counts
        // as 0.
        const bool changed = values[index] != value;
        values[index] = value;
        return changed;
    }
    void setData(const ZV::MIDIArpeggiator_Data&) override { ++setDataCalls; }
    void getData(ZV::MIDIArpeggiator_Data&) override { ++getDataCalls; }
    void rebuildEngineFromData() override { ++rebuilds; }
    void setPattern(const ZV::MIDIArpeggiator_Data& p, int32_t mode) override
    {
        // The latest pattern replaces the one before, while the modes of all calls are kept.
        pattern = p;
        patternModes.push_back(mode);
    }
    ZV::MIDIArpeggiator_Data pattern;
    std::vector<int32_t> patternModes;
};

// A tap helper whose average interval the test sets.
class ScriptedTempoTap : public IOrvTempoTap {
public:
    int32_t taps = 0;
    uint32_t interval = 0;
    void tap() override { ++taps; }
    // One tap has no interval yet, so a tempo exists from the second tap on. The interval itself
    // comes from the test and does not follow from the taps.
    bool hasTempo() const override { return taps > 1; }
    uint32_t averageInterval() const override { return interval; }
};

class FakeInstrument : public IOrvEditBufferOwner {
public:
    RecordingAudio audio;
    RecordingMidi midi;
    RecordingHost host;
    // This pointer and `tap` are null until the matching create call. The objects belong to
    // whoever receives the unique_ptr, so the pointers must not be used after that owner has
    // destroyed them.
    RecordingArpeggiator* arp = nullptr;
    ScriptedTempoTap* tap = nullptr;
    int32_t editorPage = -1;
    int32_t tempoTapMinimum = 0;
    OrvEditBuffer* editBuffer = nullptr;
    // The value of one watched global at each snapshot.
    int32_t watchedGlobal = 20;
    std::vector<float> snapshots;
    bool veyResult = true;

    IOrvAudio* getAudio() override { return &audio; }
    IOrvMidi* getMidi() override { return &midi; }
    IOrvAutomationHost* getHost() override { return &host; }
    int32_t getEditorPage() override { return editorPage; }
    // make() sets `editBuffer` after the constructor returns, so a snapshot taken during the first
    // construction records -1 instead of reading an unfinished buffer.
    void takeCompareSnapshot() override { snapshots.push_back(editBuffer ? editBuffer->getGlobal(watchedGlobal) : -1); }
    std::unique_ptr<IOrvArpeggiator> createArpeggiator(OrvEditBuffer&) override
    {
        auto a = std::make_unique<RecordingArpeggiator>();
        // The raw pointer is taken before ownership passes to the caller; afterwards the test has
        // no other way to reach the object.
        arp = a.get();
        return a;
    }
    std::unique_ptr<IOrvTempoTap> createTempoTap(int32_t minimumBpm) override
    {
        tempoTapMinimum = minimumBpm;
        auto t = std::make_unique<ScriptedTempoTap>();
        tap = t.get();
        return t;
    }
    bool readVeyProgram(OrvProgram& program, ZV::GP::Stream&, int32_t) override
    {
        // Leaves a recognisable value in global 20, also when `veyResult` is false, so a test can
        // tell whether a failed read was kept or thrown away. The stream is not read.
        program.setGlobal(20, 0.25f, false);
        return veyResult;
    }
};

// An edit buffer on fakes; the settings store lives in a temporary folder.
class EditBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!automationTableBuilt())
            buildAutomationTable();
        const char* tmp = std::getenv("ORV_TEST_TMP");
        // An unset or empty ORV_TEST_TMP falls back to /tmp. Process id and test name keep
        // parallel runs in separate folders, and remove_all clears what an aborted run with the
        // same name left behind.
        root = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
               ("editbuf-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        // The roots must be set before the product is opened, so that the settings come from the
        // temporary folder and not from the user's own store.
        ZV::Platform::Registry::setRoots((root / "user").string(), (root / "machine").string());
        ZV::GP::Registry::openProduct("Orv");
    }
    void TearDown() override
    {
        // The buffer goes first, while the settings store is still open; the folder is deleted
        // after the store is closed.
        buffer.reset();
        ZV::GP::Registry::close();
        std::filesystem::remove_all(root);
    }
    // Builds the edit buffer and forgets what its construction pushed.
    OrvEditBuffer& make()
    {
        buffer = std::make_unique<OrvEditBuffer>(&owner);
        owner.editBuffer = buffer.get();
        // Clears the engine calls and controller dumps alone. Host changes, sent controllers and
        // snapshots from construction would still be there.
        owner.audio.calls.clear();
        owner.midi.dumps.clear();
        return *buffer;
    }
    void clearFlags()
    {
        // The engine calls are emptied afterwards, so anything this step pushes does not count
        // towards the test.
        buffer->setAllChangeFlags(false);
        owner.audio.calls.clear();
    }

    std::filesystem::path root;
    // Declared before `buffer` so that it is destroyed after it, since the buffer holds a pointer
    // to this object.
    FakeInstrument owner;
    std::unique_ptr<OrvEditBuffer> buffer;
};
