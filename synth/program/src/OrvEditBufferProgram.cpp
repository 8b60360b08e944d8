// OrvEditBuffer: whole-program operations, morph state, change flags,
// envelope links and the bridges to the engine.

#include <cmath>

#include "MIDIArpeggiator_Data.h"
#include "OrvEditBuffer.h"

namespace {

// Sent twice by applyToEngine: once in the pass over the globals and again after the tuning has
// been rebuilt.
constexpr int32_t kTransposeGlobal = 9;
// applyToEngine leaves this global out of its pass. It is also one of the four that
// OrvProgram::assign and initSound keep, so loading a sound does not disturb it.
constexpr int32_t kVoicesGlobal = 3;
constexpr int32_t kMorphXGlobal = 132;
constexpr int32_t kMorphYGlobal = 133;
// cornersDiffer and limitReadValues in OrvProgram walk the same four rows through lists of their
// own. A row added here has to be considered there too.
constexpr int32_t kCornerRowsApplied[] = {33, 35, 36, 37};  // row 34, the output level, is the engine's own

// Works for flag arrays of any depth: each call strips one dimension and recurses until the
// element is an OrvFlag. The test has to be if constexpr, because a nested array has no set() and
// the untaken branch must not be compiled.
template <typename Flag, std::size_t N>
void setFlags(Flag (&flags)[N], bool value)
{
    for (auto& f : flags) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f)>, OrvFlag>)
            f.set(value);
        else
            setFlags(f, value);
    }
}

// Goes through int32_t because converting a negative float straight to uint8_t is undefined. The
// fraction is cut and the low eight bits stay: 1.9 gives 1, -1.0 gives 255.
uint8_t wholeByte(float value) { return static_cast<uint8_t>(static_cast<int32_t>(value)); }

}  // namespace

void OrvEditBuffer::applyToEngine()
{
    // The flag does not nest: this method clears it at its end even if the caller had raised it
    // before the call.
    applyingAll.set();
    // Dereferenced without a test, so the engine must exist before any path leads here. The MIDI
    // side below may be absent.
    IOrvAudio& audio = *getAudio();
    // Corner -1 goes with values that have one setting for the whole program. Values that morph
    // are sent once per corner, with corner numbers from 0.
    for (int32_t i = 0; i < kGlobalCount; ++i)
        if (i != kVoicesGlobal)
            audio.updateGlobalParameter(-1, i, globals[i]);
    // Sound values share the numbering of the globals, so slot k travels as kFirstSoundIndex + k.
    for (int32_t c = 0; c < kCornerCount; ++c)
        for (int32_t k = 0; k < kSoundCount; ++k)
            audio.updateGlobalParameter(c, kFirstSoundIndex + k, sound[k][c]);
    for (int32_t row = 0; row < kOperatorRowCount; ++row)
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            audio.updateOperatorParameter(-1, row, p, operatorRows[row][p]);
    for (int32_t c = 0; c < kCornerCount; ++c)
        for (int32_t row : kCornerRowsApplied)
            for (int32_t p = 0; p < kOperatorPositions; ++p)
                audio.updateOperatorParameter(c, row, p, operatorCornerRows[row - kFirstCornerRow][p][c]);
    for (int32_t kind = 0; kind < kPointKinds; ++kind)
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            for (int32_t b = 0; b < kPointCount; ++b)
                audio.updateEnvelopePoint(kind, p, b, envelopes[kind][p][b]);
    for (int32_t kind = 0; kind < kPointKinds; ++kind)
        for (int32_t p = 0; p < kKeyScalingPositions; ++p)
            for (int32_t b = 0; b < kPointCount; ++b)
                audio.updateKeyScalingPoint(kind, p, b, keyScaling[kind][p][b]);
    // Cells are stored as signed bytes and widened here. The corner comes first in the engine call
    // but last in the array index.
    for (int32_t s = 0; s < kMatrixSize; ++s)
        for (int32_t d = 0; d < kMatrixSize; ++d)
            for (int32_t c = 0; c < kCornerCount; ++c)
                audio.updateFMMatrix(c, s, d, static_cast<float>(fmMatrix[s][d][c]));
    for (int32_t note = 0; note < kMicrotuneNotes; ++note)
        audio.updateMicrotuning(note, microtuning[note]);
    // The transpose is applied over the tuning the notes above just built.
    audio.updateGlobalParameter(-1, kTransposeGlobal, globals[kTransposeGlobal]);
    // Starts at 1: slot 0 of the easy edit values is not sent.
    for (int32_t e = 1; e < kEasyEditCount; ++e)
        audio.updateEasyEdit(e, easyEdit[e]);
    if (IOrvMidi* midi = owner->getMidi())
        midi->dumpControllers(0);
    applyingAll.clear();
}

