#pragma once
// What OrvMidi needs of its neighbours: the engine's voices, the edit
// buffer, the arpeggiator, the audio host, the instrument and the settings
// store. Each is a small interface so that OrvMidi builds and tests alone;
// the instrument implements IOrvMidiOwner and hands out the others. Every
// getter may return null; OrvMidi then skips what that neighbour would do.
//
// Threads: the engine, edit-buffer, arpeggiator and host operations are
// called from the audio thread (inside the engine's render) and, for
// controller output and dumps, from the GUI thread. None of them may reach
// into GUI objects.

#include <cstdint>

#include "AB/MidiEvent_AB.h"
#include "ParameterAddress.h"

// The engine's voices and the settings of voice assignment.
class IOrvMidiEngine {
public:
    virtual ~IOrvMidiEngine() = default;
    virtual int32_t voiceCount() const = 0;      // polyphony 1..64
    virtual int32_t unisonVoices() const = 0;
    virtual bool unisonMono() const = 0;
    virtual bool unisonDynamic() const = 0;
    virtual void startVoice(int32_t slot, int32_t key, int32_t velocity, int32_t unisonIndex, bool retrigger) = 0;
    virtual void releaseVoice(int32_t slot) = 0;
    // Called for a voice whose key goes up while a pedal holds it.
    virtual void getPitchBendMode(int32_t slot) = 0;
    // Silences everything; the engine then resets the slot table.
    virtual void reset() = 0;
};

// The edit buffer's operations that controllers and performance
// controllers use.
class IOrvMidiEditBuffer {
public:
    virtual ~IOrvMidiEditBuffer() = default;
    // Real-time controller 0..5 (0 pitch bend 0..16383, else 0..127).
    virtual void setRealtimeController(int32_t index, float value) = 0;
    virtual float getRealtimeController(int32_t index) = 0;
    virtual void setModified(bool modified) = 0;
    // The caller passes a valid index (0..1093).
    virtual float getParameterByAutomationIndex(int32_t automationIndex) = 0;
    virtual float getParameterByAddress(const ParameterAddress& address) = 0;
    // Sets without notifying (no host report, no controller output).
    virtual void setParameterByAutomationIndex(int32_t automationIndex, float value, int32_t source, bool limit) = 0;
    // Tells the MIDI page to rebuild its controller list at its next refresh.
    virtual void raiseControllerListFlag() = 0;
};

// The arpeggiator as the note path meets it.
class IOrvMidiArpeggiator {
public:
    virtual ~IOrvMidiArpeggiator() = default;
    // True when the arpeggiator captured the event.
    virtual bool handleEvent(const ZV::AB::MidiEvent& event, int32_t source) = 0;
    // The notes the arpeggiator plays at this sample; sets `events` to its
    // array and answers the count.
    virtual int32_t takeEvents(int32_t sample, const ZV::AB::MidiEvent*& events) = 0;
};

// The audio host's MIDI queues.
class IOrvMidiHost {
public:
    virtual ~IOrvMidiHost() = default;
    virtual void sendMidiEvent(const ZV::AB::MidiEvent& event) = 0;   // to the MIDI output
    virtual void pushMidiEvent(const ZV::AB::MidiEvent& event) = 0;   // as if from a MIDI input
};

// The settings store as OrvMidi reads and writes it: 32-bit values, read
// from the user's key and then the machine's, written to the user's key.
class IOrvMidiSettings {
public:
    virtual ~IOrvMidiSettings() = default;
    // Stores the default into out when no value is stored; true when found.
    virtual bool getUInt(const char* name, uint32_t defaultValue, uint32_t& out) = 0;
    virtual void setUInt(const char* name, uint32_t value) = 0;
};

// The instrument (Orv) as OrvMidi's owner.
class IOrvMidiOwner {
public:
    virtual ~IOrvMidiOwner() = default;
    virtual IOrvMidiEngine* getEngine() = 0;
    virtual IOrvMidiEditBuffer* getEditBuffer() = 0;
    virtual IOrvMidiArpeggiator* getArpeggiator() = 0;
    virtual IOrvMidiHost* getAudioHost() = 0;
    virtual IOrvMidiSettings* getSettings() = 0;
    // MIDI program change (source kind 3).
    virtual void programChange(int32_t program, int32_t source) = 0;
    virtual bool midiOutputSuppressed() = 0;
    // Running as the standalone application (selects "Pref Dump Ctrls").
    virtual bool isStandalone() = 0;
};
