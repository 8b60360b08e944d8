// OrvProgram: setters, getters, the initial sound, copying and the
// completion of imported programs.

#include "OrvProgram.h"

#include <algorithm>
#include <cmath>

#include "ProgramTables.h"

namespace {

// The upper end is excluded: lo 33 with count 5 accepts 33 to 37.
bool inRange(int32_t v, int32_t lo, int32_t count) { return v >= lo && v < lo + count; }

// A NaN on either side counts as a change.
bool differs(float a, float b) { return !(a == b); }

// Matrix cells and microtuning are stored as the low eight bits of the value
// rounded to a whole number (ties to even).
int8_t toStoredByte(float value) {
    const double whole = roundHalfEven(value);
    // Infinities and NaN have no low byte and are stored as 0.
    if (!std::isfinite(whole)) return 0;
    // Taking the remainder while still in double keeps large values within int32_t, where a direct
    // cast would be undefined. The sign survives, so -3 stays -3.
    const auto low = static_cast<int32_t>(std::fmod(whole, 256.0));
    // Values outside the signed byte wrap: 200 is stored as -56, 300 as 44. A value of 2.5 has
    // already been rounded to 2.
    return static_cast<int8_t>(static_cast<uint8_t>(low & 0xFF));
}

// These belong to the instrument and not to the sound: initSound and assign leave them alone,
// while copyStateFrom copies them.
constexpr int32_t kInstrumentGlobals[] = {3, 6, 11, 12};

bool isInstrumentGlobal(int32_t index) {
    for (int32_t g : kInstrumentGlobals)
        if (g == index) return true;
    return false;
}

float tableDefault(int32_t index) {
    ParameterInfo info;
    globalParameterInfo(index, info);
    return info.defaultValue;
}

// assign skips this row, so the output levels of the receiving program survive a copy.
constexpr int32_t kOutputLevelRow = 34;

}  // namespace

OrvProgram::OrvProgram() : arpeggiatorData(std::make_unique<ZV::MIDIArpeggiator_Data>()) {
    // Everything initSound does not set starts from a defined state; the
    // instrument's globals get their table defaults.
    std::fill(std::begin(globals), std::end(globals), 0.0f);
    // Has to happen here, because initSound deliberately passes over these globals and would leave
    // them at 0.
    for (int32_t g : kInstrumentGlobals) globals[g] = tableDefault(g);
    // initSound fills just the first kKeyScalingPositions of this table, so the rest gets its
    // defined value here.
    std::fill(&keyScaling[0][0][0], &keyScaling[0][0][0] + sizeof(keyScaling) / sizeof(float), 0.0f);
    // An entry of -1 belongs to no group. initSound does not touch this table.
    std::fill(std::begin(linkTable), std::end(linkTable), -1);
    // Inside a constructor this runs OrvProgram::initSound even when an OrvEditBuffer is being
    // built, so the engine is not involved yet.
    initSound();
    writeAllCorners = false;
}

OrvProgram::~OrvProgram() = default;

float OrvProgram::prepareValue(const ParameterAddress& address, float value, bool clamp) const {
    // Without clamp the value is stored exactly as given, neither rounded nor limited.
    if (!clamp) return value;
    float out = value;
    constrainValue(address, value, out);
    return out;
}

bool OrvProgram::constrainValue(const ParameterAddress& address, float value, float& out) const {
    ParameterInfo info;
    // An address without table data lets the value through unchanged. The caller learns of it only
    // from the result, which prepareValue ignores.
    if (!address.getInfo(info)) {
        out = value;
        return false;
    }
    // Rounding comes before limiting, so it cannot push a value past the range. With no decimals
    // and a maximum of 100, 100.4 becomes 100 and 130 is cut to 100.
    float v = roundToDecimals(value, info.decimals);
    v = std::min(v, info.maximum);
    v = std::max(v, info.minimum);
    out = v;
    return true;
}

// --- setters ---------------------------------------------------------------

