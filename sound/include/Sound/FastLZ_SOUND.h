#pragma once
// FastLZ block compression (format 0.1), used for the packed form of hidden
// item trees.
//
// A block is a sequence of instructions; the top three bits of the first byte
// carry the level (0: level 1, 1: level 2) and the first instruction is always
// a literal run. Each instruction starts with a control byte c:
//
//   c >> 5 == 0         literal run: (c & 31) + 1 bytes follow as they are
//   c >> 5 in 1..6      match of (c >> 5) + 2 bytes, distance high bits c & 31
//   c >> 5 == 7         long match: a length byte follows (level 2: a run of
//                       length bytes, each 255 meaning "more follows")
//
// A match ends with the low distance byte; the match copies from
// (distance high << 8) + low + 1 bytes back. Level 1 reaches 8192 bytes back
// and matches of up to 264 bytes. Level 2 reserves high bits 31 with low byte
// 255 for far matches: two more bytes give a 16-bit distance on top of 8192.
//
// The decompressor checks every read against its input and every write and
// back reference against its output, and gives 0 for any violation.

#include <cstddef>
#include <cstdint>

namespace ZV::SOUND::FastLZ {

// Output room that always suffices for compressing n bytes: all-literal
// output is n bytes plus one control byte per 32.
constexpr size_t maxCompressedSize(size_t n)
{
    return n + (n + 31) / 32;
}

// Level 1 for inputs of up to 65535 bytes, level 2 above. Returns the
// compressed length, or 0 for an empty input or when capacity is too small.
size_t compress(const uint8_t* input, size_t length, uint8_t* output, size_t capacity);

// Compresses with the given level (1 or 2); 0 for any other level.
size_t compressLevel(int level, const uint8_t* input, size_t length, uint8_t* output,
                     size_t capacity);

// The decompressed length, or 0 for an empty input, an unknown level, a
// truncated or corrupt block, or an output that would exceed capacity.
size_t decompress(const uint8_t* input, size_t length, uint8_t* output, size_t capacity);

} // namespace ZV::SOUND::FastLZ
