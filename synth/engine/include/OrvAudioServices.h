#pragma once
// What the engine needs of its neighbours: the instrument that owns it, the
// instrument's MIDI part, its edit buffer and the audio host.
//
// The engine sees each neighbour only through the small interface below, so
// that it builds and tests without them: the instrument implements
// IOrvAudioOwner and hands out the other three. Every getter may return null
// (an engine rendering offline without a host, MIDI part or edit buffer); the
// engine then skips what that neighbour would have done.
//
// Threads: the MIDI, host and event operations are called from inside
// OrvAudio::render on the audio thread; suspendProcessing from the thread that
// runs OrvAudio::init.

#include <cstdint>

#include "AB/MidiEvent_AB.h"

// The operations of the MIDI part (OrvMidi) that the engine calls.
class IOrvAudioMidi {
public:
    virtual ~IOrvAudioMidi() = default;
    // A MIDI event of the block at sample `sample`; source kind 2 for events of
    // the block's input.
    virtual void handleEvent(const ZV::AB::MidiEvent& event, int32_t source, int32_t sample) = 0;
    // Plays the arpeggiator's notes scheduled for this sample.
    virtual void playArpeggiatorEvents(int32_t source, int32_t sample) = 0;
    // Mirrors an exchange of two engine voice records in the slot table.
    virtual void swapVoiceSlots(int32_t a, int32_t b) = 0;
    // Empties every voice slot (the engine has dropped all its voices).
    virtual void resetVoiceSlots() = 0;
    // The held slot whose key is nearest to `key` (another key; the first slot
    // wins ties), or -1 when no other key is held.
    virtual int32_t findNearestHeldKey(int32_t key) = 0;
    // Releases every held note as at a note-off (keys held by the sustain or
    // sostenuto pedal keep sounding); called before unison mono switches on.
    virtual void releaseSoundingNotes() {}
};

// The operations of the edit buffer (OrvEditBuffer) that the engine calls.
class IOrvAudioEditBuffer {
public:
    virtual ~IOrvAudioEditBuffer() = default;
    // Real-time controller 0 to 5 with a value on the MIDI scale.
    virtual void setRealtimeController(int32_t index, int32_t value) = 0;
    // Global parameter through the whole parameter path; true when stored.
    virtual bool setGlobalParameter(int32_t index, float value, int32_t clamp) = 0;

    // Write-backs of the level link, the pan side and the easy-edit baking.
    // Each stores the value in the program and calls the engine's matching
    // updater again. An edit buffer that does not take write-backs keeps the
    // defaults, which store nothing and answer false (or 0).
    virtual bool setOperatorParameter(int32_t /*row*/, int32_t /*op*/, float /*value*/, int32_t /*clamp*/) {
        return false;
    }
    virtual bool setMorphedOperatorParameter(int32_t /*row*/, int32_t /*op*/, int32_t /*corner*/, float /*value*/,
                                             int32_t /*clamp*/) {
        return false;
    }
    virtual bool setFMMatrixCell(int32_t /*corner*/, int32_t /*row*/, int32_t /*column*/, float /*value*/,
                                 int32_t /*flag*/) {
        return false;
    }
    virtual bool setEnvelopePoint(int32_t /*kind*/, int32_t /*envelope*/, int32_t /*point*/, float /*value*/,
                                  int32_t /*clamp*/) {
        return false;
    }
    // The program's stored FM-matrix cell, in program units.
    virtual float getFMMatrixCell(int32_t /*row*/, int32_t /*column*/, int32_t /*corner*/) { return 0.0f; }
    // Tells the host that many parameters changed at once.
    virtual void callHostUpdate() {}
    // The effect lamps (global values 123 Overdrive, 124 Tube Amp, 125
    // Phaser, 126 Flanger, 127 Tremolo, each 0..1), written by the engine
    // once per control tick for the effect pages' indicators. A plain store:
    // no notification, no change flag, no engine push, no lock.
    virtual void setEffectLamp(int32_t /*index*/, float /*value*/) {}
    // The morph corner 0..3 the editor edits; the saturator and filter plots
    // show it.
    virtual int32_t getEditCorner() { return 0; }
};

// The host transport as the engine reads it at block starts.
struct OrvAudioTransport {
    float tempo = 120.0f;     // beats per minute
    bool playing = false;
    double position = 0.0;    // song position in beats
};

// The operations of the audio host (InterfaceSAH) that the engine calls.
class IOrvAudioHost {
public:
    virtual ~IOrvAudioHost() = default;
    // Event list of the current block, walked with a cursor: when the next
    // event lies at `position` it is copied out, the cursor advances and true
    // is returned; either way `nextPosition` receives the position of the
    // event now next in the list, or -1 when there is none.
    virtual bool takeEventAt(int32_t position, ZV::AB::MidiEvent& event, int32_t& nextPosition) = 0;
    // Nested suspension of the host's block processing (true in, false out).
    virtual void suspendProcessing(bool suspend) = 0;
    virtual OrvAudioTransport getTransport() = 0;
};

// The instrument (Orv) as the engine's owner.
class IOrvAudioOwner {
public:
    virtual ~IOrvAudioOwner() = default;
    virtual IOrvAudioEditBuffer* getEditBuffer() = 0;
    virtual IOrvAudioMidi* getMidi() = 0;
    virtual IOrvAudioHost* getAudioHost() = 0;
    // Host automation: maps the index to its parameter and sets it to
    // min + value x (max - min); an index without a parameter is ignored.
    virtual void setParameter(int32_t automationIndex, float value, int32_t source) = 0;
};
