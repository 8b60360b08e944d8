/*
 * Models a two-stage tube amplifier with feedback: each input sample is scaled by the drive,
 * interpolated to four, shaped by curve tables in two tube halves per channel, then decimated and
 * tone filtered. In the tube stages lanes 0 and 1 are left and right of half A, lanes 2 and 3 of
 * half B. Ramp slots 0 to 3 hold output gain, drive, dry weight and wet weight. Changes of drive
 * or tone take two ramps: update and setToneChoice start the first, and tick applies the rest at
 * its end. construct and prepare must run before process.
 */
#include "effects/OrvTubeAmp.h"

#include <algorithm>

#include "effects/OrvBilinear.h"

namespace {

// Stage 1: index = e * scale / 252 + bias, per lane (A, A, B, B).
constexpr float kStage1Scale[4] = {13900.8f, 13900.8f, 13593.6f, 13593.6f};
// With no signal the index rests here, near the middle of the 256 entries, so swings in both
// directions have room. In half A an e of 1 moves the index by 13900.8 / 252, about 55 entries.
constexpr float kStage1Bias[4] = {125.44f, 125.44f, 128.0f, 128.0f};
constexpr float kStage1Out = 252.0f;
// Stage 2: index = ((x - fb + 17.92) * 6809.6 - 49710.08) / 415 + 118.016.
constexpr float kStage2Offset = 17.92f;
constexpr float kStage2Scale = 6809.6f;
constexpr float kStage2Shift = -49710.08f;
constexpr float kStage2Divisor = 415.0f;
constexpr float kStage2Bias = 118.016f;
constexpr float kFeedback = 0.055f;
// The same index arithmetic folded into one multiply and add per stage.
constexpr float kStage1Gain[4] = {kStage1Scale[0] / kStage1Out, kStage1Scale[1] / kStage1Out,
                                  kStage1Scale[2] / kStage1Out, kStage1Scale[3] / kStage1Out};
constexpr float kStage2Gain = kStage2Scale / kStage2Divisor;
// This comes to about 292.3, beyond the table. Feedback brings it back: at rest 0.055 * 185.582 *
// 16.41 is about 167.5, which leaves an index of 124.8.
constexpr float kStage2Rest = (kStage2Offset * kStage2Scale + kStage2Shift) / kStage2Divisor + kStage2Bias;

// Resting values of the stage states with no signal.
constexpr float kQuiescentStage1[4] = {181.71f, 181.71f, 180.583f, 180.583f};
constexpr float kQuiescentOutput[4] = {185.582f, 185.582f, -0.00752259f, -0.00752259f};

constexpr float kFlatToneGain = 7.5e-6f;

float kindFactor(int kind) {
    switch (kind) {
    case 4: return 0.75f;
    case 8: return 0.8f;
    case 9: return 1.7f;
    case 11:
    case 12: return 1.25f;
    case 17: return 0.9f;
    default: return 1.0f;
    }
}

} // namespace

float OrvTubeAmp::driveGain(float drive, const OrvExpTable& exp) { return expGainDb(exp, 60.0f * drive - 30.0f); }

// A louder drive lowers the output gain to even out the level: the bracket is 450 at gD = 1 and
// about 159.5 at gD = 31.6.
float OrvTubeAmp::outputGain(float gD) const { return float(tubeVolume) * toneOutGain * (300.0f / gD + 150.0f); }

void OrvTubeAmp::construct() {
    tubeDrive = 0.5f;
    tubeVolume = 0.5f;
    const OrvShapingTables& tables = OrvShapingTables::get();
    curveA = tables.slot(18);
    curveB = tables.slot(19);
    curve2 = tables.slot(20);
    weights = &OrvOversampling::get();
    tubeAmpRamp.clear();
    gainChangePending = toneChangePending = 0;
    for (int i = 0; i < 4; ++i)
        cIn[i] = cStage1[i] = cMid[i] = cSmooth[i] = cOut[i] = 0.0f;
    clearSignalState();
    choiceKind = kNoKind;
    choiceRecord = nullptr;
    // The flat design returns before it uses the sample rate, so it can run ahead of prepare.
    designToneFilter(kNoKind, nullptr);
}

void OrvTubeAmp::prepare(float fs, const OrvExpTable& exp) {
    sampleRate = fs;
    tubeAmpRamp.setLength(fs, 0.01f);
    // One-pole coefficients at the oversampled rate, from MIDI note numbers.
    const auto c = [&](float note) { return std::min(1.0f, 6.283f * expHz(exp, note) / (4.0f * fs)); };
    for (int i = 0; i < 4; ++i) {
        const bool sum = i < 2;
        cIn[i] = c(5.0f);                   // 10.9 Hz coupling into stage 1
        cStage1[i] = c(120.0f);             // 8.37 kHz plate low-pass
        cMid[i] = c(-2.0f);                 // 7.28 Hz coupling into stage 2
        cSmooth[i] = c(sum ? -7.0f : 110.0f); // 5.46 Hz common mode / 4.70 kHz output
        cOut[i] = c(sum ? -7.0f : -20.0f);  // 5.46 Hz / 2.58 Hz output coupling
    }
}

