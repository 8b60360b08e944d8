/*
 * Runs an oscillator whose phase moves from -1 to 1 at a free rate in Hz or, when synced, at a
 * note-value rate that follows tempo and song position. setRate derives the step per sample and
 * advance moves the phase. Alignment pulls the phase to the host position by a jump or by a
 * gradual correction that advance carries out. setSampleRate leaves the step alone, so setRate has
 * to follow it. The free functions at the end turn rates into text and lamp brightness.
 */
#include "effects/SyncHelper_DSP.h"

#include <cmath>
#include <cstdio>

namespace ZV::DSP {

SnappedNote snapRateNote(float rateNote) {
    // Rounds to the nearest whole number of octaves from 1 Hz. A rate of 3 Hz is note -17.36,
    // which snaps to the note of 4 Hz with an offset of -4.98; computeRate then multiplies by 0.75
    // and is back at 3 Hz.
    const float q = float(int((rateNote + 1236.3763f) * 0.083333336f + 0.5f)) * 12.0f - 1236.3763f;
    return {q, rateNote - q};
}

void SyncHelperBase::setSampleRate(float fs) {
    if (fs != sampleRate) {
        sampleRate = fs;
        invSampleRate = 1.0f / fs;
    }
}

void SyncHelperBase::computeRate(const OrvExpTable& exp, float rateHz) {
    // A rate of 0 (an effect updated before its parameters arrive) would make
    // the logarithm infinite; a tiny rate gives the same standing oscillator.
    if (!(rateHz >= kMinRateHz))
        rateHz = kMinRateHz;
    const float note = std::log(rateHz) * 17.31234f - 36.37632f;
    rateNote = note;
    const SnappedNote s = snapRateNote(note);
    const float b = expHz(exp, s.note);
    float snapped = b;
    if (s.offset > 3.0f)
        snapped = b * 1.3333334f;
    else if (s.offset < -3.0f)
        snapped = b * 0.75f;
    // The snapped rate holds at 120 BPM, so half of it is cycles per beat: 3 Hz means 1.5 cycles
    // per beat, or 1.5 Hz at 60 BPM.
    halfSyncRate = snapped * 0.5f;
    increment = invSampleRate * (synced ? 2.0f * beatsPerSecond * halfSyncRate : 2.0f * rateHz);
}

void SyncHelperBase::setRate(const OrvExpTable& exp, float rateHz, bool sync) {
    computeRate(exp, rateHz);
    if (uint8_t(sync) != uint8_t(synced)) {
        synced = uint8_t(sync);
        if (!sync)
            correcting = 0;
        // The first call still used the old sync state, so the step is computed again.
        computeRate(exp, rateHz);
    }
}

float SyncHelperBase::advance(int n) {
    if (correcting) {
        if (n >= correctionCount) {
            // The last part adds all that is left, so the rounded-down step count leaves no error
            // behind.
            phase += correctionLeft;
            correcting = 0;
        } else {
            phase += correctionStep * float(n);
            correctionLeft -= correctionStep * float(n);
            correctionCount -= n;
        }
        if (phase < -1.0f)
            phase += 2.0f;
    }
    phase += increment * float(n);
    if (phase >= 1.0f) {
        phase -= 2.0f;
        // A rate beyond one cycle per sample cannot come from the parameters;
        // wrap it in one step rather than by repeated subtraction.
        if (phase >= 1.0f)
            phase -= 2.0f * std::floor((phase + 1.0f) * 0.5f);
    }
    return phase;
}

void SyncHelperBase::alignToPosition(double positionBeats) {
    const float c = float(double(halfSyncRate) * positionBeats) + 100.0f;
    float h = 2.0f * (c - std::floor(c));
    if (h > 1.0f)
        h -= 2.0f;
    if (!lockSlews) {
        phase = h;
        return;
    }
    float e = h - phase;
    // Takes the shorter way round the cycle: from 0.9 to -0.9 the error is -1.8 and becomes 0.2.
    if (std::fabs(e) >= 1.0f)
        e += e > 0.0f ? -2.0f : 2.0f;
    correctionLeft = e;
    correctionCount = int32_t(std::fabs(e) / kCorrectionStep);
    if (correctionCount != 0) {
        correcting = 1;
        correctionStep = e > 0.0f ? kCorrectionStep : -kCorrectionStep;
    } else {
        phase = h;
        correcting = 0;
    }
}

void SyncHelperBase::followTempo(double tempoBpm) {
    beatsPerSecond = float(tempoBpm * (1.0 / 60.0));
    if (synced)
        increment = 2.0f * beatsPerSecond * halfSyncRate * invSampleRate;
}

void SyncHelperBase::blockStart(double tempoBpm, bool playing, double positionBeats) {
    if (synced && playing)
        alignToPosition(positionBeats);
    followTempo(tempoBpm);
}

void SyncHelper::tempoChanged(double bpm) {
    followTempo(bpm);
}

int SyncHelper::positionChanged(double beats, bool playing) {
    if (!(synced && playing))
        return synced ? 1 : 0;
    alignToPosition(beats);
    return correcting ? correctionCount : 0;
}

} // namespace ZV::DSP

std::string formatTempoValueNarrow(const ZV::DSP::SyncHelperBase& lfo, const OrvExpTable& exp, float note) {
    char text[64];
    const float hz = expHz(exp, note);
    if (!lfo.synced) {
        std::snprintf(text, sizeof text, "%3.2f Hz", double(hz));
        return text;
    }
    const ZV::DSP::SnappedNote s = ZV::DSP::snapRateNote(note);
    // m is the snapped rate at 120 BPM: 2 Hz doubles to 4 and reads 1/4. A dotted rate of 1.33 Hz
    // snaps to 1 and reads 1/4. with the dot, and a triplet rate of 1.5 Hz snaps to 2 and reads
    // 1/2T.
    float m = expHz(exp, s.note);
    const char* format = "%.0f/%.0f";
    if (s.offset > 3.0f) {
        m *= 4.0f;
        format = "%.0f/%.0f.";
    } else if (s.offset < -3.0f) {
        format = "%.0f/%.0fT";
    } else {
        m *= 2.0f;
    }
    float l = 1.0f;
    if (m < 0.8f) {
        // Notes longer than a whole note swap the roles: 0.25 Hz gives m = 0.5 and reads 2/1.
        l = 1.0f / m;
        m = 1.0f;
    }
    std::snprintf(text, sizeof text, format, double(l), double(m));
    return text;
}

std::u16string formatTempoValue(const ZV::DSP::SyncHelperBase& lfo, const OrvExpTable& exp, float note) {
    const std::string narrow = formatTempoValueNarrow(lfo, exp, note);
    return std::u16string(narrow.begin(), narrow.end());
}

float lfoLampValue(const ZV::DSP::SyncHelperBase& lfo, bool lit) {
    const float f = lfo.runningHz();
    const float t = lit ? 0.35f : -0.65f;
    // Above 1 Hz the swing around 0.65 shrinks with the rate: at 5 Hz the lamp alternates between
    // 0.72 and 0.52 instead of 1 and 0.
    return f > 1.0f ? 0.65f + t / f : 0.65f + t;
}
