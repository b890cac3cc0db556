#!/usr/bin/python3
# Reference loop inductance per metre of lines over return planes (a stripline between two planes,
# a microstrip over one, a pair of striplines) from DC to 20 GHz, for TableInductanceTest.cpp: a
# partial-inductance filament solve of the whole cross-section with its planes, written here from
# scratch, independent of the solver under test.
#
# The traces and each plane are cut into rectangular cells graded towards every face (the skin
# layer); a plane's cells are even under the traces and a gap beyond, and grow outwards to its
# ends (40 mm wide). Each cell carries a uniform current; the cells of a trace share its voltage
# per metre, all the planes' cells another: R_k I_k + j omega sum_l M_kl I_l = V_k, with
# M_kl = -(mu0 / 2 pi) <ln r>_kl over the two cells (the constant parts cancel as each loop
# carries no net current). The loop matrix is that of each trace against the planes. At DC every
# conductor's current is uniform (the planes share theirs by area) and L is their energy: it
# grows without bound with the planes' width (a DC return current spreads over the whole plane),
# so it is printed for planes 10 and 50 mm wide. Between 1 MHz and 20 GHz the values printed move
# by less than 0.1% with planes half as wide or cells half as large (--converge).
#
# Run: /usr/bin/python3 line_inductance_ref.py [--converge]   (needs numpy; about half an hour)
import os
import sys
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "static"))
import skin_ref  # noqa: E402
from skin_ref import SIGMA, MU0_2PI  # noqa: E402


def mean_ln(*cells):
    # skin_ref.py's mean of ln r over two cells, in double precision with the exact form for pairs
    # nearer than 4 sizes (the cells here are never far smaller than their distances).
    return skin_ref.mean_ln(*cells, near_sizes=4.0, dtype=float)


def graded(a, b, h0, g, hmax, fine_a=True, fine_b=True):
    # Edges of [a, b]: cells h0, h0 g, ... (at most hmax) from each fine end, the rest even.
    length = b - a
    def side(limit):
        sizes, h = [], min(h0, hmax)
        while sum(sizes) + h < limit:
            sizes.append(h)
            h = min(h * g, hmax)
        return sizes
    if fine_a and fine_b:
        half = side(length / 2)
        rest = length - 2 * sum(half)
        n = max(1, int(np.ceil(rest / hmax - 1e-9)))
        sizes = half + [rest / n] * n + half[::-1]
    else:
        one = side(length)
        rest = length - sum(one)
        if rest > 1e-12 * length:
            one[-1] += rest
        sizes = one if fine_a else one[::-1]
    e = a + np.concatenate(([0.0], np.cumsum(sizes)))
    e[-1] = b
    return e


def cells(xe, ye):
    xc, wx = 0.5 * (xe[1:] + xe[:-1]), np.diff(xe)
    yc, hy = 0.5 * (ye[1:] + ye[:-1]), np.diff(ye)
    X, Y = np.meshgrid(xc, yc, indexing="ij")
    W, H = np.meshgrid(wx, hy, indexing="ij")
    return X.ravel(), Y.ravel(), W.ravel(), H.ravel()


def model(line, hz, fine, plane_width):
    # Cells of the traces and the planes: centres, sizes (um), group (k + 1 trace k, 0 planes).
    w, t, planes, xs = line["w"], line["t"], line["planes"], line.get("x", [0.0])
    delta = 1e6 / np.sqrt(np.pi * max(hz, 1.0) * 4e-7 * np.pi * SIGMA)
    h0 = min(delta / (2 * fine), t / 4)
    parts = []
    for k, xc in enumerate(xs):
        xe = graded(xc - w / 2, xc + w / 2, h0, 1.3, w / (8 * fine))
        ye = graded(line["y"], line["y"] + t, h0, 1.3, t / (3 * fine))
        parts.append((cells(xe, ye), k + 1))
    lo, hi = min(xs) - w / 2, max(xs) + w / 2
    for (y0, tp) in planes:
        hp = min(delta / (2 * fine), tp / 4)
        ye = graded(y0, y0 + tp, hp, 1.3, tp / (3 * fine))
        # Across: even cells under the traces and a gap beyond, growing outwards to the ends.
        gap = abs((y0 + tp / 2) - (line["y"] + t / 2))
        a, b = lo - gap, hi + gap
        step = w / (8 * fine)
        xm = graded(a, b, step, 1.0001, step)
        grow = 1.0 + 0.25 / fine
        xr = graded(b, plane_width / 2, step, grow, 1e9, fine_a=True, fine_b=False)
        xl = -graded(-a, plane_width / 2, step, grow, 1e9, fine_a=True, fine_b=False)[::-1]
        parts.append((cells(np.concatenate((xl[:-1], xm, xr[1:])), ye), 0))
    X = np.concatenate([p[0][0] for p in parts])
    Y = np.concatenate([p[0][1] for p in parts])
    W = np.concatenate([p[0][2] for p in parts])
    H = np.concatenate([p[0][3] for p in parts])
    G = np.concatenate([np.full(p[0][0].size, p[1]) for p in parts])
    return X, Y, W, H, G, len(xs)


