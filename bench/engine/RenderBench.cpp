// Cost of OrvAudio::render at 44.1 kHz in blocks of 256 frames, with every
// operator of every voice on and a dense FM matrix, for 1 to 64 voices, each
// with and without 8-voice unison.
//
// Reported per run:
//   per_voice_sample     CPU time per voice and output sample
//   per_op_sample        the same per operator (eight per voice)
//   realtime_factor      audio seconds rendered per CPU second (one core)
//
// Targets: 64 voices at least 20 x real time; one voice under 250 ns per
// sample; at 64 voices at most 2.0 ns per operator and sample (aim 1.5).

#include "OrvAudio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kOperators = 8;

// A program that keeps every operator busy: all on, every oscillator
// modulating every other a little, all of them plus X and Z on the output,
// envelopes that hold at their sustain point.
void loadDenseProgram(OrvAudio& e) {
    using namespace OrvMatrix;
    for (int k = 0; k < 4; ++k) {
        OrvAudioParamBlock& b = e.cornerParams[k];
        for (int r = 0; r < 9; ++r) {
            b.opOn[r] = r == In ? 0.0f : 1.0f;
            b.fmMatrix[r][Pan] = 0.5f;
        }
        for (int r = A; r <= F; ++r) {
            for (int d = A; d <= F; ++d) b.fmMatrix[r][d] = 0.02f;
            b.fmMatrix[r][ColX] = 0.05f;
            b.fmMatrix[r][ColZ] = 0.05f;
            b.fmMatrix[r][Out] = 0.1f;
            b.opRatio[r] = 1.0f + r;
            b.opWave[r] = r * 3;
        }
        b.fmMatrix[X][A] = 0.02f;
        b.fmMatrix[X][Out] = 0.1f;
        b.fmMatrix[Z][Out] = 0.1f;
        b.satGain = 0.0f;
        b.satLevel = 0.0f;
        b.noiseCutoff = 100.0f;
        b.noiseAmplitude = 0.1f;
        b.filterCutoff = 90.0f;
        b.filter1Resonance = b.filter2Resonance = 0.3f;
        b.filterMix = 0.5f;
        b.filterEnvAmount = 12.0f;
        e.splitBaseRatio(k);
    }
    for (int k = 0; k < OrvAudio::kEnvelopes; ++k) {
        // Point 1 is the sustain point; looping from point 0 holds its level
        // for as long as the key is down.
        e.envLastPoint[k] = 2;
        e.envSustainPoint[k] = 1;
        e.envLoopStart[k] = 0;
        e.envLoopOn[k] = 1;
        e.envReleaseOn[k] = 1;
        const float levels[3] = {1.0f, 0.8f, 0.0f};
        const float times[3] = {0.005f, 0.2f, 0.3f};
        for (int p = 0; p < 3; ++p) {
            e.envLevel[p][k] = k == OrvAudio::kPitchEnvelope ? 0.0f : levels[p];
            e.envTime[p][k] = times[p];
            e.envCurve[p][k] = 1.0f;
        }
    }
    for (int c = 0; c < 8; ++c) {
        e.keyScaleKey[1][c] = 127.0f;
        for (int p = 0; p < 32; ++p) e.keyScaleCurve[p][c] = 1.0f;
    }
    for (float& s : e.opWaveSign) s = 1.0f;
    e.masterVolume = 0.5f;
    e.morphDirty = 1;
    e.dirtyFlag = 1;
}

void BM_Render(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int unison = static_cast<int>(state.range(1));

    auto engine = std::make_unique<OrvAudio>(nullptr);
    OrvAudio& e = *engine;
    e.setSampleRate(kSampleRate);
    e.setVoiceCount(64);
    e.unisonVoices = unison;
    e.unisonDetune = 0.1f;
    e.unisonPan = 0.5f;
    loadDenseProgram(e);

    std::vector<float> left(kBlock), right(kBlock);
    e.render(nullptr, nullptr, left.data(), right.data(), kBlock); // control update and key table
    for (int v = 0; v < voices; ++v) {
        const int group = v / unison;
        e.startVoice(v, 36 + 5 * group % 60, 100, v % unison, 0);
    }
    // Past the attack, into the sustain.
    for (int i = 0; i < 40; ++i) e.render(nullptr, nullptr, left.data(), right.data(), kBlock);
    if (e.activeVoices != voices) state.SkipWithError("voices did not stay active");

    for (auto _ : state) {
        e.render(nullptr, nullptr, left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    if (e.activeVoices != voices) state.SkipWithError("voices ended during the run");

    using benchmark::Counter;
    const double voiceSamples = static_cast<double>(kBlock) * voices;
    // Inverted rates: CPU seconds per voice sample and per operator sample
    // (printed with SI prefixes, so "15.8ns" reads as 15.8 ns).
    state.counters["per_voice_sample"] = Counter(voiceSamples, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["per_op_sample"] =
        Counter(voiceSamples * kOperators, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["realtime_factor"] = Counter(kBlock / kSampleRate, Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Render)
    ->ArgNames({"voices", "unison"})
    ->ArgsProduct({{1, 8, 16, 32, 64}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