void OrvEditBuffer::assign(const OrvProgram& source)
{
    // Covers the copy and the flag pass. applyToEngine raises the flag again for itself and clears
    // it when it is done.
    applyingAll.set();
    // The base copy skips the instrument globals, the output level row and the link table, so
    // those stay as this buffer had them. Given itself as source it copies nothing, yet the steps
    // below still run.
    OrvProgram::assign(source);
    if (arpeggiator)
        arpeggiator->setData(*arpeggiatorData);
    // Also marks the morph state dirty, so the next updateMorphState compares the corners of the
    // new sound.
    setAllChangeFlags(true);
    applyToEngine();
    getAudio()->resetVoicesAndEffects();
    // The base copy leaves the link table alone. Giving each entry its own number means that no
    // two share a group after a program change.
    for (int32_t i = 0; i < kLinkTableSize; ++i)
        linkTable[i] = i;
    modified.clear();
    snapshotTaken.clear();
    applyingAll.clear();
}

void OrvEditBuffer::takePatternAndApply()
{
    // Shared ending of read, importVeyProgram and initSound. The stored pattern goes to the
    // arpeggiator first, since write later fetches it back from there and would otherwise save the
    // old one.
    if (arpeggiator)
        arpeggiator->setData(*arpeggiatorData);
    // Must follow the load: the edit corner is derived from the morph position among the globals
    // just read.
    followMorphPosition();
    setAllChangeFlags(true);
    applyToEngine();
}

bool OrvEditBuffer::read(ZV::GP::Stream& stream)
{
    // The values are applied even when reading fails, so that the engine and the change flags
    // agree with whatever the read left in the buffer.
    const bool ok = OrvProgram::read(stream);
    takePatternAndApply();
    return ok;
}

bool OrvEditBuffer::write(ZV::GP::Stream& stream)
{
    // The arpeggiator holds the live pattern, so it is fetched before the base class writes
    // arpeggiatorData. Without an arpeggiator the stored pattern is written as it is.
    if (arpeggiator)
        arpeggiator->getData(*arpeggiatorData);
    return OrvProgram::write(stream);
}

bool OrvEditBuffer::importVeyProgram(ZV::GP::Stream& stream, int32_t conversionOption)
{
    // The converter fills this buffer in place. Completion and hand-over run whatever it returns,
    // and the result is passed on only at the end.
    const bool ok = owner->readVeyProgram(*this, stream, conversionOption);
    // Has to come before takePatternAndApply: it resets the pattern and moves the morph position
    // to 0, 0, and both are picked up there.
    completeImportedProgram();
    takePatternAndApply();
    return ok;
}

void OrvEditBuffer::initSound()
{
    // Writes the arrays directly, so the engine hears of these values only through
    // takePatternAndApply below. The corner names set here become "default" in the completion that
    // follows.
    OrvProgram::initSound();
    // Through the setters of this class: the completion counts as edits and
    // reaches the engine.
    completeImportedProgram();
    takePatternAndApply();
    getAudio()->resetVoicesAndEffects();
}

void OrvEditBuffer::pushDelaySettings()
{
    // A reference to the engine's own settings: each assignment below changes them in place, with
    // no further call to hand them over.
    OrvDelaySettings& d = getAudio()->getDelaySettings();
    d.delayTime = globals[111];
    d.diffusion = globals[112];
    d.modulationDepth = globals[113];
    d.feedback = globals[114];
    d.highCut = globals[115];
    d.lowCut = globals[116];
    // The indices do not run in step with the fields: 117 and 118 are switches and are taken
    // further down as whole bytes.
    d.dryWet = globals[119];
    d.modulationRate = globals[120];
    d.on = wholeByte(globals[118]);
    d.invert = wholeByte(globals[117]);
    d.syncDelays = wholeByte(globals[121]);
    d.midiTempoSync = wholeByte(globals[122]);
}

