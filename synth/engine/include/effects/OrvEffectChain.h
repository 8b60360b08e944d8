#pragma once
// The output effect chain of the engine.
//
// The summed voices pass, sample by sample, through twelve effects in a fixed
// order: Overdrive, Tube Amp, Cabinet, Shelving EQ, Peak EQ, Talk Wah,
// Phaser, Flanger, Tremolo, Reverb, Diduze Vorid, Delay. Each can only be
// switched on or off; the chain owns what they share:
//
// - Three masks with one bit per effect (OrvEffectBit). `effectsRequested`
//   says which effects the program switches on, `effectsDirty` which ones have
//   parameter changes waiting, `effectFlags` which ones the render processes.
//   The first two are written by the parameter updaters, from the editor's
//   thread or the audio thread, without locks; the chain picks changes up at
//   its next `updateEffects` (the engine's control update).
// - One EffectRamp per effect, ticked every 44 samples (`controlTick`). An
//   effect switched on starts from the unprocessed signal and reaches its full
//   sound after N ticks (20 at 44.1 kHz); switched off, it fades back to the
//   unprocessed signal and stops being processed once the fade has ended, so
//   its output is then the input, bit for bit.
// - The clearing of the long delay memories (Reverb, Diduze Vorid, Delay).
//   They hold several MiB, so they are never cleared at once on the audio
//   thread: after a fade-out, and after every reset, the memory is cleared a
//   slice per sample while the effect is idle. An effect that a reset finds
//   requested stays silent (the unprocessed signal passes) until its memory
//   is clear, and then fades in from a clean state.
// - The lamps of the effects the editor shows blinking.
//
// Threads: `setParameter` and the text queries on any thread; everything else
// on the audio thread inside the render, or before audio runs. Nothing here
// locks, allocates or calls the system on the audio path.

#include <atomic>
#include <cstdint>
#include <string>

#include "effects/EffectCommon.h"
#include "effects/OrvCabinet.h"
#include "effects/OrvDelay.h"
#include "effects/OrvDiduzeVorid.h"
#include "effects/OrvFlanger.h"
#include "effects/OrvOverdrive.h"
#include "effects/OrvPeakEQ.h"
#include "effects/OrvPhaser.h"
#include "effects/OrvReverb.h"
#include "effects/OrvShelfEQ.h"
#include "effects/OrvTalkWah.h"
#include "effects/OrvTempoFollower.h"
#include "effects/OrvTremolo.h"
#include "effects/OrvTubeAmp.h"

class OrvEffectChain {
public:
    // Lamp slots, in the order of the editor's global lamp values.
    enum Lamp { LampOverdrive = 0, LampTubeAmp, LampPhaser, LampFlanger, LampTremolo, LampCount };

    // The engine's exponential table, which the parameter conversions and
    // the filter designs read. Must be set before any other call.
    void setExpTable(const float* pairs) { exp = OrvExpTable{pairs}; }
    const OrvExpTable& expTable() const { return exp; }

    // Every effect off and inactive, defaults everywhere.
    void constructEffects();
    // Sample-rate dependent constants, then every effect's update; effects
    // that are requested but not yet active switch on (fading in).
    void prepareEffects(float sampleRate);
    // Runs the update of every effect with a pending change.
    void updateEffects();
    // Restarts the selected effects from a cleared state with a fade-in: with
    // onlyNewlyRequested those requested but not active, else every requested
    // one.
    void resetEffects(bool onlyNewlyRequested);
    // Frees any memory the effects own.
    void destroyEffects();

    // Every 44 samples: each effect's ramp tick, switches settling, lamps.
    void controlTick();

