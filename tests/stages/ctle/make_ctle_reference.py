#!/usr/bin/python3
"""Writes CtleDcReference.h: the CTLE's impulse responses computed independently with numpy, for
the peaking curve in its modes, poles and zeros, and a table file, at several sample intervals.

Each response is built as the stage builds it (1 MHz peaking grid up to the sampling rate,
400 pole-zero points of 50 MHz, the table's magnitude and unwrapped phase interpolated onto
2^ceil(log2(rows)) points), sampled as a Hermitian spectrum at the bins of its period (capped at
2^22 samples), transformed back with numpy.fft.irfft, and cut by the tail rule: scanning from the
end of the causal half, the first length whose dropped tail sums to more than 0.001 times the
kept taps' sum (both in magnitude) ends the scan one tap above it.

Run once: /usr/bin/python3 make_ctle_reference.py > CtleDcReference.h
The C++ tests read the frozen tables, so CI needs no Python.
"""
import math

import numpy as np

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
    c = len(f)
    df = (f[-1] - f[0]) / (c - 1)
    period = 1.0 / (df * dt)
    samples = float(np.rint(period))
    if abs(period - samples) > 1e-6 * period:
        samples = math.ceil(period)
    size = max(2, int(min(samples, MAX_TRANSFORM)))
    half = size // 2
    fk = np.arange(half + 1) * (1.0 / (size * dt))
    bins = np.interp(fk, f, h.real) + 1j * np.interp(fk, f, h.imag)
    bins[fk > f[-1] * (1 + 1e-12)] = 0
    bins[0] = bins[0].real
    if size % 2 == 0:
        bins[half] = bins[half].real
    x = np.fft.irfft(bins, size)[: half + 1]
    total = math.fsum(x)
    tail = 0.0
    kept = 0
    for k in range(half, -1, -1):
        nt = tail + x[k]
        if abs(nt) > THRESHOLD * abs(total - nt):
            kept = k + 1
            break
        tail = nt
    return x[:kept], x


def gain_db(taps, f, dt):
    k = np.arange(len(taps))
    return 20 * math.log10(abs(np.sum(taps * np.exp(-2j * math.pi * f * k * dt))))


CASES = [
    # name, parameter items, builder
    ("agc", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)"
            "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
     lambda dt: peaking(5, 10, 6, 0, "AGC", dt)),
    ("manual", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_MANUAL)(CTLE_PARM_PEAK 5)"
               "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)(CTLE_PARM_OFST 3)",
     lambda dt: peaking(5, 10, 6, 3, "MANUAL", dt)),
    ("passive", "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_PASSIVE)(CTLE_PARM_PEAK 5)"
                "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
     lambda dt: peaking(5, 10, 6, 0, "PASSIVE", dt)),
    ("pole-zero", "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)(CTLE_PARM_POLE \\\"2 10\\\")"
                  "(CTLE_PARM_ZERO 1)",
     lambda dt: pole_zero(0, [2, 10], [1])),
    ("file", "(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)", lambda dt: table_response()),
]
STEPS = [1e-13, 1e-12, 3.125e-12, 1e-11]


def main():
    print("// Generated by make_ctle_reference.py (numpy %s); do not edit." % np.__version__)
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
    print("    double causalSum;       // sum of the whole causal half")
    print("    double dcGain;          // |H(0)| of the response")
    print("    double causalGain5;     // gain of the whole causal half at 5 GHz, dB")
    print("    double closedGain5;     // |H(5 GHz)| of the response, dB")
    print("};")
    print()
    print("constexpr TCase kCases[] = {")
    for name, items, build in CASES:
        for dt in STEPS:
            f, h = build(dt)
            kept, causal = convert(f, h, dt)
            i5 = int(np.argmin(abs(f - 5e9)))
            print("    {\"%s\", \"%s\", %.17g, %d, %.17g, %.17g, %.17g, %.17g, %.17g}," % (
                name, items, dt, len(kept), math.fsum(kept), math.fsum(causal), abs(h[0]),
                gain_db(causal, 5e9, dt), 20 * math.log10(abs(h[i5]))))
    print("};")
    print()
    print("}  // namespace CtleDcReference")


if __name__ == "__main__":
    main()
