#!/usr/bin/python3
"""Prints scikit-rf's reading of a few of its own Touchstone files as C++ table rows for
TouchstoneTest.cpp (kSkrfRefs). Rerun when the chosen files or entries change:
    /usr/bin/python3 tests/wfm/ts/make_skrf_refs.py
"""
import os
import warnings

warnings.filterwarnings("ignore")
import skrf  # noqa: E402

ROOT = os.path.dirname(skrf.__file__)
# file, [(point, i, j), ...]; points may be negative (from the end)
CHOSEN = [
    ("tests/ntwk_noise.s2p", [(0, 1, 0), (0, 0, 1), (-1, 1, 0)]),           # noise block
    ("tests/hfss_threeport_DB.s3p", [(0, 0, 0), (3, 2, 1), (-1, 1, 2)]),    # no R, comments between points
    ("tests/cst_example_6ports_V2.s6p", [(1, 0, 0), (500, 1, 0), (500, 0, 1)]),  # version 2
    ("tests/hfss_threeport_MA.s3p", [(0, 0, 1), (-1, 2, 2)]),               # "# GHZ S MA" without R
    ("tests/RS_ZNB8.s4p", [(0, 1, 0), (500, 0, 1), (500, 1, 0), (-1, 3, 2)]),              # instrument, 4 ports
    ("tests/Agilent_E5071B.s4p", [(0, 0, 1), (-1, 2, 3)]),
    ("io/tests/HFSS_2019R2/test_multiport.s8p", [(0, 0, 7), (-1, 6, 1)]),   # wrapped rows
    ("data/tee.s3p", [(0, 0, 1), (-1, 2, 0)]),
    ("tests/ntwk_arbitrary_frequency.s2p", [(0, 1, 0), (-1, 0, 1)]),
]


# scikit-rf takes these files' reference impedance from vendor comment lines ("! Port Impedance",
# "! Gamma"); their option lines give none, so the format's default of 50 ohms is expected.
Z0_FROM_OPTION_LINE = {
    "tests/hfss_threeport_DB.s3p": 50.0,
    "tests/hfss_threeport_MA.s3p": 50.0,
    "io/tests/HFSS_2019R2/test_multiport.s8p": 50.0,
}


def main():
    for rel, entries in CHOSEN:
        n = skrf.Network(os.path.join(ROOT, rel))
        f = n.f
        print('    {"%s", %d, %d, %.17g, %.17g, %.17g, {' %
              (rel, n.s.shape[1], len(f), f[0], f[-1], Z0_FROM_OPTION_LINE.get(rel, n.z0[0][0].real)))
        for k, i, j in entries:
            kk = k if k >= 0 else len(f) + k
            v = n.s[kk][i][j]
            print('        {%d, %d, %d, %.17g, %.17g},' % (kk, i, j, v.real, v.imag))
        print('    }},')


if __name__ == "__main__":
    main()
