/*
 * Simulates a loudspeaker cabinet: second-order sections for the chosen response, one more for
 * bass and treble, and an optional pair of feedback delay lines, crossfaded with the dry input.
 * setParameter stores requests, update turns them into ramp targets, tick plans and ends the
 * ramps, and process adds the increments per sample. Ramp lanes 0 and 1 hold the output gains, 2
 * and 3 the air sends, 4 to 7 the bass and treble coefficients, 8 and 9 the wet level, 10 and 11
 * the dry level. prepare has to come before process, since it sizes the lines and designs the
 * filters.
 */
#include "effects/OrvCabinet.h"

#include <algorithm>
#include <cmath>

#include "effects/OrvBilinear.h"

namespace {

// Air taps of each line, ordered by increasing delay.
constexpr float kAirTapGain[4] = {1.0f, -0.7305136f, 0.5336501f, -0.3898386f};
constexpr float kAirFeedback = 0.16f;
constexpr float kAirLeft = 0.3f, kAirRight = 0.7f;

constexpr float kBassCorner = 349.23f;
constexpr float kTrebleCorner = 1975.5f;

// Sign of a response's base gain for a model's kind and size variant.
float polarity(int32_t kind, int32_t sizeVariant) {
    float sign = 1.0f;
    if (kind >= 21 && kind <= 24)
        sign = -sign;
    // Kind 9 is flipped twice and keeps its sign: with size variant 4, kind 5 gives -1 and kind 9
    // gives 1.
    if (kind < 15 && kind != 8 && sizeVariant == 4) {
        sign = -sign;
        if (kind == 9)
            sign = -sign;
    }
    return sign;
}

// Parameter value -50..50 to a factor by decibels over [-range, range].
float bipolarDb(float v, float range) { return ((v + 50.0f) / 100.0f) * 2.0f * range - range; }

} // namespace

void OrvCabinet::construct() {
    modelRow = 0;
    sizeRequested = 1.0f;
    air = 0.5f;
    bassGain = 1.0f;
    trebleGain = 1.0f;
    // The ramp length follows from the sample rate, not from the settings, so it is carried across
    // the reset of the ramp.
    const int32_t ticks = ramp.rampTicks;
    const float rate = ramp.rampRate;
    ramp = Ramp{};
    ramp.rampTicks = ticks;
    ramp.rampRate = rate;
    modelKind = modelSize = modelMic = responseInUse = 0;
    sizeFactor = 1.0f;
    gBT = 1.0f;
    gainProduct = 1.0f;
    std::fill(std::begin(bassTrebleTarget), std::end(bassTrebleTarget), 0.0f);
    for (int st = 0; st < 12; ++st)
        for (int l = 0; l < 4; ++l)
            b1[st][l] = b2[st][l] = a1[st][l] = a2[st][l] = 0.0f;
    clearSections();
    airMask = airWrite = 0;
    airC1 = airC2 = 0.0f;
}

void OrvCabinet::destroy() {
    for (auto& line : airLine) {
        line.clear();
        line.shrink_to_fit();
    }
    // A mask of 0 makes process skip the emptied lines.
    airMask = airWrite = 0;
}

void OrvCabinet::clearSections() {
    for (int st = 0; st < 12; ++st)
        for (int l = 0; l < 4; ++l)
            s1[st][l] = s2[st][l] = 0.0f;
    // carry holds samples halfway through the filter; left in place, they would enter the second
    // half after the clearing.
    std::fill(std::begin(carry), std::end(carry), 0.0f);
}

void OrvCabinet::clearAir() {
    for (auto& line : airLine)
        std::fill(line.begin(), line.end(), 0.0f);
    airHighPass[0] = airHighPass[1] = airLowPass[0] = airLowPass[1] = 0.0f;
}

void OrvCabinet::prepare(float fs, const OrvExpTable& exp) {
    sampleRate = fs;
    ramp.rampTicks = orvRampTicks(fs, 0.05f);
    ramp.rampRate = 1.0f / float(ramp.rampTicks * 44);

    // Lines a little longer than the longest tap (45 ms), a power of two.
    const int32_t length = int32_t(1) << (int32_t(std::floor(std::log2(0.04501862 * double(fs)))) + 1);
    // At 44100 Hz the longest tap is 1985 samples, so the lines get 2048 and the mask 2047 wraps
    // an index with one AND.
    if (int32_t(airLine[0].size()) != length)
        for (auto& line : airLine)
            line.assign(size_t(length), 0.0f);
    airMask = length - 1;
    airWrite = 0;
    clearAir();
    // Tap delays from 15 ms up by factors of 1.17, alternating between lines.
    double q = 0.015 * double(fs);
    // Even k goes to the first line and odd k to the second: at 44100 Hz their shortest taps are
    // 661 and 773 samples.
    for (int k = 0; k < 8; ++k) {
        airDelay[k & 1][k / 2] = std::min(int32_t(q), airMask);
        q *= 1.17;
    }
    // One-pole steps of about 2 pi f / fs; the cap at 1 keeps a filter state from overshooting its
    // input.
    airC1 = std::min(1.0f, 6.283f * expHz(exp, 60.0f) / fs);
    airC2 = std::min(1.0f, 6.283f * expHz(exp, 85.0f) / fs);

    // startFresh copies the bass and treble targets and builds the output gains from gainProduct,
    // so both have to be computed before it.
    computeBassTreble();
    designResponse();
    startFresh();
    ramp.redesignPending = 0;
}

