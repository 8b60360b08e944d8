// Page macros: copies between programs and macros, and the stream forms.

#include "OrvMacros.h"

#include <cmath>
#include <limits>

#include "OrvEditBuffer.h"
#include "OrvStream.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

namespace {

// Each write puts one of these texts first in the stream. The FM matrix, effect and arpeggiator
// readers compare it, so changing a text would make them treat streams already saved in another
// way.
constexpr const char* kEnvelopeHeader = "EnvelopeMacro V1";
constexpr const char* kFMMatrixHeaderV1 = "FMMatrixMacro V1";
constexpr const char* kFMMatrixHeaderV2 = "FMMatrixMacro V2";
constexpr const char* kMicrotuneHeader = "MicrotuneMacro V1";
constexpr const char* kEffectHeader = "OrvEffectmacro V2";
constexpr const char* kArpeggiatorHeader = "OrvArpeggiatorMacro V1";

// In the program's operator table the loop end comes before the loop start: row 1 is the end, row
// 2 the start.
constexpr int32_t kLoopStartRow = 2;
constexpr int32_t kLoopEndRow = 1;
constexpr int32_t kLastBreakpointRow = 3;
constexpr int32_t kOperatorOnRow = 33;
// This index and the effects amount below address sound values, which exist once per corner. The
// stretch index 10 addresses a plain global.
constexpr int32_t kInputOnIndex = 138;
constexpr int32_t kEffectsAmountIndex = 156;
constexpr int32_t kStretchOctavesIndex = 10;

// Whole numbers travel as signed bytes: truncated toward zero, low eight bits
// kept. Values no int32 can hold (and NaN) are first limited, so that the
// conversion is always defined.
int8_t toByte(float value)
{
    // Both comparisons in the limiting step below are false for NaN, so it would reach the cast
    // unchanged.
    if (std::isnan(value)) return 0;
    const float lo = static_cast<float>(std::numeric_limits<int32_t>::min());
    // Casting the int32 maximum to float would round it up to 2^31, which no longer fits and would
    // make the conversion undefined.
    const float hi = 2147483520.0f;  // the largest float below 2^31
    const int32_t whole = static_cast<int32_t>(value < lo ? lo : value > hi ? hi : value);
    // The value wraps and is not limited: 200 becomes -56, 300 becomes 44, and -1.7 is cut to -1.
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xFFu));
}

// Reverses toByte exactly for whole numbers from -128 to 127; 200 comes back as -56.
float fromByte(int8_t value) { return static_cast<float>(value); }

}  // namespace

// ---------------------------------------------------------------------------
// Base

OrvMacroBase::OrvMacroBase() : name(u"init") {}

OrvMacroBase::~OrvMacroBase() = default;

void OrvMacroBase::reset() { name = u"init"; }

void OrvMacroBase::setName(const char16_t* text)
{
    // A null pointer counts as empty text. Setting the name it already has leaves the modified
    // mark alone.
    const std::u16string_view wanted = text ? std::u16string_view(text) : std::u16string_view();
    if (wanted == name) return;
    name.assign(wanted);
    modified = true;
}

bool OrvMacroBase::writeBase(ZV::GP::Stream& stream)
{
    // Derived writers put their header before this name, and their readers must take both in the
    // same order.
    stream.writeString(ZV::GP::String::toUtf8(name));
    modified = false;
    return stream.isGood();
}

bool OrvMacroBase::readBase(ZV::GP::Stream& stream)
{
    // Assigned directly and not through setName, since loading a name is not an edit.
    name = ZV::GP::String::fromUtf8(stream.readString());
    modified = false;
    return stream.isGood();
}

// The plain form has no header, just the name.
bool OrvMacroBase::write(ZV::GP::Stream& stream) { return writeBase(stream); }

bool OrvMacroBase::read(ZV::GP::Stream& stream) { return readBase(stream); }

// ---------------------------------------------------------------------------
// Envelope

void OrvEnvelopeMacro::reset()
{
    OrvMacroBase::reset();
    for (auto& kind : points)
        for (float& p : kind) p = 0.0f;
    loopStart = loopEnd = lastBreakpoint = 0.0f;
}

