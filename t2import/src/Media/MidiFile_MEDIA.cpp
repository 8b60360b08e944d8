// Standard MIDI File reader: header, track chunks, running status, meta
// events and the conversion of file ticks to musical time.

#include "MEDIA/MidiFile_MEDIA.h"

#include <cmath>
#include <limits>
#include <string>

#include "System/FilePath_GP.h"
#include "System/FileStream_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

namespace ZV::MEDIA {

using ZV::AB::BeatTickTime;
using ZV::GP::IStorage;
using ZV::GP::Stream;

namespace {

constexpr uint32_t kTicksPerBeat = BeatTickTime::kTicksPerBeat;

// The last read transferred its bytes: the storage has not failed.
bool readOk(const Stream& s) {
    const IStorage* st = s.getStorage();
    return st && st->isGood();
}

// Reads a variable-length quantity of at most four bytes into value and
// the number of bytes it took into count. False when the fourth byte still
// continues or the data ends inside the quantity.
bool readQuantity(Stream& s, uint32_t& value, uint32_t& count) {
    value = 0;
    count = 0;
    for (;;) {
        const IStorage* st = s.getStorage();
        if (!st || st->state() != IStorage::StateGood) return false;  // end of data inside it
        const uint8_t b = s.readUInt8();
        if (!readOk(s)) return false;
        ++count;
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80u)) return true;
        if (count == 4) return false;
    }
}

// Reads n bytes in small pieces, so that a claimed length larger than the
// data costs no memory beyond what is really there. With `out` null the
// bytes are dropped.
bool readPieces(Stream& s, uint32_t n, std::string* out) {
    char buffer[4096];
    while (n > 0) {
        const uint32_t piece = n < sizeof buffer ? n : static_cast<uint32_t>(sizeof buffer);
        if (s.readBytes(buffer, piece) != piece || !readOk(s)) return false;
        if (out) out->append(buffer, piece);
        n -= piece;
    }
    return true;
}

// Adds scaled file ticks to a musical time kept as wide integers, so that no
// run of deltas can overflow it; the stored beat count saturates.
struct RunningTime {
    int64_t beats = 0;
    uint64_t ticks = 0;

    void advance(uint64_t add) {
        ticks += add;
        if (ticks >= kTicksPerBeat) {
            beats += static_cast<int64_t>(ticks / kTicksPerBeat);
            ticks %= kTicksPerBeat;
        }
    }
    BeatTickTime time() const {
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        return ZV::AB::makeBeatTickTime(beats < kMax ? beats : kMax, ticks);
    }
};

// float(x) x scale rounded to nearest, ties to even, whatever the thread's
// rounding mode.
uint64_t scaledTicks(uint32_t delta, float scale) {
    const double f = static_cast<double>(static_cast<float>(delta) * scale);
    const double below = std::floor(f);
    const double frac = f - below;
    const bool up = frac > 0.5 || (frac == 0.5 && std::fmod(below, 2.0) != 0.0);
    const double v = up ? below + 1.0 : below;
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

std::u16string decodeText(const std::string& bytes) {
    const std::string::size_type zero = bytes.find('\0');
    const std::string cut = zero == std::string::npos ? bytes : bytes.substr(0, zero);
    return ZV::GP::String::toWide(cut, ZV::GP::String::EncodingWindows1252);
}

bool hasSecondDataByte(uint8_t status) {
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return true;
    default: return false;
    }
}

}  // namespace

void MidiFile::reset() {
    format = 0;
    division = 240000;
    meterEvents.clear();
    tracks.clear();
    notice.clear();
    lyrics.clear();
    markers.clear();
    cuePoints.clear();
    texts.clear();
    trackCount = 0;
    endOfTrackSeen = false;
}

bool MidiFile::load(const ZV::GP::FilePath& path) {
    if (path.kind() != ZV::GP::FilePath::KindFile) return false;
    ZV::GP::FileStream stream;
    if (!stream.open(path, IStorage::ModeRead, ZV::GP::FileStorage::LockNone)) return false;
    const bool ok = read(stream);
    stream.close();
    return ok;
}

MeterEvent& MidiFile::meterAt(const BeatTickTime& time) {
    if (meterEvents.empty() || meterEvents.back().time.beats != time.beats ||
        meterEvents.back().time.ticks != time.ticks) {
        MeterEvent e;
        e.time = time;
        meterEvents.push_back(e);
    }
    return meterEvents.back();
}

bool MidiFile::read(Stream& stream) {
    reset();
    const IStorage* storage = stream.getStorage();
    if (!storage || storage->state() != IStorage::StateGood) return false;

    const int32_t order = stream.getByteOrder();
    stream.setByteOrder(Stream::BigEndian);
    auto finish = [&](bool result) {
        stream.setByteOrder(order);
        return result;
    };

    if (stream.readUInt32() != kHeaderId || !readOk(stream)) return finish(false);
    if (stream.readUInt32() != 6 || !readOk(stream)) return finish(false);
    const uint16_t fmt = stream.readUInt16();
    if (!readOk(stream) || fmt >= 3) return finish(false);
    format = fmt;
    trackCount = stream.readUInt16();
    // Frame-based timing (bit 15 set) is taken as a plain tick count.
    division = stream.readUInt16();
    if (!readOk(stream)) return finish(false);
    // A division of 0 would make every time infinite: refused.
    if (trackCount == 0 || division == 0) return finish(false);
    if (storage->state() != IStorage::StateGood) return finish(false);

    for (uint32_t t = 0; t < trackCount; ++t) {
        std::unique_ptr<MidiTrack> slot;
        if (!readTrack(stream, slot)) return finish(false);
        if (slot && !slot->empty()) {
            slot->number = static_cast<int32_t>(t);
            tracks.push_back(std::move(slot));
        }
    }
    return finish(true);
}

