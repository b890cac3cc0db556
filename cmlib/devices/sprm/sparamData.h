// Network data of an S-parameter block: read from a CITIfile or a Touchstone file through the
// wfm readers, checked, made reciprocal, optionally resampled, and turned into impulse responses.
// Frequencies in GHz, times in ns, arrays from 0.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace ORV {

struct SparamElement {
    std::vector<double> points;   // 2F values: real and imaginary part of S_ij at freq[k]
    std::vector<double> impulse;  // N weights: h[t] applies to the incident wave t intervals back
    double refZ = 50.0;           // reference impedance of port i (row i), ohm
    double delay = 0.0;           // bulk delay taken out of the points while interpolating, ns
    // Off the grid form: per interval k (F - 1 of them, from the first measured point on) the delay
    // taken out of points k and k + 1 instead (sparamBulkDelays); empty: delay everywhere.
    std::vector<double> between;
    // Data on a grid from 0 Hz (sparamBuildGrid), upper triangle only: the data's own response
    // over their window 1 / df, 2 (K + Q) samples at 1 / (2 (fmax + Q df)) (the inverse
    // transform of the K + 1 points and Q points that continue them smoothly to 0 beyond fmax);
    // the samples from split on are its times before 0 (split - 2 (K + Q) .. -1 samples). shift:
    // the part of an impulse interval by which the transient delays the weights (0 <= shift <
    // the interval, ns).
    std::vector<double> response;
    int split = 0;
    int continuedBy = 0;  // what continues the points: 0 the line, else the prediction's order
    double shift = 0.0;
};

struct SparamData {
    std::string name;
    int portCount = 0;        // n
    int pointCount = 0;       // F
    int fftLength = 0;        // L = 2N, set with the impulse responses
    std::vector<double> freq; // F frequencies, GHz, strictly ascending
    double timeStep = 0.0;    // impulse interval, ns
    std::vector<SparamElement> elements;  // n x n, row-major
    int measuredFrom = 0;     // the first point read from the file; those before it extrapolated
    int gridSteps = 0;        // K when the points are k fmax / K, k = 0 .. K (sparamBuildGrid), else 0
    int gridExtra = 0;        // Q, the points that continue the grid form's response beyond fmax
    double gain = 0.0;        // largest singular value of S over the points read (sparamRead)
    double gainFreq = 0.0;    // where it is, GHz
    double weightScale = 1.0; // the factor sparamLimitGain put on every weight when out of rounds
    // The weights' gain that factor brought down and where it was (GHz), and the largest change it
    // made to an entry's level (the sum of its weights), of entry (levelRow, levelColumn) from 1.
    double scaledGain = 0.0, scaledAt = 0.0;
    double levelChange = 0.0;
    int levelRow = 0, levelColumn = 0;

    SparamElement& at(int i, int j) { return elements[size_t(i) * size_t(portCount) + size_t(j)]; }
    const SparamElement& at(int i, int j) const
    {
        return elements[size_t(i) * size_t(portCount) + size_t(j)];
    }
    double re(int i, int j, int k) const { return at(i, j).points[2 * size_t(k)]; }
    double im(int i, int j, int k) const { return at(i, j).points[2 * size_t(k) + 1]; }
};

// Something the device reports as a warning after a successful load (text: the whole message).
struct SparamNotice {
    enum {
        REF_REPLACED = 4007,
        NOT_RECIPROCAL = 4008,
        WINDOW_SHORT = 4009,
        NOT_PASSIVE = 4010,
        POINTS_ADDED = 4011,
        ZERO_HZ_GUESS = 4012,
        SETTING = 4013,
        GRID_FALLBACK = 4014,
        LEVELS_SCALED = 4015,
    };
    int code;
    int a, b;     // port (REF_REPLACED); row and column from 1 (NOT_RECIPROCAL, WINDOW_SHORT)
    double value; // the impedance replaced, the largest |S_ij - S_ji|, the step in GHz, the gain
    std::string text;
};

// Largest |S| of any entry a file may hold (an amplifier's gain of 120 dB); beyond it the file
// is refused.
constexpr double SPARAM_MAX_ENTRY = 1e6;

// Most points a resampled grid has (20 per GHz up to 819.2 GHz), and most points of all its
// entries together (16384 for a 2-port, 4096 for a 4-port, 1024 for an 8-port).
constexpr int SPARAM_MAX_RESAMPLED_POINTS = 1 << 14;
constexpr int SPARAM_MAX_RESAMPLED_VALUES = 1 << 16;

