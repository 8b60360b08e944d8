/*
 * Keeps an OrvProgram and an engine in step. A setter stores its value in program, reads it back
 * and passes the result to the matching updater. When an updater itself changes a parameter, it
 * calls the overridden interface methods, which run through the same setters, so the program
 * learns of that change too. apply replaces the program and then sends it in full through
 * applyToEngine. The engine is held by reference and must outlive the applier.
 */
#pragma once
// Test stand-in for the edit buffer: a program whose setters store the value
// and push it into the engine through the engine's updaters, as the real
// edit buffer does, and whose whole-program apply calls every updater in the
// edit buffer's order. It answers the engine's write-backs (level link, pan
// side, delay presets, baking) the same way, and records them.

#include "OrvAudio.h"
#include "OrvProgram.h"

#include <cstdint>
#include <utility>
#include <vector>

// Setters can nest: setFMCell calls updateFMMatrix, which may set an operator level through
// setMorphedOperatorParameter before the outer call returns. The program is written before the
// engine is called, so a nested call already finds the new value there.
class ProgramApplier : public IOrvAudioEditBuffer {
public:
    explicit ProgramApplier(OrvAudio& e) : engine(e) {}

    OrvProgram program;
    // Holds the values in call order, as the engine passed them and before any clamping. A test's
    // own setGlobal call leaves no entry.
    std::vector<std::pair<int32_t, float>> globalWrites;  // setGlobalParameter calls from the engine
    int hostUpdates = 0;
    int32_t editCorner = 0;

    // --- the engine's calls back into the edit buffer
    void setRealtimeController(int32_t, int32_t) override {}
    bool setGlobalParameter(int32_t index, float value, int32_t clamp) override {
        // Logged before the setter runs, so a write that this one triggers comes later in the
        // list.
        globalWrites.emplace_back(index, value);
        return setGlobal(index, value, clamp != 0);
    }
    bool setOperatorParameter(int32_t row, int32_t op, float value, int32_t clamp) override {
        return setOperator(row, op, value, clamp != 0);
    }
    bool setMorphedOperatorParameter(int32_t row, int32_t op, int32_t corner, float value, int32_t clamp) override {
        return setOperatorCorner(row, op, corner, value, clamp != 0);
    }
    bool setFMMatrixCell(int32_t corner, int32_t row, int32_t column, float value, int32_t flag) override {
        return setFMCell(corner, row, column, value, flag != 0);
    }
    bool setEnvelopePoint(int32_t kind, int32_t envelope, int32_t point, float value, int32_t clamp) override {
        return setEnvelope(kind, envelope, point, value, clamp != 0);
    }
    // The corner comes last here but first in setFMMatrixCell. Both are plain int32_t, so a mix-up
    // would compile.
    float getFMMatrixCell(int32_t row, int32_t column, int32_t corner) override {
        return program.getFMCell(row, column, corner);
    }
    void callHostUpdate() override { ++hostUpdates; }
    int32_t getEditCorner() override { return editCorner; }

    // --- the edit buffer's setters: store, then update the engine
    bool setGlobal(int32_t index, float value, bool clamp) {
        program.setGlobal(index, value, clamp);
        // The engine receives the stored value, so a clamped one arrives clamped. An index from
        // kFirstSoundIndex upwards belongs to a corner and is not forwarded from here; setSound
        // does that.
        if (index < kFirstSoundIndex) engine.updateGlobalParameter(-1, index, program.getGlobal(index));
        return true;
    }
    bool setSound(int32_t index, int32_t corner, float value, bool clamp) {
        program.setSound(index, corner, value, clamp);
        engine.updateGlobalParameter(corner, index, program.getSound(index, corner));
        return true;
    }
    bool setOperator(int32_t row, int32_t op, float value, bool clamp) {
        program.setOperator(row, op, value, clamp);
        engine.updateOperatorParameter(-1, row, op, program.getOperator(row, op));
        return true;
    }
    bool setOperatorCorner(int32_t row, int32_t op, int32_t corner, float value, bool clamp) {
        program.setOperatorCorner(row, op, corner, value, clamp);
        engine.updateOperatorParameter(corner, row, op, program.getOperatorCorner(row, op, corner));
        return true;
    }
    bool setFMCell(int32_t corner, int32_t row, int32_t column, float value, bool clamp) {
        // The program takes row, column, corner, while the updater takes the corner first.
        program.setFMCell(row, column, corner, value, clamp);
        engine.updateFMMatrix(corner, row, column, program.getFMCell(row, column, corner));
        return true;
    }
    bool setEnvelope(int32_t kind, int32_t envelope, int32_t point, float value, bool clamp) {
        program.setEnvelopePoint(kind, envelope, point, value, clamp);
        engine.updateEnvelopePoint(kind, envelope, point, program.getEnvelopePoint(kind, envelope, point));
        return true;
    }
    bool setKeyScaling(int32_t kind, int32_t op, int32_t point, float value, bool clamp) {
        program.setKeyScalingPoint(kind, op, point, value, clamp);
        engine.updateKeyScalingPoint(kind, op, point, program.getKeyScalingPoint(kind, op, point));
        return true;
    }
    bool setEasy(int32_t index, float value, bool clamp) {
        program.setEasyEdit(index, value, clamp);
        engine.updateEasyEdit(index, program.getEasyEdit(index));
        return true;
    }

