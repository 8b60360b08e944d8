/*
 * Turns typed values and strings into bytes for a storage and back. Numbers of several bytes pass
 * through writeOrdered and readOrdered, which apply the byte order chosen by swaps(). Strings
 * carry a count in front, and the longer kinds are read piecewise by readInto. A short typed read
 * marks the storage failed and returns 0, so the value alone can't tell failure from a stored 0.
 */
#include "System/Stream_GP.h"

#include "System/MemoryStream_GP.h"

#include <cstring>
#include <vector>

namespace ZV::GP {

namespace {

// Strings are read through a buffer of this size, so a count taken from
// damaged data costs at most one piece beyond what the storage holds.
constexpr std::size_t StringPiece = 4096;

void encode(std::uint8_t* out, std::uint64_t value, unsigned size, bool bigEndian)
{
    for (unsigned i = 0; i < size; ++i) {
        // Shifting the value makes the result independent of the host's own byte order. For 0x1234
        // in two bytes, little-endian gives 34 12 and big-endian gives 12 34.
        const unsigned shift = 8 * (bigEndian ? size - 1 - i : i);
        out[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

std::uint64_t decode(const std::uint8_t* in, unsigned size, bool bigEndian)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned shift = 8 * (bigEndian ? size - 1 - i : i);
        // The byte is widened before the shift, because shifts reach 56 and would overflow an int.
        value |= static_cast<std::uint64_t>(in[i]) << shift;
    }
    return value;
}

} // namespace

Stream::~Stream() = default;

std::size_t Stream::writeOrdered(std::uint64_t value, unsigned size)
{
    // Room for the largest number, so size must not exceed 8. The same holds in readOrdered.
    std::uint8_t bytes[8];
    encode(bytes, value, size, swaps());
    return writeBytes(bytes, size);
}

std::uint64_t Stream::readOrdered(unsigned size)
{
    std::uint8_t bytes[8];
    if (readBytes(bytes, size) != size) {
        if (storage_)
            storage_->markFailed();
        return 0;
    }
    return decode(bytes, size, swaps());
}

std::size_t Stream::writeBytes(const void* buffer, std::size_t count)
{
    if (!storage_)
        return 0;
    return storage_->write(buffer, count);
}

std::size_t Stream::readBytes(void* buffer, std::size_t count)
{
    if (!storage_)
        return 0;
    return storage_->read(buffer, count);
}

std::size_t Stream::writeUInt8(std::uint8_t value) { return writeBytes(&value, 1); }
std::size_t Stream::writeBool(bool value) { return writeUInt8(value ? 1 : 0); }
std::size_t Stream::writeUInt16(std::uint16_t value) { return writeOrdered(value, 2); }
std::size_t Stream::writeUInt32(std::uint32_t value) { return writeOrdered(value, 4); }
std::size_t Stream::writeInt32(std::int32_t value) { return writeOrdered(static_cast<std::uint32_t>(value), 4); }
std::size_t Stream::writeUInt64(std::uint64_t value) { return writeOrdered(value, 8); }

std::size_t Stream::writeFloat32(float value)
{
    // The float's bits are moved into an integer so that the byte order can be applied to them
    // like to any other number.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return writeOrdered(bits, 4);
}

std::size_t Stream::writeFloat64(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return writeOrdered(bits, 8);
}

std::uint8_t Stream::readUInt8() { return static_cast<std::uint8_t>(readOrdered(1)); }
std::uint16_t Stream::readUInt16() { return static_cast<std::uint16_t>(readOrdered(2)); }
std::uint32_t Stream::readUInt32() { return static_cast<std::uint32_t>(readOrdered(4)); }
std::int32_t Stream::readInt32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(readOrdered(4))); }
std::uint64_t Stream::readUInt64() { return readOrdered(8); }

float Stream::readFloat32()
{
    const auto bits = static_cast<std::uint32_t>(readOrdered(4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double Stream::readFloat64()
{
    const std::uint64_t bits = readOrdered(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool Stream::readInto(std::string& out, std::uint64_t count)
{
    char piece[StringPiece];
    while (count != 0) {
        // A count of 10000 is read as 4096, 4096 and 1808 bytes.
        const std::size_t want = count < StringPiece ? static_cast<std::size_t>(count) : StringPiece;
        const std::size_t got = readBytes(piece, want);
        // A short piece is appended too, so out holds partial text when this returns false and
        // callers must discard it.
        out.append(piece, got);
        if (got != want) {
            if (storage_)
                storage_->markFailed();
            return false;
        }
        count -= got;
    }
    return true;
}

std::size_t Stream::writeString(std::string_view text)
{
    // The count goes first and no terminator follows: "abc" takes 4 + 3 = 7 bytes.
    std::size_t written = writeUInt32(static_cast<std::uint32_t>(text.size()));
    if (!text.empty())
        written += writeBytes(text.data(), text.size());
    return written;
}

std::string Stream::readString()
{
    const std::uint32_t count = readUInt32();
    std::string result;
    // A failed count read gives 0 and so an empty string. Text that is cut short is dropped whole.
    if (count != 0 && isGood() && !readInto(result, count))
        result.clear();
    return result;
}

std::size_t Stream::writeWideString(std::u16string_view text)
{
    std::size_t written = writeUInt32(static_cast<std::uint32_t>(text.size()));
    if (text.empty())
        return written;
    // The count written above is in units, not bytes: two units take 4 + 4 bytes. Encoding them
    // all first lets the text go out in a single write.
    std::vector<std::uint8_t> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        encode(&bytes[2 * i], text[i], 2, swaps());
    return written + writeBytes(bytes.data(), bytes.size());
}

std::u16string Stream::readWideString()
{
    const std::uint32_t count = readUInt32();
    std::u16string result;
    if (count == 0 || !isGood())
        return result;
    std::string bytes;
    // Widened before doubling: a count of 0x80000000 would wrap to 0 in 32 bits. The result is
    // sized only after all bytes have arrived, so a damaged count can't force a huge allocation.
    if (!readInto(bytes, static_cast<std::uint64_t>(count) * 2))
        return result;
    result.resize(count);
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i)
        result[i] = static_cast<char16_t>(decode(in + 2 * i, 2, swaps()));
    return result;
}

std::unique_ptr<char[]> Stream::readShortString()
{
    const std::uint8_t count = readUInt8();
    // The one-byte count limits the text to 255 characters plus the terminator. The array starts
    // zeroed, so after a short read the bytes that arrived are kept and zeros follow them.
    auto result = std::make_unique<char[]>(static_cast<std::size_t>(count) + 1);
    if (count != 0 && readBytes(result.get(), count) != count && storage_)
        storage_->markFailed();
    result[count] = 0;
    return result;
}

MemoryStream::MemoryStream() = default;
MemoryStream::~MemoryStream() = default;

} // namespace ZV::GP
