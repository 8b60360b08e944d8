// The step sequence of the arpeggiator engine and its note output.

#include <algorithm>

#include "arpeggiator/MIDIArpeggiator_Engine.h"

namespace ZV {

using AB::BeatTickTime;

namespace {

// Base step length in ticks for the pattern's note value.
uint32_t baseStepTicks(int32_t tempo) {
    // From 0 to 4 each value halves the length before it; anything else is treated like 3.
    switch (tempo) {
    case 0: return 480000;
    case 1: return 240000;
    case 2: return 120000;
    case 3: return 60000;
    case 4: return 30000;
    default: return 60000;
    }
}

BeatTickTime ticksTime(int64_t ticks) { return AB::ticksToTime(std::max<int64_t>(ticks, 0)); }

}  // namespace

// Lays the steps end to end from zero and sets patternLength to their sum. Steps that are off get
// an entry too, so takeEvents can still report them as the current step.
void MIDIArpeggiator_Engine::buildSteps() {
    steps.giveAll();
    if (!pattern) return;
    ++buildCount;
    const MIDIArpeggiator_Data& p = *pattern;

    uint32_t e = baseStepTicks(p.tempo);
    // From 60000 ticks, rhythm 1 makes 40000 and rhythm 2 makes 90000.
    if (p.rhythm == 1)
        e = e * 2 / 3;
    else if (p.rhythm == 2)
        e = e * 3 / 2;
    // Gate and shuffle as stored, limited so that no length can turn
    // negative (a negative gate or a swing of more than a third of a step
    // would run steps or notes backwards).
    const uint32_t lengthPercent = static_cast<uint32_t>(p.noteLength) > 100u ? 100u : uint32_t(p.noteLength);
    const float gate = float(lengthPercent) / 100.0f;
    const int32_t shuffle = std::clamp(p.shuffle, -100, 100);
    // Shuffle 30 on 60000 ticks gives a swing of 6000: even steps last 66000 and odd ones 54000,
    // so a pair keeps its 120000.
    const int64_t swing = static_cast<int64_t>(float(shuffle) / 300.0f * float(e));
    const int64_t longStep = int64_t(e) + swing;
    const int64_t shortStep = int64_t(e) - swing;

    playedVelocity = p.playedVelocity;
    // When the played velocity counts, the stored one becomes an offset around 64. A stored 100
    // and a key struck at 80 give 36 + 80 = 116.
    const int32_t baseVelocity = p.velocity - (p.playedVelocity ? 64 : 0);

    uint32_t count = static_cast<uint32_t>(p.numSteps);
    // Zero becomes one step, and a negative number, being huge as unsigned, becomes the full
    // count.
    count = std::clamp<uint32_t>(count, 1, MIDIArpeggiator_Data::kStepCount);

    int64_t running = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MIDIArpeggiator_Step& s = p.steps[i];
        const bool last = i == count - 1;
        // An even step at the end has no odd partner to balance its swing, so it keeps the plain
        // length and the pattern's total stays a whole number of steps.
        const int64_t length = (i & 1) ? shortStep : (last ? int64_t(e) : longStep);
        StepPositionLI* entry = steps.insertNew(ticksTime(running));
        entry->index = static_cast<int32_t>(i);
        entry->stepLength = ticksTime(length);
        if (s.on) {
            // The last step is followed by the first, as the pattern loops. If the follower is
            // tied, the note runs 100 ticks into it, so its note-off is still pending when
            // playStepNote looks for it.
            const MIDIArpeggiator_Step& following = p.steps[last ? 0 : i + 1];
            entry->playing = 1;
            entry->noteLength = (following.on && following.tie)
                                    ? ticksTime(length + 100)
                                    : ticksTime(static_cast<int64_t>(float(length) * gate));
            entry->velocity = baseVelocity + (s.accent ? p.accent : 0);
            // A note selector outside -2..9 would pick outside the held notes.
            entry->note = std::clamp(s.note, -2, 9);
            entry->transpose = s.semitone + 12 * s.octave;
            entry->tie = s.tie;
        }
        running += length;
    }
    patternLength = ticksTime(running);
}

