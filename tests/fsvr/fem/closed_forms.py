#!/usr/bin/env python3
"""Closed-form line figures the finite-element tests compare with (prints the C++ constants).

Cohn's thick centred stripline (wide strip), the zero-thickness stripline 4 e0 er K(k')/K(k),
Hammerstad-Jensen microstrip (t -> 0) and Cohn's exact coupled stripline (t -> 0)."""
import numpy as np
from scipy.special import ellipk

e0 = 8.854187817e-12
eta0 = 376.730313668  # free-space impedance


def ratio(k):  # K(k') / K(k)
    return ellipk(1 - k * k) / ellipk(k * k)


def cohn_thick(W, b, t, er):  # pF/cm
    x = 1 / (1 - t / b)
    cf = (2 * x * np.log(x + 1) - (x - 1) * np.log(x * x - 1)) / np.pi
    return e0 * er * (4 * W / (b - t) + 4 * cf) * 1e10


def hammerstad_jensen(u, er):
    a = 1 + np.log((u**4 + (u / 52)**2) / (u**4 + 0.432)) / 49 + np.log(1 + (u / 18.1)**3) / 18.7
    b = 0.564 * ((er - 0.9) / (er + 3))**0.053
    eeff = (er + 1) / 2 + (er - 1) / 2 * (1 + 10 / u)**(-a * b)
    f = 6 + (2 * np.pi - 6) * np.exp(-(30.666 / u)**0.7528)
    z01 = eta0 / (2 * np.pi) * np.log(f / u + np.sqrt(1 + (2 / u)**2))
    return z01 / np.sqrt(eeff), eeff


print("// Stripline b = 1, W = 1, er 4: C in pF/cm")
for t in (0.05, 0.2):
    print(f"{{{t}, {cohn_thick(1, 1, t, 4):.6f}}},")
print(f"// zero thickness: {4 * e0 * 4 * ratio(1 / np.cosh(np.pi / 2)) * 1e10:.6f}")
print("// Microstrip er 4.3: W/h, Z0, eeff")
for u in (0.5, 1, 2, 5):
    z, ee = hammerstad_jensen(u, 4.3)
    print(f"{{{u}, {z:.4f}, {ee:.5f}}},")
print("// Microstrip er 4 (t -> 0): W/h, Z0, eeff")
for u in (0.5, 1, 2, 5, 10):
    z, ee = hammerstad_jensen(u, 4.0)
    print(f"{{{u}, {z:.5f}, {ee:.5f}}},")
W, S, b, er = 0.5, 0.25, 1.0, 4.0
ke = np.tanh(np.pi * W / 2 / b) * np.tanh(np.pi * (W + S) / 2 / b)
ko = np.tanh(np.pi * W / 2 / b) / np.tanh(np.pi * (W + S) / 2 / b)
print(f"// Coupled stripline Z0e {eta0 / 4 / np.sqrt(er) * ratio(ke):.4f}"
      f" Z0o {eta0 / 4 / np.sqrt(er) * ratio(ko):.4f}")
