#pragma once
// Tube Amp: the second effect of the chain, a guitar amplifier.
//
// The input, times the drive gain (-30 to +30 dB), is oversampled four
// times and passes two tube stages modelled as transfer curves: a phase
// splitter whose two halves (A falling, B rising) feed a push-pull output
// stage with common-mode feedback. One four-lane vector carries left and
// right of both halves; after the output stage the lanes hold the sum
// (common mode, which feeds back and lights the lamp) and the difference
// (the output). A 16-tap decimator returns to the sample rate, and an
// output filter shaped after the speaker cabinet chosen in the Cabinet
// effect (a tone record per cabinet kind) colours the result.
//
// Ramp lanes: 0 output gain c0, 1 drive gain c1, 2 dry weight, 3 wet weight.
// A Drive change is done in two ramps ordered so the loudness never jumps
// up: raising Drive lowers the output gain first and raises the drive
// afterwards; lowering Drive lowers the drive first. A tone change fades the
// wet part out, redesigns the filter at the silent point and fades it back.

#include <cstdint>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"
#include "effects/OrvShaping.h"

// The output filter of one cabinet kind: two resonant band-pass sections
// and a first-order section, summed with weights. Roots in hertz.
struct OrvToneRecord {
    float section1[8];  // zero 1, zero 2, pole 1, pole 2 (re, im each)
    float w0;
    float section2[8];
    float w1;
    float section3[4];  // zero, pole (re, im each)
    float w2;
    float gain;
};
static_assert(sizeof(OrvToneRecord) == 96);

// The record of a cabinet kind 0..25, or nullptr outside that range.
const OrvToneRecord* orvToneRecord(int kind);

class OrvTubeAmp {
public:
    static constexpr uint32_t kBit = OrvEffectBit::tubeAmp;
    static constexpr int kNoKind = -1;

    OrvRelaxed<float> tubeDrive{0.5f};
    OrvRelaxed<float> tubeVolume{0.5f};

    EffectRamp tubeAmpRamp{1};
    uint8_t gainChangePending = 0;
    uint8_t toneChangePending = 0;

    void construct();
    void prepare(float fs, const OrvExpTable& exp);
    void update(bool requested, bool active, const OrvExpTable& exp);
    void reset();
    void process(OrvFrame4& x);
    // The ramp's control tick and the second halves of drive and tone
    // changes. Returns true at the tick in which the switch settles.
    bool tick(const OrvExpTable& exp);
    float lamp() const;

    // From the Cabinet: the kind of its model and that kind's tone record,
    // or no record (the flat filter).
    void setToneChoice(int kind, const OrvToneRecord* record);
    void designToneFilter(int kind, const OrvToneRecord* record);

    bool setParameter(int index, float v);

    // g_D, the drive gain of a Drive value.
    static float driveGain(float drive, const OrvExpTable& exp);
    // Output gain target for a drive gain at the current Volume.
    float outputGain(float gD) const;
    float toneGain() const { return toneOutGain; }
    int toneKind() const { return choiceKind; }
    // The decimated output of the tube stages for the last sample, before
    // the output gain and the tone filter (0 left, 1 right).
    float decimatedOutput(int channel) const { return lastDecimated[channel]; }

private:
    void clearSignalState();

    float sampleRate = 44100.0f;
    const OrvShapeEntry* curveA = nullptr;  // stage 1, half A
    const OrvShapeEntry* curveB = nullptr;  // stage 1, half B
    const OrvShapeEntry* curve2 = nullptr;  // stage 2
    const OrvOversampling* weights = nullptr;
    float wetOn = -1.0f;  // wet weight of the fully switched-on amp

    int choiceKind = kNoKind;
    const OrvToneRecord* choiceRecord = nullptr;
    float toneOutGain = 7.5e-6f;

    float history[2][4] = {};   // drive-scaled input, newest first
    float decimate[2][16] = {}; // oversampled outputs, newest first
    float lastDecimated[2] = {};

    // Oversampled stage states and their one-pole coefficients, lanes
    // (A left, A right, B left, B right); after the push-pull combination
    // (sum left, sum right, difference left, difference right).
    float inState[4] = {}, stage1[4] = {}, midState[4] = {}, smooth[4] = {}, outState[4] = {};
    float cIn[4] = {}, cStage1[4] = {}, cMid[4] = {}, cSmooth[4] = {}, cOut[4] = {};

    // Tone filter: biquads (section 1 lanes 0, 1; section 2 lanes 2, 3) and
    // the first-order section (lanes 0, 1).
    float bq1[4] = {}, bq2[4] = {}, aq1[4] = {}, aq2[4] = {}, sq1[4] = {}, sq2[4] = {};
    float fb1 = 0.0f, fa1 = 0.0f, fs1[2] = {};
    float toneWeight[3] = {0.0f, 0.0f, 1.0f};
};
