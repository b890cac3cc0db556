// The sweep's excitations run one after the other on the sweep's model or, where the threads and
// the memory allow, in parallel workers, each refining and solving its own excitations on a model
// of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/static/FSvrExciteFailures.h"
#include "fsvr/static/FSvrInductModel.h"
#include "fsvr/static/FSvrStaticTuning.h"

namespace ORV {

// Runs the excitations of the model m built from job (one per column) into their conductor
// currents; the workers' counters join m's. An excitation passed over once a lower one failed
// leaves its column empty.
void fsvrExciteAll(const InductJob& job, const FSvrStaticTuning& tuning, InductModel* m,
                   std::vector<std::vector<cxNumber>>* columns, TFSvrExciteFailures* failures);

}  // namespace ORV
