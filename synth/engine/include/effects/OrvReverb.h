#pragma once
// Reverb: a Schroeder-Moorer reverberator. Per channel, eight parallel comb
// filters with a one-pole low-pass in their feedback, then four all-passes
// in series; the right channel's delays are 23 samples (at 44.1 kHz) longer
// than the left's, and every length scales with the sample rate. A
// second-order low-pass (Treble) filters the reverb input.
//
// The sixteen combs share one interleaved memory (a frame of 16 floats per
// sample) and the eight all-passes another (8 floats per frame), so that
// four combs or four all-passes go together as one four-lane step. Once the
// effect is off, the memory is cleared one frame per sample (`clearSlice`),
// never all at once on the audio thread.

#include <cstdint>
#include <vector>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"

class OrvReverb {
public:
    static constexpr uint32_t kBit = OrvEffectBit::reverb;
    static constexpr uint32_t kClearingBit = OrvEffectBit::clearingReverb;
    static constexpr int kCombs = 16;
    static constexpr int kAllPasses = 8;

    OrvRelaxed<float> reverbDryWet{0.0f};
    OrvRelaxed<float> reverbBright{0.0f};
    OrvRelaxed<float> reverbRoomsize{0.0f};
    OrvRelaxed<float> reverbTreble{0.5f};

    // Lane 0 wet gain, lane 1 dry gain, lane 2 input gain.
    EffectRamp reverbRamp{1};

    void construct();
    // Delay lengths and memory for the sample rate (allocates; never called
    // on the audio path).
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);
    void destroy();

    // Memory clearing after a fade-out: restart from the first frame, then
    // one frame per sample; true once the whole memory is zero.
    void beginClearing();
    bool clearSlice();

    bool setParameter(int index, float v);

    // Delay of comb or all-pass k in samples, as prepared.
    int combDelay(int k) const { return (combWriteStart[k] - k) / kCombs; }
    int allPassDelay(int k) const { return (apWriteStart[k] - k) / kAllPasses; }
    int combFrames() const { return combFrameCount; }
    int allPassFrames() const { return apFrameCount; }
    bool memoryIsZero() const;
    // Frames of the memory holding anything but zeros (for tests and meters).
    int nonZeroFrames() const;

private:
    float sampleRate = 44100.0f;
    // Input low-pass: b0, b1, b2, -a1, -a2 and its states per lane.
    float inB0 = 0.0f, inB1 = 0.0f, inB2 = 0.0f, inNegA1 = 0.0f, inNegA2 = 0.0f;
    float inS1[4] = {}, inS2[4] = {};
    float feedback = 0.0f, damp = 0.0f, undamp = 0.5f;
    float combLow[kCombs] = {};
    float apState[4] = {};

    std::vector<float> memory;  // comb frames, then all-pass frames
    float* combMemory = nullptr;
    float* apMemory = nullptr;
    int combFrameCount = 0, apFrameCount = 0;
    int combRead = 0, apRead = 0;  // in groups of four floats
    int combWrite[kCombs] = {}, apWrite[kAllPasses] = {};
    int combWriteStart[kCombs] = {}, apWriteStart[kAllPasses] = {};
    int clearComb = 0, clearAp = 0;
};
