// OrvEditBuffer: construction, the setters with their bookkeeping and engine
// pushes, the notifying forms, access by address and real-time controllers.

#include "OrvEditBuffer.h"

#include <algorithm>
#include <cstring>

#include "AutomationMap.h"
#include "System/Registry_GP.h"

namespace {

constexpr int32_t kVoicesGlobal = 3;
constexpr int32_t kMasterTuneGlobal = 6;
constexpr int32_t kInputVolumeGlobal = 11;
constexpr int32_t kMasterVolumeGlobal = 12;
constexpr int32_t kLfo1WaveGlobal = 21;
constexpr int32_t kLfo2WaveGlobal = 29;
constexpr int32_t kDelayTimeGlobal = 103;   // Diduze Vorid delay time
constexpr int32_t kTapTempoGlobal = 107;
constexpr int32_t kMorphXGlobal = 132;
constexpr int32_t kMorphYGlobal = 133;
constexpr int32_t kDigitalQualitySound = 155;
constexpr int32_t kWaveformRow = 35;
constexpr int32_t kFilterModeRow = 29;
constexpr int32_t kMinimumTapBpm = 40;
constexpr int32_t kOperatorPageBase = 32;   // the editor's page of operator p is p + 32

bool within(int32_t v, int32_t lo, int32_t count) { return v >= lo && v < lo + count; }

// Globals that belong to the instrument rather than to the sound: changing
// them is not an edit of the sound.
bool isInstrumentGlobal(int32_t index)
{
    return index == kVoicesGlobal || index == kMasterTuneGlobal || index == kInputVolumeGlobal ||
           index == kMasterVolumeGlobal;
}

// The corners a per-corner write reached: all four while writeAllCorners is
// set, so that the engine holds what the program holds.
template <typename F>
void forWrittenCorners(bool allCorners, int32_t corner, F f)
{
    if (allCorners)
        for (int32_t c = 0; c < kCornerCount; ++c)
            f(c);
    else
        f(corner);
}

}  // namespace

// `owner` must be set, since it is used at once to make the arpeggiator and the tempo tap.
// applyingAll is held over the first stores and applyToEngine, so that they take no compare
// snapshot and do not mark the sound as modified.
OrvEditBuffer::OrvEditBuffer(IOrvEditBufferOwner* owner_) : owner(owner_)
{
    for (auto& v : controllerValues)
        v.store(0.0f, std::memory_order_relaxed);
    arpeggiator = owner->createArpeggiator(*this);
    snapshotPending.set();
    applyingAll.set();
    tempoTap = owner->createTempoTap(kMinimumTapBpm);

    setAllChangeFlags(true);
    setGlobal(kMasterVolumeGlobal, 80.0f, false);
    setGlobal(kInputVolumeGlobal, 80.0f, false);
    setGlobal(kMasterTuneGlobal, 0.0f, false);
    setGlobal(kVoicesGlobal, 8.0f, false);
    // -1 means linked to nobody; see isLinkedTo.
    std::fill(std::begin(linkTable), std::end(linkTable), -1);
    easyEditChanged.clear();

    applyToEngine();
    applyingAll.clear();

    // Starts at 0, so compareModeOff is set unless the call puts another number here.
    uint32_t compareMode = 0;
    ZV::GP::Registry::getUInt("Pref Compare Mode", 0, compareMode, ZV::GP::Registry::scopeUserOrMachine);
    if (compareMode == 0)
        compareModeOff.set();
    ZV::GP::Registry::getString("Pref Author", "", author, ZV::GP::Registry::scopeUserOrMachine);

    if (arpeggiator)
        arpeggiator->rebuildEngineFromData();
}

OrvEditBuffer::~OrvEditBuffer()
{
    // The arpeggiator was made with a reference to this object, so it goes first, while the
    // members and the OrvProgram base are still whole.
    arpeggiator.reset();
    tempoTap.reset();
}

// --- edit bookkeeping ----------------------------------------------------------

