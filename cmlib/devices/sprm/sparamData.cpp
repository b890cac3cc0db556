/*
 * Reads an S-parameter file into SparamData, resamples it and gives its value at a frequency.
 * sparamRead picks the CITI or Touchstone reader, copies matrices and port impedances, refuses
 * unusable data, makes the matrix symmetric and then derives gain, DC extension, delays and grid
 * form in that order. sparamResample works on data so prepared, because it uses their bulk delays,
 * and afterwards renews what depends on the frequency points. sparamValueAt expects a non-empty,
 * strictly rising frequency list, which the check in sparamRead ensures. Frequencies are held in
 * GHz throughout, and entries as interleaved real and imaginary parts.
 */
#include "cmlib/devices/sprm/sparamData.h"

#include "cmlib/interp/interpTable.h"
#include "foundation/Number.h"
#include "wfm/citi/TCTReader.h"
#include "wfm/ts/TTSReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <memory>

namespace ORV {

namespace {

// The one error code given here, whatever went wrong; the cause text tells the cases apart.
constexpr int kParseError = 4003;
// Gain above 1 that measured passive data show (vector network analysers give passive parts gains
// of 1.001 to 1.01): data within it are passive to the block, those beyond warned.
constexpr double kPassiveSlack = 1e-2;

// Takes its argument by value and changes that copy. The cast matters for bytes above 127, since
// tolower is undefined for negative values other than EOF.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A string shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Copies the matrices of a network-data reader (item k, entry [i][j] = S_ij) into data.
void takeMatrices(const TSpReader& r, SparamData& data)
{
    const int n = r.PortCount(), F = r.PointCount();
    data.portCount = n;
    data.pointCount = F;
    data.name = r.ModelName();
    data.freq.resize(size_t(F));
    // Hz from the reader become GHz: 2.5e9 is stored as 2.5. Messages that print Hz multiply by
    // 1e9 again.
    for (int k = 0; k < F; ++k)
        data.freq[size_t(k)] = r.XData()[k] * 1e-9;
    data.elements.assign(size_t(n) * size_t(n), SparamElement());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::vector<double>& p = data.at(i, j).points;
            p.resize(2 * size_t(F));
            for (int k = 0; k < F; ++k) {
                const TCplx v = r.Items()[size_t(k)][i][j];
                p[2 * size_t(k)] = v.real();
                p[2 * size_t(k) + 1] = v.imag();
            }
        }
}

// Port i's impedance into row i; accept(z) false makes it 50 with a notice.
template <class Accept>
void takeImpedances(const std::string& path, const double* z, SparamData& data, std::vector<SparamNotice>& notices,
                    Accept accept, const char* range)
{
    // Needs the elements that takeMatrices has set up. Without impedances from the reader (z null)
    // all ports get 50 ohm, and no notice arises, as both callers accept 50.
    const int n = data.portCount;
    for (int i = 0; i < n; ++i) {
        double v = z ? z[i] : 50.0;
        if (!accept(v)) {
            notices.push_back({SparamNotice::REF_REPLACED, i + 1, 0, v,
                               gFormat("S-parameter file %s: the reference impedance %g ohm of port %d cannot be used "
                                       "(%s): 50 ohm is used.",
                                       path.c_str(), v, i + 1, range)});
            v = 50.0;
        }
        // The impedance belongs to the port, so the whole row i carries it, whatever the column.
        for (int j = 0; j < n; ++j)
            data.at(i, j).refZ = v;
    }
}

// The reader's refusal without the path it begins with.
std::string withoutPath(const std::string& refusal, const std::string& path)
{
    // A match means the refusal is at least as long as the path, so the position behind it is
    // valid for the second compare.
    if (refusal.compare(0, path.size(), path) == 0) {
        size_t at = path.size();
        if (refusal.compare(at, 2, ", ") == 0 || refusal.compare(at, 2, ": ") == 0)
            return refusal.substr(at + 2);
    }
    return refusal;
}

// Fills data only after the header checks have passed. Besides returning false, the reader can
// throw a value line as a string, which is caught here to name that line in the cause.
int readCiti(const std::string& path, SparamData& data, std::vector<SparamNotice>& notices, std::string& cause)
{
    TCTReader r(nullptr);
    bool read = false;
    std::string thrown;
    try {
        read = r.Read(path);
    } catch (const std::string& line) {
        thrown = line;
    }
    if (!read) {
        // The reader's own refusal comes first, then the thrown line cut to 40 characters, then a
        // general text.
        if (!r.Refusal().empty())
            cause = withoutPath(r.Refusal(), path);
        else if (!thrown.empty())
            cause = "the value line \"" + thrown.substr(0, 40) + "\" does not read";
        else
            cause = "its header, frequency list and data blocks do not fit one another";
        return kParseError;
    }
    // A prefix test in capitals: FREQ and FREQUENCY both pass, freq does not.
    if (!startsWith(r.VarName(), "FREQ")) {
        cause = "its variable is \"" + r.VarName() + "\", not FREQ";
        return kParseError;
    }
    const int n = r.PortCount();
    if (int(r.EntryFormats().size()) != n * n) {
        cause = "it declares " + std::to_string(r.EntryFormats().size()) + " data blocks for " + std::to_string(n) +
                " ports (one per S[i,j])";
        return kParseError;  // every S[i,j] block, and nothing else
    }
    for (const std::string& f : r.EntryFormats())
        if (f != "RI") {
            cause = "a data block in " + f + " format (the block reads RI only)";
            return kParseError;
        }
    takeMatrices(r, data);
    // The lower limit is included and the upper is not: 1 ohm is kept, 200 ohm is replaced. A NaN
    // fails both comparisons and is replaced too.
    takeImpedances(path, r.RefImpedances(), data, notices, [](double z) { return z >= 1.0 && z < 200.0; },
                   "a CITIfile's are 1 to 200 ohm");
    return 0;
}

// A string thrown by the reader is dropped here: read stays false, and the cause comes from the
// refusal or the general text.
int readTouchstone(const std::string& path, SparamData& data, std::vector<SparamNotice>& notices,
                   std::string& cause)
{
    TTSReader r(nullptr);
    bool read = false;
    try {
        read = r.Read(path);
    } catch (const std::string&) {
    }
    if (!read) {
        cause = r.Refusal().empty() ? "it does not read as a Touchstone file" : withoutPath(r.Refusal(), path);
        return kParseError;
    }
    // Files holding another matrix type are refused rather than converted.
    if (r.MatrixType() != TSpReader::MTX_S) {
        cause = "it holds " + TSpReader::MatrixTypeName(r.MatrixType()) + " data, not S-parameters";
        return kParseError;
    }
    if (r.PortCount() < 1) {
        cause = "it holds no ports";
        return kParseError;
    }
    takeMatrices(r, data);
    takeImpedances(path, r.RefImpedances(), data, notices, [](double z) { return z > 0.0 && std::isfinite(z); },
                   "not above 0 ohm");
    return 0;
}

// Frequencies that rise from 0 Hz or above, values that are finite numbers within
// SPARAM_MAX_ENTRY; cause tells what is not.
bool usable(const SparamData& data, std::string& cause)
{
    // Checked first, since the callers of this data read the first and last frequency without
    // asking.
    if (data.pointCount < 1 || data.portCount < 1) {
        cause = "it holds no network data";
        return false;
    }
    for (int k = 0; k < data.pointCount; ++k) {
        const double f = data.freq[size_t(k)];
        if (!std::isfinite(f) || f < 0.0) {
            cause = gFormat("point %d is at %g Hz, below 0 Hz", k + 1, f * 1e9);
            return false;
        }
        // Equal neighbours are refused as well: the spline's end slopes and the interpolation in
        // sparamValueAt divide by the difference of two frequencies. Written as a negation, so
        // that a NaN would fail too.
        if (k > 0 && !(f > data.freq[size_t(k) - 1])) {
            cause = gFormat("point %d (%.9g Hz) does not lie above the one before (%.9g Hz)", k + 1, f * 1e9,
                            data.freq[size_t(k) - 1] * 1e9);
            return false;
        }
    }
    const int n = data.portCount;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::vector<double>& p = data.at(i, j).points;
            for (int k = 0; k < data.pointCount; ++k) {
                // The magnitude is not finite if either part is infinite or NaN, so one test
                // covers both parts.
                const double a = std::hypot(p[2 * size_t(k)], p[2 * size_t(k) + 1]);
                if (!std::isfinite(a) || a > SPARAM_MAX_ENTRY) {
                    cause = gFormat("|S%d%d| = %.6g at %.9g Hz is not the value of a network (above %g)", i + 1, j + 1,
                                    a, data.freq[size_t(k)] * 1e9, SPARAM_MAX_ENTRY);
                    return false;
                }
            }
        }
    return true;
}