// Largest change of an entry's level (the sum of its weights) by the gain limit that passes
// without a warning: 0.05 mV of a 1 V step through 50 ohm.
constexpr double SPARAM_LEVEL_TOLERANCE = 1e-4;

// Largest |S_ij - S_ji| over the data that passes without a warning: vector network analysers
// show passive, reciprocal parts' halves up to 0.014 to 0.04 apart.
constexpr double SPARAM_RECIPROCITY_TOLERANCE = 0.05;

// Resampling modes ("NG_SPARAM_INTERP").
enum { SPARAM_INTERP_NONE = 0, SPARAM_INTERP_AUTO = 1, SPARAM_INTERP_LOG = 2 };

// Reads path: a CITIfile when the lower-cased path holds ".citi", else a Touchstone file. Both
// give S-parameters only (real/imaginary CITIfile data with every S[i,j] block; Touchstone S
// data), at least one point, ascending non-negative frequencies and finite values. Reference
// impedances of a CITIfile outside [1, 200) ohm, and of a Touchstone file at or below 0, become
// 50 ohm with a notice. The lower triangle is replaced by the upper one (a notice when they
// differ by more than the tolerance), and the data carried to 50 ohm (sparamChooseReference).
// Data without a 0 Hz point are extended to it (sparamExtendToDc), the elements' bulk delays are
// set (sparamBulkDelays), the grid form built (sparamBuildGrid), and a notice tells when the
// data's step is too coarse for their responses (sparamWindowCheck, then sparamTailCheck). Data
// whose gain exceeds 1 by more than a thousandth give a NOT_PASSIVE notice. 0, or 4003 with the
// cause in cause (the reader's refusal without the path it begins with, or the block's own: a
// missing file, data that are not S-parameters, an entry beyond SPARAM_MAX_ENTRY, frequencies that
// do not rise).
int sparamRead(const std::string& path, SparamData& data, std::vector<SparamNotice>& notices,
               std::string* cause = nullptr);

// The data as they are in the references to (ohm per port, power waves) from their ports' refZ,
// into points (n x n, row-major, the upper triangle serving both halves); false where I - R S is
// singular or a value not finite or beyond SPARAM_MAX_ENTRY.
bool sparamRenormalised(const SparamData& data, const std::vector<double>& to,
                        std::vector<std::vector<double>>& points);
// Carries the data to 50 ohm at every port (refZ 50), unless their reflections (the energy of the
// diagonal over the points) are smaller in the file's own references or they cannot be carried:
// the block's convolution is exact where each entry is one path, which the network is in the
// reference it is matched to. Whether the data were carried.
bool sparamChooseReference(SparamData& data);

// The most points a resampled grid of these data may have.
int sparamMostResampledPoints(const SparamData& data);

// Resamples onto 20 points per GHz of the highest frequency when that gives more points than
// the data have: clamped cubic splines over frequency evaluated at the new grid (linear for
// mode 1 on an even grid, geometric otherwise, from the first frequency above 0 Hz with a 0 Hz
// point kept; mode 1 leaves an irregular grid as it is). With debugElement >= 0 the new points of that element (row-major)
// go to debugFile. A new grid gets its grid form again (sparamBuildGrid). Returns 0, or the
// points the grid would need when that is more than sparamMostResampledPoints (the data then
// stay as read).
int sparamResample(SparamData& data, int mode, int debugElement = -1,
                   const char* debugFile = "interp.dat");

// Impulse responses of every element (h_ji a copy of h_ij, j > i) on N = max(4096,
// 2^ceil(log2 max(F, 20 fmax, 2K))) samples of 1 / (2 fmax). Data in the grid form: the
// elements' own responses under the raised cosine of roll-off 0.95, or rho when filterGiven
// ("NG_SPARAM_FILTER" set). Other data: the points interpolated as sparamValueAt gives them on
// the uniform grid of N bins, under the roll-off rho. 0; 4003 without points or for a band below
// 0.5 Hz; 4005 when N would exceed 2^20.
int sparamToImpulse(SparamData& data, double rho, bool filterGiven = false);

