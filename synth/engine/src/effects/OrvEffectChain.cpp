/*
 * Owns the state of twelve effects and decides when each one runs. effectsRequested holds what is
 * wanted, effectFlags what is being processed, and effectsDirty which effects have changed
 * parameters. setParameter() marks an effect dirty, updateEffects() computes its new ramp targets
 * and switches it on if needed, and controlTick() switches it off once its fade-out has ended.
 * Reverb, Diduze Vorid and delay keep long memories, which are zeroed in slices after a fade-out
 * or a reset; restartAfterClearing remembers which of them a reset has to bring back.
 */
#include "effects/OrvEffectChain.h"

namespace {

// On/off parameter and parameter range of each effect, in chain order.
struct EffectParams {
    uint32_t bit;
    int onOff;
    int first;
    int last;
};

// Ranges may contain indices that are not plain parameters: the delay's switch 118 lies inside
// 111..122, and 107 inside the Diduze Vorid's range is unused. setParameter() sorts out both.
constexpr EffectParams kEffectParams[] = {
    {OrvEffectBit::overdrive, 36, 37, 40},
    {OrvEffectBit::tubeAmp, 41, 42, 43},
    {OrvEffectBit::cabinet, 44, 45, 49},
    {OrvEffectBit::shelfEQ, 50, 51, 55},
    {OrvEffectBit::peakEQ, 56, 57, 63},
    {OrvEffectBit::talkWah, 64, 65, 68},
    {OrvEffectBit::phaser, 69, 70, 78},
    {OrvEffectBit::flanger, 79, 80, 87},
    {OrvEffectBit::tremolo, 88, 89, 95},
    {OrvEffectBit::reverb, 96, 97, 100},
    {OrvEffectBit::diduzeVorid, 101, 102, 110},
    {OrvEffectBit::delay, 118, 111, 122},
};

// The Talk Wah's mod-wheel switch is read by the controller input only.
constexpr int kWahModWheel = 66;
// No parameter of the Diduze Vorid sits at this index.
constexpr int kDiduzeVoridGap = 107;

} // namespace

void OrvEffectChain::constructEffects() {
    effectsRequested.store(0, std::memory_order_relaxed);
    effectsDirty.store(0, std::memory_order_relaxed);
    effectFlags = 0;
    restartAfterClearing = 0;
    for (float& l : lamps)
        l = 0.0f;
    OrvShapingTables::get();
    overdrive.construct();
    tubeAmp.construct();
    cabinet.construct();
    shelfEQ.construct();
    peakEQ.construct();
    talkWah.construct();
    phaser.construct();
    flanger.construct();
    tremolo.construct();
    reverb.construct();
    diduzeVorid.construct();
    delay.construct();
}

void OrvEffectChain::prepareEffects(float fs) {
    sampleRate = fs;
    const uint32_t req = requested();
    overdrive.prepare(fs);
    tubeAmp.prepare(fs, exp);
    cabinet.prepare(fs, exp);
    shelfEQ.prepare(fs);
    peakEQ.prepare(fs);
    talkWah.prepare(fs);
    phaser.prepare(fs, req & OrvEffectBit::phaser);
    flanger.prepare(fs);
    tremolo.prepare(fs);
    // The long memories are reallocated, and so start out zero: nothing is
    // left to clear.
    reverb.prepare(fs);
    diduzeVorid.prepare(fs);
    delay.prepare(fs);
    effectFlags &= ~(OrvEffectBit::clearingReverb | OrvEffectBit::clearingDiduzeVorid | OrvEffectBit::clearingDelay);
    restartAfterClearing = 0;
    // The new sample rate invalidates the derived values, so all effects are marked dirty and
    // recalculated at once by the call below.
    effectsDirty.fetch_or(0xFFFF, std::memory_order_relaxed);
    updateEffects();
}

