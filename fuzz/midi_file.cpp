// The MIDI file reader over arbitrary bytes. The reader must answer true or
// false without reading out of bounds or allocating beyond the input.

#include "MEDIA/MidiFile_MEDIA.h"
#include "System/MemoryStorage_GP.h"
#include "System/Stream_GP.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ZV::GP::MemoryStorage memory;
    memory.openExternal(ZV::GP::IStorage::ModeRead, const_cast<std::uint8_t*>(data), size);
    ZV::GP::Stream stream(&memory);
    ZV::MEDIA::MidiFile file;
    if (file.read(stream)) {
        // Every kept track holds events whose times only move forward.
        for (const auto& track : file.tracks) {
            double last = 0.0;
            for (const auto& e : track->events()) {
                if (e.time.value < last || e.time.ticks >= 240000) __builtin_trap();
                last = e.time.value;
            }
        }
    }
    return 0;
}
