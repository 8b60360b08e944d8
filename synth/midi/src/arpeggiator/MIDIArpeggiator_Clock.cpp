// The pattern clock and the per-block timing of the arpeggiator engine.

#include <algorithm>

#include "arpeggiator/MIDIArpeggiator_Engine.h"

namespace ZV {

using AB::BeatTickTime;

// Turns each audio block into a stretch of pattern time and finds the samples at which that
// stretch breaks. process picks the driving transport, the host's or the engine's own clock, and
// splits its range at the transport loop. mapRange converts the first part to pattern time,
// advance moves the clock along it, and scheduleRange splits the result at the pattern end. The
// second part of a split waits as a sample number until hostWrap or patternEnd resumes there.
// sampleBase is the shared offset that ties all these partial ranges to samples of the block.
MIDIArpeggiator_Clock::MIDIArpeggiator_Clock(AB::ITransportHost* h, float t, MIDIArpeggiator_Engine& e)
    : SyncedClock(h, t), engine(e) {}

namespace {

// Subtracts whole loop lengths until t lies below `length` (one step here,
// however far the transport has run). A loop of no length leaves t alone.
int64_t wrapsBelow(const BeatTickTime& t, const BeatTickTime& length) {
    const int64_t len = AB::toTicks(length);
    const int64_t v = AB::toTicks(t);
    // A position of 9.5 beats in a loop of 4 gives 2, and the caller then steps back 8 beats to
    // 1.5.
    if (len <= 0 || v < len) return 0;
    return v / len;
}

// The beats a block of `frames` samples spans at `tempo`; none without a
// sample rate.
double blockBeats(float tempo, uint32_t frames, uint32_t rate) {
    // At tempo 120 and 48000 samples a second, 480 frames give 120 * 480 / (48000 * 60) = 0.02
    // beats.
    return rate == 0 ? 0.0 : double(tempo) * frames / (double(rate) * 60.0);
}

}  // namespace

BeatTickTimeRange MIDIArpeggiator_Clock::mapRange(const TransportRangeSplit& h) const {
    const BeatTickTimeRange& first = h.first;
    // Small rounding differences between the end of one range and the start of the next must not
    // count as a jump, since a jump cuts the sounding notes.
    const bool jump = !AB::closeTo(first.start, expectedHostPosition, MIDIArpeggiator_Engine::kJitterTicks);
    BeatTickTime s0 = first.start - origin;
    BeatTickTime e0 = first.end - origin;
    const float hostTempo = h.transport ? h.transport->tempo : tempo;
    // A transport without a tempo cannot be scaled against; play it 1:1.
    if (tempo != hostTempo && hostTempo > 0.0f) {
        // With the pattern at 60 and the host at 120, q is 0.5, so one host beat moves the pattern
        // half a beat.
        const double q = double(tempo) / double(hostTempo);
        if (jump) {
            s0 = AB::beatsToTime(AB::lengthInBeats(s0) * q);
            e0 = AB::beatsToTime(AB::lengthInBeats(e0) * q);
        } else {
            // While the host runs on without a jump, only the length is scaled. Scaling the
            // absolute position instead would move the pattern whenever either tempo changed.
            s0 = nextPosition;
            e0 = nextPosition + AB::beatsToTime(AB::lengthInBeats(first.end - first.start) * q);
        }
    }
    // Positions before the origin are negative and are passed on unwrapped.
    if (s0.beats >= 0) {
        if (looping) {
            const BeatTickTime length = loopEnd - loopStart;
            const int64_t k = wrapsBelow(s0, length);
            if (k > 0) {
                const BeatTickTime back = AB::ticksToTime(k * AB::toTicks(length));
                s0 = s0 - back;
                e0 = e0 - back;
            }
        }
        // Taking over the exact value lets advance find position equal to r.start and use r.end as
        // it stands, so small errors do not add up from block to block.
        if (!jump && AB::closeTo(s0, nextPosition, MIDIArpeggiator_Engine::kJitterTicks)) s0 = nextPosition;
    }
    return BeatTickTimeRange::make(s0, e0, first.frames);
}

void MIDIArpeggiator_Clock::advance(const BeatTickTimeRange& r) {
    blockFrames = r.frames;
    if (!playing) {
        // Starting also asks for a flush, so note-offs still pending from before do not wait for a
        // position on the new time line.
        engine.flushNoteOffs = 1;
        position = r.start;
        __atomic_store_n(&playing, uint8_t(1), __ATOMIC_RELAXED);
        changeFlags |= kPlayingChanged;
    } else if (AB::closeTo(r.start, nextPosition, MIDIArpeggiator_Engine::kJitterTicks)) {
        position = nextPosition;
    } else {
        engine.flushNoteOffs = 1;  // a jump: what sounds now would end at the wrong time
        position = r.start;
    }
    const uint32_t rate = host ? host->getSampleRate() : 0;
    // Equal starts keep the end that mapRange worked out. Without a sample rate the length of the
    // range is kept; otherwise the length comes from the clock's own tempo.
    if (position == r.start || rate == 0)
        blockEnd = position == r.start ? r.end : position + (r.end - r.start);
    else
        blockEnd = position + AB::beatsToTime(blockBeats(tempo, r.frames, rate));
    nextPosition = blockEnd;
    // The test is strict, so an end exactly on the loop end stays there; scheduleRange turns that
    // case into zero. With a loop from 0 to 4 beats, an end of 4.5 becomes 0.5.
    if (looping && loopStart <= position && position < loopEnd && nextPosition > loopEnd) {
        const BeatTickTime length = loopEnd - loopStart;
        const int64_t len = AB::toTicks(length);
        if (len > 0) {
            const int64_t over = AB::toTicks(nextPosition - loopEnd);
            // Back by whole loop lengths until not beyond the loop end.
            const int64_t k = (over + len - 1) / len;
            nextPosition = nextPosition - AB::ticksToTime(k * len);
        }
    }
}

// --- block timing of the engine ---------------------------------------------------------

void MIDIArpeggiator_Engine::process(AB::Transport& t, uint32_t frames) {
    sampleBase = 0;
    // Due samples of the previous block no longer mean anything.
    hostWrapSample = -1;
    patternEndSample = -1;
    keySyncSample = -1;
    steps.clearCursor();
    noteOffs.clearCursor();
    if (!pattern) return;

    // Read before anything can start or stop the clock, because applyPatternSettings compares the
    // old state with the new one.
    const bool wasRunning = isRunning();
    AB::Transport* driving = nullptr;
    if (t.playing) {
        // A playing transport with an empty block has no range to map, so the arpeggiator stops
        // instead of working with a zero length.
        if (t.blockFrames == 0) {
            if (wasRunning) stop();
            return;
        }
        blockRange = BeatTickTimeRange::make(t.position, t.blockEnd, t.blockFrames);
        driving = &t;
    } else if (ownTempoMode && pattern->on && frames != 0) {
        const uint32_t rate = host ? host->getSampleRate() : 0;
        // The own clock continues from the end of the last range, whichever transport drove it, so
        // a stopping host does not throw the pattern back.
        const BeatTickTime end = blockRange.end + AB::beatsToTime(blockBeats(t.tempo, frames, rate));
        ownClock->tempo = t.tempo;
        ownClock->numerator = t.numerator;
        ownClock->denominator = t.denominator;
        ownClock->looping = 0;
        if (!ownClock->playing) {
            // Starts where the last block ended, so that starting is no jump.
            ownClock->playing = 1;
            ownClock->position = blockRange.end;
            ownClock->nextPosition = blockRange.end;
        }
        ownClock->advance(BeatTickTimeRange::make(blockRange.end, end, frames));
        blockRange = BeatTickTimeRange::make(ownClock->position, ownClock->blockEnd, ownClock->blockFrames);
        driving = ownClock.get();
    } else {
        if (wasRunning) stop();
        return;
    }
    // Binding comes first because applyPatternSettings reads the transport through hostSplit.
    // Settings come before advanceClock, which does nothing unless they have started the clock.
    hostSplit.bind(driving);
    applyPatternSettings(wasRunning);
    hostSplit.split(blockRange);
    advanceClock();
    afterHostSplit();
}

void MIDIArpeggiator_Engine::afterHostSplit() {
    AB::Transport& driving = *hostSplit.transport;
    // This runs after advanceClock, because mapRange has to compare the new range with the
    // position expected from the previous one. After an end exactly on the host's loop end, the
    // next range is expected at the loop start.
    if (hostSplit.wrapped) {
        hostWrapSample = sampleBase + static_cast<int32_t>(hostSplit.first.frames);
    } else {
        hostWrapSample = -1;
        clock->expectedHostPosition =
            (driving.looping && hostSplit.first.end == driving.loopEnd) ? driving.loopStart : hostSplit.first.end;
    }
}

void MIDIArpeggiator_Engine::advanceClock() {
    if (!isRunning()) return;
    // A pattern length changed by buildSteps reaches the clock here, before mapRange wraps against
    // it.
    clock->loopEnd = patternLength;
    const BeatTickTimeRange r = clock->mapRange(hostSplit);
    clock->advance(r);
    scheduleRange();
}

int32_t MIDIArpeggiator_Engine::scheduleRange() {
    const BeatTickTimeRange range =
        isRunning() ? BeatTickTimeRange::make(clock->position, clock->blockEnd, clock->blockFrames) : BeatTickTimeRange{};
    patternSplit.split(range);
    if (patternSplit.wrapped) {
        patternEndSample = sampleBase + static_cast<int32_t>(patternSplit.first.frames);
    } else {
        patternEndSample = -1;
        // An end on the pattern's last tick means that the next block begins at zero; left at
        // loopEnd, the next start would look like a jump.
        clock->nextPosition = patternSplit.first.end == clock->loopEnd ? BeatTickTime{} : patternSplit.first.end;
    }
    currentRange = patternSplit.first;
    findCursor(noteOffs);
    findCursor(steps);
    return steps.cursorSample;
}

int32_t MIDIArpeggiator_Engine::samplePosition(const BeatTickTime& t) const {
    int64_t offset = nearestFrames(AB::lengthInBeats(t - currentRange.start), currentRange.samplesPerBeat);
    // Rounding can land one past the last frame: in a range of 64 frames, an offset of 64 becomes
    // 63, so the event still falls inside this range.
    if (currentRange.frames != 0 && offset >= int64_t(currentRange.frames)) offset = currentRange.frames - 1;
    if (offset < 0) offset = 0;
    return sampleBase + static_cast<int32_t>(offset);
}

void MIDIArpeggiator_Engine::hostWrap(int32_t sample) {
    sampleBase = sample;
    // Copied out first, because split writes its result into the same object.
    const BeatTickTimeRange rest = hostSplit.second;
    hostSplit.split(rest);
    advanceClock();
    afterHostSplit();
}

void MIDIArpeggiator_Engine::keySyncRestart(int32_t sample) {
    const BeatTickTimeRange& first = hostSplit.first;
    // The transport time of this sample (the range's start when the range
    // has no length to measure by).
    clock->origin = first.samplesPerBeat > 0.0
                        ? first.start + AB::beatsToTime(double(sample - sampleBase) / first.samplesPerBeat)
                        : first.start;
    steps.clearCursor();
    noteOffs.clearCursor();
    BeatTickTimeRange before;
    if (first.start < clock->origin && clock->origin < first.end && hostSplit.splitAt(clock->origin, before))
        sampleBase += static_cast<int32_t>(before.frames);
    // The pattern restarts at zero, so zero is set as the expected position. advance then sees no
    // jump, which is why the flush of the old notes is asked for separately below.
    clock->nextPosition = BeatTickTime{};
    clock->advance(clock->mapRange(hostSplit));
    flushNoteOffs = 1;
    clock->position = BeatTickTime{};
    scheduleRange();
    keySyncSample = -1;
}

void MIDIArpeggiator_Engine::patternEnd() {
    sampleBase += static_cast<int32_t>(patternSplit.first.frames);
    // Expecting zero makes the rest of the range a continuation and not a jump, so notes held
    // across the pattern end go on sounding.
    clock->nextPosition = BeatTickTime{};
    const BeatTickTimeRange rest = patternSplit.second;
    clock->advance(rest);
    scheduleRange();
}

}  // namespace ZV
