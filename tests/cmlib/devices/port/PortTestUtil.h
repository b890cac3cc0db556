// Touchstone files of the extraction port read back for the tests.
#pragma once

#include "wfm/wfm.h"

#include <complex>
#include <string>
#include <vector>

namespace orvtest {

typedef std::vector<std::vector<std::complex<double>>> TSMatrix;  // [i][j] = S_ij

struct TTouchstone {
    bool ok = false;
    int ports = 0;
    double z0 = 0.0;
    std::vector<double> freqs;
    std::vector<TSMatrix> s;  // per frequency
};

// Through the library's own reader (entry [k][i][j] is S_ij for every port count).
inline TTouchstone ReadTouchstone(const std::string& path)
{
    TTouchstone t;
    char* model = nullptr;
    double* refZ = nullptr;
    double* freqs = nullptr;
    double**** mats = nullptr;
    int count = 0;
    if (!wfmTsOpen(path.c_str(), &model, &t.ports, &refZ, &count, &freqs, &mats))
        return t;
    t.ok = true;
    t.z0 = refZ ? refZ[0] : 0.0;
    for (int k = 0; k < count; ++k) {
        t.freqs.push_back(freqs[k]);
        TSMatrix m(static_cast<size_t>(t.ports), std::vector<std::complex<double>>(static_cast<size_t>(t.ports)));
        for (int i = 0; i < t.ports; ++i)
            for (int j = 0; j < t.ports; ++j)
                m[size_t(i)][size_t(j)] = {mats[k][i][j][0], mats[k][i][j][1]};
        t.s.push_back(m);
    }
    wfmTsClose(&mats);
    return t;
}

} // namespace orvtest
