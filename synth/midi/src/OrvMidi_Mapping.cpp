// OrvMidi: conversion between 7-bit controller values and parameter values,
// with the curves of frequency offsets, ratios, waveforms and envelopes,
// the relative mode and fine ratio tuning over three controllers.

#include <algorithm>
#include <cmath>

#include "OrvMidi.h"

namespace {

// Halves go to the even neighbour: 0.5 gives 0 and 1.5 gives 2.
int32_t nearest(double x) { return static_cast<int32_t>(roundHalfEven(x)); }

enum class Curve { General, FrequencyOffset, Ratio, Number, EnvelopeLevel, EnvelopeTime };

// Both conversion directions choose their curve here, which keeps them inverse to each other.
// Levels at kPitchPosition stay on the General curve, while its times share the envelope time
// curve.
Curve curveOf(const ParameterAddress& p) {
    if (p.group == kGroupOperatorCorner) {
        if (p.index == 37) return Curve::FrequencyOffset;
        if (p.index == 36) return Curve::Ratio;
        if (p.index == 35) return Curve::Number;
    }
    if (p.group == kGroupGlobal && (p.index == 21 || p.index == 29)) return Curve::Number;
    if (p.group == kGroupEnvelope) {
        if (p.index == 1 && p.op != kPitchPosition) return Curve::EnvelopeLevel;
        if (p.index == 0) return Curve::EnvelopeTime;
    }
    return Curve::General;
}

// The current ratio split into its coarse digit and two fine digits of base
// R (100 or 128).
struct RatioDigits {
    // The ratio is coarse + fine1 / R + fine2 / (R * R), with coarse from 0 to 64 and the fine
    // digits from 0 to R - 1.
    int32_t coarse, fine1, fine2;
};

RatioDigits splitRatio(float ratio, int32_t R) {
    const int64_t RR = int64_t{R} * R;
    // Rounding once, in units of 1 / (R * R), lets carries run through the digits. With R = 100,
    // 3.1415 becomes 31415 and splits into 3, 14 and 15, while 2.99999 becomes 30000 and splits
    // into 3, 0 and 0.
    int64_t t = static_cast<int64_t>(roundHalfEven(static_cast<double>(ratio) * static_cast<double>(RR)));
    t = std::clamp<int64_t>(t, 0, 64 * RR);
    return {static_cast<int32_t>(t / RR), static_cast<int32_t>((t / R) % R), static_cast<int32_t>(t % R)};
}

}  // namespace

float OrvMidi::controllerToValue(int32_t c, float v, int32_t a) {
    if (!isAutomationIndex(a)) return 0.0f;
    return controllerToValue(c, v, automationSlot(a));
}

int32_t OrvMidi::valueToController(int32_t c, float x, int32_t a) {
    if (!isAutomationIndex(a)) return 0;
    return valueToController(c, x, automationSlot(a));
}

float OrvMidi::controllerToValue(int32_t c, float v, const ParameterAddress& p) {
    // In relative mode the incoming number is first turned into an absolute controller value,
    // which then takes the same curve as any other.
    if (incrementalMode) {
        // Controllers whose number leaves 4 or 5 modulo 8 act as toggles when they send 0 or 127:
        // 127 flips the parameter, and 0, the release, returns it untouched.
        const bool button = (c % 8 == 4 || c % 8 == 5) && (v == 0.0f || v == 127.0f);
        const float cur = currentValueAt(p);
        const int32_t cv = valueToController(c, cur, p);
        if (button && v == 0.0f) return cur;
        if (button)
            v = cv > 0 ? 0.0f : 127.0f;
        else
            v = std::clamp(static_cast<float>(cv) - 64.0f + v, 0.0f, 127.0f);
    }
    ParameterInfo info;
    p.getInfo(info);
    const float lo = info.minimum, hi = info.maximum;

    switch (curveOf(p)) {
    // A fourth-power curve with its zero at 32: 62 gives 100 and 14 gives -100. Each side has its
    // own divisor because there are 95 steps above zero and 32 below.
    case Curve::FrequencyOffset: {
        const float r = v - 32.0f;
        return r >= 0 ? std::pow(r / 3.0f, 4.0f) / 100.0f : -std::pow(r / 1.8f, 4.0f) / 100.0f;
    }
    case Curve::Ratio:
        return ratioFineTuning ? fineRatioValue(c, v, p) : v / 2.0f;
    case Curve::Number: return std::clamp(v, lo, hi);
    case Curve::EnvelopeLevel: return (v / 127.0f) * (v / 127.0f);
    // The added 8 keeps the shortest time above zero: 0 gives about 0.37 and 127 gives 30000.
    case Curve::EnvelopeTime: return std::pow((v + 8.0f) / 135.0f, 4.0f) * 30000.0f;
    case Curve::General: break;
    }
    if (controllerRange100 && hi == 100.0f && (lo == 0.0f || lo == -99.0f)) return lo + (hi - lo) * v / 100.0f;
    if (controllerButtonEven && info.isSwitch && (static_cast<int32_t>(v) & 1)) return 1.0f;
    // The two halves are scaled separately so that 64 is exactly 0, with -99 at 0 and 100 at 127.
    // A single straight line would put zero between two controller values. As an example, 96 gives
    // 51.
    if (lo == -99.0f && hi == 100.0f) {
        if (v > 64.0f) return static_cast<float>(nearest((v - 64.0f) / 63.0f * 100.0f));
        if (v < 64.0f) return static_cast<float>(nearest((v - 64.0f) / 64.0f * 99.0f));
        return 0.0f;
    }
    return lo + (hi - lo) * v / 127.0f;
}

