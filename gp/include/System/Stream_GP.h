#pragma once
// ZV::GP::Stream, the typed reader and writer that every binary format goes
// through.
//
// A stream owns no bytes: it reads and writes through a storage and adds the
// byte order of multi-byte values and the encoding of numbers and strings.
//
//   value               bytes   form
//   uint8 / bool        1       the byte (bool: 1 or 0)
//   uint16              2       byte order
//   uint32 / int32      4       byte order, signed in two's complement
//   uint64              8       byte order
//   float32 / float64   4 / 8   IEEE 754 bit pattern in byte order
//   raw bytes           n       as they are, never reversed
//   narrow string       4 + n   uint32 byte count, the bytes, no terminator
//   wide string         4 + 2n  uint32 count of UTF-16 units, the units in
//                               byte order, no terminator
//   short string        1 + n   uint8 byte count, the bytes (read only)
//
// Byte order 1 (the default) is little-endian; any other value (formats use 2)
// is big-endian. The order takes effect with the next value.
//
// Streams never throw and report nothing themselves: failures show in the
// storage's state, and callers test isGood() after a run of reads or writes.
// A reader whose storage delivers fewer bytes than the value needs returns 0
// and leaves the storage failed. String readers never trust a stored count
// for allocation: they grow the result only as the storage delivers bytes.

#include "System/Storage_GP.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ZV::GP {

class Stream {
public:
    enum ByteOrder : std::int32_t {
        LittleEndian = 1,
        BigEndian = 2,
    };

    explicit Stream(IStorage* storage = nullptr) : storage_(storage) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    IStorage* getStorage() const { return storage_; }
    void setStorage(IStorage* storage) { storage_ = storage; }

    void setByteOrder(std::int32_t order) { byteOrder_ = order; }
    std::int32_t getByteOrder() const { return byteOrder_; }

    // A storage is set and its state is 1 or 2.
    bool isGood() const { return storage_ != nullptr && storage_->isGood(); }
    bool isBad() const { return !isGood(); }

    // Writers return the byte count the storage reports.
    std::size_t writeUInt8(std::uint8_t value);
    std::size_t writeBool(bool value);
    std::size_t writeUInt16(std::uint16_t value);
    std::size_t writeUInt32(std::uint32_t value);
    std::size_t writeInt32(std::int32_t value);
    std::size_t writeUInt64(std::uint64_t value);
    std::size_t writeFloat32(float value);
    std::size_t writeFloat64(double value);
    std::size_t writeBytes(const void* buffer, std::size_t count);

    // A bool is read with readUInt8.
    std::uint8_t readUInt8();
    std::uint16_t readUInt16();
    std::uint32_t readUInt32();
    std::int32_t readInt32();
    std::uint64_t readUInt64();
    float readFloat32();
    double readFloat64();
    // Returns the byte count the storage delivered.
    std::size_t readBytes(void* buffer, std::size_t count);

    std::size_t writeString(std::string_view text);
    std::string readString();

    std::size_t writeWideString(std::u16string_view text);
    std::u16string readWideString();

    // A uint8 count and that many bytes, returned with a terminating 0 added.
    // Used to step over a field of an older resource layout.
    std::unique_ptr<char[]> readShortString();

private:
    bool swaps() const { return byteOrder_ != LittleEndian; }
    std::size_t writeOrdered(std::uint64_t value, unsigned size);
    std::uint64_t readOrdered(unsigned size);
    // Reads count bytes, appending them to out in pieces so that a damaged
    // count never allocates more than the storage actually delivers.
    bool readInto(std::string& out, std::uint64_t count);

    IStorage* storage_ = nullptr;
    std::int32_t byteOrder_ = LittleEndian;
};

} // namespace ZV::GP
