#pragma once
// The offline renderer: a Standard MIDI File played through the
// synthesizer's real note path into a WAV file.
//
//   MidiFile (musical time) --TempoMap--> sample positions --> per block, the
//   events of the block are the audio host's event list --> OrvAudio::render
//   hands each event at its sample to OrvMidi --> OrvMidi assigns voices and
//   starts them in OrvAudio --> the block's stereo output goes to the WAV.
//
// The renderer plays a program (the initial sound unless a program stream
// file is given), applied by the edit buffer through the engine's parameter
// updaters, with the MIDI preferences at their defaults, so that the same
// file always renders to the same bytes whatever the user's settings.
// It runs on one thread; the render thread is the caller's.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "AB/MidiEvent_AB.h"

namespace ZV::MEDIA {
class MidiFile;
}
class OrvAudio;
class OrvMidi;
class OrvProgram;

namespace OrvTools {

// Musical time to seconds through the tempo changes of a file; 120 beats
// per minute until the first tempo change.
class TempoMap {
public:
    explicit TempoMap(const ZV::MEDIA::MidiFile& file);
    double secondsAt(double beats) const;
    double tempoAt(double beats) const;

private:
    struct Segment {
        double beat, seconds, tempo;
    };
    std::vector<Segment> segments;
    const Segment& segmentAt(double beats) const;
};

struct ScheduledEvent {
    int64_t sample;
    ZV::AB::MidiEvent event;
};

// Every channel message of every track at its sample position, in time
// order (file order among events at the same sample), and the end of the
// music (the latest track end) in samples.
struct Schedule {
    std::vector<ScheduledEvent> events;
    int64_t endSample = 0;
};
Schedule scheduleFile(const ZV::MEDIA::MidiFile& file, double sampleRate);
// The frames a render of the schedule makes: the music and the tail.
int64_t renderFrames(const Schedule& schedule, double sampleRate, double tailSeconds);

// The instrument around the engine and its MIDI part, as far as an offline
// render needs it.
class OfflineSynth {
public:
    OfflineSynth(float sampleRate, int32_t voices, const OrvProgram* program);
    ~OfflineSynth();
    OfflineSynth(const OfflineSynth&) = delete;
    OfflineSynth& operator=(const OfflineSynth&) = delete;

    // Renders `frames` samples (at most kMaxBlock) with the given events,
    // whose `time` is the sample within the block.
    static constexpr int32_t kMaxBlock = 256;
    void renderBlock(const ZV::AB::MidiEvent* events, size_t count, float* left, float* right, int32_t frames);

    OrvAudio& audio();
    OrvMidi& midi();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

enum class SampleFormat { Float32, Pcm16 };

struct RenderStats {
    int64_t frames = 0;
    double seconds = 0.0;
    float peak = 0.0f;      // largest absolute sample
    double rms = 0.0;       // over both channels
    double wallSeconds = 0.0;
};

// Renders a schedule with `tailSeconds` after the end of the music; every
// block goes to `sink` (left, right, frames). `progress` is called with the
// fraction done after each block.
RenderStats renderSchedule(OfflineSynth& synth, const Schedule& schedule, double sampleRate, double tailSeconds,
                           const std::function<void(const float*, const float*, int32_t)>& sink,
                           const std::function<void(double)>& progress = {});

// A stereo WAV file written beside its final name and moved there by
// commit(); destroyed without commit it removes the partial file.
class WavFile {
public:
    WavFile();
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;
    // Writes the header for a known number of frames; false with `error` set
    // when the file cannot be created.
    bool create(const std::string& path, int64_t frames, uint32_t sampleRate, SampleFormat format, std::string& error);
    bool append(const float* left, const float* right, int32_t frames);
    bool commit(std::string& error);

private:
    struct State;
    std::unique_ptr<State> state;
};

// The whole command: arguments (without the program name), messages to
// `out` and `err`; the process exit code.
int runRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace OrvTools
