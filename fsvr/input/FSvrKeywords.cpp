/*
 * Holds the keyword tables and fills them on the first call of InitFsvKeywords, which must come
 * before any lookup. Each list must keep the order of its enum in the header.
 */
#include "fsvr/input/FSvrKeywords.h"

namespace ORV {

std::vector<std::string> SectionKeywords;
std::vector<std::string> LineKeywords;
std::vector<std::string> FieldKeywords;

void InitFsvKeywords()
{
    if (!SectionKeywords.empty()) return;
    LineKeywords = {"TOPPLANE", "ILD", "ILM", "SUBSTRATE", "BACKPLANE", "SIGNAL", "RETURN",
                    "FLOAT", "SIGMA", "PH", "PW", "SRMS", "REFFREQ", "VER", "FREQUENCY", "SOLVER",
                    "OUTPUT", "INDUCTPRECOND", "INDUCTMAXREGRID", "INDUCTRESIDERROR",
                    "INDUCTREGRIDTHRESH", "INDUCTREGRIDFAC"};
    // The "=" is part of each prefix, so "Z=" cannot match a field that starts with "Z1=".
    FieldKeywords = {"H=",  "Z=",  "E=",  "TAND=", "X1=", "Y1=", "Z1=",    "X2=",    "Y2=",
                     "Z2=", "X3=", "Y3=", "Z3=",   "X4=", "Y4=", "Z4=", "SIGMA=", "LAYER="};
    // Last, so that a table found filled is filled whole.
    SectionKeywords = {"LINEARUNITS", "NAME", "STACK", "CONDUCTORS", "GCMODEL", "ANALYSIS",
                       "SOLUTIONSETTING", "ZERONEGATIVERES", "MODE", "GCTLMODELA", "END"};
}

}  // namespace ORV
