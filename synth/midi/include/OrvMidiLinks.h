#pragma once
// OrvMidi's neighbours as the instrument provides them: the edit buffer
// and the settings store behind OrvMidi's small interfaces.

#include <atomic>

#include "OrvEditBuffer.h"
#include "OrvMidiServices.h"
#include "System/Registry_GP.h"

// The edit buffer for controllers and performance controllers. It also keeps
// the controller-list flag that learn raises and the MIDI page consumes.
class OrvMidiEditBufferLink : public IOrvMidiEditBuffer {
public:
    explicit OrvMidiEditBufferLink(OrvEditBuffer& editBuffer) : buffer(editBuffer) {}
    void setRealtimeController(int32_t index, float value) override { buffer.setRealtimeController(index, value); }
    float getRealtimeController(int32_t index) override { return buffer.getRealtimeController(index); }
    void setModified(bool modified) override { buffer.setModified(modified); }
    float getParameterByAutomationIndex(int32_t a) override { return buffer.getParameterByAutomationIndex(a); }
    float getParameterByAddress(const ParameterAddress& p) override { return buffer.getParameterByAddress(p); }
    void setParameterByAutomationIndex(int32_t a, float value, int32_t source, bool limit) override {
        buffer.setParameterByAutomationIndex(a, value, source, limit);
    }
    void raiseControllerListFlag() override { controllerListChanged.store(true, std::memory_order_release); }
    // True once after learn changed the controller list.
    bool takeControllerListFlag() { return controllerListChanged.exchange(false, std::memory_order_acq_rel); }

private:
    OrvEditBuffer& buffer;
    std::atomic<bool> controllerListChanged{false};
};

// The settings store: user key first, then the machine's; writes to the
// user key.
class OrvMidiRegistrySettings : public IOrvMidiSettings {
public:
    bool getUInt(const char* name, uint32_t defaultValue, uint32_t& out) override {
        return ZV::GP::Registry::getUInt(name, defaultValue, out, ZV::GP::Registry::scopeUserOrMachine);
    }
    void setUInt(const char* name, uint32_t value) override {
        ZV::GP::Registry::setUInt(name, value, ZV::GP::Registry::scopeUser);
    }
};
