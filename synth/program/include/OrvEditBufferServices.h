#pragma once
// What the edit buffer needs of its neighbours: the engine, the MIDI part,
// the audio host, the arpeggiator, the tap-tempo helper and the instrument
// that owns them all.
//
// The program model sits below those parts in the build, so it sees each of
// them only through the interface below: the engine (OrvAudio) implements
// IOrvAudio, the instrument (Orv) implements IOrvEditBufferOwner and hands
// out the others. Tests drive the edit buffer with recording fakes.
//
// Threads: the updaters, the controller input and the notifications are
// called on the thread that edits: the GUI thread for the editor, macros and
// files, the audio thread for MIDI controllers and host automation applied
// during rendering. Implementations of what the audio path reaches
// (updaters, setRealtimeController, the arpeggiator's setParameterValue, the
// tap helper, takeCompareSnapshot) must not lock, allocate or make system
// calls there.

#include <cstdint>
#include <memory>
#include <string>

namespace ZV {
struct MIDIArpeggiator_Data;
namespace GP {
class Stream;
}
}  // namespace ZV

class OrvEditBuffer;
class OrvProgram;

// The engine's Delay settings, in program units; the edit buffer's
// pushDelaySettings fills it from globals 111..122.
struct OrvDelaySettings {
    float delayTime = 0.0f;        // 111
    float diffusion = 0.0f;        // 112
    float modulationDepth = 0.0f;  // 113
    float feedback = 0.0f;         // 114
    float highCut = 0.0f;          // 115
    float lowCut = 0.0f;           // 116
    float dryWet = 0.0f;           // 119
    float modulationRate = 0.0f;   // 120
    uint8_t on = 0;                // 118
    uint8_t invert = 0;            // 117
    uint8_t syncDelays = 0;        // 121
    uint8_t midiTempoSync = 0;     // 122
};

// The engine as the edit buffer drives it. Each updater converts one stored
// program value into the engine's parameter mirror, which takes effect at
// the next control-rate step; none fails or answers.
class IOrvAudio {
public:
    virtual ~IOrvAudio() = default;

    // corner -1 for globals 0..137, 0..3 for the sound parameters 138..156.
    virtual void updateGlobalParameter(int32_t corner, int32_t index, float value) = 0;
    // corner -1 for rows 0..32, 0..3 for rows 33..37.
    virtual void updateOperatorParameter(int32_t corner, int32_t row, int32_t position, float value) = 0;
    virtual void updateEnvelopePoint(int32_t kind, int32_t position, int32_t point, float value) = 0;
    virtual void updateKeyScalingPoint(int32_t kind, int32_t position, int32_t point, float value) = 0;
    virtual void updateFMMatrix(int32_t corner, int32_t source, int32_t destination, float value) = 0;
    virtual void updateMicrotuning(int32_t note, float value) = 0;
    virtual void updateEasyEdit(int32_t index, float value) = 0;
    // A real-time controller in the engine's form: pitch bend -1..+1, the
    // others 0..1.
    virtual void setRealtimeController(int32_t n, float value) = 0;
    // Restarts the sounding voices' envelopes and oscillators and resets the
    // effects, for a newly loaded program.
    virtual void resetVoicesAndEffects() = 0;
    // The microtuning root note 0..11 as last pushed (global 137).
    virtual int32_t getMicrotuneRoot() const = 0;
    virtual OrvDelaySettings& getDelaySettings() = 0;

    // Plot data for the editor, written into the caller's buffers.
    virtual void getSaturationCurve(int32_t* out, int32_t count, int32_t height) = 0;
    virtual void getFilterResponse(int32_t* out, int32_t count, int32_t height) = 0;
    virtual void getWaveformCurve(int32_t* out, int32_t wave, int32_t count, int32_t height, int32_t source,
                                  uint8_t flip) = 0;
    virtual void getPeakEQCurve(int32_t* out, int32_t width, int32_t height) = 0;
    virtual void getShelfEQCurve(int32_t* out, int32_t width, int32_t height) = 0;
    virtual void analyseSpectrumAndWave(int32_t* spectrum, int32_t spectrumWidth, int32_t spectrumHeight,
                                        int32_t* wave, int32_t waveWidth, int32_t waveHeight, int32_t periods,
                                        int32_t samples) = 0;

