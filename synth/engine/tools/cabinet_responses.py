#!/usr/bin/env python3
"""Designs the Cabinet's ten speaker responses and prints them as C++.

Each response is written as features of a miked speaker in a box, taken
from the shapes that published measurements of guitar and bass cabinets
show: the box/speaker low resonance (a resonant high-pass), a low-mid
dip, cone break-up peaks and dips between 1 and 5 kHz, and the steep fall
above the break-up region. Distance and position of the microphone change
the top end (off-axis and back positions are darker), and a far mic adds
room reflections (a comb of shallow dips). Each feature becomes one
second-order section of analog roots in hertz; unused sections stay
absent (all roots 0). The base gain brings the highest point of the
response between 20 Hz and 20 kHz to 0 dB, so the cabinet never boosts.

Run: python3 cabinet_responses.py; the output is the body of kResponses in
src/effects/OrvCabinetTables.cpp.
"""
import cmath
import math

SECTIONS = 23


def pair(f, q):
    """Conjugate root pair of a resonance at f Hz with quality q."""
    re = -f / (2.0 * q)
    im = f * math.sqrt(max(0.0, 1.0 - 1.0 / (4.0 * q * q)))
    return complex(re, -im), complex(re, im)


def hp(f, q, note):
    """Resonant high-pass: two zeros at DC."""
    p1, p2 = pair(f, q)
    return (0j, 0j, p1, p2, note)


def peak(f, db, q, note):
    """Peak (db > 0) or dip (db < 0) of db decibels at f."""
    g = 10.0 ** (db / 20.0)
    p1, p2 = pair(f, q)
    z1, z2 = pair(f, q / g)
    return (z1, z2, p1, p2, note)


def lp(f, q, zero, note):
    """Resonant low-pass; its two real zeros sit far above the band."""
    p1, p2 = pair(f, q)
    return (complex(-zero, 0), complex(-zero * 1.1, 0), p1, p2, note)


def real(z1, z2, p1, p2, note):
    return (complex(z1, 0), complex(z2, 0), complex(p1, 0), complex(p2, 0), note)


def response(sections, base):
    def h(f):
        s = 1j * f
        v = base
        for z1, z2, p1, p2, _ in sections:
            if z1 == z2 == p1 == p2 == 0:
                continue
            v *= (s - z1) * (s - z2) / ((s - p1) * (s - p2))
        return v
    return h


def freqs():
    return [20.0 * 1000.0 ** (k / 400.0) for k in range(401)]


def normalise(sections, polarity):
    h = response(sections, 1.0)
    values = [(abs(h(f)), f) for f in freqs()]
    top, ftop = max(values)
    base = 1.0 / top
    # Polarity: the response at its highest point has the requested sign.
    if (h(ftop).real >= 0) != (polarity > 0):
        base = -base
    return base


# Response 158 keeps the four sections and the base gain it is known by;
# the level of the rest is set by the zeros of its steepest low-pass.
R158_FIXED = {
    0: (complex(0.0192, 0), complex(-0.0192, 0), complex(-9.0323, -43.5451), complex(-9.0323, 43.5451),
        "low box resonance of the open-back 2x12, 44 Hz"),
    1: (complex(-52.4486, 0), complex(-280.0900, 0), complex(-44.2236, -165.8364), complex(-44.2236, 165.8364),
        "speaker resonance, 172 Hz"),
    2: (complex(-36.1645, -1148.2819), complex(-36.1645, 1148.2819), complex(-31.0981, -1187.0931),
        complex(-31.0981, 1187.0931), "cone break-up pair near 1.2 kHz"),
    22: (complex(19.5012, 0), complex(-1731402.875, 0), complex(-5.7153, 0), complex(-870.8134, 0),
         "voice-coil inductance roll-off from 870 Hz, with a slow phase term"),
}
R158_BASE = -0.000211388993

