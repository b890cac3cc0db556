#!/usr/bin/python3
"""Writes the Touchstone inputs of the S-parameter block's simulator tests with scikit-rf.

usage: make_sparam_inputs.py FOLDER [elements [references] | lines | coarse | measured]
r25.s2p     series 25 ohm between two 50 ohm ports (S11 = S22 = 0.2, S21 = S12 = 0.8), 0-20 GHz
match.s2p   S = 0, 0-20 GHz
match250.s2p  S = 0, 0-250 GHz (impulse interval 2 ps)
delay.s2p   ideal 1 ns delay, S11 = 0, S21 = exp(-j 2 pi f 1 ns), 0-20 GHz, 401 points
shuntc.s2p  10 pF from a through node to ground, 0-20 GHz, 401 points
short.s2p   port 1 shorted, port 2 matched (S11 = -1, others 0), 0-20 GHz
diag3.s3p, diag12.s12p, diag16.s16p, diag20.s20p  uncoupled ports with S_ii = 0.01 i, 0-20 GHz, 5 points
line100.s2p, line20.s2p  matched line of 2.25 ns and |S21| = 0.996, 0-20 GHz in 100 MHz and 20 MHz
            steps (its phase turns 81 degrees between the points of the first)
line6.s2p   the same line of 6 ns in 100 MHz steps (longer than half the window of 10 ns)
line9.s2p   the same line of 9 ns (its response reaches the last tenth of the window)
twopath.s2p S21 = S12 = 0.6 e^(-j w 2.25 ns) + 0.3 e^(-j w 4.25 ns), S11 = S22 = 0, 0-20 GHz in
            100 MHz steps; twopath_nodc.s2p the same without its 0 Hz row; path2.s2p the second
            path alone
line75.s2p  a lossless 75 ohm line of 2.25 ns between the 50 ohm ports, 0-20 GHz in 100 MHz steps
delay333.s2p  an ideal delay of 3.33 ns (off the block's 25 ps grid), 0-20 GHz in 100 MHz steps
cable.s2p   a causal lossy cable (skin effect, a Debye dielectric, 0.4 ohm at DC, about 2.4 ns), 0-20
            GHz in 100 MHz steps; cable_nodc.s2p the same without its 0 Hz row, and cable_nodc_dc.txt
            scikit-rf's extrapolate_to_dc of it at 0 Hz ("S11 S21" real parts)
cable_meas.s2p  a cable as an analyser measures it from 100 MHz in 100 MHz steps to 20 GHz: 0.5 m of
            50 ohm coax (0.1 ohm/m, skin effect with its internal inductance, loss tangent 0.001,
            2.5 ns), a 0.03 pF connector at each end, a noise of 3e-4 on every value; cable_meas_dc.s2p
            the same file with its 0 Hz row (S21 0.9995)
c1p_1g.s2p, c1p_10m.s2p  a 1 pF shunt capacitor at a through node, 0-16 GHz in 1 GHz and 10 MHz
            steps (|S21| 0.37 at the top: the data do not fall to 0 there)
line75_333.s2p  a lossless 75 ohm line of 3.33 ns, 0-20 GHz in 100 MHz steps: its echo at 9.99 ns
            aliases into the 10 ns window's end
gain200.s3p a three-port whose S12 is 200 (the others 0), 0-10 GHz in 1 GHz steps
rlc10_5g.s2p, rlc50_2g.s2p  a series L C between the ports of loaded Q 10 at 5 GHz (31.8 nH, 0.0318 pF)
            and of Q 50 at 2 GHz (398 nH, 0.0159 pF), 0-20 GHz in 1 GHz steps: they ring past the
            1 ns window; rlc10_5g_10m.s2p, rlc50_2g_10m.s2p the same in 10 MHz steps
line_ref.txt  the voltage across 50 ohm at port 2 of that line when a 3 ns pulse of 1 V (50 ps
            edges, from 0.5 ns) drives port 1 through 50 ohm: numpy's inverse FFT of the line's
            closed form (under the block's raised cosine from 15 to 20 GHz) times the pulse's
            spectrum, on 1 ps over 2^18 samples; "t v" lines every 5 ps up to 30 ns
With "elements", only these, on grids of 1 GHz (to 16 GHz), 100 MHz and 10 MHz (to 20 GHz), named
el_NAME_1g, el_NAME_100m and el_NAME_10m, the window W = 1 / step and dt = 1 / (2 fmax), "on" the delay of
0.225 W rounded to dt and "off" on + 0.37 dt (listed in elements.txt, a line "grid on off" per grid, s):
r25         series 25 ohm
c1p         shunt 1 pF
l1n         series 1 nH
mon, moff   matched lines of the delays on and off
z75on, z75off  lossless 75 ohm lines of half those delays
paths       S21 = S12 = 0.6 e^(-jw on) + 0.3 e^(-jw 2 off)
and with "references" each also in the references of 25, 75 and 100 ohm and 40 ohm at port 1 and 60
ohm at port 2 (a Touchstone 2 file with [Reference]), named el_NAME_GRID_r25 ... el_NAME_GRID_r40_60.
With "lines", lossless lines of 1.234 ns every 100 MHz to 20 GHz: ln_m1234_r50 and ln_m1234_r75 a
matched one written in 50 and 75 ohm, ln_z100_r50, ln_z100_r75 and ln_z100_r40_60 one of 100 ohm in
50, 75 and 40 and 60 ohm. With "coarse", co_shunt5p_1g_20 and co_shunt5p_800m_20 a shunt 5 pF every
1 GHz and 800 MHz to 20 GHz, co_short_1g_20 and co_short_1g_16 a 100 ohm line of 0.05 ns every 1 GHz
to 20 and 16 GHz.
With "measured", networks as a network analyser measures them (a complex noise of the RMS named on
every value, a transmission tracking of 1 + 0.003 e^(-f / 2 GHz), the thru's 0.002, the reverse
path's drifting from it by up to the amount named: gains to 1.005, S_ij and S_ji apart up to 0.03,
listed in measured.txt as "name gain apart" lines), 10 MHz steps to 20 GHz:
m_cable.s2p 1 m of 50 ohm coax (0.05 ohm/m, skin effect, loss tangent 5e-4, 5 ns), launches of 0.1 nH
            and 0.05 pF, from 10 MHz, noise 1.5e-3, 0.02 apart; m_cable_dc.s2p with its 0 Hz row
m_trace.s2p 10 in of a 55 ohm FR4 trace (2 ohm/m, loss tangent 0.02) with vias of 0.15 nH and
            0.15 pF, from 0 Hz, noise 3e-3, 0.02 apart
m_pair.s4p  a coupled pair of 0.15 m (even mode 57 ohm, odd 46 ohm; ports 1, 2 near, 3, 4 far),
            12.5 MHz steps from 0 Hz, noise 1e-3, 0.015 apart; m_sdd.s2p its differential mode
m_thru.s2p  a 2 in microstrip thru with launches of 0.2 nH and 0.15 pF, from 300 kHz, noise 2e-3,
            0.01 apart
"""
import sys
import warnings

