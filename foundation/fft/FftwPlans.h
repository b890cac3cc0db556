// FFTW plans of the library, made once per kind, length and array layout with FFTW_ESTIMATE and
// kept while any user holds them: each open AMI model instance, each code-model device that
// transforms, and every transform in progress is a user; when the last one lets go, every plan
// is destroyed; each copy of the library in a process keeps its own. FFTW's planner is not
// thread-safe: the first copy loaded in the process makes it so for every planner of the process,
// the host's and every copy's (fftw_make_planner_thread_safe, at that copy's load; again at the
// load of a copy after every copy was unloaded). FFTW's
// other process-wide state (wisdom, cleanup, threads) is never touched: a host may use FFTW
// itself. Plans are executed by FFTW's new-array functions, which any number of threads may call
// at once on their own arrays.
#pragma once

#include <fftw3.h>

#include <complex>
#include <cstddef>

namespace ORV {

enum EFftwKind {
    FFTW_KIND_R2C,       // n reals to n/2 + 1 complex values
    FFTW_KIND_C2R,       // n/2 + 1 complex values to n reals (the input is overwritten)
    FFTW_KIND_FORWARD,   // n complex values, exp(-2 pi i jk / n)
};

// A user of the plans: they stay while it lives. Copies are users of their own.
class TFftwPlanUser {
public:
    TFftwPlanUser();
    ~TFftwPlanUser();
    TFftwPlanUser(const TFftwPlanUser&);
    TFftwPlanUser& operator=(const TFftwPlanUser&) { return *this; }
};

// The same as calls, for users without a scope (an AMI instance from its creation to its close);
// every hold needs its own drop.
void gFftwPlansHold();
void gFftwPlansDrop();

// The plan for these arrays (in == out: in place), valid while the caller is (or holds) a user.
// The arrays' alignment is part of the key, so a plan is only executed on arrays laid out like
// those it was made for. Null when FFTW cannot plan (n < 1 or out of memory) or when no user
// holds the plans.
fftw_plan gFftwPlan(EFftwKind kind, int n, void* in, void* out);

// Runs the plan of the kind on the arrays (new-array execution; each call is a user meanwhile).
bool gFftwR2C(int n, double* in, std::complex<double>* out);
bool gFftwC2R(int n, std::complex<double>* in, double* out);
bool gFftwForward(int n, std::complex<double>* in, std::complex<double>* out);

// How many plans are kept, and how many users hold them; for tests.
std::size_t gFftwPlanCount();
int gFftwPlanUsers();

// Memory for transforms: FFTW's SIMD alignment, contents left uninitialised.
template <class T>
class TFftBuffer {
public:
    TFftBuffer() = default;
    ~TFftBuffer() { fftw_free(mData); }
    TFftBuffer(const TFftBuffer&) = delete;
    TFftBuffer& operator=(const TFftBuffer&) = delete;

    // At least n elements; the contents are lost when the buffer grows. False without memory.
    bool Reserve(std::size_t n)
    {
        if (n <= mCapacity)
            return true;
        fftw_free(mData);
        mData = static_cast<T*>(fftw_malloc(n * sizeof(T)));
        mCapacity = mData ? n : 0;
        return mData != nullptr;
    }
    void Release()
    {
        fftw_free(mData);
        mData = nullptr;
        mCapacity = 0;
    }
    T* Data() { return mData; }
    const T* Data() const { return mData; }
    std::size_t Capacity() const { return mCapacity; }
    T& operator[](std::size_t i) { return mData[i]; }
    const T& operator[](std::size_t i) const { return mData[i]; }

private:
    T* mData = nullptr;
    std::size_t mCapacity = 0;
};

}  // namespace ORV