def mutual(X, Y, W, H):
    col = lambda a: a[:, None]
    row = lambda a: a[None, :]
    return -MU0_2PI * mean_ln(col(X), col(Y), col(W), col(H), row(X), row(Y), row(W), row(H))  # H/m


def loop(line, hz, fine=1, plane_width=40000.0):
    # Loop R (ohm/m) and L (nH/m) matrices of the traces against the planes at hz (0: DC), cells.
    X, Y, W, H, G, n = model(line, hz, fine, plane_width)
    M = mutual(X, Y, W, H)
    A = W * H * 1e-12
    # The loop currents: a unit current in trace k returning through the planes.
    if hz == 0:
        ret = np.where(G == 0, A / A[G == 0].sum(), 0.0)
        I = np.stack([np.where(G == k + 1, A / A[G == k + 1].sum(), 0.0) - ret for k in range(n)], axis=1)
        L = I.T @ M @ I
        R = I.T @ (I / (SIGMA * A)[:, None])
        return R, L * 1e9, X.size
    omega = 2 * np.pi * hz
    Z = 1j * omega * M
    Z[np.diag_indices(X.size)] += 1.0 / (SIGMA * A)
    B = np.stack([(G == g).astype(complex) for g in range(n + 1)], axis=1)
    Zc = np.linalg.inv(B.T @ np.linalg.solve(Z, B))
    z = Zc[1:, 1:] - Zc[1:, :1] - Zc[:1, 1:] + Zc[0, 0]
    return z.real, z.imag / omega * 1e9, X.size


LINES = {
    # 100 x 17 um trace midway between two 17 um planes 417 um apart.
    "stripline": {"w": 100.0, "t": 17.0, "y": 217.0, "planes": [(0.0, 17.0), (434.0, 17.0)]},
    # 190 x 35 um trace on 100 um of dielectric over a 35 um plane.
    "microstrip": {"w": 190.0, "t": 35.0, "y": 135.0, "planes": [(0.0, 35.0)]},
    # Two such striplines 100 um apart.
    "pair": {"w": 100.0, "t": 17.0, "y": 217.0, "planes": [(0.0, 17.0), (434.0, 17.0)], "x": [-100.0, 100.0]},
}

def table_frequencies():
    # The test's table points from 1 MHz up: a 10-point table to 1 GHz (1 Hz and each decade) and
    # a 32-point one to 20 GHz (1 Hz to 20 GHz at a ratio of 2e10^(1/31)).
    decades = [1e6, 1e7, 1e8, 1e9]
    wide = [2e10 ** (k / 31) for k in range(19, 32)]
    return sorted(decades + wide)


# Each band of frequencies shares the cells of its top frequency (its skin depth).
BANDS = [1e6, 1e7, 1e8, 1e9, 1e10, 2e10]


def sweep(line, freqs, fine=1, plane_width=40000.0):
    # L matrices (nH/m) at each frequency, one set of cells per band.
    out = {}
    for k, top in enumerate(BANDS):
        inside = [f for f in freqs if f <= top * (1 + 1e-12) and (k == 0 or f > BANDS[k - 1] * (1 + 1e-12))]
        if not inside:
            continue
        X, Y, W, H, G, n = model(line, top, fine, plane_width)
        M = mutual(X, Y, W, H)
        A = W * H * 1e-12
        B = np.stack([(G == g).astype(complex) for g in range(n + 1)], axis=1)
        for f in inside:
            omega = 2 * np.pi * f
            Z = 1j * omega * M
            Z[np.diag_indices(X.size)] += 1.0 / (SIGMA * A)
            Zc = np.linalg.inv(B.T @ np.linalg.solve(Z, B))
            z = Zc[1:, 1:] - Zc[1:, :1] - Zc[:1, 1:] + Zc[0, 0]
            out[f] = z.imag / omega * 1e9
    return out


if __name__ == "__main__":
    if "--converge" in sys.argv:
        # Plane width and cell size against the values printed.
        for name in ("stripline", "microstrip"):
            for fine, pw in ((1, 20000.0), (2, 40000.0)):
                got = sweep(LINES[name], [1e6, 1e8, 2e10], fine, pw)
                print(name, "fine", fine, "plane", pw, {f: np.round(v.ravel(), 3) for f, v in got.items()}, flush=True)
        sys.exit(0)
    freqs = table_frequencies()
    for name, line in LINES.items():
        dc = [loop(line, 0, 1, pw)[1] for pw in (10000.0, 50000.0)]
        print("// %s: DC over planes 10 and 50 mm wide: %s, %s nH/m" % (name, np.round(dc[0].ravel(), 1), np.round(dc[1].ravel(), 1)), flush=True)
        got = sweep(line, freqs)
        for f in freqs:
            print("    {%.9g, {%s}}," % (f, ", ".join("%.2f" % v for v in got[f][np.tril_indices(got[f].shape[0])])), flush=True)
