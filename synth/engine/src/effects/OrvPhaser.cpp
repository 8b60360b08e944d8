/*
 * Sends a stereo signal through a chain of swept two-pole sections and mixes it with the input. In
 * process the input and the chain's previous output pass a pair of fixed filters, are summed, run
 * through the sections and are blended by the ramped mix. Settings that alter the section design
 * cannot change while audible: update sends the mix to 0 and raises changePending, and applyChange
 * then installs the new design. prepare and reset go through applyChange too.
 */
#include "effects/OrvPhaser.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// One row per colour: the feedback amount, a factor that switches it on, and the sweep's base
// limits in Hz before the min and max parameters scale them.
struct ColorSetting {
    float feedback;
    float on;
    float low, high;
};
constexpr ColorSetting kColorTable[OrvPhaser::kColors] = {
    {0.0f, 0.0f, 307.0f, 8500.0f},
    {0.15f, 1.0f, 93.0f, 2960.0f},
    {0.4f, 1.0f, 93.0f, 2960.0f},
    {0.74f, 1.0f, 93.0f, 2960.0f},
    {0.85f, 1.0f, 93.0f, 2960.0f},
};

constexpr double kPi = 3.14159265358979323846;

// Sweep shaping: T(s) ~ 32^(s/4) as a cubic, so that T(s)^4 spans 1/32..32.
const float kLambda = float(std::log(32.0));
// T at the ends s = 1 and s = -1. kKappa and the offset used in process stretch the cubic so that
// those ends give exactly 32 and 1/32, while s = 0 gives about 1.05. These constants build on one
// another, so their order matters.
const float kT1 = 1.0f + kLambda / 4 + kLambda * kLambda / 32 + kLambda * kLambda * kLambda / 384;
const float kTm1 = 1.0f - kLambda / 4 + kLambda * kLambda / 32 - kLambda * kLambda * kLambda / 384;
const float kKappa = 31.96875f / (kT1 * kT1 * kT1 * kT1 - kTm1 * kTm1 * kTm1 * kTm1);
const float kTm1Pow4 = kTm1 * kTm1 * kTm1 * kTm1;
// Triangle curvature: Q(u) ~ 0.7^(u/2) as a quadratic.
const float kBeta = float(std::log(0.7));
const float kQPlus = 1.0f + kBeta / 2 + kBeta * kBeta / 8;
const float kQMinus = 1.0f - kBeta / 2 + kBeta * kBeta / 8;
// kQPlus is smaller than kQMinus, which makes the radicand positive. The scale makes Q squared
// drop by exactly 2 between u = -1 and u = 1, the full travel of the sweep shape.
const float kRhoQ = std::sqrt(-2.0f / (kQPlus * kQPlus - kQMinus * kQMinus));

// One correction is enough because the rotation moves the LFO phase by at most 0.5.
float wrapPhase(float p) {
    if (p < -1.0f)
        p += 2.0f;
    else if (p >= 1.0f)
        p -= 2.0f;
    return p;
}

} // namespace

// Two straight lines through 0, the knee at w = 0.5, and 1. With feedback 0.74 the knee is 0.87,
// so w = 0.25 gives 0.435 and w = 0.75 gives 0.935.
float OrvPhaser::mixFor(float w) const {
    const float c = phaserKnee;
    return w >= 0.5f ? c + (w - 0.5f) * 2.0f * (1.0f - c) : 2.0f * w * c;
}

void OrvPhaser::construct() {
    phaserRamp.clear();
    const float start[4] = {440.0f, 0.0f, 0.5f, 0.0f};
    for (int i = 0; i < 4; ++i)
        phaserRamp.current[i] = phaserRamp.target[i] = start[i];
    rangeLow = 93.0f;
    rangeHigh = 2960.0f;
    phaserSweepMin = 1.0f;
    phaserSweepMax = 1.0f;
    phaserDryWet = 0.5f;
    phaserKnee = 0.5f;
    phaserMix = 0.5f;
    fbAmount = 0.74f;
    fbOn = 0.0f;
    phaserInvert = 1.0f;
    phaserFeedback = feedbackPending = 0.0f;
    phaserStages = stagesPending = 2;
    phaserNotches = 2;
    changePending = 0;
    inGain[0] = inGain[1] = 1.0f;
    inGain[2] = inGain[3] = 0.0f;
    phaserLfo.lockSlews = 1;
    clearState();
}