// Roots 0 and 1 are the zeros, 2 and 3 the poles. The section has a leading coefficient of 1; its
// own gain is multiplied into the caller's running product.
OrvSection OrvCabinet::designSection(const OrvCabinetSection& s, double K, double& gain) {
    OrvRoot r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = OrvRoot(s.root[2 * k], s.root[2 * k + 1]);
    // Poles into the left half plane, and not closer to the axis than a
    // small fraction of K (an absent pole stays at 0).
    const double h = -0.0003 * K;
    for (int k = 2; k < 4; ++k) {
        double re = std::fabs(r[k].real()) * -1.0;
        if (re > h && !(re == 0.0 && r[k].imag() == 0.0))
            re = h;
        r[k] = OrvRoot(re, r[k].imag());
    }
    gain *= bilinearSectionGain(K, r[0], r[1], r[2], r[3]);
    return bilinearSection(K, r[0], r[1], r[2], r[3]);
}

void OrvCabinet::designResponse() {
    const OrvCabinetResponse& resp = orvCabinetResponse(responseInUse);
    // The size factor scales K and so shifts the whole response in frequency without separate
    // tables per size; above 1 it moves downwards.
    const double K = double(sampleRate) * kOrvInvPi * double(sizeFactor);
    double G = double(resp.baseGain) * double(polarity(modelKind, modelSize));
    for (int i = 0; i < kCabinetSections; ++i) {
        const OrvSection c = designSection(resp.sections[i], K, G);
        // Sections 2n and 2n + 1 share stage n, the even one in lanes 0 and 1, the odd one in
        // lanes 2 and 3. A pair holds the same coefficients twice because its lanes are left and
        // right.
        const int st = i / 2, lane = (i & 1) * 2;
        for (int l = lane; l < lane + 2; ++l) {
            b1[st][l] = c.b1;
            b2[st][l] = c.b2;
            a1[st][l] = c.a1;
            a2[st][l] = c.a2;
        }
    }
    gainProduct = float(G);
}

void OrvCabinet::computeBassTreble() {
    const double K0 = double(sampleRate) * kOrvInvPi;
    const double B = std::max(1e-6f, float(bassGain)), T = std::max(1e-6f, float(trebleGain));
    // Zero and pole lie on opposite sides of the corner, a factor sqrt(gain) away: a bass gain of
    // 4 puts the zero at 698 Hz and the pole at 175 Hz, giving 4 at DC and 1 far above. The treble
    // pair is mirrored, and the factor T in gBT brings its low end back to 1.
    const double rB = kBassCorner * std::sqrt(B), qB = kBassCorner / std::sqrt(B);
    const double rT = kTrebleCorner / std::sqrt(T), qT = kTrebleCorner * std::sqrt(T);
    const double zB = (K0 - rB) / (K0 + rB), pB = (K0 - qB) / (K0 + qB);
    const double zT = (K0 - rT) / (K0 + rT), pT = (K0 - qT) / (K0 + qT);
    bassTrebleTarget[0] = float(-(zB + zT));
    bassTrebleTarget[1] = float(zB * zT);
    // process adds the feedback terms, so they are stored with that sign: pB + pT and -(pB * pT).
    bassTrebleTarget[2] = float(pB + pT);
    bassTrebleTarget[3] = float(-(pB * pT));
    gBT = float(T * (K0 + rB) * (K0 + rT) / ((K0 + qB) * (K0 + qT)));
    for (int i = 0; i < 4; ++i)
        ramp.target[4 + i] = bassTrebleTarget[i];
}

void OrvCabinet::setOutputTargets() {
    const float J = gainProduct * gBT, A = air;
    ramp.target[0] = ramp.target[1] = J;
    ramp.target[2] = kAirLeft * J * A;
    ramp.target[3] = kAirRight * J * A;
}

