#!/usr/bin/python3
"""Prints the CTLE figures that CtleStageTest.cpp and ../StageExportsTest.cpp hold, computed with
scipy's bilinear transform as make_ctle_reference.py does (signal.bilinear_zpk at fs = 1/dt,
signal.sosfilt of a unit impulse, the tail cut at 0.001 of H(0)):
- AGC peaking, PEAK 5 GHz, BW 20 GHz, BOOST 10 dB at 1 ps: taps kept and their sum;
- pole-zero, OFST -6 dB, one pole at 1 GHz, at 10 ps: the same and the taps 0, 5, 10, 20, 40.

Run: /usr/bin/python3 make_ctle_stage_reference.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ctle_reference import bilinear_taps, peaking_zpk, pole_zero_zpk  # noqa: E402


def report(name, built, dt, probes):
    zeros, poles, k, _, _ = built
    kept, _ = bilinear_taps(zeros, poles, k, dt)
    print("%s: %d taps, sum %.17g" % (name, len(kept), math.fsum(kept)))
    if probes:
        print("    {" + ", ".join("{%d, %.17g}" % (i, kept[i]) for i in probes) + "}")


def main():
    dt = 1e-12
    report("agc", peaking_zpk(5, 20, 10, 0, "AGC", dt), dt, [])
    dt = 1e-11
    report("pole-zero", pole_zero_zpk(-6, [-1], []), dt, [0, 5, 10, 20, 40])


if __name__ == "__main__":
    main()
