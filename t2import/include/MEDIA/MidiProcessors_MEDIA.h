#pragma once
// The two small MIDI processors of a sound-host channel: a filter that
// drops message kinds, channels and keys outside a range, and a modifier
// that transposes and maps velocities through a curve. The import fills them
// from a channel's stored MIDI settings.

#include <cstdint>

namespace ZV::MEDIA {

class MidiFilter {
public:
    // Bits of filterFlags; a set bit drops that kind of message.
    enum : uint32_t {
        kNotes = 1u << 1,
        kPolyPressure = 1u << 2,
        kControlChanges = 1u << 3,
        kProgramChanges = 1u << 4,
        kChannelPressure = 1u << 5,
        kPitchBend = 1u << 6,
    };
    virtual ~MidiFilter() = default;
    uint32_t filterFlags = 0;
    uint32_t channelMask = 0;  // bit n drops MIDI channel n + 1
    uint32_t keyLow = 0;
    uint32_t keyHigh = 127;
    uint32_t reservedLow = 0;
    uint32_t reservedHigh = 127;
};

class MidiModifier {
public:
    enum eCurveType : int32_t {
        kSoft4 = 0, kSoft3, kSoft2, kSoft1, kLinear, kHard1, kHard2, kHard3, kHard4,
    };
    static constexpr int32_t kCurveCount = 9;

    MidiModifier();
    virtual ~MidiModifier() = default;

    // "Soft 4" .. "Hard 4"; the empty text for other values.
    static const char* curveName(int32_t curve);

    // Each setter limits its value as the comments say, then rebuilds the
    // velocity table.
    void setTransposition(int32_t semitones);  // also sets the offset copy when linked
    void setOffsetLink(bool linked, float offset);
    void setCurveType(int32_t curve);          // values outside 0..8 are ignored
    void setVelocityInLow(uint32_t v);         // 1..126, below velocityInHigh
    void setVelocityInHigh(uint32_t v);        // 2..127, above velocityInLow
    void setVelocityOutLow(uint32_t v);        // at most 127
    void setVelocityOutHigh(uint32_t v);       // at most 127

    int32_t transposition = 0;
    float offset = 0.0f;
    bool offsetLinked = false;
    float transposedWithOffset = 0.0f;
    eCurveType curveType = kLinear;
    uint32_t velocityInLow = 1;
    uint32_t velocityInHigh = 127;
    uint32_t velocityOutLow = 0;
    uint32_t velocityOutHigh = 127;
    uint32_t reserved = 16;
    int32_t velocityTable[128] = {};

private:
    void rebuild();
};

}  // namespace ZV::MEDIA
