// FastLZ compression and decompression of preset-like data, and writing a
// preset whose content is packed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Sound/Context_SOUND.h"
#include "Sound/FastLZ_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

namespace {

// Parameter-block-like data: runs of small values with some noise.
std::vector<uint8_t> stateBytes(size_t n)
{
    // The fixed seed yields the same bytes on every run, which keeps timings comparable.
    std::mt19937 rng(11);
    std::vector<uint8_t> b(n);
    // About one byte in four is random. The others hold i / 64, so they stay equal over 64
    // positions and then step by one: 0 to 63 give 0, 64 to 127 give 1. The cast wraps the value
    // to 0 again at position 16384.
    for (size_t i = 0; i < n; ++i)
        b[i] = (rng() % 4 == 0) ? uint8_t(rng()) : uint8_t(i / 64);
    return b;
}

void Compress(benchmark::State& state)
{
    const auto input = stateBytes(size_t(state.range(0)));
    // Sized for the worst case, since noisy input can come out larger than it went in.
    std::vector<uint8_t> out(SOUND::FastLZ::maxCompressedSize(input.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(SOUND::FastLZ::compress(input.data(), input.size(), out.data(), out.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(Compress)->Arg(4096)->Arg(65535)->Arg(1 << 20);

void Decompress(benchmark::State& state)
{
    const auto input = stateBytes(size_t(state.range(0)));
    std::vector<uint8_t> packed(SOUND::FastLZ::maxCompressedSize(input.size()));
    // Compresses once outside the timing and cuts the buffer to the returned size, so that
    // decompress is given just the packed bytes and not the unused tail.
    packed.resize(SOUND::FastLZ::compress(input.data(), input.size(), packed.data(), packed.size()));
    std::vector<uint8_t> out(input.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(SOUND::FastLZ::decompress(packed.data(), packed.size(), out.data(), out.size()));
    // Counts unpacked bytes, as Compress does, so the two rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(Decompress)->Arg(4096)->Arg(65535)->Arg(1 << 20);

void WritePackedPreset(benchmark::State& state)
{
    // Installed before any item is created or written.
    SOUND::setItemFactory(&SOUND::RepositoryFactory::getInstance());
    const auto bytes = stateBytes(size_t(state.range(0)));
    SOUND::Preset preset;
    preset.setContentPacked(true);
    // The content is set once, before the loop, so only writeItem and its stream setup are timed.
    // The callback reports success only when the stream took every byte.
    preset.setChunkData(
        [&](GP::Stream& s) { return s.writeBytes(bytes.data(), bytes.size()) == bytes.size(); }, true);
    for (auto _ : state) {
        // A new stream and context per pass, so each write starts empty and carries no state over
        // from the last.
        GP::MemoryStream out;
        out.memoryStorage().openWithGrowthFactor(GP::IStorage::ModeReadWrite, 1 << 16, 1.0f);
        SOUND::WriteContext context;
        benchmark::DoNotOptimize(SOUND::writeItem(preset, out, context));
    }
}
BENCHMARK(WritePackedPreset)->Arg(16384)->Arg(262144);

} // namespace

BENCHMARK_MAIN();
