// The offline instrument: the engine, its MIDI part and the audio host's
// event list for one block, wired as the instrument wires them.

#include <memory>

#include "OfflineRender_TOOLS.h"
#include "OrvAudio.h"
#include "OrvMidi.h"
#include "OrvMidiEngine.h"
#include "OrvProgram.h"
#include "ParameterAddress.h"
#include "ProgramApplier.h"

namespace OrvTools {

namespace {

// The engine's side of the instrument: its owner and the audio host with the
// current block's event list.
struct AudioSide : IOrvAudioOwner, IOrvAudioHost {
    IOrvAudioEditBuffer* editBuffer = nullptr;
    IOrvAudioMidi* midi = nullptr;
    const ZV::AB::MidiEvent* blockEvents = nullptr;
    size_t blockCount = 0;
    size_t cursor = 0;

    IOrvAudioEditBuffer* getEditBuffer() override { return editBuffer; }
    IOrvAudioMidi* getMidi() override { return midi; }
    IOrvAudioHost* getAudioHost() override { return this; }
    void setParameter(int32_t, float, int32_t) override {}  // no automation offline

    bool takeEventAt(int32_t position, ZV::AB::MidiEvent& event, int32_t& next) override {
        bool taken = false;
        if (cursor < blockCount && blockEvents[cursor].time == position) {
            event = blockEvents[cursor++];
            taken = true;
        }
        next = cursor < blockCount ? blockEvents[cursor].time : -1;
        return taken;
    }
    void suspendProcessing(bool) override {}
    OrvAudioTransport getTransport() override { return {}; }
};

// The MIDI part's side. No edit buffer, arpeggiator, MIDI output or settings
// offline: controllers that would change parameters are not applied, and the
// preferences keep their defaults.
struct MidiSide : IOrvMidiOwner {
    IOrvMidiEngine* engine = nullptr;
    IOrvMidiEngine* getEngine() override { return engine; }
    IOrvMidiEditBuffer* getEditBuffer() override { return nullptr; }
    IOrvMidiArpeggiator* getArpeggiator() override { return nullptr; }
    IOrvMidiHost* getAudioHost() override { return nullptr; }
    IOrvMidiSettings* getSettings() override { return nullptr; }
    void programChange(int32_t, int32_t) override {}  // one program only
    bool midiOutputSuppressed() override { return true; }
    bool isStandalone() override { return true; }
};

}  // namespace

struct OfflineSynth::Parts {
    AudioSide audioSide;
    MidiSide midiSide;
    std::unique_ptr<OrvAudio> engine;
    std::unique_ptr<ProgramApplier> applier;
    std::unique_ptr<OrvMidiEngine> voices;
    std::unique_ptr<OrvMidi> midi;
};

OfflineSynth::OfflineSynth(float sampleRate, int32_t voiceCount, const OrvProgram* program) : parts(new Parts) {
    Parts& p = *parts;
    p.engine = std::make_unique<OrvAudio>(&p.audioSide);
    p.applier = std::make_unique<ProgramApplier>(*p.engine);
    p.voices = std::make_unique<OrvMidiEngine>(*p.engine);
    p.midiSide.engine = p.voices.get();
    p.midi = std::make_unique<OrvMidi>(&p.midiSide);
    p.audioSide.editBuffer = p.applier.get();
    p.audioSide.midi = p.midi.get();
    p.engine->setSampleRate(sampleRate);

    OrvProgram sound;
    if (program)
        sound.assign(*program);
    else
        sound.initSound();
    // The instrument's own globals, which a program does not carry.
    ParameterInfo info;
    for (int32_t g : {6, 11, 12}) {
        globalParameterInfo(g, info);
        sound.setGlobal(g, info.defaultValue, true);
    }
    sound.setGlobal(3, static_cast<float>(voiceCount), true);
    p.applier->apply(sound);
    p.midi->resetVoiceSlots();
    p.engine->reset();
}

OfflineSynth::~OfflineSynth() = default;

OrvAudio& OfflineSynth::audio() { return *parts->engine; }
OrvMidi& OfflineSynth::midi() { return *parts->midi; }

void OfflineSynth::renderBlock(const ZV::AB::MidiEvent* events, size_t count, float* left, float* right,
                               int32_t frames) {
    AudioSide& host = parts->audioSide;
    host.blockEvents = events;
    host.blockCount = count;
    host.cursor = 0;
    parts->engine->render(nullptr, nullptr, left, right, frames);
    host.blockEvents = nullptr;
    host.blockCount = 0;
}

}  // namespace OrvTools