bool OrvProgram::setGlobal(int32_t index, float value, bool clamp) {
    // The setters share this contract: a bad index stores nothing and returns false; otherwise the
    // result says whether the stored value changed. Setting 130 where 100 is both the maximum and
    // the present value returns false.
    if (!inRange(index, 0, kGlobalCount)) return false;
    const float old = globals[index];
    globals[index] = prepareValue({kGroupGlobal, index, 0, 0, -1}, value, clamp);
    return differs(globals[index], old);
}

bool OrvProgram::setSound(int32_t index, int32_t corner, float value, bool clamp) {
    if (!inRange(index, kFirstSoundIndex, kSoundCount) || !inRange(corner, 0, kCornerCount)) return false;
    // storeCorner gets the whole set of corners and not a single slot, so writes to morphing
    // values pass through one place.
    float(&slots)[kCornerCount] = sound[index - kFirstSoundIndex];
    const float old = slots[corner];
    storeCorner(slots, corner, prepareValue({kGroupSound, index, 0, 0, corner}, value, clamp));
    return differs(slots[corner], old);
}

bool OrvProgram::setOperator(int32_t row, int32_t position, float value, bool clamp) {
    if (!inRange(row, 0, kOperatorRowCount) || !inRange(position, 0, kOperatorPositions)) return false;
    float& slot = operatorRows[row][position];
    const float old = slot;
    slot = prepareValue({kGroupOperator, row, position, 0, -1}, value, clamp);
    return differs(slot, old);
}

bool OrvProgram::setOperatorCorner(int32_t row, int32_t position, int32_t corner, float value, bool clamp) {
    // The row is given in the numbering of the whole operator table and starts at kFirstCornerRow;
    // setOperator handles the rows counted from 0.
    if (!inRange(row, kFirstCornerRow, kCornerRowCount) || !inRange(position, 0, kOperatorPositions) ||
        !inRange(corner, 0, kCornerCount))
        return false;
    float(&slots)[kCornerCount] = operatorCornerRows[row - kFirstCornerRow][position];
    const float old = slots[corner];
    storeCorner(slots, corner, prepareValue({kGroupOperatorCorner, row, position, 0, corner}, value, clamp));
    return differs(slots[corner], old);
}

bool OrvProgram::setEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint, float value, bool clamp) {
    if (!inRange(kind, 0, kPointKinds) || !inRange(position, 0, kOperatorPositions) ||
        !inRange(breakpoint, 0, kPointCount))
        return false;
    float& slot = envelopes[kind][position][breakpoint];
    const float old = slot;
    slot = prepareValue({kGroupEnvelope, kind, position, breakpoint, -1}, value, clamp);
    return differs(slot, old);
}

bool OrvProgram::setKeyScalingPoint(int32_t kind, int32_t position, int32_t point, float value, bool clamp) {
    if (!inRange(kind, 0, kPointKinds) || !inRange(position, 0, kOperatorPositions) || !inRange(point, 0, kPointCount))
        return false;
    float& slot = keyScaling[kind][position][point];
    const float old = slot;
    // The order of the keys is enforced only for clamped edits of kind 0, which holds the keys.
    // The last slot has no next point to compare with.
    if (clamp && kind == 0 && point < kPointCount - 1) {
        // Keep the keys of a curve increasing: the end point stays at the
        // top, and no point may reach the key of the next one.
        const float next = keyScaling[0][position][point + 1];
        // Slots behind the end point may hold key 0. Without this test the end point at 127 would
        // count as beyond its neighbour and be pulled down to -1. For an inner point the other
        // branch applies: with keys 0, 60, 127, moving the middle one to 130 gives 126.
        if (old >= 127.0f)
            value = old;
        else if (value >= next)
            value = next - 1.0f;
    }
    slot = prepareValue({kGroupKeyScaling, kind, position, point, -1}, value, clamp);
    return differs(slot, old);
}