// Clears the effect's state before setting its flag, so that it does not start with leftovers from
// its last run. An unknown bit sets no flag.
void OrvEffectChain::switchOn(uint32_t bit) {
    switch (bit) {
    case OrvEffectBit::overdrive: overdrive.reset(); break;
    case OrvEffectBit::tubeAmp: tubeAmp.reset(); break;
    case OrvEffectBit::cabinet: cabinet.reset(); break;
    case OrvEffectBit::shelfEQ: shelfEQ.reset(); break;
    case OrvEffectBit::peakEQ: peakEQ.reset(); break;
    case OrvEffectBit::talkWah: talkWah.reset(); break;
    case OrvEffectBit::phaser: phaser.reset(true); break;
    case OrvEffectBit::flanger: flanger.reset(); break;
    case OrvEffectBit::tremolo: tremolo.reset(); break;
    case OrvEffectBit::reverb: reverb.reset(); break;
    case OrvEffectBit::diduzeVorid: diduzeVorid.reset(); break;
    case OrvEffectBit::delay: delay.reset(exp); break;
    default: return;
    }
    effectFlags |= bit;
}

void OrvEffectChain::updateEffects() {
    // Take the pending bits first: a bit set while the updates run stays
    // pending for the next pass instead of being cleared unseen.
    const uint32_t dirty = effectsDirty.exchange(0, std::memory_order_acquire);
    // Read once, so that the whole pass works with the same set of requests.
    const uint32_t req = requested();
    const auto isOn = [req](uint32_t bit) { return (req & bit) != 0; };
    const auto isActive = [this](uint32_t bit) { return (effectFlags & bit) != 0; };
    if (dirty & OrvEffectBit::overdrive)
        overdrive.update(isOn(OrvEffectBit::overdrive), exp);
    if (dirty & OrvEffectBit::tubeAmp)
        tubeAmp.update(isOn(OrvEffectBit::tubeAmp), isActive(OrvEffectBit::tubeAmp), exp);
    bool handTone = false;
    if (dirty & OrvEffectBit::cabinet) {
        // Runs before the cabinet's own update, so the Air lines are already cleared and flagged
        // when the new targets are computed.
        updateCabinetAir();
        handTone = cabinet.update(isOn(OrvEffectBit::cabinet), isActive(OrvEffectBit::cabinet));
    }
    if (dirty & OrvEffectBit::shelfEQ)
        shelfEQ.update(isOn(OrvEffectBit::shelfEQ));
    if (dirty & OrvEffectBit::peakEQ)
        peakEQ.update(isOn(OrvEffectBit::peakEQ));
    if (dirty & OrvEffectBit::talkWah)
        talkWah.update(isOn(OrvEffectBit::talkWah), exp);
    if (dirty & OrvEffectBit::phaser)
        phaser.update(isOn(OrvEffectBit::phaser), exp);
    if (dirty & OrvEffectBit::flanger)
        flanger.update(isOn(OrvEffectBit::flanger), exp);
    if (dirty & OrvEffectBit::tremolo)
        tremolo.update(isOn(OrvEffectBit::tremolo), exp);
    if (dirty & OrvEffectBit::reverb)
        reverb.update(isOn(OrvEffectBit::reverb), exp);
    if (dirty & OrvEffectBit::diduzeVorid)
        diduzeVorid.update(isOn(OrvEffectBit::diduzeVorid), exp);
    if (dirty & OrvEffectBit::delay)
        delay.update(isOn(OrvEffectBit::delay), exp);

    // Switch on what is requested but not yet processed, in chain order;
    // an effect waiting for its memory to clear starts once it is clear.
    const uint32_t switching = dirty & req & ~effectFlags & ~restartAfterClearing & OrvEffectBit::allEffects;
    // Comes after the updates because some resets build on their results; the Diduze Vorid's
    // reset(), for one, copies the speed targets and start offsets that update() has just
    // computed.
    for (uint32_t bit = 1; bit <= OrvEffectBit::delay; bit <<= 1)
        if (switching & bit)
            switchOn(bit);

    // The Tube Amp's output filter follows the cabinet model while the
    // cabinet is on, and is flat otherwise.
    if (handTone) {
        const bool cabinetOn = isOn(OrvEffectBit::cabinet);
        // A null record stands for the flat setting.
        tubeAmp.setToneChoice(cabinet.kind(), cabinetOn ? orvToneRecord(cabinet.kind()) : nullptr);
    }
}