void OrvEditBuffer::noteEdit()
{
    // Outside applyingAll, a snapshot is taken at the first edit: with compare mode on while
    // snapshotTaken is clear, with it off while snapshotPending is set. The flag then changes, so
    // later edits just mark the sound as modified.
    const bool applying = applyingAll.get();
    if (!snapshotTaken.get() && !applying && !compareModeOff.get()) {
        snapshotTaken.set();
        owner->takeCompareSnapshot();
    }
    if (compareModeOff.get() && snapshotPending.get() && !applying) {
        owner->takeCompareSnapshot();
        snapshotPending.clear();
    }
    if (!applying)
        modified.set();
}

// Foretells whether noteEdit would take a snapshot, for storeAndCount. The two conditions must
// stay in step; otherwise the snapshot could show the value already changed.
bool OrvEditBuffer::snapshotDue() const
{
    const bool applying = applyingAll.get();
    return !applying && (compareModeOff.get() ? snapshotPending.get() : !snapshotTaken.get());
}

// Stores through `store` and counts the edit when it changed something. The
// compare snapshot must show the sound as it was, so when one is due the old
// contents of `slot` are put back while it is taken.
template <typename Slot, typename Store>
bool OrvEditBuffer::storeAndCount(Slot& slot, Store store)
{
    if (!snapshotDue()) {
        if (!store())
            return false;
        noteEdit();
        return true;
    }
    Slot before;
    // memcpy because a slot may be a whole row of corners, and arrays cannot be assigned; its
    // contents must be plain data.
    std::memcpy(&before, &slot, sizeof(Slot));
    if (!store())
        return false;
    Slot after;
    std::memcpy(&after, &slot, sizeof(Slot));
    // If 0.2 was replaced by 0.7, the slot shows 0.2 during noteEdit and 0.7 again afterwards.
    std::memcpy(&slot, &before, sizeof(Slot));
    noteEdit();
    std::memcpy(&slot, &after, sizeof(Slot));
    return true;
}

// Gets the index as setGlobal and setSound receive it, without kFirstSoundIndex taken off, and
// raises flags beyond the parameter's own changed flag. An index outside these ranges raises
// nothing.
void OrvEditBuffer::raiseRefreshFlags(int32_t index)
{
    if (index == 18 || index == 19) {
        soundRefresh.set();
    } else if (index >= 51 && index <= 54) {
        shelvingEQRefresh.set();
    } else if (index >= 57 && index <= 62) {
        peakEQRefresh.set();
    } else if (index == 128 || index == 129) {
        // The LFO pictures show the inverted waveform.
        globalChanged[kLfo1WaveGlobal].set();
        globalChanged[kLfo2WaveGlobal].set();
    } else if (index == kMorphXGlobal || index == kMorphYGlobal) {
        followMorphPosition();
    } else if (index >= 139 && index <= 147) {
        soundRefresh.set();
        filterPlotRefresh.set();
    } else if (index >= 148 && index <= 153) {
        soundRefresh.set();
        saturationPlotRefresh.set();
    } else if (index == kDigitalQualitySound) {
        // The waveform tables are rebuilt at another quality.
        soundRefresh.set();
        for (auto& position : operatorCornerChanged[kWaveformRow - kFirstCornerRow])
            for (auto& flag : position)
                flag.set();
        morphStateDirty.set();
        globalChanged[kLfo1WaveGlobal].set();
        globalChanged[kLfo2WaveGlobal].set();
    }
}

// Positions are linked when their entries are equal and not -1. With entries 2, -1, 2, 5,
// positions 0 and 2 are linked and the others stand alone; a position is not linked to itself.
bool OrvEditBuffer::isLinkedTo(int32_t position, int32_t other) const
{
    return other != position && linkTable[position] != -1 && linkTable[other] == linkTable[position];
}

template <typename Set>
void OrvEditBuffer::propagateToLinked(int32_t position, Set set)
{
    // The position that was edited hands the change to each linked one
    // directly; those do not pass it on again. Every linked position thus
    // gets it once, and a value that never compares equal (a NaN) cannot
    // bounce between them for ever. The entry is read again after each call.
    for (int32_t other = 0; other < kOperatorPositions; ++other)
        if (isLinkedTo(position, other))
            set(other);
}

// --- setters ---------------------------------------------------------------------

