// Lookups the audio thread makes per automation event and per parameter
// change, and the program stream of one sound.

#include <benchmark/benchmark.h>

#include "AutomationMap.h"
#include "OrvProgram.h"
#include "System/MemoryStream_GP.h"

// Each benchmark prepares its objects before the timed loop and passes results to DoNotOptimize,
// so that the compiler cannot drop the work. The first walks the automation slots in order, the
// second sweeps one operator value, and the third sends a default program through a memory stream
// into a second one.
static void AutomationSlotToAddressAndBack(benchmark::State& state)
{
    // The slot lookups below depend on this table, so it is built first and stays out of the
    // timing.
    buildAutomationTable();
    int32_t slot = 0;
    for (auto _ : state) {
        const ParameterAddress& a = automationSlot(slot);
        benchmark::DoNotOptimize(a.toAutomationIndex());
        slot = slot == kAutomationSlotCount - 1 ? 0 : slot + 1;
    }
}
BENCHMARK(AutomationSlotToAddressAndBack);

static void ClampedSetter(benchmark::State& state)
{
    OrvProgram program;
    float value = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.setOperatorCorner(36, 2, 1, value, true));
        // Climbs in steps of 0.37 to just above 60, about 163 steps, then restarts at 0, so
        // successive calls pass different values.
        value = value > 60.0f ? 0.0f : value + 0.37f;
    }
}
BENCHMARK(ClampedSetter);

static void ProgramStreamWriteAndRead(benchmark::State& state)
{
    OrvProgram source;
    OrvProgram target;
    for (auto _ : state) {
        ZV::GP::MemoryStream stream;
        stream.memoryStorage().open(ZV::GP::IStorage::ModeReadWrite, 0, 8192);
        source.write(stream);
        // Writing leaves the position behind the last byte; without the rewind the read would
        // start there.
        stream.memoryStorage().seek(0, ZV::GP::IStorage::SeekBegin);
        benchmark::DoNotOptimize(target.read(stream));
    }
}
BENCHMARK(ProgramStreamWriteAndRead);

BENCHMARK_MAIN();
