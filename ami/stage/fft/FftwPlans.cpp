/*
 * Runs one-dimensional FFTW transforms on the caller's arrays with plans that are made once and
 * kept in a process-wide table. A transform holds gPlansInUse shared from before the plan lookup
 * until execution ends, and gReleaseFftwPlans takes it exclusively, so no plan is destroyed while
 * in use. Code that calls gFftwPlan itself must hold a TFftwPlansInUse for as long as it uses the
 * plan. Where both locks are needed, gPlansInUse is taken before gPlannerLock.
 */
#include "ami/stage/fft/FftwPlans.h"

#include "ami/model/LastInstanceHooks.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

namespace ORV {

namespace {

// FFTW lets a plan run on other arrays only if they match the planned ones in alignment and in
// being in place or not, so these are part of the key beside kind and length.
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

class TPlanTable {
public:
    ~TPlanTable() { Release(); }
    fftw_plan Find(const TPlanKey& key) const
    {
        const auto it = mPlans.find(key);
        return it == mPlans.end() ? nullptr : it->second;
    }
    // An existing plan under the key would be overwritten without being destroyed, so Add may
    // follow only a Find that returned null, under the same lock.
    void Add(const TPlanKey& key, fftw_plan plan) { mPlans[key] = plan; }
    void Release()
    {
        for (auto& entry : mPlans)
            fftw_destroy_plan(entry.second);
        mPlans.clear();
    }
    std::size_t Count() const { return mPlans.size(); }

private:
    std::map<TPlanKey, fftw_plan> mPlans;
};

TPlanTable& Plans()
{
    static TPlanTable table;
    return table;
}

// FFTW's planner is not thread-safe: plans are made, looked up and destroyed under this lock.
std::mutex gPlannerLock;
// Held shared while plans are executed, exclusively while they are destroyed.
std::shared_mutex gPlansInUse;

// Plans stay while instances are open; the last one to close releases them.
const bool gReleasedAtLastClose = gAddLastInstanceHook(&gReleaseFftwPlans);

fftw_complex* AsFftw(std::complex<double>* p)
{
    // std::complex<double> is laid out as two doubles, real part first, as fftw_complex is.
    return reinterpret_cast<fftw_complex*>(p);
}

}  // namespace

fftw_plan gFftwPlan(EFftwKind kind, int n, void* in, void* out)
{
    if (n < 1 || !in || !out)
        return nullptr;
    const TPlanKey key{int(kind), n, in == out, fftw_alignment_of(static_cast<double*>(in)),
                       fftw_alignment_of(static_cast<double*>(out))};
    // The lock spans lookup, planning and insertion, so two threads asking for the same key cannot
    // both make a plan.
    std::lock_guard<std::mutex> lock(gPlannerLock);
    TPlanTable& table = Plans();
    if (fftw_plan plan = table.Find(key))
        return plan;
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
    // A failed plan is not stored, so the next call tries again.
    if (plan)
        table.Add(key, plan);
    return plan;
}

TFftwPlansInUse::TFftwPlansInUse()
{
    gPlansInUse.lock_shared();
}

TFftwPlansInUse::~TFftwPlansInUse()
{
    gPlansInUse.unlock_shared();
}

bool gFftwR2C(int n, double* in, std::complex<double>* out)
{
    const TFftwPlansInUse use;
    fftw_plan plan = gFftwPlan(FFTW_KIND_R2C, n, in, out);
    if (!plan)
        return false;
    // The output takes n/2 + 1 values, 5 for n = 8.
    fftw_execute_dft_r2c(plan, in, AsFftw(out));
    return true;
}

bool gFftwC2R(int n, std::complex<double>* in, double* out)
{
    const TFftwPlansInUse use;
    fftw_plan plan = gFftwPlan(FFTW_KIND_C2R, n, in, out);
    if (!plan)
        return false;
    // FFTW may overwrite the input of this transform, and the result is not divided by n.
    fftw_execute_dft_c2r(plan, AsFftw(in), out);
    return true;
}

bool gFftwForward(int n, std::complex<double>* in, std::complex<double>* out)
{
    const TFftwPlansInUse use;
    fftw_plan plan = gFftwPlan(FFTW_KIND_FORWARD, n, in, out);
    if (!plan)
        return false;
    fftw_execute_dft(plan, AsFftw(in), AsFftw(out));
    return true;
}

void gReleaseFftwPlans()
{
    // This waits for running transforms to finish. A thread that holds a TFftwPlansInUse must not
    // call it, or it would wait for itself.
    std::unique_lock<std::shared_mutex> unused(gPlansInUse);
    std::lock_guard<std::mutex> lock(gPlannerLock);
    Plans().Release();
}

std::size_t gFftwPlanCount()
{
    std::lock_guard<std::mutex> lock(gPlannerLock);
    return Plans().Count();
}

}  // namespace ORV