// Largest singular value of S over the data points (the upper triangle serving both halves), and
// of the impulse weights' response (each element's shift applied) over the band 0 .. fmax (-1
// without memory; perBin receives it at each bin 0 .. N); of one row-major n x n matrix.
double sparamDataGain(const SparamData& data, int* at = nullptr);  // at: the point of the largest
double sparamWeightGain(const SparamData& data, std::vector<double>* perBin = nullptr);
double sparamMatrixGain(const std::complex<double>* S, int n);
// Brings the weights' gain within bound (1 + SPARAM_GAIN_SLACK) at each bin, or, where those
// rounds stall and the data's own interpolation (sparamInterpolationGains: what AC gives between
// the points, whose window cuts the responses) exceeds bound by more than
// SPARAM_INTERPOLATION_FLOOR, from the given weights again with each bin where it exceeds bound
// within that gain up to SPARAM_INTERPOLATION_SLACK above bound: bins above their bound scaled
// down to it, the weights that moved before time 0
// folded back (their sums kept), at most maxRounds times (and at most 2^25 / ((N + 1) n^3) times,
// 8 at least, ending early when eight rounds bring the excess down by less than a thousandth);
// then, when still above, the least blend h'[t] = (1 - a) h[t] + a h[t - 1] of every weight that
// brings each bin within it (a gain from 1 at DC to 1 - 2a at the band edge, which keeps the
// levels) or, where no blend does (an excess at or near DC), every weight scaled into the bounds
// (the factor into weightScale, the largest change of an entry's level into levelChange). The
// rounds taken (0: already within), or -1 when the rounds did not reach the bounds, or without
// memory. Upper triangle only (j >= i).
constexpr double SPARAM_GAIN_SLACK = 1e-6;
// The AC error a window's cut of the responses may leave between the points that passes without a
// warning (sparamWindowCheck): as much gain between the points is the data's own.
constexpr double SPARAM_INTERPOLATION_SLACK = 2e-3;
// Below it an interpolation's excess over the data's gain is the transform's rounding (lumped
// elements on grids of 10 MHz to 1 GHz: 4.5e-5 at most), not a window's cut (a lossless 100 ohm
// line every 100 MHz: 1.1e-3; resonators ringing past the window: 0.07 and more).
constexpr double SPARAM_INTERPOLATION_FLOOR = 1e-4;
int sparamLimitGain(SparamData& data, double bound, int maxRounds);
// The data's own interpolation at the impulse grid's bins k fmax / N, k = 0 .. N, of element
// (i, j): in the grid form its response's transform, otherwise the points interpolated as
// sparamImpulseSpectrum gives them (no taper); and the gain of the matrix of every element's
// there, per bin. False without memory or FFTW plan.
bool sparamInterpolatedBins(const SparamData& data, int i, int j, int N, std::vector<std::complex<double>>& bins);
bool sparamInterpolationGains(const SparamData& data, int N, std::vector<double>& gains);
// A LEVELS_SCALED notice naming the file, the gain the weights reached and where, the factor and
// the entry whose level moved most, when sparamLimitGain moved a level by more than
// SPARAM_LEVEL_TOLERANCE; false then.
bool sparamLevelCheck(const SparamData& data, std::vector<SparamNotice>& notices, const std::string& path);

// The window, uniform grid and band-edge value the impulse step uses for element (i, j): the
// spectrum pairs 0 .. N (real, imaginary interleaved, 2N + 2 values).
void sparamImpulseSpectrum(const SparamData& data, int i, int j, int N, double rho,
                           bool bandEdgeKept, std::vector<double>& pairs);
// Whether the data's real and imaginary parts show no sign change (the band-edge pair keeps the
// real part of the last point then).
bool sparamNoSignChange(const SparamData& data);

// Below the first point, data that do not start at 0 Hz are carried to it: each element's magnitude
// and unwrapped phase continue along the line through its first two points (its first value alone
// for one point), the magnitude held within 0 and max(1, |S| at the first point), and the value at
// 0 Hz is the real part. When the points lie on a uniform grid whose first point is a whole number
// m of steps from 0 Hz, m at most max(16, F / 5), the m points below it are added (0 Hz and those
// between), otherwise the 0 Hz point alone. Each element's 0 Hz value may be off by what the rule
// leaves at the first point carried down from the next two, grown by m (m + 1) / 2. For m of 1 to
// 4 (and second) each element's added points get a second estimate (sparamLateFit on the data so
// extended), taken when the late window is dead, its 0 Hz value lies more than 1e-3 (what moves a
// 1 V step through 50 ohm by 0.5 mV) but at most three times the rule's own error from the one
// carried down, and it is less uncertain than that error. A file whose 0 Hz values may move such a
// step by more than 0.5 mV (two estimates further apart, or, where the second is not taken, the
// uncertainty the carrying adds to the data's own: their noise, told from a shape by how the
// misses change from point to point, and the shape's error, from the misses beyond their noise or
// a fit of the first magnitudes) gets one ZERO_HZ_GUESS notice naming the entry that may move it
// most (both values, the points added);
// points added besides 0 Hz otherwise give a POINTS_ADDED notice.
// The added points stay within max(1, the data's gain): at 0 Hz the reflections (the diagonal) are
// scaled first, by the largest common factor that brings the matrix within it, the through paths
// kept; only when no factor does, the modes (eigenvalues) beyond it are brought to it and the
// others kept; between 0 Hz and the first point the matrix is scaled. measuredFrom counts the
// points added.
void sparamExtendToDc(SparamData& data, const std::string& path = std::string(),
                      std::vector<SparamNotice>* notices = nullptr, bool second = true);
