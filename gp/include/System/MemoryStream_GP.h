#pragma once
// Streams that carry their own memory storage.
//
// MemoryStreamBase<T> bundles a MemoryStorage with any stream class T that is
// constructed from a storage pointer. The storage starts closed: the caller
// opens it (open, openWithGrowthFactor or openExternal), writes or reads
// through the stream, and seeks the storage back to 0 to read what it wrote.
//
//   ZV::GP::MemoryStream s;
//   s.memoryStorage().open(IStorage::ModeReadWrite, 0, 1024);
//   s.writeUInt32(7);
//   s.memoryStorage().seek(0, IStorage::SeekBegin);

#include "System/MemoryStorage_GP.h"
#include "System/Stream_GP.h"

namespace ZV::GP {

namespace Detail {
// Constructed before the stream base so that the stream can point at it.
struct MemoryStorageHolder {
    MemoryStorage memoryStorage_;
};
} // namespace Detail

template <class T>
class MemoryStreamBase : private Detail::MemoryStorageHolder, public T {
public:
    MemoryStreamBase() : T(&this->memoryStorage_) {}

    MemoryStorage& memoryStorage() { return this->memoryStorage_; }
    const MemoryStorage& memoryStorage() const { return this->memoryStorage_; }
};

class MemoryStream : public MemoryStreamBase<Stream> {
public:
    MemoryStream();
    ~MemoryStream() override;
};

} // namespace ZV::GP
