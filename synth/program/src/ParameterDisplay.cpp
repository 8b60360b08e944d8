// Display texts of the effect parameters.

#include "ParameterDisplay.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "OrvEditBuffer.h"

namespace {

// 40 octaves of 60 steps plus the end point: the exponent i / 60 - 20 runs from -20 to 20, so the
// values span 2^-20 to 2^20.
constexpr int32_t kTablePoints = 2401;
constexpr float kNoteZeroPoint = 1381.8816f;   // T(5 n + this) is note n in Hz

struct ExpTable {
    std::array<float, kTablePoints> value;
    std::array<float, kTablePoints> slope;
    // Each slope is the step to the next point, which lets the lookup interpolate with one
    // multiplication. The last point has no successor, so its loop stops early and the slope is
    // set to 0.
    ExpTable()
    {
        for (int32_t i = 0; i < kTablePoints; ++i)
            value[i] = static_cast<float>(std::exp2(i / 60.0 - 20.0));
        for (int32_t i = 0; i + 1 < kTablePoints; ++i)
            slope[i] = value[i + 1] - value[i];
        slope[kTablePoints - 1] = 0.0f;
    }
};

const ExpTable& expTable()
{
    // Built on the first call and constant afterwards; the language makes this initialisation safe
    // when threads arrive together.
    static const ExpTable table;
    return table;
}

// A semitone is 5 table steps, as 60 make an octave. Note 69 gives 345 + 1381.8816 = 1726.8816,
// which reads as 440 Hz.
float noteFrequency(float note) { return displayExpLookup(note * 5.0f + kNoteZeroPoint); }

template <typename... Args>
void format(std::string& out, const char* pattern, Args... args)
{
    char text[64];
    // Text beyond 63 characters is cut off, not written past the buffer.
    std::snprintf(text, sizeof text, pattern, args...);
    out = text;
}

// A time in seconds as the note value it lasts at 120 beats per minute (a
// whole note being 2 s): plain, dotted or triplet, whichever lies nearest on
// the octave scale.
void noteValueText(float seconds, std::string& out)
{
    // Needs a positive time, since the logarithm of 0 is infinite. Half a second gives octaves 0,
    // base 2 and denominator 4, hence "1/4".
    const float octaves = std::log(2.0f * seconds) / std::log(2.0f);
    const float nearest = static_cast<float>(roundHalfEven(octaves));
    const float offset = octaves - nearest;
    const float base = 1.0f / (std::exp2(nearest + 9.0f) * 0.0009765625f);
    const char* pattern = "%.0f/%.0f";
    float denominator = base * 2.0f;
    // A triplet lies about 0.415 octaves above the rounded point and a dotted note as far below
    // it. So 1/3 s has offset 0.415 and base 4, giving "1/4T", while 0.75 s has offset -0.415 and
    // base 1, giving "1/4.".
    if (offset > 0.25f) {
        pattern = "%.0f/%.0fT";
        denominator = base;
    } else if (offset < -0.25f) {
        pattern = "%.0f/%.0f.";
        denominator = base * 4.0f;
    }
    float numerator = 1.0f;
    // Notes longer than a whole one would get a fraction below the line, so it is turned over: 4 s
    // has denominator 0.5 and reads "2/1".
    if (denominator < 0.8f) {
        numerator = 1.0f / denominator;
        denominator = 1.0f;
    }
    format(out, pattern, double(numerator), double(denominator));
}

void millisecondsText(float seconds, std::string& out) { format(out, "%4.0f ms", double(seconds * 1000.0f)); }

// The Diduze Vorid's delay time, 10 ms to 2 s.
void diduzeVoridTimeText(float v, bool tempoSync, std::string& out)
{
    const float seconds = (v * 1990.0f + 10.0f) * 0.001f;
    if (tempoSync)
        noteValueText(seconds, out);
    else
        millisecondsText(seconds, out);
}

// The Delay's time: a free time of 5 ms to 1.6 s, or in tempo sync the note
// value the stored value steps through.
void delayTimeText(float v, bool tempoSync, std::string& out)
{
    if (!tempoSync) {
        millisecondsText(std::pow(10.0f, (0.5017f * v - 46.02f) / 20.0f), out);
        return;
    }
    const float g = 0.08344f * v - 6.644f;
    // Adding 100 keeps the operand positive, so the cast rounds down and rest stays between about
    // -0.3 and 0.7. For v = 50, g is -2.472, k is -3 and rest is 0.528: 1/16 s times 1.5, shown as
    // "1/32.".
    const int32_t k = static_cast<int32_t>(g + 100.3f) - 100;
    const float rest = g - static_cast<float>(k);
    float seconds = std::exp2(static_cast<float>(k - 1));
    if (rest > 0.37f)
        seconds *= 1.5f;
    else if (rest > 0.03999999f)
        seconds *= 4.0f / 3.0f;
    noteValueText(seconds, out);
}

bool isOneOf(int32_t index, std::initializer_list<int32_t> list)
{
    for (int32_t i : list)
        if (i == index)
            return true;
    return false;
}

}  // namespace

