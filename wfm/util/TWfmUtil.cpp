/*
 * Measures a waveform held as samples mX and mY. Window turns a time range into sample indexes for
 * the extremes, averages and areas, while the crossing searches walk segments, segment k running
 * from sample k to k + 1. ValueAt and the searches that locate a crossing also store a segment in
 * mCached, where the next ValueAt looks first, so they change the object and concurrent calls on
 * one object need a lock.
 */
#include "wfm/util/TWfmUtil.h"

#include <cmath>
#include <cstring>

namespace ORV {

// mOwnership is 0 for borrowed arrays, 1 for arrays allocated here and 2 for the caller's buffer.
// Borrowed arrays and a buffer must outlive the object.
TWfmUtil::TWfmUtil(double* x, double* y, int count, bool copy, double* buffer)
    : mCount(count < 0 ? 0 : count)
{
    // A missing array makes an empty waveform, so neither pointer is read.
    if (!x || !y)
        mCount = 0;
    if (!copy) {
        mX = x;
        mY = y;
        return;
    }
    if (buffer) {
        mOwnership = 2;
        mX = buffer;
        // With 3 samples x fills buffer[0..2] and y buffer[3..5].
        mY = buffer + mCount;
    } else {
        mOwnership = 1;
        mX = new double[mCount ? mCount : 1];
        mY = new double[mCount ? mCount : 1];
    }
    if (mCount) {
        std::memcpy(mX, x, sizeof(double) * mCount);
        std::memcpy(mY, y, sizeof(double) * mCount);
    }
}

TWfmUtil::~TWfmUtil()
{
    if (mOwnership == 1) {
        delete[] mX;
        delete[] mY;
    }
}

// Index of the sample equal to t, otherwise of the sample below t (0 below the first sample).
int TWfmUtil::Locate(double t) const
{
    int lo = 0, hi = mCount - 1;
    if (mCount <= 0 || t <= mX[0])
        return 0;
    if (t >= mX[hi])
        return hi;
    // Keeps mX[lo] <= t < mX[hi]. For x = 0, 1, 2, 3 and t = 1.5, mid 1 raises lo to 1, mid 2
    // lowers hi to 2, and 1 is returned.
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (mX[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The window is widened to whole segments: for x = 0, 1, 2, 3 the range 0.5 to 1.5 gives samples 0
// to 2. Results built on it can thus come from samples just outside the range.
bool TWfmUtil::Window(double from, double to, int& first, int& last) const
{
    first = last = 0;
    if (mCount < 2)
        return false;
    first = Locate(from);
    last = Locate(to);
    if (last < mCount - 1)
        ++last;
    return first < last;
}

// A sample exactly on the level belongs to the segment it starts, not the one it ends, so it is
// not counted twice. For y = 0, 1, 2 and level 1, only segment 1 crosses.
bool TWfmUtil::Crosses(int k, double level) const
{
    return (mY[k] - level) * (mY[k + 1] - level) < 0 || mY[k] == level;
}

// Direction of segment k; a level segment takes the last non-level direction seen.
int TWfmUtil::Direction(int k, int& lastDir) const
{
    if (mY[k] > mY[k + 1])
        lastDir = FALLING;
    else if (mY[k] < mY[k + 1])
        lastDir = RISING;
    return lastDir;
}

double TWfmUtil::CrossPoint(int k, double level) const
{
    // Also prevents 0/0 on a segment lying wholly on the level; any other segment that passes
    // Crosses has two different y values.
    if (mY[k] == level)
        return mX[k];
    return mX[k] + (mX[k + 1] - mX[k]) / (mY[k + 1] - mY[k]) * (level - mY[k]);
}

bool TWfmUtil::CrossingAt(int k, double level, int& dir, double& at)
{
    // Runs before the crossing test so that dir also learns from segments without a crossing.
    Direction(k, dir);
    if (!Crosses(k, level))
        return false;
    at = CrossPoint(k, level);
    mCached = k;
    return true;
}

int TWfmUtil::CrossingAfter(double level, double& at, double start)
{
    int k = 0;
    while (k < mCount && mX[k] < start)
        ++k;
    int dir = NONE;
    for (; k + 1 < mCount; ++k)
        if (CrossingAt(k, level, dir, at))
            return dir;
    return NONE;
}

// Tries only segments that end at or before end, the latest first. at stays untouched when none
// crosses.
int TWfmUtil::CrossingBefore(double level, double& at, double end)
{
    int last = -1;
    for (int i = 0; i < mCount && mX[i] <= end; ++i)
        last = i;
    int dir = NONE;
    for (int k = last - 1; k >= 0; --k)
        if (CrossingAt(k, level, dir, at))
            return dir;
    return NONE;
}

double TWfmUtil::NthCrossing(double level, int n, int direction, double start)
{
    int k = 0;
    while (k < mCount && mX[k] < start)
        ++k;
    int dir = NONE;
    int found = 0;
    for (; k + 1 < mCount; ++k) {
        Direction(k, dir);
        if (!Crosses(k, level))
            continue;
        mCached = k;
        if (direction == EITHER || dir == direction) {
            // An n of 1 or less gives the first match.
            if (++found >= n)
                return CrossPoint(k, level);
        }
    }
    return BIG;
}

int TWfmUtil::CrossingCount(double level, double from, double to)
{
    int first, last;
    if (!Window(from, to, first, last))
        return 0;
    int count = 0;
    for (int k = first; k < last; ++k)
        if (Crosses(k, level))
            ++count;
    return count;
}

double TWfmUtil::ValueAt(double t)
{
    // The count test must come first, as it guards mX[mCount - 1]. NaN needs its own test because
    // it fails both comparisons.
    if (mCount < 1 || t > mX[mCount - 1] || t < mX[0] || std::isnan(t))
        return BIG;
    if (mCount == 1)
        return mY[0];
    int k = mCached;
    if (!(k >= 0 && k + 1 < mCount && mX[k] <= t && t <= mX[k + 1])) {
        k = Locate(t);
        // Locate returns the last sample for t at the end; stepping back keeps k + 1 a valid
        // index.
        if (k + 1 >= mCount)
            k = mCount - 2;
    }
    mCached = k;
    // Exact hits return the stored value without rounding, and leave the interpolation only
    // segments of nonzero width.
    if (mX[k] == t)
        return mY[k];
    if (mX[k + 1] == t)
        return mY[k + 1];
    return LinearInterp(t, mX[k], mY[k], mX[k + 1], mY[k + 1]);
}

int TWfmUtil::IsAbove(double level, double t)
{
    double v = ValueAt(t);
    // 2 means that t has no value, so the result must not be used as a plain truth value.
    if (v == BIG)
        return 2;
    return v > level ? 1 : 0;
}

double TWfmUtil::LastX() const
{
    return mCount > 0 ? mX[mCount - 1] : -BIG;
}

// Scans the window for the sample that beats every earlier one; ties go to the first unless
// the comparison itself admits equality.
bool TWfmUtil::Extreme(double& value, double& at, double from, double to,
                       bool (*beats)(double candidate, double best)) const
{
    int first, last;
    if (!Window(from, to, first, last))
        return false;
    int best = first;
    for (int k = first + 1; k <= last; ++k)
        if (beats(mY[k], mY[best]))
            best = k;
    value = mY[best];
    at = mX[best];
    return true;
}

bool TWfmUtil::Max(double& value, double& at, double from, double to) const
{
    return Extreme(value, at, from, to, [](double c, double b) { return c > b; });
}

bool TWfmUtil::MaxAbs(double& value, double& at, double from, double to) const
{
    return Extreme(value, at, from, to,
                   [](double c, double b) { return std::fabs(c) > std::fabs(b); });
}

bool TWfmUtil::Min(double& value, double& at, double from, double to) const
{
    // Equality lets a later sample win: for y = 1, 0, 0, 2 the time is that of the second 0,
    // whereas Max keeps the first of equal peaks.
    return Extreme(value, at, from, to, [](double c, double b) { return c <= b; });
}

bool TWfmUtil::MinAbs(double& value, double& at, double from, double to) const
{
    return Extreme(value, at, from, to,
                   [](double c, double b) { return std::fabs(c) <= std::fabs(b); });
}

double TWfmUtil::Average(double from, double to) const
{
    int first, last;
    if (!Window(from, to, first, last))
        return BIG;
    // Measured between the samples actually summed, not between from and to. It is zero when they
    // all share one x.
    const double span = mX[last] - mX[first];
    if (!(span > 0))
        return BIG;
    double area = 0.0;
    for (int k = first; k < last; ++k)
        area += (mY[k] + mY[k + 1]) * 0.5 * (mX[k + 1] - mX[k]);
    return area / span;
}

double TWfmUtil::Rms(double from, double to) const
{
    int first, last;
    if (!Window(from, to, first, last))
        return -1.0;
    double sum = 0.0;
    for (int k = first; k <= last; ++k)
        sum += mY[k] * mY[k];
    // Every sample weighs the same whatever its spacing, unlike in Average.
    return std::sqrt(sum / double(last - first + 1));
}

double TWfmUtil::AreaBeyond(double from, double to, double level, bool above) const
{
    int first, last;
    if (!Window(from, to, first, last))
        return -1.0;
    double area = 0.0;
    for (int k = first + 1; k <= last - 1; ++k) {
        const bool take = above ? mY[k] > level : mY[k] < level;
        if (take)
            area += (std::fabs(mY[k - 1] - level) + std::fabs(mY[k] - level)) / 2 *
                    (mX[k] - mX[k - 1]);
    }
    return area;
}

// Returns the start of the segment in which the summed area reaches target, without interpolating.
// For y = 1 throughout, level 0, x = 0, 1, 2 and target 1.5, the sums are 1 and 2, so the result
// is 1.
double TWfmUtil::TimeOfArea(double target, double start, double level) const
{
    int first, last;
    if (!Window(start, LastX(), first, last))
        return -BIG;
    double sum = 0.0;
    for (int k = first; k < last; ++k) {
        sum += std::fabs((mY[k] + mY[k + 1] - 2 * level) * (mX[k + 1] - mX[k]) / 2);
        if (sum >= target)
            return mX[k];
    }
    return -BIG;
}

double TWfmUtil::Slope(double t)
{
    const double a = ValueAt(t);
    const double b = ValueAt(t + 1e-12);
    // At the last sample the second point falls outside the waveform, which gives BIG.
    if (a == BIG || b == BIG)
        return BIG;
    return (b - a) / 1e-12;
}

// x0 and x1 must differ.
double TWfmUtil::LinearInterp(double x, double x0, double y0, double x1, double y1)
{
    double p = (x - x0) * (y1 - y0);
    double q = p / (x1 - x0);
    return q + y0;
}

// The first digit of q is the x corner and the second the y corner, so q12 belongs to (x1, y2).
// Halfway in both directions each corner weighs 0.25.
double TWfmUtil::BilinearInterp(double q11, double q12, double q21, double q22, double x1,
                                double x2, double y1, double y2, double x, double y)
{
    return (q11 * (x2 - x) * (y2 - y) + q21 * (x - x1) * (y2 - y) + q12 * (x2 - x) * (y - y1) +
            q22 * (x - x1) * (y - y1)) /
           ((x2 - x1) * (y2 - y1));
}

bool TWfmUtil::IsValid(double v)
{
    // Rejects both marker values, the infinities, and NaN, which fails either comparison.
    return v > -BIG && v < BIG;
}

}  // namespace ORV
