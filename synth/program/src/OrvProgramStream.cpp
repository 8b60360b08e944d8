// The program stream: OrvProgram::write and OrvProgram::read with the
// conversions of every older version.
//
// Version history the reader converts:
//   below 102   operator row 9 (pitchbend-down modulation) is forced to -1
//   below 201   no arpeggiator pattern
//   below 202   three legacy texts and a 32-bit value instead of corner names
//   below 203   LFO and operator waveform numbers counted from 1
//   below 204   no global 43 (TubeAmp volume)
//   204 and below  Cabinet size, bass and treble, Phaser and Flanger rotate,
//               DiduzeVorid detune stored as 0..1; Phaser notches 0 meant 1
//   below 206   no link table
//   below 207   no easy-edit values; the parameter count is not checked

#include <algorithm>
#include <cmath>

#include "OrvProgram.h"
#include "OrvStream.h"
#include "System/I18N_GP.h"
#include "System/MessageBox_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

namespace {

using ZV::GP::Stream;

constexpr const char* kNewerVersionMessage = "Zevora Orv: Newer file version, please get an update of the Orv!";
constexpr const char* kParameterCountMessage =
    "Zevora Orv: Something is wrong with the number of Parameters in the file!";

constexpr int32_t kLastPoint = kPointCount - 1;

void showMessage(const char* key) {
    ZV::GP::showMessageBox(ZV::GP::I18N::translate(ZV::GP::I18N::applicationCatalog(), key), ZV::GP::ButtonsOK, 0,
                           ZV::GP::IconNone);
}

// Whole-number values go into the stream as signed bytes, truncated toward
// zero; a value set beyond a byte without clamping saturates.
uint8_t truncatedByte(float value) {
    if (std::isnan(value)) return 0;
    const float t = std::trunc(std::clamp(value, -128.0f, 127.0f));
    return static_cast<uint8_t>(static_cast<int8_t>(t));
}

float signedByte(Stream& s) { return static_cast<int8_t>(s.readUInt8()); }

// Reads n + 1 points into the 32 of a curve; points a damaged count names
// beyond the last are read and dropped.
void readPoints(Stream& s, float (&points)[kPointCount]) {
    const int32_t n = s.readUInt8();
    for (int32_t i = 0; i <= n; ++i) {
        const float v = s.readFloat32();
        if (i < kPointCount) points[i] = v;
    }
}

bool isTubeAmpVolume(int32_t i) { return i == 43; }
bool wasStoredAsUnit(int32_t i) { return i == 46 || i == 48 || i == 49 || i == 72 || i == 84 || i == 105; }

}  // namespace

bool OrvProgram::write(Stream& s) const {
    s.writeUInt32(kStreamMagic);
    s.writeUInt32(kStreamVersion);
    s.writeUInt32(kStreamParameterCount);
    for (const std::u16string& name : cornerNames) s.writeString(ZV::GP::String::toUtf8(name));
    for (int32_t i = 0; i < kGlobalCount; ++i)
        if (i != 11 && i != 12) s.writeFloat32(globals[i]);
    for (int32_t c = 0; c < kCornerCount; ++c)
        for (int32_t k = 0; k < kSoundCount; ++k) s.writeFloat32(sound[k][c]);
    for (int32_t r = 0; r < kOperatorRowCount; ++r)
        for (int32_t p = 0; p < kOperatorPositions; ++p) s.writeUInt8(truncatedByte(operatorRows[r][p]));
    for (int32_t c = 0; c < kCornerCount; ++c) {
        for (int32_t p = 0; p < kOperatorPositions; ++p) s.writeUInt8(truncatedByte(operatorCornerRows[0][p][c]));
        for (int32_t p = 0; p < kOperatorPositions; ++p) s.writeUInt8(truncatedByte(operatorCornerRows[2][p][c]));
        for (int32_t p = 0; p < kOperatorPositions; ++p) s.writeFloat32(operatorCornerRows[3][p][c]);
        for (int32_t p = 0; p < kOperatorPositions; ++p) s.writeFloat32(operatorCornerRows[4][p][c]);
    }
    for (int32_t kind = 0; kind < kPointKinds; ++kind)
        for (int32_t p = 0; p < kOperatorPositions; ++p) {
            // The last breakpoint, limited so that it always names stored points.
            const float last = getOperator(3, p);
            const int32_t n = std::isnan(last) ? 2 : static_cast<int32_t>(std::clamp(last, 0.0f, 31.0f));
            s.writeUInt8(static_cast<uint8_t>(n));
            for (int32_t b = 0; b <= n; ++b) s.writeFloat32(envelopes[kind][p][b]);
        }
    for (int32_t kind = 0; kind < kPointKinds; ++kind)
        for (int32_t p = 0; p < kKeyScalingPositions; ++p) {
            // A curve ends with its first point at the top key; a curve that
            // never gets there is written whole.
            int32_t n = kLastPoint;
            for (int32_t i = 0; i < kPointCount; ++i)
                if (getKeyScalingPoint(0, p, i) >= 127.0f) {
                    n = i;
                    break;
                }
            s.writeUInt8(static_cast<uint8_t>(n));
            for (int32_t i = 0; i <= n; ++i) s.writeFloat32(keyScaling[kind][p][i]);
        }
    for (const auto& row : fmMatrix)
        for (const auto& cell : row)
            for (int8_t v : cell) s.writeUInt8(static_cast<uint8_t>(v));
    for (int8_t v : microtuning) s.writeUInt8(static_cast<uint8_t>(v));
    for (int32_t v : linkTable) s.writeUInt8(static_cast<uint8_t>(v & 0xFF));
    arpeggiatorData->write(s);
    for (int32_t i = 1; i < kEasyEditCount; ++i) s.writeFloat32(easyEdit[i]);
    return s.isGood();
}

