#include "effects/OrvEffectChain.h"

namespace {

// On/off parameter and parameter range of each effect, in chain order.
struct EffectParams {
    uint32_t bit;
    int onOff;
    int first;
    int last;
};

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
    for (float& l : lamps)
        l = 0.0f;
    shelfEQ.construct();
    peakEQ.construct();
    talkWah.construct();
    tremolo.construct();
}

void OrvEffectChain::prepareEffects(float fs) {
    sampleRate = fs;
    shelfEQ.prepare(fs);
    peakEQ.prepare(fs);
    talkWah.prepare(fs);
    tremolo.prepare(fs);
    effectsDirty.fetch_or(0xFFFF, std::memory_order_relaxed);
    updateEffects();
}

void OrvEffectChain::updateEffects() {
    // Take the pending bits first: a bit set while the updates run stays
    // pending for the next pass instead of being cleared unseen.
    const uint32_t dirty = effectsDirty.exchange(0, std::memory_order_acquire);
    const uint32_t req = effectsRequested.load(std::memory_order_relaxed);
    auto switchOnIfNeeded = [&](uint32_t bit, auto&& resetEffect) {
        if ((req & bit) && !(effectFlags & bit)) {
            resetEffect();
            effectFlags |= bit;
        }
    };
    if (dirty & OrvEffectBit::shelfEQ) {
        shelfEQ.update(req & OrvEffectBit::shelfEQ);
        switchOnIfNeeded(OrvEffectBit::shelfEQ, [&] { shelfEQ.reset(); });
    }
    if (dirty & OrvEffectBit::peakEQ) {
        peakEQ.update(req & OrvEffectBit::peakEQ);
        switchOnIfNeeded(OrvEffectBit::peakEQ, [&] { peakEQ.reset(); });
    }
    if (dirty & OrvEffectBit::talkWah) {
        talkWah.update(req & OrvEffectBit::talkWah, exp);
        switchOnIfNeeded(OrvEffectBit::talkWah, [&] { talkWah.reset(); });
    }
    if (dirty & OrvEffectBit::tremolo) {
        tremolo.update(req & OrvEffectBit::tremolo, exp);
        switchOnIfNeeded(OrvEffectBit::tremolo, [&] { tremolo.reset(); });
    }
}

void OrvEffectChain::resetEffects(bool onlyNewlyRequested) {
    const uint32_t req = effectsRequested.load(std::memory_order_relaxed);
    const uint32_t selected = onlyNewlyRequested ? (req & ~effectFlags) : req;
    if (selected & OrvEffectBit::shelfEQ)
        shelfEQ.reset();
    if (selected & OrvEffectBit::peakEQ)
        peakEQ.reset();
    if (selected & OrvEffectBit::talkWah)
        talkWah.reset();
    if (selected & OrvEffectBit::tremolo)
        tremolo.reset();
}

void OrvEffectChain::destroyEffects() {}

void OrvEffectChain::settle(uint32_t bit, uint32_t requestedNow) {
    // Only the update switches an effect on (it clears the effect's state
    // first); a settling ramp can only let a fade-out take effect.
    if (requestedNow & bit)
        return;
    if (effectFlags & bit) {
        effectFlags &= ~bit;
        if (bit == OrvEffectBit::tremolo)
            lamps[LampTremolo] = 0.0f;
    }
}

void OrvEffectChain::controlTick() {
    const uint32_t req = effectsRequested.load(std::memory_order_relaxed);
    if (shelfEQ.shelfRamp.tick())
        settle(OrvEffectBit::shelfEQ, req);
    if (peakEQ.peakRamp.tick()) {
        peakEQ.settled();
        settle(OrvEffectBit::peakEQ, req);
    }
    if (talkWah.wahRamp.tick())
        settle(OrvEffectBit::talkWah, req);
    if (tremolo.tremoloRamp.tick())
        settle(OrvEffectBit::tremolo, req);
    if (effectFlags & OrvEffectBit::tremolo)
        lamps[LampTremolo] = tremolo.lamp();
}

bool OrvEffectChain::setParameter(int index, float value) {
    for (const EffectParams& e : kEffectParams) {
        if (index != e.onOff && (index < e.first || index > e.last))
            continue;
        if (index == kDiduzeVoridGap)
            return false;
        if (index == e.onOff) {
            if (value > 0.5f)
                effectsRequested.fetch_or(e.bit, std::memory_order_relaxed);
            else
                effectsRequested.fetch_and(~e.bit, std::memory_order_relaxed);
        } else {
            switch (e.bit) {
            case OrvEffectBit::shelfEQ: shelfEQ.setParameter(index, value, exp); break;
            case OrvEffectBit::peakEQ: peakEQ.setParameter(index, value, exp); break;
            case OrvEffectBit::talkWah: talkWah.setParameter(index, value); break;
            case OrvEffectBit::tremolo: tremolo.setParameter(index, value, exp); break;
            default: break;
            }
            if (index == kWahModWheel)
                return true;
        }
        effectsDirty.fetch_or(e.bit, std::memory_order_release);
        return true;
    }
    return false;
}

void OrvEffectChain::tempoStep(double tempoBpm, bool playing, double positionBeats) {
    tremolo.tremoloLfo.blockStart(tempoBpm, playing, positionBeats);
}

bool OrvEffectChain::anyTempoSync() const {
    return tremolo.tremoloSync != 0;
}
