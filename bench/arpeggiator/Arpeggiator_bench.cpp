// Cost of the arpeggiator per audio block: the block start and the
// per-sample check, with a chord held and steps falling due.

#include <benchmark/benchmark.h>

#include "AB/BeatTickTimeMath_AB.h"
#include "arpeggiator/MIDIArpeggiator.h"

namespace {

// Plays the part of the audio host for the benchmark, with a master clock that is always running
// at 120 beats per minute. Each pass calls advance to set the block's span of musical time, then
// processBlock, then takeEvents for every sample index. That order matters, since the block's span
// must be in place before the arpeggiator handles it.
class Host : public ZV::AB::ITransportHost {
public:
    Host() : clock(this, 120.0f) { clock.playing = 1; }
    uint32_t getSampleRate() const override { return 44100; }
    ZV::AB::Transport* getTransport() override { return &clock; }
    void advance(uint32_t frames) {
        const int64_t start = ticksAt(played), end = ticksAt(played + frames);
        clock.position = ZV::AB::ticksToTime(start);
        clock.blockEnd = ZV::AB::ticksToTime(end);
        clock.blockFrames = frames;
        played += frames;
    }
    // Two beats a second make 480000 ticks a second. Converting the running sample count keeps
    // truncation from adding up: 64 samples give 696 ticks and 128 give 1393, not 2 * 696 = 1392.
    static int64_t ticksAt(int64_t samples) { return samples * 480000 / 44100; }
    ZV::AB::MasterClock clock;
    int64_t played = 0;
};

void BM_ArpeggiatorBlock(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    Host host;
    ZV::MIDIArpeggiator arp(&host, &host.clock);
    ZV::MIDIArpeggiator_Data p;
    p.on = 1;
    p.tempo = 4;  // thirty-seconds: a step every 2756 samples
    p.steps[2].note = -2;
    arp.setData(p);
    arp.rebuildEngineFromData();
    // One block runs before the chord is sent, so the notes arrive with the transport already
    // under way.
    host.advance(frames);
    arp.processBlock(frames);
    for (uint8_t key : {48, 55, 60, 64, 67})
        arp.handleEvent(ZV::AB::MidiEvent::shortMessage(0, 0x90, key, 100), 2);
    int64_t events = 0;
    for (auto _ : state) {
        host.advance(frames);
        arp.processBlock(frames);
        for (uint32_t i = 0; i < frames; ++i) events += arp.takeEvents(static_cast<int32_t>(i)).size();
    }
    benchmark::DoNotOptimize(events);
    // An item is one sample, which makes the rates for 64 and 512 frames comparable.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ArpeggiatorBlock)->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
