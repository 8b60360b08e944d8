// Typed stream readers and text conversions over arbitrary bytes: the first
// byte picks the storage stack (memory, a window, zlib over memory) and the
// byte order; the rest is read as a run of values and strings, each chosen by
// the next byte of the data itself.

#include "System/MemoryStorage_GP.h"
#include "System/RangeLimitingStorage_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"
#include "System/ZLibStorage_GP.h"

#include <cstddef>
#include <cstdint>

using namespace ZV::GP;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t setup = data[0];
    MemoryStorage memory;
    memory.openExternal(IStorage::ModeRead, const_cast<std::uint8_t*>(data + 1), size - 1);

    RangeLimitingStorage window;
    ZLibStorage zlib;
    IStorage* top = &memory;
    switch (setup % 3) {
    case 1:
        memory.seek64(setup % 7, IStorage::SeekBegin);
        if (!window.open(&memory, setup % 7, setup % 5 == 0 ? 0 : size / 2, false))
            return 0;
        top = &window;
        break;
    case 2:
        if (!zlib.open(&memory, 0))
            return 0;
        top = &zlib;
        break;
    default:
        break;
    }

    Stream stream(top);
    stream.setByteOrder(setup & 0x80 ? 2 : 1);
    for (int i = 0; i < 64 && stream.isGood(); ++i) {
        switch (stream.readUInt8() % 9) {
        case 0: stream.readUInt16(); break;
        case 1: stream.readUInt32(); break;
        case 2: stream.readUInt64(); break;
        case 3: stream.readFloat64(); break;
        case 4: (void)String::toWide(stream.readString(), static_cast<std::int32_t>(i % 7)); break;
        case 5: (void)String::toNarrow(stream.readWideString(), i % 7); break;
        case 6: stream.readShortString(); break;
        case 7: top->seek64(stream.readInt32() % 300, i % 3); break;
        default: {
            std::int32_t value;
            const String text = String::widen(stream.readString());
            String::parseDecimalInt(text, value, static_cast<std::size_t>(i % 4));
            break;
        }
        }
    }
    return 0;
}
