// Tempo map, event schedule, the block loop and the WAV file of the offline
// renderer.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "MEDIA/MidiFile_MEDIA.h"
#include "OfflineRender_TOOLS.h"
#include "System/MemoryStream_GP.h"
#include "System/Stream_GP.h"

namespace OrvTools {

// --- tempo map -------------------------------------------------------------------

TempoMap::TempoMap(const ZV::MEDIA::MidiFile& file) {
    std::vector<const ZV::MEDIA::MeterEvent*> changes;
    // Tempos become divisors in the conversion to seconds, so zero, negative and non-finite ones
    // are left out.
    for (const auto& m : file.meterEvents)
        if (m.tempo > 0.0f && std::isfinite(m.tempo)) changes.push_back(&m);
    // A format 1 file keeps its tempo changes in the first track, but any
    // track may carry one: all of them, in time order.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto* a, const auto* b) { return a->time.value < b->time.value; });
    // There is a segment from the start, so back() below and front() in segmentAt have something
    // to return even for a file without tempo changes.
    segments.push_back({0.0, 0.0, 120.0});
    for (const auto* m : changes) {
        Segment& last = segments.back();
        const double beat = m->time.value;
        // A change at beat 0 also comes here and replaces the initial 120.
        if (beat <= last.beat) {
            last.tempo = m->tempo;  // a later change at the same instant wins
            continue;
        }
        // Each segment stores the seconds elapsed at its start, so a lookup needs a single
        // segment. With 120 until beat 2 and 60 after it, the second segment starts at 1 second
        // and beat 3 falls at 2 seconds.
        const double seconds = last.seconds + (beat - last.beat) * 60.0 / last.tempo;
        segments.push_back({beat, seconds, m->tempo});
    }
}

// The segment in force at `beats`: the last one starting at or before it,
// the first for times before the start.
const TempoMap::Segment& TempoMap::segmentAt(double beats) const {
    // Finds the first segment that starts after the time, so the one before it is in force. A time
    // exactly on a change belongs to the new tempo.
    auto it = std::upper_bound(segments.begin(), segments.end(), beats,
                               [](double b, const Segment& s) { return b < s.beat; });
    return it == segments.begin() ? segments.front() : *(it - 1);
}

double TempoMap::secondsAt(double beats) const {
    const Segment& s = segmentAt(beats);
    return s.seconds + (beats - s.beat) * 60.0 / s.tempo;
}

double TempoMap::tempoAt(double beats) const { return segmentAt(beats).tempo; }

// --- schedule --------------------------------------------------------------------------

Schedule scheduleFile(const ZV::MEDIA::MidiFile& file, double sampleRate) {
    const TempoMap tempo(file);
    // Positions are rounded from the absolute time and not summed from differences, so rounding
    // errors do not build up. At 48000 samples per second and tempo 120, beat 1 is sample 24000.
    auto toSample = [&](double beats) { return static_cast<int64_t>(std::llround(tempo.secondsAt(beats) * sampleRate)); };
    Schedule out;
    for (const auto& track : file.tracks) {
        for (const auto& e : track->events()) out.events.push_back({toSample(e.time.value), e.event});
        out.endSample = std::max(out.endSample, toSample(track->endTime.value));
    }
    // Tracks were appended one after another, so the list has to be merged by time. The sort must
    // be stable: at an equal sample a note-off and the next note-on of a track would otherwise be
    // able to change places.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.sample < b.sample; });
    // Relies on the sort above, which puts the latest event at the back.
    if (!out.events.empty()) out.endSample = std::max(out.endSample, out.events.back().sample);
    return out;
}

int64_t renderFrames(const Schedule& schedule, double sampleRate, double tailSeconds) {
    // renderSchedule takes its length from here too, so the frame count that WavFile::create needs
    // can be known before rendering.
    return schedule.endSample + static_cast<int64_t>(std::llround(tailSeconds * sampleRate));
}

// --- block loop ------------------------------------------------------------------------

RenderStats renderSchedule(OfflineSynth& synth, const Schedule& schedule, double sampleRate, double tailSeconds,
                           const std::function<void(const float*, const float*, int32_t)>& sink,
                           const std::function<void(double)>& progress) {
    RenderStats stats;
    const int64_t total = renderFrames(schedule, sampleRate, tailSeconds);
    stats.frames = total;
    stats.seconds = static_cast<double>(total) / sampleRate;

    float left[OfflineSynth::kMaxBlock], right[OfflineSynth::kMaxBlock];
    // However many events share a block, all of them go into its list.
    std::vector<ZV::AB::MidiEvent> blockEvents;
    size_t next = 0;
    double squares = 0.0;
    float peak = 0.0f;
    int64_t pos = 0;
    while (pos < total) {
        // The last block may be short: 600 frames are rendered as 256, 256 and 88.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(OfflineSynth::kMaxBlock, total - pos));
        blockEvents.clear();
        // next carries over from block to block, which works because the events are sorted. An
        // event at sample 256 is not in the first block but opens the second at time 0.
        while (next < schedule.events.size() && schedule.events[next].sample < pos + frames) {
            ZV::AB::MidiEvent e = schedule.events[next].event;
            // The engine expects the position within the block: sample 300 in the block that
            // starts at 256 becomes 44.
            e.time = static_cast<int32_t>(schedule.events[next].sample - pos);
            blockEvents.push_back(e);
            ++next;
        }
        synth.renderBlock(blockEvents.data(), blockEvents.size(), left, right, frames);
        for (int32_t i = 0; i < frames; ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            // Summed in double, since a long render adds millions of small squares that a float
            // total would begin to lose.
            squares += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        }
        if (sink) sink(left, right, frames);
        pos += frames;
        if (progress) progress(static_cast<double>(pos) / static_cast<double>(total));
    }
    stats.peak = peak;
    // Two channels give twice as many samples as frames; an empty render skips the division by
    // zero.
    stats.rms = total > 0 ? std::sqrt(squares / (2.0 * static_cast<double>(total))) : 0.0;
    return stats;
}

// --- WAV file --------------------------------------------------------------------------

struct WavFile::State {
    std::filesystem::path finalPath, tempPath;
    std::ofstream file;
    SampleFormat format = SampleFormat::Float32;
    // Set once the rename has succeeded; until then the destructor treats the temporary file as
    // unfinished and removes it.
    bool committed = false;
    ZV::GP::MemoryStream block;
};

WavFile::WavFile() = default;

WavFile::~WavFile() {
    if (state && !state->committed) {
        // The file is closed first because some platforms refuse to remove an open one. The
        // error_code form of remove keeps a failure from throwing out of the destructor.
        state->file.close();
        std::error_code ec;
        std::filesystem::remove(state->tempPath, ec);
    }
}

bool WavFile::create(const std::string& path, int64_t frames, uint32_t sampleRate, SampleFormat format,
                     std::string& error) {
    state = std::make_unique<State>();
    state->finalPath = path;
    // In the same directory as the result, so the move in commit is a rename and not a copy
    // between file systems.
    state->tempPath = path + ".part";
    state->format = format;
    const uint16_t bytesPerSample = format == SampleFormat::Float32 ? 4 : 2;
    // Widened before multiplying, so a long render cannot wrap around before the size check below.
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * 2u * bytesPerSample;
    const bool isFloat = format == SampleFormat::Float32;
    const uint32_t fmtSize = isFloat ? 18 : 16;
    // Counts what follows the first 8 bytes of the file: 36 bytes plus the data for PCM, 50 plus
    // the data for float, which has a longer format chunk and a fact chunk. 1000 PCM frames give
    // 4036.
    const uint64_t riffSize = 4 + (8 + fmtSize) + (isFloat ? 12 : 0) + 8 + dataBytes;
    if (riffSize > 0xFFFFFFFFull) {
        error = "the result would exceed the 4 GB limit of a WAV file";
        return false;
    }

    state->file.open(state->tempPath, std::ios::binary | std::ios::trunc);
    if (!state->file) {
        error = "cannot create " + state->tempPath.string();
        return false;
    }
    // The header, field by field in little-endian order.
    ZV::GP::MemoryStream h;
    h.memoryStorage().open(ZV::GP::IStorage::ModeReadWrite, 0, 64);
    h.writeBytes("RIFF", 4);
    h.writeUInt32(static_cast<uint32_t>(riffSize));
    h.writeBytes("WAVEfmt ", 8);
    h.writeUInt32(fmtSize);
    h.writeUInt16(isFloat ? 3 : 1);  // IEEE float or PCM
    h.writeUInt16(2);
    h.writeUInt32(sampleRate);
    h.writeUInt32(sampleRate * 2u * bytesPerSample);
    h.writeUInt16(static_cast<uint16_t>(2 * bytesPerSample));
    h.writeUInt16(static_cast<uint16_t>(8 * bytesPerSample));
    if (isFloat) {
        h.writeUInt16(0);  // no extension
        h.writeBytes("fact", 4);
        h.writeUInt32(4);
        // The fact chunk counts frames, not single samples of both channels.
        h.writeUInt32(static_cast<uint32_t>(frames));
    }
    h.writeBytes("data", 4);
    h.writeUInt32(static_cast<uint32_t>(dataBytes));
    const auto& storage = h.memoryStorage();
    // The write position is the length of the header: 44 bytes for PCM, 58 for float.
    state->file.write(reinterpret_cast<const char*>(storage.data()), static_cast<std::streamsize>(storage.tell64()));
    // Two channels of 4 bytes make 8 bytes a frame, so this is the size of a full float block.
    state->block.memoryStorage().open(ZV::GP::IStorage::ModeReadWrite, 0, OfflineSynth::kMaxBlock * 8);
    if (!state->file) {
        error = "cannot write " + state->tempPath.string();
        return false;
    }
    return true;
}

bool WavFile::append(const float* left, const float* right, int32_t frames) {
    if (!state || !state->file) return false;
    ZV::GP::MemoryStream& b = state->block;
    // Rewinds the shared buffer, so that tell64 below gives the bytes of this call alone and none
    // from an earlier, longer block.
    b.memoryStorage().seek64(0, ZV::GP::IStorage::SeekBegin);
    for (int32_t i = 0; i < frames; ++i) {
        for (float v : {left[i], right[i]}) {
            if (state->format == SampleFormat::Float32) {
                // Float samples go out bit for bit, so peaks above 1.0 are kept.
                b.writeUInt32(std::bit_cast<uint32_t>(v));
            } else {
                // Without the clamp a sample of 1.5 would give 49150, which does not fit 16 bits.
                // Full scale is 32767 in both directions.
                const float c = std::clamp(v, -1.0f, 1.0f);
                b.writeUInt16(static_cast<uint16_t>(static_cast<int16_t>(std::lrint(c * 32767.0f))));
            }
        }
    }
    state->file.write(reinterpret_cast<const char*>(b.memoryStorage().data()),
                      static_cast<std::streamsize>(b.memoryStorage().tell64()));
    return static_cast<bool>(state->file);
}

bool WavFile::commit(std::string& error) {
    if (!state) return false;
    // Forces buffered data out before the stream is tested, so that a full disk is noticed before
    // the file gets its final name.
    state->file.flush();
    const bool written = static_cast<bool>(state->file);
    state->file.close();
    if (!written || state->file.fail()) {
        error = "cannot write " + state->tempPath.string();
        return false;
    }
    std::error_code ec;
    // If the move fails, committed stays false and the destructor removes the temporary file.
    std::filesystem::rename(state->tempPath, state->finalPath, ec);
    if (ec) {
        error = "cannot move the result to " + state->finalPath.string() + ": " + ec.message();
        return false;
    }
    state->committed = true;
    return true;
}

}  // namespace OrvTools
