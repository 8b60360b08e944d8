// Cost of what the editor asks of the engine on every refresh, and of a
// parameter change as automation delivers it inside the render.
//
// - BM_SpectrumAndWave: one analysis of a six-operator sound with saturator
//   and filter, as the spectrum page (16 periods) and the main page (256
//   periods) ask for it. Target (release build): under a millisecond, so a
//   refresh at 30 Hz costs a few per cent of one core.
// - BM_Curve: one curve of 400 points, the filter's or the saturator's.
// - BM_UpdaterRound: one pass over a global, a sound value, an operator row
//   and an envelope point, the mix an automation lane produces. Target
//   (release build): under 200 ns, cheap beside a 256-frame block.

#include "OrvAudio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct NoOwner : IOrvAudioOwner {
    IOrvAudioEditBuffer* getEditBuffer() override { return nullptr; }
    IOrvAudioMidi* getMidi() override { return nullptr; }
    IOrvAudioHost* getAudioHost() override { return nullptr; }
    void setParameter(int32_t, float, int32_t) override {}
};

std::unique_ptr<OrvAudio> makeSound(NoOwner& owner) {
    auto e = std::make_unique<OrvAudio>(&owner);
    e->setSampleRate(44100.0f);
    for (int c = 0; c < 4; ++c) {
        for (int n = 0; n < 8; ++n) e->updateOperatorParameter(c, 33, n, 1.0f);
        for (int n = 0; n < 6; ++n) {
            e->updateOperatorParameter(c, 36, n, static_cast<float>(n + 1));
            e->updateFMMatrix(c, n, (n + 1) % 6, 30.0f);
            e->updateFMMatrix(c, n, 8, 40.0f);
            e->updateFMMatrix(c, n, 6, 20.0f);
        }
        e->updateFMMatrix(c, 6, 7, 50.0f);
        e->updateFMMatrix(c, 7, 8, 50.0f);
        e->updateGlobalParameter(c, 143, 60.0f);
        e->updateGlobalParameter(c, 150, 20.0f);
    }
    e->updateControl();
    return e;
}

void BM_SpectrumAndWave(benchmark::State& state) {
    NoOwner owner;
    auto e = makeSound(owner);
    std::vector<int32_t> bars(512), wave(400);
    const int32_t periods = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        e->analyseSpectrumAndWave(bars.data(), 512, 200, wave.data(), 400, 150, periods, 2048);
        benchmark::DoNotOptimize(bars.data());
    }
}
BENCHMARK(BM_SpectrumAndWave)->Arg(16)->Arg(256);

// One editor curve of 400 points: 0 the filter response, 1 the saturator.
void BM_Curve(benchmark::State& state) {
    NoOwner owner;
    auto e = makeSound(owner);
    std::vector<int32_t> out(400);
    const auto plot = state.range(0) == 0 ? &OrvAudio::getFilterResponse : &OrvAudio::getSaturationCurve;
    for (auto _ : state) {
        (e.get()->*plot)(out.data(), 400, 200);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Curve)->ArgName("saturator")->Arg(0)->Arg(1);

void BM_UpdaterRound(benchmark::State& state) {
    NoOwner owner;
    auto e = makeSound(owner);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 99.0f ? 0.0f : v + 0.5f;
        e->updateGlobalParameter(-1, 13, v);
        e->updateGlobalParameter(1, 143, v);
        e->updateOperatorParameter(-1, 16, 2, v);
        e->updateEnvelopePoint(0, 3, 2, 10.0f * v);
        benchmark::DoNotOptimize(e->dirtyFlag);
    }
}
BENCHMARK(BM_UpdaterRound);

} // namespace

BENCHMARK_MAIN();