bool OrvEditBuffer::setGlobal(int32_t index, float value, bool clamp)
{
    // A non-zero tap is turned into a delay time. Until a tempo is known the call returns true and
    // stores nothing. After that the interval is held to 10..2000 and mapped to 0..1: 500 gives
    // 490 / 1990 = 0.246. The lower bound also keeps the unsigned subtraction from wrapping.
    if (index == kTapTempoGlobal && value != 0.0f && tempoTap) {
        tempoTap->tap();
        if (!tempoTap->hasTempo())
            return true;
        const uint32_t interval = std::clamp<uint32_t>(tempoTap->averageInterval(), 10, 2000);
        index = kDelayTimeGlobal;
        value = static_cast<float>(interval - 10) / 1990.0f;
    }
    if (!within(index, 0, kGlobalCount))
        return false;
    // Instrument globals skip storeAndCount, so they neither mark the sound as modified nor cause
    // a snapshot.
    if (isInstrumentGlobal(index)) {
        if (!OrvProgram::setGlobal(index, value, clamp))
            return false;
    } else if (!storeAndCount(globals[index], [&] { return OrvProgram::setGlobal(index, value, clamp); })) {
        return false;
    }
    globalChanged[index].set();
    raiseRefreshFlags(index);
    // Sends the stored value rather than the argument, as the clamp may have altered it; -1 stands
    // for no corner.
    getAudio()->updateGlobalParameter(-1, index, globals[index]);
    return true;
}

// The corners of an index form one slot, so a due snapshot sees all the old values even when
// writeAllCorners changes four at once. A store that changes nothing returns false before flags or
// engine are touched.
bool OrvEditBuffer::setSound(int32_t index, int32_t corner, float value, bool clamp)
{
    if (!within(index, kFirstSoundIndex, kSoundCount))
        return false;
    const int32_t k = index - kFirstSoundIndex;
    if (!storeAndCount(sound[k], [&] { return OrvProgram::setSound(index, corner, value, clamp); }))
        return false;
    forWrittenCorners(writeAllCorners, corner, [&](int32_t c) { soundValueChanged[k][c].set(); });
    morphStateDirty.set();
    raiseRefreshFlags(index);
    forWrittenCorners(writeAllCorners, corner,
                      [&](int32_t c) { getAudio()->updateGlobalParameter(c, index, sound[k][c]); });
    return true;
}

bool OrvEditBuffer::setOperator(int32_t row, int32_t position, float value, bool clamp)
{
    return storeOperator(row, position, value, clamp, true);
}

// Does the work of setOperator. `toLinked` is true for the position that was edited and false for
// the copies, which stops them from handing the value on.
bool OrvEditBuffer::storeOperator(int32_t row, int32_t position, float value, bool clamp, bool toLinked)
{
    if (!within(row, 0, kOperatorRowCount) || !within(position, 0, kOperatorPositions))
        return false;
    if (!storeAndCount(operatorRows[row][position],
                       [&] { return OrvProgram::setOperator(row, position, value, clamp); }))
        return false;
    if (row == kFilterModeRow) {
        soundRefresh.set();
        // A new filter mode also flags the waveform row of this position, at the corner being
        // edited; the test keeps editCorner inside the flag array.
        if (within(editCorner, 0, kCornerCount))
            operatorCornerChanged[kWaveformRow - kFirstCornerRow][position][editCorner].set();
        morphStateDirty.set();
    }
    if (row >= 8 && row <= 27)
        modulationRefresh.set();
    operatorChanged[row][position].set();
    getAudio()->updateOperatorParameter(-1, row, position, operatorRows[row][position]);
    // Of the plain operator rows, 1 to 3 are shared by linked positions. The copies get the
    // argument with the same clamp setting, and each runs through its own store, flags and engine
    // push.
    if (toLinked && row >= 1 && row <= 3)
        propagateToLinked(position, [&](int32_t other) { storeOperator(row, other, value, clamp, false); });
    return true;
}

