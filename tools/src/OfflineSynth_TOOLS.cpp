// The offline instrument: the engine, its MIDI part and the audio host's
// event list for one block, wired as the instrument wires them.

#include <memory>

#include "OfflineRender_TOOLS.h"
#include "OrvAudio.h"
#include "OrvAudioEditBufferLink.h"
#include "OrvEditBuffer.h"
#include "OrvMidi.h"
#include "OrvMidiEngine.h"
#include "OrvMidiLinks.h"
#include "OrvProgram.h"
#include "ParameterAddress.h"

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

// The MIDI part's side. No arpeggiator, MIDI output or settings offline:
// the preferences keep their defaults, so that a file renders the same
// whatever the user has set.
struct MidiSide : IOrvMidiOwner {
    IOrvMidiEngine* engine = nullptr;
    IOrvMidiEditBuffer* editBuffer = nullptr;
    IOrvMidiEngine* getEngine() override { return engine; }
    IOrvMidiEditBuffer* getEditBuffer() override { return editBuffer; }
    IOrvMidiArpeggiator* getArpeggiator() override { return nullptr; }
    IOrvMidiHost* getAudioHost() override { return nullptr; }
    IOrvMidiSettings* getSettings() override { return nullptr; }
    void programChange(int32_t, int32_t) override {}  // one program only
    bool midiOutputSuppressed() override { return true; }
    bool isStandalone() override { return true; }
};

// The edit buffer's side: the engine and the MIDI part; no editor, host,
// arpeggiator or tap tempo offline.
struct EditSide : IOrvEditBufferOwner {
    IOrvAudio* audio = nullptr;
    IOrvMidi* midi = nullptr;
    IOrvAudio* getAudio() override { return audio; }
    IOrvMidi* getMidi() override { return midi; }
    IOrvAutomationHost* getHost() override { return nullptr; }
    int32_t getEditorPage() override { return -1; }
    void takeCompareSnapshot() override {}
    std::unique_ptr<IOrvArpeggiator> createArpeggiator(OrvEditBuffer&) override { return nullptr; }
    std::unique_ptr<IOrvTempoTap> createTempoTap(int32_t) override { return nullptr; }
    bool readVeyProgram(OrvProgram&, ZV::GP::Stream&, int32_t) override { return false; }
};

}  // namespace

struct OfflineSynth::Parts {
    AudioSide audioSide;
    MidiSide midiSide;
    EditSide editSide;
    std::unique_ptr<OrvAudio> engine;
    std::unique_ptr<OrvMidiEngine> voices;
    std::unique_ptr<OrvMidi> midi;
    std::unique_ptr<OrvEditBuffer> editBuffer;
    std::unique_ptr<OrvAudioEditBufferLink> engineLink;
    std::unique_ptr<OrvMidiEditBufferLink> midiLink;

    ~Parts() {
        // The links and the MIDI part refer to the edit buffer and the engine.
        audioSide.editBuffer = nullptr;
        midiSide.editBuffer = nullptr;
        midiLink.reset();
        engineLink.reset();
        editBuffer.reset();
    }
};

OfflineSynth::OfflineSynth(float sampleRate, int32_t voiceCount, const OrvProgram* program) : parts(new Parts) {
    Parts& p = *parts;
    p.engine = std::make_unique<OrvAudio>(&p.audioSide);
    p.engine->setSampleRate(sampleRate);
    p.voices = std::make_unique<OrvMidiEngine>(*p.engine);
    p.midiSide.engine = p.voices.get();
    p.midi = std::make_unique<OrvMidi>(&p.midiSide);
    p.audioSide.midi = p.midi.get();

    // The edit buffer applies its program to the engine through the
    // engine's parameter updaters, as in the instrument.
    p.editSide.audio = p.engine.get();
    p.editSide.midi = p.midi.get();
    p.editBuffer = std::make_unique<OrvEditBuffer>(&p.editSide);
    p.engineLink = std::make_unique<OrvAudioEditBufferLink>(*p.editBuffer);
    p.midiLink = std::make_unique<OrvMidiEditBufferLink>(*p.editBuffer);
    p.audioSide.editBuffer = p.engineLink.get();
    p.midiSide.editBuffer = p.midiLink.get();

    if (program)
        p.editBuffer->assign(*program);
    else
        p.editBuffer->initSound();
    p.editBuffer->setGlobal(3, static_cast<float>(voiceCount), true);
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