void OrvPhaser::clearState() {
    std::fill(std::begin(loop), std::end(loop), 0.0f);
    std::fill(std::begin(s1), std::end(s1), 0.0f);
    std::fill(std::begin(s2), std::end(s2), 0.0f);
    shape[0] = shape[1] = 0.0f;
    for (auto& channel : stageState)
        for (auto& st : channel)
            st[0] = st[1] = 0.0;
}

void OrvPhaser::prepare(float fs, bool requested) {
    sampleRate = fs;
    phaserRamp.setLength(fs, 0.02f);
    phaserLfo.setSampleRate(fs);
    piOverFs = 3.1415927f / fs;
    applyChange(requested);
}

void OrvPhaser::update(bool requested, const OrvExpTable& exp) {
    phaserMix = mixFor(phaserDryWet);
    phaserRamp.target[2] = requested ? phaserMix : 0.0f;
    phaserRamp.arm();

    // The rate is exponential, 0.01 Hz at 0, about 0.45 Hz at 0.5 and 20 Hz at 1. It is converted
    // to a note number, 69 being 440 Hz, because expHz expects one.
    const float up = std::pow(2000.0f, float(phaserRate));
    const double note = std::log(double(up) * 0.01 / 440.0) * 17.31234049066756 + 69.0;
    phaserLfo.setRate(exp, expHz(exp, float(note)), phaserSync != 0);

    const ColorSetting& color = kColorTable[std::clamp<int32_t>(phaserColor, 0, kColors - 1)];
    fbAmount = color.feedback;
    fbOn = color.on;
    rangeLow = color.low;
    rangeHigh = color.high;
    const float k = std::clamp(fbOn * fbAmount * float(phaserInvert), -0.85f, 0.85f);
    // The pending value always follows the newest setting: a change made and
    // taken back before the fade ended must not apply the stale one.
    feedbackPending = k;
    // Feedback is compared with the value in use, not the pending one, so the fade is requested
    // again on each update until applyChange has run.
    if (k != phaserFeedback) {
        phaserRamp.target[2] = 0.0f;
        changePending = 1;
    }

    const float lo = rangeLow * float(phaserSweepMin), hi = rangeHigh * float(phaserSweepMax);
    // The sweep is stored as a geometric centre and a depth in powers of 32. Limits of 93 and 2960
    // Hz give a centre of 525 Hz and a depth of 0.499, and 525 times or divided by 32^0.499 = 5.64
    // leads back to the limits. If the upper limit lies below the lower one, the depth turns
    // negative and the sweep runs the other way.
    const float centre = std::sqrt(lo * hi);
    phaserRamp.target[0] = centre;
    phaserRamp.target[1] = std::fabs(lo - hi) / centre > 0.001f ? std::log(std::sqrt(hi / lo)) / std::log(32.0f) : 0.0f;
    phaserRamp.target[3] = (2.0f * float(phaserRotate) - 1.0f) * 0.5f;

    const int32_t notches = std::clamp<int32_t>(phaserNotches, 1, kMaxStages);
    if (notches != stagesPending) {
        phaserRamp.target[2] = 0.0f;
        stagesPending = notches;
        changePending = 1;
    }
}

// Order matters here: the knee needs the new feedback, the mix needs the new knee, and design
// reads both feedback and stage count. The state is cleared last because it belongs to the old
// coefficients and possibly to another number of stages.
void OrvPhaser::applyChange(bool requested) {
    phaserFeedback = feedbackPending;
    inGain[2] = inGain[3] = -phaserFeedback;
    phaserStages = std::clamp<int32_t>(stagesPending, 1, kMaxStages);
    changePending = 0;
    phaserKnee = std::clamp(std::fabs(phaserFeedback) * 0.5f + 0.5f, 0.0f, 1.0f);
    phaserMix = mixFor(phaserDryWet);
    phaserRamp.target[2] = requested ? phaserMix : 0.0f;
    design();
    clearState();
    phaserRamp.arm();
}

// Everything jumps to its target except the mix, which starts at 0 and so fades in from the plain
// input.
void OrvPhaser::reset(bool requested) {
    applyChange(requested);
    phaserRamp.jumpToTarget(0, 4);
    phaserRamp.current[2] = 0.0f;
    phaserRamp.zeroIncrements();
}