// Begins a new design from silence: the coefficients jump to their targets while the gains in
// lanes 0 to 3 fade in from 0. The section states go because they belong to the old coefficients;
// the air lines keep ringing.
void OrvCabinet::startFresh() {
    for (int i = 4; i < 8; ++i)
        ramp.current[i] = ramp.target[i];
    for (int i = 0; i < kLanes; ++i)
        ramp.increment[i] = 0.0f;
    for (int i = 0; i < 4; ++i)
        ramp.current[i] = 0.0f;
    clearSections();
    setOutputTargets();
    ramp.startRamp = 1;
}

bool OrvCabinet::update(bool requested, bool active) {
    computeBassTreble();

    const int32_t row = modelRow;
    const OrvCabinetModel& m = kCabinetModelTable[std::clamp(row, int32_t(0), int32_t(kCabinetModels - 1))];
    modelKind = m.kind;
    modelSize = m.sizeVariant;
    modelMic = m.micVariant;
    const int32_t number = orvCabinetResponseNumber(m.kind, m.sizeVariant, m.micVariant);
    const bool responseChanged = number != responseInUse;
    responseInUse = number;
    bool changed = responseChanged;
    const float size = sizeRequested;
    if (size != sizeFactor) {
        sizeFactor = size;
        changed = true;
    }

    if (changed) {
        // With lanes 0 to 3 at 0 the filter is not heard, so the design can be swapped at once.
        const bool sounding = std::any_of(ramp.current, ramp.current + 4, [](float g) { return g != 0.0f; });
        if (sounding) {
            // Fade to silence; the new design follows at the end of the fade.
            for (int i = 0; i < 4; ++i)
                ramp.target[i] = 0.0f;
            ramp.redesignPending = 1;
        } else {
            designResponse();
            startFresh();
            ramp.redesignPending = 0;
        }
    } else if (!ramp.redesignPending) {
        setOutputTargets();
    }
    // A redesign still waiting keeps the output gains heading for silence.
    ramp.startRamp = 1;

    bool switched = false;
    if (requested != active) {
        switched = true;
        if (!requested) {
            ramp.target[8] = ramp.target[9] = 0.0f;
            ramp.target[10] = ramp.target[11] = 1.0f;
        }
        // Switching on is the chain's reset of the effect.
    } else if (requested) {
        // On again while fading out: turn back towards the wet signal.
        ramp.target[8] = ramp.target[9] = 1.0f;
        ramp.target[10] = ramp.target[11] = 0.0f;
    }
    // A change of size alone is not reported.
    return responseChanged || switched;
}

// Starts with empty filters and a fully dry output, then fades to wet. The targets of lanes 0 to 3
// stay as they were, so a redesign still pending finds its gains at 0 when this ramp ends.
void OrvCabinet::reset() {
    for (int i = 0; i < 4; ++i) {
        ramp.current[i] = 0.0f;
        ramp.increment[i] = 0.0f;
        ramp.increment[4 + i] = 0.0f;
        ramp.current[4 + i] = ramp.target[4 + i];
    }
    clearSections();
    clearAir();
    ramp.current[8] = ramp.current[9] = 0.0f;
    ramp.current[10] = ramp.current[11] = 1.0f;
    ramp.target[8] = ramp.target[9] = 1.0f;
    ramp.target[10] = ramp.target[11] = 0.0f;
    ramp.increment[8] = ramp.increment[9] = ramp.increment[10] = ramp.increment[11] = 0.0f;
    ramp.startRamp = 1;
}

void OrvCabinet::endRamp() {
    for (int i = 0; i < kLanes; ++i) {
        ramp.current[i] = ramp.target[i];
        ramp.increment[i] = 0.0f;
    }
    ramp.ramping = 0;
}

bool OrvCabinet::tick() {
    if (ramp.startRamp) {
        ramp.startRamp = 0;
        bool moving = false;
        for (int i = 0; i < kLanes; ++i) {
            const float inc = (ramp.target[i] - ramp.current[i]) * ramp.rampRate;
            if (inc * inc < 1e-25f) {
                ramp.current[i] = ramp.target[i];
                ramp.increment[i] = 0.0f;
            } else {
                ramp.increment[i] = inc;
                moving = true;
            }
        }
        // With nothing to move the countdown is still 1, so the next tick reaches the end branch
        // and carries out a pending redesign.
        ramp.countdown = moving ? ramp.rampTicks : 1;
        ramp.ramping = moving ? 1 : 0;
        ramp.rampState = EffectRamp::Started;
        return false;
    }
    if (ramp.countdown > 0 && --ramp.countdown == 0) {
        endRamp();
        ramp.rampState = EffectRamp::Ended;
        // The output gains have just landed on 0. startFresh sets startRamp again, so the next
        // tick begins the fade-in.
        if (ramp.redesignPending) {
            designResponse();
            startFresh();
            ramp.redesignPending = 0;
        }
        return true;
    }
    if (ramp.rampState == EffectRamp::Ended)
        ramp.rampState = EffectRamp::Idle;
    else if (ramp.rampState == EffectRamp::Started)
        ramp.rampState = EffectRamp::Running;
    return false;
}

