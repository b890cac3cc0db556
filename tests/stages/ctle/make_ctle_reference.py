#!/usr/bin/python3
"""Writes CtleDcReference.h: the CTLE's impulse responses computed independently, for the
peaking curve in its modes, poles and zeros, and a table file, at several sample intervals.

The analytic curves (peaking, pole-zero) as their zeros, poles and gain in s: scipy's
signal.bilinear_zpk at fs = 1/dt (no pre-warping) and signal.sosfilt of a unit impulse through the
resulting filter (as second-order sections). A table as the stage reads it (magnitude and unwrapped phase interpolated onto
2^ceil(log2(rows)) points), sampled at the bins of its period (capped at 2^22 samples), its last
value held above its last frequency under a raised cosine that reaches zero at twice that
frequency; numpy.fft.irfft of the real part of those bins, doubled after sample 0 (the causal
sequence with that real part). Both cut by the tail rule: scanning from the end, the first length
whose dropped tail sums to more than 0.001 times the whole sum (both in magnitude) ends the
scan one tap above it; the whole sum being known (H(0), and Re H(0) for the causal form of a
table), the tail is measured against it.

Run once: /usr/bin/python3 make_ctle_reference.py > CtleDcReference.h
The C++ tests read the frozen tables, so CI needs no Python.
"""
import math

import numpy as np
import scipy
from scipy import signal

PI = 3.14159265358979
TWO_PI = 6.28318530717958
THRESHOLD = 1e-3
MAX_TRANSFORM = 1 << 22

# The table file of the file case: the examples' peaking curve every 1 GHz up to 40 GHz, as
# linear magnitude and phase in degrees with six significant digits.
TABLE_PEAKING = (5.0, 10.0, 6.0)


def peaking(peak, bw, boost, ofst, mode, dt):
    n = int(math.ceil((1.0 / dt) / 1e6))
    f = np.arange(n) * 1e6
    pb = -TWO_PI * bw * 1e9
    pp = -TWO_PI * peak * 1e9
    z = pp / 10 ** (boost / 20)
    if pb == pp:
        num_re, num_im = -z, 1.0
    else:
        r1 = (z - pp) / (pb - pp)
        r2 = 1.0 - r1
        num_re, num_im = -(r1 * pb + r2 * pp), r1 + r2
    w = TWO_PI * f
    h = (num_re + 1j * num_im * w) / ((pp * pb - w * w) + 1j * (-(pp + pb) * w))
    if mode == "PASSIVE":
        h = h / np.max(np.abs(h))
    elif mode == "AGC":
        h = h / abs(h[0])
    elif mode == "MANUAL":
        h = h * 10 ** (ofst / 20) / abs(h[0])
    return f, h


def pole_zero(ofst_db, poles_ghz, zeros_ghz):
    g = 10 ** (ofst_db / 20)
    poles = [abs(p) * 1e9 for p in poles_ghz]
    zeros = [abs(z) * 1e9 for z in zeros_ghz]
    m = g
    for p in poles:
        m *= p
    for z in zeros:
        m /= z
    f = np.zeros(400)
    h = np.zeros(400, complex)
    u = 0.0
    for k in range(400):
        f[k] = u
        if u >= 1.0:
            num, den = complex(m, 0), complex(1, 0)
            for z in zeros:
                num *= complex(z, u)
            for p in poles:
                den *= complex(p, u)
            h[k] = num / den
        else:
            h[k] = g
        u += 5e7
    return f, h


def peaking_zpk(peak, bw, boost, ofst, mode, dt):
    """Zeros, poles and gain of the peaking curve in s (rad/s), normalised as its mode says."""
    f, h = peaking(peak, bw, boost, ofst, mode, dt)
    pb = -TWO_PI * bw * 1e9
    pp = -TWO_PI * peak * 1e9
    z = pp / 10 ** (boost / 20)
    k = abs(h[0]) / abs(z / (pp * pb))
    return [z], [pp, pb], k, f, h


def pole_zero_zpk(ofst_db, poles_ghz, zeros_ghz):
    f, h = pole_zero(ofst_db, poles_ghz, zeros_ghz)
    g = 10 ** (ofst_db / 20)
    poles = [abs(p) * 1e9 for p in poles_ghz if p != 0]
    zeros = [abs(z) * 1e9 for z in zeros_ghz if z != 0]
    m = g * np.prod(poles) / np.prod(zeros)
    k = m * TWO_PI ** (len(poles) - len(zeros))
    return [-TWO_PI * z for z in zeros], [-TWO_PI * p for p in poles], k, f, h