bool OrvProgram::setFMCell(int32_t source, int32_t destination, int32_t corner, float value, bool clamp) {
    if (!inRange(source, 0, kMatrixSize) || !inRange(destination, 0, kMatrixSize) || !inRange(corner, 0, kCornerCount))
        return false;
    int8_t(&slots)[kCornerCount] = fmMatrix[source][destination];
    const int8_t old = slots[corner];
    // The value is limited first and turned into a byte afterwards, so clamping acts on the real
    // number and not on a wrapped one.
    storeCorner(slots, corner,
                toStoredByte(prepareValue({kGroupFMMatrix, source, destination, 0, corner}, value, clamp)));
    // Compares the stored bytes: writing 10.2 over 10 counts as no change.
    return slots[corner] != old;
}

bool OrvProgram::setMicrotuning(int32_t note, float value, bool clamp) {
    if (!inRange(note, 0, kMicrotuneNotes)) return false;
    const int8_t old = microtuning[note];
    microtuning[note] = toStoredByte(prepareValue({kGroupMicrotuning, note, 0, 0, -1}, value, clamp));
    return microtuning[note] != old;
}

bool OrvProgram::setEasyEdit(int32_t index, float value, bool clamp) {
    if (!inRange(index, 0, kEasyEditCount)) return false;
    const float old = easyEdit[index];
    easyEdit[index] = prepareValue({kGroupEasyEdit, index, 0, 0, -1}, value, clamp);
    return differs(easyEdit[index], old);
}

// --- getters ---------------------------------------------------------------

float OrvProgram::getGlobal(int32_t index) const { return inRange(index, 0, kGlobalCount) ? globals[index] : 0.0f; }

float OrvProgram::getSound(int32_t index, int32_t corner) const {
    // The getters answer a bad index with 0, which a caller cannot tell from a stored 0.
    if (!inRange(index, kFirstSoundIndex, kSoundCount) || !inRange(corner, 0, kCornerCount)) return 0.0f;
    return sound[index - kFirstSoundIndex][corner];
}

float OrvProgram::getOperator(int32_t row, int32_t position) const {
    if (!inRange(row, 0, kOperatorRowCount) || !inRange(position, 0, kOperatorPositions)) return 0.0f;
    return operatorRows[row][position];
}

float OrvProgram::getOperatorCorner(int32_t row, int32_t position, int32_t corner) const {
    if (!inRange(row, kFirstCornerRow, kCornerRowCount) || !inRange(position, 0, kOperatorPositions) ||
        !inRange(corner, 0, kCornerCount))
        return 0.0f;
    return operatorCornerRows[row - kFirstCornerRow][position][corner];
}

float OrvProgram::getEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint) const {
    if (!inRange(kind, 0, kPointKinds) || !inRange(position, 0, kOperatorPositions) ||
        !inRange(breakpoint, 0, kPointCount))
        return 0.0f;
    return envelopes[kind][position][breakpoint];
}

float OrvProgram::getKeyScalingPoint(int32_t kind, int32_t position, int32_t point) const {
    if (!inRange(kind, 0, kPointKinds) || !inRange(position, 0, kOperatorPositions) || !inRange(point, 0, kPointCount))
        return 0.0f;
    return keyScaling[kind][position][point];
}

float OrvProgram::getFMCell(int32_t source, int32_t destination, int32_t corner) const {
    if (!inRange(source, 0, kMatrixSize) || !inRange(destination, 0, kMatrixSize) || !inRange(corner, 0, kCornerCount))
        return 0.0f;
    return fmMatrix[source][destination][corner];
}

float OrvProgram::getMicrotuning(int32_t note) const {
    return inRange(note, 0, kMicrotuneNotes) ? microtuning[note] : 0.0f;
}

float OrvProgram::getEasyEdit(int32_t index) const {
    return inRange(index, 0, kEasyEditCount) ? easyEdit[index] : 0.0f;
}