void OrvTubeAmp::clearSignalState() {
    for (int c = 0; c < 2; ++c) {
        std::fill(std::begin(history[c]), std::end(history[c]), 0.0f);
        std::fill(std::begin(decimate[c]), std::end(decimate[c]), 0.0f);
        fs1[c] = 0.0f;
    }
    for (int i = 0; i < 4; ++i) {
        inState[i] = 0.0f;
        // Each stage and the coupling that follows it start at the same resting value, so their
        // difference is 0 and no thump passes on.
        stage1[i] = midState[i] = kQuiescentStage1[i];
        smooth[i] = outState[i] = kQuiescentOutput[i];
        sq1[i] = sq2[i] = 0.0f;
    }
}

void OrvTubeAmp::update(bool requested, bool active, const OrvExpTable& exp) {
    const float gD = driveGain(tubeDrive, exp);
    EffectRamp& r = tubeAmpRamp;
    // A louder drive waits for the output gain to drop; a softer one drops
    // at once. The other half follows when this ramp ends (tick).
    if (gD > r.current[1])
        r.target[0] = outputGain(gD);
    else
        r.target[1] = gD;
    gainChangePending = 1;
    // A pending tone change keeps its fade to dry, because tick swaps the filter at the end of
    // that fade.
    if (active && !requested) {
        r.target[2] = 1.0f;
        r.target[3] = 0.0f;
    } else if (active && requested && !toneChangePending) {
        // Switched on again while fading out: turn back towards the amp.
        r.target[2] = 0.0f;
        r.target[3] = wetOn;
    }
    r.arm();
}

void OrvTubeAmp::reset() {
    clearSignalState();
    EffectRamp& r = tubeAmpRamp;
    r.current[1] = r.target[1];
    r.current[2] = 1.0f;
    r.current[3] = 0.0f;
    // The stages invert; the wet weight turns the signal back so the
    // crossfade from the dry input does not cancel.
    wetOn = -1.0f;
    r.target[2] = 0.0f;
    r.target[3] = wetOn;
    r.zeroIncrements();
    r.arm();
}

// Returns true when a ramp has ended, even if it arms a new one for the postponed half of a
// change.
bool OrvTubeAmp::tick(const OrvExpTable& exp) {
    if (!tubeAmpRamp.tick())
        return false;
    EffectRamp& r = tubeAmpRamp;
    if (gainChangePending) {
        const float gD = driveGain(tubeDrive, exp);
        r.target[1] = gD;
        r.target[0] = outputGain(gD);
        r.arm();
        gainChangePending = 0;
    }
    if (toneChangePending) {
        // The swap waits for the end of the fade to dry that setToneChoice started, so the jump in
        // coefficients and the cleared states are not heard.
        designToneFilter(choiceKind, choiceRecord);
        for (int i = 0; i < 4; ++i)
            sq1[i] = sq2[i] = 0.0f;
        fs1[0] = fs1[1] = 0.0f;
        wetOn = 1.0f;
        r.target[2] = 0.0f;
        r.target[3] = wetOn;
        // The output gain depends on the new filter's gain.
        r.target[0] = outputGain(driveGain(tubeDrive, exp));
        r.arm();
        toneChangePending = 0;
    }
    return true;
}

// The record is kept as a pointer and read later in tick, so it must stay alive until then. The
// filter keeps its old design during the fade.
void OrvTubeAmp::setToneChoice(int kind, const OrvToneRecord* record) {
    choiceKind = kind;
    choiceRecord = record;
    tubeAmpRamp.target[2] = 1.0f;
    tubeAmpRamp.target[3] = 0.0f;
    toneChangePending = 1;
    tubeAmpRamp.arm();
}

void OrvTubeAmp::designToneFilter(int kind, const OrvToneRecord* rec) {
    for (int i = 0; i < 4; ++i)
        bq1[i] = bq2[i] = aq1[i] = aq2[i] = 0.0f;
    fb1 = fa1 = 0.0f;
    if (!rec || kind == 25) {
        // Flat: the first-order section with zero coefficients passes x.
        toneWeight[0] = toneWeight[1] = 0.0f;
        toneWeight[2] = 1.0f;
        toneOutGain = kFlatToneGain;
        return;
    }
    const double K = double(sampleRate) * kOrvInvPi;
    const auto root = [](const float* p) { return OrvRoot(p[0], p[1]); };
    const float* sec[2] = {rec->section1, rec->section2};
    for (int s = 0; s < 2; ++s) {
        const OrvSection c = bilinearSection(K, root(sec[s]), root(sec[s] + 2), root(sec[s] + 4), root(sec[s] + 6));
        for (int lane = 2 * s; lane < 2 * s + 2; ++lane) {
            // Both lanes of a pair get the same coefficients, one lane per channel; section 1 uses
            // lanes 0 and 1, section 2 lanes 2 and 3.
            bq1[lane] = c.b1;
            bq2[lane] = c.b2;
            aq1[lane] = c.a1;
            aq2[lane] = c.a2;
        }
    }
    // Section 3 has one zero and one pole, both taken as real: fb1 is the negated zero, fa1 the
    // pole.
    fb1 = float(-bilinearRoot(K, root(rec->section3)).real());
    fa1 = float(bilinearRoot(K, root(rec->section3 + 2)).real());
    toneWeight[0] = rec->w0;
    toneWeight[1] = rec->w1;
    toneWeight[2] = rec->w2;
    toneOutGain = 0.5f * rec->gain * kindFactor(kind) * kFlatToneGain;
}