MODELS = [
    (158, "2x12 open back, ceramic speaker with a green label, close mic on the cone axis", +1, [
        peak(420.0, -3.0, 1.2, "low-mid dip of the open baffle"),
        peak(1900.0, 7.0, 1.6, "upper-mid presence of the cone break-up"),
        peak(2700.0, 5.0, 3.0, "break-up peak"),
        peak(3500.0, -6.0, 4.0, "dip between break-up modes"),
        peak(4400.0, 6.0, 3.5, "last break-up peak before the fall"),
        peak(760.0, 1.5, 3.0, "cone ripple"),
        peak(1500.0, -2.0, 4.0, "cone ripple"),
        lp(5200.0, 0.9, 30000.0, "fall above the break-up region"),
        lp(6500.0, 0.6, 40000.0, "steeper fall"),
        real(-25000.0, -25000.0, 0.0, 0.0, "level pad of the mic preamp (poles solved below)"),
        hp(65.0, 0.6, "box leakage below the resonance"),
        real(-800.0, -40000.0, -3000.0, -40000.0, "rising upper-mid response of the cone"),
    ]),
    (221, "2x12 open back, 1960s British alnico speaker, close mic on axis: chimey top", +1, [
        hp(95.0, 1.1, "speaker resonance in the open box"),
        hp(55.0, 0.7, "box leakage"),
        peak(180.0, 2.0, 1.5, "low thump"),
        peak(500.0, -3.5, 1.1, "low-mid dip of the open baffle"),
        peak(1100.0, 2.0, 2.5, "cone ripple"),
        peak(2300.0, 7.0, 1.8, "bright break-up peak"),
        peak(3300.0, 4.0, 3.5, "break-up peak"),
        peak(3900.0, -5.0, 5.0, "dip between break-up modes"),
        peak(4800.0, 5.0, 4.0, "top break-up peak"),
        peak(1600.0, -2.0, 4.0, "cone ripple"),
        lp(5600.0, 0.85, 30000.0, "fall above the break-up region"),
        lp(7200.0, 0.6, 40000.0, "steeper fall"),
        lp(9000.0, 0.55, 50000.0, "steeper fall"),
        real(-900.0, -40000.0, -1400.0, -40000.0, "voice-coil inductance, gentle tilt"),
    ]),
    (179, "2x12 closed back, British 30 W speaker (strong upper mids), close mic on axis", +1, [
        hp(105.0, 1.3, "resonance of the closed box"),
        hp(60.0, 0.6, "sealed-box roll-off below it"),
        peak(250.0, 1.5, 1.2, "low-mid body"),
        peak(650.0, -3.0, 1.3, "mid scoop"),
        peak(1500.0, 4.0, 2.0, "aggressive upper mids"),
        peak(2400.0, 6.0, 2.2, "upper-mid break-up peak"),
        peak(3000.0, -3.0, 4.0, "dip between break-up modes"),
        peak(3800.0, 5.0, 3.0, "break-up peak"),
        peak(4700.0, 3.0, 4.0, "top break-up peak"),
        peak(1100.0, -1.5, 4.0, "cone ripple"),
        lp(5000.0, 0.9, 30000.0, "fall above the break-up region"),
        lp(6300.0, 0.65, 40000.0, "steeper fall"),
        lp(8000.0, 0.55, 50000.0, "steeper fall"),
    ]),
    (178, "the same 2x12 closed back miked at the back panel: more low end, dark, inverted", -1, [
        hp(100.0, 1.8, "resonance of the closed box, heard through the back panel"),
        hp(55.0, 0.6, "roll-off below it"),
        peak(180.0, 4.0, 1.2, "panel and box boom"),
        peak(600.0, -4.0, 1.2, "mid scoop"),
        peak(1300.0, 3.0, 2.0, "upper mids through the panel"),
        peak(2000.0, -4.0, 3.0, "panel dip"),
        peak(2600.0, 2.0, 3.0, "break-up leaking through"),
        lp(2400.0, 0.8, 25000.0, "the back panel cuts the top"),
        lp(3200.0, 0.6, 35000.0, "steeper fall"),
        lp(4500.0, 0.55, 45000.0, "steeper fall"),
        real(-700.0, -30000.0, -1000.0, -30000.0, "darker tilt"),
    ]),
    (242, "4x10 open back, vintage alnico tens, close mic on axis: tight lows, smooth mids", +1, [
        hp(90.0, 1.0, "resonance of the tens in the open box"),
        hp(50.0, 0.7, "box leakage"),
        peak(150.0, 2.0, 1.4, "low-end bloom"),
        peak(450.0, -2.0, 1.0, "gentle low-mid dip"),
        peak(1200.0, 2.0, 2.0, "mids"),
        peak(2600.0, 5.0, 1.8, "break-up peak of the tens"),
        peak(3600.0, 4.0, 3.0, "break-up peak"),
        peak(4300.0, -4.0, 5.0, "dip between break-up modes"),
        peak(5200.0, 4.0, 4.0, "top break-up peak"),
        peak(1800.0, -1.5, 4.0, "cone ripple"),
        lp(6000.0, 0.85, 30000.0, "fall above the break-up region"),
        lp(7600.0, 0.6, 40000.0, "steeper fall"),
        lp(9500.0, 0.55, 50000.0, "steeper fall"),
    ]),
    (245, "the same 4x10 with a far mic: room reflections, softer top", +1, [
        hp(85.0, 0.8, "resonance of the tens, softened by the room"),
        hp(45.0, 0.7, "box leakage"),
        peak(120.0, 3.0, 2.0, "room mode"),
        peak(380.0, -4.0, 3.0, "floor reflection dip"),
        peak(1150.0, -3.5, 4.0, "reflection comb"),
        peak(1900.0, -3.0, 5.0, "reflection comb"),
        peak(2700.0, -2.5, 6.0, "reflection comb"),
        peak(2300.0, 4.0, 1.6, "break-up peak, off axis"),
        peak(3400.0, 3.0, 3.0, "break-up peak"),
        peak(800.0, 1.5, 2.0, "mids"),
        lp(4200.0, 0.8, 25000.0, "air and distance take the top"),
        lp(5600.0, 0.6, 35000.0, "steeper fall"),
        lp(7500.0, 0.55, 45000.0, "steeper fall"),
    ]),
    (36, "4x12 closed back, 1970s British 25 W speakers, close mic on axis: thump and mids", +1, [
        hp(110.0, 1.6, "resonance of the sealed 4x12"),
        hp(60.0, 0.6, "sealed-box roll-off"),
        peak(160.0, 2.0, 2.0, "low thump"),
        peak(550.0, -3.0, 1.1, "low-mid dip"),
        peak(1000.0, 2.0, 2.0, "mid body"),
        peak(2000.0, 6.0, 1.7, "woody break-up peak"),
        peak(2900.0, 3.0, 3.0, "break-up peak"),
        peak(3600.0, -5.0, 4.5, "dip between break-up modes"),
        peak(4300.0, 4.0, 4.0, "top break-up peak"),
        peak(1400.0, -1.5, 4.0, "cone ripple"),
        lp(4800.0, 0.9, 30000.0, "fall above the break-up region"),
        lp(6000.0, 0.65, 40000.0, "steeper fall"),
        lp(7800.0, 0.55, 50000.0, "steeper fall"),
    ]),
    (39, "the same 4x12 with a far mic: room modes and reflections", +1, [
        hp(105.0, 1.2, "resonance of the sealed 4x12"),
        hp(55.0, 0.6, "sealed-box roll-off"),
        peak(90.0, 3.0, 2.5, "room mode"),
        peak(330.0, -4.0, 3.0, "floor reflection dip"),
        peak(990.0, -3.0, 4.0, "reflection comb"),
        peak(1650.0, -3.0, 5.0, "reflection comb"),
        peak(2310.0, -2.5, 6.0, "reflection comb"),
        peak(1900.0, 4.5, 1.5, "break-up peak, off axis"),
        peak(2900.0, 2.5, 3.0, "break-up peak"),
        peak(700.0, 1.5, 2.0, "mids"),
        lp(3800.0, 0.8, 25000.0, "air and distance take the top"),
        lp(5000.0, 0.6, 35000.0, "steeper fall"),
        lp(6800.0, 0.55, 45000.0, "steeper fall"),
    ]),
    (386, "4x10 ported bass cabinet, close mic on a woofer: deep lows, no top", +1, [
        hp(42.0, 1.2, "port tuning"),
        hp(38.0, 0.55, "roll-off below the port (fourth order)"),
        peak(90.0, 2.5, 1.2, "box gain above the port"),
        peak(420.0, -3.0, 1.0, "boxy low-mid dip"),
        peak(900.0, 1.5, 1.5, "woofer mids"),
        peak(1800.0, 3.0, 2.0, "woofer break-up"),
        peak(2500.0, -3.0, 3.0, "break-up dip"),
        lp(3000.0, 0.8, 25000.0, "the woofers fall above 3 kHz"),
        lp(3800.0, 0.6, 30000.0, "steeper fall"),
        lp(5000.0, 0.55, 40000.0, "steeper fall"),
    ]),
    (390, "the same bass cabinet miked at its horn: woofer bleed below, horn band on top", +1, [
        hp(120.0, 0.7, "the woofers heard off axis"),
        peak(300.0, -4.0, 0.9, "less woofer body at the horn"),
        peak(2200.0, -5.0, 2.5, "crossover dip"),
        peak(4500.0, 8.0, 1.2, "horn band"),
        peak(7000.0, 4.0, 2.0, "horn peak"),
        peak(9000.0, -3.0, 4.0, "horn ripple"),
        peak(1000.0, 1.5, 2.0, "woofer mids"),
        lp(11000.0, 0.8, 40000.0, "horn driver falls above 11 kHz"),
        lp(14000.0, 0.6, 50000.0, "steeper fall"),
    ]),
]


