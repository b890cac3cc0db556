#!/usr/bin/env python3
"""DC levels of an IBIS driver into a resistor, from the file's own I-V tables.

   ibs_dc_levels.py FILE MODEL CORNER R VTERM

Reads [Voltage Range], [Pullup Reference], [Pulldown Reference], [Pullup], [Pulldown],
[POWER Clamp] and [GND Clamp] of MODEL (typ, min or max column; rows whose column is NA are
left out), interpolates each table linearly between its rows (straight on past its ends) and
finds by bisection the pin voltage where the driver's current into the pin, high and low, equals
(VTERM - V) / R. Prints "high <V>" and "low <V>".
"""
import re
import sys


def tables(path, model, corner):
    col = {"typ": 1, "min": 2, "max": 3}[corner]
    out, key, inside = {}, None, False
    for raw in open(path, encoding="latin-1"):
        line = raw.split("|")[0].strip()
        if not line:
            continue
        if line.startswith("["):
            word = line[1:line.index("]")].strip().lower()
            rest = line[line.index("]") + 1:].split()
            if word == "model":
                inside = rest[0].upper() == model.upper()
                key = None
                continue
            if word in ("end", "model selector", "submodel", "component"):
                inside = False
            key = word if inside else None
            if inside and word in ("voltage range", "pullup reference", "pulldown reference"):
                v = rest[col - 1]
                out[word] = None if v.upper() == "NA" else number(v)
                key = None
            elif inside:
                out.setdefault(word, [])
            continue
        if key in ("pullup", "pulldown", "power clamp", "gnd clamp"):
            t = line.split()
            if len(t) == 4 and t[col].upper() != "NA":
                out[key].append((number(t[0]), number(t[col])))
    return out


def number(text):
    """An IBIS number: a decimal with an optional exponent, then an optional scale letter (T G M k
    m u n p f) and unit letters."""
    m = re.match(r"^([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)([A-Za-z]*)$", text)
    if not m:
        raise ValueError(text)
    scale = {"T": 1e12, "G": 1e9, "M": 1e6, "k": 1e3, "m": 1e-3, "u": 1e-6, "n": 1e-9, "p": 1e-12, "f": 1e-15}
    return float(m.group(1)) * scale.get(m.group(4)[:1], 1.0)


def pwl(rows):
    rows = sorted(rows)
    xs, ys = [r[0] for r in rows], [r[1] for r in rows]

    def f(x):
        if not xs:
            return 0.0
        k = 1
        while k < len(xs) - 1 and x > xs[k]:
            k += 1
        x0, x1, y0, y1 = xs[k - 1], xs[k], ys[k - 1], ys[k]
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return f


def level(t, high, r, vterm):
    vpu = t.get("pullup reference") or t["voltage range"]
    vpd = t.get("pulldown reference") or 0.0
    pu, pd = pwl(t.get("pullup", [])), pwl(t.get("pulldown", []))
    pc, gc = pwl(t.get("power clamp", [])), pwl(t.get("gnd clamp", []))

    def g(v):
        drive = pu(vpu - v) if high else pd(v - vpd)
        return (vterm - v) / r - (drive + pc(vpu - v) + gc(v))
    lo, hi = -5.0, vpu + 5.0
    flo = g(lo)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        fm = g(mid)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return 0.5 * (lo + hi)


if __name__ == "__main__":
    path, model, corner, r, vterm = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
    t = tables(path, model, corner)
    print("high %.6f" % level(t, True, r, vterm))
    print("low %.6f" % level(t, False, r, vterm))