def tail_cut(x, whole=None):
    """The tail rule against the kept taps' sum, or against the whole sum when it is given."""
    total = math.fsum(x)
    tail = 0.0
    for k in range(len(x) - 1, -1, -1):
        nt = tail + x[k]
        if abs(nt) > THRESHOLD * (abs(whole) if whole is not None else abs(total - nt)):
            return x[:k + 1]
        tail = nt
    return x[:0]


def bilinear_taps(zeros, poles, k, dt):
    zd, pd, kd = signal.bilinear_zpk(zeros, poles, k, fs=1.0 / dt)
    sos = signal.zpk2sos(zd, pd, kd)
    slowest = max(abs(pd))
    n = int(math.ceil(math.log(1e-17) / math.log(slowest))) + 8
    x = np.zeros(n)
    x[0] = 1.0
    h0 = k * np.prod(-np.array(zeros)) / np.prod(-np.array(poles))
    return tail_cut(signal.sosfilt(sos, x), h0), (zd, pd, kd)


def period_bins(f, dt):
    """The transform's size (the grid's period in samples) and its bin frequencies up to half."""
    c = len(f)
    df = (f[-1] - f[0]) / (c - 1)
    period = 1.0 / (df * dt)
    samples = float(np.rint(period))
    if abs(period - samples) > 1e-6 * period:
        samples = math.ceil(period)
    size = max(2, int(min(samples, MAX_TRANSFORM)))
    return size, np.arange(size // 2 + 1) * (1.0 / (size * dt))


def causal_taps(f, h, dt):
    size, fk = period_bins(f, dt)
    half = size // 2
    re = np.interp(fk, f, h.real)
    above = fk > f[-1] * (1 + 1e-12)
    u = (fk - f[-1]) / f[-1]
    re[above] = np.where(u[above] < 1, h.real[-1] * (0.5 + 0.5 * np.cos(np.pi * u[above])), 0.0)
    x = np.fft.irfft(re, size)[: half + 1]
    x[1:] *= 2
    if size % 2 == 0:
        x[half] /= 2
    return tail_cut(x, re[0])


def table_rows():
    rows = []
    for k in range(41):
        f = k * 1e9
        _, h = peaking_at(f)
        rows.append((f, float("%.6g" % abs(h)), float("%.6g" % (math.atan2(h.imag, h.real) * 180 / PI))))
    return rows


def peaking_at(f):
    peak, bw, boost = TABLE_PEAKING
    pb = -TWO_PI * bw * 1e9
    pp = -TWO_PI * peak * 1e9
    z = pp / 10 ** (boost / 20)
    r1 = (z - pp) / (pb - pp)
    r2 = 1.0 - r1
    w = TWO_PI * f
    h = (-(r1 * pb + r2 * pp) + 1j * (r1 + r2) * w) / ((pp * pb - w * w) + 1j * (-(pp + pb) * w))
    h0 = (-(r1 * pb + r2 * pp)) / (pp * pb)
    return f, h / abs(h0)


def table_text():
    lines = ["FREQ,MAG,PHASE"]
    for f, m, p in table_rows():
        lines.append("%.6g,%.6g,%.6g" % (f, m, p))
    return "\\n".join(lines) + "\\n"


def wrap_v(x):
    r = math.fmod(x + PI, TWO_PI)
    return math.fmod(r + PI, TWO_PI) if r < 0 else math.fmod(r - PI, TWO_PI)


def wrap_w(y):
    r = math.fmod(y + PI, TWO_PI)
    return r + PI if r < 0 else r - PI


def table_response():
    rows = table_rows()
    freq, mag, phase = [], [], []
    q = 0.0
    for f, m, deg in rows:
        r = deg / 180.0 * PI
        q = q - wrap_w(wrap_v(q) - r)
        freq.append(f)
        mag.append(m)
        phase.append(q)
    n = len(freq)
    g = int(2 ** math.ceil(math.log2(n)))
    step = (freq[-1] - freq[0]) / g
    fk = freq[0] + np.arange(g) * step
    mk = np.interp(fk, freq, mag)
    pk = np.interp(fk, freq, phase)
    return fk, mk * (np.cos(pk) + 1j * np.sin(pk))


def convert(f, h, dt):
    """The former conversion (kept for the figures it gave): the bins as sampled, zero above the
    last point, the causal half of their inverse transform, cut against the kept taps' sum."""
    size, fk = period_bins(f, dt)
    half = size // 2
    bins = np.interp(fk, f, h.real) + 1j * np.interp(fk, f, h.imag)
    bins[fk > f[-1] * (1 + 1e-12)] = 0
    bins[0] = bins[0].real
    if size % 2 == 0:
        bins[half] = bins[half].real
    x = np.fft.irfft(bins, size)[: half + 1]
    return tail_cut(x), x


def gain_db(taps, f, dt):
    k = np.arange(len(taps))
    return 20 * math.log10(abs(np.sum(taps * np.exp(-2j * math.pi * f * k * dt))))


CASES = [
    # name, parameter items, builder of (zeros, poles, gain, grid, response) or (grid, response)
    ("agc", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)"
            "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
     lambda dt: peaking_zpk(5, 10, 6, 0, "AGC", dt)),
    ("agc peaking", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)"
                    "(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 10)",
     lambda dt: peaking_zpk(5, 20, 10, 0, "AGC", dt)),
    ("manual", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_MANUAL)(CTLE_PARM_PEAK 5)"
               "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)(CTLE_PARM_OFST 3)",
     lambda dt: peaking_zpk(5, 10, 6, 3, "MANUAL", dt)),
    ("passive", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_PASSIVE)(CTLE_PARM_PEAK 5)"
                "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
     lambda dt: peaking_zpk(5, 10, 6, 0, "PASSIVE", dt)),
    ("pole-zero", "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)(CTLE_PARM_POLE \\\"2 10\\\")"
                  "(CTLE_PARM_ZERO 1)",
     lambda dt: pole_zero_zpk(0, [2, 10], [1])),
    ("pole-zero peaking", "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)"
                          "(CTLE_PARM_POLE \\\"5 10 20\\\")(CTLE_PARM_ZERO \\\"1 2\\\")",
     lambda dt: pole_zero_zpk(0, [5, 10, 20], [1, 2])),
    ("file", "(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)", lambda dt: table_response()),
]
STEPS = [1e-13, 1e-12, 3.125e-12, 1e-11]


