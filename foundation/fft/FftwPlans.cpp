#include "foundation/fft/FftwPlans.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

#include "foundation/process/LoadedCopies.h"
#include "foundation/process/TFoundationRecord.h"

namespace ORV {

namespace {

struct TPlanKey {
    int kind;
    int n;
    bool inPlace;
    int inAlign;
    int outAlign;
    bool operator<(const TPlanKey& o) const
    {
        return std::tie(kind, n, inPlace, inAlign, outAlign) <
               std::tie(o.kind, o.n, o.inPlace, o.inAlign, o.outAlign);
    }
};

// The plans and their users of this copy of the library; every access under the lock. The table
// outlives this copy's other statics (the instances a host leaves open at exit drop their plans
// while those are destroyed) and goes with the copy when no user is left; plans of users that
// outlive the copy's statics are the process's.
struct TPlanTable {
    std::mutex lock;
    std::map<TPlanKey, fftw_plan> plans;
    int users = 0;
};

std::atomic<TPlanTable*> gTable{nullptr};

TPlanTable& Table()
{
    static TPlanTable* table = [] {
        auto* t = new TPlanTable;
        gKeepForProcess(t);
        gTable.store(t);
        return t;
    }();
    return *table;
}

// Made before every other static of this copy, so destroyed after them all.
struct TTableRelease {
    ~TTableRelease()
    {
        TPlanTable* t = gTable.exchange(nullptr);
        if (t && t->users == 0)
            delete t;
    }
};
TTableRelease gTableRelease __attribute__((init_priority(101)));

// FFTW's planner made thread-safe for the process by the copy that comes first, at its load: no
// copy plans yet, and the loader runs no other copy's initialisers meanwhile. The object that
// holds the planner's lock stays loaded for the life of the process (the hooks FFTW keeps point
// into it), also when this copy is unloaded.
bool MakePlannerThreadSafe()
{
    if (gFoundationRecord().fftwPlannerSafe.exchange(1) != 0)
        return false;
    fftw_make_planner_thread_safe();
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&fftw_make_planner_thread_safe), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);  // never closed
    return true;
}

[[maybe_unused]] const bool gPlannerSafeAtLoad = MakePlannerThreadSafe();

fftw_complex* AsFftw(std::complex<double>* p)
{
    // std::complex<double> is laid out as two doubles, real part first, as fftw_complex is.
    return reinterpret_cast<fftw_complex*>(p);
}

}  // namespace

void gFftwPlansHold()
{
    TPlanTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    ++t.users;
}

void gFftwPlansDrop()
{
    TPlanTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.users > 0)
        --t.users;
    // No user is left, so no plan is being executed.
    if (t.users == 0) {
        for (auto& entry : t.plans)
            fftw_destroy_plan(entry.second);
        t.plans.clear();
    }
}

TFftwPlanUser::TFftwPlanUser() { gFftwPlansHold(); }

TFftwPlanUser::TFftwPlanUser(const TFftwPlanUser&) { gFftwPlansHold(); }

TFftwPlanUser::~TFftwPlanUser() { gFftwPlansDrop(); }

fftw_plan gFftwPlan(EFftwKind kind, int n, void* in, void* out)
{
    if (n < 1 || !in || !out)
        return nullptr;
    const TPlanKey key{int(kind), n, in == out, fftw_alignment_of(static_cast<double*>(in)),
                       fftw_alignment_of(static_cast<double*>(out))};
    TPlanTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.users == 0)
        return nullptr;  // it would be kept for no one
    const auto found = t.plans.find(key);
    if (found != t.plans.end())
        return found->second;
    // FFTW_ESTIMATE neither measures nor writes the arrays.
    fftw_plan plan = nullptr;
    switch (kind) {
    case FFTW_KIND_R2C:
        plan = fftw_plan_dft_r2c_1d(n, static_cast<double*>(in), static_cast<fftw_complex*>(out),
                                    FFTW_ESTIMATE);
        break;
    case FFTW_KIND_C2R:
        plan = fftw_plan_dft_c2r_1d(n, static_cast<fftw_complex*>(in), static_cast<double*>(out),
                                    FFTW_ESTIMATE);
        break;
    case FFTW_KIND_FORWARD:
        plan = fftw_plan_dft_1d(n, static_cast<fftw_complex*>(in), static_cast<fftw_complex*>(out),
                                FFTW_FORWARD, FFTW_ESTIMATE);
        break;
    }
    if (plan)
        t.plans[key] = plan;
    return plan;
}

bool gFftwR2C(int n, double* in, std::complex<double>* out)
{
    const TFftwPlanUser use;
    fftw_plan plan = gFftwPlan(FFTW_KIND_R2C, n, in, out);
    if (!plan)
        return false;
    fftw_execute_dft_r2c(plan, in, AsFftw(out));
    return true;
}

bool gFftwC2R(int n, std::complex<double>* in, double* out)
{
    const TFftwPlanUser use;
    fftw_plan plan = gFftwPlan(FFTW_KIND_C2R, n, in, out);
    if (!plan)
        return false;
    fftw_execute_dft_c2r(plan, AsFftw(in), out);
    return true;
}

bool gFftwForward(int n, std::complex<double>* in, std::complex<double>* out)
{
    const TFftwPlanUser use;
    fftw_plan plan = gFftwPlan(FFTW_KIND_FORWARD, n, in, out);
    if (!plan)
        return false;
    fftw_execute_dft(plan, AsFftw(in), AsFftw(out));
    return true;
}

std::size_t gFftwPlanCount()
{
    TPlanTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.plans.size();
}

int gFftwPlanUsers()
{
    TPlanTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.users;
}

}  // namespace ORV
