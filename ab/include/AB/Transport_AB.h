#pragma once
// Musical transports of the audio host.
//
// A Transport says which span of musical time the current audio block
// covers: `position` up to `blockEnd` in `blockFrames` samples, at `tempo`
// beats per minute, optionally looping between `loopStart` and `loopEnd`.
// The host's master transport is a MasterClock; the arpeggiator runs clocks
// of its own on the same base (SyncedClock).
//
// Threads: the fields belong to the audio thread, which advances the
// transport once per block and reads it without locking. Other threads
// never write them: they post requests to the MasterClock (tempo, start,
// stop), which the audio thread applies at its next block start.
//
// This is the part of the host that the instrument's MIDI side needs; the
// host's own block loop and MIDI clock output build on it.

#include <atomic>
#include <cstdint>

#include "AB/MidiEvent_AB.h"

namespace ZV::AB {

class Transport;

// The audio host as its transports and the arpeggiator see it.
class ITransportHost {
public:
    virtual ~ITransportHost() = default;
    virtual uint32_t getSampleRate() const = 0;
    // The host's master transport (never null while the host lives).
    virtual Transport* getTransport() = 0;
};

class Transport {
public:
    // Bits of changeFlags.
    static constexpr uint32_t kTempoChanged = 0x1;
    static constexpr uint32_t kSignatureChanged = 0x2;
    static constexpr uint32_t kPlayingChanged = 0x4;
    static constexpr uint32_t kLoopingChanged = 0x8;
    static constexpr uint32_t kPositionChanged = 0x10;

    virtual ~Transport();
    // Called when the host has moved the transport on; nothing by default.
    virtual void update() {}

    void setTempo(float t);
    void setSignature(int32_t numerator, int32_t denominator);
    void start();
    void stop(bool rewind);
    void setPosition(const BeatTickTime& t);
    void setLooping(bool on);
    void setLoopStart(const BeatTickTime& t) { loopStart = t; }
    void setLoopEnd(const BeatTickTime& t) { loopEnd = t; }

    float tempo = 120.0f;
    int32_t numerator = 4;
    int32_t denominator = 4;
    uint8_t playing = 0;
    uint8_t looping = 0;
    BeatTickTime position;
    BeatTickTime loopStart;
    BeatTickTime loopEnd;
    BeatTickTime blockEnd;
    uint32_t blockFrames = 0;
    ITransportHost* host = nullptr;
    BeatTickTime nextPosition;
    uint32_t changeFlags = 0;
};

// A transport that runs at its own tempo: 4/4, stopped, at position zero.
class SyncedClock : public Transport {
public:
    SyncedClock(ITransportHost* host, float tempo);
};

// The host's master transport. Tempo, start and stop arrive as requests from
// any thread and take effect when the audio thread calls applyRequests.
class MasterClock : public SyncedClock {
public:
    explicit MasterClock(ITransportHost* host, float tempo = 120.0f);

    void requestTempo(float t);
    void requestStart();
    void requestStop(bool rewind);

    // Audio thread, at a block start: applies and clears the requests.
    void applyRequests();

    // The tempo last applied, safe to read from any thread.
    float currentTempo() const { return appliedTempo.load(std::memory_order_relaxed); }

    // What is pending (for the host's own use and for tests).
    bool tempoRequested() const { return requestFlags.load(std::memory_order_acquire) & kRequestTempo; }
    float requestedTempo() const { return pendingTempo.load(std::memory_order_relaxed); }
    bool startRequested() const { return requestFlags.load(std::memory_order_acquire) & kRequestStart; }
    bool stopRequested() const { return requestFlags.load(std::memory_order_acquire) & kRequestStop; }
    bool rewindRequested() const { return requestFlags.load(std::memory_order_acquire) & kRequestRewind; }

private:
    static constexpr uint32_t kRequestTempo = 0x1;
    static constexpr uint32_t kRequestStart = 0x2;
    static constexpr uint32_t kRequestStop = 0x4;
    static constexpr uint32_t kRequestRewind = 0x8;

    std::atomic<uint32_t> requestFlags{0};
    std::atomic<float> pendingTempo{0.0f};
    // The tempo the audio thread last applied, readable from other threads.
    std::atomic<float> appliedTempo{0.0f};
};

}  // namespace ZV::AB
