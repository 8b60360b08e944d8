#pragma once
// OrvEditBuffer: the program that plays and is edited.
//
// Every change to the sound goes through here: the editor's controls, host
// automation, MIDI controllers, macros, files and imports. A setter
//   1. stores the value in the program (rounded and clamped on request),
//   2. counts the change as an edit: the first one after a load takes the
//      compare snapshot (of the sound as it was before this change), every
//      one sets the modified state,
//   3. raises the change flags that the editor's periodic refresh reads and
//      clears, and the refresh flags of the plots it affects,
//   4. pushes the stored value into the engine's parameter mirror at once.
// The ...AndNotify forms then also tell the host the value normalised to
// 0..1 and send the MIDI controller assigned to it.
//
// Whole-program operations (assign, read, import, initSound) store
// everything first and then apply the whole program to the engine with
// applyToEngine; while one runs (`applyingAll`), edits are stored and pushed
// but not counted.
//
// Envelope links: positions whose linkTable entries are equal and not -1
// share loop points and breakpoints; a change to one is repeated on the
// others.
//
// Threads: the GUI thread and the audio thread (MIDI controllers, host
// automation) both write here without locks. The change flags, refresh
// flags, controller values and bookkeeping flags are therefore relaxed
// atomics, and nothing on the setter path allocates, locks or makes a
// system call; ordering between threads is not promised, only that every
// flag read sees a whole value.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "OrvEditBufferServices.h"
#include "OrvProgram.h"

// One flag shared between the editing threads and the GUI.
class OrvFlag {
public:
    void set(bool value = true) { value_.store(value, std::memory_order_relaxed); }
    void clear() { set(false); }
    bool get() const { return value_.load(std::memory_order_relaxed); }
    // Reads and clears in one step, as the refresh consumers do.
    bool take() { return value_.exchange(false, std::memory_order_relaxed); }
    explicit operator bool() const { return get(); }

private:
    std::atomic<bool> value_{false};
};

class OrvEditBuffer : public OrvProgram {
public:
    static constexpr int32_t kControllerCount = 8;
    static constexpr int32_t kMaxLinkGroups = 4;

    explicit OrvEditBuffer(IOrvEditBufferOwner* owner);
    ~OrvEditBuffer() override;