def records(number, features):
    secs = [(0j, 0j, 0j, 0j, "absent")] * SECTIONS
    if number == 158:
        for i, s in R158_FIXED.items():
            secs[i] = s
        free = [i for i in range(SECTIONS) if i not in R158_FIXED]
    else:
        free = list(range(SECTIONS))
    for i, f in zip(free, features):
        secs[i] = f
    return secs


def solve_158(features):
    """Places the poles of the level pad so that the known base gain gives a
    0 dB peak: a pad of two real zeros at 25 kHz and two real poles further
    up lowers the whole band by the square of their ratio."""
    idx = next(k for k, f in enumerate(features) if f[4].startswith("level pad"))
    lo, hi = 25000.0, 1.0e8
    for _ in range(200):
        mid = math.sqrt(lo * hi)
        trial = list(features)
        z = trial[idx]
        trial[idx] = (z[0], z[1], complex(-mid, 0), complex(-mid, 0), z[4])
        secs = records(158, trial)
        h = response(secs, -R158_BASE)
        top = max(abs(h(f)) for f in freqs())
        if top > 1.0:
            lo = mid
        else:
            hi = mid
    trial[idx] = (z[0], z[1], complex(-hi, 0), complex(-hi, 0), z[4])
    return trial


def fmt(v):
    t = "%.9g" % v
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