    // One stereo sample through the chain.
    OrvFrame4 process(float left, float right) {
        OrvFrame4 v = OrvFrame4::stereo(left, right);
        const uint32_t flags = effectFlags;
        if (flags & OrvEffectBit::overdrive)
            overdrive.process(v);
        if (flags & OrvEffectBit::tubeAmp)
            tubeAmp.process(v);
        if (flags & OrvEffectBit::cabinet)
            cabinet.process(v, (flags & OrvEffectBit::cabinetAir) != 0);
        if (flags & OrvEffectBit::shelfEQ)
            shelfEQ.process(v);
        if (flags & OrvEffectBit::peakEQ)
            peakEQ.process(v);
        if (flags & OrvEffectBit::talkWah)
            talkWah.process(v);
        if (flags & OrvEffectBit::phaser)
            phaser.process(v);
        if (flags & OrvEffectBit::flanger)
            flanger.process(v);
        if (flags & OrvEffectBit::tremolo)
            tremolo.process(v);
        if (flags & OrvEffectBit::reverb)
            reverb.process(v);
        else if (flags & OrvEffectBit::clearingReverb)
            clearMemorySlice(OrvEffectBit::reverb);
        if (flags & OrvEffectBit::diduzeVorid)
            diduzeVorid.process(v);
        else if (flags & OrvEffectBit::clearingDiduzeVorid)
            clearMemorySlice(OrvEffectBit::diduzeVorid);
        if (flags & OrvEffectBit::delay)
            delay.process(v);
        else if (flags & OrvEffectBit::clearingDelay)
            clearMemorySlice(OrvEffectBit::delay);
        return v;
    }

    // Parameter updater for the effect parameters 36..122 (program units,
    // 0..1 for knobs, 0 or 1 for switches). Returns false for other indices.
    bool setParameter(int index, float value);

    // Block-start work in musical time, after the engine's tempo follower
    // has taken the host tempo: the LFOs of Phaser, Flanger and Tremolo,
    // then the Diduze Vorid and the Delay.
    void tempoStep(const OrvTempoFollower& tempo, bool playing, double positionBeats);
    // The easy-edit effect strength (-1..1), which scales the Delay.
    void setEffectStrength(float s);
    // Some effect runs in musical time.
    bool anyTempoSync() const;

    // Display texts of the LFO rates (parameters 89, 80, 70).
    std::string getTremoloRateText() const { return tremolo.rateText(exp); }
    std::string getFlangerRateText() const { return flanger.rateText(exp); }
    std::string getPhaserRateText() const { return phaser.rateText(exp); }

    // The cabinet models for the effect page and the automation display;
    // rows outside 0..9 are held to the nearest model.
    static int getCabinetModelCount() { return OrvCabinet::getCabinetModelCount(); }
    static const char* getCabinetSizeName(int row) { return OrvCabinet::getCabinetSizeName(row); }
    static const char* getCabinetSpeakerName(int row) { return OrvCabinet::getCabinetSpeakerName(row); }
    static const char* getCabinetMicName(int row) { return OrvCabinet::getCabinetMicName(row); }
    static int32_t getCabinetPictureIndex(int row) { return OrvCabinet::getCabinetPictureIndex(row); }

    // Editor curves, one plot row per pixel column.
    void getPeakEQCurve(int32_t* values, int width, int height) const {
        if (width >= 1)
            peakEQ.curve(values, width, height, exp);
    }
    void getShelfEQCurve(int32_t* values, int width, int height) const {
        if (width >= 1)
            shelfEQ.curve(values, width, height, exp);
    }

    uint32_t requested() const { return effectsRequested.load(std::memory_order_relaxed); }
    float lamp(Lamp which) const { return lamps[which]; }

    std::atomic<uint32_t> effectsRequested{0};
    std::atomic<uint32_t> effectsDirty{0};
    uint32_t effectFlags = 0;

    OrvOverdrive overdrive;
    OrvTubeAmp tubeAmp;
    OrvCabinet cabinet;
    OrvShelfEQ shelfEQ;
    OrvPeakEQ peakEQ;
    OrvTalkWah talkWah;
    OrvPhaser phaser;
    OrvFlanger flanger;
    OrvTremolo tremolo;
    OrvReverb reverb;
    OrvDiduzeVorid diduzeVorid;
    OrvDelay delay;

private:
    // Returns true when the effect went inactive in this tick.
    bool settle(uint32_t bit, uint32_t requestedNow);
    template <class Effect>
    void settleMemoryEffect(Effect& effect, uint32_t requestedNow);
    // One slice of an idle effect's memory clearing.
    void clearMemorySlice(uint32_t bit);
    template <class Effect>
    void clearSlice(Effect& effect);
    template <class Effect>
    void holdForClearing(Effect& effect);
    void switchOn(uint32_t bit);
    void updateCabinetAir();

    // Effects that a reset found requested and that restart once their
    // memory is clear.
    uint32_t restartAfterClearing = 0;

    OrvExpTable exp;
    float sampleRate = 44100.0f;
    float lamps[LampCount] = {};
};
