// OrvMidi: dispatch of channel messages, the velocity curve, voice-slot
// choice and stealing, unison, mono glide, pedals and the performance
// controllers.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "OrvMidi.h"

namespace {

// The slots that take part: those below the engine's voice count.
int32_t slotsInUse(IOrvMidiEngine* e) {
    // Without an engine the count is 0, so loops over the slots do not run.
    return e ? std::min(e->voiceCount(), OrvMidi::kSlotCount) : 0;
}

}  // namespace

void OrvMidi::handleEvent(const ZV::AB::MidiEvent& event, int32_t source, int32_t) {
    IOrvMidiArpeggiator* arp = owner ? owner->getArpeggiator() : nullptr;
    // A nonzero answer means the arpeggiator has consumed the event. What it plays comes back
    // through playArpeggiatorEvents, which goes straight to handleMessage and so does not feed it
    // again.
    if (arp && arp->handleEvent(event, source)) return;
    handleMessage(event, source);
}

void OrvMidi::playArpeggiatorEvents(int32_t source, int32_t sample) {
    IOrvMidiArpeggiator* arp = owner ? owner->getArpeggiator() : nullptr;
    if (!arp) return;
    const ZV::AB::MidiEvent* events = nullptr;
    const int32_t n = arp->takeEvents(sample, events);
    for (int32_t i = 0; events && i < n; ++i) handleMessage(events[i], source);
}

void OrvMidi::handleMessage(const ZV::AB::MidiEvent& event, int32_t source) {
    if (event.kind != ZV::AB::MidiEvent::kShortMessage) return;
    const uint8_t s = event.midi.status;
    // Masking to 7 bits also keeps the key within the 128 entries of heldVelocity.
    const int32_t d1 = event.midi.data1 & 0x7F;
    const int32_t d2 = event.midi.data2 & 0x7F;
    // Active sensing and clock arrive continuously and do not count as activity.
    if (s != 0xFE && s != 0xF8) midiActivity = 3;

    IOrvMidiEditBuffer* eb = editBuffer();
    // The channel bits are dropped, so messages of all sixteen channels are treated alike.
    switch (s & 0xF0) {
    case 0x90:
        // By the MIDI convention a note-on with velocity 0 is a note-off.
        if (d2 != 0) {
            // Scales 127 to 100. The smallest velocity, 1, still rounds to 1, which matters
            // because 0 in heldVelocity means that the key is up.
            const int32_t v = velocityModeDx7 ? d2 : static_cast<int32_t>(std::lround(static_cast<float>(d2) * 0.7874f));
            noteOn(d1, v);
        } else {
            noteOff(d1);
        }
        break;
    case 0x80: noteOff(d1); break;
    case 0xE0:
        // Joins the two 7-bit halves into 0 to 16383, with the centre at 8192.
        if (eb) eb->setRealtimeController(0, static_cast<float>(d1 + 128 * d2));
        break;
    case 0xD0:
        if (eb) eb->setRealtimeController(1, static_cast<float>(d1));
        break;
    case 0xB0: controlChange(d1, d2, source); break;
    case 0xC0:
        if (owner) owner->programChange(d1, kSourceProgramChange);
        if (eb) eb->setModified(false);
        break;
    default: break;  // system messages, polyphonic key pressure
    }
}

// Age counts slot changes, not time: each occupied or released slot moves the slots in use on by
// one, so the highest age is the oldest.
void OrvMidi::ageSlots(int32_t n) {
    for (int32_t i = 0; i < n && i < kSlotCount; ++i) ++slots[i].age;
}

void OrvMidi::occupySlot(int32_t i, int32_t key, int32_t unisonIndex, int32_t n) {
    VoiceSlot& sl = slots[i];
    sl.active = true;
    sl.note = key;
    sl.unisonIndex = unisonIndex;
    sl.age = 0;
    sl.sustained = sl.sostenuto = false;
    ageSlots(n);
}