// Unlike rows 1 to 3 in storeOperator, a corner row stays with its position: nothing here goes to
// the linked ones.
bool OrvEditBuffer::setOperatorCorner(int32_t row, int32_t position, int32_t corner, float value, bool clamp)
{
    if (!within(row, kFirstCornerRow, kCornerRowCount) || !within(position, 0, kOperatorPositions))
        return false;
    if (!storeAndCount(operatorCornerRows[row - kFirstCornerRow][position],
                       [&] { return OrvProgram::setOperatorCorner(row, position, corner, value, clamp); }))
        return false;
    if (row == 33 || row == 35 || row == 36 || row == 37)
        soundRefresh.set();
    const int32_t r = row - kFirstCornerRow;
    forWrittenCorners(writeAllCorners, corner, [&](int32_t c) { operatorCornerChanged[r][position][c].set(); });
    morphStateDirty.set();
    forWrittenCorners(writeAllCorners, corner, [&](int32_t c) {
        getAudio()->updateOperatorParameter(c, row, position, operatorCornerRows[r][position][c]);
    });
    return true;
}

bool OrvEditBuffer::setEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint, float value, bool clamp)
{
    return storeEnvelopePoint(kind, position, breakpoint, value, clamp, true);
}

// Envelope points of each kind go to the linked positions, with `toLinked` ending the chain as in
// storeOperator. The copies are made only when the edited point itself changed, since an unchanged
// store returns earlier.
bool OrvEditBuffer::storeEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint, float value, bool clamp,
                                       bool toLinked)
{
    if (!within(kind, 0, kPointKinds) || !within(position, 0, kOperatorPositions) ||
        !within(breakpoint, 0, kPointCount))
        return false;
    if (!storeAndCount(envelopes[kind][position][breakpoint],
                       [&] { return OrvProgram::setEnvelopePoint(kind, position, breakpoint, value, clamp); }))
        return false;
    envelopeChanged[kind][position][breakpoint].set();
    getAudio()->updateEnvelopePoint(kind, position, breakpoint, envelopes[kind][position][breakpoint]);
    if (toLinked)
        propagateToLinked(position,
                          [&](int32_t other) { storeEnvelopePoint(kind, other, breakpoint, value, clamp, false); });
    return true;
}

// Key scaling stays with its position even when that is linked. A change of either plot's input is
// not told apart here: both plot flags are raised.
bool OrvEditBuffer::setKeyScalingPoint(int32_t kind, int32_t position, int32_t point, float value, bool clamp)
{
    if (!within(kind, 0, kPointKinds) || !within(position, 0, kOperatorPositions) || !within(point, 0, kPointCount))
        return false;
    if (!storeAndCount(keyScaling[kind][position][point],
                       [&] { return OrvProgram::setKeyScalingPoint(kind, position, point, value, clamp); }))
        return false;
    keyScalingChanged[kind][position][point].set();
    soundRefresh.set();
    filterPlotRefresh.set();
    saturationPlotRefresh.set();
    getAudio()->updateKeyScalingPoint(kind, position, point, keyScaling[kind][position][point]);
    return true;
}

bool OrvEditBuffer::setMicrotuning(int32_t note, float value, bool clamp)
{
    // Counting comes before the store, so a snapshot sees the old tuning without the copying in
    // storeAndCount. A call that then changes nothing has been counted as an edit all the same.
    noteEdit();
    if (!OrvProgram::setMicrotuning(note, value, clamp))
        return false;
    microtuningChanged[note].set();
    getAudio()->updateMicrotuning(note, microtuning[note]);
    return true;
}

bool OrvEditBuffer::setEasyEdit(int32_t index, float value, bool clamp)
{
    if (!applyingAll.get()) {
        // Changes up to about 0.00003 are not counted as edits: from 0.5 to 0.50002 the square is
        // 4e-10, below 1e-9. They are still passed on to the store. A counted edit is noted first,
        // so the snapshot holds the old value.
        const double step = double(value) - double(getEasyEdit(index));
        if (step * step > 1e-9) {
            easyEditChanged.set();
            noteEdit();
        }
    }
    soundRefresh.set();
    if (!OrvProgram::setEasyEdit(index, value, clamp))
        return false;
    getAudio()->updateEasyEdit(index, easyEdit[index]);
    return true;
}