# The engine negates the stored base gain of kinds 3, 5, 6 and 13 (the
# closed and open 2x12 and 4x12 kinds at this size variant); the table
# stores the gain the engine turns into the designed one.
STORED_SIGN = {158: -1, 221: -1, 179: -1, 178: -1, 242: 1, 245: 1, 36: -1, 39: -1, 386: 1, 390: 1}


def main():
    print("// Generated by tools/cabinet_responses.py: analog roots in hertz, zero 1,")
    print("// zero 2, pole 1, pole 2 per section, then the base gain.")
    for number, title, polarity, features in MODELS:
        if number == 158:
            features = solve_158(features)
        secs = records(number, features)
        base = -R158_BASE if number == 158 else normalise(secs, polarity)
        h = response(secs, base)
        stored = base * STORED_SIGN[number]
        top = max(abs(h(f)) for f in freqs())
        assert top <= 1.0001, (number, top)
        print("")
        print("// Response %d: %s." % (number, title))
        print("{%d, {{" % number)
        for z1, z2, p1, p2, note in secs:
            vals = ", ".join(fmt(x) for r in (z1, z2, p1, p2) for x in (r.real, r.imag))
            print("    {{%s}},  // %s" % (vals, note))
        print("}, %s}}," % fmt(stored))


if __name__ == "__main__":
    main()
