// Preset tables of the built-in model: a comma data table whose header names stage keys and AMI
// parameters, and whose rows are presets applied to the stage settings before Init.
#pragma once

#include <string>

#include "foundation/DataTable.h"

namespace ORV {

class TAMIModel;
class TAMIParam;

// Applies the row of the table named by "MDL_IDX_FILE" chosen by "MDL_IDX_VALU" (-1: selected
// by the parameters) to the model's stages. Returns 1; a missing table, no matching row or
// several matching rows raise (FATAL line, then TException*). The older build applies explicit
// rows only: a negative one applies nothing (SelectPresetRow is not part of that build).
int gApplyPresetTable(TAMIModel& model, const char* paramsIn, TAMIParam& tree);

// The data row (table row - 1) matching the tree's parameters, -1 when none, -2 when several
// match and no single row could be made from them. May append one interpolated row. A criterion
// that must be read as a number and is not throws its text as a std::string.
int SelectPresetRow(const TAMIModel& model, TAMIParam& tree, TTable& table);



}  // namespace ORV