// `corner` comes first here but third in setFMCell. As in setMicrotuning, the edit is counted
// before the store.
bool OrvEditBuffer::setFMMatrixCell(int32_t corner, int32_t source, int32_t destination, float value, bool clamp)
{
    noteEdit();
    if (!setFMCell(source, destination, corner, value, clamp))
        return false;
    forWrittenCorners(writeAllCorners, corner, [&](int32_t c) { fmCellChanged[source][destination][c].set(); });
    morphStateDirty.set();
    soundRefresh.set();
    forWrittenCorners(writeAllCorners, corner, [&](int32_t c) {
        getAudio()->updateFMMatrix(c, source, destination, static_cast<float>(fmMatrix[source][destination][c]));
    });
    return true;
}

bool OrvEditBuffer::setFMMatrixCellAllCorners(int32_t source, int32_t destination, float value, bool clamp)
{
    for (int32_t c = 0; c < kCornerCount; ++c)
        setFMMatrixCell(c, source, destination, value, clamp);
    return true;
}

bool OrvEditBuffer::setFMMatrixCellAndNotify(int32_t corner, int32_t source, int32_t destination, float value,
                                             bool clamp)
{
    if (!setFMMatrixCell(corner, source, destination, value, clamp))
        return false;
    notifyParameterChanged(getFMCell(source, destination, corner), {kGroupFMMatrix, source, destination, 0, corner});
    return true;
}

// --- notifying forms ---------------------------------------------------------------

bool OrvEditBuffer::setGlobalParameterAndNotify(int32_t index, float value, bool clamp)
{
    // The shape shared by most notifying forms: no message unless the setter returns true, and
    // then the value is read back, so that listeners get what the program holds.
    if (!setGlobal(index, value, clamp))
        return false;
    notifyParameterChanged(getGlobal(index), {kGroupGlobal, index, 0, 0, -1});
    return true;
}

bool OrvEditBuffer::setMorphedGlobalParameterAndNotify(int32_t index, int32_t corner, float value, bool clamp)
{
    if (!setSound(index, corner, value, clamp))
        return false;
    // The corner travels in the last field of the address, where dispatchSet reads it as sub2; -1
    // there marks a parameter without corners.
    notifyParameterChanged(getSound(index, corner), {kGroupSound, index, 0, 0, corner});
    return true;
}

bool OrvEditBuffer::setOperatorParameterAndNotify(int32_t row, int32_t position, float value, bool clamp)
{
    if (!setOperator(row, position, value, clamp))
        return false;
    notifyParameterChanged(getOperator(row, position), {kGroupOperator, row, position, 0, -1});
    return true;
}

bool OrvEditBuffer::setMorphedOperatorParameterAndNotify(int32_t row, int32_t position, int32_t corner, float value,
                                                         bool clamp)
{
    if (!setOperatorCorner(row, position, corner, value, clamp))
        return false;
    notifyParameterChanged(getOperatorCorner(row, position, corner), {kGroupOperatorCorner, row, position, 0, corner});
    return true;
}

bool OrvEditBuffer::setMicrotuningAndNotify(int32_t note, float value, bool clamp)
{
    if (!setMicrotuning(note, value, clamp))
        return false;
    notifyParameterChanged(getMicrotuning(note), {kGroupMicrotuning, note, 0, 0, -1});
    return true;
}

bool OrvEditBuffer::setEasyEditValueAndNotify(int32_t index, float value, bool clamp)
{
    // Notifies whether or not the value changed, unlike the other notifying forms.
    const bool changed = setEasyEdit(index, value, clamp);
    notifyParameterChanged(getEasyEdit(index), {kGroupEasyEdit, index, 0, 0, -1});
    return changed;
}

// The all-corner forms tell neither host nor MIDI and return true whatever the single stores
// report.
bool OrvEditBuffer::setMorphedGlobalParameterAllCorners(int32_t index, float value, bool clamp)
{
    for (int32_t c = 0; c < kCornerCount; ++c)
        setSound(index, c, value, clamp);
    return true;
}

bool OrvEditBuffer::setMorphedOperatorParameterAllCorners(int32_t row, int32_t position, float value, bool clamp)
{
    for (int32_t c = 0; c < kCornerCount; ++c)
        setOperatorCorner(row, position, c, value, clamp);
    return true;
}

