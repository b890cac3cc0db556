// The solver input language: a line-oriented text that the parser splits into sections and
// applies to the records of one solve (unit factor, model name, stack and planes, conductors,
// roughness model, sweep and output form, inductance-solver settings, mode).
#pragma once

#include <cstdint>
#include "foundation/Number.h"
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fsvr/core/FSvrBounds.h"
#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// An input that the language refuses: a value that does not read as a number, a FREQUENCY value
// without three NAME=number fields or out of its bounds (FSvrBounds.h), a non-positive REFFREQ,
// more layers or conductors than a cross-section holds, or (fsvrCheckInput) a value outside what a
// board's cross-section is. Line is the input's line (1-based; 0 when the refusal has none); what()
// is "line N: cause", "line N (label): cause" or the cause alone.
class FSvrInputError : public std::runtime_error {
public:
    explicit FSvrInputError(const std::string& cause) : std::runtime_error(cause), mCause(cause) {}
    FSvrInputError(int32_t line, const std::string& cause, const std::string& label = std::string())
        : std::runtime_error("line " + std::to_string(line) + (label.empty() ? "" : " (" + label + ")") +
                             ": " + cause),
          mLine(line), mCause(cause)
    {
    }
    int32_t Line() const { return mLine; }
    const std::string& Cause() const { return mCause; }

private:
    int32_t mLine = 0;
    std::string mCause;
};

// Where the input gives a record: its line and the fields applied from it as written (after the
// line was upper-cased).
struct FSvrInputOrigin {
    int32_t line = 0;   // 1-based; 0: the record does not come from this input
    std::string label;  // the line's key, and a conductor's name: "ILD2", "SIGNAL A", "REFFREQ"
    std::vector<std::pair<std::string, std::string>> fields;  // field key ("H", "X1") and text
    // The text of the field key, or an empty text.
    std::string Field(const std::string& key) const;
};

// The origins of a parse, for the checks after it (fsvrCheckInput).
struct FSvrInputOrigins {
    std::vector<FSvrInputOrigin> layers;      // by stack layer, the lowest first
    FSvrInputOrigin top, substrate, back;     // the planes' lines
    std::vector<FSvrInputOrigin> conductors;  // by conductor, in list order
    std::vector<FSvrInputOrigin> roughness;   // the GCMODEL lines applied, one field each
    FSvrInputOrigin gcModel;                  // the GCMODEL section's opening line
    FSvrInputOrigin gcTlModel;                // the GCTLMODELA line, its value as field "GCTLMODELA"
    std::string unit;                         // the LINEARUNITS word
};

// The records a solver input fills. root receives the unit factor, the element-length bound and
// the roughness block; settings, stack and the driver's conductor list the rest. The stack must be
// zero-filled or own its planes and layers; conductors appended to the list belong to its owner.
struct FSvrInputRecords {
    FSvrData* root;
    FSvrSettings* settings;
    FSvrStack* stack;
    std::vector<FSvrConductor*>* conductors;
    FSvrInputOrigins* origins = nullptr;  // filled when given
};

// Splits the lines (each already trimmed at both ends) into sections and applies them in the
// order they appear. Empty lines and lines starting with "*" are comments; other lines have tabs
// turned into blanks, runs of blanks collapsed and are upper-cased. A section is applied when the
// next one opens ("END" only closes), so the section still open at the end is not applied. The
// counts are checked as the lines apply (at most FSVR_MAX_LAYERS layers, FSVR_MAX_CONDUCTORS
// conductors). Throws FSvrInputError naming the line.
void fsvrApplyInput(const std::vector<std::string>& lines, FSvrInputRecords& records);

// After fsvrApplyInput: every value is one a board's cross-section holds, or FSvrInputError names
// the line, the field and the value as written. Layers have a thickness and a permittivity and
// loss tangent in range; planes a thickness and a conductivity; conductors a width, a thickness, a
// top width of at least 0 and a conductivity; the roughness lengths and conductivity are in range;
// every coordinate lies within FSVR_MAX_EXTENT_RATIO times the smallest feature of the origin; the
// conductors lie apart from each other and from the planes by their outlines (fsvrContactFault);
// GCTLMODELA is 0 or 1, and with 1 and a table form (the settings' output form) the GCMODEL
// section gives REFFREQ, a version the sweep takes with the values it reads, and every layer's
// loss tangent lies below the wideband dielectric model's limit at the table's last frequency.
// Records without an origin are named by their place ("layer 3", "conductor 2").
void fsvrCheckInput(const FSvrInputRecords& records);

// The line as the parser reads it, or an empty text for a comment.
std::string fsvrInputLine(const std::string& trimmedLine);

// Metres per length unit of a LINEARUNITS value: M, CM, MM, UM, INCH, MIL; any other text 1.
double fsvrUnitFactor(const std::string& unit);
// True when a line of the input opens the section (FSVR_SEC_...).
bool fsvrHasSection(const std::vector<std::string>& lines, int section);
// True for the unit words fsvrUnitFactor knows.
bool fsvrUnitKnown(const std::string& unit);

}  // namespace ORV
