#!/usr/bin/env python3
# Taylor coefficients of r = |D + (xi, eta)| used by the kernel's far-pair series for the mean
# distance (fsvr/static/FSvrPartialL.cpp, rFar): (1/(a! b!)) d^a/dx^a d^b/dy^b r at
# D = |D| (c, s) equals |D|^(1 - a - b) P_ab(c, s); printed for even a, b up to order 8, valid on
# the unit circle c^2 + s^2 = 1. Needs sympy.
import sympy as sp

X, Y = sp.symbols('X Y', positive=True)
c, s = sp.symbols('c s')
r = sp.sqrt(X**2 + Y**2)
for n in (2, 4, 6, 8):
    for a in range(0, n + 1, 2):
        b = n - a
        d = sp.diff(r, X, a, Y, b) / (sp.factorial(a) * sp.factorial(b))
        e = sp.simplify(d.subs({X: c, Y: s}).subs(sp.sqrt(c**2 + s**2), 1))
        e = sp.expand(sp.simplify(e.subs(c**2 + s**2, 1)))
        print(a, b, sp.horner(sp.expand(e)))
