/*
 * Turns a simulator's result file into evenly spaced output samples. The reader for the file's
 * format delivers columns over the simulator's own time points; the differential output is taken
 * from them, the times are checked against the block, and only then is the output interpolated at
 * multiples of dt. The caller's array is written in that last step alone, so a failure leaves it
 * unchanged.
 */
#include "cmlib/spice/SpiceReadBack.h"

#include "foundation/FileUtil.h"
#include "foundation/TLogger.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/tr0/TTr0Reader.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ORV {

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The first of the wanted names (lower case) among the columns, compared ignoring case; -1.
int findColumn(const std::vector<std::string>& names, const std::vector<const char*>& wanted)
{
    // The order of the wanted names decides, not that of the columns: with columns v(vout), vout
    // the search for vout, v(vout) gives 1.
    for (const char* w : wanted)
        for (size_t i = 0; i < names.size(); ++i)
            if (lower(names[i]) == w)
                return int(i);
    return -1;
}

// The differential output of the result read: its "vout" column, else v(outp) - v(outn).
bool outputColumn(TWfmReader<double*>& reader, std::vector<double>& y)
{
    const int points = reader.PointCount();
    const std::vector<std::string>& names = reader.ColumnNames();
    int col = findColumn(names, {"vout", "v(vout)"});
    // The deck's VOUT probe is already the difference; a column without data falls through to the
    // two node voltages.
    if (col >= 0 && reader.Data(col)) {
        y.assign(reader.Data(col), reader.Data(col) + points);
        return true;
    }
    int p = findColumn(names, {"v(outp)", "outp"});
    int m = findColumn(names, {"v(outn)", "outn"});
    if (p < 0 || m < 0 || !reader.Data(p) || !reader.Data(m))
        return false;
    y.resize(size_t(points));
    for (int i = 0; i < points; ++i)
        y[size_t(i)] = reader.Data(p)[i] - reader.Data(m)[i];
    return true;
}

// True when the points' times increase and span the block's times 0 .. (n - 1) * dt.
bool coversBlock(const double* t, int points, int n, double dt)
{
    double tEnd = double(n - 1) * dt;
    bool usable = points >= 2 && t;
    // Strict increase keeps the interpolation from dividing by a zero interval, and a NaN time
    // fails the comparison too.
    for (int i = 1; usable && i < points; ++i)
        usable = t[i] > t[i - 1];
    // Allows for rounding in the times: with n = 5 and dt = 2 the points must start by 2e-9 and
    // reach 8 - 2e-9.
    const double tol = 1e-9 * dt;
    if (usable)
        usable = t[0] <= tol && t[points - 1] >= tEnd - tol;
    return usable;
}

// x[i] = y at time i * dt, linear between the points (t, y), held at their ends.
bool resample(const double* t, const std::vector<double>& y, int points, double dt, double* x,
              int n)
{
    gsl_interp* interp = gsl_interp_alloc(gsl_interp_linear, size_t(points));
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    // Either allocation may have failed alone, so each is freed only if it was made.
    if (!interp || !acc || gsl_interp_init(interp, t, y.data(), size_t(points)) != GSL_SUCCESS) {
        if (interp)
            gsl_interp_free(interp);
        if (acc)
            gsl_interp_accel_free(acc);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // coversBlock lets the points fall short of the block by its tolerance at both ends, and
        // GSL refuses a time outside them, so the time is clamped.
        double ti = std::min(std::max(double(i) * dt, t[0]), t[points - 1]);
        x[i] = gsl_interp_eval(interp, t, y.data(), ti, acc);
    }
    gsl_interp_accel_free(acc);
    gsl_interp_free(interp);
    return true;
}

} // namespace

bool gReadSpiceResult(const std::string& path, bool hspice, double dt, double* x, int n)
{
    if (n < 1 || !gIsReadableFile(path))
        return false;
    std::unique_ptr<TWfmReader<double*>> reader;
    if (hspice)
        reader.reset(new TTr0Reader(nullptr));
    else
        reader.reset(new TRawReader(nullptr));
    if (!reader->Read(path)) {
        TLogger::Instance().Log(TLogger::ERROR, "SPICE stage: %s", reader->Refusal().c_str());
        return false;
    }

    std::vector<double> y;
    if (!outputColumn(*reader, y)) {
        TLogger::Instance().Log(TLogger::ERROR, "SPICE stage: result %s holds no output",
                                path.c_str());
        return false;
    }
    if (!(dt > 0.0) || !std::isfinite(dt))
        return false;
    const int points = reader->PointCount();
    const double* t = reader->XData();
    if (!coversBlock(t, points, n, dt)) {
        TLogger::Instance().Log(TLogger::ERROR, "SPICE stage: result %s does not cover the block",
                                path.c_str());
        return false;
    }
    return resample(t, y, points, dt, x, n);
}

} // namespace ORV
