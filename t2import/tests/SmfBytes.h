/*
 * Builds MIDI files in memory from small pieces and passes them to the reader. The event helpers
 * put a delta time before their bytes, operator+ joins the pieces into a track body, and track and
 * header wrap them with big-endian length fields. Lengths can be given wrongly on purpose, which
 * is how damaged files are made.
 */
#pragma once
// Hand assembly of Standard MIDI File bytes for the reader's tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "MEDIA/MidiFile_MEDIA.h"
#include "System/MemoryStream_GP.h"
#include "System/Storage_GP.h"

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

inline Bytes header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6) {
    Bytes b{'M', 'T', 'h', 'd'};
    put32(b, length);
    for (uint16_t v : {format, tracks, division}) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    return b;
}

// A track chunk around `body`; `claimed` overrides the length field.
inline Bytes track(const Bytes& body, int64_t claimed = -1) {
    Bytes b{'M', 'T', 'r', 'k'};
    // The parameter is 64 bits wide so that a claim of 0xFFFFFFFF stays distinct from the -1 that
    // means the real size.
    put32(b, claimed < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimed));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes quantity(uint32_t v) {
    // The last byte has its top bit clear and those before it have it set: 96 is the single byte
    // 0x60, and 200 becomes 0x81 0x48.
    Bytes out{static_cast<uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

inline Bytes tempo(uint32_t delta, uint32_t micros) {
    // The tempo takes three bytes, high byte first: 500000 is 07 A1 20.
    return quantity(delta) + Bytes{0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
                                   static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)};
}

inline Bytes endOfTrack(uint32_t delta = 0) { return quantity(delta) + Bytes{0xFF, 0x2F, 0x00}; }

inline Bytes event(uint32_t delta, std::initializer_list<uint8_t> bytes) { return quantity(delta) + Bytes(bytes); }

// Reads the bytes through a memory stream.
inline bool readBytes(ZV::MEDIA::MidiFile& file, const Bytes& bytes) {
    ZV::GP::MemoryStream s;
    Bytes copy = bytes;
    s.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, copy.data(), copy.size());
    return file.read(s);
}