// The upper triangle serves both: S_ji := S_ij. A pair whose halves differ by more than a
// measurement's noise is named, once per file; where either half exceeds 1 (an amplifier's gain,
// which a reciprocal block cannot model) with their ratio.
void makeReciprocal(const std::string& path, SparamData& data, std::vector<SparamNotice>& notices)
{
    const int n = data.portCount;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            std::vector<double>& up = data.at(i, j).points;
            std::vector<double>& lo = data.at(j, i).points;
            double worst = 0.0, gain = 0.0;
            size_t at = 0, gainAt = 0;
            // k counts doubles, two per point, so at and gainAt are halved below to index the
            // frequencies.
            for (size_t k = 0; k + 1 < up.size(); k += 2) {
                const double d = std::hypot(up[k] - lo[k], up[k + 1] - lo[k + 1]);
                if (d > worst) {
                    worst = d;
                    at = k;
                }
                const double g = std::max(std::hypot(up[k], up[k + 1]), std::hypot(lo[k], lo[k + 1]));
                if (g > gain) {
                    gain = g;
                    gainAt = k;
                }
            }
            if (worst > SPARAM_RECIPROCITY_TOLERANCE) {
                std::string text;
                if (gain > 1.0) {
                    const double a = std::hypot(up[gainAt], up[gainAt + 1]), b = std::hypot(lo[gainAt], lo[gainAt + 1]);
                    // The larger over the smaller magnitude, taken where the gain is greatest:
                    // |S21| = 10 and |S12| = 0.05 give 200, and the block then uses 0.05 for both.
                    // If one of them is 0 the ratio is infinite and left out of the text.
                    const double ratio = std::max(a, b) / std::min(a, b);
                    const std::string times =
                        std::isfinite(ratio) ? gFormat(", a ratio of %.4g", ratio) : std::string();
                    text = gFormat("S-parameter file %s: |S%d%d| %.4g and |S%d%d| %.4g at %.6g GHz%s: an amplifier's "
                                   "gain, which a reciprocal block cannot model: it uses S%d%d for both (model the "
                                   "gain with a controlled source).",
                                   path.c_str(), j + 1, i + 1, b, i + 1, j + 1, a, data.freq[gainAt / 2],
                                   times.c_str(), i + 1, j + 1);
                } else {
                    text = gFormat("S-parameter file %s: S%d%d and S%d%d differ by up to %.3g at %.6g GHz, more than "
                                   "a measurement's noise (%g): the block is reciprocal and uses S%d%d for both.",
                                   path.c_str(), j + 1, i + 1, i + 1, j + 1, worst, data.freq[at / 2],
                                   SPARAM_RECIPROCITY_TOLERANCE, i + 1, j + 1);
                }
                notices.push_back({SparamNotice::NOT_RECIPROCAL, i + 1, j + 1, worst, text});
            }
            // Done for each pair, noticed or not, so that later code finds the same values in both
            // halves.
            lo = up;
        }
}

