// The offline renderer end to end: MIDI file -> OrvMidi -> OrvAudio -> WAV.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "AutomationMap.h"
#include "MEDIA/MidiFile_MEDIA.h"
#include "OfflineRender_TOOLS.h"
#include "OrvAudio.h"
#include "System/MemoryStream_GP.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A format 1 file of division 480: a conductor track with the tempo changes
// (beat, bpm) and one track of notes (beat, key, length in beats).
struct Note {
    double beat;
    int key;
    double length;
};
// Events are gathered at absolute ticks and become delta times only in chunk, so the two lists
// need not be sorted. Without tempos the conductor track holds just its end event.
Bytes midiFile(const std::vector<std::pair<double, double>>& tempos, const std::vector<Note>& notes) {
    // A variable-length quantity: seven bits per byte, highest group first, with the top bit set
    // on every byte but the last. 480 becomes 83 60, and 0 is a single zero byte.
    auto quantity = [](uint32_t v) {
        Bytes out{static_cast<uint8_t>(v & 0x7F)};
        while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
        return out;
    };
    auto chunk = [&](std::vector<std::pair<uint32_t, Bytes>> events) {
        // The sort is stable, so events on one tick keep their insertion order. When a key is
        // repeated back to back and the notes are listed in order, the first note's off stays
        // before the second note's on.
        std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
        Bytes body;
        uint32_t now = 0;
        for (auto& [tick, data] : events) {
            Bytes q = quantity(tick - now);
            body.insert(body.end(), q.begin(), q.end());
            body.insert(body.end(), data.begin(), data.end());
            now = tick;
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        Bytes out{'M', 'T', 'r', 'k', 0, 0, 0, 0};
        const uint32_t n = static_cast<uint32_t>(body.size());
        // Fills in the length left as zeros above, highest byte first. It counts the body only,
        // without the eight bytes of the chunk header.
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    auto tick = [](double beat) { return static_cast<uint32_t>(std::lround(beat * 480)); };
    std::vector<std::pair<uint32_t, Bytes>> conductor, track;
    for (auto [beat, bpm] : tempos) {
        // The tempo event holds microseconds per beat in three bytes: 120 BPM is 500000, or 07 A1
        // 20. A tempo below about 3.6 BPM would not fit.
        const uint32_t us = static_cast<uint32_t>(std::lround(60000000.0 / bpm));
        conductor.push_back({tick(beat), Bytes{0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16),
                                               static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)}});
    }
    for (const Note& n : notes) {
        track.push_back({tick(n.beat), Bytes{0x90, static_cast<uint8_t>(n.key), 100}});
        track.push_back({tick(n.beat + n.length), Bytes{0x80, static_cast<uint8_t>(n.key), 0}});
    }
    // Format 1, two tracks, division 01 E0 = 480, which has to match the factor in tick.
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    for (const Bytes& c : {chunk(conductor), chunk(track)}) out.insert(out.end(), c.begin(), c.end());
    return out;
}

void parse(const Bytes& bytes, ZV::MEDIA::MidiFile& f) {
    ZV::GP::MemoryStream s;
    Bytes copy = bytes;
    // The stream works on the copy's memory, so copy has to live until read has returned.
    s.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, copy.data(), copy.size());
    EXPECT_TRUE(f.read(s));
}

struct Rendered {
    std::vector<float> left;
    // Sampled once per delivered block, so a voice that starts and ends inside one block is not
    // counted.
    int32_t maxVoices = 0;
    int32_t endVoices = 0;  // voices still sounding after the last block
};

// Follows the command's path without the WAV file. The null program selects the initial sound, on
// which the pitch checks rest. A test that expects endVoices to be 0 needs a tail longer than the
// sound's release.
Rendered render(const Bytes& bytes, double rate, int32_t voices = 16, double tail = 0.5) {
    ZV::MEDIA::MidiFile file;
    parse(bytes, file);
    const OrvTools::Schedule schedule = OrvTools::scheduleFile(file, rate);
    OrvTools::OfflineSynth synth(static_cast<float>(rate), voices, nullptr);
    Rendered r;
    OrvTools::renderSchedule(synth, schedule, rate, tail, [&](const float* l, const float*, int32_t n) {
        r.left.insert(r.left.end(), l, l + n);
        r.maxVoices = std::max(r.maxVoices, synth.audio().activeVoices);
    });
    r.endVoices = synth.audio().activeVoices;
    return r;
}

