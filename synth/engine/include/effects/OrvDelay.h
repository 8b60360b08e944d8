#pragma once
// Delay (the Chorus/Delay effect): one stereo line read by four modulated
// taps, two per channel. A fixed matrix mixes the taps crosswise into the
// outputs so that repeats alternate between the channels, and the output is
// fed back through a band-pass (Low Cut, High Cut) into the line. Diffusion
// spreads the four tap times around the main delay; each tap wanders with
// its own triangle LFO, so short settings give chorus and flanger sounds and
// long ones echoes. The delay time can follow the host tempo as note values,
// the tap times can be locked to simple ratios, and the modulation to the
// song position. The easy-edit effect strength scales depth, feedback and
// mix. After switching off, the line is cleared in slices of 40 frames.

#include <cstdint>
#include <vector>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"

class OrvDelay {
public:
    static constexpr uint32_t kBit = OrvEffectBit::delay;
    static constexpr uint32_t kClearingBit = OrvEffectBit::clearingDelay;
    static constexpr int kClearFramesPerSample = 40;
    static constexpr int kTaps = 4;

    OrvRelaxed<float> freeTime{0.5f};     // seconds
    OrvRelaxed<float> noteTime{0.5f};     // seconds at 120 BPM
    OrvRelaxed<float> diffusion{0.0f};
    OrvRelaxed<float> depth{0.0f};        // seconds
    OrvRelaxed<float> feedbackAmount{0.0f};
    OrvRelaxed<float> highCutHz{8372.0f};
    OrvRelaxed<float> lowCutHz{8.18f};
    OrvRelaxed<int32_t> polarity{1};
    OrvRelaxed<float> dryWet{0.0f};
    OrvRelaxed<float> lfoHz{1.0f};
    OrvRelaxed<int32_t> syncDelays{0};
    OrvRelaxed<int32_t> tempoSync{0};
    OrvRelaxed<float> strength{0.0f};     // easy-edit effect strength, -1..1
    // Set to 1000 by a change of the time or the sync switch, so that the next
    // block start applies the tempo.
    OrvRelaxed<float> tempoApplied{1000.0f};

    // Lane 0 feedback gain, 1 wet gain, 2 dry gain, 3 line-input gain.
    EffectRamp delayRamp{1};

    // Note length in seconds at 120 BPM of a Delay Time value (0..100).
    static float noteValue(float v);

    void construct();
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset(const OrvExpTable& exp);
    void controlTick();
    void process(OrvFrame4& x);
    void destroy();
    // Block start: tempo factor (BPM / 120), its inverse, transport state.
    void followTempo(float tempoFactor, float timeScale, bool playing, double positionBeats);

    void beginClearing() { clearPosition = 0; }
    bool clearSlice();

    bool setParameter(int index, float v, const OrvExpTable& exp);

    float baseDelay(int tap) const { return base[tap]; }
    float currentDelay(int tap) const { return current[tap]; }
    float depthSamples() const { return depthInSamples; }
    int lineFrames() const { return frames; }
    bool memoryIsZero() const;

private:
    void retune();
    void targets(bool requested, const OrvExpTable& exp);
    void restart(const OrvExpTable& exp);
    float feedbackGain() const;
    float timeInUse = 0.5f;

    float sampleRate = 44100.0f;
    float glideRate = 0.0f;
    float depthInSamples = 0.0f;
    float halfRoundedHz = 0.0f, roundedIncrement = 0.0f;
    float base[kTaps] = {}, current[kTaps] = {}, step[kTaps] = {};
    float lfoPhase[kTaps] = {}, lfoStep[kTaps] = {};
    float cutHigh = 0.0f, cutLow = 0.0f;
    float highState[2] = {}, lowState[2] = {};
    float previous[2] = {};

    std::vector<float> line;
    int32_t frames = 0;
    int32_t writePosition = 0;
    int32_t clearPosition = 0;
};
