#!/usr/bin/python3
# Reference loop resistance and inductance per metre of two equal copper bars (signal and
# return, loop mode) with the skin and proximity effect, for TFSvrStaticTest.cpp: an
# infinitely long line solved on fixed graded grids written here from scratch, independent of
# the solver under test.
#
# Each bar is cut into a tensor grid whose cells grow geometrically from h0 at the four faces to
# at most hmax inside. Every cell carries a uniform current; cells of one bar share its voltage
# per metre: R_k I_k + j omega sum_l M_kl I_l = V. M_kl = -(mu0 / 2 pi) <ln r>_kl, the mean of
# ln r over the two cells, from the fourfold antiderivative of ln r (its constant parts cancel
# because the loop carries no net current). The mirror symmetries of the pair (upper and lower
# half of a bar carry equal currents, the return bar the opposite ones) leave a quarter of the
# cells as unknowns. The grids are refined until R settles; the finest grids are printed with
# the change from the grid before.
#
# Run: /usr/bin/python3 skin_ref.py [--check]   (needs numpy; --check tests the antiderivative)
import sys
import numpy as np

MU0_2PI = 2e-7
SIGMA = 5.8e7


def anti_ln(u, v):
    # F with d^4 F / du^2 dv^2 = ln sqrt(u^2 + v^2), even in u and v; 0 at the origin.
    u = np.abs(u)
    v = np.abs(v)
    r2 = u * u + v * v
    with np.errstate(divide="ignore", invalid="ignore"):
        lr = np.where(r2 > 0, 0.5 * np.log(np.where(r2 > 0, r2, 1)), 0)
        t = -(u**4 - 6 * u * u * v * v + v**4) / 24 * lr - 25.0 / 48 * u * u * v * v
        t = t + np.where(v > 0, u * v**3 / 6 * np.arctan(u / np.where(v > 0, v, 1)), 0)
        t = t + np.where(u > 0, u**3 * v / 6 * np.arctan(v / np.where(u > 0, u, 1)), 0)
    return t


def mean_ln(xk, yk, wk, hk, xl, yl, wl, hl, near_sizes=None, dtype=np.longdouble):
    # <ln r> over two rectangles (centres, sizes), broadcast; exact corner sums in extended
    # precision (or dtype) for pairs nearer than NEAR (or near_sizes) of their larger size, the
    # second-order expansion about the centre distance for farther ones.
    reach = NEAR if near_sizes is None else near_sizes
    args = np.broadcast_arrays(*[np.asarray(t, dtype=dtype) for t in (xk, yk, wk, hk, xl, yl, wl, hl)])
    shape = args[0].shape
    xk, yk, wk, hk, xl, yl, wl, hl = [t.ravel() for t in args]
    dx = xl - xk
    dy = yl - yk
    d2 = dx * dx + dy * dy
    size = np.maximum(np.maximum(wk, hk), np.maximum(wl, hl))
    near = d2 < (reach * size) ** 2
    out = np.zeros(d2.shape, dtype=dtype)
    f = ~near
    out[f] = 0.5 * np.log(d2[f]) + ((wk[f]**2 + wl[f]**2) * (dy[f]**2 - dx[f]**2) +
                                    (hk[f]**2 + hl[f]**2) * (dx[f]**2 - dy[f]**2)) / (24 * d2[f]**2)
    a = np.abs(dx[near]) - (wk[near] + wl[near]) / 2
    b = np.abs(dy[near]) - (hk[near] + hl[near]) / 2
    w1, h1, w2, h2 = wk[near], hk[near], wl[near], hl[near]
    us = [(a, 1), (a + w1, -1), (a + w2, -1), (a + w1 + w2, 1)]
    vs = [(b, 1), (b + h1, -1), (b + h2, -1), (b + h1 + h2, 1)]
    s = sum(su * sv * anti_ln(x, y) for x, su in us for y, sv in vs)
    out[near] = s / (w1 * h1 * w2 * h2)
    return out.astype(float).reshape(shape)


NEAR = 12.0


def graded(length, h0, g, hmax):
    # Cell edges of [0, length]: sizes h0, h0 g, ... (at most hmax) from both ends, the middle
    # filled evenly.
    half = length / 2
    sizes = []
    h = min(h0, hmax)
    while sum(sizes) + h < half:
        sizes.append(h)
        h = min(h * g, hmax)
    rest = half - sum(sizes)
    n = max(1, int(np.ceil(rest / max(sizes[-1] if sizes else h0, 1e-300) - 1e-9)))
    sizes += [rest / n] * n
    edges = np.concatenate(([0.0], np.cumsum(sizes)))
    edges[-1] = half
    return np.concatenate((edges, length - edges[-2::-1]))