void OrvEffectChain::updateCabinetAir() {
    // The Air section runs from the moment Air is raised above 0 (its lines
    // cleared first if it was idle) and stops when the cabinet's next ramp
    // ends after Air went back to 0.
    if (cabinet.air > 0.0f) {
        if (!(effectFlags & OrvEffectBit::cabinetAir))
            cabinet.clearAir();
        effectsRequested.fetch_or(OrvEffectBit::cabinetAir, std::memory_order_relaxed);
        effectFlags |= OrvEffectBit::cabinetAir;
    } else {
        effectsRequested.fetch_and(~OrvEffectBit::cabinetAir, std::memory_order_relaxed);
    }
}

template <class Effect>
void OrvEffectChain::holdForClearing(Effect& effect) {
    // Stops the processing first, so that the effect does not run on a half-cleared memory, then
    // notes whether it has to come back. The effect stays silent until clearSlice() has finished,
    // which may take many calls.
    const uint32_t bit = Effect::kBit;
    effectFlags &= ~bit;
    if (requested() & bit)
        restartAfterClearing |= bit;
    else
        restartAfterClearing &= ~bit;
    effect.beginClearing();
    effectFlags |= Effect::kClearingBit;
}

// Resets the state of the requested effects, or only of those requested but not yet running. The
// first nine keep their flags as they are: one that is not running yet is still switched on by
// updateEffects().
void OrvEffectChain::resetEffects(bool onlyNewlyRequested) {
    const uint32_t req = requested();
    const uint32_t selected = onlyNewlyRequested ? (req & ~effectFlags) : req;
    if (selected & OrvEffectBit::overdrive)
        overdrive.reset();
    if (selected & OrvEffectBit::tubeAmp)
        tubeAmp.reset();
    if (selected & OrvEffectBit::cabinet)
        cabinet.reset();
    if (selected & OrvEffectBit::shelfEQ)
        shelfEQ.reset();
    if (selected & OrvEffectBit::peakEQ)
        peakEQ.reset();
    if (selected & OrvEffectBit::talkWah)
        talkWah.reset();
    if (selected & OrvEffectBit::phaser)
        phaser.reset(true);
    if (selected & OrvEffectBit::flanger)
        flanger.reset();
    if (selected & OrvEffectBit::tremolo)
        tremolo.reset();
    // The delay memories of all three are cleared whether or not they are
    // on; a requested one restarts, cleanly, once its memory is zero.
    holdForClearing(reverb);
    holdForClearing(diduzeVorid);
    holdForClearing(delay);
}

void OrvEffectChain::destroyEffects() {
    cabinet.destroy();
    flanger.destroy();
    reverb.destroy();
    diduzeVorid.destroy();
    delay.destroy();
    // The memories are gone, so no clearing may remain pending.
    effectFlags &= ~(OrvEffectBit::clearingReverb | OrvEffectBit::clearingDiduzeVorid | OrvEffectBit::clearingDelay);
}

template <class Effect>
void OrvEffectChain::clearSlice(Effect& effect) {
    // The effect reports true once its whole memory is zero; until then its clearing bit stays set
    // and the next call continues.
    if (!effect.clearSlice())
        return;
    const uint32_t bit = Effect::kBit;
    effectFlags &= ~Effect::kClearingBit;
    if (restartAfterClearing & bit) {
        restartAfterClearing &= ~bit;
        // The request is checked again because the effect may have been switched off while it was
        // being cleared; in that case the note is simply dropped.
        if (requested() & bit)
            switchOn(bit);
    }
}

void OrvEffectChain::clearMemorySlice(uint32_t bit) {
    if (bit == OrvEffectBit::reverb)
        clearSlice(reverb);
    else if (bit == OrvEffectBit::diduzeVorid)
        clearSlice(diduzeVorid);
    else if (bit == OrvEffectBit::delay)
        clearSlice(delay);
}