void OrvMidi::noteOn(int32_t key, int32_t velocity) {
    IOrvMidiEngine* e = engine();
    // Stored even when no voice can start, since mono mode looks here for keys to return to.
    heldVelocity[key] = velocity;
    if (!e) return;
    const int32_t unison = e->unisonVoices();
    const int32_t n = slotsInUse(e);
    for (int32_t i = 0; i < unison; ++i) {
        int32_t chosen = -1;
        bool retrigger = false;
        // Mono unison ties voice i to slot i, so a new key takes over the slots of the previous
        // one.
        if (e->unisonMono()) {
            if (i < n) {
                chosen = i;
                retrigger = slots[i].active;
            }
        } else {
            int32_t candUnison = -1, candAge = -1;
            bool freeTaken = false;
            const bool dynamic = e->unisonDynamic();
            for (int32_t s = 0; s < n; ++s) {
                const VoiceSlot& sl = slots[s];
                bool take = false;
                // The first free slot displaces any active candidate, and active slots are passed
                // over from then on. Among free slots a higher unison index wins, then the higher
                // age, which is the longer time since release: 9 is preferred to 5.
                if (!sl.active) {
                    take = sl.note == -1 || !freeTaken || sl.unisonIndex > candUnison ||
                           (sl.unisonIndex == candUnison && sl.age > candAge);
                    if (take) freeTaken = true;
                } else if (!freeTaken) {
                    // With no free slot the oldest voice is stolen. In dynamic mode just slots
                    // with a unison index of at least i qualify, the highest index first, so other
                    // notes lose their extra voices before their first one, and this note does not
                    // steal voices it has just started.
                    if (!dynamic)
                        take = sl.age > candAge;
                    else if (sl.unisonIndex >= i)
                        take = sl.unisonIndex > candUnison || (sl.unisonIndex == candUnison && sl.age > candAge);
                }
                if (take) {
                    chosen = s;
                    candUnison = sl.unisonIndex;
                    candAge = sl.age;
                }
            }
            retrigger = !freeTaken;
        }
        // Happens with no slots in use or when no slot qualifies. The remaining unison voices are
        // given up, but the key is still shown as pressed.
        if (chosen < 0) {
            if (i == 0) showKey(key, true);
            return;
        }
        const VoiceSlot& sl = slots[chosen];
        // Must come before occupySlot, which overwrites the stolen note. A note is shown by its
        // voice with unison index 0, so its key goes dark when that voice is taken.
        if (retrigger && sl.unisonIndex == 0 && sl.active) showKey(sl.note, false);
        occupySlot(chosen, key, i, n);
        if (i == 0) showKey(key, true);
        e->startVoice(chosen, key, velocity, i, retrigger);
    }
}

void OrvMidi::releaseSlot(int32_t i, int32_t n, bool showRelease) {
    IOrvMidiEngine* e = engine();
    if (e) e->releaseVoice(i);
    VoiceSlot& sl = slots[i];
    sl.active = false;
    // Age restarts at release so that noteOn can reuse the slot that has been free longest. The
    // note number stays in the slot, which is why searches by note also test active.
    sl.age = 0;
    sl.sustained = sl.sostenuto = false;
    ageSlots(n);
    if (showRelease) showKey(sl.note, false);
}

void OrvMidi::noteOff(int32_t key) {
    if (key < 0 || key > 127) return;
    const int32_t velocity = heldVelocity[key];
    // Cleared before the search below, or the released key would find itself as the nearest held
    // one.
    heldVelocity[key] = 0;
    IOrvMidiEngine* e = engine();
    if (!e) return;
    const int32_t n = slotsInUse(e);

    if (e->unisonMono()) {
        int32_t other = -1;
        // Finds the held key closest to the released one; on a tie the lower key stays. Releasing
        // 60 with 57 and 64 held returns to 57.
        for (int32_t j = 0; j < 128; ++j)
            if (heldVelocity[j] > 0 && (other < 0 || std::abs(key - j) < std::abs(key - other))) other = j;
        if (other >= 0) {
            const int32_t limit = std::min(e->unisonVoices(), n);
            for (int32_t j = 0; j < limit; ++j) {
                // Slots that play another key are left alone, so letting go of a key that is no
                // longer sounding changes nothing audible.
                if (slots[j].note != key) continue;
                if (j == 0) {
                    showKey(key, false);
                    showKey(other, true);
                }
                e->startVoice(j, other, velocity, j, true);
                occupySlot(j, other, j, n);
            }
            return;
        }
    }

    for (int32_t i = 0; i < n; ++i) {
        VoiceSlot& sl = slots[i];
        if (sl.note != key || !sl.active) continue;
        // Remembers that the key went up while the pedal was down; lifting the pedal in
        // fixedController releases exactly these slots.
        sl.sustained = sustainDown;
        if (sustainDown || sl.sostenuto)
            e->getPitchBendMode(i);
        else
            releaseSlot(i, n, true);
    }
}