void OrvPhaser::design() {
    const float k = phaserFeedback;
    const int n = phaserStages;
    // The 2n poles are the 2n-th roots of k, so they share one radius. For k = 0.74 and n = 2 they
    // are +-0.927 and +-0.927i. A negative k turns them by half a step, and the n factors c
    // multiply to 1 - k.
    const float r = std::pow(std::fabs(k), 0.5f / float(n));
    const double c = double(std::pow(1.0f - k, 1.0f / float(n)));
    for (int i = 0; i < n; ++i) {
        const double theta = kPi * (double(i) + (k < 0.0f ? 0.5 : 0.0)) / double(n);
        std::complex<double> p1 = std::polar(double(r), theta);
        std::complex<double> p2 = std::conj(p1);
        // The conjugate of a real root is itself, which would count +r twice and lose -r, so the
        // first pair is set by hand.
        if (i == 0 && k >= 0.0f) {
            p1 = double(r);
            p2 = -double(r);
        }
        // Moves the roots from inside the unit circle to the left half plane. With k = 0 each root
        // lands on -1.
        const std::complex<double> w1 = (p1 - 1.0) / (p1 + 1.0);
        const std::complex<double> w2 = (p2 - 1.0) / (p2 + 1.0);
        stageCoeffs[i] = {c, (w1.real() + w2.real()) * c, (w1.real() * w2.real() - w1.imag() * w2.imag()) * c};
    }
    // Lowers the input as resonance grows: 1.5 without feedback, about 0.5 at k = 0.74.
    inGain[0] = inGain[1] = (1.0f - 0.9f * std::fabs(k)) * 1.5f;

    // The circuit: an input high-pass and a feedback low-pass over a shared
    // denominator, the slower pole kept at or above 50 Hz.
    constexpr double kFiftyHz = 314.1592653589793;
    const double q = std::min(std::fabs(double(k)) / 0.7, 1.0);
    const double a = 5466.37121724624 * q;
    const double res = 270000.0 - 243000.0 * q;
    const double v = 1.0 / (300000.0 * res + 2e10);
    double c0 = 75398223.68615504 * res * a * v;
    double c1 = (75398223.68615504 * (res + 100000.0) + 300000.0 * res * a) * v;
    const double e = std::sqrt(c1 * c1 - 4.0 * c0);
    const double pa = (-c1 - e) / 2.0, pb = (e - c1) / 2.0;
    double t1 = a * res, t0 = 0.0, f = 0.0;
    if (pb > -kFiftyHz) {
        // The slower pole is replaced by -50 Hz and the denominator rebuilt from the new pair.
        // Without feedback pb is 0 and pa about -276, so c0 becomes 314 * 276 and c1 314 + 276. t0
        // has to be set before t1 changes, since it needs the old value.
        const double delta = -kFiftyHz - pb;
        c0 = -kFiftyHz * pa;
        c1 = kFiftyHz - pa;
        t0 = -t1 * delta;
        t1 = t1 - res * delta;
        f = -100000.0 * delta;
    }
    const double kk = 2.0 * double(sampleRate), k2 = kk * kk;
    const double nu = 1.0 / (c0 + c1 * kk + k2);
    const double phi = c1 - 1e-5 * f;
    // Bilinear transform with kk = 2 * fs. The recursive coefficients are stored negated, which is
    // why process adds them.
    const float ia1 = float(2.0 * (k2 - c0) * nu);
    const float ia2 = float(-(c0 - c1 * kk + k2) * nu);
    const float in0 = float((k2 + (t1 / res) * kk + t0 / res) * nu);
    const float in1 = float(2.0 * (t0 / res - k2) * nu);
    const float in2 = float((k2 - (t1 / res) * kk + t0 / res) * nu);
    const float fb0 = float((c0 + phi * kk) * nu);
    const float fb1 = float(2.0 * c0 * nu);
    const float fb2 = float((c0 - phi * kk) * nu);
    for (int lane = 0; lane < 4; ++lane) {
        const bool input = lane < 2;
        b0[lane] = input ? in0 : fb0;
        b1[lane] = input ? in1 : fb1;
        b2[lane] = input ? in2 : fb2;
        a1[lane] = ia1;
        a2[lane] = ia2;
    }
}