// One bin of a Fourier transform at a freely chosen frequency, divided by count so that window
// lengths compare. x must hold from + count samples; this is not checked here.
double magnitudeAt(const std::vector<float>& x, size_t from, size_t count, double hz, double rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(a);
        im -= x[from + i] * std::sin(a);
    }
    return std::hypot(re, im) / static_cast<double>(count);
}

// The strongest frequency between lo and hi Hz.
double peakFrequency(const std::vector<float>& x, size_t from, size_t count, double rate, double lo, double hi) {
    // Silence never beats 0, so the answer is then 0 Hz, which fails the pitch checks.
    double best = 0, bestHz = 0;
    // The step is much finer than the 5.4 Hz bin spacing of 8192 samples at 44100 Hz, so the top
    // of the peak is found closely enough for a tolerance of 0.5 Hz.
    for (double hz = lo; hz <= hi; hz += 0.25) {
        const double m = magnitudeAt(x, from, count, hz, rate);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    return bestHz;
}

// Compares with exact zero, so the output before a note must be truly silent, not just quiet.
// Without any sound the answer is the size, one past the last index.
size_t firstSound(const std::vector<float>& x) {
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f) return i;
    return x.size();
}

// Call it only from inside a running test, because current_test_info is null elsewhere. Files from
// an earlier run stay in the folder.
fs::path tempDir() {
    const char* base = std::getenv("ORV_TEST_TMP");
    // One folder per test: CTest runs the tests side by side.
    fs::path p = fs::path(base ? base : "/tmp") / "orv-render-tests" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(p);
    return p;
}

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

uint32_t le32(const Bytes& b, size_t at) {
    // The top byte is made unsigned before the shift, since as an int a value of 0x80 or more
    // would run into the sign bit. Bytes 44 AC 00 00 give 44100.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

int run(std::vector<std::string> args, std::string* errText = nullptr) {
    std::ostringstream out, err;
    const int code = OrvTools::runRender(args, out, err);
    if (errText) *errText = err.str();
    return code;
}

class OfflineRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The table is shared by the whole process, so one that is already built is left alone.
        if (!automationTableBuilt()) buildAutomationTable();
    }
};

}  // namespace

TEST_F(OfflineRender, NoteStartsAtItsSamplePositionAndPitchThroughTheTempoMap) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> tempos;
        double beat;
        int key;
        double rate;
        double seconds;  // expected start
        // Key 69 is 440 Hz and twelve keys make an octave, so key 57 gives 220 and key 81 gives
        // 880.
        double hz;
    };
    // The start times add up tempo by tempo. In the last case half a beat at 90 BPM takes 1/3 s,
    // one beat at 180 another 1/3 s, and half a beat at 240 takes 0.125 s.
    const Case cases[] = {
        {"120 BPM, beat 1", {{0, 120}}, 1.0, 69, 44100, 0.5, 440.0},
        {"no tempo event is 120 BPM", {}, 1.0, 69, 48000, 0.5, 440.0},
        {"tempo change before the note", {{0, 120}, {1, 60}}, 2.0, 57, 44100, 1.5, 220.0},
        {"three tempos", {{0, 90}, {0.5, 180}, {1.5, 240}}, 2.0, 81, 44100, 1.0 / 3.0 + 1.0 / 3.0 + 0.125, 880.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rendered r = render(midiFile(c.tempos, {{c.beat, c.key, 2.0}}), c.rate);
        const size_t expected = static_cast<size_t>(std::llround(c.seconds * c.rate));
        const size_t start = firstSound(r.left);
        // Nothing before the note; its envelope starts at the engine's next
        // control step, at most one control period later.
        EXPECT_GE(start, expected);
        EXPECT_LE(start, expected + OrvAudio::kControlPeriod);
        // Skips the first 50 ms of the note. Even at 240 BPM its two beats last 0.5 s, so the
        // window of 8192 samples ends before the note-off.
        const size_t from = expected + static_cast<size_t>(0.05 * c.rate);
        // Stops the test here, because the search below would read past the end of a shorter
        // render.
        ASSERT_GT(r.left.size(), from + 8192);
        // A semitone is about 6%, so a note one key off still lies inside the 10% search band and
        // is reported with its real frequency.
        EXPECT_NEAR(peakFrequency(r.left, from, 8192, c.rate, c.hz * 0.9, c.hz * 1.1), c.hz, 0.5);
    }
}

