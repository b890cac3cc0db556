// Filter objects of the kit: the abstract Filter, and the plain and smoothed design objects
// that bind one design to one state form for one channel.
//
// A design is a class with
//   static const char* Name();            reported design name
//   static int NumParams();               parameters read from the set
//   static ParamId Param(int i);          meaning of parameter i
//   void Design(const Params&, Cascade&); computes the sections
//   bool RawCoefficients(BiquadCoefficients&) const;  raw single-biquad coefficients
#pragma once

#include <algorithm>
#include <vector>

#include "stages/dsp/kit/Cascade.h"
#include "stages/dsp/kit/StateForms.h"
#include "stages/dsp/kit/Types.h"

namespace ORV {
namespace Dsp {

class Filter {
public:
    virtual ~Filter() = default;

    virtual const char* Name() const = 0;
    virtual int NumParams() const = 0;
    virtual ParamId ParamIdAt(int index) const = 0;
    const char* ParamNameAt(int index) const { return ParamName(ParamIdAt(index)); }

    // The set last taken; all zero before the first.
    const Params& GetParams() const { return mParams; }
    // Takes a set and recomputes the sections from its first NumParams() entries.
    virtual void SetParams(const Params& params) = 0;

    // One pair per biquad section of the design.
    virtual std::vector<PoleZeroPair> PoleZeros() const = 0;
    // Complex response at a normalised frequency (frequency / sample rate), period 1.
    virtual complex_t Response(double normalizedFrequency) const = 0;
    // Single-biquad designs: the coefficients as their formulas give them, not divided by a0.
    virtual bool RawCoefficients(BiquadCoefficients& out) const = 0;
    // The sections were computed without fault, are finite and stable.
    virtual bool IsUsable() const = 0;

    int NumChannels() const { return 1; }
    // Filters the samples of the one channel in place; the state carries on across calls.
    virtual void Process(int numSamples, float* samples) = 0;
    // Clears the filter state.
    virtual void Reset() = 0;
    // Samples over which a parameter change is spread; 0 for a plain object.
    virtual int TransitionSamples() const { return 0; }

protected:
    Params mParams{};
};

// What every design object shares: the design, its cascade and its queries.
template <class DesignT>
class FilterDesignBase : public Filter {
public:
    const char* Name() const override { return DesignT::Name(); }
    int NumParams() const override { return DesignT::NumParams(); }
    ParamId ParamIdAt(int index) const override { return DesignT::Param(index); }
    std::vector<PoleZeroPair> PoleZeros() const override { return mCascade.PoleZeros(); }
    complex_t Response(double f) const override { return mCascade.Response(f); }
    bool RawCoefficients(BiquadCoefficients& out) const override {
        return mDesign.RawCoefficients(out);
    }
    bool IsUsable() const override { return mCascade.IsUsable(); }
    const Cascade& GetCascade() const { return mCascade; }

protected:
    void Apply(const Params& params) { mDesign.Design(params, mCascade); }

    DesignT mDesign;
    Cascade mCascade;
};

// Plain design object in state form StateT.
template <class DesignT, class StateT>
class FilterDesign : public FilterDesignBase<DesignT> {
public:
    void SetParams(const Params& params) override {
        this->mParams = params;
        this->Apply(params);
        FitState();
    }

    void Process(int numSamples, float* samples) override {
        if (numSamples <= 0) return;
        if (mWork.size() < size_t(numSamples)) mWork.resize(numSamples);
        double* w = mWork.data();
        for (int i = 0; i < numSamples; ++i) w[i] = samples[i];
        const Cascade& c = this->mCascade;
        for (int k = 0; k < c.NumSections(); ++k) {
            const Biquad s = c.Section(k);
            StateT st = mState[k];
            for (int i = 0; i < numSamples; ++i) w[i] = st.Process1(w[i], s);
            mState[k] = st;
        }
        for (int i = 0; i < numSamples; ++i) samples[i] = float(w[i]);
    }

    void Reset() override {
        for (StateT& s : mState) s.Reset();
    }

protected:
    // One state per section; sections added by a new layout start at rest.
    void FitState() { mState.resize(size_t(this->mCascade.NumSections())); }

    std::vector<StateT> mState;
    std::vector<double> mWork;
};

// Design object whose parameter changes move linearly over a number of samples. The first
// set takes effect at once.
template <class DesignT, class StateT>
class SmoothedFilterDesign : public FilterDesign<DesignT, StateT> {
public:
    explicit SmoothedFilterDesign(int transitionSamples)
        : mTransition(std::max(1, transitionSamples)) {}

    int TransitionSamples() const override { return mTransition; }
    bool HasParams() const { return mHasParams; }
    int RemainingTransition() const { return mRemaining; }

    void SetParams(const Params& params) override {
        this->mParams = params;
        if (!mHasParams) {
            mHasParams = true;
            mCurrent = params;
            mRemaining = 0;
            Design(params);
            return;
        }
        mFrom = mCurrent;
        mRemaining = mTransition;
    }

    void Process(int numSamples, float* samples) override {
        int i = 0;
        while (mRemaining > 0 && i < numSamples) {
            const int step = mTransition - mRemaining + 1;
            if (step == mTransition) {
                mCurrent = this->mParams;
            } else {
                const double t = double(step) / double(mTransition);
                for (int k = 0; k < kMaxParameters; ++k)
                    mCurrent[k] = mFrom[k] + (this->mParams[k] - mFrom[k]) * t;
            }
            Design(mCurrent);
            FilterDesign<DesignT, StateT>::Process(1, samples + i);
            --mRemaining;
            ++i;
        }
        FilterDesign<DesignT, StateT>::Process(numSamples - i, samples + i);
    }

private:
    void Design(const Params& p) {
        this->Apply(p);
        this->FitState();
    }

    int mTransition;
    bool mHasParams = false;
    int mRemaining = 0;
    Params mFrom{};
    Params mCurrent{};
};

}  // namespace Dsp
}  // namespace ORV