int32_t OrvMidi::valueToController(int32_t c, float x, const ParameterAddress& p) {
    ParameterInfo info;
    p.getInfo(info);
    const float lo = info.minimum, hi = info.maximum;

    switch (curveOf(p)) {
    case Curve::FrequencyOffset:
        // The sign is split off because a fractional power of a negative number is not a number.
        // An offset of 100 gives 32 + 30 = 62.
        if (x < 0) return std::max(0, 32 - nearest(1.8 * std::pow(-100.0 * x, 0.25)));
        return std::min(127, 32 + nearest(3.0 * std::pow(100.0 * x, 0.25)));
    case Curve::Ratio:
        // The argument x is not used in this case: the digits come from the ratio currently in the
        // edit buffer.
        if (ratioFineTuning) return fineRatioController(c, p);
        // A ratio of 64 would give 128, so the result is held at 127.
        return std::clamp(nearest(2.0 * x), 0, 127);
    case Curve::Number: return static_cast<int32_t>(x);
    case Curve::EnvelopeLevel: return nearest(127.0 * std::sqrt(std::max(0.0f, x)));
    // Times below the curve's start come out negative, down to -8 for 0; sendMessage raises them
    // to 0 on output.
    case Curve::EnvelopeTime: return nearest(135.0 * std::pow(std::max(0.0f, x) / 30000.0, 0.25)) - 8;
    case Curve::General: break;
    }
    // Avoids dividing by an empty range below.
    if (hi == lo) return 0;
    if (controllerRange100 && hi == 100.0f && lo == 0.0f) return nearest((x - lo) / (hi - lo) * 100.0);
    // An active switch goes out as 1, an odd value, which controllerToValue reads as on again.
    if (controllerButtonEven && info.isSwitch && x == 1.0f) return 1;
    if (lo == -99.0f && hi == 100.0f) {
        if (x > 0) return 64 + nearest(x / 100.0 * 63.0);
        if (x < 0) return 64 + nearest(x / 99.0 * 64.0);
        return 64;
    }
    return nearest((static_cast<double>(x) - lo) / (hi - lo) * 127.0);
}

// Replaces one digit of the current ratio, chosen by the controller's mark, and keeps the other
// two.
float OrvMidi::fineRatioValue(int32_t c, float v, const ParameterAddress& p) {
    const int32_t R = controllerRange100 ? 100 : 128;
    const float ratio = currentValueAt(p);
    RatioDigits d = splitRatio(ratio, R);
    const int32_t mark = getNeighbourMark(c);
    const int32_t whole = static_cast<int32_t>(v);
    bool same = false;
    if (mark == 1 || mark == 2) {
        int32_t& digit = mark == 1 ? d.fine1 : d.fine2;
        // With R = 100, controller values above 99 count as 99, so a fine digit cannot spill into
        // the next one.
        const int32_t next = std::min(whole, R - 1);
        same = digit == next;
        digit = next;
    } else {
        // The top position stands for 64. In base 128 the coarse controller moves in half steps, 6
        // giving 3, and 127 has to be singled out because halving it does not reach 64.
        const bool top = R == 128 ? whole == 127 : whole == 64;
        const int32_t next = top ? 64 : (R == 128 ? nearest(v / 2.0) : whole);
        same = d.coarse == next;
        if (top && !same) {
            // The top of the ratio: both fine controllers go to 0.
            if (c + 1 < kControllerCount) sendController(c + 1, 0, 1);
            if (c + 2 < kControllerCount) sendController(c + 2, 0, 1);
        }
        d.coarse = next;
    }
    // Returning the stored ratio keeps any precision finer than 1 / (R * R), which reassembling
    // the digits would lose.
    if (same) return ratio;
    return static_cast<float>(d.coarse) + static_cast<float>(d.fine1) / static_cast<float>(R) +
           static_cast<float>(d.fine2) / static_cast<float>(R * R);
}

int32_t OrvMidi::fineRatioController(int32_t c, const ParameterAddress& p) {
    const int32_t R = controllerRange100 ? 100 : 128;
    const RatioDigits d = splitRatio(currentValueAt(p), R);
    switch (getNeighbourMark(c)) {
    case 1: return d.fine1;
    case 2: return d.fine2;
    default:
        if (R == 100) return d.coarse;
        // Twice 64 would exceed 7 bits, so the top is sent as 127, the value fineRatioValue reads
        // as 64.
        return d.coarse >= 64 ? 127 : 2 * d.coarse;
    }
}
