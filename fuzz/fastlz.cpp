// Decompresses arbitrary bytes into bounded buffers, and checks that any
// input compressed at both levels decompresses to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Sound/FastLZ_SOUND.h"

using namespace ZV::SOUND;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Capacities from tiny to generous; exact-size heap buffers let the
    // sanitizer see any write past the end.
    for (size_t capacity : {size_t(0), size_t(1), size % 97, size * 4, size_t(70000)}) {
        std::vector<uint8_t> out(capacity);
        const size_t n = FastLZ::decompress(data, size, out.data(), out.size());
        if (n > capacity)
            std::abort();
    }

    if (size == 0)
        return 0;
    for (int level : {1, 2}) {
        std::vector<uint8_t> packed(FastLZ::maxCompressedSize(size));
        const size_t n = FastLZ::compressLevel(level, data, size, packed.data(), packed.size());
        if (n == 0)
            std::abort();
        std::vector<uint8_t> back(size);
        if (FastLZ::decompress(packed.data(), n, back.data(), back.size()) != size ||
            std::memcmp(back.data(), data, size) != 0)
            std::abort();
    }
    return 0;
}
