#pragma once
// Diduze Vorid: a stereo delay whose repeats can be pitch-shifted by up to
// an octave, detuned or played backwards.
//
// Each channel has two read heads in one delay line. The heads move through
// the line at a speed set by the pitch ratio and are crossfaded by
// complementary parabolic windows; a head jumps back to its start offset
// only while its window is silent, so the jumps are never heard (the
// rotating-head principle). The right channel's delay can be shortened for a
// stereo spread, the mono sum of the output feeds back, and the delay time
// can follow the host tempo. After switching off, the line is cleared in
// slices of 40 frames per sample while the effect is idle.

#include <cstdint>
#include <vector>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"

class OrvDiduzeVorid {
public:
    static constexpr uint32_t kBit = OrvEffectBit::diduzeVorid;
    static constexpr uint32_t kClearingBit = OrvEffectBit::clearingDiduzeVorid;
    static constexpr int kClearFramesPerSample = 40;

    OrvRelaxed<float> mix{0.5f};            // a: 0 dry .. 1 wet
    OrvRelaxed<float> timeParamMs{1005.0f}; // T_p
    OrvRelaxed<uint8_t> reverse{0};
    OrvRelaxed<float> detune{0.0f};         // semitones
    OrvRelaxed<float> feedback{0.5f};
    OrvRelaxed<float> pitch{0.0f};          // whole semitones
    OrvRelaxed<uint8_t> syncRequested{0};
    OrvRelaxed<float> stereo{1.0f};         // right-channel time factor S

    // Group A: dry gain, wet gain, feedback cross-mix, feedback.
    // Group B: speed of left head 1, left head 2, right heads, input gain.
    EffectRamp psycheRamp{2};

    void construct();
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);
    void destroy();
    // Block start: the host tempo as factor (BPM / 120) and its inverse.
    void followTempo(float tempoFactor, float timeScale, const OrvExpTable& exp);

    void beginClearing() { clearPosition = 0; }
    bool clearSlice();

    bool setParameter(int index, float v);

    float delayTimeMs() const { return timeMs; }
    bool syncInUse() const { return syncOn != 0; }
    int lineFrames() const { return frames; }
    bool memoryIsZero() const;
    // Start offset of channel c's heads in samples.
    float startOffset(int c) const { return startOffsets[c]; }

private:
    void geometry(const OrvExpTable& exp);
    void restartHeads();
    float quantisedTimeMs() const;

    float sampleRate = 44100.0f;
    float samplesPerMs = 44.1f;
    float fourOverFs = 0.0f;

    uint8_t syncOn = 0;
    float timeMs = 1005.0f;
    float tempoFactor = 1.0f, tempoInverse = 1.0f, tempoApplied = 1000.0f;
    float headSpeed = 0.0f;
    float windowIncrement[2] = {};
    float startOffsets[2] = {};

    int32_t headWhole[4] = {};
    float headFraction[4] = {};
    uint8_t headActive[4] = {};
    float windowPhase[2] = {};
    float windowSign[2] = {0.5f, 0.5f};
    float previous[2] = {};

    std::vector<float> line;  // frames of (left, right)
    int32_t frames = 0;
    int32_t writePosition = 0;
    int32_t clearPosition = 0;
};
