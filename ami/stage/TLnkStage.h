// Base of every processing stage and of the built-in model: a configuration object with an
// impulse response and a default block processing that convolves each block with it.
#pragma once

#include <memory>
#include <vector>

#include "foundation/TCfgObject.h"

namespace ORV {

class TBlockConvolver;

// Causal convolution of one block on its own: y[k] = sum_{i=0..min(k,m-1)} h[i] * x[k-i] for
// k = 0..n-1 (samples before the block count as 0). False when a pointer is null, n <= 0 or
// m <= 0 (y is then left unchanged).
bool Convolve(const double* x, double* y, int n, const double* h, int m);

class TLnkStage : public TCfgObject {
public:
    TLnkStage();
    TLnkStage(int entryCount, int listCount, const int* listIdx);
    ~TLnkStage() override;

    bool Validate() override { return true; }

    // Parses the settings and prepares the stage (a linear stage builds mImpulse).
    virtual bool Setup() = 0;
    // Clears what Process accumulated.
    virtual bool Reset() = 0;
    // Treats one block in place. The default convolves the block with mImpulse, carrying the
    // input history over from the previous block so that the output does not depend on how a
    // waveform is cut into blocks (ClearHistory starts afresh). Without an impulse response the
    // block becomes zeros and the result is false. Clock times are not used here.
    virtual bool Process(double* samples, int count, double* clockTimes);

    // Forgets the input history of the default convolution. The model calls it together with
    // Reset and before each impulse-response column of Init.
    void ClearHistory();

    // Whether the last Process found every sample it left in the block a finite number, in the
    // pass that wrote them (false: not known). Samples a stage leaves as they came count as
    // found: the model hands a stage only finite ones. The model forgets it before each Process
    // and looks at the block itself when the stage does not know.
    bool OutputKnownFinite() const { return mOutputFinite; }
    void ForgetOutputCheck() { mOutputFinite = false; }

    // Whether the stage's Process, asked by CheckInputNext, finds in its own passes over a
    // block whether the block holds only finite numbers (the model's check of a host's block,
    // folded into them): true for the default convolution and the stages that say so.
    virtual bool ChecksItsInput() const { return false; }
    void CheckInputNext() { mCheckInput = true; }
    // After a Process so asked: the first sample of the block given that is not a finite
    // number, -1 when there is none. The stage's state is then as before the call, and that
    // sample holds its value as given (the others may have changed).
    int InputNonFiniteAt() const { return mInputNonFiniteAt; }

    std::vector<double>& ImpulseResponse() { return mImpulse; }
    const std::vector<double>& ImpulseResponse() const { return mImpulse; }

protected:
    void NoteOutputFinite(bool finite) { mOutputFinite = finite; }
    // For a Process: whether it is asked to check its input (the request is taken), and the
    // first sample it found that is not a finite number.
    bool TakeInputCheck()
    {
        const bool asked = mCheckInput;
        mCheckInput = false;
        mInputNonFiniteAt = -1;
        return asked;
    }
    void NoteInputNonFiniteAt(int at) { mInputNonFiniteAt = at; }

    // The stage's impulse response, one value per sample interval; empty at construction.
    std::vector<double> mImpulse;

private:
    std::unique_ptr<TBlockConvolver> mConvolver;
    bool mOutputFinite = false;
    bool mCheckInput = false;
    int mInputNonFiniteAt = -1;
};

}  // namespace ORV
