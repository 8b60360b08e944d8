#pragma once
// An engine wired to the test edit buffer (ProgramApplier) and to a MIDI part
// that records the note releases the updaters ask for.

#include <gtest/gtest.h>

#include <memory>

#include "OrvAudio.h"
#include "ProgramApplier.h"

struct UpdaterOwner : IOrvAudioOwner, IOrvAudioMidi {
    IOrvAudioEditBuffer* editBuffer = nullptr;
    int releases = 0;
    int32_t unisonMonoAtRelease = -1;
    OrvAudio* engine = nullptr;

    IOrvAudioEditBuffer* getEditBuffer() override { return editBuffer; }
    IOrvAudioMidi* getMidi() override { return this; }
    IOrvAudioHost* getAudioHost() override { return nullptr; }
    void setParameter(int32_t, float, int32_t) override {}

    void handleEvent(const ZV::AB::MidiEvent&, int32_t, int32_t) override {}
    void playArpeggiatorEvents(int32_t, int32_t) override {}
    void swapVoiceSlots(int32_t, int32_t) override {}
    void resetVoiceSlots() override {}
    int32_t findNearestHeldKey(int32_t) override { return -1; }
    void releaseSoundingNotes() override {
        ++releases;
        unisonMonoAtRelease = engine ? engine->isUnisonMono() : -1;  // as the MIDI part sees it
    }
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<OrvAudio>(&owner);
        owner.engine = engine.get();
        engine->setSampleRate(44100.0f);
        edit = std::make_unique<ProgramApplier>(*engine);
        owner.editBuffer = edit.get();
    }

    // The initial sound, applied as a program load applies it.
    void applyInitialSound() {
        OrvProgram p;
        p.initSound();
        edit->apply(p);
    }

    UpdaterOwner owner;
    std::unique_ptr<OrvAudio> engine;
    std::unique_ptr<ProgramApplier> edit;
};
