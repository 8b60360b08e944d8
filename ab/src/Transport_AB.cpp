// Transports of the audio host.

#include "AB/Transport_AB.h"

namespace ZV::AB {

// The setters write plain fields and OR a bit into changeFlags, which none of them clears, so
// changes pile up until the reader resets it. MasterClock lets other threads ask for such changes:
// a request touches only atomics, and applyRequests replays it through the setters. Tempo goes
// first, then start, then stop.
Transport::~Transport() = default;

void Transport::setTempo(float t) {
    if (t == tempo) return;
    tempo = t;
    changeFlags |= kTempoChanged;
}

void Transport::setSignature(int32_t n, int32_t d) {
    if (n != numerator) numerator = n;
    if (d != denominator) denominator = d;
    changeFlags |= kSignatureChanged;
}

void Transport::start() {
    if (playing) return;
    playing = 1;
    changeFlags |= kPlayingChanged;
}

void Transport::stop(bool rewind) {
    if (playing) {
        playing = 0;
        changeFlags |= kPlayingChanged;
        if (!rewind) return;
    }
    // A transport that is already stopped gets here too, so stop(true) can still rewind after
    // stop(false). Playing at beat 9, a single stop(true) sets both bits, 0x4 | 0x10 = 0x14.
    if (rewind && (position.beats != 0 || position.ticks != 0)) {
        position = BeatTickTime{};
        changeFlags |= kPositionChanged;
    }
}

void Transport::setPosition(const BeatTickTime& t) {
    if (t.beats == position.beats && t.ticks == position.ticks) return;
    position = t;
    changeFlags |= kPositionChanged;
}

void Transport::setLooping(bool on) {
    if (uint8_t(on) == looping) return;
    looping = on ? 1 : 0;
    changeFlags |= kLoopingChanged;
}

// Assigns tempo directly because setTempo would leave kTempoChanged set on a new clock.
SyncedClock::SyncedClock(ITransportHost* h, float t) {
    tempo = t;
    host = h;
}

MasterClock::MasterClock(ITransportHost* h, float t) : SyncedClock(h, t), appliedTempo(t) {}

void MasterClock::requestTempo(float t) {
    const uint32_t flags = requestFlags.load(std::memory_order_acquire);
    // A waiting tempo takes precedence in the comparison. With 120 applied and 140 pending, a
    // request for 120 must replace the 140; compared with the applied 120 it would be dropped.
    const float current = (flags & kRequestTempo) ? pendingTempo.load(std::memory_order_relaxed)
                                                  : appliedTempo.load(std::memory_order_relaxed);
    if (t == current) return;
    pendingTempo.store(t, std::memory_order_relaxed);
    // The bit follows the value: this release pairs with the acquire in applyRequests, so whoever
    // sees the bit also sees the tempo.
    requestFlags.fetch_or(kRequestTempo, std::memory_order_release);
}

void MasterClock::requestStart() {
    requestFlags.fetch_and(~(kRequestStop | kRequestRewind), std::memory_order_relaxed);
    requestFlags.fetch_or(kRequestStart, std::memory_order_release);
}

void MasterClock::requestStop(bool rewind) {
    requestFlags.fetch_and(~kRequestStart, std::memory_order_relaxed);
    requestFlags.fetch_or(kRequestStop | (rewind ? kRequestRewind : 0), std::memory_order_release);
}

void MasterClock::applyRequests() {
    // Reading and clearing in one step keeps a request that arrives just afterwards for the next
    // call.
    const uint32_t flags = requestFlags.exchange(0, std::memory_order_acq_rel);
    if (flags & kRequestTempo) {
        setTempo(pendingTempo.load(std::memory_order_relaxed));
        appliedTempo.store(tempo, std::memory_order_relaxed);
    }
    if (flags & kRequestStart) start();
    if (flags & kRequestStop) stop((flags & kRequestRewind) != 0);
}

}  // namespace ZV::AB
