/*
 * Passes each voice call straight on to the engine and keeps no voice state of its own, converting
 * only between the engine's integer flags and the interface's bools.
 */
#pragma once
// The engine OrvAudio seen through IOrvMidiEngine: the instrument hands
// OrvMidi one of these over its engine.

#include "OrvAudio.h"
#include "OrvMidiServices.h"

class OrvMidiEngine : public IOrvMidiEngine {
public:
    explicit OrvMidiEngine(OrvAudio& audio) : audio(audio) {}
    int32_t voiceCount() const override { return audio.getVoiceCount(); }
    int32_t unisonVoices() const override { return audio.getUnisonVoiceCount(); }
    // Any nonzero answer from the engine counts as on.
    bool unisonMono() const override { return audio.isUnisonMono() != 0; }
    bool unisonDynamic() const override { return audio.isUnisonDynamic() != 0; }
    void startVoice(int32_t slot, int32_t key, int32_t velocity, int32_t unisonIndex, bool retrigger) override {
        audio.startVoice(slot, key, velocity, unisonIndex, retrigger ? 1 : 0);
    }
    void releaseVoice(int32_t slot) override { audio.releaseVoice(slot); }
    void getPitchBendMode(int32_t slot) override { audio.getPitchBendMode(slot); }
    void reset() override { audio.reset(); }

private:
    // Held by reference and not owned, so the engine must outlive this adapter.
    OrvAudio& audio;
};
