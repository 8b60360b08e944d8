// Cost of the output effect chain per stereo sample: each effect alone and
// all of them together, with the control tick every 44 samples as the
// render runs it. Reported as ns per sample (items per second inverted).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

struct Setting {
    const char* name;
    std::vector<int> onOff;
};

const Setting kSettings[] = {
    {"none", {}},
    {"ShelfEQ", {50}},
    {"PeakEQ", {56}},
    {"TalkWah", {64}},
    {"Tremolo", {88}},
    {"all", {50, 56, 64, 88}},
};

void BM_EffectChain(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    OrvEffectChain chain;
    chain.setExpTable(expPairs());
    chain.constructEffects();
    chain.prepareEffects(44100.0f);
    for (int index = 36; index <= 122; ++index)
        chain.setParameter(index, 0.5f);
    // Two effect-specific settings that keep the filters busy: a gliding
    // peak gain and the tremolo at full depth.
    chain.setParameter(58, 0.8f);
    chain.setParameter(90, 1.0f);
    for (int onOff : s.onOff)
        chain.setParameter(onOff, 1.0f);
    chain.updateEffects();

    constexpr int kBlock = 512;
    std::vector<float> in(kBlock);
    for (int i = 0; i < kBlock; ++i)
        in[i] = float(0.3 * std::sin(0.05 * i) + 0.1 * std::sin(0.71 * i));
    int countdown = 0;
    float sink = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            if (countdown == 0) {
                countdown = 44;
                chain.controlTick();
            }
            --countdown;
            const OrvFrame4 out = chain.process(in[i], -in[i]);
            sink += out.lane[0] + out.lane[1];
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["time_per_sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(s.name);
}

BENCHMARK(BM_EffectChain)->DenseRange(0, int(std::size(kSettings)) - 1);

} // namespace

BENCHMARK_MAIN();