def main():
    print("// Generated by make_ctle_reference.py (python3-scipy %s, numpy %s); do not edit."
          % (scipy.__version__, np.__version__))
    print("#pragma once")
    print()
    print("namespace CtleDcReference {")
    print()
    print("// The table file of the \"file\" cases.")
    print("constexpr const char* kTable =\n    \"%s\";" % table_text())
    print()
    print("struct TCase {")
    print("    const char* name;")
    print("    const char* items;      // CTLE settings (the file cases add CTLE_PARM_FILE)")
    print("    double dt;")
    print("    unsigned long kept;     // taps kept by the tail rule")
    print("    double keptSum;         // their sum")
    print("    double dcGain;          // H(0) of the response")
    print("    double gain5;           // gain of the kept taps at 5 GHz, dB")
    print("    double closedGain5;     // |H(5 GHz)| of the response, dB")
    print("    double tap0, tap1, tapMid;  // taps 0, 1 and kept / 2")
    print("};")
    print()
    print("constexpr TCase kCases[] = {")
    for name, items, build in CASES:
        for dt in STEPS:
            built = build(dt)
            if len(built) == 5:
                zeros, poles, k, f, h = built
                kept, _ = bilinear_taps(zeros, poles, k, dt)
            else:
                f, h = built
                kept = causal_taps(f, h, dt)
            i5 = int(np.argmin(abs(f - 5e9)))
            print("    {\"%s\", \"%s\", %.17g, %d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g}," % (
                name, items, dt, len(kept), math.fsum(kept), h[0].real,
                gain_db(kept, 5e9, dt), 20 * math.log10(abs(h[i5])), kept[0], kept[1],
                kept[len(kept) // 2]))
    print("};")
    print()
    print("}  // namespace CtleDcReference")


if __name__ == "__main__":
    main()