// Goes through noteOff, so voices held by a pedal keep sounding until it is lifted.
void OrvMidi::releaseSoundingNotes() {
    const int32_t n = slotsInUse(engine());
    for (int32_t i = 0; i < n; ++i)
        if (slots[i].active) noteOff(slots[i].note);
}

// Returns a slot index, not a key, or -1 if no other note is active. Voices held by a pedal count
// too, and on a tie the lower slot stays.
int32_t OrvMidi::findNearestHeldKey(int32_t key) {
    const int32_t n = slotsInUse(engine());
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
        const VoiceSlot& sl = slots[i];
        if (!sl.active || sl.note == key) continue;
        if (best < 0 || std::abs(sl.note - key) < std::abs(slots[best].note - key)) best = i;
    }
    return best;
}

// Exchanges the bookkeeping alone; the engine is not told.
void OrvMidi::swapVoiceSlots(int32_t a, int32_t b) {
    if (a == b || a < 0 || b < 0 || a >= kSlotCount || b >= kSlotCount) return;
    std::swap(slots[a], slots[b]);
}

void OrvMidi::resetVoiceSlots() {
    for (VoiceSlot& sl : slots) {
        sl.active = false;
        // A note of -1 marks a slot that has not been used since the reset.
        sl.note = -1;
        sl.unisonIndex = -1;
        sl.age = 0;
        sl.sustained = sl.sostenuto = false;
    }
    for (int32_t& v : heldVelocity) v = 0;
    sustainDown = false;
    clearKeys();
}

// The fixed functions of controllers, after the assignable steps.
void OrvMidi::fixedController(int32_t c, int32_t v) {
    IOrvMidiEditBuffer* eb = editBuffer();
    auto performance = [&](int32_t index) {
        if (!eb) return;
        float value = static_cast<float>(v);
        // In relative mode the step is the distance from 64: a current value of 70 with 66
        // received gives 72.
        if (incrementalMode) {
            const float relative = std::trunc(eb->getRealtimeController(index) - 64.0f + static_cast<float>(v));
            value = std::clamp(relative, 0.0f, 127.0f);
        }
        eb->setRealtimeController(index, value);
    };
    // Tested outside the switch, so a controller chosen here keeps its fixed function as well, and
    // one controller may serve both.
    if (c == controller1Cc) performance(4);
    if (c == controller2Cc) performance(5);

    IOrvMidiEngine* e = engine();
    const int32_t n = slotsInUse(e);
    switch (c) {
    case 66:
        if (v >= 64) {
            // The sostenuto pedal catches the voices active at this moment; later notes start with
            // the flag cleared in occupySlot.
            for (int32_t i = 0; i < n; ++i)
                if (slots[i].active) slots[i].sostenuto = true;
        } else {
            for (int32_t i = 0; i < n; ++i) {
                VoiceSlot& sl = slots[i];
                if (!sl.sostenuto) continue;
                // A voice the sustain pedal holds as well is left to that
                // pedal, which releases it once the sostenuto pedal is up.
                if (sl.sustained)
                    sl.sostenuto = false;
                else
                    releaseSlot(i, n, false);
            }
        }
        break;
    case 64:
        if (v >= 64) {
            sustainDown = true;
        } else {
            sustainDown = false;
            for (int32_t i = 0; i < n; ++i) {
                VoiceSlot& sl = slots[i];
                // Keys still held down are not marked as sustained, so lifting the pedal leaves
                // them sounding.
                if (!sl.sustained) continue;
                if (sl.sostenuto)
                    sl.sustained = false;  // left to the sostenuto pedal
                else
                    releaseSlot(i, n, true);
            }
        }
        break;
    case 1:
        if (eb) eb->setRealtimeController(2, static_cast<float>(v));
        break;
    case 2:
        if (eb) eb->setRealtimeController(3, static_cast<float>(v));
        break;
    // Controller 120 resets the engine at once, whereas 123 to 127 release notes the ordinary way
    // and respect the pedals.
    case 120:
        if (e) e->reset();
        break;
    case 123: case 124: case 125: case 126: case 127: releaseSoundingNotes(); break;
    default: break;
    }
}
