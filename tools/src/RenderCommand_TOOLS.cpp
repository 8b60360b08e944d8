// The orv-render command: options, input checks, the render and its report.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "MEDIA/MidiFile_MEDIA.h"
#include "OfflineRender_TOOLS.h"
#include "OrvAudio.h"
#include "OrvProgram.h"
#include "System/FilePath_GP.h"
#include "System/FileStream_GP.h"
#include "System/String_GP.h"

namespace OrvTools {

namespace {

// That is 10800 seconds, compared with the music plus its tail before the output file is created.
constexpr double kMaxSeconds = 3.0 * 3600.0;  // longer results are refused

const char* const kUsage =
    "usage: orv-render [options] [input.mid]\n"
    "Plays a Standard MIDI File through the synthesizer and writes a stereo WAV.\n"
    "  -o, --output FILE    the WAV file to write (default " ORV_DEFAULT_WAV ")\n"
    "  -r, --rate HZ        sample rate, 8000 to 192000 (default 44100)\n"
    "  -f, --format KIND    float (32-bit float, default) or 16 (16-bit PCM)\n"
    "  -p, --program FILE   a program stream file to play instead of the initial sound\n"
    "  -v, --voices N       polyphony, 1 to 64 (default 16)\n"
    "      --tail SECONDS   time rendered after the music ends, 0 to 60 (default 2)\n"
    "  -h, --help           this text\n"
    "Without an input file the demo " ORV_DEFAULT_MIDI " is played.\n";

// Accepts the text only when all of it is one number from lo to hi, both ends included. "44100Hz"
// stops at the H before the end of the text and is refused. On false, out is untouched.
bool parseNumber(const std::string& text, double lo, double hi, double& out) {
    std::istringstream in(text);
    double v = 0;
    // NaN would pass both range comparisons, as each is false for it, so finiteness is tested
    // separately.
    if (!(in >> v) || !in.eof() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

ZV::GP::FilePath filePath(const std::string& path) {
    return ZV::GP::FilePath::fromString(ZV::GP::String::fromUtf8(path));
}

// Full scale 1.0 gives 0.00, 0.5 gives -6.02, and values above 1.0 come out positive. Zero has no
// finite logarithm, so silence is written as text.
std::string decibels(double x) {
    std::ostringstream s;
    if (x <= 0)
        s << "-inf";
    else
        s << std::fixed << std::setprecision(2) << 20.0 * std::log10(x);
    return s.str() + " dBFS";
}

bool readProgram(const std::string& path, OrvProgram& program, std::string& error) {
    // With an error_code, a path that cannot be examined answers false instead of throwing, so it
    // ends as an ordinary message. A directory is refused here as well.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such program file: " + path;
        return false;
    }
    ZV::GP::FileStream stream;
    if (!stream.open(filePath(path), ZV::GP::IStorage::ModeRead, ZV::GP::FileStorage::LockNone)) {
        error = "cannot open the program file " + path;
        return false;
    }
    if (!program.read(stream)) {
        error = path + " is not a program stream file or is damaged";
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 for a finished render or the help text and 1 for a failure. Options, MIDI file,
// program and length are all checked before the output is created, so bad input costs neither a
// render nor a file.
int runRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string input = ORV_DEFAULT_MIDI, output = ORV_DEFAULT_WAV, programPath;
    double rate = 44100, voices = 16, tail = 2;
    SampleFormat format = SampleFormat::Float32;
    // input starts out as the demo's path, so only this flag can tell a second file name from the
    // first.
    bool inputGiven = false;

    auto fail = [&](const std::string& message) {
        err << "orv-render: " << message << "\n";
        return 1;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option or input file. A leading dash is accepted: "--tail -1" gets
        // as far as the range check.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            out << kUsage;
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value(output) || output.empty()) return fail("-o needs a file name");
        } else if (a == "-r" || a == "--rate") {
            // 44100.5 is within the range and is caught by the floor comparison; the rate is cast
            // to an integer for the WAV file, which would drop the fraction.
            if (!value(v) || !parseNumber(v, 8000, 192000, rate) || rate != std::floor(rate))
                return fail("the sample rate must be a whole number from 8000 to 192000");
        } else if (a == "-f" || a == "--format") {
            if (!value(v)) return fail("-f needs float or 16");
            if (v == "float" || v == "32")
                format = SampleFormat::Float32;
            else if (v == "16")
                format = SampleFormat::Pcm16;
            else
                return fail("unknown sample format '" + v + "' (float or 16)");
        } else if (a == "-p" || a == "--program") {
            if (!value(programPath)) return fail("-p needs a program file");
        } else if (a == "-v" || a == "--voices") {
            if (!value(v) || !parseNumber(v, 1, 64, voices) || voices != std::floor(voices))
                return fail("the polyphony must be a whole number from 1 to 64");
        } else if (a == "--tail") {
            if (!value(v) || !parseNumber(v, 0, 60, tail)) return fail("the tail must be 0 to 60 seconds");
        } else if (!a.empty() && a[0] == '-') {
            // A file name that starts with a dash has to be given as a path, such as ./-song.mid,
            // because this branch sees it first.
            return fail("unknown option " + a + "\n" + kUsage);
        } else if (inputGiven) {
            return fail("only one input file can be rendered at a time");
        } else {
            input = a;
            inputGiven = true;
        }
    }

    std::error_code ec;
    if (!std::filesystem::is_regular_file(input, ec)) return fail("no such MIDI file: " + input);
    ZV::MEDIA::MidiFile midiFile;
    if (!midiFile.load(filePath(input))) return fail(input + " is not a Standard MIDI File or is damaged");

    // Stays null without -p, and the synthesizer then starts from its initial sound.
    std::unique_ptr<OrvProgram> program;
    if (!programPath.empty()) {
        program = std::make_unique<OrvProgram>();
        std::string error;
        if (!readProgram(programPath, *program, error)) return fail(error);
    }

    const Schedule schedule = scheduleFile(midiFile, rate);
    // endSample counts samples at the chosen rate: 441000 at 44100 Hz with a tail of 2 makes 12
    // seconds.
    const double seconds = static_cast<double>(schedule.endSample) / rate + tail;
    if (seconds > kMaxSeconds) {
        std::ostringstream s;
        s << input << " would play for " << std::fixed << std::setprecision(0) << seconds
          << " seconds; the renderer stops at " << kMaxSeconds << " seconds";
        return fail(s.str());
    }
    const int64_t frames = renderFrames(schedule, rate, tail);

    WavFile wav;
    std::string error;
    // From here the order is create, one append for each block, then commit once every block is
    // written.
    if (!wav.create(output, frames, static_cast<uint32_t>(rate), format, error)) return fail(error);

    OfflineSynth synth(static_cast<float>(rate), static_cast<int32_t>(voices), program.get());
    bool writeFailed = false;
    const bool showProgress = seconds > 30.0;
    int shownTenth = 0;
    const auto start = std::chrono::steady_clock::now();
    RenderStats stats = renderSchedule(
        synth, schedule, rate, tail,
        [&](const float* l, const float* r, int32_t n) {
            // The callback cannot stop the render, so the first failed append sets the flag, later
            // blocks are skipped, and the failure is reported after the render.
            if (!writeFailed && !wav.append(l, r, n)) writeFailed = true;
        },
        [&](double done) {
            // A done of 0.37 gives tenth 3 and prints 30% once; 0.38 is silent because shownTenth
            // is already 3. 100% is left out, as the report follows.
            const int tenth = static_cast<int>(done * 10.0);
            if (showProgress && tenth > shownTenth && tenth < 10) {
                shownTenth = tenth;
                err << "rendering... " << tenth * 10 << "%\n" << std::flush;
            }
        });
    // Covers rendering and writing the blocks, but not loading the files or building the
    // synthesizer.
    stats.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Tested before commit, so that an incomplete file is not committed.
    if (writeFailed) return fail("cannot write " + output);
    if (!wav.commit(error)) return fail(error);

    out << "Rendered " << input << " -> " << output << "\n";
    out << std::fixed << std::setprecision(2) << "Length " << stats.seconds << " s (" << stats.frames
        << " frames at " << static_cast<int64_t>(rate) << " Hz, "
        << (format == SampleFormat::Float32 ? "32-bit float" : "16-bit PCM") << ", " << midiFile.tracks.size()
        << " tracks, " << schedule.events.size() << " events)\n";
    // decibels formats in a stream of its own, so the four digits set for the raw peak do not
    // reach the RMS figure.
    out << "Peak " << decibels(stats.peak) << " (" << std::setprecision(4) << stats.peak << "), RMS "
        << decibels(stats.rms) << "\n";
    if (stats.wallSeconds > 0)
        out << std::setprecision(1) << "Rendered " << stats.seconds / stats.wallSeconds
            << " times faster than real time\n";
    // Float samples can hold values above 1.0, so only 16-bit output gets the note.
    if (stats.peak > 1.0f && format == SampleFormat::Pcm16) out << "Note: samples above full scale were clipped\n";
    return 0;
}

}  // namespace OrvTools