void OrvProgram::setOperatorCornerValue(int32_t row, int32_t position, int32_t corner, float value) {
    if (!inRange(row, kFirstCornerRow, kCornerRowCount) || !inRange(position, 0, kOperatorPositions) ||
        !inRange(corner, 0, kCornerCount))
        return;
    // Stores without clamping and reports no change, unlike setOperatorCorner.
    storeCorner(operatorCornerRows[row - kFirstCornerRow][position], corner, value);
}

// --- the initial sound -------------------------------------------------------

void OrvProgram::initSound() {
    for (auto& name : cornerNames) name = u"init sound";
    editCorner = 0;

    // Table defaults first, then the list of initial values over them; in the reverse order the
    // defaults would wipe that list out.
    for (int32_t i = 0; i < kGlobalCount; ++i)
        if (!isInstrumentGlobal(i)) globals[i] = tableDefault(i);
    for (const auto& [index, value] : kInitialGlobals) globals[index] = value;

    // One initial value per sound parameter goes to each corner, so the morph position makes no
    // difference in a new sound.
    for (int32_t k = 0; k < kSoundCount; ++k)
        for (float& v : sound[k]) v = kInitialSound[k];

    for (auto& row : operatorRows)
        for (float& v : row) v = 0.0f;
    for (int32_t p = 0; p < kOperatorPositions; ++p) {
        // Row 1 is the loop end and row 3 the last breakpoint, both counted from 0. Row 2, the
        // loop start, stays 0, so the loop spans breakpoints 0 to 1.
        operatorRows[1][p] = 1.0f;
        operatorRows[3][p] = 2.0f;  // three breakpoints
    }
    operatorRows[8][kPitchPosition] = 2.0f;
    operatorRows[9][kPitchPosition] = -2.0f;
    operatorRows[18][kPitchPosition] = 20.0f;

    // Row 36 starts at 1 and the other corner rows at 0. The on switch and level of operator F are
    // then set over this, so they must come later.
    for (int32_t r = 0; r < kCornerRowCount; ++r)
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            for (int32_t c = 0; c < kCornerCount; ++c) operatorCornerRows[r][p][c] = r == 36 - kFirstCornerRow ? 1.0f : 0.0f;
    for (int32_t c = 0; c < kCornerCount; ++c) {
        setOperatorCornerValue(33, 5, c, 1.0f);   // operator F on
        setOperatorCornerValue(34, 5, c, 80.0f);  // at level 80
    }

    for (int32_t p = 0; p < kOperatorPositions; ++p) {
        const bool pitch = p == kPitchPosition;
        // Fills each slot first, so breakpoints beyond the three in use hold sensible values if
        // the envelope is extended later.
        for (int32_t b = 0; b < kPointCount; ++b) {
            envelopes[0][p][b] = 100.0f;
            envelopes[1][p][b] = 0.0f;
            envelopes[2][p][b] = 0.5f;
        }
        const float times[3] = {pitch ? 100.0f : 1.0f, 500.0f, pitch ? 500.0f : 1.0f};
        // Operators rise to 1, hold there and fall to 0 at the last breakpoint. The pitch envelope
        // stays at 0 throughout and so does not bend the note.
        const float levels[3] = {pitch ? 0.0f : 1.0f, pitch ? 0.0f : 1.0f, 0.0f};
        const float slopes[3] = {0.5f, 0.9f, 0.9f};
        for (int32_t b = 0; b < 3; ++b) {
            envelopes[0][p][b] = times[b];
            envelopes[1][p][b] = levels[b];
            envelopes[2][p][b] = slopes[b];
        }
    }

    for (int32_t p = 0; p < kKeyScalingPositions; ++p) {
        for (int32_t i = 0; i < kPointCount; ++i) {
            keyScaling[0][p][i] = 0.0f;
            keyScaling[1][p][i] = 0.0f;
            keyScaling[2][p][i] = 0.5f;
        }
        // The filter curve has two points, rising from -60 at key 0 to 67 at key 127: 127 units
        // over 127 keys, one per key on average. The other positions get three points at keys 0,
        // 60 and 127, with level 0.
        if (p == kFilterPosition) {
            keyScaling[0][p][1] = 127.0f;
            keyScaling[1][p][0] = -60.0f;
            keyScaling[1][p][1] = 67.0f;
        } else {
            keyScaling[0][p][1] = 60.0f;
            keyScaling[0][p][2] = 127.0f;
        }
    }

    for (auto& row : fmMatrix)
        for (auto& cell : row)
            for (int8_t& v : cell) v = 0;
    // Index 5 is operator F, the one switched on above. This is the single route in the new
    // matrix, so no other operator is heard.
    for (int8_t& v : fmMatrix[5][kMatrixOut]) v = 80;  // F -> Out

    for (int8_t& v : microtuning) v = 0;
    for (float& v : easyEdit) v = 0.0f;
}