// Called when a ramp has reached its end. A requested effect has just finished fading in or
// changing a value and stays on; one no longer requested has finished fading out and loses its
// flag. Returns true only in that second case, which settleMemoryEffect() uses to start the
// clearing. Lamps are set to 0 here because controlTick() refreshes them only while the effect is
// flagged, and they would otherwise freeze at their last value.
bool OrvEffectChain::settle(uint32_t bit, uint32_t requestedNow) {
    // Only the update switches an effect on (it clears the effect's state
    // first); a settling ramp can only let a fade-out take effect.
    if ((requestedNow & bit) || !(effectFlags & bit))
        return false;
    effectFlags &= ~bit;
    if (bit == OrvEffectBit::overdrive)
        lamps[LampOverdrive] = 0.0f;
    else if (bit == OrvEffectBit::tubeAmp)
        lamps[LampTubeAmp] = 0.0f;
    else if (bit == OrvEffectBit::cabinet)
        effectFlags &= ~OrvEffectBit::cabinetAir;
    else if (bit == OrvEffectBit::phaser)
        lamps[LampPhaser] = 0.0f;
    else if (bit == OrvEffectBit::flanger)
        lamps[LampFlanger] = 0.0f;
    else if (bit == OrvEffectBit::tremolo)
        lamps[LampTremolo] = 0.0f;
    return true;
}

template <class Effect>
void OrvEffectChain::settleMemoryEffect(Effect& effect, uint32_t requestedNow) {
    // Clearing starts right after the fade-out rather than at the next switch-on, so the old tail
    // has time to disappear before the effect is wanted again.
    if (settle(Effect::kBit, requestedNow)) {
        effect.beginClearing();
        effectFlags |= Effect::kClearingBit;
    }
}

// Advances the ramps once per control tick. For each effect the ramp comes first, then a possible
// switch-off, then the lamp: in the other order a lamp just set to 0 could be lit again. The ramps
// tick whether or not their effect is running.
void OrvEffectChain::controlTick() {
    const uint32_t req = requested();
    if (overdrive.odRamp.tick())
        settle(OrvEffectBit::overdrive, req);
    if (effectFlags & OrvEffectBit::overdrive)
        lamps[LampOverdrive] = overdrive.lamp();
    if (tubeAmp.tick(exp))
        settle(OrvEffectBit::tubeAmp, req);
    if (effectFlags & OrvEffectBit::tubeAmp)
        lamps[LampTubeAmp] = tubeAmp.lamp();
    if (cabinet.tick()) {
        // Air follows its request bit only at the end of a ramp, so lowering it to 0 fades out
        // before the section stops. If the cabinet itself is off, settle() then removes the flag
        // in any case.
        effectFlags = (effectFlags & ~OrvEffectBit::cabinetAir) | (req & OrvEffectBit::cabinetAir);
        settle(OrvEffectBit::cabinet, req);
    }
    if (shelfEQ.shelfRamp.tick())
        settle(OrvEffectBit::shelfEQ, req);
    if (peakEQ.peakRamp.tick()) {
        peakEQ.settled();
        settle(OrvEffectBit::peakEQ, req);
    }
    if (talkWah.wahRamp.tick())
        settle(OrvEffectBit::talkWah, req);
    if (phaser.phaserRamp.tick()) {
        phaser.settled(req & OrvEffectBit::phaser);
        settle(OrvEffectBit::phaser, req);
    }
    if (effectFlags & OrvEffectBit::phaser)
        lamps[LampPhaser] = phaser.lamp();
    if (flanger.flangerRamp.tick())
        settle(OrvEffectBit::flanger, req);
    if ((effectFlags & OrvEffectBit::flanger) && flanger.hasLamp())
        lamps[LampFlanger] = flanger.lamp();
    if (tremolo.tremoloRamp.tick())
        settle(OrvEffectBit::tremolo, req);
    if (effectFlags & OrvEffectBit::tremolo)
        lamps[LampTremolo] = tremolo.lamp();
    if (reverb.reverbRamp.tick())
        settleMemoryEffect(reverb, req);
    if (diduzeVorid.psycheRamp.tick())
        settleMemoryEffect(diduzeVorid, req);
    // Moves the delay's LFOs and sets the tap glide that its process() follows until the next
    // tick.
    delay.controlTick();
    if (delay.delayRamp.tick())
        settleMemoryEffect(delay, req);
}