// The index of the last frequency at or below f (0 below the first).
size_t bracket(const std::vector<double>& x, double f)
{
    // upper_bound finds the first frequency above f, so a frequency equal to a point gives that
    // point: in 1, 2, 4 both 2 and 3 give index 1.
    auto it = std::upper_bound(x.begin(), x.end(), f);
    return it == x.begin() ? 0 : size_t(it - x.begin()) - 1;
}

// New frequencies of the resampled grid, or none when the data stay as read.
std::vector<double> resampledGrid(const SparamData& data, int mode)
{
    const int F = data.pointCount;
    const std::vector<double>& f = data.freq;
    const double top = f[size_t(F) - 1];
    // Twenty points per GHz up to the top frequency: 10 GHz asks for 200. The grid is used only if
    // that is more than the file has and within the limit for its number of entries.
    const double m = std::floor(20.0 * top);
    if (F < 2 || !(m > F) || m > sparamMostResampledPoints(data))
        return {};
    const int M = int(m);
    // The start values lie outside the usual ratios. With fewer than four points the loop below
    // does not run, the spread stays negative and the data are taken as neither irregular nor
    // linear, so the grid is geometric.
    double rmax = -100.0, rmin = 100.0;
    // Ratios of neighbouring steps, starting with the step from the second point, so that a first
    // interval from 0 Hz does not count. Steps of 1, 1 and 3 after it give ratios 1 and 3, a
    // spread of 2, which the automatic mode leaves as read.
    for (int k = 2; k + 1 < F; ++k) {
        const double a = f[size_t(k) - 1], b = f[size_t(k)], c = f[size_t(k) + 1];
        if (std::fabs(a * b) < 1e-38 || std::fabs(b - a) < 1e-38)
            continue;
        const double r = (c - b) / (b - a);
        rmax = std::max(rmax, r);
        rmin = std::min(rmin, r);
    }
    if (mode == SPARAM_INTERP_AUTO && rmax - rmin > 1.0)
        return {};  // irregular: as read
    // Geometric from the first frequency above 0 Hz, a 0 Hz point kept as the first.
    const bool linear = mode == SPARAM_INTERP_AUTO && std::fabs(rmax - 1.0) < 0.001;
    // A geometric series cannot start at 0, so a 0 Hz point takes index 0 and the series begins at
    // index 1.
    const int zero = !linear && !(f[0] > 0.0) ? 1 : 0;
    const double from = f[size_t(zero)];
    std::vector<double> grid(static_cast<size_t>(M));
    const double step = (top - from) / (M - 1);
    // M is at least 3 here, being above F, so the divisor is not 0. From 0.1 to 10 GHz with M =
    // 200 and a 0 Hz point there are 198 steps, each a factor of 10^(2/198), about 1.0235.
    const double factor = linear ? 0.0 : std::pow(10.0, std::log10(top / from) / (M - 1 - zero));
    for (int l = zero; l < M; ++l)
        grid[size_t(l)] = linear ? from + step * l : from * std::pow(factor, double(l - zero));
    // The end points are set exactly, because rounding in pow could put the last one slightly
    // beyond the data.
    grid[0] = f[0];
    grid[size_t(zero)] = from;
    grid[size_t(M) - 1] = top;
    return grid;
}

