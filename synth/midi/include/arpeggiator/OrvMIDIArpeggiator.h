#pragma once
// The instrument's arpeggiator: the pattern as parameters of group 2.
//
// Every field of the pattern can be read and written by parameter index, so
// that the editor, host automation, MIDI controllers and the program stream
// reach it the same way as any other parameter. Indices 0..24 are the play
// settings and the rotate actions, 25 and 26 store and restore one saved
// copy of the pattern, 27..38 clear or randomise one step field in every
// step, and 39..295 describe the step fields for the step editor (which
// uses getStepParameter and setStepParameter).
//
// Threads: setParameterValue with source kind 2 comes from the audio thread
// (controllers and automation applied by the render) and changes the
// playing pattern at once; every other source is the editor, whose changes
// reach the audio thread through the change counter (see MIDIArpeggiator.h).

#include <atomic>
#include <cstdint>
#include <memory>

#include "OrvEditBufferServices.h"
#include "OrvMidiServices.h"
#include "ParameterAddress.h"
#include "arpeggiator/MIDIArpeggiator.h"

class OrvEditBuffer;

class OrvMIDIArpeggiator : public ZV::MIDIArpeggiator, public IOrvArpeggiator {
public:
    static constexpr int32_t kParameterCount = 296;
    static constexpr int32_t kFirstStepKind = 39;
    static constexpr int32_t kSourceAudioThread = 2;

    // Without a master clock the pattern runs on its own tempo.
    OrvMIDIArpeggiator(OrvEditBuffer* editBuffer, ZV::AB::ITransportHost* host, ZV::AB::MasterClock* masterClock);
    ~OrvMIDIArpeggiator() override;

    float getParameter(int32_t index) override;
    // Editor: sets and, when something changed, notifies the edit buffer.
    bool setParameter(int32_t index, float value, int32_t source);
    // The same change without the notification.
    bool setParameterValue(int32_t index, float value, int32_t source) override;
    static bool getParameterInfo(int32_t index, ParameterInfo& info);

    float getStepParameter(int32_t step, int32_t kind);
    bool setStepParameter(int32_t step, int32_t kind, float value);
    // Replaces the pattern with every field limited to its range (macros).
    // Every mode goes through the hand-over to the audio thread, which
    // rebuilds its engine at the next block start: only the audio thread
    // touches the engine, so no mode rebuilds it here at once.
    void setPattern(const ZV::MIDIArpeggiator_Data& pattern, int32_t source) override;
    int32_t getRhythm();

    void processBlock(uint32_t frames) { MIDIArpeggiator::processBlock(frames); }

    // IOrvArpeggiator
    void setData(const ZV::MIDIArpeggiator_Data& pattern) override { MIDIArpeggiator::setData(pattern); }
    void getData(ZV::MIDIArpeggiator_Data& pattern) override { MIDIArpeggiator::getData(pattern); }
    void rebuildEngineFromData() override { MIDIArpeggiator::rebuildEngineFromData(); }

    bool hasOwnTempo() const { return ownTempo != 0; }
    bool isSavedPatternValid() const { return savedPatternValid.load(std::memory_order_relaxed); }

protected:
    // The edit buffer's notification and host update (overridable for tests).
    virtual void notifyParameterChanged(float value, const ParameterAddress& address);
    virtual void callHostUpdate();

    void applyEdit(ZV::MIDIArpeggiator_Data& pattern, int32_t code, float value) override;

private:
    // The write column on one pattern; true when it changed.
    bool writeParameter(ZV::MIDIArpeggiator_Data& p, int32_t index, float value, uint32_t seed);
    float readParameter(const ZV::MIDIArpeggiator_Data& p, int32_t index);
    float reportedValue(const ZV::MIDIArpeggiator_Data& p, int32_t index);
    float hostTempo() const;
    void afterEditorChange(const ZV::MIDIArpeggiator_Data& now);

    OrvEditBuffer* editBuffer = nullptr;
    ZV::AB::MasterClock* masterClock = nullptr;
    uint8_t ownTempo = 0;
    std::unique_ptr<ZV::MIDIArpeggiator_Data> savedPattern;
    // The saved copy belongs to the editor; the flag may be read anywhere.
    std::atomic<bool> savedPatternValid{false};
};

// The arpeggiator as OrvMidi's note path meets it (see OrvMidiServices.h).
class OrvMidiArpeggiatorLink : public IOrvMidiArpeggiator {
public:
    explicit OrvMidiArpeggiatorLink(ZV::MIDIArpeggiator& arpeggiator) : arp(arpeggiator) {}
    bool handleEvent(const ZV::AB::MidiEvent& event, int32_t source) override {
        return arp.handleEvent(event, source) != 0;
    }
    int32_t takeEvents(int32_t sample, const ZV::AB::MidiEvent*& events) override {
        return arp.takeEvents(sample, events);
    }

private:
    ZV::MIDIArpeggiator& arp;
};