// --- morph state ----------------------------------------------------------------------

void OrvEditBuffer::followMorphPosition()
{
    // Raised before the test below, so the sound values are refreshed even when the position is
    // unusable or the corner stays the same.
    soundRefresh.set();
    const float x = globals[kMorphXGlobal];
    const float y = globals[kMorphYGlobal];
    // Comparisons with NaN are false, so without this exit two NaNs would select corner 2.
    if (std::isnan(x) || std::isnan(y))
        return;
    // Corners are numbered around the square, not row by row: x 0.7 with y 0.2 gives 1, x 0.7 with
    // y 0.8 gives 2, x 0.2 with y 0.8 gives 3. Exactly 0.5 belongs to the lower half.
    const int32_t corner = y <= 0.5f ? (x <= 0.5f ? 0 : 1) : (x <= 0.5f ? 3 : 2);
    if (corner != editCorner) {
        editCorner = corner;
        filterPlotRefresh.set();
        saturationPlotRefresh.set();
    }
}

void OrvEditBuffer::updateMorphState()
{
    // Comparing the corners walks the sound values, the corner rows and the matrix, so it is put
    // off until a change has marked the state dirty.
    if (morphStateDirty.take())
        cornersDifferent.set(cornersDiffer());
}

// --- change flags -------------------------------------------------------------------------

void OrvEditBuffer::setAllChangeFlags(bool value)
{
    setFlags(globalChanged, value);
    setFlags(soundValueChanged, value);
    setFlags(operatorChanged, value);
    setFlags(operatorCornerChanged, value);
    setFlags(envelopeChanged, value);
    setFlags(keyScalingChanged, value);
    setFlags(fmCellChanged, value);
    setFlags(microtuningChanged, value);
    setFlags(controllerChanged, value);
    // With false this also drops a pending comparison, and cornersDifferent keeps its last result.
    morphStateDirty.set(value);
    for (OrvFlag* f : {&soundRefresh, &filterPlotRefresh, &saturationPlotRefresh, &modulationRefresh,
                       &shelvingEQRefresh, &peakEQRefresh})
        f->set(value);
}

void OrvEditBuffer::markAllChanged()
{
    // Raises just these six refresh flags. The flags of single values and the dirty mark of the
    // morph state are untouched; setAllChangeFlags covers those.
    for (OrvFlag* f : {&soundRefresh, &filterPlotRefresh, &saturationPlotRefresh, &modulationRefresh,
                       &shelvingEQRefresh, &peakEQRefresh})
        f->set();
}

bool OrvEditBuffer::isGlobalChanged(int32_t index) const
{
    return index >= 0 && index < kGlobalCount && globalChanged[index].get();
}

void OrvEditBuffer::setGlobalChanged(int32_t index, bool value)
{
    if (index >= 0 && index < kGlobalCount)
        globalChanged[index].set(value);
}

bool OrvEditBuffer::isOperatorCornerChanged(int32_t row, int32_t position, int32_t corner) const
{
    // Rows arrive in the numbering of the whole operator table, while the array starts at
    // kFirstCornerRow. A bad index reads as unchanged.
    const int32_t r = row - kFirstCornerRow;
    return r >= 0 && r < kCornerRowCount && position >= 0 && position < kOperatorPositions && corner >= 0 &&
           corner < kCornerCount && operatorCornerChanged[r][position][corner].get();
}

void OrvEditBuffer::setOperatorCornerChanged(int32_t row, int32_t position, int32_t corner, bool value)
{
    const int32_t r = row - kFirstCornerRow;
    if (r < 0 || r >= kCornerRowCount || position < 0 || position >= kOperatorPositions || corner < 0 ||
        corner >= kCornerCount)
        return;
    operatorCornerChanged[r][position][corner].set(value);
    // Lowering a flag acknowledges a change and does not alter a corner, so only raising it calls
    // for a new comparison.
    if (value)
        morphStateDirty.set();
}

