#!/usr/bin/env python3
"""Writes pair.tab: a two-point W-element table model of a coupled pair in the layout the field
solver's table writer produces (header, model card, L, C, R, G tables, lower triangles in
" %16.8le " fields, SI units per metre). Inputs per point are in the solver's units: ohm/cm,
nH/cm, S/cm/Hz, pF/cm."""

points = [
    # f (Hz), R, L, G per Hz, C (lower triangles of n = 2)
    (1.0, [0.05, 0.01, 0.05], [3.6, 1.05, 3.6], [0.0, 0.0, 0.0], [1.2, -0.3, 1.2]),
    (1e9, [1.2, 0.2, 1.2], [3.5, 1.0, 3.5], [1e-13, -2e-14, 1e-13], [1.2, -0.3, 1.2]),
]
name, n = "PAIR", 2


def block(values, factor):
    out, k = "", 0
    for i in range(n):
        out += "+ "
        for _ in range(i + 1):
            out += " %16.8le " % (values[k] * factor)
            k += 1
        out += "\n"
    return out


def table(prefix, index, factor, infinity, per_hz=False):
    s = "\n.MODEL %s%s SP N=%d VALTYPE=REAL\n" % (prefix, name, n)
    s += "+ SPACING=POI MATRIX=SYMMETRIC INTERPOLATION=LINEAR EXTRAPOLATION=STEP\n"
    s += "+ DC= \n" + block(points[0][index], factor)
    if infinity:
        s += "+ INFINITY= \n" + block(points[-1][index], factor)
    s += "+ DATA=%d\n" % (len(points) - 1)
    for f, *rest in points[1:]:
        s += "+ %le \n" % f
        values = rest[index - 1]
        s += block([v * f for v in values] if per_hz else values, factor)
    return s


text = "*" * 54 + "\n*\n* T-LINE MODEL BY Orvane's Quandor VER.2016.01\n"
text += "*\n* GENERATED on 15-12-2026 03:04:05\n*\n" + "*" * 54 + "\n\n\n"
text += ".MODEL %s W MODELTYPE=TABLE N=%d\n" % (name, n)
text += "+ LMODEL=ORVL_%s CMODEL=ORVC_%s \n" % (name, name)
text += "+ RMODEL=ORVR_%s GMODEL=ORVG_%s\n" % (name, name)
text += table("ORVL_", 2, 1e-7, True)
text += table("ORVC_", 4, 1e-10, True)
text += table("ORVR_", 1, 100.0, False)
text += table("ORVG_", 3, 100.0, False, per_hz=True)
text += "\n"
open("pair.tab", "w").write(text)