// --- copy and comparison -------------------------------------------------------

void OrvProgram::assign(const OrvProgram& source) {
    // Copies the sound but not the surroundings: besides the instrument globals and the output
    // level row, the link table, corner names, edit corner and writeAllCorners keep their values.
    // Use copyStateFrom for a full copy.
    if (&source == this) return;
    legacyTexts = source.legacyTexts;
    legacyValue = source.legacyValue;
    for (int32_t i = 0; i < kGlobalCount; ++i)
        if (!isInstrumentGlobal(i)) globals[i] = source.globals[i];
    // Corner values go through storeCorner one at a time, while tables without corners are copied
    // as blocks.
    for (int32_t k = 0; k < kSoundCount; ++k)
        for (int32_t c = 0; c < kCornerCount; ++c) storeCorner(sound[k], c, source.sound[k][c]);
    std::copy(&source.operatorRows[0][0], &source.operatorRows[0][0] + kOperatorRowCount * kOperatorPositions,
              &operatorRows[0][0]);
    for (int32_t r = 0; r < kCornerRowCount; ++r) {
        // The receiving program keeps its own output levels.
        if (r + kFirstCornerRow == kOutputLevelRow) continue;
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            for (int32_t c = 0; c < kCornerCount; ++c)
                storeCorner(operatorCornerRows[r][p], c, source.operatorCornerRows[r][p][c]);
    }
    std::copy(&source.envelopes[0][0][0], &source.envelopes[0][0][0] + sizeof(envelopes) / sizeof(float),
              &envelopes[0][0][0]);
    // Copies just the positions that have key scaling in use; the table itself is larger.
    for (int32_t k = 0; k < kPointKinds; ++k)
        for (int32_t p = 0; p < kKeyScalingPositions; ++p)
            std::copy(std::begin(source.keyScaling[k][p]), std::end(source.keyScaling[k][p]), keyScaling[k][p]);
    for (int32_t s = 0; s < kMatrixSize; ++s)
        for (int32_t d = 0; d < kMatrixSize; ++d)
            for (int32_t c = 0; c < kCornerCount; ++c) storeCorner(fmMatrix[s][d], c, source.fmMatrix[s][d][c]);
    std::copy(std::begin(source.microtuning), std::end(source.microtuning), microtuning);
    *arpeggiatorData = *source.arpeggiatorData;
    std::copy(std::begin(source.easyEdit), std::end(source.easyEdit), easyEdit);
}

bool OrvProgram::cornersDiffer() const {
    // Comparing each corner with corner 0 is enough, since corners equal to it are equal to one
    // another. The search ends at the first difference. A NaN counts as a difference even when
    // each corner holds one.
    for (const auto& values : sound)
        for (int32_t c = 1; c < kCornerCount; ++c)
            if (differs(values[c], values[0])) return true;
    // Row 34, the output level, does not count as a morph difference, in line with assign, which
    // does not copy it.
    for (int32_t row : {33, 35, 36, 37})
        for (const auto& values : operatorCornerRows[row - kFirstCornerRow])
            for (int32_t c = 1; c < kCornerCount; ++c)
                if (differs(values[c], values[0])) return true;
    for (const auto& row : fmMatrix)
        for (const auto& cell : row)
            for (int32_t c = 1; c < kCornerCount; ++c)
                if (cell[c] != cell[0]) return true;
    return false;
}

