#include "effects/OrvShaping.h"

#include <cmath>

#include "OrvEffectTables.h"

namespace {

// Fills a curve from 256 stored values: slope[i] = v[i + 1] - v[i], and the
// last entry keeps the slope of the one before it.
void fillCurve(OrvShapeEntry* out, const double* v) {
    for (int i = 0; i < OrvShapingTables::kEntries; ++i) {
        const double slope = i < 255 ? v[i + 1] - v[i] : v[255] - v[254];
        out[i] = {float(v[i]), float(slope)};
    }
}

// Tube curves are published as knots every 16 entries (and at 255); the
// entries between them come from a monotone cubic (Fritsch-Carlson)
// through the knots, so each curve stays monotonic and smooth.
void interpolateKnots(double* out, const double* knotValue) {
    constexpr int n = kTubeCurveKnots;
    double x[n], d[n - 1], m[n];
    for (int k = 0; k < n; ++k)
        x[k] = k < n - 1 ? 16.0 * k : 255.0;
    for (int k = 0; k + 1 < n; ++k)
        d[k] = (knotValue[k + 1] - knotValue[k]) / (x[k + 1] - x[k]);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (int k = 1; k + 1 < n; ++k)
        m[k] = d[k - 1] * d[k] <= 0.0 ? 0.0 : 0.5 * (d[k - 1] + d[k]);
    for (int k = 0; k + 1 < n; ++k) {
        if (d[k] == 0.0) {
            m[k] = m[k + 1] = 0.0;
            continue;
        }
        const double a = m[k] / d[k], b = m[k + 1] / d[k];
        const double s = a * a + b * b;
        if (s > 9.0) {
            const double tau = 3.0 / std::sqrt(s);
            m[k] = tau * a * d[k];
            m[k + 1] = tau * b * d[k];
        }
    }
    for (int i = 0; i < OrvShapingTables::kEntries; ++i) {
        int k = i / 16;
        if (k > n - 2)
            k = n - 2;
        const double h = x[k + 1] - x[k];
        const double t = (double(i) - x[k]) / h;
        const double t2 = t * t, t3 = t2 * t;
        out[i] = (2 * t3 - 3 * t2 + 1) * knotValue[k] + (t3 - 2 * t2 + t) * h * m[k] +
                 (-2 * t3 + 3 * t2) * knotValue[k + 1] + (t3 - t2) * h * m[k + 1];
    }
}

// Slot number of each stored curve.
constexpr int kCurveSlots[4] = {0, 18, 19, 20};

} // namespace

OrvShapingTables::OrvShapingTables() {
    fillCurve(curves[0], kOverdriveCurve);
    for (int c = 0; c < 3; ++c) {
        double knots[kTubeCurveKnots], values[kEntries];
        for (int k = 0; k < kTubeCurveKnots; ++k)
            knots[k] = kTubeCurveKnotValues[k][c];
        interpolateKnots(values, knots);
        fillCurve(curves[1 + c], values);
    }
}

const OrvShapingTables& OrvShapingTables::get() {
    static const OrvShapingTables tables;
    return tables;
}

const OrvShapeEntry* OrvShapingTables::slot(int n) const {
    for (int c = 0; c < 4; ++c)
        if (kCurveSlots[c] == n)
            return curves[c];
    return nullptr;
}

float catmullRomWeight(int tap, float x) {
    const float x2 = x * x, x3 = x2 * x;
    switch (tap) {
    case 0: return 1.5f * x3 - 2.5f * x2 + 1.0f;
    case 1: return -0.5f * x3 + x2 - 0.5f * x;
    case -2: return 0.5f * x3 - 0.5f * x2;
    case -1: return -1.5f * x3 + 2.0f * x2 + 0.5f * x;
    default: return 0.0f;
    }
}

OrvOversampling::OrvOversampling() {
    for (int j = 0; j < 4; ++j) {
        const float t = float(j + 1) / 4.0f;
        for (int k = 0; k < 4; ++k)
            up[j][k] = catmullRomWeight(k - 2, t);
    }
    for (int m = 1; m <= 16; ++m) {
        // The kernel K(tau) on [0, 4], peaking at K(2) = 1.
        const float tau = float(m) / 4.0f;
        const int whole = int(tau);
        down[m - 1] = 0.25f * catmullRomWeight(whole - 2, tau - float(whole));
    }
}

const OrvOversampling& OrvOversampling::get() {
    static const OrvOversampling weights;
    return weights;
}
