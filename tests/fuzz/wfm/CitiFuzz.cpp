// CITIfile S-parameter data, read as the S-parameter device reads it: every matrix entry of every
// point and the ports' impedances; a refusal, returned or thrown, always tells why.
#include <complex>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "wfm/citi/TCTReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("s.cti", data, size);
    ORV::TCTReader reader(nullptr);
    bool read = false;
    try {
        read = reader.Read(path);
    } catch (const std::string& text) {
        // a value that does not read, thrown as it stands
        if (text.empty() || reader.Refusal().empty())
            __builtin_trap();
        return 0;
    }
    if (!read) {
        if (reader.Refusal().empty())
            __builtin_trap();
        return 0;
    }
    const int n = reader.PortCount();
    if (n < 1 || reader.PointCount() != int(reader.Items().size()))
        __builtin_trap();
    double sum = 0.0;
    for (int k = 0; k < reader.PointCount(); ++k) {
        sum += reader.XData()[k];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                sum += std::abs(reader.Items()[std::size_t(k)][i][j]);
    }
    if (const double* z = reader.RefImpedances())
        for (int i = 0; i < n; ++i)
            sum += z[i];
    (void)sum;
    return 0;
}