void OrvProgram::completeImportedProgram() {
    for (auto& name : cornerNames) name = u"default";
    for (int32_t p = 0; p < kOperatorPositions; ++p) {
        setOperator(30, p, 1.0f, false);
        setOperator(31, p, 1.0f, false);
        setOperator(32, p, 1.0f, false);
        setOperator(29, p, 0.0f, false);
    }
    // Sound value 156 is the effects amount, opened fully in each corner.
    for (int32_t c = 0; c < kCornerCount; ++c) setSound(156, c, 100.0f, false);
    // The predecessor had none of these effects; it did have a delay, whose
    // values the conversion already set.
    for (int32_t g : {36, 41, 44, 50, 56, 64, 69, 79, 88, 96, 101}) setGlobal(g, 0.0f, false);
    setGlobal(130, 0.0f, false);
    setGlobal(131, 1.0f, false);
    // Globals 132 and 133 are the morph position, so an imported program starts at x 0, y 0, which
    // is corner 0.
    for (int32_t g = 132; g <= 137; ++g) setGlobal(g, 0.0f, false);
    // Corner 0 decides for all corners. Where row 36 is 0 and row 37 is negative, row 37 is raised
    // to 0: with 0 and -12 it becomes 0, with 1 and -12 it stays.
    for (int32_t op = 0; op < 6; ++op)
        if (getOperatorCorner(36, op, 0) == 0.0f && getOperatorCorner(37, op, 0) < 0.0f)
            for (int32_t c = 0; c < kCornerCount; ++c) setOperatorCorner(37, op, c, 0.0f, false);
    // A source with no positive level to the output in corner 0 gets its pan centred in each
    // corner. Cells are whole bytes, so the threshold amounts to a test for zero or less.
    for (int32_t source : {0, 1, 2, 3, 4, 5, 6, 7, kMatrixIn})
        if (getFMCell(source, kMatrixOut, 0) < 0.0001f)
            for (int32_t c = 0; c < kCornerCount; ++c) setFMCell(source, kMatrixPan, c, 0.0f, false);
    // Ungroups the envelopes, since -1 matches no group number. The pattern and the easy edit
    // values also return to their starting state.
    std::fill(std::begin(linkTable), std::end(linkTable), -1);
    arpeggiatorData->reset();
    std::fill(std::begin(easyEdit), std::end(easyEdit), 0.0f);
}

void OrvProgram::copyStateFrom(const OrvProgram& source) {
    // A full copy, unlike assign: it includes the instrument globals, row 34, links, corner names
    // and edit corner, and it writes the corner arrays directly without storeCorner.
    if (&source == this) return;
    legacyTexts = source.legacyTexts;
    std::copy(std::begin(source.globals), std::end(source.globals), globals);
    std::copy(&source.sound[0][0], &source.sound[0][0] + kSoundCount * kCornerCount, &sound[0][0]);
    std::copy(std::begin(source.microtuning), std::end(source.microtuning), microtuning);
    // Matrix cells are one byte each, so sizeof is already the element count. The float tables
    // below have to divide by sizeof(float).
    std::copy(&source.fmMatrix[0][0][0], &source.fmMatrix[0][0][0] + sizeof(fmMatrix), &fmMatrix[0][0][0]);
    std::copy(&source.operatorRows[0][0], &source.operatorRows[0][0] + kOperatorRowCount * kOperatorPositions,
              &operatorRows[0][0]);
    std::copy(&source.operatorCornerRows[0][0][0],
              &source.operatorCornerRows[0][0][0] + sizeof(operatorCornerRows) / sizeof(float),
              &operatorCornerRows[0][0][0]);
    std::copy(&source.envelopes[0][0][0], &source.envelopes[0][0][0] + sizeof(envelopes) / sizeof(float),
              &envelopes[0][0][0]);
    std::copy(&source.keyScaling[0][0][0], &source.keyScaling[0][0][0] + sizeof(keyScaling) / sizeof(float),
              &keyScaling[0][0][0]);
    std::copy(std::begin(source.linkTable), std::end(source.linkTable), linkTable);
    *arpeggiatorData = *source.arpeggiatorData;
    editCorner = source.editCorner;
    legacyValue = source.legacyValue;
    cornerNames = source.cornerNames;
    writeAllCorners = source.writeAllCorners;
    std::copy(std::begin(source.easyEdit), std::end(source.easyEdit), easyEdit);
}

