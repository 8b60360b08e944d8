// The program model's initial sound, applied to the engine through the edit
// buffer stand-in, plays a sine on operator F.

#include "OrvAudio.h"
#include "OrvProgram.h"
#include "ProgramApplier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

struct Owner : IOrvAudioOwner {
    IOrvAudioEditBuffer* editBuffer = nullptr;
    IOrvAudioEditBuffer* getEditBuffer() override { return editBuffer; }
    IOrvAudioMidi* getMidi() override { return nullptr; }
    IOrvAudioHost* getAudioHost() override { return nullptr; }
    void setParameter(int32_t, float, int32_t) override {}
};

// Magnitude of one frequency in a signal (single-bin DFT).
double magnitudeAt(const std::vector<float>& x, double hz, double rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(a);
        im -= x[i] * std::sin(a);
    }
    return std::hypot(re, im) / static_cast<double>(x.size());
}

TEST(InitialSound, RendersANoteAtTheKeysPitch) {
    constexpr float kRate = 44100.0f;
    Owner owner;
    auto engine = std::make_unique<OrvAudio>(&owner);
    ProgramApplier editBuffer(*engine);
    owner.editBuffer = &editBuffer;
    engine->setSampleRate(kRate);

    OrvProgram program;
    program.initSound();
    program.setGlobal(3, 8, false);   // the instrument's own globals
    program.setGlobal(12, 80, false);
    editBuffer.apply(program);

    std::vector<float> left(256), right(256);
    engine->render(nullptr, nullptr, left.data(), right.data(), 256);
    engine->startVoice(0, 69, 100, 0, 0);
    std::vector<float> out;
    for (int b = 0; b < 80; ++b) { // the initial sound holds for half a second
        engine->render(nullptr, nullptr, left.data(), right.data(), 256);
        out.insert(out.end(), left.begin(), left.end());
    }
    // Past the attack and the matrix glide.
    const std::vector<float> tail(out.begin() + 2048, out.begin() + 2048 + 16384);

    double energy = 0;
    for (float s : tail) energy += static_cast<double>(s) * s;
    const double rms = std::sqrt(energy / tail.size());
    EXPECT_GT(rms, 1e-3) << "the note is silent";

    // The strongest component between 400 and 480 Hz is at 440 Hz.
    double best = 0, bestHz = 0;
    for (double hz = 400; hz <= 480; hz += 0.25) {
        const double m = magnitudeAt(tail, hz, kRate);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 440.0, 0.5);
    // And it carries the signal: a sine's magnitude is half its amplitude.
    EXPECT_NEAR(best, rms / std::sqrt(2.0), rms * 0.1);
    EXPECT_TRUE(editBuffer.globalWrites.empty()) << "no input routing, no voice-count change";
}

} // namespace
