#!/usr/bin/python3
"""Prints the figures of StageNumericsTest.cpp's FreqRespToImpulse.SinglePoleAgainstScipy with
scipy.fft.irfft: the single pole 1 / (1 + j f / pole) sampled at the bins k / (period dt) of the
given period, transformed back, scaled per sample and cut to its causal half (period // 2 + 1
samples); the first samples, one probe sample and the causal half's sum.

Run: /usr/bin/python3 make_single_pole_reference.py
"""
import math

import numpy as np
import scipy.fft

# label, period, dt, points, pole, head samples, probe
CASES = [
    ("even period", 100, 1e-11, 51, 5e9, 6, 20),
    ("prime period", 1009, 1e-12, 505, 20e9, 4, 100),
]


def main():
    for label, period, dt, points, pole, head, probe in CASES:
        step = 1.0 / (period * dt)
        f = np.arange(points) * step
        bins = 1.0 / (1.0 + 1j * f / pole)
        bins[0] = bins[0].real
        if period % 2 == 0:
            bins[-1] = bins[-1].real
        h = scipy.fft.irfft(bins, period)[: period // 2 + 1]
        print("{\"%s\", %d, %g, %d, %g,\n {%s},\n %d, %.17g, %.17g}," % (
            label, period, dt, points, pole, ", ".join("%.17g" % x for x in h[:head]), probe,
            h[probe], math.fsum(h)))


if __name__ == "__main__":
    main()