TEST_F(OfflineRender, PitchBendReachesTheEngineThroughTheEditBuffer) {
    // Format 0: a bend before the note, then the note.
    auto bent = [](uint8_t lsb, uint8_t msb) {
        // The bend's low seven bits come first, so 00 40 is the centre, 8192. The note-off follows
        // after 83 60 = 480 ticks, which is 0.5 s at the default tempo.
        Bytes body = {0x00, 0xE0, lsb, msb, 0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00};
        Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                  static_cast<uint8_t>(body.size())};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // The window runs from 0.1 s to about 0.29 s, well inside the note.
    const size_t from = 4410, count = 8192;
    const double centre = peakFrequency(render(bent(0x00, 0x40), 44100).left, from, count, 44100, 300, 600);
    const double up = peakFrequency(render(bent(0x7F, 0x7F), 44100).left, from, count, 44100, 300, 600);
    const double down = peakFrequency(render(bent(0x00, 0x00), 44100).left, from, count, 44100, 300, 600);
    EXPECT_NEAR(centre, 440.0, 0.5);
    // Asks only for a clear shift each way and leaves the exact bend range open.
    EXPECT_GT(up, 450.0);
    EXPECT_LT(down, 430.0);
}

TEST_F(OfflineRender, ChordSoundsWithOneVoicePerNoteUpToThePolyphony) {
    const Bytes chord = midiFile({{0, 120}}, {{0.5, 57, 1.0}, {0.5, 64, 1.0}, {0.5, 69, 1.0}});
    // The tail of 3 seconds gives the released voices time to end before endVoices is read.
    const Rendered full = render(chord, 44100, 16, 3.0);
    EXPECT_EQ(full.maxVoices, 3);
    EXPECT_EQ(full.endVoices, 0);  // every note-off reached the voice that played it
    // The chord starts at 0.25 s and is held until 0.75 s, so this window lies wholly within it.
    const size_t from = static_cast<size_t>(0.3 * 44100);
    const double hzA3 = 220.0, hzE4 = 329.63, hzA4 = 440.0;
    // 275 Hz is no harmonic of the three notes, so it measures the background that the notes have
    // to exceed twentyfold.
    const double quiet = magnitudeAt(full.left, from, 8192, 275.0, 44100);
    for (double hz : {hzA3, hzE4, hzA4}) EXPECT_GT(magnitudeAt(full.left, from, 8192, hz, 44100), 20 * quiet);

    // With two voices the third note steals the first one's voice.
    const Rendered two = render(chord, 44100, 2, 3.0);
    EXPECT_EQ(two.maxVoices, 2);
    EXPECT_EQ(two.endVoices, 0);
    // Uses the background of the sixteen-voice render, so both renders are held to the same
    // threshold.
    EXPECT_LT(magnitudeAt(two.left, from, 8192, hzA3, 44100), 20 * quiet);
    EXPECT_GT(magnitudeAt(two.left, from, 8192, hzA4, 44100), 20 * quiet);
}

TEST_F(OfflineRender, ThousandsOfEventsAtOneInstantAllArrive) {
    // 1500 controller messages, the note, 1500 more, all at beat 0.25; the
    // note-off one beat later.
    Bytes body = {0x78, 0xB0, 7, 100};
    // Counts from 1 because the message above is the first. These events leave out the status byte
    // and rely on running status.
    for (int i = 1; i < 1500; ++i) body.insert(body.end(), {0x00, 7, 100});
    body.insert(body.end(), {0x00, 0x90, 69, 100});
    // The note-on has replaced the running status, so B0 has to be written again.
    for (int i = 0; i < 1500; ++i) body.insert(body.end(), {0x00, 0xB0, 7, 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00});
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t n = static_cast<uint32_t>(body.size());
    // The body is 10514 bytes, so the length is written as 00 00 29 12.
    for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(n >> s));
    file.insert(file.end(), body.begin(), body.end());
    const Rendered r = render(file, 44100, 16, 3.0);
    // One voice shows that the note-on got through the flood of controllers, and none at the end
    // that the note-off did.
    EXPECT_EQ(r.maxVoices, 1);
    EXPECT_EQ(r.endVoices, 0);
}

