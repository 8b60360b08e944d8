#pragma once
// Page macros: named snapshots of one editor page's settings.
//
// The user stores and recalls them from a page's context menu: one
// operator's envelope, the FM matrix of one morph corner with the operator
// switches, the microtuning, the settings of all twelve effects, or the
// arpeggiator pattern. Each macro class knows
//   - which program values it covers (copyFromProgram takes them from any
//     program),
//   - how to put them back (copyToProgram writes them through the edit
//     buffer's setters, so every value reaches the engine and the change
//     flags, and ends with one host update standing for all of them),
//   - and its stream form (write / read), used by the macro files.
//
// The macros live in fixed tables (OrvMacroTables) that exist for the whole
// run and are shared by every instrument instance; each instance keeps one
// more table of arpeggiator macros of its own. The macro files keep the
// tables between runs; `modified` tells them which tables must be written.
//
// Threads: GUI thread only. An arpeggiator pattern recalled here reaches the
// audio thread through the arpeggiator's change counter.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "MIDIArpeggiator_Data.h"
#include "ParameterAddress.h"

namespace ZV::GP {
class Stream;
}

class OrvEditBuffer;
class OrvProgram;

class OrvMacroBase {
public:
    OrvMacroBase();
    virtual ~OrvMacroBase();

    // Name back to "init"; subclasses also clear their data.
    virtual void reset();
    // The header text, the name, then the macro's data. Writing clears
    // `modified`; true when everything was written and the stream is good.
    virtual bool write(ZV::GP::Stream& stream);
    // The counterpart of write; reading the name clears `modified`.
    virtual bool read(ZV::GP::Stream& stream);

    // Null stands for the empty text. Only a different text marks the macro
    // modified.
    void setName(const char16_t* text);
    void setFlag(bool value) { modified = value; }
    bool isModified() const { return modified; }

    // Read directly by the editor's menus.
    std::u16string name;

protected:
    // The name as UTF-8 narrow text, clearing `modified`.
    bool writeBase(ZV::GP::Stream& stream);
    bool readBase(ZV::GP::Stream& stream);

    bool modified = false;
};

// One operator position's envelope: the 32 breakpoints of time, level and
// slope, and the loop-start, loop-end and last-breakpoint rows.
class OrvEnvelopeMacro : public OrvMacroBase {
public:
    void reset() override;
    bool write(ZV::GP::Stream& stream) override;
    bool read(ZV::GP::Stream& stream) override;
    void copyFromProgram(int32_t position, const OrvProgram& program);
    void copyToProgram(int32_t position, OrvEditBuffer& editBuffer) const;

    float points[kPointKinds][kPointCount] = {};  // [kind][breakpoint]
    float loopStart = 0.0f;                       // operator row 2
    float loopEnd = 0.0f;                         // operator row 1
    float lastBreakpoint = 0.0f;                  // operator row 3
};

// The FM matrix of one morph corner, with the operator and input switches.
class OrvFMMatrixMacro : public OrvMacroBase {
public:
    static constexpr int32_t kOperatorCount = 8;

    void reset() override;
    bool write(ZV::GP::Stream& stream) override;
    bool read(ZV::GP::Stream& stream) override;
    void copyFromProgram(int32_t corner, const OrvProgram& program);
    void copyToProgram(int32_t corner, OrvEditBuffer& editBuffer) const;

    int8_t inputOn = 0;                          // sound parameter 138
    int8_t operatorOn[kOperatorCount] = {};      // operator-corner row 33, A..Z
    int8_t cells[kMatrixSize][kMatrixSize] = {}; // [source][destination]
};

// The twelve note offsets and the stretch-octaves setting.
class OrvMicrotuneMacro : public OrvMacroBase {
public:
    void reset() override;
    bool write(ZV::GP::Stream& stream) override;
    bool read(ZV::GP::Stream& stream) override;
    void copyFromProgram(const OrvProgram& program);
    void copyToProgram(OrvEditBuffer& editBuffer) const;

    int8_t noteOffsets[kMicrotuneNotes] = {};
    int8_t stretchOctaves = 0;                   // global 10
};

// The settings of all twelve effects (globals 36..122) and the effects
// amount of the program's edit corner.
class OrvEffectMacro : public OrvMacroBase {
public:
    static constexpr int32_t kEffectCount = 12;
    static constexpr int32_t kValuesPerEffect = 16;
    static constexpr int32_t kStoredValues = 87;
    // Per effect: its first global index and how many values it has.
    static constexpr std::array<int32_t, kEffectCount> effectParameterBase = {36, 41, 44, 50, 56, 64,
                                                                              69, 79, 88, 96, 101, 111};
    static constexpr std::array<int32_t, kEffectCount> effectParameterCount = {5, 3, 6, 6, 8, 5,
                                                                               10, 9, 8, 5, 10, 12};

    void reset() override;
    bool write(ZV::GP::Stream& stream) override;
    bool read(ZV::GP::Stream& stream) override;
    void copyFromProgram(const OrvProgram& program);
    void copyToProgram(OrvEditBuffer& editBuffer) const;

    float values[kEffectCount][kValuesPerEffect] = {};
    float effectsAmount = 0.0f;                  // sound parameter 156
};

// A whole arpeggiator pattern. Reset keeps the pattern: only the name goes
// back to "init".
class OrvArpeggiatorMacro : public OrvMacroBase {
public:
    OrvArpeggiatorMacro();
    ~OrvArpeggiatorMacro() override;

    bool write(ZV::GP::Stream& stream) override;
    bool read(ZV::GP::Stream& stream) override;
    // Both sides are the edit buffer's arpeggiator: its live pattern.
    void copyFromProgram(OrvEditBuffer& editBuffer);
    void copyToProgram(OrvEditBuffer& editBuffer) const;

    std::unique_ptr<ZV::MIDIArpeggiator_Data> pattern;
};

// Every table entry starts constructed, reset and unmodified.
template <typename Macro, std::size_t N>
struct OrvMacroTable {
    static constexpr int32_t kSize = static_cast<int32_t>(N);
    std::array<Macro, N> entries;

    OrvMacroTable()
    {
        for (Macro& m : entries) {
            m.reset();
            m.setFlag(false);
        }
    }
    Macro& operator[](int32_t i) { return entries[static_cast<std::size_t>(i)]; }
    const Macro& operator[](int32_t i) const { return entries[static_cast<std::size_t>(i)]; }
    bool anyModified() const
    {
        for (const Macro& m : entries)
            if (m.isModified()) return true;
        return false;
    }
};

using OrvEnvelopeMacroTable = OrvMacroTable<OrvEnvelopeMacro, 32>;
using OrvFMMatrixMacroTable = OrvMacroTable<OrvFMMatrixMacro, 64>;
using OrvMicrotuneMacroTable = OrvMacroTable<OrvMicrotuneMacro, 32>;
using OrvEffectMacroTable = OrvMacroTable<OrvEffectMacro, 64>;
using OrvArpeggiatorMacroTable = OrvMacroTable<OrvArpeggiatorMacro, 64>;

// The tables shared by every instrument instance, created once at start-up
// and freed at exit by the instrument's shared-data operations.
struct OrvMacroTables {
    OrvEnvelopeMacroTable envelope;
    OrvFMMatrixMacroTable fmMatrix;
    OrvMicrotuneMacroTable microtune;
    OrvEffectMacroTable effects;
    OrvArpeggiatorMacroTable arpeggiator;
};
