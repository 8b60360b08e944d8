// The velocity modifier's limits and its table of curved velocities.

#include "MEDIA/MidiProcessors_MEDIA.h"

#include <cmath>

namespace ZV::MEDIA {

namespace {

// Nearest whole number, ties to even, whatever the thread's rounding mode.
int32_t nearestEven(double x) {
    // A tie goes to the even neighbour: 2.5 has 2 below it and stays 2, while 3.5 has 3 below it
    // and becomes 4.
    const double below = std::floor(x);
    const double frac = x - below;
    const bool up = frac > 0.5 || (frac == 0.5 && std::fmod(below, 2.0) != 0.0);
    return static_cast<int32_t>(up ? below + 1.0 : below);
}

// Each type maps 0 to 0 and 1 to 1, so a change of curve leaves the ends of the output range in
// place. Types 0 to 3 bend above the straight line, types 8 to 5 are their mirror images below it,
// and 4 takes the default branch.
double curve(int32_t type, double x) {
    const double t = 1.0 - x;
    switch (type) {
    case 0: return 1.0 - (0.9375 * std::pow(t, 16) + 0.0625 * t);
    case 1: return 1.0 - (0.875 * std::pow(t, 8) + 0.125 * t);
    case 2: return 1.0 - (0.75 * std::pow(t, 4) + 0.25 * t);
    case 3: return 1.0 - 0.5 * (t * t + t);
    case 5: return 0.5 * (x * x + x);
    case 6: return 0.75 * std::pow(x, 4) + 0.25 * x;
    case 7: return 0.875 * std::pow(x, 8) + 0.125 * x;
    case 8: return 0.9375 * std::pow(x, 16) + 0.0625 * x;
    default: return x;
    }
}

}  // namespace

MidiModifier::MidiModifier() { rebuild(); }

const char* MidiModifier::curveName(int32_t c) {
    static const char* const names[kCurveCount] = {"Soft 4", "Soft 3", "Soft 2", "Soft 1", "Linear",
                                                   "Hard 1", "Hard 2", "Hard 3", "Hard 4"};
    return c >= 0 && c < kCurveCount ? names[c] : "";
}

void MidiModifier::setTransposition(int32_t semitones) {
    transposition = semitones;
    // The sum uses the offset stored by the last setOffsetLink; while the link is off the earlier
    // sum stays.
    if (offsetLinked) transposedWithOffset = static_cast<float>(semitones) + offset;
    rebuild();
}

void MidiModifier::setOffsetLink(bool linked, float value) {
    offsetLinked = linked;
    offset = value;
    rebuild();
}

void MidiModifier::setCurveType(int32_t c) {
    if (c < 0 || c >= kCurveCount || c == curveType) return;
    curveType = static_cast<eCurveType>(c);
    rebuild();
}

void MidiModifier::setVelocityInLow(uint32_t v) {
    if (v == 0) v = 1;
    if (v > 126) v = 126;
    // Keeps low under high, so the span in rebuild stays positive: with high at 51, a request for
    // 90 becomes 50.
    if (v >= velocityInHigh) v = velocityInHigh - 1;
    velocityInLow = v;
    rebuild();
}

void MidiModifier::setVelocityInHigh(uint32_t v) {
    if (v < 2) v = 2;
    if (v > 127) v = 127;
    if (v <= velocityInLow) v = velocityInLow + 1;
    velocityInHigh = v;
    rebuild();
}

void MidiModifier::setVelocityOutLow(uint32_t v) {
    velocityOutLow = v > 127 ? 127 : v;
    rebuild();
}

void MidiModifier::setVelocityOutHigh(uint32_t v) {
    velocityOutHigh = v > 127 ? 127 : v;
    rebuild();
}

void MidiModifier::rebuild() {
    // An output limit of 0 counts as 1 inside the input range, while the two branches outside it
    // store the limit unchanged.
    const double lo = velocityOutLow == 0 ? 1.0 : velocityOutLow;
    const double hi = velocityOutHigh == 0 ? 1.0 : velocityOutHigh;
    const double span = static_cast<double>(velocityInHigh) - static_cast<double>(velocityInLow);
    for (int32_t i = 0; i < 128; ++i) {
        const uint32_t in = static_cast<uint32_t>(i);
        if (in < velocityInLow) {
            velocityTable[i] = static_cast<int32_t>(velocityOutLow);
        } else if (in > velocityInHigh) {
            velocityTable[i] = static_cast<int32_t>(velocityOutHigh);
        } else {
            const double x = span > 0 ? (static_cast<double>(in) - velocityInLow) / span : 0.0;
            // The output limits may be in falling order; hi - lo is then negative and the table
            // runs downwards. With input 20 to 100 and output 10 to 110, velocity 60 gives x = 0.5
            // and, on the linear curve, 10 + 50 = 60.
            velocityTable[i] = static_cast<int32_t>(lo) + nearestEven((hi - lo) * curve(curveType, x));
        }
    }
}

}  // namespace ZV::MEDIA
