// The copy steps of the IBIS import: kit records into pool records (0 on success, 1 when the
// pool gave no memory, which is reported fatal with "parser").
#pragma once

#include "cmlib/ibis/import/ibisRecords.h"
#include "cmlib/ibis/kit/ibsFile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ORV {

struct cmPool;

void* ibisPoolNew(cmPool** pool, size_t bytes);
template <class T>
T* ibisPoolNew(cmPool** pool)
{
    return static_cast<T*>(ibisPoolNew(pool, sizeof(T)));
}
char* ibisPoolString(cmPool** pool, const std::string& text);

// Names as the records file them.
std::string ibisUpper(std::string text);

// Code of a Model_type text (any case); 0 for the types without a code.
int ibisModelTypeCode(const std::string& text);

// C_comp of the model, or where it is absent the sum of the IBIS 5.0 parts given
// (C_comp_pullup, C_comp_pulldown, C_comp_power_clamp, C_comp_gnd_clamp) column by column, a
// part's missing min or max counting as its typ. Not present when neither is given.
TIbsTriple ibisDieCapacitance(const TIbsModel& m);

ibisTriple* ibisConvertTriple(const TIbsTriple& t, cmPool** pool);
int ibisConvertRamp(const TIbsTriple& dv, const TIbsTriple& dt, ibisTriple** dvOut,
                    ibisTriple** dtOut, cmPool** pool);
int ibisConvertRows(const std::vector<TIbsRow>& rows, int* count, double*** out, cmPool** pool);
int ibisConvertIvTable(const TIbsTable& pullup, const TIbsTable& pulldown,
                       const TIbsTable& powerClamp, const TIbsTable& gndClamp, ibisIvSet** out,
                       cmPool** pool);
int ibisConvertWaveforms(const std::vector<TIbsWaveform>& list, ibisWaveform** out, cmPool** pool);
// The rows without typ of the tables the device reads, in file order.
int ibisConvertTypGaps(const std::vector<TIbsTypGap>& gaps, ibisTypGap** out, cmPool** pool);
int ibisConvertSwitchState(const TIbsSeriesState& s, ibisSwitchState** out, cmPool** pool);
// Scheduled model names and [Add Submodel] names (upper-cased) are appended to the lists.
int ibisConvertModel(const TIbsModel& m, ibisModelRecord* r, cmPool** pool,
                     std::vector<std::string>& scheduled, std::vector<std::string>& submodels);
int ibisConvertSubmodel(const TIbsSubmodel& s, ibisSubmodelRecord* r, cmPool** pool);

} // namespace ORV