    // Takes the program's sound and the instrument globals, then applies it.
    void apply(const OrvProgram& p) {
        program.assign(p);
        for (int32_t i : {3, 6, 11, 12}) program.setGlobal(i, p.getGlobal(i), false);
        // The voice count goes through its own call, cut to a whole number.
        engine.setVoiceCount(static_cast<int32_t>(p.getGlobal(3)));
        applyToEngine();
    }

    // Every value into the engine, in the edit buffer's order.
    void applyToEngine() {
        OrvProgram& p = program;
        // Index 3 is skipped because apply has already passed it to setVoiceCount. Calling
        // applyToEngine alone leaves the engine's voice count as it was.
        for (int32_t i = 0; i < kGlobalCount; ++i)
            if (i != 3) engine.updateGlobalParameter(-1, i, p.getGlobal(i));
        for (int32_t c = 0; c < kCornerCount; ++c)
            for (int32_t i = kFirstSoundIndex; i < kFirstSoundIndex + kSoundCount; ++i)
                engine.updateGlobalParameter(c, i, p.getSound(i, c));
        for (int32_t n = 0; n < kMicrotuneNotes; ++n) engine.updateMicrotuning(n, p.getMicrotuning(n));
        // Parameter 9 was already sent by the first loop and is repeated once all the microtuning
        // notes are in.
        engine.updateGlobalParameter(-1, 9, p.getGlobal(9));
        for (int32_t row = 0; row < kOperatorRowCount; ++row)
            for (int32_t t = 0; t < kOperatorPositions; ++t)
                engine.updateOperatorParameter(-1, row, t, p.getOperator(row, t));
        // Row 34, the level, is left out on purpose of this list: a level sent to the engine
        // rescales the operator's sends, while the matrix cells sent below bring the level along
        // themselves.
        for (int32_t c = 0; c < kCornerCount; ++c)
            for (int32_t row : {33, 35, 36, 37})
                for (int32_t t = 0; t < kOperatorPositions; ++t)
                    engine.updateOperatorParameter(c, row, t, p.getOperatorCorner(row, t, c));
        for (int32_t k = 0; k < kPointKinds; ++k)
            for (int32_t t = 0; t < kOperatorPositions; ++t)
                for (int32_t b = 0; b < kPointCount; ++b) engine.updateEnvelopePoint(k, t, b, p.getEnvelopePoint(k, t, b));
        // Key scaling has its own position count, unlike the envelopes above: position 8, the
        // pitch, has an envelope but no key scaling.
        for (int32_t k = 0; k < kPointKinds; ++k)
            for (int32_t t = 0; t < kKeyScalingPositions; ++t)
                for (int32_t b = 0; b < kPointCount; ++b)
                    engine.updateKeyScalingPoint(k, t, b, p.getKeyScalingPoint(k, t, b));
        for (int32_t c = 0; c < kCornerCount; ++c)
            for (int32_t r = 0; r < kMatrixSize; ++r)
                for (int32_t j = 0; j < kMatrixSize; ++j) engine.updateFMMatrix(c, r, j, p.getFMCell(r, j, c));
        // Starts at 1 because index 0 is the effect type. Sending it would make the engine write a
        // delay preset over the delay globals sent above.
        for (int32_t i = 1; i < kEasyEditCount; ++i) engine.updateEasyEdit(i, p.getEasyEdit(i));
    }

private:
    OrvAudio& engine;
};