// Clamped cubic spline of y over x (end slopes those of the end intervals) at the points of at.
std::vector<double> splineAt(const std::vector<double>& x, const std::vector<double>& y,
                             const std::vector<double>& at)
{
    const int n = int(x.size());
    interpTable* t = nullptr;
    std::vector<double> out(at.size(), 0.0);
    // Needs at least two points for the end slopes; resampledGrid gives no grid for fewer. If the
    // table cannot be built, the values stay 0.
    if (interpTableBuild(&t, x.data(), y.data(), n, INTERP_SPLINE, nullptr) == 0) {
        const double left = (y[1] - y[0]) / (x[1] - x[0]);
        const double right = (y[size_t(n) - 1] - y[size_t(n) - 2]) / (x[size_t(n) - 1] - x[size_t(n) - 2]);
        interpTableSetEndSlopes(t, nullptr, left, right);
        for (size_t l = 0; l < at.size(); ++l)
            out[l] = interpTableValue(t, at[l]);
    }
    interpTableFree(&t);
    return out;
}

} // namespace

// On failure data and notices come back empty and cause holds the reason; on success cause is
// emptied. Notices gather in the order of the steps, beginning with replaced impedances.
int sparamRead(const std::string& path, SparamData& data, std::vector<SparamNotice>& notices, std::string* cause)
{
    data = SparamData();
    notices.clear();
    std::string why;
    int rc = kParseError;
    struct stat st {};
    // Tested before reading, so that a missing file is named as such and not as one that does not
    // parse.
    if (::stat(path.c_str(), &st) != 0) {
        why = "no such file";
    } else {
        try {
            // The letters .citi may stand anywhere in the path, in any case, even in a directory
            // name; all other paths go to the Touchstone reader.
            rc = lower(path).find(".citi") != std::string::npos ? readCiti(path, data, notices, why)
                                                                 : readTouchstone(path, data, notices, why);
        } catch (...) {
            rc = kParseError;  // a number that does not read
            if (why.empty())
                why = "a number does not read";
        }
    }
    if (rc == 0 && !usable(data, why))
        rc = kParseError;
    // A reader may have filled part of the data before the failure, so both outputs are cleared.
    if (rc != 0) {
        data = SparamData();
        notices.clear();
        if (cause)
            *cause = why;
        return kParseError;
    }
    if (cause)
        cause->clear();
    // Symmetry comes first, so that the gain and all later steps see the matrix the block really
    // uses.
    makeReciprocal(path, data, notices);
    sparamChooseReference(data);
    int at = 0;
    data.gain = sparamDataGain(data, &at);
    // Looked up at once, while the index still refers to the frequency list the gain was computed
    // from.
    data.gainFreq = data.freq[size_t(at)];
    if (data.gain > 1.0 + kPassiveSlack)
        notices.push_back({SparamNotice::NOT_PASSIVE, 0, 0, data.gain,
                           gFormat("S-parameter file %s is not passive: its gain reaches %.4g at %.6g GHz, beyond a "
                                   "measurement's %g; the block keeps that gain (AC as the data, the transient held "
                                   "within it).",
                                   path.c_str(), data.gain, data.gainFreq, 1.0 + kPassiveSlack)});
    sparamExtendToDc(data, path, &notices);
    sparamBulkDelays(data);
    sparamBuildGrid(data, path, &notices);
    // The tail check runs only if the window check returns true.
    if (sparamWindowCheck(data, notices, path))
        sparamTailCheck(data, notices, path);
    return 0;
}