// The value that rule gives element (i, j) at f GHz (0 <= f), before any scaling.
std::complex<double> sparamExtrapolated(const SparamData& data, int i, int j, double f);

// The grid form: when the points lie at k fmax / K for k = 0 .. K (every one within a thousandth of
// a step), K >= SPARAM_MIN_GRID_STEPS and 2K <= 2^20, each element's response over the data's
// window 1 / df: the inverse transform of its K + 1 points (the imaginary part at 0 Hz, which that
// cannot hold, left out) and of Q = max(16, K) points beyond fmax that continue them (of a straight
// line in magnitude and unwrapped phase and linear predictions of orders 1, 2, 4 and 8, the one
// that best predicts the data's last points from those before them, its magnitudes within max(1,
// the data's largest) and within what the data show near the top: continuation()) under a smooth
// fall to 0, on 2 (K + Q) samples of 1 / (2 (fmax + Q df)). The
// window is one period of the response: split where its envelope is least in the window's last
// eighth (at least its last 24 samples; the latest such sample), the samples from there on are its
// times before 0. An element whose own delay (the linear part of its unwrapped phase) lies between
// impulse samples and whose response, advanced by that part of an interval, gathers into fewer
// samples (and none at time 0), keeps that part as its shift. Sets gridSteps and gridExtra (0 for
// other data, which keep the interpolation with bulk delays). Returns whether the data have the
// grid form; when its memory or transform cannot be had, a GRID_FALLBACK notice says so.
constexpr int SPARAM_MIN_GRID_STEPS = 16;
bool sparamBuildGrid(SparamData& data, const std::string& path = std::string(),
                     std::vector<SparamNotice>* notices = nullptr);

// The inverse transform of element (i, j)'s K + 1 points on 2K samples of 1 / (2 fmax) from time
// 0, advanced by shift (ns), under a raised cosine over the band's top max(1 - rho, width / K)
// (none for rho < 0); the imaginary parts at 0 Hz and fmax left out. False without memory or
// FFTW plan.
bool sparamGridResponse(const SparamData& data, int i, int j, double shift, double rho, double width,
                        std::vector<double>& response);

// Whether the data have the grid form (sparamBuildGrid ran on these points and found it).
inline bool sparamHasGridForm(const SparamData& data)
{
    return data.gridSteps > 0 && data.gridSteps == data.pointCount - 1;
}

// The element's own delay: the linear part of its unwrapped phase over the points, least squares
// weighted by |S|^2, at least 0 (0 when the points do not fix it); energy, when given, receives
// the weights' sum.
double sparamOwnDelay(const SparamData& data, int i, int j, double* energy = nullptr);

// The index m of the first point when the points lie at (m + k) df, k = 0 .. F - 1 (every one
// within a thousandth of a step; at least two points), else -1.
int sparamGridStart(const SparamData& data);

// Of data on a uniform grid from 0 Hz (K >= 16) whose first `missing` points were carried down:
// the values of element (i, j) at those points (0 Hz real) that leave its response (as the grid
// form makes it) without a response in the late part of its window (from 0.55 of it to its times
// before 0), least squares; dead tells whether that part then is (the path's response arriving
// before it, at most a thousandth of the response's largest sample left there) and, for more than
// the 0 Hz point, whether the changes explain it (leave at most a tenth of its RMS); uncertain how
// far the 0 Hz value may be off: three standard deviations of what the rest, as noise, moves it
// by, or what a tail of that part's own leaves on it (1.5 times how far the 0 Hz values of its two
// halves lie apart beyond a measurement's noise), HUGE_VAL when the halves are too short. False
// when the response cannot be made or that part is too short.
bool sparamLateFit(const SparamData& data, int i, int j, int missing, std::vector<std::complex<double>>& values,
                   bool& dead, double& uncertain);

// S_ij of data in the grid form at the grid position p (frequency p fmax / K, 0 <= p <= K): the
// transform of its response with its times before 0, the imaginary part at 0 Hz given back over
// the first step.
void sparamGridValue(const SparamData& data, int i, int j, double position, double& re, double& im);

