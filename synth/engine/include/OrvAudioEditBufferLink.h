#pragma once
// OrvAudioEditBufferLink: the edit buffer as the engine sees it.
//
// The program model sits below the engine in the build and cannot name it,
// so the engine reaches the edit buffer through IOrvAudioEditBuffer. This
// link forwards those calls to an OrvEditBuffer; the instrument owns one and
// returns it from IOrvAudioOwner::getEditBuffer. Every write-back goes
// through the edit buffer's setters, which store the value, count the edit
// and call the engine's updater again.

#include "OrvAudioServices.h"
#include "OrvEditBuffer.h"

class OrvAudioEditBufferLink : public IOrvAudioEditBuffer {
public:
    explicit OrvAudioEditBufferLink(OrvEditBuffer& editBuffer) : buffer(editBuffer) {}

    void setRealtimeController(int32_t index, int32_t value) override {
        buffer.setRealtimeController(index, static_cast<float>(value));
    }
    bool setGlobalParameter(int32_t index, float value, int32_t clamp) override {
        return buffer.setGlobal(index, value, clamp != 0);
    }
    bool setOperatorParameter(int32_t row, int32_t op, float value, int32_t clamp) override {
        return buffer.setOperator(row, op, value, clamp != 0);
    }
    bool setMorphedOperatorParameter(int32_t row, int32_t op, int32_t corner, float value, int32_t clamp) override {
        return buffer.setOperatorCorner(row, op, corner, value, clamp != 0);
    }
    bool setFMMatrixCell(int32_t corner, int32_t row, int32_t column, float value, int32_t flag) override {
        return buffer.setFMMatrixCell(corner, row, column, value, flag != 0);
    }
    bool setEnvelopePoint(int32_t kind, int32_t envelope, int32_t point, float value, int32_t clamp) override {
        return buffer.setEnvelopePoint(kind, envelope, point, value, clamp != 0);
    }
    float getFMMatrixCell(int32_t row, int32_t column, int32_t corner) override {
        return buffer.getFMCell(row, column, corner);
    }
    void callHostUpdate() override { buffer.callHostUpdate(); }
    void setEffectLamp(int32_t index, float value) override {
        if (index >= 123 && index <= 127) buffer.globals[index] = value;
    }
    int32_t getEditCorner() override { return buffer.editCorner; }

private:
    OrvEditBuffer& buffer;
};