bool OrvProgram::read(Stream& s) {
    // Read into a scratch copy, so that a stream failing part-way never
    // leaves a half-read program behind.
    OrvProgram scratch;
    scratch.copyStateFrom(*this);
    if (!scratch.readInto(s)) return false;
    scratch.limitReadValues();
    copyStateFrom(scratch);
    return true;
}

bool OrvProgram::readInto(Stream& s) {
    const uint32_t magic = s.readUInt32();
    if (magic == __builtin_bswap32(kStreamMagic))
        s.setByteOrder(s.getByteOrder() == Stream::LittleEndian ? Stream::BigEndian : Stream::LittleEndian);
    else if (magic != kStreamMagic)
        return false;

    const uint32_t v = s.readUInt32();
    if (!s.isGood()) return false;
    if (v >= 208) {
        showMessage(kNewerVersionMessage);
        return false;
    }
    const uint32_t count = s.readUInt32();
    if (!s.isGood()) return false;
    if (v == 207 && count != kStreamParameterCount) {
        showMessage(kParameterCountMessage);
        return false;
    }

    if (v < 202) {
        for (std::string& text : legacyTexts) OrvStream::readString(s, text);
        legacyValue = s.readUInt32();
    } else {
        for (std::u16string& name : cornerNames) name = ZV::GP::String::fromUtf8(s.readString());
    }

    for (int32_t i = 0; i < kGlobalCount; ++i) {
        if (i == 11 || i == 12) continue;  // the instrument's volumes are not stored
        if (v < 204 && isTubeAmpVolume(i)) continue;
        const float value = s.readFloat32();
        if (v <= 204 && wasStoredAsUnit(i)) {
            globals[i] = value * 100.0f - 50.0f;
        } else if (v <= 204 && i == 78) {
            globals[i] = value == 0.0f ? 1.0f : value;
        } else if (i == 3 || i == 6) {
            // The number of voices and the master tune stay the instrument's.
        } else if (i == 21 || i == 29) {
            globals[i] = v < 203 ? value - 1.0f : (value >= 33.0f ? 32.0f : value);
        } else {
            globals[i] = value;
        }
    }

    for (int32_t c = 0; c < kCornerCount; ++c)
        for (int32_t k = 0; k < kSoundCount; ++k) storeCorner(sound[k], c, s.readFloat32());

    for (int32_t r = 0; r < kOperatorRowCount; ++r)
        for (int32_t p = 0; p < kOperatorPositions; ++p) operatorRows[r][p] = signedByte(s);
    if (v < 102)
        for (int32_t p = 0; p < kOperatorPositions; ++p) operatorRows[9][p] = -1.0f;

    for (int32_t c = 0; c < kCornerCount; ++c) {
        for (int32_t p = 0; p < kOperatorPositions; ++p) storeCorner(operatorCornerRows[0][p], c, signedByte(s));
        for (int32_t p = 0; p < kOperatorPositions; ++p) {
            const float waveform = signedByte(s);
            storeCorner(operatorCornerRows[2][p], c, v >= 203 ? std::clamp(waveform, 0.0f, 31.0f) : waveform - 1.0f);
        }
        for (int32_t p = 0; p < kOperatorPositions; ++p) storeCorner(operatorCornerRows[3][p], c, s.readFloat32());
        for (int32_t p = 0; p < kOperatorPositions; ++p) storeCorner(operatorCornerRows[4][p], c, s.readFloat32());
    }

    for (auto& kind : envelopes)
        for (auto& points : kind) readPoints(s, points);
    for (auto& kind : keyScaling)
        for (int32_t p = 0; p < kKeyScalingPositions; ++p) readPoints(s, kind[p]);

    for (auto& row : fmMatrix)
        for (auto& cell : row)
            for (int32_t c = 0; c < kCornerCount; ++c) storeCorner(cell, c, static_cast<int8_t>(s.readUInt8()));
    for (int8_t& note : microtuning) note = static_cast<int8_t>(s.readUInt8());

    if (v >= 206)
        for (int32_t& entry : linkTable) entry = static_cast<int8_t>(s.readUInt8());

    if (v >= 201)
        arpeggiatorData->read(s);
    else
        arpeggiatorData->reset();

    for (int32_t i = 1; i < kEasyEditCount; ++i) easyEdit[i] = v == 207 ? s.readFloat32() : 0.0f;
    return s.isGood();
}
