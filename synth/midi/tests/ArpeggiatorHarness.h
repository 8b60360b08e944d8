#pragma once
// A host, a transport it drives block by block, and a player that runs an
// arpeggiator over a span of samples and records what comes out, with
// absolute sample times.

#include <cmath>
#include <cstdint>
#include <vector>

#include "AB/BeatTickTimeMath_AB.h"
#include "AB/Transport_AB.h"
#include "arpeggiator/MIDIArpeggiator.h"

namespace arptest {

struct Note {
    int64_t sample;
    uint8_t status;
    uint8_t note;
    uint8_t velocity;
    friend bool operator==(const Note&, const Note&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << n.sample << " " << std::hex << int(n.status) << std::dec << " " << int(n.note) << " "
              << int(n.velocity) << "}";
}

// The audio host: a sample rate and the master transport, which it moves on
// by one block at a time as a host does (looping when asked).
class TestHost : public ZV::AB::ITransportHost {
public:
    explicit TestHost(uint32_t rate = 44100) : sampleRate(rate), clock(this, 120.0f) {}
    uint32_t getSampleRate() const override { return sampleRate; }
    ZV::AB::Transport* getTransport() override { return &clock; }

    // Sets up the transport's range for the next block of `frames`. Times
    // come from the sample count, as a host counts them, so that rounding
    // never accumulates; a loop maps them back into the loop.
    void beginBlock(uint32_t frames) {
        clock.applyRequests();
        if (!clock.playing) return;
        const int64_t startTicks = ticksAt(played);
        const int64_t endTicks = ticksAt(played + frames);
        const int64_t from = looped(startTicks);
        clock.position = ZV::AB::ticksToTime(from);
        clock.blockEnd = ZV::AB::ticksToTime(from + (endTicks - startTicks));
        clock.blockFrames = frames;
        played += frames;
    }
    void play() { clock.playing = 1; }
    void loop(int32_t startBeat, int32_t endBeat) {
        clock.looping = 1;
        clock.loopStart = ZV::AB::beatTickTime(startBeat, 0);
        clock.loopEnd = ZV::AB::beatTickTime(endBeat, 0);
    }

    int64_t ticksAt(int64_t samples) const {
        return static_cast<int64_t>(
            std::nearbyint(double(samples) * clock.tempo * ZV::AB::kTicksPerBeat / (60.0 * sampleRate)));
    }
    int64_t looped(int64_t ticks) const {
        if (!clock.looping) return ticks;
        const int64_t start = ZV::AB::toTicks(clock.loopStart), end = ZV::AB::toTicks(clock.loopEnd);
        if (ticks < end || end <= start) return ticks;
        return start + (ticks - start) % (end - start);
    }

    uint32_t sampleRate;
    ZV::AB::MasterClock clock;
    int64_t played = 0;
};

// An input event at an absolute sample.
struct Input {
    int64_t sample;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

class Player {
public:
    Player(ZV::MIDIArpeggiator& a, TestHost& h) : arp(a), host(h) {}

    // Runs `total` samples in blocks of `block`, feeding `inputs` at their
    // samples; returns every arpeggiator output and records which inputs
    // the arpeggiator took.
    std::vector<Note> run(int64_t total, uint32_t block, const std::vector<Input>& inputs = {}) {
        std::vector<Note> out;
        size_t nextInput = 0;
        for (int64_t blockStart = 0; blockStart < total; blockStart += block) {
            const uint32_t frames = static_cast<uint32_t>(std::min<int64_t>(block, total - blockStart));
            host.beginBlock(frames);
            arp.processBlock(frames);
            for (uint32_t i = 0; i < frames; ++i) {
                const int64_t at = now + blockStart + i;
                while (nextInput < inputs.size() && inputs[nextInput].sample == at) {
                    const Input& in = inputs[nextInput++];
                    taken.push_back(arp.handleEvent(
                        ZV::AB::MidiEvent::shortMessage(int32_t(i), in.status, in.data1, in.data2), 2));
                }
                const ZV::TOOLS::MidiEventArray& events = arp.takeEvents(int32_t(i));
                for (uint32_t k = 0; k < events.size(); ++k)
                    out.push_back({at, events[k].midi.status, events[k].midi.data1, events[k].midi.data2});
            }
        }
        now += total;
        return out;
    }

    std::vector<int32_t> taken;
    int64_t now = 0;

private:
    ZV::MIDIArpeggiator& arp;
    TestHost& host;
};

inline std::vector<Note> only(const std::vector<Note>& all, uint8_t status) {
    std::vector<Note> out;
    for (const Note& n : all)
        if (n.status == status) out.push_back(n);
    return out;
}

inline std::vector<int32_t> pitches(const std::vector<Note>& notes) {
    std::vector<int32_t> out;
    for (const Note& n : notes) out.push_back(n.note);
    return out;
}

}  // namespace arptest
