#!/usr/bin/python3
"""Writes scikit-rf's reading of Touchstone files as plain text, for comparison in the tests.

usage: skrf_dump.py OUT FILE...   (OUT gets one block per file; @LIST names a file of paths)
block: "file <path>", "ports <n> points <F> z0 <z0 of port 1 at point 0>",
       then one line per point: "<f Hz> re im re im ..." with entries [i][j] row by row.
A file that scikit-rf does not read gives "file <path>" and "error".
"""
import sys
import warnings

warnings.filterwarnings("ignore")
import skrf  # noqa: E402


def main():
    out = open(sys.argv[1], "w")
    paths = []
    for arg in sys.argv[2:]:
        if arg.startswith("@"):
            paths.extend(line.rstrip("\n") for line in open(arg[1:]) if line.strip())
        else:
            paths.append(arg)
    for path in paths:
        out.write("file %s\n" % path)
        try:
            ntwk = skrf.Network(path)
        except Exception:  # noqa: BLE001 - any failure is reported as such
            out.write("error\n")
            continue
        s = ntwk.s
        f = ntwk.f
        n = s.shape[1]
        out.write("ports %d points %d z0 %.17g\n" % (n, len(f), ntwk.z0[0][0].real))
        out.flush()
        for k in range(len(f)):
            vals = ["%.17g" % f[k]]
            for i in range(n):
                for j in range(n):
                    vals.append("%.17g %.17g" % (s[k][i][j].real, s[k][i][j].imag))
            out.write(" ".join(vals) + "\n")
    out.close()


if __name__ == "__main__":
    main()