// The order matters: capturing may request a key sync, the wraps and restarts set up new timing,
// and note-offs go out before the step so that a repeated pitch is ended before it is struck
// again. The list returned is reused and cleared by the next call.
const TOOLS::MidiEventArray& MIDIArpeggiator_Engine::takeEvents(int32_t sample) {
    events.clear();
    if (captureDue) {
        captureNotes(events, sample, captureLow, captureHigh);
        captureDue = 0;
    }
    if (sample == hostWrapSample) hostWrap(sample);
    // After a stop this still runs while notes are waiting to be ended.
    if (isRunning() || !noteOffs.empty()) {
        if (isRunning() && sample == keySyncSample) keySyncRestart(sample);
        if (isRunning() && sample == patternEndSample) {
            if (oneShot) clearHeld();  // one pass per chord
            patternEnd();
        }
        if (flushNoteOffs) {
            while (NoteOffPositionLI* off = noteOffs.first) {
                events.append(0x80, static_cast<uint8_t>(off->note), 0);
                noteOffs.remove(off);
            }
            flushNoteOffs = 0;
        } else {
            while (noteOffs.cursor && sample == noteOffs.cursorSample) {
                NoteOffPositionLI* off = noteOffs.cursor;
                // The cursor has to leave the entry before it is unlinked and given back.
                moveCursorOn(noteOffs, off);
                events.append(0x80, static_cast<uint8_t>(off->note), 0);
                noteOffs.unlink(off);
                noteOffs.give(off);
            }
        }
        if (!isRunning()) {
            currentStep = -1;
        } else if (steps.cursor && sample == steps.cursorSample) {
            StepPositionLI* step = steps.cursor;
            moveCursorOn(steps, step);
            currentStep = step->index;
            if (heldCount != 0 && step->playing) {
                if (step->note != -2) {
                    // A step note of -1 draws one of 0 to 8, and -2 plays the whole chord.
                    const uint32_t n = step->note == -1 ? random() % 9 : static_cast<uint32_t>(step->note);
                    playStepNote(n, *step);
                } else {
                    for (int32_t n = 0; n < heldCount; ++n) playStepNote(static_cast<uint32_t>(n), *step);
                }
            }
        }
    } else {
        currentStep = -1;
    }
    return events;
}

void MIDIArpeggiator_Engine::playStepNote(uint32_t n, const StepPositionLI& step) {
    const uint32_t b = static_cast<uint32_t>(heldCount);
    // Needs at least one held note, which takeEvents checks; with none, the modulo would divide by
    // zero.
    uint32_t c = n % b;
    int32_t octave = 0;
    switch (mode) {
    case 0: break;
    case 1: octave = 12 * static_cast<int32_t>(n / b); break;
    case 2:
        // Three notes give 0 1 2 1 and start over, the turning points played once. With one note
        // the period would be 0, and with two it equals the plain modulo, so both skip this.
        if (b >= 3) {
            c = n % (2 * b - 2);
            if (c >= b) c = 2 * b - 2 - c;
        }
        break;
    case 3:
        // Here the turning points repeat: three notes give 0 1 2 2 1 0.
        c = n % (2 * b);
        if (c >= b) c = 2 * b - 1 - c;
        break;
    case 4:
        if (n >= b) c = b - 1;
        break;
    case 5:
        if (n >= b) c = 0;
        break;
    case 6:
        if (n >= b) c = random() % b;
        break;
    case 7:
        if (n >= b) return;
        break;
    case 8: octave = -12 * static_cast<int32_t>(n / b); break;
    default: c = 0; break;
    }
    // Mirrors the chosen index, so counting starts from the highest key; octave shifts are not
    // reversed.
    if (down) c = b - 1 - c;
    const HeldNote& held = heldArray[c];
    const int32_t note = octave + step.transpose + held.note;
    if (note < 0 || note > 127) return;
    const int32_t velocity = std::clamp(playedVelocity ? step.velocity + held.velocity : step.velocity, 0, 127);

    bool continued = false;
    // A pending note-off for the same pitch means that the note still sounds. It is removed and a
    // later one is set below.
    if (step.tie) {
        for (NoteOffPositionLI* off = noteOffs.first; off; off = off->next)
            if (off->note == note) {
                noteOffs.remove(off);
                continued = true;  // the sounding note simply goes on
                break;
            }
    }
    if (!continued) events.append(0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity));

    if (step.noteLength == BeatTickTime{}) {
        events.append(0x80, static_cast<uint8_t>(note), 0);
        return;
    }
    // Positions repeat with the pattern: with a length of 480000 ticks, a step at 420000 lasting
    // 60100 ends at 480100, which is stored as 100.
    BeatTickTime end = step.position + step.noteLength;
    if (end >= clock->loopEnd) end = end - clock->loopEnd;
    NoteOffPositionLI* off = noteOffs.insertNew(end);
    off->note = note;
    // The new note-off may be due before the one the cursor stands on.
    findCursor(noteOffs);
}

}  // namespace ZV