void OrvCabinet::process(OrvFrame4& x, bool airActive) {
    float* c = ramp.current;
    for (int i = 0; i < kLanes; ++i)
        c[i] += ramp.increment[i];
    // The second half of stage 11 is the bass and treble section; its coefficients are reloaded
    // per sample because they may be ramping.
    for (int l = 2; l < 4; ++l) {
        b1[11][l] = c[4];
        b2[11][l] = c[5];
        a1[11][l] = c[6];
        a2[11][l] = c[7];
    }
    const float L = x.lane[0], R = x.lane[1];
    float v[4] = {L, R, carry[0], carry[1]};
    // Lanes 0 and 1 take the new sample through the first half of the sections while lanes 2 and 3
    // finish the previous one from carry. The wet signal is therefore one sample behind the dry.
    for (int st = 11; st >= 0; --st) {
        for (int l = 0; l < 4; ++l) {
            const float y = v[l] + s1[st][l];
            // s1 has to be updated before s2, since it needs the s2 of the previous sample.
            s1[st][l] = b1[st][l] * v[l] + a1[st][l] * y + s2[st][l];
            s2[st][l] = b2[st][l] * v[l] + a2[st][l] * y;
            v[l] = y;
        }
    }
    for (int l = 0; l < 4; ++l)
        carry[l] = v[l];
    float wetL = v[2] * c[0], wetR = v[3] * c[1];

    // While air is off the lines stand still and keep their contents.
    if (airActive && airMask > 0) {
        const float* line1 = airLine[0].data();
        const float* line2 = airLine[1].data();
        float A1 = 0.0f, A2 = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // The write index runs downwards, so adding a delay reaches older samples. Reading
            // comes before this sample's write.
            A1 += kAirTapGain[k] * line1[(airWrite + airDelay[0][k]) & airMask];
            A2 += kAirTapGain[k] * line2[(airWrite + airDelay[1][k]) & airMask];
        }
        airWrite = (airWrite - 1) & airMask;
        const float fb = kAirFeedback * (A1 + A2);
        const float u[2] = {fb + v[2] * c[2], fb + v[3] * c[3]};
        for (int k = 0; k < 2; ++k) {
            // airHighPass follows the low frequencies, and e is what remains above them;
            // airLowPass then smooths e before it enters the line.
            const float e = u[k] - airHighPass[k];
            airHighPass[k] += airC1 * e;
            airLowPass[k] += airC2 * (e - airLowPass[k]);
            airLine[k][size_t(airWrite)] = airLowPass[k];
        }
        wetL += A1;
        wetR += A2;
    }
    x = OrvFrame4::stereo(wetL * c[8] + L * c[10], wetR * c[9] + R * c[11]);
}

// Stores the request without touching the running filter; update brings it in. An index outside 45
// to 49 returns false.
bool OrvCabinet::setParameter(int index, float v, const OrvExpTable& exp) {
    switch (index) {
    case 45: modelRow = clampedIndex(v, 0, kCabinetModels - 1); return true;
    case 46: {
        // 0.7 to 1/0.7 on a logarithmic scale, 1 in the middle.
        const float y = ((v + 50.0f) / 100.0f) * 6.1960783f - 3.0980392f;
        sizeRequested = expGainDb(exp, y);
        return true;
    }
    case 47: air = v; return true;
    // 25 gives 0.75 * 30 - 15 = 7.5 dB, and 0 gives 0 dB.
    case 48: bassGain = expGainDb(exp, bipolarDb(v, 15.0f)); return true;
    case 49: trebleGain = expGainDb(exp, bipolarDb(v, 15.0f)); return true;
    default: return false;
    }
}

void OrvCabinet::sectionCoefficients(int i, float out[4]) const {
    // Same placement as in designResponse; the first lane of a pair stands for both.
    const int st = i / 2, lane = (i & 1) * 2;
    out[0] = b1[st][lane];
    out[1] = b2[st][lane];
    out[2] = a1[st][lane];
    out[3] = a2[st][lane];
}

namespace {
// Clamping lets the name lookups accept any row: -1 reads the first model.
const OrvCabinetModel& modelOf(int row) { return kCabinetModelTable[std::clamp(row, 0, kCabinetModels - 1)]; }
} // namespace

const char* OrvCabinet::getCabinetSizeName(int row) { return modelOf(row).sizeText; }
const char* OrvCabinet::getCabinetSpeakerName(int row) { return modelOf(row).speakerText; }
const char* OrvCabinet::getCabinetMicName(int row) { return modelOf(row).micText; }
int32_t OrvCabinet::getCabinetPictureIndex(int row) { return modelOf(row).picture; }