// The limit on stored values is shared among the n x n entries, so more ports allow fewer points:
// a 4-port gets a sixteenth of it per entry. Both inner maxima keep the result at 1 or more and
// the divisor above 0.
int sparamMostResampledPoints(const SparamData& data)
{
    const int entries = std::max<int>(1, int(data.elements.size()));
    return std::min(SPARAM_MAX_RESAMPLED_POINTS, std::max(1, SPARAM_MAX_RESAMPLED_VALUES / entries));
}

// Returns 0 when the data were resampled or can stay as read, and otherwise the number of points
// that would have been needed but exceeds the limit; the data are then unchanged. Modes other than
// automatic and logarithmic do nothing.
int sparamResample(SparamData& data, int mode, int debugElement, const char* debugFile)
{
    if (mode != SPARAM_INTERP_AUTO && mode != SPARAM_INTERP_LOG)
        return 0;
    const std::vector<double> grid = resampledGrid(data, mode);
    if (grid.empty()) {
        const double m = std::floor(20.0 * data.freq.back());
        // Capped at 2e9 so that a huge count still fits an int.
        return m > sparamMostResampledPoints(data) ? int(std::min(m, 2e9)) : 0;
    }
    const int F = data.pointCount, M = int(grid.size());
    std::vector<double> re(static_cast<size_t>(F)), im(static_cast<size_t>(F));
    // A long delay makes the real and imaginary parts swing quickly between points, which a spline
    // follows badly. With frequencies in GHz the delay counts in ns: a delay of 2 at 0.25 GHz is
    // turned by pi before the spline and turned back at the new frequencies after it.
    for (SparamElement& e : data.elements) {
        // The splines run over the data with the bulk delay taken out.
        const double turn = 2.0 * M_PI * e.delay;
        for (int k = 0; k < F; ++k) {
            const std::complex<double> v =
                std::complex<double>(e.points[2 * size_t(k)], e.points[2 * size_t(k) + 1]) *
                std::polar(1.0, turn * data.freq[size_t(k)]);
            re[size_t(k)] = v.real();
            im[size_t(k)] = v.imag();
        }
        const std::vector<double> nr = splineAt(data.freq, re, grid);
        const std::vector<double> ni = splineAt(data.freq, im, grid);
        e.points.resize(2 * size_t(M));
        for (int l = 0; l < M; ++l) {
            const std::complex<double> v =
                std::complex<double>(nr[size_t(l)], ni[size_t(l)]) * std::polar(1.0, -turn * grid[size_t(l)]);
            e.points[2 * size_t(l)] = v.real();
            e.points[2 * size_t(l) + 1] = v.imag();
        }
    }
    // Replaced after the loop, because the splines of every element run over the old frequencies.
    data.freq = grid;
    data.pointCount = M;
    // Interval delays and grid form were derived from the old points and have to be renewed. No
    // list is passed for notices this time.
    sparamIntervalDelays(data);
    sparamBuildGrid(data);
    // Writes one element, counted by its index in data.elements, with frequencies in Hz. An
    // existing file is overwritten, and one that cannot be opened is passed over without changing
    // the result.
    if (debugElement >= 0 && size_t(debugElement) < data.elements.size() && debugFile) {
        if (std::FILE* f = std::fopen(debugFile, "w+")) {
            const TClassicLocale numbers;
            std::fputs("Frequency \t S11_re   \t\t S11_im\n", f);
            const std::vector<double>& p = data.elements[size_t(debugElement)].points;
            for (int l = 0; l < M; ++l)
                std::fprintf(f, "%e \t %e \t %e\n", grid[size_t(l)] * 1e9, p[2 * size_t(l)],
                             p[2 * size_t(l) + 1]);
            std::fclose(f);
        }
    }
    return 0;
}

