#!/usr/bin/python3
"""Prints the characteristic admittance of LytlModelTest.cpp's
ZeroFrequencyAdmittanceOfCouplingThatDoesNotCommute with numpy/scipy: for L [[4,1],[1,3]] nH/cm
and C [[1.5,-0.4],[-0.4,1]] pF/cm the symmetric solution of Yc L Yc = C,
Yc = L^-1/2 (L^1/2 C L^1/2)^1/2 L^-1/2 (= L^-1 sqrt(L C)), and beside it sqrt(L^-1 C), which is
not symmetric.

Run: /usr/bin/python3 make_admittance_reference.py
"""
import numpy as np
import scipy.linalg

L = np.array([[4.0, 1.0], [1.0, 3.0]]) * 1e-9
C = np.array([[1.5, -0.4], [-0.4, 1.0]]) * 1e-12


def main():
    r = scipy.linalg.sqrtm(L).real
    ri = np.linalg.inv(r)
    yc = ri @ scipy.linalg.sqrtm(r @ C @ r).real @ ri
    print("Yc  {{%.8f, %.8f}, {%.8f, %.8f}}" % (yc[0, 0], yc[0, 1], yc[1, 0], yc[1, 1]))
    print("residual of Yc L Yc = C: %.3g" % np.max(np.abs(yc @ L @ yc - C)))
    s = scipy.linalg.sqrtm(np.linalg.inv(L) @ C).real
    print("sqrt(L^-1 C) [[%.5f, %.5f], [%.5f, %.5f]]" % (s[0, 0], s[0, 1], s[1, 0], s[1, 1]))


if __name__ == "__main__":
    main()
