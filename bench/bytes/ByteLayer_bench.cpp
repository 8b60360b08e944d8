// Throughput of the byte layer: typed writes into growing memory, reads back,
// zlib in both directions and the UTF-8 conversions.

#include "System/MemoryStream_GP.h"
#include "System/String_GP.h"
#include "System/ZLibStorage_GP.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace ZV::GP;

namespace {

// Argument 0: growth by 4 KiB steps; 1: growth by doubling.
void WriteUInt32Growing(benchmark::State& state)
{
    // The stream is created anew in each pass, so growth from the start is part of the measured
    // time.
    for (auto _ : state) {
        MemoryStream s;
        if (state.range(0) == 0)
            s.memoryStorage().open(IStorage::ModeWrite, 0, 4096);
        else
            s.memoryStorage().openWithGrowthFactor(IStorage::ModeWrite, 4096, 1.0f);
        // Writes 100000 * 4 = 400000 bytes, enough to need 98 blocks of 4 KiB.
        for (std::uint32_t i = 0; i < 100000; ++i)
            s.writeUInt32(i);
        benchmark::DoNotOptimize(s.memoryStorage().data());
    }
    state.SetBytesProcessed(state.iterations() * 400000);
}
BENCHMARK(WriteUInt32Growing)->Arg(0)->Arg(1);

void ReadSwappedValues(benchmark::State& state)
{
    // With all bytes equal, a value reads as 0x5A5A5A5A in either byte order, so this measures the
    // cost of swapping and cannot show that it is correct.
    std::vector<std::uint8_t> data(400000, 0x5A);
    for (auto _ : state) {
        MemoryStream s;
        s.memoryStorage().openExternal(IStorage::ModeRead, data.data(), data.size());
        s.setByteOrder(Stream::BigEndian);
        // Unsigned, so the sum may wrap without harm; it only keeps the reads from being optimised
        // away.
        std::uint32_t sum = 0;
        for (int i = 0; i < 100000; ++i)
            sum += s.readUInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 400000);
}
BENCHMARK(ReadSwappedValues);

// Builds 1 MiB from a fixed formula, so deflate and inflate work on the same bytes in every run.
// With a 64-bit size_t, index 1 gives 19 and index 2 gives 39.
std::vector<std::uint8_t> sampleData()
{
    std::vector<std::uint8_t> data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 27);
    return data;
}

void ZLibDeflate(benchmark::State& state)
{
    const auto data = sampleData();
    for (auto _ : state) {
        MemoryStorage base;
        base.open(IStorage::ModeWrite, 0, 65536);
        ZLibStorage z;
        z.setCompressionLevel(static_cast<std::int32_t>(state.range(0)));
        z.open(&base, 0);
        z.write(data.data(), data.size());
        // Closing inside the loop counts the end of the stream as well, since zlib can hold back
        // output until it is finished.
        z.close();
        benchmark::DoNotOptimize(base.data());
    }
    // Throughput counts the uncompressed bytes, as ZLibInflate does, so the two rates can be
    // compared.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(ZLibDeflate)->Arg(1)->Arg(9);

void ZLibInflate(benchmark::State& state)
{
    const auto data = sampleData();
    MemoryStorage packed;
    packed.open(IStorage::ModeReadWrite, 0, 65536);
    {
        // The inner scope destroys z before the position in packed is taken as the compressed
        // size.
        ZLibStorage z;
        z.open(&packed, 0);
        z.write(data.data(), data.size());
    }
    const auto packedSize = static_cast<std::uint64_t>(packed.tell64());
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        MemoryStorage base;
        // Each pass reads the same compressed bytes from the start through a fresh storage, so
        // packed must stay alive and unchanged during the loop.
        base.openExternal(IStorage::ModeRead, packed.data(), packedSize);
        ZLibStorage z;
        z.open(&base, data.size());
        benchmark::DoNotOptimize(z.read(out.data(), out.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(ZLibInflate);

void Utf8RoundTrip(benchmark::State& state)
{
    std::u16string text;
    for (int i = 0; i < 10000; ++i)
        text += u"Stra\u00DFe \u4E00 ";
    for (auto _ : state) {
        const std::string narrow = String::toUtf8(text);
        benchmark::DoNotOptimize(String::fromUtf8(narrow));
    }
    // Items are UTF-16 units, 90000 per pass, counted once although the text is converted both
    // ways.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(Utf8RoundTrip);

} // namespace

BENCHMARK_MAIN();
