#pragma once
// Analog roots to digital sections by the bilinear transform, as the Tube
// Amp's tone filter and the Cabinet's responses design them. Roots are in
// hertz (of the analog transfer function in s / 2 pi); K = fs / pi, scaled
// where a design stretches its frequencies. A section runs as
//   y = x + s1;  s1 = b1 x + a1 y + s2;  s2 = b2 x + a2 y
// (transposed direct form II, leading coefficient 1).

#include <complex>

using OrvRoot = std::complex<double>;

// The z-plane image (K + r) / (K - r) of an analog root r.
inline OrvRoot bilinearRoot(double K, OrvRoot r) { return (K + r) / (K - r); }

struct OrvSection {
    float b1, b2, a1, a2;
};

// Coefficients of a second-order section from its two zeros and two poles.
inline OrvSection bilinearSection(double K, OrvRoot z1, OrvRoot z2, OrvRoot p1, OrvRoot p2) {
    const OrvRoot zd1 = bilinearRoot(K, z1), zd2 = bilinearRoot(K, z2);
    const OrvRoot pd1 = bilinearRoot(K, p1), pd2 = bilinearRoot(K, p2);
    return {float(-(zd1 + zd2).real()), float((zd1 * zd2).real()), float((pd1 + pd2).real()),
            float(-(pd1 * pd2).real())};
}

// The gain the bilinear transform leaves out of a section, so that the
// cascade of sections times the product of these gains is the analog
// response: Re[(K - z1)(K - z2) / ((K - p1)(K - p2))].
inline double bilinearSectionGain(double K, OrvRoot z1, OrvRoot z2, OrvRoot p1, OrvRoot p2) {
    return (((K - z1) * (K - z2)) / ((K - p1) * (K - p2))).real();
}

// pi written as the factor the designs use.
inline constexpr double kOrvInvPi = 0.31830987;
