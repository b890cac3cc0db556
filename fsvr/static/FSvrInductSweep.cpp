#include "fsvr/static/FSvrInductSweep.h"

#include <string>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrWorkerFailure.h"
#include "fsvr/static/FSvrExciteFailures.h"
#include "fsvr/static/FSvrExciteWorkers.h"
#include "fsvr/static/FSvrStaticTuning.h"

namespace ORV {

namespace {

InductStats gLastStats;

// The conductor current matrix Y from the excitations' currents: column i from excitation i, the
// entries above it averaged with the excitations before.
void gatherCurrents(const std::vector<std::vector<cxNumber>>& columns, InductModel* m)
{
    const int32_t k = static_cast<int32_t>(columns.size());
    for (int32_t i = 0; i < k; ++i) {
        const std::vector<cxNumber>& cur = columns[i];
        for (int32_t c = 0; c < k; ++c) {
            if (c >= i)
                m->currents.elem[fsvrPacked(c, i)] = cur[c];
            else
                m->currents.elem[fsvrPacked(i, c)] = 0.5 * (m->currents.elem[fsvrPacked(i, c)] + cur[c]);
        }
    }
}

// The job's rows (ohms, nH) of the model's impedance result of order k.
void writeRows(const InductModel& m, int32_t k, InductJob* job)
{
    job->rows = k;
    job->resistance.assign(static_cast<std::size_t>(k) * k, 0.0);
    job->inductance.assign(static_cast<std::size_t>(k) * k, 0.0);
    for (int32_t r = 0; r < k; ++r) {
        for (int32_t c = 0; c < k; ++c) {
            const std::size_t e = r >= c ? fsvrPacked(r, c) : fsvrPacked(c, r);
            job->resistance[static_cast<std::size_t>(r) * k + c] = m.resultR[e];
            job->inductance[static_cast<std::size_t>(r) * k + c] = m.resultL[e] * 1e9;
        }
    }
}

int32_t sweep(InductJob* job, InductModel* m)
{
    const FSvrStaticTuning& tuning = fsvrStaticTuning();
    m->threads = tuning.threads;
    m->memo = tuning.memo;
    m->maxFilaments = tuning.maxFilaments;
    m->refineAll = tuning.refineAll;
    if (fsvrBuildModel(*job, m) != 0) return -1;
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    const int32_t k = records - m->layerMode;
    if (k < 1) return -1;
    std::vector<std::vector<cxNumber>> columns(static_cast<std::size_t>(k));
    // What an excitation throws, in either path, becomes the sweep's code with its cause. The
    // lowest excitation that fails is the one reported: excitations above it are passed over,
    // those below it still run.
    TFSvrExciteFailures failures(k);
    fsvrExciteAll(*job, tuning, m, &columns, &failures);
    if (failures.Any()) return failures.Report(job);
    gatherCurrents(columns, m);
    if (fsvrReduceZ(m) != 0) return -1;
    writeRows(*m, k, job);
    return 0;
}

}  // namespace

const InductStats& fsvrStaticLastStats() { return gLastStats; }

int32_t fsvrReduceZ(InductModel* m)
{
    const int32_t k = m->currents.order;
    CSymMatrix z{};
    int32_t status = fsvrCSymNew(&z, k);
    if (status == 0) status = fsvrCSymInverse(m->currents, &z);
    if (status == 0) {
        const double omega = m->freq * FSVR_OMEGA_PER_MHZ;
        for (std::size_t e = 0; e < fsvrPackedSize(k); ++e) {
            m->resultR[e] = z.elem[e].real();
            m->resultL[e] = z.elem[e].imag() / omega;
        }
    }
    fsvrCSymFree(&z);
    return status;
}

int32_t fsvrInductSweep(InductJob* job)
{
    int32_t status = 0;
    InductStats stats;
    job->cause.clear();
    TFSvrWorkerFailure failure;
    failure.Run("sweep", 0, [&] {
        InductModel model;
        status = sweep(job, &model);
        stats = model.stats;
    });
    std::string cause;
    if (const int32_t code = failure.Code(&cause)) {
        status = code;
        if (code != FSvrCode::MEMORY) job->cause = "Failure in INDUCT: " + cause;
    }
    gLastStats = stats;
    return status;
}

}  // namespace ORV