// --- envelope links ---------------------------------------------------------------------------

void OrvEditBuffer::setLinkEntry(int32_t n, int32_t group)
{
    // Only the entry number is checked; the group is stored as given.
    if (n >= 0 && n < kLinkTableSize)
        linkTable[n] = group;
}

int32_t OrvEditBuffer::findFreeLinkGroup() const
{
    // Returns the lowest number that no operator position uses: entries 0, 0, 2 give 1. Entries of
    // -1 match no group, so a table full of them gives 0. The result -1 means that each group is
    // taken.
    for (int32_t group = 0; group < kMaxLinkGroups; ++group) {
        bool taken = false;
        for (int32_t p = 0; p < kOperatorPositions; ++p)
            taken = taken || linkTable[p] == group;
        if (!taken)
            return group;
    }
    return -1;
}

void OrvEditBuffer::linkOperatorEnvelope(int32_t source, int32_t target)
{
    if (source < 0 || source >= kOperatorPositions || target < 0 || target >= kOperatorPositions)
        return;
    // Loop start, loop end, last breakpoint.
    for (int32_t row : {2, 1, 3})
        setOperator(row, target, getOperator(row, source), false);
    // Linking a position to itself stops here, as its points would only be copied onto themselves.
    if (target == source)
        return;
    // The points go over unclamped, so the target gets exactly the source's values. The link table
    // is not changed here; setLinkEntry does that.
    for (int32_t kind = 0; kind < kPointKinds; ++kind)
        for (int32_t b = 0; b < kPointCount; ++b)
            setEnvelopePoint(kind, target, b, getEnvelopePoint(kind, source, b), false);
}

// --- engine bridges ------------------------------------------------------------------------------

void OrvEditBuffer::getSaturationCurve(int32_t* out, int32_t count, int32_t height)
{
    getAudio()->getSaturationCurve(out, count, height);
}

void OrvEditBuffer::getFilterResponse(int32_t* out, int32_t count, int32_t height)
{
    getAudio()->getFilterResponse(out, count, height);
}

void OrvEditBuffer::getWaveformCurve(int32_t* out, int32_t wave, int32_t count, int32_t height, int32_t source,
                                     uint8_t flip)
{
    getAudio()->getWaveformCurve(out, wave, count, height, source, flip);
}

void OrvEditBuffer::getPeakEQCurve(int32_t* out, int32_t width, int32_t height)
{
    getAudio()->getPeakEQCurve(out, width, height);
}

void OrvEditBuffer::getShelfEQCurve(int32_t* out, int32_t width, int32_t height)
{
    getAudio()->getShelfEQCurve(out, width, height);
}

void OrvEditBuffer::analyseSpectrumAndWave(int32_t* spectrum, int32_t spectrumWidth, int32_t spectrumHeight,
                                           int32_t* wave, int32_t waveWidth, int32_t waveHeight, int32_t periods,
                                           int32_t samples)
{
    getAudio()->analyseSpectrumAndWave(spectrum, spectrumWidth, spectrumHeight, wave, waveWidth, waveHeight, periods,
                                       samples);
}

float OrvEditBuffer::getGlobalValueForMorph(int32_t index) const
{
    return getAudio()->getGlobalValueForMorph(index);
}

float OrvEditBuffer::getOperatorValueForMorph(int32_t row, int32_t position) const
{
    return getAudio()->getOperatorValueForMorph(row, position);
}

float OrvEditBuffer::getFMValueForMorph(int32_t source, int32_t destination) const
{
    return getAudio()->getFMValueForMorph(source, destination);
}

const float* OrvEditBuffer::getMorphRandomPathX() const
{
    return getAudio()->getMorphRandomPathX();
}

const float* OrvEditBuffer::getMorphRandomPathY() const
{
    return getAudio()->getMorphRandomPathY();
}

void OrvEditBuffer::callHostUpdate()
{
    // The host is optional, and without one the call does nothing.
    if (IOrvAutomationHost* host = owner->getHost())
        host->update();
}