void OrvEnvelopeMacro::copyFromProgram(int32_t position, const OrvProgram& program)
{
    // The getters return 0 for a position outside the table, so a bad position yields a macro of
    // zeros and not an error.
    for (int32_t k = 0; k < kPointKinds; ++k)
        for (int32_t b = 0; b < kPointCount; ++b) points[k][b] = program.getEnvelopePoint(k, position, b);
    loopStart = program.getOperator(kLoopStartRow, position);
    loopEnd = program.getOperator(kLoopEndRow, position);
    lastBreakpoint = program.getOperator(kLastBreakpointRow, position);
    setFlag(true);
}

void OrvEnvelopeMacro::copyToProgram(int32_t position, OrvEditBuffer& editBuffer) const
{
    // The points are stored as they are, while the three loop settings below are clamped. The host
    // is told once, after the last value.
    for (int32_t k = 0; k < kPointKinds; ++k)
        for (int32_t b = 0; b < kPointCount; ++b) editBuffer.setEnvelopePoint(k, position, b, points[k][b], false);
    editBuffer.setOperator(kLoopStartRow, position, loopStart, true);
    editBuffer.setOperator(kLoopEndRow, position, loopEnd, true);
    editBuffer.setOperator(kLastBreakpointRow, position, lastBreakpoint, true);
    editBuffer.callHostUpdate();
}

bool OrvEnvelopeMacro::write(ZV::GP::Stream& stream)
{
    // Order in the stream: header, name, points kind by kind, then loop start, loop end and last
    // breakpoint. No counts are stored, so kPointKinds and kPointCount are part of the format.
    stream.writeString(kEnvelopeHeader);
    if (!writeBase(stream)) return false;
    for (const auto& kind : points)
        for (float p : kind) stream.writeFloat32(p);
    stream.writeFloat32(loopStart);
    stream.writeFloat32(loopEnd);
    stream.writeFloat32(lastBreakpoint);
    return stream.isGood();
}

bool OrvEnvelopeMacro::read(ZV::GP::Stream& stream)
{
    stream.readString();  // the header carries no version that matters
    if (!readBase(stream)) return false;
    // Values go straight into the macro, so a stream that breaks off has already replaced some of
    // them when false is returned.
    for (auto& kind : points)
        for (float& p : kind) p = stream.readFloat32();
    loopStart = stream.readFloat32();
    loopEnd = stream.readFloat32();
    lastBreakpoint = stream.readFloat32();
    return stream.isGood();
}

// ---------------------------------------------------------------------------
// FM matrix

void OrvFMMatrixMacro::reset()
{
    OrvMacroBase::reset();
    inputOn = 0;
    for (int8_t& o : operatorOn) o = 0;
    for (auto& row : cells)
        for (int8_t& c : row) c = 0;
}

void OrvFMMatrixMacro::copyFromProgram(int32_t corner, const OrvProgram& program)
{
    // Takes one corner of the program: its matrix, the on switches of the operators and the input
    // switch. The stored cells are signed bytes already, so toByte does not alter them.
    for (int32_t r = 0; r < kMatrixSize; ++r)
        for (int32_t d = 0; d < kMatrixSize; ++d) cells[r][d] = toByte(program.getFMCell(r, d, corner));
    for (int32_t i = 0; i < kOperatorCount; ++i)
        operatorOn[i] = toByte(program.getOperatorCorner(kOperatorOnRow, i, corner));
    inputOn = toByte(program.getSound(kInputOnIndex, corner));
    setFlag(true);
}

void OrvFMMatrixMacro::copyToProgram(int32_t corner, OrvEditBuffer& editBuffer) const
{
    // The corner may differ from the one the macro was taken from, which is how a matrix gets from
    // one corner to another. Cells and the input switch go in unclamped, the operator switches
    // clamped.
    for (int32_t r = 0; r < kMatrixSize; ++r)
        for (int32_t d = 0; d < kMatrixSize; ++d) editBuffer.setFMMatrixCell(corner, r, d, fromByte(cells[r][d]), false);
    for (int32_t i = 0; i < kOperatorCount; ++i)
        editBuffer.setOperatorCorner(kOperatorOnRow, i, corner, fromByte(operatorOn[i]), true);
    editBuffer.setSound(kInputOnIndex, corner, fromByte(inputOn), false);
    editBuffer.callHostUpdate();
}

