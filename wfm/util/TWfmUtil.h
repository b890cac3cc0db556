// Measurements on a sampled waveform (x ascending) and two interpolation formulas.
#pragma once

namespace ORV {

class TWfmUtil {
public:
    // Out-of-range result; its negative is the not-found result.
    static constexpr double BIG = 1.7976931348623157e308;
    enum { RISING = 0, FALLING = 1, EITHER = 2, NONE = 3 };

    // Borrows x and y unless copy; with copy, copies into arrays of its own, or into buffer
    // (2 x count values: x first, then y) when one is given.
    TWfmUtil(double* x, double* y, int count, bool copy = false, double* buffer = nullptr);
    virtual ~TWfmUtil();
    TWfmUtil(const TWfmUtil&) = delete;
    TWfmUtil& operator=(const TWfmUtil&) = delete;

    // Sample indexes of a time window; true when first < last.
    bool Window(double from, double to, int& first, int& last) const;

    int CrossingAfter(double level, double& at, double start);
    int CrossingBefore(double level, double& at, double end);
    double NthCrossing(double level, int n, int direction, double start);
    int CrossingCount(double level, double from, double to);
    double ValueAt(double t);
    int IsAbove(double level, double t);
    double LastX() const;
    bool Max(double& value, double& at, double from, double to) const;
    bool MaxAbs(double& value, double& at, double from, double to) const;
    bool Min(double& value, double& at, double from, double to) const;
    bool MinAbs(double& value, double& at, double from, double to) const;
    // Trapezoidal integral over the window divided by its span; BIG when empty.
    double Average(double from, double to) const;
    double Rms(double from, double to) const;
    double AreaBeyond(double from, double to, double level, bool above) const;
    double TimeOfArea(double target, double start, double level) const;
    double Slope(double t);

    int Count() const { return mCount; }
    int Ownership() const { return mOwnership; }
    int CachedIndex() const { return mCached; }

    static double LinearInterp(double x, double x0, double y0, double x1, double y1);
    static double BilinearInterp(double q11, double q12, double q21, double q22, double x1,
                                 double x2, double y1, double y2, double x, double y);
    static bool IsValid(double v);

private:
    int Locate(double t) const;
    bool Crosses(int k, double level) const;
    int Direction(int k, int& lastDir) const;
    double CrossPoint(int k, double level) const;
    // Updates dir with segment k; on a crossing of level there, sets at, caches k, returns true.
    bool CrossingAt(int k, double level, int& dir, double& at);
    bool Extreme(double& value, double& at, double from, double to,
                 bool (*beats)(double candidate, double best)) const;

    double* mX = nullptr;
    double* mY = nullptr;
    int mCount = 0;
    int mOwnership = 0;
    int mCached = 0;
};

}  // namespace ORV
