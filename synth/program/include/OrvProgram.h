#pragma once
// OrvProgram: one sound, as the values of every parameter group.
//
// The program stores each group in the array that fits it (see the members
// below) and offers one virtual setter and getter per group. The edit buffer
// derives from it and overrides the setters to push every change into the
// engine; the instrument keeps plain programs for its bank and its compare
// copy. Setters asked to clamp round and limit the value to the parameter's
// info (ParameterAddress::getInfo) through the virtual constrainValue.
//
// Per-corner groups (sound, operator rows 33..37, FM matrix) hold one value
// for each of the four morph corners; while writeAllCorners is set, a write
// to any corner writes all four.
//
// Globals 3 (voices), 6 (master tune), 11 (input volume) and 12 (master
// volume) belong to the instrument, not to the sound: initSound, assign and
// the program stream leave them alone. Operator row 34 (output level) is held
// per corner but is not part of the stored sound either.
//
// Setters and getters check their indices: an index outside its group writes
// nothing (false) and reads 0.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "MIDIArpeggiator_Data.h"

namespace ZV::GP {
class Stream;
}
#include "ParameterAddress.h"

class OrvProgram {
public:
    static constexpr int32_t kLinkTableSize = 33;
    static constexpr int32_t kCategoryCount = 44;
    // The four characters "OrvE", the first in the most significant byte.
    static constexpr uint32_t kStreamMagic = 0x4F727645;
    static constexpr uint32_t kStreamVersion = 207;
    // A fixed check value, not the number of values that follow.
    static constexpr uint32_t kStreamParameterCount = 9148;

    OrvProgram();
    OrvProgram(const OrvProgram&) = delete;
    OrvProgram& operator=(const OrvProgram&) = delete;

    virtual ~OrvProgram();
    // Copies the stored sound of `source` (see OrvProgram.cpp for what is
    // left out). Nothing happens when source is this program.
    virtual void assign(const OrvProgram& source);

    virtual bool setGlobal(int32_t index, float value, bool clamp);
    virtual bool setSound(int32_t index, int32_t corner, float value, bool clamp);
    virtual bool setOperator(int32_t row, int32_t position, float value, bool clamp);
    virtual bool setOperatorCorner(int32_t row, int32_t position, int32_t corner, float value, bool clamp);
    virtual bool setEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint, float value, bool clamp);
    virtual bool setKeyScalingPoint(int32_t kind, int32_t position, int32_t point, float value, bool clamp);
    virtual bool setFMCell(int32_t source, int32_t destination, int32_t corner, float value, bool clamp);
    virtual bool setMicrotuning(int32_t note, float value, bool clamp);
    virtual bool setEasyEdit(int32_t index, float value, bool clamp);

    virtual float getGlobal(int32_t index) const;
    virtual float getSound(int32_t index, int32_t corner) const;
    virtual float getOperator(int32_t row, int32_t position) const;
    virtual float getOperatorCorner(int32_t row, int32_t position, int32_t corner) const;
    virtual float getEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint) const;
    virtual float getKeyScalingPoint(int32_t kind, int32_t position, int32_t point) const;
    virtual float getFMCell(int32_t source, int32_t destination, int32_t corner) const;
    virtual float getMicrotuning(int32_t note) const;
    virtual float getEasyEdit(int32_t index) const;

    // Sets the initial sound.
    virtual void initSound();

    // Rounds `value` to the parameter's decimals (ties to even, whatever the
    // thread's rounding mode) and limits it to its range. An address without
    // info passes the value unchanged and answers false.
    virtual bool constrainValue(const ParameterAddress& address, float value, float& out) const;

    // True as soon as a value of corner 1, 2 or 3 differs from corner 0
    // (output levels excepted).
    bool cornersDiffer() const;

    // Completes a program converted from the predecessor format with what
    // that format lacks; writes through the virtual setters without clamp.
    void completeImportedProgram();

    // Writes one operator-corner value straight into the member, honouring
    // writeAllCorners.
    void setOperatorCornerValue(int32_t row, int32_t position, int32_t corner, float value);

    // Writes the program stream (version 207) in the stream's byte order;
    // true when the storage is still good afterwards.
    bool write(ZV::GP::Stream& stream) const;

    // Reads a program stream of any version up to 207, converting older
    // versions, in either byte order. The program changes only when the
    // whole stream was read: a stream that fails part-way, has a newer
    // version or a wrong parameter count leaves it as it was. Values read
    // are limited to their parameters' ranges.
    bool read(ZV::GP::Stream& stream);

    // The n-th category word (0..19 instrument categories, 20 a separator,
    // 21..43 sound characters); the empty text outside 0..43.
    static const char* getCategoryName(int32_t n);

    // --- Stored values ---------------------------------------------------
    std::array<std::string, 3> legacyTexts;                       // old streams only
    float globals[kGlobalCount];                                  // group 0
    float sound[kSoundCount][kCornerCount];                       // group 1, [index - 138][corner]
    int8_t microtuning[kMicrotuneNotes];                          // group 8
    int8_t fmMatrix[kMatrixSize][kMatrixSize][kCornerCount];      // group 7, [source][destination][corner]
    float operatorRows[kOperatorRowCount][kOperatorPositions];    // group 3
    float operatorCornerRows[kCornerRowCount][kOperatorPositions][kCornerCount];  // group 4, [row - 33]
    float envelopes[kPointKinds][kOperatorPositions][kPointCount];                // group 5
    float keyScaling[kPointKinds][kOperatorPositions][kPointCount];               // group 6, position 8 unused
    int32_t linkTable[kLinkTableSize];   // envelope link groups; -1 or own position = not linked
    std::unique_ptr<ZV::MIDIArpeggiator_Data> arpeggiatorData;
    int32_t editCorner = 0;
    uint64_t legacyValue = 0;            // old streams only
    std::array<std::u16string, kCornerCount> cornerNames;
    bool writeAllCorners = false;
    float easyEdit[kEasyEditCount];      // group 9

protected:
    // Stores a value into one corner slot of a per-corner group, or into all
    // four while writeAllCorners is set.
    template <typename T>
    void storeCorner(T (&slots)[kCornerCount], int32_t corner, T value) {
        if (writeAllCorners)
            for (T& s : slots) s = value;
        else
            slots[corner] = value;
    }

private:
    // Copies every member, the ones assign leaves alone included.
    void copyStateFrom(const OrvProgram& source);
    // Limits the values a stream delivered to their parameters' ranges.
    void limitReadValues();
    bool readInto(ZV::GP::Stream& stream);

    float prepareValue(const ParameterAddress& address, float value, bool clamp) const;
};