bool OrvFMMatrixMacro::write(ZV::GP::Stream& stream)
{
    // New streams are written as version 2; version 1 is still read.
    stream.writeString(kFMMatrixHeaderV2);
    if (!writeBase(stream)) return false;
    // The sizes precede the data so that a reader built with other dimensions can tell how much to
    // consume.
    stream.writeUInt8(kMatrixSize);
    stream.writeUInt8(kMatrixSize);
    // One byte per cell, row by row, which is the order the nested loops in read expect.
    stream.writeBytes(cells, sizeof cells);
    stream.writeUInt8(kOperatorCount);
    stream.writeBytes(operatorOn, sizeof operatorOn);
    stream.writeUInt8(static_cast<uint8_t>(inputOn));
    return stream.isGood();
}

bool OrvFMMatrixMacro::read(ZV::GP::Stream& stream)
{
    // The header picks the layout. With any other text neither branch runs: the name is replaced,
    // the matrix stays, and the result is the state of the stream.
    const std::string header = stream.readString();
    if (!readBase(stream)) return false;
    auto readByte = [&stream] { return static_cast<int8_t>(stream.readUInt8()); };
    if (header == kFMMatrixHeaderV1) {
        // Version 1 stores no sizes, so exactly kMatrixSize times kMatrixSize bytes are taken.
        for (auto& row : cells)
            for (int8_t& c : row) c = readByte();
        // Version 1 knew only operators A, B and C.
        for (int32_t i = 0; i < 3; ++i) operatorOn[i] = readByte();
        // Follows directly after the three operator switches. Those of the remaining operators
        // keep what the macro held before.
        inputOn = readByte();
    } else if (header == kFMMatrixHeaderV2) {
        // A stream may declare a larger matrix or more operators than this
        // version has: the surplus is read and dropped, so what follows stays
        // in step.
        const int32_t rows = stream.readUInt8();
        const int32_t columns = stream.readUInt8();
        // A smaller matrix fills only its own part: 2 rows of 3 columns consume six bytes, and the
        // cells outside them keep their old values.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                const int8_t value = readByte();
                if (r < kMatrixSize && c < kMatrixSize) cells[r][c] = value;
            }
        const int32_t operators = stream.readUInt8();
        for (int32_t i = 0; i < operators; ++i) {
            const int8_t value = readByte();
            if (i < kOperatorCount) operatorOn[i] = value;
        }
        inputOn = readByte();
    }
    return stream.isGood();
}

// ---------------------------------------------------------------------------
// Microtuning

void OrvMicrotuneMacro::reset()
{
    OrvMacroBase::reset();
    for (int8_t& n : noteOffsets) n = 0;
    stretchOctaves = 0;
}

void OrvMicrotuneMacro::copyFromProgram(const OrvProgram& program)
{
    // Both kinds of value are cut to whole signed bytes, so a stretch of 1.5 is kept as 1.
    for (int32_t i = 0; i < kMicrotuneNotes; ++i) noteOffsets[i] = toByte(program.getMicrotuning(i));
    stretchOctaves = toByte(program.getGlobal(kStretchOctavesIndex));
    setFlag(true);
}

void OrvMicrotuneMacro::copyToProgram(OrvEditBuffer& editBuffer) const
{
    // Written unclamped, notes first and then the stretch, with a single host update after both.
    for (int32_t i = 0; i < kMicrotuneNotes; ++i) editBuffer.setMicrotuning(i, fromByte(noteOffsets[i]), false);
    editBuffer.setGlobal(kStretchOctavesIndex, fromByte(stretchOctaves), false);
    editBuffer.callHostUpdate();
}

bool OrvMicrotuneMacro::write(ZV::GP::Stream& stream)
{
    stream.writeString(kMicrotuneHeader);
    if (!writeBase(stream)) return false;
    // A raw block without a count: kMicrotuneNotes fixes its length, and a different number would
    // shift the stretch byte behind it.
    stream.writeBytes(noteOffsets, sizeof noteOffsets);
    stream.writeUInt8(static_cast<uint8_t>(stretchOctaves));
    return stream.isGood();
}

bool OrvMicrotuneMacro::read(ZV::GP::Stream& stream)
{
    // Read to move past it; the text is not compared.
    stream.readString();
    if (!readBase(stream)) return false;
    for (int8_t& n : noteOffsets) n = static_cast<int8_t>(stream.readUInt8());
    stretchOctaves = static_cast<int8_t>(stream.readUInt8());
    return stream.isGood();
}

// ---------------------------------------------------------------------------
// Effects

void OrvEffectMacro::reset()
{
    OrvMacroBase::reset();
    // Clears the whole table, including slots beyond the parameter count of an effect, which the
    // copies and streams do not use.
    for (auto& effect : values)
        for (float& v : effect) v = 0.0f;
    effectsAmount = 0.0f;
}

