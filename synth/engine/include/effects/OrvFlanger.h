#pragma once
// Flanger: a short modulated delay per channel with feedback, mixed with the
// signal that enters the delay. A triangle LFO sweeps the delay (the right
// channel's LFO phase is offset by Rotate); the delay time is smoothed by a
// slow one-pole filter (2.3 Hz), the feedback path boosts its content above
// about 147 Hz, and the line is read with linear interpolation. In Static
// mode the LFO does not move the delay and the depth sets a fixed delay (a
// fixed comb filter).

#include <cstdint>
#include <string>
#include <vector>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"
#include "effects/SyncHelper_DSP.h"

class OrvFlanger {
public:
    static constexpr uint32_t kBit = OrvEffectBit::flanger;
    static constexpr int kLineFrames = 2048;

    OrvRelaxed<float> flangerRate{0.0f};
    OrvRelaxed<uint8_t> flangerStatic{0};
    OrvRelaxed<float> flangerDepth{0.0f};
    OrvRelaxed<float> flangerColor{0.0f};
    OrvRelaxed<float> flangerRotate{0.5f};
    OrvRelaxed<uint8_t> flangerSync{0};
    OrvRelaxed<uint8_t> flangerInvert{0};
    OrvRelaxed<float> flangerDryWet{0.0f};

    ZV::DSP::SyncHelper flangerLfo;
    // Group A: feedback, dry gain, wet gain, bypass. Group B lane 0: effect level.
    EffectRamp flangerRamp{2};

    void construct();
    void prepare(float fs);
    void update(bool requested, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);
    void destroy();
    float lamp();
    bool hasLamp() const { return !flangerStatic; }

    bool setParameter(int index, float v);
    std::string rateText(const OrvExpTable& exp) const;

    // Free LFO rate in Hz of the rate value.
    static float rateHz(float v);
    float centreDelay() const { return flangerCenter; }
    float smoothedDelay(int channel) const { return flangerDelay[channel]; }

private:
    void geometry();
    void clearLine();

    float sampleRate = 44100.0f;
    float flangerCenter = 0.0f;
    float flangerSweep = 0.0f;
    float flangerRotateOffset = 0.0f;
    float flangerMod[2] = {};
    float flangerOut[2] = {};
    float flangerDelay[2] = {};
    float flangerFbLow[2] = {};
    float smoothCoeff = 0.0f, splitCoeff = 0.0f;
    float flangerFbBoost = 1.511886f;
    std::vector<float> flangerLine;
    int flangerWrite = 0;
};
