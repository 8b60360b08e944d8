// Note path and MIDI file reader: a note-on/off pair through the slot search
// of 64 voices, and reading a file of many events.

#include <benchmark/benchmark.h>

#include <vector>

#include "AutomationMap.h"
#include "MEDIA/MidiFile_MEDIA.h"
#include "OrvMidi.h"
#include "System/MemoryStream_GP.h"

namespace {

// Times the MIDI layer apart from sound generation: the engine and owner are stubs whose callbacks
// do nothing or return fixed answers. The note benchmark holds 64 keys during setup, then sends
// one further key on and off per iteration through handleMessage. The file benchmark builds a
// single-track file in memory once and parses it again on each pass with a new stream and a new
// MidiFile.
struct Voices : IOrvMidiEngine {
    int32_t voiceCount() const override { return 64; }
    int32_t unisonVoices() const override { return 1; }
    bool unisonMono() const override { return false; }
    bool unisonDynamic() const override { return false; }
    void startVoice(int32_t, int32_t, int32_t, int32_t, bool) override {}
    void releaseVoice(int32_t) override {}
    void getPitchBendMode(int32_t) override {}
    void reset() override {}
};

struct Owner : IOrvMidiOwner {
    Voices voices;
    IOrvMidiEngine* getEngine() override { return &voices; }
    IOrvMidiEditBuffer* getEditBuffer() override { return nullptr; }
    IOrvMidiArpeggiator* getArpeggiator() override { return nullptr; }
    IOrvMidiHost* getAudioHost() override { return nullptr; }
    IOrvMidiSettings* getSettings() override { return nullptr; }
    void programChange(int32_t, int32_t) override {}
    bool midiOutputSuppressed() override { return true; }
    bool isStandalone() override { return true; }
};

void BM_NoteOnOffWithAllSlotsSounding(benchmark::State& state) {
    // Declared before midi, which holds on to its address, so that it is destroyed after it.
    Owner owner;
    OrvMidi midi(&owner);
    midi.resetVoiceSlots();
    // Holds keys 0 to 63 with one unison voice each, as many keys as voiceCount() reports; no
    // note-off follows for them.
    for (int k = 0; k < 64; ++k) midi.handleMessage(ZV::AB::MidiEvent::shortMessage(0, 0x90, uint8_t(k), 100), 2);
    uint8_t key = 64;
    for (auto _ : state) {
        midi.handleMessage(ZV::AB::MidiEvent::shortMessage(0, 0x90, key, 100), 2);  // steals
        midi.handleMessage(ZV::AB::MidiEvent::shortMessage(0, 0x80, key, 0), 2);
        // Cycles through 64 to 127, so it stays a valid 7-bit key and never meets a key held from
        // setup: 64 gives 65, and 127 gives 128 % 64 = 0, so 64 again.
        key = uint8_t(64 + (key + 1) % 64);
    }
}
BENCHMARK(BM_NoteOnOffWithAllSlotsSounding);

std::vector<uint8_t> bigFile(int notes) {
    std::vector<uint8_t> body;
    for (int i = 0; i < notes; ++i) {
        // The delta of 0x60 is 96 ticks, one quarter note at the division of 96 set in the header
        // below. Keys cycle from 36 to 83.
        body.insert(body.end(), {0x60, 0x90, uint8_t(36 + i % 48), 100});
        // Without a status byte the reader must reuse 0x90, and a note-on with velocity 0 counts
        // as a note-off. A note thus takes 7 bytes in all.
        body.insert(body.end(), {0x60, uint8_t(36 + i % 48), 0});  // running status
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(body.size());
    // The track length is big-endian and is known only once the body is complete. For 10000 notes
    // it is 70004, written as 00 01 11 74.
    for (int s = 24; s >= 0; s -= 8) f.push_back(uint8_t(n >> s));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

void BM_ReadMidiFile(benchmark::State& state) {
    std::vector<uint8_t> bytes = bigFile(int(state.range(0)));
    for (auto _ : state) {
        ZV::GP::MemoryStream s;
        s.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, bytes.data(), bytes.size());
        ZV::MEDIA::MidiFile f;
        benchmark::DoNotOptimize(f.read(s));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadMidiFile)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
