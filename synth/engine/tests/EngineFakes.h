#pragma once
// Recording stand-ins for the engine's neighbours, and helpers that set up
// an engine with a plain sound directly through its members.

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "OrvAudio.h"

struct DeliveredEvent {
    ZV::AB::MidiEvent event;
    int32_t sample;
};

class FakeOwner : public IOrvAudioOwner, public IOrvAudioMidi, public IOrvAudioHost, public IOrvAudioEditBuffer {
public:
    // --- host: the events of the next block, in list order
    std::vector<ZV::AB::MidiEvent> blockEvents;
    size_t cursor = 0;
    int suspendDepth = 0;
    int suspendCalls = 0;
    OrvAudioTransport transport;

    bool takeEventAt(int32_t position, ZV::AB::MidiEvent& event, int32_t& next) override {
        bool taken = false;
        if (cursor < blockEvents.size() && blockEvents[cursor].time == position) {
            event = blockEvents[cursor++];
            taken = true;
        }
        next = cursor < blockEvents.size() ? blockEvents[cursor].time : -1;
        return taken;
    }
    void suspendProcessing(bool s) override {
        ++suspendCalls;
        suspendDepth += s ? 1 : (suspendDepth > 0 ? -1 : 0);
    }
    OrvAudioTransport getTransport() override { return transport; }
    void queue(std::vector<ZV::AB::MidiEvent> events) {
        blockEvents = std::move(events);
        cursor = 0;
    }

    // --- MIDI part
    std::vector<DeliveredEvent> delivered;
    std::vector<std::pair<int32_t, int32_t>> swaps;
    int resetSlotsCalls = 0;
    std::thread::id resetSlotsThread;
    int32_t nearestHeld = -1;
    std::function<void(const ZV::AB::MidiEvent&, int32_t)> onEvent;

    void handleEvent(const ZV::AB::MidiEvent& e, int32_t source, int32_t sample) override {
        EXPECT_EQ(source, 2);
        delivered.push_back({e, sample});
        if (onEvent) onEvent(e, sample);
    }
    void playArpeggiatorEvents(int32_t, int32_t) override {}
    void swapVoiceSlots(int32_t a, int32_t b) override { swaps.emplace_back(a, b); }
    void resetVoiceSlots() override {
        ++resetSlotsCalls;
        resetSlotsThread = std::this_thread::get_id();
    }
    int32_t findNearestHeldKey(int32_t) override { return nearestHeld; }
    int releaseCalls = 0;
    std::thread::id releaseThread;
    std::function<void()> onRelease;
    void releaseSoundingNotes() override {
        ++releaseCalls;
        releaseThread = std::this_thread::get_id();
        if (onRelease) onRelease();
    }

    // --- edit buffer
    std::vector<std::pair<int32_t, int32_t>> realtime;
    void setRealtimeController(int32_t index, int32_t value) override { realtime.emplace_back(index, value); }
    bool setGlobalParameter(int32_t, float, int32_t) override { return true; }

    // --- owner
    struct Param {
        int32_t index;
        float value;
        int32_t source;
    };
    std::vector<Param> params;
    IOrvAudioEditBuffer* getEditBuffer() override { return this; }
    IOrvAudioMidi* getMidi() override { return this; }
    IOrvAudioHost* getAudioHost() override { return this; }
    void setParameter(int32_t index, float value, int32_t source) override { params.push_back({index, value, source}); }
};

// A sound of operator A alone: sine, ratio 1, unity level, routed to both
// outputs with `outCell`, a flat envelope that holds full level, keys tuned
// to their note numbers. The control values are set as the control update
// would, and the dirty flag is cleared so that they stay as set.
inline void setUpSineSound(OrvAudio& a, float sampleRate, float outCell = 0.5f) {
    a.setSampleRate(sampleRate);
    for (int k = 0; k < 128; ++k) a.keyTuning[k] = static_cast<float>(k);
    a.mixedParams.opOn[0] = 1.0f;
    for (float& s : a.opWaveSign) s = 1.0f;
    for (auto& row : a.keyScaleCurve)
        for (float& c : row) c = 1.0f;
    for (auto& row : a.envCurve)
        for (float& c : row) c = 1.0f;
    for (int k = 0; k < OrvAudio::kEnvelopes; ++k) {
        a.envLastPoint[k] = 1;
        a.envSustainPoint[k] = 1;
        a.envLoopStart[k] = -1;
        a.envTime[0][k] = 0.0f;
        a.envTime[1][k] = 30.0f;
        a.envLevel[0][k] = k == OrvAudio::kPitchEnvelope ? 0.0f : 1.0f;
        a.envLevel[1][k] = k == OrvAudio::kPitchEnvelope ? 0.0f : 1.0f;
        a.envReleaseOn[k] = 1;
    }
    a.opRatioCtl[0] = 1.0f;
    a.portamentoCoefCtl = 1.0f;
    a.carrierMask = 1;
    a.lfoWaveTable[0] = a.lfoWaveTable[1] = a.waveTables;
    a.matrixCurrent[0][OrvAudio::ColOutL] = outCell;
    a.matrixCurrent[0][OrvAudio::ColOutR] = outCell;
    a.applyControllers();  // unity level indices, pitch offsets
    for (float* lanes : {a.levelRamp.current, a.levelRamp.target}) {
        lanes[0] = 1.0f;  // input
        lanes[1] = 1.0f;  // dry
        lanes[2] = 0.0f;  // wet
    }
    a.dirtyFlag = 0;
}

inline std::unique_ptr<OrvAudio> makeEngine(FakeOwner& owner) { return std::make_unique<OrvAudio>(&owner); }