bool OrvEditBuffer::setMicrotuningForKey(int32_t key, float value, bool clamp, bool notify)
{
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. With a count of 12, key 58 and root 60 would give -2, then 10.
    const int32_t note = ((key - getAudio()->getMicrotuneRoot()) % kMicrotuneNotes + kMicrotuneNotes) %
                         kMicrotuneNotes;
    return notify ? setMicrotuningAndNotify(note, value, clamp) : setMicrotuning(note, value, clamp);
}

// Reports a value to the host and then to MIDI, both by automation slot. An address without a slot
// is dropped before either.
void OrvEditBuffer::notifyParameterChanged(float value, const ParameterAddress& address)
{
    const int32_t slot = address.toAutomationIndex();
    if (slot < 0)
        return;
    ParameterInfo info;
    address.getInfo(info);
    // The host gets the value scaled to the range: 0.5 between -1 and 1 becomes 0.75. An empty
    // range sends 0 instead of dividing by zero.
    const float span = info.maximum - info.minimum;
    if (IOrvAutomationHost* host = owner->getHost())
        host->parameterChanged(slot, span != 0.0f ? (value - info.minimum) / span : 0.0f, 1);

    IOrvMidi* midi = owner->getMidi();
    if (!midi)
        return;
    // Sends the value on the controller assigned to `target`'s slot, if any.
    auto sendOnAssigned = [&](int32_t targetSlot) {
        // The result tells whether a controller was assigned, which decides if a further slot is
        // tried.
        const int32_t controller = targetSlot >= 0 ? midi->getParameterController(targetSlot) : -1;
        if (controller < 0)
            return false;
        midi->sendController(controller, midi->valueToController(controller, value, targetSlot), 1);
        return true;
    };

    // Data entry is sent in addition to an assigned controller, not in its place.
    if (midi->isDataEntryOn()) {
        const int32_t controller = midi->getDataEntryController();
        midi->sendController(controller, midi->valueToController(controller, value, slot), 1);
    }
    const int32_t page = owner->getEditorPage();
    if (midi->isUseOperatorAOn() && page >= 0) {
        // On an operator's page the controllers of operator A stand for the
        // operator shown.
        if (address.group >= kGroupOperator && address.group <= kGroupFMMatrix && address.op != 0 &&
            page == address.op + kOperatorPageBase) {
            // With operator 2 on page 34, the slot of the same parameter at position 0 is tried.
            // If that has a controller, the value goes there and the parameter's own slot is left
            // out; otherwise the search goes on.
            ParameterAddress asA = address;
            asA.op = 0;
            if (sendOnAssigned(asA.toAutomationIndex()))
                return;
        }
        // An FM cell names two operators, `op` as destination and `index` as source. The test
        // above covers the destination, this one the source.
        if (address.group == kGroupFMMatrix && address.index != 0 && page == address.index + kOperatorPageBase) {
            ParameterAddress fromA = address;
            fromA.index = 0;
            if (sendOnAssigned(fromA.toAutomationIndex()))
                return;
        }
    }
    // Reached when no substitute took the value: the parameter's own controller, if it has one.
    sendOnAssigned(slot);
}

// --- by address ----------------------------------------------------------------------

bool OrvEditBuffer::dispatchSet(const ParameterAddress& a, float value, int32_t arpeggiatorFlag, bool clamp)
{
    // Uses the silent setters, so a value arriving by address is not reported back to the host or
    // MIDI from here. What index, op, sub and sub2 mean depends on the group and must match
    // getParameterByAddress.
    switch (a.group) {
    case kGroupGlobal: return setGlobal(a.index, value, clamp);
    case kGroupSound: return setSound(a.index, a.sub2, value, clamp);
    case kGroupArpeggiator:
        // Without an arpeggiator the value is dropped, yet the call counts as handled.
        if (arpeggiator)
            arpeggiator->setParameterValue(a.index, value, arpeggiatorFlag);
        return true;
    case kGroupOperator: return setOperator(a.index, a.op, value, clamp);
    case kGroupOperatorCorner: return setOperatorCorner(a.index, a.op, a.sub2, value, clamp);
    case kGroupEnvelope: return setEnvelopePoint(a.index, a.op, a.sub, value, clamp);
    case kGroupKeyScaling: return setKeyScalingPoint(a.index, a.op, a.sub, value, clamp);
    case kGroupFMMatrix: return setFMMatrixCell(a.sub2, a.index, a.op, value, clamp);
    case kGroupMicrotuning: return setMicrotuning(a.index, value, clamp);
    // The setter's own result is dropped, so an unchanged value also gives true.
    case kGroupEasyEdit: setEasyEdit(a.index, value, clamp); return true;
    default: return false;
    }
}

