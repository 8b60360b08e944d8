/*
 * Distorts a stereo signal with a table-driven soft clipper run at four times the sample rate,
 * with filters before and after it. In process each channel passes two high-passes, the gain, the
 * shaper and a low-pass, is joined by a delayed clean signal at the tone filter, and loses its DC
 * before the output. construct supplies the table and resampling weights process relies on,
 * prepare sets the rate-dependent coefficients, and update must follow it because its filters use
 * the same odOmega.
 */
#include "effects/OrvOverdrive.h"

#include <algorithm>

namespace {

constexpr float kVolumeScale = 0.894f;

// The limit of 1 makes a filter follow its input exactly instead of overshooting. At 48 kHz it
// takes hold above about 7640 Hz.
float onePole(float hz, float omega) { return std::min(1.0f, hz * omega); }

} // namespace

void OrvOverdrive::construct() {
    odDrive = 0.5f;
    odTone = 0.5f;
    odBass = 0.5f;
    odVolume = 0.5f;
    odRamp.clear();
    odShapeTable = OrvShapingTables::get().slot(0);
    weights = &OrvOversampling::get();
    odGainScale = 8.0f;
    odLampScale = 0.016212711f;
    odCleanGain = 2.2387211f;
    clearState();
}

void OrvOverdrive::prepare(float fs) {
    odOmega = 6.283f / fs;
    odRamp.setLength(fs, 0.02f);
    k20 = onePole(20.6f, odOmega);
    k46 = onePole(4.6f, odOmega);
    k8 = onePole(8.0f, odOmega);
}

void OrvOverdrive::update(bool requested, const OrvExpTable& exp) {
    const float drive = odDrive, toneV = odTone, bass = odBass;
    // More drive closes the low-pass behind the shaper. At 48 kHz, drive 0 asks for note 150,
    // which is limited to 1 and filters nothing, while drive 1 asks for note 110, about 4.7 kHz,
    // or a coefficient of 0.615.
    c1 = onePole(expHz(exp, 150.0f - 40.0f * drive), odOmega);
    odRamp.target[0] = exp(1200.0f + 9.965784f * (20.0f * drive + 15.2f)) * odGainScale;
    c2 = onePole(expHz(exp, 45.0f * toneV * toneV + 67.0f), odOmega);
    // This is a high-pass corner, so more bass means a lower note: 114 (5.9 kHz) at 0 down to 34
    // (58 Hz) at 1.
    cB = onePole(expHz(exp, 114.0f - 80.0f * bass), odOmega);
    odRamp.target[1] = requested ? kVolumeScale * float(odVolume) : 0.0f;
    odRamp.target[2] = requested ? 0.0f : 1.0f;
    odRamp.arm();
}

void OrvOverdrive::clearState() {
    for (int c = 0; c < 2; ++c) {
        highState[c] = bassState[c] = highOut[c] = 0.0f;
        lampLevel[c] = driveLow[c] = tone[c] = dcState[c] = 0.0f;
        std::fill(std::begin(history[c]), std::end(history[c]), 0.0f);
        std::fill(std::begin(shaped[c]), std::end(shaped[c]), 0.0f);
        std::fill(std::begin(clean[c]), std::end(clean[c]), 0.0f);
    }
}

// The gain jumps to its target, while volume and bypass start as plain input and cross-fade to the
// effect.
void OrvOverdrive::reset() {
    clearState();
    odRamp.current[0] = odRamp.target[0];
    odRamp.current[1] = 0.0f;
    odRamp.current[2] = 1.0f;
    odRamp.target[1] = kVolumeScale * float(odVolume);
    odRamp.target[2] = 0.0f;
    odRamp.zeroIncrements();
    odRamp.arm();
}

void OrvOverdrive::process(OrvFrame4& x) {
    odRamp.advance();
    const float G = odRamp.current[0], volume = odRamp.current[1], bypass = odRamp.current[2];
    const OrvOversampling& w = *weights;
    float out[2];
    for (int c = 0; c < 2; ++c) {
        const float in = x.lane[c];
        // Coupling stage, then the Bass stage fed with its previous output.
        const float d1 = in - highState[c];
        highState[c] += k20 * d1;
        const float d2 = highOut[c] - bassState[c];
        bassState[c] += cB * d2;
        highOut[c] = d1;

        float* u = history[c];
        u[3] = u[2];
        u[2] = u[1];
        u[1] = u[0];
        u[0] = G * d2;
        lampLevel[c] += k8 * (u[0] * u[0] - lampLevel[c]);

        // Four oversampled points, newest (t = 1) first, shaped.
        float* z = shaped[c];
        // Runs downwards so that no point is overwritten before it has moved. The 16 points cover
        // the current frame and the three before it.
        for (int m = 15; m >= 4; --m)
            z[m] = z[m - 4];
        for (int j = 0; j < 4; ++j) {
            const float p = w.up[j][0] * u[0] + w.up[j][1] * u[1] + w.up[j][2] * u[2] + w.up[j][3] * u[3];
            // The shift by 128 puts silence on the table's zero entry.
            z[3 - j] = orvShape(odShapeTable, p + 128.0f);
        }
        float y = 0.0f;
        for (int m = 0; m < 16; ++m)
            y += w.down[m] * z[m];

        driveLow[c] += c1 * (y - driveLow[c]);
        const float toneOld = tone[c];
        // At this point clean[c][2] holds the input stage from three frames ago, which delays the
        // clean path alongside the resampled one. Shifting the history before this line would
        // shorten that to two.
        tone[c] += c2 * (odCleanGain * clean[c][2] + driveLow[c] - tone[c]);
        clean[c][2] = clean[c][1];
        clean[c][1] = clean[c][0];
        clean[c][0] = d1;
        const float o = toneOld - dcState[c];
        dcState[c] += k46 * o;
        out[c] = in * bypass + o * volume;
    }
    x = OrvFrame4::stereo(out[0], out[1]);
}

float OrvOverdrive::lamp() const {
    // Dark until the mean square of the driven signal passes 0.25 / 0.0162 = 15.4, and full at
    // about 77.
    const float level = std::max(lampLevel[0], lampLevel[1]) * odLampScale - 0.25f;
    return std::clamp(level, 0.0f, 1.0f);
}

bool OrvOverdrive::setParameter(int index, float v) {
    switch (index) {
    case 37: odDrive = v; return true;
    case 38: odTone = v; return true;
    case 39: odBass = v; return true;
    case 40: odVolume = v; return true;
    default: return false;
    }
}