void OrvPhaser::process(OrvFrame4& x) {
    phaserRamp.advance();
    const float centre = phaserRamp.current[0], depth = phaserRamp.current[1], mix = phaserRamp.current[2],
                rho = phaserRamp.current[3];
    loop[0] = x.lane[0];
    loop[1] = x.lane[1];

    const float t = phaserLfo.advance(1);
    const float phase[2] = {wrapPhase(t - rho), wrapPhase(t + rho)};
    double warped[2];
    for (int ch = 0; ch < 2; ++ch) {
        // Uses the shape computed in the previous frame; the new one is stored further down for
        // the next.
        const float s = shape[ch];
        const float ts = 1.0f + (kLambda / 4) * s + (kLambda * kLambda / 32) * s * s +
                         (kLambda * kLambda * kLambda / 384) * s * s * s;
        const float ts2 = ts * ts;
        const float f = centre * (kKappa * ts2 * ts2 + 0.03125f - kKappa * kTm1Pow4) * piOverFs;

        float u, sigma;
        // Both halves of the phase use the same curve with opposite sign. The shape is -1 at phase
        // 0 and rises to +1 at phase 1 or -1, so it joins without a step, and depth then scales
        // it.
        if (phase[ch] >= 0.0f) {
            u = 2.0f * phase[ch] - 1.0f;
            sigma = -1.0f;
        } else {
            u = 2.0f * phase[ch] + 1.0f;
            sigma = 1.0f;
        }
        const float qu = kRhoQ * (1.0f + (kBeta / 2) * u + (kBeta * kBeta / 8) * u * u);
        shape[ch] = depth * sigma * (qu * qu + 1.0f - kQMinus * kQMinus * kRhoQ * kRhoQ);

        // The series of tan(f) up to the fifth power, which turns the frequency into the sections'
        // warped coefficient.
        const float f2 = f * f;
        warped[ch] = double(std::fabs(f) * (1.0f + f2 / 3.0f + 2.0f * f2 * f2 / 15.0f));
    }

    float y[4];
    for (int i = 0; i < 4; ++i) {
        y[i] = b0[i] * loop[i] + s1[i];
        s1[i] = b1[i] * loop[i] + a1[i] * y[i] + s2[i];
        s2[i] = b2[i] * loop[i] + a2[i] * y[i];
    }

    float out[2];
    for (int ch = 0; ch < 2; ++ch) {
        const double xh = warped[ch], xh2 = xh * xh, xm = (xh - 1.0) * (xh - 1.0);
        double u = double(inGain[ch] * y[ch] + inGain[2 + ch] * y[2 + ch]);
        for (int i = 0; i < phaserStages; ++i) {
            const Stage& st = stageCoeffs[i];
            // The sweep enters only through xh, so stageCoeffs stay fixed while it moves. Each
            // section solves its output first and then rebuilds its two states. The poles lie in
            // the left half plane, so den stays positive.
            double* z = stageState[ch][i];
            const double den = xh2 * st.p - xh * st.s + st.c;
            const double yy = (xm * u + z[0]) / den;
            const double t1 = (u - st.p * yy) * xh2;
            const double t2 = u - st.c * yy;
            z[0] = z[1] + 2.0 * (t1 - t2);
            z[1] = (2.0 * u - st.s * yy) * xh + t1 + t2;
            u = double(float(yy));
        }
        // Becomes the feedback input of the next frame, which keeps the loop free of an unsolved
        // dependency.
        loop[2 + ch] = float(u);
        out[ch] = (1.0f - mix) * x.lane[ch] + mix * float(u);
    }
    x = OrvFrame4::stereo(out[0], out[1]);
}

bool OrvPhaser::setParameter(int index, float v) {
    switch (index) {
    case 70: phaserRate = v; return true;
    case 71: phaserColor = clampedIndex(v, 0, kColors - 1); return true;
    case 72: phaserRotate = (v + 50.0f) / 100.0f; return true;
    // An exponential factor around 1: 0.2 at v = 0, 1 at 0.5 and 5 at 1.
    case 73: phaserSweepMin = std::pow(5.0f, 2.0f * v - 1.0f); return true;
    case 74: phaserSweepMax = std::pow(5.0f, 2.0f * v - 1.0f); return true;
    case 75: phaserSync = uint8_t(v > 0.5f); return true;
    case 76: phaserDryWet = v; return true;
    case 77: phaserInvert = v > 0.5f ? -1.0f : 1.0f; return true;
    // 0 notches would divide the pole spacing by zero and more than five
    // would run past the section records.
    case 78: phaserNotches = clampedIndex(v, 1, kMaxStages); return true;
    default: return false;
    }
}

std::string OrvPhaser::rateText(const OrvExpTable& exp) const {
    return formatTempoValueNarrow(phaserLfo, exp, phaserLfo.rateNote);
}