void OrvEffectMacro::copyFromProgram(const OrvProgram& program)
{
    // Slot j of effect e stands for global effectParameterBase[e] + j, so each effect must occupy
    // a run of consecutive globals.
    for (int32_t e = 0; e < kEffectCount; ++e)
        for (int32_t j = 0; j < effectParameterCount[e]; ++j)
            values[e][j] = program.getGlobal(effectParameterBase[e] + j);
    // The amount is a sound value with one setting per corner, so a corner must be chosen: the one
    // being edited in the source program.
    effectsAmount = program.getSound(kEffectsAmountIndex, program.editCorner);
    setFlag(true);
}

void OrvEffectMacro::copyToProgram(OrvEditBuffer& editBuffer) const
{
    for (int32_t e = 0; e < kEffectCount; ++e)
        for (int32_t j = 0; j < effectParameterCount[e]; ++j)
            editBuffer.setGlobal(effectParameterBase[e] + j, values[e][j], false);
    // Goes to the edit corner of the receiving buffer, which need not be the corner it was taken
    // from. It is clamped, unlike the globals above.
    editBuffer.setSound(kEffectsAmountIndex, editBuffer.editCorner, effectsAmount, true);
    // The two equaliser plots are marked for refresh regardless of whether the values changed.
    editBuffer.shelvingEQRefresh.set();
    editBuffer.peakEQRefresh.set();
    editBuffer.callHostUpdate();
}

bool OrvEffectMacro::write(ZV::GP::Stream& stream)
{
    stream.writeString(kEffectHeader);
    // The values follow whatever the name reported; the final test covers it.
    writeBase(stream);
    // The parameter counts are not stored, so a changed entry in effectParameterCount would shift
    // everything after it in saved streams.
    for (int32_t e = 0; e < kEffectCount; ++e)
        for (int32_t j = 0; j < effectParameterCount[e]; ++j) stream.writeFloat32(values[e][j]);
    stream.writeFloat32(effectsAmount);
    return stream.isGood();
}

bool OrvEffectMacro::read(ZV::GP::Stream& stream)
{
    std::string header;
    OrvStream::readString(stream, header);
    // The result is not tested here; reading goes on, and the stream state at the end decides.
    readBase(stream);
    for (int32_t e = 0; e < kEffectCount; ++e)
        for (int32_t j = 0; j < effectParameterCount[e]; ++j) values[e][j] = stream.readFloat32();
    // Version 1 has no amount; the macro keeps its own.
    if (header == kEffectHeader) effectsAmount = stream.readFloat32();
    return stream.isGood();
}

// ---------------------------------------------------------------------------
// Arpeggiator

OrvArpeggiatorMacro::OrvArpeggiatorMacro() : pattern(std::make_unique<ZV::MIDIArpeggiator_Data>()) {}

OrvArpeggiatorMacro::~OrvArpeggiatorMacro() = default;

void OrvArpeggiatorMacro::copyFromProgram(OrvEditBuffer& editBuffer)
{
    // Takes the live pattern from the arpeggiator, not the copy stored in the program. Without an
    // arpeggiator the macro keeps its present pattern.
    if (IOrvArpeggiator* arp = editBuffer.getArpeggiator()) arp->getData(*pattern);
    setFlag(true);
}

// Without an arpeggiator the pattern goes nowhere, but the host is still updated.
void OrvArpeggiatorMacro::copyToProgram(OrvEditBuffer& editBuffer) const
{
    // The arpeggiator limits the pattern, hands it over and updates the host.
    if (IOrvArpeggiator* arp = editBuffer.getArpeggiator())
        arp->setPattern(*pattern, 1);
    else
        editBuffer.callHostUpdate();
}

bool OrvArpeggiatorMacro::write(ZV::GP::Stream& stream)
{
    stream.writeString(kArpeggiatorHeader);
    if (!writeBase(stream)) return false;
    pattern->write(stream);
    return stream.isGood();
}

bool OrvArpeggiatorMacro::read(ZV::GP::Stream& stream)
{
    std::string header;
    OrvStream::readString(stream, header);
    // This reader insists on its header. The name is read before the header is judged, so a
    // mismatch leaves the pattern alone but has already replaced the name.
    if (!readBase(stream) || header != kArpeggiatorHeader) return false;
    pattern->read(stream);
    return stream.isGood();
}
