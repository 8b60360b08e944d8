#pragma once
// Cabinet: the third effect of the chain, a speaker cabinet recorded by a
// microphone.
//
// Each of the ten models is a cascade of 23 second-order sections designed
// at run time by the bilinear transform from analog roots in a static
// response table; Size scales every model frequency (0.7 to 1/0.7). A
// bass/treble section (first-order shelves at 349 Hz and 1976 Hz) and the
// "Air" ambience, two short tapped delay lines with a little feedback, one
// per side, complete it.
//
// The section bank runs four lanes at once: lanes 0 and 1 carry left and
// right through the even sections, lanes 2 and 3 carry them, one sample
// later, through the bass/treble section and the odd sections. So 24
// sections fit twelve four-lane stages at one sample of latency.
//
// Clicks are avoided by ramps of 50 ms run at control rate: twelve lanes
// (four output gains, the four bass/treble coefficients, four mix levels).
// A model or Size change fades the output to silence, redesigns at the
// silent point and fades back in; Bass, Treble and Air only ramp.

#include <cstdint>
#include <vector>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"
#include "effects/OrvBilinear.h"
#include "effects/OrvCabinetData.h"

class OrvCabinet {
public:
    static constexpr uint32_t kBit = OrvEffectBit::cabinet;
    static constexpr int kLanes = 12;

    OrvRelaxed<int32_t> modelRow{0};
    OrvRelaxed<float> sizeRequested{1.0f};
    OrvRelaxed<float> air{0.5f};
    OrvRelaxed<float> bassGain{1.0f};
    OrvRelaxed<float> trebleGain{1.0f};

    // The twelve ramped lanes: 0..3 output gains (g0, g1, g2, g3), 4..7 the
    // bass/treble coefficients (b1, b2, a1, a2), 8..11 the mix (wet left,
    // wet right, dry left, dry right).
    struct Ramp {
        float current[kLanes];
        float increment[kLanes];
        float target[kLanes];
        uint8_t startRamp;
        uint8_t redesignPending;
        uint8_t ramping;  // some lane is moving
        int32_t countdown;
        int32_t rampTicks;
        float rampRate;
        int32_t rampState;  // as EffectRamp::State
    } ramp{};

    void construct();
    void prepare(float fs, const OrvExpTable& exp);
    // Returns true when the Tube Amp must be handed a new tone choice.
    bool update(bool requested, bool active);
    void reset();
    void destroy();
    // Control tick. Returns true at the tick in which a ramp ends and the
    // switches settle.
    bool tick();

    void process(OrvFrame4& x, bool airActive);

    // Clears both Air lines and their filter states.
    void clearAir();

    bool setParameter(int index, float v, const OrvExpTable& exp);

    int32_t kind() const { return modelKind; }
    int32_t responseNumber() const { return responseInUse; }
    float sizeInUse() const { return sizeFactor; }
    float responseGain() const { return gainProduct; }
    float bassTrebleGain() const { return gBT; }
    int32_t airLineLength() const { return int32_t(airLine[0].size()); }
    int32_t airTap(int line, int k) const { return airDelay[line][k]; }
    // Coefficients (b1, b2, a1, a2) of design section i (0..22).
    void sectionCoefficients(int i, float out[4]) const;
    static OrvSection designSection(const OrvCabinetSection& s, double K, double& gain);

    static int getCabinetModelCount() { return kCabinetModels; }
    static const char* getCabinetSizeName(int row);
    static const char* getCabinetSpeakerName(int row);
    static const char* getCabinetMicName(int row);
    static int32_t getCabinetPictureIndex(int row);

private:
    void designResponse();
    void computeBassTreble();
    void setOutputTargets();
    void clearSections();
    void startFresh();  // design done: clear state, gains from 0 to J
    void endRamp();

    float sampleRate = 44100.0f;
    int32_t modelKind = 0, modelSize = 0, modelMic = 0, responseInUse = 0;
    float sizeFactor = 1.0f;
    float gBT = 1.0f;
    float bassTrebleTarget[4] = {};
    float gainProduct = 1.0f;

    alignas(16) float b1[12][4] = {}, b2[12][4] = {}, a1[12][4] = {}, a2[12][4] = {};
    alignas(16) float s1[12][4] = {}, s2[12][4] = {};
    float carry[4] = {};

    std::vector<float> airLine[2];
    int32_t airMask = 0, airWrite = 0;
    int32_t airDelay[2][4] = {};
    float airHighPass[2] = {}, airLowPass[2] = {};
    float airC1 = 0.0f, airC2 = 0.0f;
};