// Takes f in GHz and covers four ranges in turn: below the first point, beyond the last with a
// continued grid form, at or beyond the last without one, and between two points. Their order
// matters, as the last case needs a point on either side.
void sparamValueAt(const SparamData& data, int i, int j, double f, double& re, double& im)
{
    const std::vector<double>& p = data.at(i, j).points;
    const std::vector<double>& x = data.freq;
    const int F = data.pointCount;
    if (f < x[0]) {
        sparamBelowFirst(data, i, j, f, re, im);
        return;
    }
    const bool grid = sparamHasGridForm(data);
    // The continuation is looked up in the upper triangle, whichever way round i and j are given.
    // With gridSteps 1000 and gridExtra 200, 1.01 times fmax is position 1010, while 1.05 times
    // fmax is held at 1020.
    if (grid && f > x[size_t(F) - 1] && data.at(std::min(i, j), std::max(i, j)).continuedBy > 0) {
        // the grid form's own continuation, over the first tenth of its points beyond fmax (where
        // their fall to 0 has not begun), then held
        const double position = std::min(f / x[size_t(F) - 1] * data.gridSteps, data.gridSteps + 0.1 * data.gridExtra);
        sparamGridValue(data, i, j, position, re, im);
        return;
    }
    // Exactly at the last point the stored value is returned. A single point is held for all
    // frequencies above it, having no slope to follow.
    if (f >= x[size_t(F) - 1]) {
        std::complex<double> v(p[2 * size_t(F) - 2], p[2 * size_t(F) - 1]);
        if (F > 1 && f > x[size_t(F) - 1]) {
            // magnitude and unwrapped phase along the last two points', the magnitude within 0
            // and max(1, its last)
            const std::complex<double> a(p[2 * size_t(F) - 4], p[2 * size_t(F) - 3]);
            // t counts steps of the last interval beyond the end. Magnitudes 0.8 and 0.7 give 0.4
            // at t = 3 and 0 from t = 7 on; the lower bound also matters because std::polar is
            // undefined for a negative magnitude.
            const double t = (f - x[size_t(F) - 1]) / (x[size_t(F) - 1] - x[size_t(F) - 2]);
            const double ma = std::abs(a), mb = std::abs(v), pa = std::arg(a);
            // The shorter way round is taken: phases of 3.0 and then -3.0 differ by -6.0, which
            // becomes a turn of about +0.283, and the phase goes on in that direction.
            const double turn = std::remainder(std::arg(v) - pa, 2.0 * M_PI);
            v = std::polar(std::min(std::max(1.0, mb), std::max(0.0, mb + t * (mb - ma))), pa + turn + t * turn);
        }
        re = v.real();
        im = v.imag();
        return;
    }
    // f lies below the last point here, so k + 1 exists and w runs from 0 up to, but not
    // including, 1.
    const size_t k = bracket(x, f);
    const double w = (f - x[k]) / (x[k + 1] - x[k]);
    // A position in the grid form counts points: halfway between points 4 and 5 is 4.5.
    if (grid)
        sparamGridValue(data, i, j, double(k) + w, re, im);
    else
        sparamBetween(data, i, j, k, w, f, re, im);
}

} // namespace ORV