warnings.filterwarnings("ignore")
import numpy as np  # noqa: E402
import skrf as rf  # noqa: E402


def write(folder, name, freq, s):
    rf.Network(frequency=freq, s=s, z0=50, name=name).write_touchstone(folder + "/" + name)


def renormalized(s, z, to):
    """S between ports of references z (ohm per port) in the references to (power waves):
    D (S - R) (I - R S)^-1 D^-1, r = (to - z) / (to + z), d = (z + to) / (2 sqrt(z to))."""
    z, to = np.asarray(z, float), np.asarray(to, float)
    r = np.diag((to - z) / (to + z))
    d = np.diag((z + to) / (2 * np.sqrt(z * to)))
    return d @ (s - r) @ np.linalg.inv(np.eye(len(z)) - r @ s) @ np.linalg.inv(d)


def write_referenced(path, f, s, z):
    """A two-port Touchstone file of S in the references z (one per port): version 1 with "R" for
    one impedance, version 2 with [Reference] for two."""
    with open(path, "w") as out:
        if z[0] == z[1]:
            out.write("# Hz S RI R %.12g\n" % z[0])
        else:
            out.write("[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                      "[Number of Frequencies] %d\n[Reference] %.12g %.12g\n[Network Data]\n" % (len(f), z[0], z[1]))
        for k in range(len(f)):
            values = (s[k, 0, 0], s[k, 1, 0], s[k, 0, 1], s[k, 1, 1])
            out.write("%.17g " % f[k] + " ".join("%.17e %.17e" % (v.real, v.imag) for v in values) + "\n")
        if z[0] != z[1]:
            out.write("[End]\n")


def cable(f):
    """S of 0.4 m of a 50 ohm line: R = 1 ohm/m + skin effect sqrt(j f), Debye dielectric."""
    length, l, c0 = 0.4, 300e-9, 120e-12
    s = np.zeros((len(f), 2, 2), complex)
    for k, x in enumerate(f):
        if x == 0:
            a, b, c, d = 1.0, 1.0 * length, 0.0, 1.0
        else:
            w = 2 * np.pi * x
            z = 1.0 + 2e-4 * np.sqrt(2j * x) + 1j * w * l
            y = 1j * w * c0 * (3.8 + 0.4 / (1 + 1j * x / 5e9)) / 4.2
            g, zc = np.sqrt(z * y), np.sqrt(z / y)
            a = d = np.cosh(g * length)
            b, c = zc * np.sinh(g * length), np.sinh(g * length) / zc
        den = a + b / 50 + c * 50 + d
        s[k] = [[(a + b / 50 - c * 50 - d) / den, 2 / den], [2 / den, (-a + b / 50 - c * 50 + d) / den]]
    return s


def lumped(f, series=0.0, shunt=0.0):
    """Chain matrices of a series inductance and a shunt capacitance (H, F) at the frequencies f."""
    m = np.zeros((len(f), 2, 2), complex)
    m[:, 0, 0] = m[:, 1, 1] = 1
    m[:, 0, 1] = 2j * np.pi * f * series
    m[:, 1, 0] = 2j * np.pi * f * shunt
    return m


def lossy_line(f, length, l, c, rdc, rs, tand):
    """Chain matrices of a line (per m: L, C, R = rdc + rs sqrt(f) (1 + j), G of the loss tangent)."""
    m = np.zeros((len(f), 2, 2), complex)
    for k, x in enumerate(f):
        if x == 0:
            m[k] = [[1, rdc * length], [0, 1]]
            continue
        z = rdc + rs * np.sqrt(x) * (1 + 1j) + 2j * np.pi * x * l
        y = 2j * np.pi * x * c * (1 - 1j * tand)
        g, zc = np.sqrt(z * y), np.sqrt(z / y)
        m[k] = [[np.cosh(g * length), zc * np.sinh(g * length)], [np.sinh(g * length) / zc, np.cosh(g * length)]]
    return m


def from_chain(m):
    """S between 50 ohm ports of two-ports of chain matrices m."""
    a, b, c, d = m[:, 0, 0], m[:, 0, 1], m[:, 1, 0], m[:, 1, 1]
    den = a + b / 50 + c * 50 + d
    s = np.zeros((len(m), 2, 2), complex)
    s[:, 0, 0] = (a + b / 50 - c * 50 - d) / den
    s[:, 1, 1] = (-a + b / 50 - c * 50 + d) / den
    s[:, 0, 1] = s[:, 1, 0] = 2 / den
    return s


def coax(f, length=0.5):
    """S of the length of 50 ohm coax with a 0.03 pF connector at each end, at the frequencies f."""
    end = lumped(f, shunt=0.03e-12)
    return from_chain(end @ lossy_line(f, length, 250e-9, 100e-12, 0.1, 4.0 / np.sqrt(1e9), 0.001) @ end)


def mismatched(f, z, delay):
    """S of a lossless line of impedance z and the delay between 50 ohm ports."""
    s = np.zeros((len(f), 2, 2), complex)
    g = (z - 50.0) / (z + 50.0)
    e = np.exp(-2j * np.pi * f * delay)
    den = 1 - g * g * e * e
    s[:, 0, 0] = s[:, 1, 1] = g * (1 - e * e) / den
    s[:, 0, 1] = s[:, 1, 0] = (1 - g * g) * e / den
    return s


def pulse(t):
    """3 ns (at half height) of 1 V from 0.5 ns, 50 ps edges."""
    rise = np.clip((t - 0.5e-9) / 50e-12, 0, 1)
    fall = np.clip((t - 3.5e-9) / 50e-12, 0, 1)
    return rise - fall


def write_line_reference(path):
    dt, n = 1e-12, 1 << 18
    t = np.arange(n) * dt
    f = np.fft.rfftfreq(n, dt)
    taper = np.where(f <= 15e9, 1.0, np.where(f < 20e9, 0.5 * (1 + np.cos(np.pi * (f - 15e9) / 5e9)), 0.0))
    s21 = 0.996 * np.exp(-2j * np.pi * f * 2.25e-9) * taper
    v2 = np.fft.irfft(np.fft.rfft(pulse(t)) * 0.5 * s21, n)
    with open(path, "w") as out:
        for k in range(0, 30001, 5):
            out.write("%.6e %.9e\n" % (t[k], v2[k]))


def chain(f, a, b, c, d):
    """S between 50 ohm ports of a two-port of chain matrix [[a, b], [c, d]] at the frequencies f."""
    m = np.zeros((len(f), 2, 2), complex)
    m[:, 0, 0], m[:, 0, 1], m[:, 1, 0], m[:, 1, 1] = a, b, c, d
    return from_chain(m)


def write_elements(folder, references):
    with open(folder + "/elements.txt", "w") as listing:
        for grid_name, step, top in (("1g", 1e9, 16e9), ("100m", 1e8, 20e9), ("10m", 1e7, 20e9)):
            points = int(round(top / step)) + 1
            grid = rf.Frequency(0, top / 1e9, points, "GHz")
            f = grid.f
            w = 2 * np.pi * f
            dt = 1 / (2 * top)
            on = round(0.225 / step / dt) * dt
            off = on + 0.37 * dt
            listing.write("%s %.17g %.17g\n" % (grid_name, on, off))
            through = np.zeros((points, 2, 2), complex)
            elements = {"r25": chain(f, 1, 25, 0, 1), "c1p": chain(f, 1, 0, 1j * w * 1e-12, 1),
                        "l1n": chain(f, 1, 1j * w * 1e-9, 0, 1), "z75on": mismatched(f, 75.0, on / 2),
                        "z75off": mismatched(f, 75.0, off / 2)}
            for name, delay in (("mon", on), ("moff", off)):
                s = through.copy()
                s[:, 0, 1] = s[:, 1, 0] = np.exp(-1j * w * delay)
                elements[name] = s
            s = through.copy()
            s[:, 0, 1] = s[:, 1, 0] = 0.6 * np.exp(-1j * w * on) + 0.3 * np.exp(-1j * w * 2 * off)
            elements["paths"] = s
            for name, s in elements.items():
                write(folder, "el_" + name + "_" + grid_name, grid, s)
                for refs in ((25, 25), (75, 75), (100, 100), (40, 60)) if references else ():
                    write_referenced("%s/el_%s_%s_r%s.s2p" % (folder, name, grid_name, "_".join(map(str, sorted(set(refs))))),
                                     f, renormalized(s, (50, 50), refs), refs)


def write_lines(folder):
    """Lossless lines of 1.234 ns on a 100 MHz grid to 20 GHz in several references."""
    f = np.arange(201) * 1e8
    matched = np.zeros((len(f), 2, 2), complex)
    matched[:, 0, 1] = matched[:, 1, 0] = np.exp(-2j * np.pi * f * 1.234e-9)
    for name, s, references in (("m1234", matched, ((50, 50), (75, 75))),
                                ("z100", mismatched(f, 100.0, 1.234e-9), ((50, 50), (75, 75), (40, 60)))):
        for refs in references:
            write_referenced("%s/ln_%s_r%s.s2p" % (folder, name, "_".join(map(str, sorted(set(refs))))), f,
                             renormalized(s, (50, 50), refs), refs)


def write_coarse(folder):
    """Data on 1 GHz and 800 MHz grids: a 5 pF shunt and a 100 ohm line of 0.05 ns."""
    for name, step, top, s in (("shunt5p_1g_20", 1e9, 20e9, "c"), ("shunt5p_800m_20", 8e8, 20e9, "c"),
                               ("short_1g_20", 1e9, 20e9, "t"), ("short_1g_16", 1e9, 16e9, "t")):
        f = np.arange(int(round(top / step)) + 1) * step
        s = chain(f, 1, 0, 2j * np.pi * f * 5e-12, 1) if s == "c" else mismatched(f, 100.0, 0.05e-9)
        write_referenced("%s/co_%s.s2p" % (folder, name), f, s, (50, 50))


def launched(f, l, c, middle):
    """The two-port between launches of a series l and a shunt c (from each port inwards)."""
    return lumped(f, series=l) @ lumped(f, shunt=c) @ middle @ lumped(f, shunt=c) @ lumped(f, series=l)


def as_measured(s, f, seed, rms, apart, track=0.003):
    """s as an analyser measures it (see the usage)."""
    rng = np.random.default_rng(seed)
    n = s.shape[1]
    noise = rms * (rng.standard_normal(s.shape) + 1j * rng.standard_normal(s.shape)) / np.sqrt(2)
    forward = 1 + track * np.exp(-f / 2e9)
    drift = np.sin(np.pi * f / f[-1]) * np.exp(2j * np.pi * f / 3.1e9)
    largest = max(np.abs(s[:, i, j] * forward * drift).max() for i in range(n) for j in range(i + 1, n))
    reverse = forward * (1 + apart / largest * drift)
    out = s + noise
    for i in range(n):
        for j in range(i + 1, n):
            out[:, i, j] = s[:, i, j] * forward + noise[:, i, j]
            out[:, j, i] = s[:, j, i] * reverse + noise[:, j, i]
    return out


def write_measured(folder):
    listing = open(folder + "/measured.txt", "w")

    def put(name, f, s):
        gain = max(np.linalg.svd(x, compute_uv=False)[0] for x in s)
        n = s.shape[1]
        apart = max(np.abs(s[:, i, j] - s[:, j, i]).max() for i in range(n) for j in range(i + 1, n))
        listing.write("%s %.6f %.6f\n" % (name, gain, apart))
        write(folder, name, rf.Frequency.from_f(f, unit="Hz"), s)

    f = np.arange(0, 2001) * 1e7
    cable = from_chain(launched(f, 0.1e-9, 0.05e-12, lossy_line(f, 1.0, 250e-9, 100e-12, 0.05, 3 / np.sqrt(1e9), 5e-4)))
    s = as_measured(cable[1:], f[1:], 1, 1.5e-3, 0.02)
    put("m_cable", f[1:], s)
    put("m_cable_dc", f, np.concatenate([cable[:1], s]))
    trace = launched(f, 0.15e-9, 0.15e-12, lossy_line(f, 0.254, 360e-9, 119e-12, 2.0, 25 / np.sqrt(1e9), 0.02))
    put("m_trace", f, as_measured(from_chain(trace), f, 2, 3e-3, 0.02))
    g = np.arange(0, 1601) * 1.25e7
    even = from_chain(lossy_line(g, 0.15, 390e-9, 120e-12, 1.5, 20 / np.sqrt(1e9), 0.015))
    odd = from_chain(lossy_line(g, 0.15, 320e-9, 150e-12, 1.5, 22 / np.sqrt(1e9), 0.02))
    pair = np.zeros((len(g), 4, 4), complex)
    for p, a in ((0, 0), (1, 0), (2, 1), (3, 1)):
        pair[:, p, p] = (even[:, a, a] + odd[:, a, a]) / 2
    pair[:, 0, 1] = pair[:, 1, 0] = (even[:, 0, 0] - odd[:, 0, 0]) / 2
    pair[:, 2, 3] = pair[:, 3, 2] = (even[:, 1, 1] - odd[:, 1, 1]) / 2
    pair[:, 0, 2] = pair[:, 2, 0] = pair[:, 1, 3] = pair[:, 3, 1] = (even[:, 0, 1] + odd[:, 0, 1]) / 2
    pair[:, 0, 3] = pair[:, 3, 0] = pair[:, 1, 2] = pair[:, 2, 1] = (even[:, 0, 1] - odd[:, 0, 1]) / 2
    pair = as_measured(pair, g, 3, 1e-3, 0.015)
    put("m_pair", g, pair)
    sdd = np.zeros((len(g), 2, 2), complex)
    for p in range(2):
        for q in range(2):
            a, b = 2 * p, 2 * q
            sdd[:, p, q] = (pair[:, a, b] - pair[:, a, b + 1] - pair[:, a + 1, b] + pair[:, a + 1, b + 1]) / 2
    put("m_sdd", g, sdd)
    h = np.concatenate([[3e5], f[1:]])
    thru = launched(h, 0.2e-9, 0.15e-12, lossy_line(h, 0.0508, 330e-9, 130e-12, 3.0, 30 / np.sqrt(1e9), 0.018))
    put("m_thru", h, as_measured(from_chain(thru), h, 4, 2e-3, 0.01, 0.002))
    listing.close()


def main():
    folder = sys.argv[1]
    if sys.argv[2:3] == ["elements"]:
        write_elements(folder, sys.argv[3:] == ["references"])
        return
    if sys.argv[2:] == ["lines"]:
        write_lines(folder)
        return
    if sys.argv[2:] == ["coarse"]:
        write_coarse(folder)
        return
    if sys.argv[2:] == ["measured"]:
        write_measured(folder)
        return
    freq = rf.Frequency(0, 20, 401, "GHz")
    f = freq.f
    two = np.zeros((len(f), 2, 2), complex)

    s = two.copy()
    s[:, 0, 0] = s[:, 1, 1] = 0.2
    s[:, 0, 1] = s[:, 1, 0] = 0.8
    write(folder, "r25", freq, s)
    write(folder, "match", freq, two.copy())
    wide = rf.Frequency(0, 250, 501, "GHz")
    write(folder, "match250", wide, np.zeros((501, 2, 2), complex))

    s = two.copy()
    s[:, 0, 1] = s[:, 1, 0] = np.exp(-2j * np.pi * f * 1e-9)
    write(folder, "delay", freq, s)

    y = 1j * 2 * np.pi * f * 10e-12 * 50
    s = two.copy()
    s[:, 0, 0] = s[:, 1, 1] = -y / (2 + y)
    s[:, 0, 1] = s[:, 1, 0] = 2 / (2 + y)
    write(folder, "shuntc", freq, s)

    s = two.copy()
    s[:, 0, 0] = -1
    write(folder, "short", freq, s)

    for name, points, delay in (("line100", 201, 2.25e-9), ("line20", 1001, 2.25e-9), ("line6", 201, 6e-9),
                                ("line9", 201, 9e-9)):
        grid = rf.Frequency(0, 20, points, "GHz")
        s = np.zeros((points, 2, 2), complex)
        s[:, 0, 1] = s[:, 1, 0] = 0.996 * np.exp(-2j * np.pi * grid.f * delay)
        write(folder, name, grid, s)
    write_line_reference(folder + "/line_ref.txt")

    grid = rf.Frequency(0, 20, 201, "GHz")
    g = grid.f
    s = np.zeros((201, 2, 2), complex)
    s[:, 0, 1] = s[:, 1, 0] = 0.6 * np.exp(-2j * np.pi * g * 2.25e-9) + 0.3 * np.exp(-2j * np.pi * g * 4.25e-9)
    write(folder, "twopath", grid, s)
    write(folder, "twopath_nodc", rf.Frequency.from_f(g[1:], unit="Hz"), s[1:])
    s = np.zeros((201, 2, 2), complex)
    s[:, 0, 1] = s[:, 1, 0] = 0.3 * np.exp(-2j * np.pi * g * 4.25e-9)
    write(folder, "path2", grid, s)
    write(folder, "line75", grid, mismatched(g, 75.0, 2.25e-9))
    s = np.zeros((201, 2, 2), complex)
    s[:, 0, 1] = s[:, 1, 0] = np.exp(-2j * np.pi * g * 3.33e-9)
    write(folder, "delay333", grid, s)
    s = cable(g)
    write(folder, "cable", grid, s)
    write(folder, "cable_nodc", rf.Frequency.from_f(g[1:], unit="Hz"), s[1:])
    dc = rf.Network(folder + "/cable_nodc.s2p").extrapolate_to_dc().s[0]
    with open(folder + "/cable_nodc_dc.txt", "w") as out:
        out.write("%.12g %.12g\n" % (dc[0, 0].real, dc[1, 0].real))

    f = np.arange(201) * 1e8
    s = coax(f)
    noise = 3e-4 * (np.random.default_rng(7).standard_normal(s.shape) + 1j *
                    np.random.default_rng(8).standard_normal(s.shape))
    noise[:, 1, 0] = noise[:, 0, 1]
    noise[0] = 0
    write(folder, "cable_meas_dc", rf.Frequency.from_f(f, unit="Hz"), s + noise)
    write(folder, "cable_meas", rf.Frequency.from_f(f[1:], unit="Hz"), (s + noise)[1:])

    for name, points in (("c1p_1g", 17), ("c1p_10m", 1601)):
        grid = rf.Frequency(0, 16, points, "GHz")
        y = 1j * 2 * np.pi * grid.f * 1e-12 * 50
        s = np.zeros((points, 2, 2), complex)
        s[:, 0, 0] = s[:, 1, 1] = -y / (2 + y)
        s[:, 0, 1] = s[:, 1, 0] = 2 / (2 + y)
        write(folder, name, grid, s)
    write(folder, "line75_333", rf.Frequency(0, 20, 201, "GHz"), mismatched(g, 75.0, 3.33e-9))
    for grid, points in (("", 21), ("_10m", 2001)):
        for name, f0, q in (("rlc10_5g", 5e9, 10.0), ("rlc50_2g", 2e9, 50.0)):
            fine = rf.Frequency(0, 20, points, "GHz")
            w, w0 = 2 * np.pi * fine.f[1:], 2 * np.pi * f0
            l = q * 100 / w0
            s = np.zeros((points, 2, 2), complex)
            s[0, 0, 0] = s[0, 1, 1] = 1  # the capacitor open at 0 Hz
            s[1:] = chain(fine.f[1:], 1, 1j * w * l + 1 / (1j * w / (w0 * w0 * l)), 0, 1)
            write(folder, name + grid, fine, s)
    s = np.zeros((11, 3, 3), complex)
    s[:, 0, 1] = 200.0
    rf.Network(frequency=rf.Frequency(0, 10, 11, "GHz"), s=s, z0=50, name="gain200").write_touchstone(
        folder + "/gain200")

    few = rf.Frequency(0, 20, 5, "GHz")
    for n in (3, 12, 16, 20):
        s = np.zeros((5, n, n), complex)
        for i in range(n):
            s[:, i, i] = 0.01 * (i + 1)
        write(folder, "diag%d" % n, few, s)


if __name__ == "__main__":
    main()
