// The solver input language: a line-oriented text that the parser splits into sections and
// applies to the records of one solve (unit factor, model name, stack and planes, conductors,
// roughness model, sweep and output form, inductance-solver settings, mode).
#pragma once

#include <cstdint>
#include "foundation/Number.h"
#include <stdexcept>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// The most frequency points a FREQUENCY line may ask for.
constexpr int32_t FSVR_MAX_POINTS = 10000;

// An input that the language refuses (a FREQUENCY value without three NAME=number fields or with
// more than FSVR_MAX_POINTS points, a non-positive REFFREQ, more layers or signal conductors than
// the records hold). A number that
// does not read is thrown as its text (std::string), the convention of strToDouble.
class FSvrInputError : public std::runtime_error {
public:
    explicit FSvrInputError(const std::string& what) : std::runtime_error(what) {}
};

// The records a solver input fills. root receives the unit factor, the element-length bound and
// the roughness block; settings, stack and the driver's conductor list the rest. The stack must be
// zero-filled or own its planes and layers; conductors appended to the list belong to its owner.
struct FSvrInputRecords {
    FSvrData* root;
    FSvrSettings* settings;
    FSvrStack* stack;
    std::vector<FSvrConductor*>* conductors;
};

// Splits the lines (each already trimmed at both ends) into sections and applies them in the
// order they appear. Empty lines and lines starting with "*" are comments; other lines have tabs
// turned into blanks, runs of blanks collapsed and are upper-cased. A section is applied when the
// next one opens ("END" only closes), so the section still open at the end is not applied.
// Throws FSvrInputError, or the text of a number that does not read.
void fsvrApplyInput(const std::vector<std::string>& lines, FSvrInputRecords& records);

// The line as the parser reads it, or an empty text for a comment.
std::string fsvrInputLine(const std::string& trimmedLine);

// Metres per length unit of a LINEARUNITS value: M, CM, MM, UM, INCH, MIL; any other text 1.
double fsvrUnitFactor(const std::string& unit);
// True when a line of the input opens the section (FSVR_SEC_...).
bool fsvrHasSection(const std::vector<std::string>& lines, int section);
// True for the unit words fsvrUnitFactor knows.
bool fsvrUnitKnown(const std::string& unit);

}  // namespace ORV
