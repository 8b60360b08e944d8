/*
 * Compresses and expands byte buffers in the FastLZ format, as a sequence of literal runs and
 * back-references. The compressor finds earlier occurrences through a hash table of three-byte
 * groups and writes through a bounded cursor. Level 2 adds longer matches and far distances to
 * level 1, and the top bits of the first byte tell the decompressor which level was used. Both
 * directions return the number of bytes produced, or 0 on failure.
 */
#include "Sound/FastLZ_SOUND.h"

#include <cstring>
#include <vector>

namespace ZV::SOUND::FastLZ {

namespace {

constexpr size_t kMaxLiteralRun = 32;
constexpr size_t kNearDistance1 = 8192;        // level 1: distances 1..8192
// Distance 8192 is left out because it would encode as high bits 31 and low byte 255, the pair
// that announces a far distance at level 2.
constexpr size_t kNearDistance2 = 8191;        // level 2: near distances 1..8191
constexpr size_t kFarBase = 8192;              // level 2 far: 8192 + 0..65535
constexpr size_t kFarDistance = kFarBase + 0xFFFF;
constexpr size_t kMaxMatch1 = 9 + 255;         // level 1 long-match limit
// A far match takes at least 4 bytes: control, marker and two distance bytes.
constexpr size_t kMinFarMatch = 5;             // shorter far matches would expand
constexpr unsigned kHashBits = 14;

uint32_t hash3(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    // Keeping the top 14 bits of the product gives an index below 16384, the size of the table in
    // compressLevel.
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Bounded output cursor; a write past the end marks the whole run failed.
class Output {
public:
    Output(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

    void put(uint8_t b)
    {
        if (pos_ < capacity_)
            data_[pos_++] = b;
        else
            failed_ = true;
    }
    void putBytes(const uint8_t* p, size_t n)
    {
        // pos_ never exceeds capacity_, so the subtraction cannot wrap. A run that does not fit is
        // dropped whole.
        if (n > capacity_ - pos_) {
            failed_ = true;
            return;
        }
        std::memcpy(data_ + pos_, p, n);
        pos_ += n;
    }
    bool failed() const { return failed_; }
    size_t size() const { return pos_; }
    uint8_t* data() { return data_; }

private:
    uint8_t* data_;
    size_t capacity_;
    size_t pos_ = 0;
    bool failed_ = false;
};

void emitLiterals(Output& out, const uint8_t* p, size_t n)
{
    while (n > 0) {
        // The control byte holds the run minus one, so it stays in 0..31. A run of 70 bytes
        // becomes pieces of 32, 32 and 6 with controls 31, 31 and 5.
        const size_t run = n < kMaxLiteralRun ? n : kMaxLiteralRun;
        out.put(uint8_t(run - 1));
        out.putBytes(p, run);
        p += run;
        n -= run;
    }
}

// Length part of a match control byte plus any length bytes; the caller
// writes the distance bytes after it.
void emitLength(Output& out, int level, size_t length, uint8_t distanceHigh)
{
    // Lengths 3 to 8 fit in the top three bits as 1 to 6; the value 7 says that length bytes
    // follow.
    if (length <= 8) {
        out.put(uint8_t((length - 2) << 5 | distanceHigh));
        return;
    }
    out.put(uint8_t(7 << 5 | distanceHigh));
    size_t rest = length - 9;
    if (level == 2) {
        // A byte of 255 means another one follows, so a final byte below 255 is needed even when
        // it is 0. Length 300 leaves 291 and is written as 255, 36.
        while (rest >= 255) {
            out.put(255);
            rest -= 255;
        }
    }
    out.put(uint8_t(rest));
}

void emitMatch(Output& out, int level, size_t length, size_t distance)
{
    if (level == 2 && distance >= kFarBase) {
        // Distance 10000 leaves 1808, stored as the bytes 7 and 16 after the 255 marker.
        const size_t far = distance - kFarBase;
        emitLength(out, level, length, 31);
        out.put(255);
        out.put(uint8_t(far >> 8));
        out.put(uint8_t(far));
        return;
    }
    const size_t d = distance - 1;
    emitLength(out, level, length, uint8_t(d >> 8));
    out.put(uint8_t(d));
}

} // namespace

size_t compressLevel(int level, const uint8_t* input, size_t length, uint8_t* output,
                     size_t capacity)
{
    if ((level != 1 && level != 2) || length == 0 || !input || !output)
        return 0;
    Output out(output, capacity);
    const size_t maxDistance = level == 1 ? kNearDistance1 : kFarDistance;
    const size_t maxMatch = level == 1 ? kMaxMatch1 : length;

    // With no position recorded yet, the first bytes cannot match, so the output begins with
    // literals.
    std::vector<int64_t> table(size_t(1) << kHashBits, -1);
    size_t ip = 0;
    size_t anchor = 0;
    while (ip + 3 <= length) {
        const uint32_t h = hash3(input + ip);
        const int64_t candidate = table[h];
        table[h] = int64_t(ip);
        if (candidate >= 0) {
            const size_t ref = size_t(candidate);
            const size_t distance = ip - ref;
            // Different groups can share a hash slot, so the three bytes are compared before the
            // candidate is accepted.
            if (distance <= maxDistance && std::memcmp(input + ref, input + ip, 3) == 0) {
                size_t len = 3;
                // The match may run past ip into bytes it covers itself, which the decompressor
                // reproduces by copying in order.
                while (ip + len < length && len < maxMatch && input[ref + len] == input[ip + len])
                    ++len;
                const bool far = level == 2 && distance > kNearDistance2;
                if (!far || len >= kMinFarMatch) {
                    // Pending literals must come before the match, because its distance counts
                    // back from the output produced so far.
                    emitLiterals(out, input + anchor, ip - anchor);
                    emitMatch(out, level, len, distance);
                    // Seed the table inside the match so that later repeats
                    // of its tail are found.
                    const size_t end = ip + len;
                    for (size_t p = ip + 1; p + 3 <= length && p < end; p += (len > 16 ? 4 : 1))
                        table[hash3(input + p)] = int64_t(p);
                    ip = end;
                    anchor = ip;
                    if (out.failed())
                        return 0;
                    continue;
                }
            }
        }
        ++ip;
    }
    // This writes the tail after the last match, or the whole input if nothing matched or it is
    // shorter than three bytes.
    emitLiterals(out, input + anchor, length - anchor);
    if (out.failed() || out.size() == 0)
        return 0;
    // The first instruction is a literal run (control byte below 32), so its
    // top bits are free to carry the level.
    if (level == 2)
        out.data()[0] |= 1 << 5;
    return out.size();
}

size_t compress(const uint8_t* input, size_t length, uint8_t* output, size_t capacity)
{
    // 65535 bytes still use level 1; from 65536 on the far distances of level 2 become available.
    return compressLevel(length <= 65535 ? 1 : 2, input, length, output, capacity);
}

size_t decompress(const uint8_t* input, size_t length, uint8_t* output, size_t capacity)
{
    if (!input || length == 0)
        return 0;
    const int level = (input[0] >> 5) + 1;
    if (level != 1 && level != 2)
        return 0;

    size_t ip = 0;
    size_t op = 0;
    // The level bits are masked off, so the first instruction is decoded as a literal run.
    uint32_t ctrl = input[ip++] & 31;
    for (;;) {
        if (ctrl >= 32) {
            // Control 64 followed by the byte 4 gives length 1 + 3 = 4 and distance 1 + 4 = 5.
            size_t len = (ctrl >> 5) - 1;
            size_t distance = ((ctrl & 31) << 8) + 1;
            if (len == 6) {
                if (level == 1) {
                    if (ip >= length)
                        return 0;
                    len += input[ip++];
                } else {
                    uint8_t code;
                    do {
                        if (ip >= length)
                            return 0;
                        code = input[ip++];
                        len += code;
                    } while (code == 255);
                }
            }
            if (ip >= length)
                return 0;
            const uint8_t low = input[ip++];
            distance += low;
            len += 3;
            if (level == 2 && low == 255 && (ctrl & 31) == 31) {
                if (length - ip < 2)
                    return 0;
                distance = kFarBase + (size_t(input[ip]) << 8) + input[ip + 1];
                ip += 2;
            }
            // A distance greater than op would point before the start of the output. Neither this
            // nor the room test can wrap, since op stays within capacity.
            if (distance > op || len > capacity - op)
                return 0;
            // Byte by byte: a match may overlap the bytes it produces.
            const uint8_t* ref = output + (op - distance);
            // With distance 1 and length 5 the last output byte is repeated five times, each step
            // reading what the one before wrote.
            for (size_t i = 0; i < len; ++i)
                output[op + i] = ref[i];
            op += len;
        } else {
            const size_t run = ctrl + 1;
            // The first instruction always comes through here, so this null test on output also
            // covers the matches that follow.
            if (run > length - ip || run > capacity - op || !output)
                return 0;
            std::memcpy(output + op, input + ip, run);
            ip += run;
            op += run;
        }
        // The input may end only between instructions; one that is cut short has already returned
        // 0 above.
        if (ip >= length)
            break;
        ctrl = input[ip++];
    }
    return op;
}

} // namespace ZV::SOUND::FastLZ