    // The engine's current, morphed sound read back in program values (as
    // of its last morph mix), for copying the sound that plays into the
    // corners: sound parameters 138..156; operator row 33 (on/off) of
    // positions 0..8 and rows 35..37 (waveform, ratio, offset) of positions
    // 0..5; the FM-matrix cells of sources 0..7 and 10. Anything else
    // reads 0.
    virtual float getGlobalValueForMorph(int32_t index) const = 0;
    virtual float getOperatorValueForMorph(int32_t row, int32_t position) const = 0;
    virtual float getFMValueForMorph(int32_t source, int32_t destination) const = 0;
    // The random morph's two paths, kMorphPathLength offsets each (-1..1),
    // drawn from the random seed; the morph pad draws them.
    static constexpr int32_t kMorphPathLength = 135;
    virtual const float* getMorphRandomPathX() const = 0;
    virtual const float* getMorphRandomPathY() const = 0;

    // Texts of the effect LFO rates as the engine holds them: a note
    // fraction in tempo sync, otherwise hertz. Each replaces `out`.
    virtual void getPhaserRateText(std::string& out) = 0;
    virtual void getFlangerRateText(std::string& out) = 0;
    virtual void getTremoloRateText(std::string& out) = 0;
};

// The MIDI part's controller output and the preferences the edit buffer
// reads.
class IOrvMidi {
public:
    virtual ~IOrvMidi() = default;
    virtual bool isDataEntryOn() const = 0;             // "Pref Data Entry"
    virtual int32_t getDataEntryController() const = 0; // "Pref Data Entry Ctrl"
    virtual bool isUseOperatorAOn() const = 0;          // "Pref Use OpA"
    // The controller 0..127 assigned to an automation slot, or -1.
    virtual int32_t getParameterController(int32_t automationIndex) = 0;
    // The controller value that stands for `value` in the slot's range.
    virtual int32_t valueToController(int32_t controller, float value, int32_t automationIndex) = 0;
    virtual void sendController(int32_t controller, int32_t controllerValue, int32_t flag) = 0;
    // Sends the current value of every parameter with a controller.
    virtual void dumpControllers(int32_t flag) = 0;
};

// The audio host's automation side.
class IOrvAutomationHost {
public:
    virtual ~IOrvAutomationHost() = default;
    // One parameter changed; `normalised` is 0..1 over its range.
    virtual void parameterChanged(int32_t automationIndex, float normalised, int32_t flag) = 0;
    // Many parameters changed at once.
    virtual void update() = 0;
};

// The instrument's arpeggiator, owned by the edit buffer. Its destructor
// shuts it down.
class IOrvArpeggiator {
public:
    virtual ~IOrvArpeggiator() = default;
    virtual float getParameter(int32_t index) = 0;
    // True when the stored value changed.
    virtual bool setParameterValue(int32_t index, float value, int32_t flag) = 0;
    // Takes a program's pattern and hands it to the audio thread.
    virtual void setData(const ZV::MIDIArpeggiator_Data& pattern) = 0;
    // Copies the current pattern, every field.
    virtual void getData(ZV::MIDIArpeggiator_Data& pattern) = 0;
    virtual void rebuildEngineFromData() = 0;
    // Replaces the current pattern with `pattern`, every field limited to
    // its range. Mode 2 reconfigures the arpeggiator at once; any other mode
    // hands the pattern to the audio thread through the change counter
    // (macros recall with mode 1). Ends with the edit buffer's host update.
    virtual void setPattern(const ZV::MIDIArpeggiator_Data& pattern, int32_t mode) = 0;
};

// The tap-tempo helper fed by global 107.
class IOrvTempoTap {
public:
    virtual ~IOrvTempoTap() = default;
    virtual void tap() = 0;
    // The series holds more than one tap.
    virtual bool hasTempo() const = 0;
    // Milliseconds between taps, averaged over the series.
    virtual uint32_t averageInterval() const = 0;
};

// The instrument that owns the edit buffer.
class IOrvEditBufferOwner {
public:
    virtual ~IOrvEditBufferOwner() = default;
    // Never null while the owner lives.
    virtual IOrvAudio* getAudio() = 0;
    // May be null; the edit buffer then sends no controllers / tells no host.
    virtual IOrvMidi* getMidi() = 0;
    virtual IOrvAutomationHost* getHost() = 0;
    // The page the editor shows, or -1 while no editor is open.
    virtual int32_t getEditorPage() = 0;
    // Copies the edit buffer, as it is before the coming change, into the
    // compare program and records whether it was modified. May be reached
    // from the audio thread by the first automated edit after a load.
    virtual void takeCompareSnapshot() = 0;
    // Parts the edit buffer creates and owns.
    virtual std::unique_ptr<IOrvArpeggiator> createArpeggiator(OrvEditBuffer& editBuffer) = 0;
    virtual std::unique_ptr<IOrvTempoTap> createTempoTap(int32_t minimumBpm) = 0;
    // Reads one predecessor program into `program`, converting it; true on
    // success.
    virtual bool readVeyProgram(OrvProgram& program, ZV::GP::Stream& stream, int32_t conversionOption) = 0;
};