TEST_F(OfflineRender, TheCommandWritesTheSameWavTwice) {
    const fs::path dir = tempDir();
    const fs::path a = dir / "a.wav", b = dir / "b.wav", c = dir / "c.wav";
    ASSERT_EQ(run({"-o", a.string()}), 0);  // the demo
    ASSERT_EQ(run({"-o", b.string()}), 0);
    const Bytes wa = readFile(a), wb = readFile(b);
    ASSERT_GT(wa.size(), 44u);
    EXPECT_TRUE(wa == wb);
    EXPECT_EQ(std::string(wa.begin(), wa.begin() + 4), "RIFF");
    EXPECT_EQ(le32(wa, 4), wa.size() - 8);
    EXPECT_EQ(wa[20], 3);            // IEEE float
    EXPECT_EQ(le32(wa, 24), 44100u);
    // The float header has an 18-byte fmt body, so the fact chunk starts at 38 with its value at
    // 46, and the data chunk starts at 50 with its size at 54 and samples from 58.
    const uint32_t frames = le32(wa, 46);  // the fact chunk
    // Two channels of four bytes make eight bytes per frame.
    EXPECT_EQ(le32(wa, 54), frames * 8);   // data size
    EXPECT_EQ(wa.size(), 58 + frames * 8);

    ASSERT_EQ(run({"-o", c.string(), "-f", "16", "-r", "22050"}), 0);
    const Bytes wc = readFile(c);
    EXPECT_EQ(wc[20], 1);  // PCM
    EXPECT_EQ(le32(wc, 24), 22050u);
    EXPECT_EQ(wc[34], 16);
    // PCM has a 16-byte fmt body and no fact chunk, so the samples start at 44.
    EXPECT_EQ(le32(wc, 40), wc.size() - 44);
    EXPECT_FALSE(fs::exists(dir / "c.wav.part"));
}

TEST_F(OfflineRender, BadInputGivesAMessageAndLeavesNoFile) {
    const fs::path dir = tempDir();
    const Bytes good = midiFile({{0, 120}}, {{0, 60, 1}});
    // Thirty bytes end inside the conductor track: 14 of file header, 8 of chunk header and 8 of
    // the 11 body bytes announced.
    writeFile(dir / "cut.mid", Bytes(good.begin(), good.begin() + 30));
    writeFile(dir / "text.mid", Bytes{'h', 'e', 'l', 'l', 'o'});
    writeFile(dir / "good.mid", good);
    // A delta time of about 9 hours at 120 BPM.
    Bytes longFile = midiFile({{0, 120}}, {{64000, 60, 1}});
    // 64000 beats of half a second are 32000 seconds, beyond the 10800 the command allows.
    writeFile(dir / "long.mid", longFile);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string out = (dir / "out.wav").string();
    const Case cases[] = {
        {{(dir / "missing.mid").string(), "-o", out}, "no such MIDI file"},
        {{(dir / "cut.mid").string(), "-o", out}, "damaged"},
        {{(dir / "text.mid").string(), "-o", out}, "not a Standard MIDI File"},
        {{(dir / "long.mid").string(), "-o", out}, "stops at"},
        {{(dir / "good.mid").string(), "-o", out, "-r", "1000"}, "sample rate"},
        {{(dir / "good.mid").string(), "-o", out, "-f", "24"}, "unknown sample format"},
        {{(dir / "good.mid").string(), "-o", out, "--bogus"}, "unknown option"},
        {{(dir / "good.mid").string(), "-o", out, "-p", (dir / "text.mid").string()}, "not a program stream"},
        {{(dir / "good.mid").string(), "-o", (dir / "no-such-dir" / "x.wav").string()}, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string err;
        EXPECT_EQ(run(c.args, &err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Cases share this path, so a file left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(out + ".part"));
    }
}
