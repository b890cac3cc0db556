// The four ways of holding the delay-line state of one biquad section. Each form runs one
// sample through a section (double state and arithmetic) and can be cleared.
#pragma once

#include "stages/dsp/kit/Biquad.h"

namespace ORV {
namespace Dsp {

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
class DirectFormI {
public:
    void Reset() { mX1 = mX2 = mY1 = mY2 = 0; }
    double Process1(double x, const Biquad& s) {
        const double y = s.b0 * x + s.b1 * mX1 + s.b2 * mX2 - s.a1 * mY1 - s.a2 * mY2;
        mX2 = mX1;
        mX1 = x;
        mY2 = mY1;
        mY1 = y;
        return y;
    }

private:
    double mX1 = 0, mX2 = 0, mY1 = 0, mY2 = 0;
};

// w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2.
class DirectFormII {
public:
    void Reset() { mW1 = mW2 = 0; }
    double Process1(double x, const Biquad& s) {
        const double w = x - s.a1 * mW1 - s.a2 * mW2;
        const double y = s.b0 * w + s.b1 * mW1 + s.b2 * mW2;
        mW2 = mW1;
        mW1 = w;
        return y;
    }

private:
    double mW1 = 0, mW2 = 0;
};

// Transpose of direct form I: the recursive part first, then the feed-forward part, each
// with its sums held in the delay elements.
class TransposedDirectFormI {
public:
    void Reset() { mA1 = mA2 = mB1 = mB2 = 0; }
    double Process1(double x, const Biquad& s) {
        const double w = x + mA1;
        mA1 = mA2 - s.a1 * w;
        mA2 = -s.a2 * w;
        const double y = s.b0 * w + mB1;
        mB1 = mB2 + s.b1 * w;
        mB2 = s.b2 * w;
        return y;
    }

private:
    double mA1 = 0, mA2 = 0, mB1 = 0, mB2 = 0;
};

// y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y.
class TransposedDirectFormII {
public:
    void Reset() { mS1 = mS2 = 0; }
    double Process1(double x, const Biquad& s) {
        const double y = s.b0 * x + mS1;
        mS1 = s.b1 * x - s.a1 * y + mS2;
        mS2 = s.b2 * x - s.a2 * y;
        return y;
    }

private:
    double mS1 = 0, mS2 = 0;
};

}  // namespace Dsp
}  // namespace ORV
