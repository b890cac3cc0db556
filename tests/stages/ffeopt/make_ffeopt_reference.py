#!/usr/bin/python3
"""Prints the least-squares taps that FfeOptTest.cpp (kReference) and ../StageExportsTest.cpp
(FfeOptimiserTapsFromPulseFile) hold, solved with numpy.linalg.lstsq.

The pulse is sampled as the optimiser samples it: the baseline (first value) removed, the peak
searched between the first and last samples that differ from the start and the end level by more
than 0.001, the sampling origin walked back from the peak by bit times to at or before the first
of them, then one linearly interpolated cursor per bit time up to the last. H holds the cursors
shifted down by one row per tap, y is 1 at the row of the peak plus the pre-cursor taps.

Run: /usr/bin/python3 make_ffeopt_reference.py
"""
import math

import numpy as np

BIT_TIME = 1e-10
# time, value rows of the tests' pulse files: one sample per bit time, 0.1 and 0 baselines.
PULSE_TEST = [0.1, 0.1, 0.15, 0.35, 1.0, 0.5, 0.25, 0.12, 0.1, 0.1, 0.1, 0.1]
PULSE_EXPORTS = [0, 0, 0.05, 0.25, 0.9, 0.4, 0.15, 0.02, 0, 0]


def cursors(values):
    t = np.array([float("%ge-10" % k) if k else 0.0 for k in range(len(values))])
    v = np.array(values) - values[0]
    n = len(v)
    s = next((i for i in range(1, n) if abs(v[i] - v[0]) > 1e-3), 0)
    e = next((i for i in range(n - 2, -1, -1) if abs(v[i] - v[-1]) > 1e-3), n - 1)
    e = max(e, s)
    c = s + int(np.argmax(v[s:e + 1]))
    x = t[c]
    while x > t[s]:
        x -= BIT_TIME
    m = int(math.floor((t[e] - x) / BIT_TIME))
    return np.interp([x + k * BIT_TIME for k in range(m)], t, v)


def taps(cur, npre, npos):
    n = npre + npos + 1
    m = len(cur)
    h = np.zeros((m + n - 1, n))
    for j in range(n):
        h[j:j + m, j] = cur
    y = np.zeros(m + n - 1)
    y[int(np.argmax(cur)) + npre] = 1.0
    return np.linalg.lstsq(h, y, rcond=None)[0]


def main():
    cur = cursors(PULSE_TEST)
    print("// FfeOptTest kReference")
    for npre, npos in [(1, 2), (0, 3), (2, 4)]:
        w = taps(cur, npre, npos)
        print("    {%d, %d, {%s}}," % (npre, npos, ", ".join("%.15g" % x for x in w)))
    print("// FfeOptimiserTapsFromPulseFile")
    print("    {%s}" % ", ".join("%.15g" % x for x in taps(cursors(PULSE_EXPORTS), 1, 2)))


if __name__ == "__main__":
    main()