namespace {

// A value that is no number becomes the default; any other value is limited
// to the range, except the default itself, which some parameters keep below
// their minimum.
template <typename T>
void limitToInfo(T& value, const ParameterAddress& address) {
    ParameterInfo info;
    // For an unknown address only NaN is replaced, by 0; other values stay as read.
    const bool known = address.getInfo(info);
    const float v = static_cast<float>(value);
    if (std::isnan(v)) {
        value = static_cast<T>(known ? info.defaultValue : 0.0f);
        return;
    }
    // Tested before the limits, because a default may lie outside them. With a range of 0 to 100
    // and a default of -1, a stored -1 stays while -2 becomes 0.
    if (!known || v == info.defaultValue) return;
    value = static_cast<T>(std::clamp(v, info.minimum, info.maximum));
}

}  // namespace

void OrvProgram::limitReadValues() {
    // Meant for values read into the arrays directly. It limits but does not round to the decimals
    // of the table, as constrainValue would.
    for (int32_t i = 0; i < kGlobalCount; ++i) limitToInfo(globals[i], {kGroupGlobal, i, 0, 0, -1});
    for (int32_t k = 0; k < kSoundCount; ++k)
        for (int32_t c = 0; c < kCornerCount; ++c)
            limitToInfo(sound[k][c], {kGroupSound, kFirstSoundIndex + k, 0, 0, c});
    for (int32_t r = 0; r < kOperatorRowCount; ++r)
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            limitToInfo(operatorRows[r][p], {kGroupOperator, r, p, 0, -1});
    // Row 34 is left as it was read.
    for (int32_t row : {33, 35, 36, 37})
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            for (int32_t c = 0; c < kCornerCount; ++c)
                limitToInfo(operatorCornerRows[row - kFirstCornerRow][p][c], {kGroupOperatorCorner, row, p, 0, c});
    for (int32_t kind = 0; kind < kPointKinds; ++kind)
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            for (int32_t b = 0; b < kPointCount; ++b) {
                limitToInfo(envelopes[kind][p][b], {kGroupEnvelope, kind, p, b, -1});
                // Key scaling shares the kinds and points of the envelopes but has fewer
                // positions, hence the extra test inside the common loop.
                if (p < kKeyScalingPositions) limitToInfo(keyScaling[kind][p][b], {kGroupKeyScaling, kind, p, b, -1});
            }
    for (int32_t s = 0; s < kMatrixSize; ++s)
        for (int32_t d = 0; d < kMatrixSize; ++d)
            for (int32_t c = 0; c < kCornerCount; ++c) limitToInfo(fmMatrix[s][d][c], {kGroupFMMatrix, s, d, 0, c});
    for (int32_t n = 0; n < kMicrotuneNotes; ++n) limitToInfo(microtuning[n], {kGroupMicrotuning, n, 0, 0, -1});
    for (int32_t i = 0; i < kEasyEditCount; ++i) limitToInfo(easyEdit[i], {kGroupEasyEdit, i, 0, 0, -1});
    arpeggiatorData->limitToRanges();
}

const char* OrvProgram::getCategoryName(int32_t n) {
    // A number outside the table gives an empty text, so the result can be shown without a null
    // test.
    return inRange(n, 0, kCategoryCount) ? kCategoryNames[n] : "";
}
