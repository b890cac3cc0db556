// Helpers of the field-solver tests: stamped input files, captured console text and small
// solver inputs.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/Digest.h"
#include "foundation/Settings.h"

namespace orvtest {

// The text's lines (split at line feeds; a final line feed gives no extra line).
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The body with a first line holding the digest stamp of the body's lines.
inline std::string Stamped(const std::string& body)
{
    std::vector<std::string> lines = SplitLines(body);
    lines.insert(lines.begin(), std::string());
    std::string text = ORV::gMakeFileDigest(lines, ORV::gDigestMarker()) + "\n";
    return text + body;
}

template <class F>
std::string CapturedStdout(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A two-line stripline in micrometres: planes above and below one dielectric.
inline const char* const kStriplineConductors = "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n"
                                                "SIGNAL b X1=400 Z1=200 X2=500 Z2=210 SIGMA=5.8E7\n";

inline std::string StriplineInput(const std::string& conductors = kStriplineConductors,
                                  double er = 4.3, const std::string& frequency =
                                                       "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\n")
{
    std::ostringstream s;
    s << "LINEARUNITS UM\nNAME STRIP\nSTACK\nTOPPLANE H=10 SIGMA=5.8E7\n"
      << "ILD2 H=210 E=" << er << " TAND=0.01\nILD1 H=200 E=" << er << " TAND=0.01\n"
      << "BACKPLANE H=10 SIGMA=5.8E7\nCONDUCTORS\n"
      << conductors << "ANALYSIS\n" << frequency << "END\n";
    return s.str();
}

}  // namespace orvtest
