// Cost of the output effect chain per stereo sample, with the control tick
// every 44 samples as the render runs it:
// - BM_EffectChain: each effect alone and all twelve slots on together;
// - BM_EffectTail: Reverb, Delay and Phaser ringing out after a burst, timed
//   at several ages of the tail. With denormals flushed to zero (as during
//   the render) the cost stays flat while the tail decays to silence; the
//   "denormals kept" rows show what the flush protects against.
// Read the time_per_sample counter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "effects/OrvEffectChain.h"

namespace {

const float* expPairs() {
    static const std::vector<float> pairs = [] {
        std::vector<float> p(2 * OrvControl::kPitchTableSize);
        for (int i = 0; i < OrvControl::kPitchTableSize; ++i)
            p[2 * i] = float(std::exp2(i / 60.0 - 20.0));
        for (int i = 0; i + 1 < OrvControl::kPitchTableSize; ++i)
            p[2 * i + 1] = p[2 * i + 2] - p[2 * i];
        return p;
    }();
    return pairs.data();
}

// Flush-to-zero and denormals-are-zero for the scope, as the render sets them.
class DenormalMode {
public:
    explicit DenormalMode(bool flush) {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr(flush ? (saved | 0x8040u) : (saved & ~0x8040u));
#else
        (void)flush;
#endif
    }
    ~DenormalMode() {
#if defined(__SSE__)
        _mm_setcsr(saved);
#endif
    }

private:
    unsigned saved = 0;
};

struct Driver {
    OrvEffectChain chain;
    int countdown = 0;

    Driver() {
        chain.setExpTable(expPairs());
        chain.constructEffects();
        chain.prepareEffects(44100.0f);
        // Mid settings everywhere (knobs 0..1, the Delay's 0..100).
        for (int index = 36; index <= 110; ++index)
            chain.setParameter(index, 0.5f);
        for (int index = 111; index <= 122; ++index)
            chain.setParameter(index, 50.0f);
        chain.setParameter(71, 3.0f);   // phaser colour with feedback
        chain.setParameter(78, 4.0f);   // four notches
        chain.setParameter(58, 0.8f);   // a raised peak band
        chain.setParameter(90, 1.0f);   // full tremolo
        chain.setParameter(99, 0.9f);   // a long room
        chain.setParameter(114, 70.0f); // delay feedback
        chain.setParameter(45, 6.0f);   // the 4x12 cabinet
        chain.setParameter(46, 0.0f);   // cabinet size, bass and treble in the middle
        chain.setParameter(48, 0.0f);
        chain.setParameter(49, 0.0f);
        for (int onOff : {36, 41, 44, 50, 56, 64, 69, 79, 88, 96, 101, 118})
            chain.setParameter(onOff, 0.0f);
    }

    void on(int onOff) { chain.setParameter(onOff, 1.0f); }

    float run(const float* in, int frames) {
        float sink = 0.0f;
        for (int i = 0; i < frames; ++i) {
            if (countdown == 0) {
                countdown = 44;
                chain.controlTick();
            }
            --countdown;
            const OrvFrame4 out = chain.process(in[i], -in[i]);
            sink += out.lane[0] + out.lane[1];
        }
        return sink;
    }
};

constexpr int kBlock = 512;

const std::vector<float>& testSignal() {
    static const std::vector<float> in = [] {
        std::vector<float> v(kBlock);
        for (int i = 0; i < kBlock; ++i)
            v[i] = float(0.3 * std::sin(0.05 * i) + 0.1 * std::sin(0.71 * i));
        return v;
    }();
    return in;
}

void setTimePerSample(benchmark::State& state) {
    state.counters["time_per_sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Setting {
    const char* name;
    std::vector<int> onOff;
};

const Setting kSettings[] = {
    {"none", {}},
    {"Overdrive", {36}},
    {"TubeAmp", {41}},
    {"Cabinet", {44}},
    {"ShelfEQ", {50}},
    {"PeakEQ", {56}},
    {"TalkWah", {64}},
    {"Phaser", {69}},
    {"Flanger", {79}},
    {"Tremolo", {88}},
    {"Reverb", {96}},
    {"DiduzeVorid", {101}},
    {"Delay", {118}},
    {"all", {36, 41, 44, 50, 56, 64, 69, 79, 88, 96, 101, 118}},
};

void BM_EffectChain(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    DenormalMode mode(true);
    Driver d;
    for (int onOff : s.onOff)
        d.on(onOff);
    d.chain.updateEffects();
    const std::vector<float>& in = testSignal();
    for (int i = 0; i < 200; ++i)
        d.run(in.data(), kBlock);  // past the fade-in
    for (auto _ : state)
        benchmark::DoNotOptimize(d.run(in.data(), kBlock));
    setTimePerSample(state);
    state.SetLabel(s.name);
}
BENCHMARK(BM_EffectChain)->DenseRange(0, int(std::size(kSettings)) - 1);

// Args: seconds of silence after the burst before timing starts; flush
// denormals (1) or keep them (0).
void BM_EffectTail(benchmark::State& state) {
    const int age = int(state.range(0));
    const bool flush = state.range(1) != 0;
    DenormalMode mode(flush);
    Driver d;
    d.on(69);
    d.on(96);
    d.on(118);
    d.chain.updateEffects();
    const std::vector<float>& burst = testSignal();
    for (int i = 0; i < 44100 / kBlock; ++i)
        d.run(burst.data(), kBlock);
    const std::vector<float> silence(kBlock, 0.0f);
    for (long i = 0; i < long(age) * 44100 / kBlock; ++i)
        d.run(silence.data(), kBlock);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.run(silence.data(), kBlock));
    setTimePerSample(state);
    state.SetLabel(flush ? "denormals flushed" : "denormals kept");
}
BENCHMARK(BM_EffectTail)->ArgsProduct({{0, 2, 10, 60}, {1, 0}});

} // namespace

BENCHMARK_MAIN();
