// The S-parameter block's network data on any file content: the CITIfile or Touchstone read (with
// the extension to 0 Hz and the grid form), the resampling, the impulse responses and the DC and
// AC networks, and a few transient steps. Input: one byte choosing the file name (bits 0-1:
// ".citi", ".s2p", ".s3p", ".ts"), the resampling mode (bits 2-3) and whether "NG_SPARAM_FILTER"
// is taken as set (bit 4), then the file.

#include "cmlib/devices/sprm/sparamNetwork.h"
#include "cmlib/devices/sprm/sparamTransient.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"data.citi", "data.s2p", "data.s3p", "data.ts"};
    const std::string path = orvfuzz::InputFile(kNames[data[0] & 3], data + 1, size - 1);
    ORV::SparamData d;
    std::vector<ORV::SparamNotice> notes;
    const int rc = ORV::sparamRead(path, d, notes);
    if (rc != 0)
        return 0;
    if (d.portCount < 1 || d.pointCount < 1 || int(d.elements.size()) != d.portCount * d.portCount)
        std::abort();
    if (d.freq[0] != 0.0 || d.measuredFrom < 0 || d.measuredFrom >= d.pointCount)
        std::abort();  // the read data start at 0 Hz
    ORV::sparamResample(d, (data[0] >> 2) & 3, -1, nullptr);
    // AC at the points is the data, in the grid form too (up to the rounding of the largest values)
    double largest = 1.0;
    for (const ORV::SparamElement& e : d.elements)
        for (double p : e.points)
            largest = std::max(largest, std::fabs(p));
    for (int k = 0; largest < 1e150 && k < d.pointCount; k += std::max(1, d.pointCount / 7))
        for (int i = 0; i < d.portCount && i < 3; ++i) {
            double re = 0, im = 0;
            ORV::sparamValueAt(d, i, 0, d.freq[size_t(k)], re, im);
            if (!(std::fabs(re - d.re(i, 0, k)) <= 1e-9 * largest && std::fabs(im - d.im(i, 0, k)) <= 1e-9 * largest))
                std::abort();
        }
    std::vector<double> Y;
    ORV::sparamAdmittanceDC(d, Y);
    std::vector<std::complex<double>> Yac;
    for (double fGHz : {0.0, 0.5 * d.freq.back(), 2.0 * d.freq.back() + 1.0})
        ORV::sparamAdmittanceAC(d, fGHz, Yac);
    // impulse responses of small data sets only (each element costs a transform of 4N points)
    if (d.portCount > 4 || !(d.freq.back() <= 200.0) || ORV::sparamToImpulse(d, 0.75, (data[0] >> 4) & 1) != 0)
        return 0;
    // the weights sum to the first point's real part (times the factor of a gain limit out of
    // rounds), up to the rounding of the largest values
    double sum = 0.0, scale = 1.0;
    for (double h : d.at(0, 0).impulse)
        sum += h;
    for (double p : d.at(0, 0).points)
        scale = std::max(scale, std::fabs(p));
    if (std::fabs(sum - d.weightScale * d.re(0, 0, 0)) > 1e-9 * scale || !(d.weightScale > 0.0 && d.weightScale <= 1.0))
        std::abort();
    ORV::TSparamEngine e;
    std::vector<double> v(static_cast<size_t>(d.portCount), 0.1);
    if (!e.Setup(d, v.data(), 0.0))
        return 0;
    const double dt = e.Interval();
    for (int k = 1; k <= 20; ++k)
        e.Advance(k * dt / 3, (k - 1) * dt / 3, v.data());
    return 0;
}
