#!/usr/bin/python3
"""Prints the CTLE figures that CtleStageTest.cpp and ../StageExportsTest.cpp hold, computed with
numpy by the conversion of make_ctle_reference.py (Hermitian spectrum at the bins of the period,
numpy.fft.irfft, causal half, tail cut at 0.001 of the kept sum):
- AGC peaking, PEAK 5 GHz, BW 20 GHz, BOOST 10 dB at 1 ps: taps kept, their sum, the causal sum;
- pole-zero, OFST -6 dB, one pole at 1 GHz, at 10 ps: the same and the taps 0, 5, 10, 20, 40.

Run: /usr/bin/python3 make_ctle_stage_reference.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ctle_reference import convert, peaking, pole_zero  # noqa: E402


def report(name, f, h, dt, probes):
    kept, causal = convert(f, h, dt)
    print("%s: %d taps, sum %.17g, causal half %.17g" % (name, len(kept), math.fsum(kept), math.fsum(causal)))
    if probes:
        print("    {" + ", ".join("{%d, %.17g}" % (k, kept[k]) for k in probes) + "}")


def main():
    dt = 1e-12
    f, h = peaking(5, 20, 10, 0, "AGC", dt)
    report("agc", f, h, dt, [])
    dt = 1e-11
    f, h = pole_zero(-6, [-1], [])
    report("pole-zero", f, h, dt, [0, 5, 10, 20, 40])


if __name__ == "__main__":
    main()