    // --- the setters of OrvProgram, with bookkeeping and engine push -----
    void assign(const OrvProgram& source) override;
    bool setGlobal(int32_t index, float value, bool clamp) override;
    bool setSound(int32_t index, int32_t corner, float value, bool clamp) override;
    bool setOperator(int32_t row, int32_t position, float value, bool clamp) override;
    bool setOperatorCorner(int32_t row, int32_t position, int32_t corner, float value, bool clamp) override;
    bool setEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint, float value, bool clamp) override;
    bool setKeyScalingPoint(int32_t kind, int32_t position, int32_t point, float value, bool clamp) override;
    bool setMicrotuning(int32_t note, float value, bool clamp) override;
    bool setEasyEdit(int32_t index, float value, bool clamp) override;
    void initSound() override;

    // FM-matrix cells: counted as an edit whether or not they change.
    bool setFMMatrixCell(int32_t corner, int32_t source, int32_t destination, float value, bool clamp);
    bool setFMMatrixCellAllCorners(int32_t source, int32_t destination, float value, bool clamp);
    bool setFMMatrixCellAndNotify(int32_t corner, int32_t source, int32_t destination, float value, bool clamp);

    // --- notifying forms -------------------------------------------------
    bool setGlobalParameterAndNotify(int32_t index, float value, bool clamp);
    bool setMorphedGlobalParameterAndNotify(int32_t index, int32_t corner, float value, bool clamp);
    bool setOperatorParameterAndNotify(int32_t row, int32_t position, float value, bool clamp);
    bool setMorphedOperatorParameterAndNotify(int32_t row, int32_t position, int32_t corner, float value,
                                              bool clamp);
    bool setMicrotuningAndNotify(int32_t note, float value, bool clamp);
    bool setEasyEditValueAndNotify(int32_t index, float value, bool clamp);
    bool setMorphedGlobalParameterAllCorners(int32_t index, float value, bool clamp);
    bool setMorphedOperatorParameterAllCorners(int32_t row, int32_t position, float value, bool clamp);
    // The note is (key - the engine's microtune root) modulo 12.
    bool setMicrotuningForKey(int32_t key, float value, bool clamp, bool notify);

    // Tells the host and the MIDI output about a stored value; nothing for
    // a parameter without an automation slot.
    void notifyParameterChanged(float value, const ParameterAddress& address);

    // --- by address and by automation slot (no notification) ------------
    bool setParameterByAddress(float value, const ParameterAddress& address, int32_t arpeggiatorFlag, bool clamp);
    bool setParameterByAutomationIndex(int32_t automationIndex, float value, int32_t arpeggiatorFlag, bool clamp);
    float getParameterByAddress(const ParameterAddress& address) const;
    float getParameterByAutomationIndex(int32_t automationIndex) const;

    // --- real-time controllers: 0 pitch bend 0..16383, others 0..127 ----
    void setRealtimeController(int32_t n, float raw);
    float getRealtimeController(int32_t n) const;

    // Sets easy-edit values 1..21 to 0 and announces those that were above 0.
    void resetEasyEditValues();

    void setModified(bool value) { modified.set(value); }
    bool isModified() const { return modified.get() && !applyingAll.get(); }

    // --- whole-program operations ----------------------------------------
    // Pushes every value into the engine, in a fixed order.
    void applyToEngine();
    // Reads a program stream into the edit buffer and applies it, also when
    // the read failed part-way.
    bool read(ZV::GP::Stream& stream);
    // Takes the arpeggiator's pattern into the program, then writes it.
    bool write(ZV::GP::Stream& stream);
    bool importVeyProgram(ZV::GP::Stream& stream, int32_t conversionOption);
    // Copies globals 111..122 into the engine's delay settings.
    virtual void pushDelaySettings();

    // --- morph state -------------------------------------------------------
    // Makes the edit corner follow morph X (global 132) and Y (133).
    void followMorphPosition();
    // Recomputes cornersDifferent when a per-corner value changed.
    void updateMorphState();

    // --- change flags ------------------------------------------------------
    void setAllChangeFlags(bool value);
    void markAllChanged();
    bool isGlobalChanged(int32_t index) const;
    void setGlobalChanged(int32_t index, bool value);
    bool isOperatorCornerChanged(int32_t row, int32_t position, int32_t corner) const;
    void setOperatorCornerChanged(int32_t row, int32_t position, int32_t corner, bool value);

    // --- envelope links ----------------------------------------------------
    void setLinkEntry(int32_t n, int32_t group);
    // The smallest group 0..3 that no position holds, or -1.
    int32_t findFreeLinkGroup() const;
    // Copies the source's loop points, last breakpoint and (when the
    // positions differ) its whole envelope into the target.
    void linkOperatorEnvelope(int32_t source, int32_t target);

    // --- engine bridges ----------------------------------------------------
    void getSaturationCurve(int32_t* out, int32_t count, int32_t height);
    void getFilterResponse(int32_t* out, int32_t count, int32_t height);
    void getWaveformCurve(int32_t* out, int32_t wave, int32_t count, int32_t height, int32_t source, uint8_t flip);
    void getPeakEQCurve(int32_t* out, int32_t width, int32_t height);
    void getShelfEQCurve(int32_t* out, int32_t width, int32_t height);
    void analyseSpectrumAndWave(int32_t* spectrum, int32_t spectrumWidth, int32_t spectrumHeight, int32_t* wave,
                                int32_t waveWidth, int32_t waveHeight, int32_t periods, int32_t samples);
    // The engine's morphed sound in program values, and the random morph's
    // paths (IOrvAudio).
    float getGlobalValueForMorph(int32_t index) const;
    float getOperatorValueForMorph(int32_t row, int32_t position) const;
    float getFMValueForMorph(int32_t source, int32_t destination) const;
    const float* getMorphRandomPathX() const;
    const float* getMorphRandomPathY() const;
    void callHostUpdate();

    IOrvEditBufferOwner* getOwner() const { return owner; }
    IOrvAudio* getAudio() const { return owner->getAudio(); }
    IOrvArpeggiator* getArpeggiator() const { return arpeggiator.get(); }

    // --- change flags: true = changed since the reader last cleared it ------
    OrvFlag globalChanged[kGlobalCount];
    OrvFlag soundValueChanged[kSoundCount][kCornerCount];
    OrvFlag operatorChanged[kOperatorRowCount][kOperatorPositions];
    OrvFlag operatorCornerChanged[kCornerRowCount][kOperatorPositions][kCornerCount];
    OrvFlag envelopeChanged[kPointKinds][kOperatorPositions][kPointCount];
    OrvFlag keyScalingChanged[kPointKinds][kOperatorPositions][kPointCount];
    OrvFlag fmCellChanged[kMatrixSize][kMatrixSize][kCornerCount];
    OrvFlag microtuningChanged[kMicrotuneNotes];
    OrvFlag controllerChanged[kControllerCount];

    // Refresh flags, each read and cleared by one consumer in the editor.
    OrvFlag soundRefresh;
    OrvFlag filterPlotRefresh;
    OrvFlag saturationPlotRefresh;
    OrvFlag modulationRefresh;
    OrvFlag shelvingEQRefresh;
    OrvFlag peakEQRefresh;

    // Edit bookkeeping.
    OrvFlag modified;
    OrvFlag snapshotTaken;
    OrvFlag compareModeOff;   // "Pref Compare Mode" is 0
    OrvFlag snapshotPending;  // without compare mode: the one snapshot is still due
    OrvFlag applyingAll;
    OrvFlag cornersDifferent;
    OrvFlag morphStateDirty;
    OrvFlag easyEditChanged;

    std::u16string author;  // "Pref Author"

private:
    void noteEdit();
    bool snapshotDue() const;
    template <typename Slot, typename Store>
    bool storeAndCount(Slot& slot, Store store);
    // The change flags and refresh flags that a global or sound index raises.
    void raiseRefreshFlags(int32_t index);
    // Calls `set` for each other position linked with `position`.
    template <typename Set>
    void propagateToLinked(int32_t position, Set set);
    bool isLinkedTo(int32_t position, int32_t other) const;
    // The operator-row and envelope setters; toLinked repeats the change on
    // the linked positions.
    bool storeOperator(int32_t row, int32_t position, float value, bool clamp, bool toLinked);
    bool storeEnvelopePoint(int32_t kind, int32_t position, int32_t breakpoint, float value, bool clamp,
                            bool toLinked);
    void takePatternAndApply();
    bool dispatchSet(const ParameterAddress& address, float value, int32_t arpeggiatorFlag, bool clamp);

    IOrvEditBufferOwner* owner;
    std::unique_ptr<IOrvArpeggiator> arpeggiator;
    std::atomic<float> controllerValues[kControllerCount];
    std::unique_ptr<IOrvTempoTap> tempoTap;
};