// Sets each element's bulk delay a_i + a_j from delays a of the ports: those closest (least
// squares weighted by the elements' energy) to the elements' own delays, the linear part of their
// unwrapped phase (least squares weighted by |S|^2, at least 0). Interpolation between points
// takes it out of both points (S e^{j 2 pi f delay}) and puts it back at the new frequency, so
// that a delayed response whose phase turns far between points keeps its magnitude; delays of
// that form keep the gain of S, so the data's gain still bounds the values between points. Then
// sparamIntervalDelays (whose delays may not: the gain limit holds what they add).
void sparamBulkDelays(SparamData& data);

// Data off a uniform grid from 0 Hz with at least four measured points: each element's delay per
// interval between two measured points, the one within half a turn per step of its bulk delay
// that leaves the four points about the interval least curved (the least sum of squared second
// divided differences), where linear interpolation follows them best: a reflection whose phase
// turns at its own rate, not its ports'. Cleared for other data.
void sparamIntervalDelays(SparamData& data);

// S_ij at f GHz between points k and k + 1, w = (f - f_k) / (f_k+1 - f_k): linear with the
// interval's delay (or the bulk delay) taken out; below a first point above 0 Hz (data not
// extended by sparamExtendToDc) linear from the value sparamExtendToDc gives at 0 Hz to the first
// point.
void sparamBetween(const SparamData& data, int i, int j, size_t k, double w, double f, double& re,
                   double& im);
void sparamBelowFirst(const SparamData& data, int i, int j, double f, double& re, double& im);

// Whether the window 1 / df of the data's step df (the median of the measured points' steps)
// holds the responses. Data in the grid form first: an element whose response holds more energy
// before time 0 than its mirror after it (by 1e-4 of the largest element's energy), centred
// before a quarter of the impulse interval ahead of 0 (the centre of its energy within 4 samples
// of 0, or else of that excess: an echo ahead of a response at 0), holds an echo from beyond the
// window (or is not causal). Then each through path (i < j) whose ports both reflect: its echo,
// rho_i rho_j |S_ij|^2 of the path (RMS values over the measured points), more than 1 % of it,
// arrives after three times its delay (in the grid form the time of its response's largest
// sample, otherwise its own delay), which must lie within the window's first three quarters.
// Then the band on a grid of that step (linear between the points, the points themselves on a
// uniform grid), from 0 Hz under half a Hann window mirrored about 0 Hz for data measured from
// within 1.5 steps of it (their value at 0 Hz included), else from the first measured point under
// a Hann window, is transformed into the window: a causal response that dies out within the
// window leaves the window's last quarter quiet (short of the 16 samples before its end where a
// response at time 0 spreads), while one that outlasts the window, or whose tail wraps round,
// does not. No element may hold more than 0.1 % of the largest element's energy there (a noise
// floor stays below that). False with a WINDOW_SHORT notice (the first element that fails, the
// step, the time of the energy or the echo and the step that would hold it: a window of that
// time / 0.75) otherwise; the last part unchecked when the band holds fewer than 64 steps or the
// grid times the elements would exceed 2^25 bins.
bool sparamWindowCheck(const SparamData& data, std::vector<SparamNotice>& notices,
                       const std::string& path = std::string());

// Data in the grid form: whether each element's response has died out where its window is split.
// One that still falls steadily there (three means of 9 samples before the split of one sign,
// each at most 0.8 of the one before, the two falls within a factor 2) has its tail beyond
// the split, extrapolated, read as times before 0; more than 1e-3 of a step (which AC between
// the points and the transient's levels are then off by about twice and once) gives a
// WINDOW_SHORT notice (the element with the most, the time constant, the step that leaves 5e-4)
// and false.
bool sparamTailCheck(const SparamData& data, std::vector<SparamNotice>& notices,
                     const std::string& path = std::string());

// S_ij at f GHz for the AC analysis. In the grid form sparamGridValue (at the points, the data;
// above fmax its continuation where a prediction continues it (one that predicts the last points
// better than the line), up to a tenth of its Q points beyond and held from there; other
// elements follow the line below); otherwise linear between the
// data points (sparamBetween) and above the last point its
// magnitude and unwrapped phase along the line through the last two points (the magnitude within
// 0 and max(1, |S| at the last point)); sparamAdmittanceAC holds the matrix above the points
// within max(1, the data's gain); below a first point above 0 Hz as sparamBelowFirst.
void sparamValueAt(const SparamData& data, int i, int j, double f, double& re, double& im);

} // namespace ORV