bool MidiFile::readTrack(Stream& stream, std::unique_ptr<MidiTrack>& slot) {
    endOfTrackSeen = false;
    if (stream.readUInt32() != kTrackId || !readOk(stream)) return false;
    uint32_t remaining = stream.readUInt32();
    if (!readOk(stream)) return false;
    if (remaining == 0) return true;

    const bool scaled = division != kTicksPerBeat;
    const float scale = static_cast<float>(kTicksPerBeat) / static_cast<float>(division);
    auto ticksOf = [&](uint32_t delta) -> uint64_t { return scaled ? scaledTicks(delta, scale) : delta; };
    RunningTime now;
    uint8_t running = 0;
    auto track = [&]() -> MidiTrack& {
        if (!slot) slot = std::make_unique<MidiTrack>();
        return *slot;
    };
    // Takes n bytes of the chunk; false when the chunk has fewer left.
    auto take = [&](uint64_t n) {
        if (n > remaining) return false;
        remaining -= static_cast<uint32_t>(n);
        return true;
    };
    // Takes one byte of the chunk and reads it.
    auto takeByte = [&](uint8_t& b) {
        if (!take(1)) return false;
        b = stream.readUInt8();
        return readOk(stream);
    };

    while (remaining > 0) {
        uint32_t delta = 0, deltaBytes = 0;
        if (!readQuantity(stream, delta, deltaBytes)) return false;
        if (!take(uint64_t{deltaBytes} + 1)) return false;  // the delta and a status byte
        const uint8_t status = stream.readUInt8();
        if (!readOk(stream)) return false;
        now.advance(ticksOf(delta));

        if (status >= 0xF0 && status <= 0xF7) {
            running = 0;
            uint32_t length = 0, lengthBytes = 0;
            if (!readQuantity(stream, length, lengthBytes)) return false;
            if (!take(uint64_t{lengthBytes} + length)) return false;
            if (!readPieces(stream, length, nullptr)) return false;
            continue;
        }
        if (status >= 0xF8 && status <= 0xFE) return false;
        if (status == 0xFF) {
            uint8_t type = 0;
            if (!takeByte(type)) return false;
            uint32_t length = 0, lengthBytes = 0;
            if (!readQuantity(stream, length, lengthBytes)) return false;
            if (!take(uint64_t{lengthBytes} + length)) return false;
            const BeatTickTime time = now.time();
            if (type >= 1 && type <= 7) {
                std::string bytes;
                if (!readPieces(stream, length, &bytes)) return false;
                std::u16string text = decodeText(bytes);
                switch (type) {
                case 1: texts.push_back({time, std::move(text)}); break;
                case 2: notice = std::move(text); break;
                case 3: track().name = std::move(text); break;
                case 4: track().instrumentName = std::move(text); break;
                case 5: lyrics.push_back({time, std::move(text)}); break;
                case 6: markers.push_back({time, std::move(text)}); break;
                default: cuePoints.push_back({time, std::move(text)}); break;
                }
            } else if (type == 0x2F) {
                if (!readPieces(stream, length, nullptr)) return false;
                if (slot) {
                    endOfTrackSeen = true;
                    slot->endTime = time;
                }
                // Whatever follows inside the chunk is no event of the track;
                // it is passed over so that the next chunk starts where its
                // header says.
                if (!readPieces(stream, remaining, nullptr)) return false;
                remaining = 0;
                break;
            } else if (type == 0x51 && length >= 3) {
                std::string bytes;
                if (!readPieces(stream, length, &bytes)) return false;
                const uint32_t micros = (uint32_t{static_cast<uint8_t>(bytes[0])} << 16) |
                                        (uint32_t{static_cast<uint8_t>(bytes[1])} << 8) |
                                        uint32_t{static_cast<uint8_t>(bytes[2])};
                // A tempo of 0 microseconds per beat has no meaning; left out.
                if (micros != 0) meterAt(time).tempo = static_cast<float>(60000000.0 / micros);
            } else if (type == 0x58 && length >= 2) {
                std::string bytes;
                if (!readPieces(stream, length, &bytes)) return false;
                MeterEvent& m = meterAt(time);
                const uint8_t numerator = static_cast<uint8_t>(bytes[0]);
                const uint8_t exponent = static_cast<uint8_t>(bytes[1]);
                if (numerator != 0) m.numerator = numerator;
                m.denominator = exponent < 8 ? static_cast<uint8_t>(1u << exponent) : 0;
            } else {
                if (!readPieces(stream, length, nullptr)) return false;
            }
            continue;
        }

        // A channel message, with its own status or the running one.
        ZV::AB::MidiEvent event;
        event.kind = ZV::AB::MidiEvent::kShortMessage;
        if (status & 0x80) {
            event.midi.status = status;
            if (!takeByte(event.midi.data1)) return false;
            running = status;
        } else {
            if (running == 0) return false;
            event.midi.status = running;
            event.midi.data1 = status;
        }
        if (hasSecondDataByte(event.midi.status) && !takeByte(event.midi.data2)) return false;
        track().events().push_back({now.time(), event});
    }

    if (!endOfTrackSeen && slot && !slot->empty()) {
        RunningTime end;
        const BeatTickTime& last = slot->events().back().time;
        end.beats = last.beats;
        end.ticks = last.ticks;
        end.advance(ticksOf(1));
        slot->endTime = end.time();
    }
    return readOk(stream);
}

}  // namespace ZV::MEDIA
