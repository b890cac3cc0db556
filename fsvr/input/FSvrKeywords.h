// The keyword tables of the solver input language: section keywords, line keys and field
// prefixes, all upper case. Created empty at load and filled once by InitFsvKeywords; the parser
// refers to entries by the indices below.
#pragma once

#include <string>
#include <vector>

namespace ORV {

// SectionKeywords: a line that starts with one of them opens that section.
enum FSvrSection : int {
    FSVR_SEC_LINEARUNITS, FSVR_SEC_NAME, FSVR_SEC_STACK, FSVR_SEC_CONDUCTORS, FSVR_SEC_GCMODEL,
    FSVR_SEC_ANALYSIS, FSVR_SEC_SOLUTIONSETTING, FSVR_SEC_ZERONEGATIVERES, FSVR_SEC_MODE,
    FSVR_SEC_GCTLMODELA, FSVR_SEC_END, FSVR_SECTION_COUNT
};

// LineKeywords: the key a line of a section starts with.
enum FSvrLineKey : int {
    FSVR_KEY_TOPPLANE, FSVR_KEY_ILD, FSVR_KEY_ILM, FSVR_KEY_SUBSTRATE, FSVR_KEY_BACKPLANE,
    FSVR_KEY_SIGNAL, FSVR_KEY_RETURN, FSVR_KEY_FLOAT, FSVR_KEY_SIGMA, FSVR_KEY_PH, FSVR_KEY_PW,
    FSVR_KEY_SRMS, FSVR_KEY_REFFREQ, FSVR_KEY_VER, FSVR_KEY_FREQUENCY, FSVR_KEY_SOLVER,
    FSVR_KEY_OUTPUT, FSVR_KEY_INDUCTPRECOND, FSVR_KEY_INDUCTMAXREGRID, FSVR_KEY_INDUCTRESIDERROR,
    FSVR_KEY_INDUCTREGRIDTHRESH, FSVR_KEY_INDUCTREGRIDFAC, FSVR_LINE_KEY_COUNT
};

// FieldKeywords: prefixes of the blank-separated fields of STACK and CONDUCTORS lines.
enum FSvrField : int {
    FSVR_FLD_H, FSVR_FLD_Z, FSVR_FLD_E, FSVR_FLD_TAND, FSVR_FLD_X1, FSVR_FLD_Y1, FSVR_FLD_Z1,
    FSVR_FLD_X2, FSVR_FLD_Y2, FSVR_FLD_Z2, FSVR_FLD_X3, FSVR_FLD_Y3, FSVR_FLD_Z3, FSVR_FLD_X4,
    FSVR_FLD_Y4, FSVR_FLD_Z4, FSVR_FLD_SIGMA, FSVR_FLD_LAYER, FSVR_FIELD_COUNT
};

extern std::vector<std::string> SectionKeywords;
extern std::vector<std::string> LineKeywords;
extern std::vector<std::string> FieldKeywords;

// Fills the three tables when the section table is still empty; later calls do nothing.
void InitFsvKeywords();

}  // namespace ORV