// Interpolates linearly between table points. From 2400 upwards the last value is returned, and
// from -1 downwards 0; between -1 and 0 the cast yields index 0 and the first segment is extended.
float displayExpLookup(float b)
{
    const ExpTable& t = expTable();
    const auto i = static_cast<int32_t>(b);   // toward zero
    if (i > kTablePoints - 2)
        return t.value[kTablePoints - 1];
    if (i < 0)
        return 0.0f;
    return (b - static_cast<float>(i)) * t.slope[i] + t.value[i];
}

// An index without a branch leaves out unchanged, so the caller has to preset it.
void parameterDisplayText(const OrvEditBuffer& program, int32_t index, std::string& out)
{
    const float v = program.getGlobal(index);
    if (isOneOf(index, {37, 38, 39, 40, 42, 43, 47, 65, 67, 73, 74, 82, 83, 90, 93, 94, 95, 98, 99, 100, 106, 110})) {
        format(out, "%3.0f", double(v * 100.0f));
    } else if (isOneOf(index, {76, 87, 97, 102, 119})) {
        format(out, "%3.0f%% Wet", double(v * 100.0f));
    } else if (isOneOf(index, {52, 54, 55, 58, 61, 63})) {
        format(out, "%+2.0f dB", double(v * 40.0f - 20.0f));
    } else if (index == 51) {
        // Equal steps of v are equal musical intervals: 0 to 1 covers about 40 Hz to 2 kHz here,
        // 200 Hz to 10 kHz for index 53, and 20 Hz to 20 kHz for 57 and 60.
        format(out, "%3.1f Hz", double(noteFrequency(v * 67.7263f + 27.4868f)));
    } else if (index == 53) {
        format(out, "%3.1f Hz", double(noteFrequency(v * 67.7263f + 55.35f)));
    } else if (index == 57 || index == 60) {
        format(out, "%3.1f Hz", double(noteFrequency(v * 119.5894f + 15.4868f)));
    } else if (index == 59 || index == 62) {
        format(out, "%3.1f", double(v * 5.9f + 0.1f));
    } else if (isOneOf(index, {71, 78, 108})) {
        format(out, "%3.0f", double(v));
    } else if (index == 70 || index == 80 || index == 89) {
        // These rate texts come from the audio object; without one, out keeps its old text.
        IOrvAudio* audio = program.getAudio();
        if (!audio)
            return;
        if (index == 70)
            audio->getPhaserRateText(out);
        else if (index == 80)
            audio->getFlangerRateText(out);
        else
            audio->getTremoloRateText(out);
    } else if (index == 103) {
        // The text depends on a second parameter, the switch 109, so it must be refreshed when
        // that one changes too; index 111 depends on 122 likewise.
        diduzeVoridTimeText(v, program.getGlobal(109) > 0.5f, out);
    } else if (index == 111) {
        delayTimeText(v, program.getGlobal(122) > 0.5f, out);
    } else if (isOneOf(index, {46, 48, 49, 105})) {
        // Stored from -50 to 50 around the neutral setting.
        format(out, "%+3.0f", double(v));
    } else if (index == 72 || index == 84) {
        format(out, "%+3.0f%% deg", double(v * 2.0f));
    } else if (isOneOf(index, {112, 113, 114})) {
        format(out, "%3.0f%%", double(v));
    } else if (index == 115) {
        format(out, "%3.0f Hz", double(noteFrequency(40.0f + 0.8f * v)));
    } else if (index == 116) {
        format(out, "%3.0f Hz", double(noteFrequency(1.2f * v)));
    } else if (index == 120) {
        // For v from 0 to 100 the note runs from -60 to 20, about 0.26 to 26 Hz. Negative notes
        // are fine here, as -60 still lands at table position 1081.88.
        format(out, "%3.2f Hz", double(noteFrequency(0.8f * v - 60.0f)));
    }
}
