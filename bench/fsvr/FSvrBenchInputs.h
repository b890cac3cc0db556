// Inputs shared by the field-solver benchmarks: the digest stamp of an input text and the
// two-line stripline solver input.
#pragma once

#include <string>
#include <vector>

#include "foundation/Digest.h"
#include "foundation/Settings.h"

namespace orvbench {

// The text with the first line that the input readers check.
inline std::string stamped(const std::string& body)
{
    std::vector<std::string> lines{std::string()};
    std::size_t start = 0;
    for (std::size_t at; (at = body.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(body.substr(start, at - start));
    return ORV::gMakeFileDigest(lines, ORV::gDigestMarker()) + "\n" + body;
}

inline const char* const kStripline =
    "LINEARUNITS UM\nNAME STRIP\nSTACK\nTOPPLANE H=17 SIGMA=5.8E7\nILD2 H=210 E=4.3 TAND=0.01\n"
    "ILD1 H=210 E=4.3 TAND=0.01\nBACKPLANE H=17 SIGMA=5.8E7\nCONDUCTORS\n"
    "SIGNAL a X1=-250 Z1=200 X2=-150 Z2=220 SIGMA=5.8E7\n"
    "SIGNAL b X1=150 Z1=200 X2=250 Z2=220 SIGMA=5.8E7\n"
    "ANALYSIS\nFREQUENCY BEGIN=1E6 END=2E10 POINTS=47\nEND\n";

}  // namespace orvbench
