// Compressed documents from outside files: headers, chunk walking, reads,
// skips and seeks over arbitrary bytes.
#include <cstdint>
#include <vector>

#include "System/CompressedStream_GP.h"
#include "System/MemoryStorage_GP.h"

using namespace ZV::GP;

// Opens the input as a compressed document, then drives it in two ways: forward chunk by chunk,
// and by seeking back and reading to the end. Results are ignored, as damaged input may fail at
// any step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    MemoryStorage base;
    base.openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
    CompressedStream stream;
    if (!stream.openOnStorage("#ZV#Hullcase#Sound#", 325, &base))
        return 0;
    CompressedStorage& c = stream.compressedStorage();
    uint32_t version = 0;
    c.checkDocumentHeader(version);
    uint8_t buf[1024];
    // The cap of 64 bounds the work however many chunks the input describes. Even chunks are read,
    // up to 1024 bytes each, and odd ones skipped, which mixes both ways of moving on.
    for (int chunk = 0; chunk < 64 && c.chunkType() != CompressedStorage::kNone; ++chunk) {
        const uint32_t raw = c.chunkRawSize();
        if (chunk % 2)
            c.skipChunk();
        else
            stream.readBytes(buf, raw < sizeof buf ? raw : sizeof buf);
    }
    c.seek64(3, IStorage::SeekBegin);
    stream.readUInt32();
    c.seek64(0, IStorage::SeekBegin);
    while (stream.readBytes(buf, sizeof buf) == sizeof buf) {
    }
    return 0;
}
