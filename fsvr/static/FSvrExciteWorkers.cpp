#include "fsvr/static/FSvrExciteWorkers.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "fsvr/core/FSvrWorkerFailure.h"
#include "fsvr/static/FSvrExcite.h"

namespace ORV {

namespace {

// Threads of the sweep over the excitations: each refines and solves its own excitations on a
// model of its own (the kernel loops and the factorisations in it then run serially).
int excitationThreads(int32_t setting, int32_t excitations)
{
#ifdef _OPENMP
    if (setting == 1 || excitations < 2 || omp_in_parallel()) return 1;
    const int t = setting > 0 ? setting : omp_get_max_threads();
    return std::max(1, std::min<int>(t, excitations));
#else
    (void)setting;
    (void)excitations;
    return 1;
#endif
}

// Memory the parallel workers may take (an eighth of the machine's), and a worker's bytes per
// square unknown at its peak (packed mesh matrix, full factor, packed kernel values, some slack).
std::size_t workerMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return std::size_t(1) << 30;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size) / 8;
}
constexpr double kWorkerBytes = 32.0;
// The worker count allows for each excitation's largest system at kGrowth times the order of its
// first one.
constexpr double kGrowth = 2.5;

void addStats(const InductStats& from, InductStats* to)
{
    to->kernelCalls += from.kernelCalls;
    to->memoHits += from.memoHits;
    to->maxFilaments = std::max(to->maxFilaments, from.maxFilaments);
    to->solves += from.solves;
    to->factorisations += from.factorisations;
    to->reusedSystems += from.reusedSystems;
    to->iterations += from.iterations;
}

// As many workers as the threads allow and the memory holds, each at the system size the
// refinement is expected to reach from the first one.
int workerCount(const FSvrStaticTuning& tuning, InductModel* m, int32_t excitations)
{
    int workers = excitationThreads(tuning.workers > 0 ? tuning.workers : tuning.threads, excitations);
    if (workers > 1) {
        fsvrFirstCells(m, 0);
        fsvrNumberFilaments(m);
        const double n = kGrowth * static_cast<double>(m->filamentCount);
        fsvrReleaseRefinement(m);
        const double fit = std::floor(static_cast<double>(workerMemory()) / (kWorkerBytes * n * n));
        workers = static_cast<int>(std::max(1.0, std::min(static_cast<double>(workers), fit)));
    }
    return workers;
}

// The excitations in a team of workers, each on a model of its own built from the job.
void parallelExcitations(const InductJob& job, InductModel* m, int workers,
                         std::vector<std::vector<cxNumber>>* columns, TFSvrExciteFailures* failures)
{
    const int32_t k = static_cast<int32_t>(columns->size());
    std::vector<InductStats> stats(static_cast<std::size_t>(workers));
#pragma omp parallel num_threads(workers)
    {
        // The worker's own model; a failed build fails each excitation it takes.
        InductModel w;
        int32_t built = 0;
        TFSvrWorkerFailure buildFailure;
        buildFailure.Run("model", 0, [&] {
            w.threads = 1;
            w.memo = m->memo;
            w.maxFilaments = m->maxFilaments;
            w.refineAll = m->refineAll;
            built = fsvrBuildModel(job, &w) == 0 ? 0 : -1;
        });
#pragma omp for schedule(dynamic, 1)
        for (int32_t i = 0; i < k; ++i) {
            if (failures->After(i)) continue;
            failures->Run(i, [&] {
                if (buildFailure.Failed()) buildFailure.Rethrow();
                return built != 0 ? built : fsvrExcite(&w, i, &(*columns)[i]);
            });
        }
#ifdef _OPENMP
        stats[static_cast<std::size_t>(omp_get_thread_num())] = w.stats;
#endif
    }
    for (const InductStats& st : stats) addStats(st, &m->stats);
}

}  // namespace

void fsvrExciteAll(const InductJob& job, const FSvrStaticTuning& tuning, InductModel* m,
                   std::vector<std::vector<cxNumber>>* columns, TFSvrExciteFailures* failures)
{
    const int32_t k = static_cast<int32_t>(columns->size());
    const int workers = workerCount(tuning, m, k);
    if (workers == 1) {
        for (int32_t i = 0; i < k && !failures->Any(); ++i)
            failures->Run(i, [&] { return fsvrExcite(m, i, &(*columns)[i]); });
    } else {
        parallelExcitations(job, m, workers, columns, failures);
    }
}

}  // namespace ORV