def loop_pair(width, thick, pitch, hz, h0, g, hmax):
    # R (ohm/m) and L (nH/m) of the loop of two width x thick um bars, centres pitch um apart.
    xe = graded(width, h0, g, hmax) - width / 2 - pitch / 2  # bar 1 left of the middle
    ye = graded(thick, h0, g, hmax)
    ye = ye[ye >= thick / 2 - 1e-12] - thick / 2                # upper half
    xc = 0.5 * (xe[1:] + xe[:-1])
    wx = np.diff(xe)
    yc = 0.5 * (ye[1:] + ye[:-1])
    hy = np.diff(ye)
    X, Y = np.meshgrid(xc, yc, indexing="ij")
    W, H = np.meshgrid(wx, hy, indexing="ij")
    X, Y, W, H = X.ravel(), Y.ravel(), W.ravel(), H.ravel()
    n = X.size
    col = lambda t: t[:, None]
    row = lambda t: t[None, :]
    m = (mean_ln(col(X), col(Y), col(W), col(H), row(X), row(Y), row(W), row(H)) +
         mean_ln(col(X), col(Y), col(W), col(H), row(X), -row(Y), row(W), row(H)) -
         mean_ln(col(X), col(Y), col(W), col(H), -row(X), row(Y), row(W), row(H)) -
         mean_ln(col(X), col(Y), col(W), col(H), -row(X), -row(Y), row(W), row(H)))
    omega = 2 * np.pi * hz
    z = -1j * omega * MU0_2PI * m
    z[np.diag_indices(n)] += 1.0 / (SIGMA * W * H * 1e-12)
    i = np.linalg.solve(z, np.ones(n, dtype=complex))   # bar 1 at +1 V/m, bar 2 at -1 V/m
    zl = 2.0 / (2.0 * i.sum())
    return zl.real, zl.imag / omega * 1e9, 4 * n


def check():
    # The antiderivative (near pairs) and the expansion (far pairs) against 20-point
    # Gauss-Legendre quadrature of <ln r> in each of the four variables, for separated cells.
    t, wt = np.polynomial.legendre.leggauss(20)
    for (xk, yk, wk, hk, xl, yl, wl, hl) in [(0, 0, 3, 2, 7, 1, 2, 4), (0, 0, 1, 1, 3, 3, 2, 1),
                                             (0, 0, 2, 5, 40, -9, 3, 1), (0, 0, 2, 5, 70, -9, 3, 1),
                                             (0, 0, 0.5, 4, 0, 50, 4, 0.5)]:
        x1, y1, x2, y2 = np.meshgrid(xk + t * wk / 2, yk + t * hk / 2, xl + t * wl / 2, yl + t * hl / 2,
                                     indexing="ij")
        w = np.einsum("i,j,k,l->ijkl", wt, wt, wt, wt) / 16
        q = np.sum(w * 0.5 * np.log((x1 - x2) ** 2 + (y1 - y2) ** 2))
        print("pair", (xk, yk, wk, hk, xl, yl, wl, hl), "closed form %.10f  quadrature %.10f"
              % (mean_ln(xk, yk, wk, hk, xl, yl, wl, hl), q))
    # Self mean of a square: ln(a) + ln(2) / 3 + pi / 3 - 25 / 12 (geometric mean distance
    # 0.44705 a).
    print("square self %.12f  closed %.12f" % (mean_ln(0, 0, 1, 1, 0, 0, 1, 1),
                                               np.log(2) / 3 + np.pi / 3 - 25 / 12))


CASES = [
    # name, width, thickness, pitch (um), frequency (Hz)
    ("pair 100x35 at 300, 1 GHz", 100, 35, 300, 1e9),
    ("pair 100x35 at 300, 4 GHz", 100, 35, 300, 4e9),
    ("pair 200x50 at 260, 1 GHz", 200, 50, 260, 1e9),
]

if __name__ == "__main__":
    if "--check" in sys.argv:
        check()
        sys.exit(0)
    for name, w, t, pitch, hz in CASES:
        delta = 1 / np.sqrt(np.pi * hz * 4e-7 * np.pi * SIGMA) * 1e6
        prev = None
        for k, (f0, g, hm) in enumerate([(3, 1.4, 8), (5, 1.25, 4), (8, 1.15, 2.5), (12, 1.1, 1.6)]):
            r, l, n = loop_pair(w, t, pitch, hz, delta / f0, g, hm)
            change = "" if prev is None else "  dR %+.4f%%  dL %+.4f%%" % (
                100 * (r / prev[0] - 1), 100 * (l / prev[1] - 1))
            print("%s: h0 delta/%g, growth %g, hmax %g um: %d cells: R %.3f ohm/m, L %.3f nH/m%s"
                  % (name, f0, g, hm, n, r, l, change))
            prev = (r, l)