bool OrvEffectChain::setParameter(int index, float value) {
    for (const EffectParams& e : kEffectParams) {
        if (index != e.onOff && (index < e.first || index > e.last))
            continue;
        // 107 falls inside the Diduze Vorid's range but reaches no parameter, so it is reported as
        // unknown and marks nothing dirty.
        if (index == kDiduzeVoridGap)
            return false;
        // Tested before the range is used, since the delay's switch 118 also lies within its
        // parameter range and would otherwise be passed on as a value.
        if (index == e.onOff) {
            if (value > 0.5f)
                effectsRequested.fetch_or(e.bit, std::memory_order_relaxed);
            else
                effectsRequested.fetch_and(~e.bit, std::memory_order_relaxed);
        } else {
            switch (e.bit) {
            case OrvEffectBit::overdrive: overdrive.setParameter(index, value); break;
            case OrvEffectBit::tubeAmp: tubeAmp.setParameter(index, value); break;
            case OrvEffectBit::cabinet: cabinet.setParameter(index, value, exp); break;
            case OrvEffectBit::shelfEQ: shelfEQ.setParameter(index, value, exp); break;
            case OrvEffectBit::peakEQ: peakEQ.setParameter(index, value, exp); break;
            case OrvEffectBit::talkWah: talkWah.setParameter(index, value); break;
            case OrvEffectBit::phaser: phaser.setParameter(index, value); break;
            case OrvEffectBit::flanger: flanger.setParameter(index, value); break;
            case OrvEffectBit::tremolo: tremolo.setParameter(index, value, exp); break;
            case OrvEffectBit::reverb: reverb.setParameter(index, value); break;
            case OrvEffectBit::diduzeVorid: diduzeVorid.setParameter(index, value); break;
            case OrvEffectBit::delay: delay.setParameter(index, value, exp); break;
            default: break;
            }
            // The value is stored, but no ramp target depends on it, so no update is needed.
            if (index == kWahModWheel)
                return true;
        }
        // Set last and with release order, so that updateEffects() cannot see the bit without the
        // values stored above. Switching off marks the effect dirty too, as the update has to
        // start the fade-out.
        effectsDirty.fetch_or(e.bit, std::memory_order_release);
        return true;
    }
    return false;
}

void OrvEffectChain::setEffectStrength(float s) {
    // Limited to -1..1, the range the delay's mix and feedback formulas are built for: at -1 the
    // mix factor s + 1 is exactly 0, and a lower value would turn it negative.
    delay.strength = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    effectsDirty.fetch_or(OrvEffectBit::delay, std::memory_order_release);
}

// Hands the tempo to every effect that can follow it. Three take the BPM for their LFOs; the two
// delays take a factor and a time scale instead, compare them with the last ones applied and
// recalculate only on a noticeable change.
void OrvEffectChain::tempoStep(const OrvTempoFollower& tempo, bool playing, double positionBeats) {
    const double bpm = tempo.tempo();
    phaser.phaserLfo.blockStart(bpm, playing, positionBeats);
    flanger.flangerLfo.blockStart(bpm, playing, positionBeats);
    tremolo.tremoloLfo.blockStart(bpm, playing, positionBeats);
    diduzeVorid.followTempo(tempo.tempoFactor, tempo.tempoTimeScale, exp);
    delay.followTempo(tempo.tempoFactor, tempo.tempoTimeScale, playing, positionBeats);
}

bool OrvEffectChain::anyTempoSync() const {
    // Reads the Diduze Vorid's requested switch rather than its adopted one, so sync counts from
    // the moment it is set, before the next update takes it over.
    return phaser.phaserSync || flanger.flangerSync || tremolo.tremoloSync || diduzeVorid.syncRequested ||
           delay.tempoSync;
}
