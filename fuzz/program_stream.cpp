// Reads a program stream from arbitrary bytes; a program that was read is
// written again and must read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OrvProgram.h"
#include "OrvStream.h"
#include "SilentMessages.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

// Uses the input twice, each time from its first byte: as a program and as a single string.
// Rejected input is fine, but a program that was read must survive a write and a second read, or
// the run aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OrvFuzz::silenceMessageBoxes();

    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    OrvProgram program;
    if (program.read(in)) {
        GP::MemoryStream out;
        out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 8192);
        if (!program.write(out))
            std::abort();
        out.memoryStorage().seek(0, GP::IStorage::SeekBegin);
        OrvProgram again;
        if (!again.read(out))
            std::abort();
    }

    GP::MemoryStream texts;
    texts.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    // The lowest bit of the first byte picks the byte order, so 0x41 means big-endian and 0x40
    // little-endian. That byte stays part of the string data.
    texts.setByteOrder(size > 0 && (data[0] & 1) ? GP::Stream::BigEndian : GP::Stream::LittleEndian);
    std::string text;
    OrvStream::readString(texts, text);
    return 0;
}