bool OrvEditBuffer::setParameterByAddress(float value, const ParameterAddress& address, int32_t arpeggiatorFlag,
                                          bool clamp)
{
    return dispatchSet(address, value, arpeggiatorFlag, clamp);
}

bool OrvEditBuffer::setParameterByAutomationIndex(int32_t automationIndex, float value, int32_t arpeggiatorFlag,
                                                  bool clamp)
{
    return dispatchSet(automationSlot(automationIndex), value, arpeggiatorFlag, clamp);
}

float OrvEditBuffer::getParameterByAddress(const ParameterAddress& a) const
{
    // Mirror of dispatchSet; an unknown group or a missing arpeggiator reads as 0.
    switch (a.group) {
    case kGroupGlobal: return getGlobal(a.index);
    case kGroupSound: return getSound(a.index, a.sub2);
    case kGroupArpeggiator: return arpeggiator ? arpeggiator->getParameter(a.index) : 0.0f;
    case kGroupOperator: return getOperator(a.index, a.op);
    case kGroupOperatorCorner: return getOperatorCorner(a.index, a.op, a.sub2);
    case kGroupEnvelope: return getEnvelopePoint(a.index, a.op, a.sub);
    case kGroupKeyScaling: return getKeyScalingPoint(a.index, a.op, a.sub);
    case kGroupFMMatrix: return getFMCell(a.index, a.op, a.sub2);
    case kGroupMicrotuning: return getMicrotuning(a.index);
    case kGroupEasyEdit: return getEasyEdit(a.index);
    default: return 0.0f;
    }
}

float OrvEditBuffer::getParameterByAutomationIndex(int32_t automationIndex) const
{
    return getParameterByAddress(automationSlot(automationIndex));
}

// --- real-time controllers ------------------------------------------------------------

void OrvEditBuffer::setRealtimeController(int32_t n, float raw)
{
    if (!within(n, 0, kControllerCount))
        return;
    controllerValues[n].store(raw, std::memory_order_relaxed);
    controllerChanged[n].set();
    // Controller 0 is centred: raw 0 gives -1, 8192 gives 0 and 16383 almost 1. For the others 127
    // gives almost 1 and 64 about 0.504. getRealtimeController returns the raw number, not this
    // one.
    const float engineValue =
        n == 0 ? static_cast<float>(double(raw) * (1.0 / 8192.0) - 1.0) : raw * 0.007874f;
    getAudio()->setRealtimeController(n, engineValue);
}

float OrvEditBuffer::getRealtimeController(int32_t n) const
{
    return within(n, 0, kControllerCount) ? controllerValues[n].load(std::memory_order_relaxed) : 0.0f;
}

// Puts the values from index 1 up to 0 and leaves entry 0 alone. It calls OrvProgram directly, so
// the reset is not counted as an edit and takes no snapshot.
void OrvEditBuffer::resetEasyEditValues()
{
    for (int32_t i = 1; i < kEasyEditCount; ++i) {
        const float previous = getEasyEdit(i);
        OrvProgram::setEasyEdit(i, 0.0f, false);
        getAudio()->updateEasyEdit(i, 0.0f);
        if (previous > 1e-9f)
            notifyParameterChanged(0.0f, {kGroupEasyEdit, i, 0, 0, -1});
    }
    // Entry 1 is 0 by now, so no edit is counted; the call still raises soundRefresh.
    // easyEditChanged is cleared last, after the setter that could set it.
    setEasyEdit(1, 0.0f, false);
    easyEditChanged.clear();
}
