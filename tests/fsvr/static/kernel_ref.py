#!/usr/bin/env python3
# 60-digit reference values of the partial-inductance kernel for FSvrPartialLTest.cpp: the mean
# of l (ln(2l/r) - 1) + r over two rectangles, from the fourfold antiderivatives of ln r and r
# summed over the corner distances (checked against direct quadrature by --check).
# Needs mpmath. Prints one C++ table row per case.
import sys
import mpmath as mp

mp.mp.dps = 60


def anti_ln(u, v):
    u, v = abs(u), abs(v)
    if u == 0 and v == 0:
        return mp.mpf(0)
    t = -(u**4 - 6 * u**2 * v**2 + v**4) / 48 * mp.log(u * u + v * v) - mp.mpf(25) / 48 * u * u * v * v
    if v != 0:
        t += u * v**3 / 6 * mp.atan(u / v)
    if u != 0:
        t += u**3 * v / 6 * mp.atan(v / u)
    return t


def anti_r(u, v):
    u, v = abs(u), abs(v)
    r = mp.sqrt(u * u + v * v)
    t = (-u**4 + 3 * u * u * v * v - v**4) * r / 60
    if v != 0:
        t += u * v**4 * mp.asinh(u / v) / 24
    if u != 0:
        t += u**4 * v * mp.asinh(v / u) / 24
    return t


def means(a, b, hk, wk, wl, hl):
    a, b, hk, wk, wl, hl = [mp.mpf(x) for x in (a, b, hk, wk, wl, hl)]
    us = [(a, 1), (a + wk, -1), (a + wl, -1), (a + wk + wl, 1)]
    vs = [(b, 1), (b + hk, -1), (b + hl, -1), (b + hk + hl, 1)]
    area = wk * hk * wl * hl
    ln = sum(s * t * anti_ln(x, y) for x, s in us for y, t in vs) / area
    r = sum(s * t * anti_r(x, y) for x, s in us for y, t in vs) / area
    return ln, r


def kernel(a, b, hk, wk, wl, hl, l):
    ln, r = means(a, b, hk, wk, wl, hl)
    l = mp.mpf(l)
    return mp.mpf('2e-13') * (l * (mp.log(2 * l) - 1 - ln) + r)


def pair(ck, wk, hk, cl, wl, hl, l):
    a = abs(mp.mpf(ck[0]) - cl[0]) - mp.mpf(wk + wl) / 2
    b = abs(mp.mpf(ck[1]) - cl[1]) - mp.mpf(hk + hl) / 2
    return a, b, hk, wk, wl, hl, l


# (name, first centre, w, h, second centre, w, h, l) in micrometres
CASES = [
    ("self 10x10", (0, 0), 10, 10, (0, 0), 10, 10, 1e6),
    ("touching side by side", (0, 0), 10, 10, (10, 0), 10, 10, 1e6),
    ("corner touching", (0, 0), 10, 10, (10, 10), 10, 10, 1e6),
    ("overlapping in x", (0, 0), 10, 10, (4, 13), 6, 3, 1e6),
    ("overlapping in both", (0, 0), 10, 4, (2, 1), 3, 5, 1e6),
    ("touching along a thin face", (0, 0), 46.875, 1.09375, (0, 8.75), 46.875, 16.40625, 1e6),
    ("skin cell and plane strip", (3, 40), 3.125, 1.09375, (0, 2), 400, 2.5, 1e6),
    ("near, unequal", (0, 0), 100, 35, (300, 0), 100, 35, 1e6),
    ("mid range", (0, 0), 3, 2, (40, 25), 5, 1, 1e4),
    ("mid range, elongated", (0, 0), 0.4, 0.3, (600, 500), 85, 1, 1e4),
    ("far", (0, 0), 2, 1, (900, -400), 1, 3, 1e6),
    ("far, short line", (0, 0), 7, 7, (2500, 0), 3, 9, 1e4),
    # Thin across the direction that separates them (plane strips, skin cells).
    ("plane strip under a skin cell", (40, 215), 0.35, 0.33, (0, 0), 1000, 0.31, 1e6),
    ("plane strip beside a trace", (900, 210), 12, 0.8, (0, 0), 500, 2.5, 1e6),
    ("skin cells side by side", (0, 0), 0.2, 30, (6, 3), 0.3, 20, 1e6),
    ("thick slab", (0, 0), 50, 4, (20, 120), 80, 6, 1e6),
    ("plane strip, short line", (300, 200), 0.5, 0.4, (0, 0), 1200, 0.5, 1e3),
    ("plane strip beside a trace, short line", (900, 210), 12, 0.8, (0, 0), 500, 2.5, 1e3),
    ("slab, overlapping", (10, 120), 40, 3, (0, 0), 300, 4, 1e6),
    ("slab, edges aligned", (170, 120), 40, 3, (0, 0), 300, 4, 1e6),
    ("slab across x, stacked cells", (70, 30), 1.5, 60, (0, 0), 2, 80, 1e6),
    ("plane strip and a skin cell, mid range", (0, 0), 514, 0.087, (579, 201), 0.066, 0.15, 1e6),
    ("plane strip and a skin cell, overlapping", (0, 0), 1322, 2.2, (-632, 214), 0.026, 1.0, 1e6),
    ("far, near the series' bound", (0, 0), 30, 20, (80, 50), 25, 18, 1e6),
    ("far, wide apart", (0, 0), 0.5, 0.5, (3000, 900), 0.4, 0.2, 1e6),
]


def check():
    # Direct quadrature of the means over the difference variables (trapezoid weights).
    def trap(u, a, w1, w2):
        lo, p1, p2, hi = a, a + min(w1, w2), a + max(w1, w2), a + w1 + w2
        if u < lo or u > hi:
            return 0
        if u < p1:
            return u - lo
        if u < p2:
            return min(w1, w2)
        return hi - u
    mp.mp.dps = 20
    for name, ck, wk, hk, cl, wl, hl, l in CASES[:5]:
        a, b, hk, wk, wl, hl, l = [mp.mpf(x) for x in pair(ck, wk, hk, cl, wl, hl, l)]
        ux = sorted({a, a + min(wk, wl), a + max(wk, wl), a + wk + wl} | ({mp.mpf(0)} if a < 0 < a + wk + wl else set()))
        vy = sorted({b, b + min(hk, hl), b + max(hk, hl), b + hk + hl} | ({mp.mpf(0)} if b < 0 < b + hk + hl else set()))
        f = lambda g: mp.quad(lambda u, v: trap(u, a, wk, wl) * trap(v, b, hk, hl) * g(u, v), ux, vy) / (wk * hk * wl * hl)
        q = (f(lambda u, v: mp.log(mp.hypot(u, v)) if (u or v) else 0), f(lambda u, v: mp.hypot(u, v)))
        print(name, [mp.nstr(x, 12) for x in means(a, b, hk, wk, wl, hl)], [mp.nstr(x, 12) for x in q])


if __name__ == "__main__":
    if "--check" in sys.argv:
        check()
        sys.exit(0)
    for name, ck, wk, hk, cl, wl, hl, l in CASES:
        args = pair(ck, wk, hk, cl, wl, hl, l)
        print('    {"%s", %r, %r, %r, %r, %r, %r, %r, %s},' % (
            name, float(args[0]), float(args[1]), float(hk), float(wk), float(wl), float(hl), float(l),
            mp.nstr(kernel(*args), 20)))