void OrvTubeAmp::process(OrvFrame4& x) {
    EffectRamp& r = tubeAmpRamp;
    r.advance();
    const float c0 = r.current[0], c1 = r.current[1], dry = r.current[2], wet = r.current[3];
    const float in[2] = {x.lane[0], x.lane[1]};
    for (int c = 0; c < 2; ++c) {
        float* h = history[c];
        h[3] = h[2];
        h[2] = h[1];
        h[1] = h[0];
        h[0] = c1 * in[c];
        float* z = decimate[c];
        // Runs downwards so no value is overwritten before it moves; slots 0 to 3 become free for
        // this sample's four new outputs.
        for (int m = 15; m >= 4; --m)
            z[m] = z[m - 4];
    }
    const OrvOversampling& w = *weights;
    for (int j = 0; j < 4; ++j) {
        float up[2];
        for (int c = 0; c < 2; ++c) {
            const float* h = history[c];
            // h[0] is the newest sample. The four points lead from h[2] to h[1], and j = 3 hits
            // h[1] exactly, as its weights are 0, 1, 0, 0. The newest sample shapes the curve but
            // is not reached yet.
            up[c] = w.up[j][0] * h[0] + w.up[j][1] * h[1] + w.up[j][2] * h[2] + w.up[j][3] * h[3];
        }
        float y2[4];
        for (int i = 0; i < 4; ++i) {
            const float e = up[i & 1] - inState[i];
            inState[i] += cIn[i] * e;
            const float i1 = e * kStage1Gain[i] + kStage1Bias[i];
            const float y = orvShape(i < 2 ? curveA : curveB, i1);
            stage1[i] += cStage1[i] * (kStage1Out * y - stage1[i]);
            const float x2 = stage1[i] - midState[i];
            midState[i] += cMid[i] * x2;
            // smooth still holds the previous oversampled step here, since it is updated after the
            // loop over the lanes. Both halves of a channel share the smoothed sum of their
            // outputs as feedback.
            const float fb = kFeedback * smooth[i & 1];
            const float i2 = (x2 - fb) * kStage2Gain + kStage2Rest;
            y2[i] = kStage2Divisor * orvShape(curve2, i2);
        }
        // Lanes 0 and 1 take the sum of the halves, which drives the feedback; lanes 2 and 3 take
        // the difference, which becomes the output.
        const float p[4] = {y2[0] + y2[2], y2[1] + y2[3], y2[0] - y2[2], y2[1] - y2[3]};
        for (int i = 0; i < 4; ++i) {
            smooth[i] += cSmooth[i] * (p[i] - smooth[i]);
            const float o = smooth[i] - outState[i];
            outState[i] += cOut[i] * o;
            if (i >= 2)
                decimate[i - 2][3 - j] = o;
        }
    }
    float out[2];
    for (int c = 0; c < 2; ++c) {
        float d = 0.0f;
        for (int m = 0; m < 16; ++m)
            d += w.down[m] * decimate[c][m];
        lastDecimated[c] = d;
        const float v = c0 * d;
        // Sections 1 and 2 side by side on the same input, then section 3.
        float y[2];
        for (int s = 0; s < 2; ++s) {
            const int lane = 2 * s + c;
            y[s] = v + sq1[lane];
            sq1[lane] = bq1[lane] * v + aq1[lane] * y[s] + sq2[lane];
            sq2[lane] = bq2[lane] * v + aq2[lane] * y[s];
        }
        const float y3 = v + fs1[c];
        fs1[c] = fb1 * v + fa1 * y3;
        out[c] = wet * (toneWeight[0] * y[0] + toneWeight[1] * y[1] + toneWeight[2] * y3) + dry * in[c];
    }
    x = OrvFrame4::stereo(out[0], out[1]);
}

// The resting sum of 185.582 gives about -0.12, which clamps to 0; the lamp starts to light at 188
// and is full at 208.
float OrvTubeAmp::lamp() const { return std::clamp(0.05f * std::max(smooth[0], smooth[1]) - 9.4f, 0.0f, 1.0f); }

bool OrvTubeAmp::setParameter(int index, float v) {
    switch (index) {
    case 42: tubeDrive = v; return true;
    case 43: tubeVolume = v; return true;
    default: return false;
    }
}
