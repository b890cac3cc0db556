// Switching coefficients Ku(t), Kd(t) of a buffer: the coefficients that make the modelled pin
// current equal the current the test fixture (or the ramp's load) draws at the measured voltage.

#include "cmlib/devices/ibis/ibisBuffer.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/interp/newtonSolve.h"
#include "cmlib/math/cmMatrix.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ORV {

namespace {

// Longer transitions would need coefficient grids of more than 50,001 points.
constexpr double kLongestTransition = 1e-6;

// Working data for one direction of one buffer, passed as the untyped data pointer to the Newton
// callbacks. rampWaveform or prepareWaveforms fills wave and duration, then solveCoefficients
// turns them into the Ku and Kd tables. The ramp and a single measured waveform use wave[0] only.
// The wave tables live for one direction: ibisWaveFit frees them after each pass, failed or not.
struct ibisFitContext {
    ibisBuffer* buffer;
    int rising;
    int pullupDrive;  // the level search drives with the pull-up (else the pull-down)
    double vFix;      // the ramp load's far end
    double rLoad;     // the ramp load
    interpTable* wave[2];
    double duration;
};

bool given(const double* v) { return v && !cmNotGiven(*v); }
double valueOr(const double* v, double fallback) { return given(v) ? *v : fallback; }

double table(interpTable* t, double x) { return t ? interpTableValue(t, x) : 0.0; }
double slope(interpTable* t, double x) { return t ? interpTableSlope(t, x) : 0.0; }

// Sum of the currents leaving the pin at voltage V: both clamps, one driver at full strength and
// the ramp load. It is zero at the settled voltage, which is what level searches for.
double fitResidual(void* data, double V, double* f)
{
    auto* fc = static_cast<ibisFitContext*>(data);
    ibisBuffer* b = fc->buffer;
    double F = table(b->powerClamp, b->Vpc - V) + table(b->gndClamp, V - b->Vgc);
    F += fc->pullupDrive ? table(b->pullup, b->Vpu - V) : table(b->pulldown, V - b->Vpd);
    F += (V - fc->vFix) / fc->rLoad;
    f[0] = F;
    return F;
}

// Must stay the exact derivative of fitResidual: the pull-up and power clamp slopes are negated
// because their tables are read at a supply minus V.
void fitDerivative(void* data, double V, double** jac)
{
    auto* fc = static_cast<ibisFitContext*>(data);
    ibisBuffer* b = fc->buffer;
    double d = -slope(b->powerClamp, b->Vpc - V) + slope(b->gndClamp, V - b->Vgc);
    d += fc->pullupDrive ? -slope(b->pullup, b->Vpu - V) : slope(b->pulldown, V - b->Vpd);
    jac[0][0] = d + 1.0 / fc->rLoad;
}

// The settled pin voltage against the ramp load; on failure the start moves by 0.1 V (towards
// the load when away is false), at most 50 tries; then the last start is used.
double level(ibisFitContext* fc, solverWorkspace* ws, double start, bool away)
{
    newtonProblem p{fc, fitResidual, fitDerivative};
    for (int tries = 0; tries < 50; ++tries) {
        // Solving on a copy keeps a diverged iterate out of start, so the next try moves 0.1 V
        // from the last start and not from the failed result.
        double x = start;
        if (newtonSolve(&x, ws, &p) == 0 && std::isfinite(x))
            return x;
        const double toward = start > fc->vFix ? -0.1 : 0.1;
        start += away ? -toward : toward;
    }
    return start;
}

// Builds a synthetic waveform in wave[0] for a buffer without measured ones: picks the load,
// solves the two settled levels, then joins them by a straight middle with a parabola at each end.
// Returns nonzero when the ramp data is missing or the duration is not finite.
int rampWaveform(ibisFitContext* fc, solverWorkspace* ws)
{
    ibisBuffer* b = fc->buffer;
    ibisCornerView* v = b->view;
    const int type = b->modelType;
    if (b->ecl)
        fc->vFix = b->Vpu - 2.0;
    else if (type >= IBIS_OUTPUT && type <= IBIS_3STATE)
        fc->vFix = fc->rising ? 0.0 : b->Vpu;
    else if (type >= IBIS_OPEN_DRAIN && type <= IBIS_IO_OPEN_SINK)
        fc->vFix = b->Vpu;
    else
        fc->vFix = 0.0;
    fc->rLoad = given(v->rampLoad) && *v->rampLoad > 0.0 ? *v->rampLoad : 50.0;

    // The final level is held by the driver being switched on, the initial one by the other, so
    // pullupDrive must be set before each call to level.
    fc->pullupDrive = fc->rising;
    const double vFinal = level(fc, ws, fc->rising ? b->Vpu : b->Vpd, false);
    fc->pullupDrive = !fc->rising;
    const double vInitial = level(fc, ws, fc->vFix, true);

    const double* dv = fc->rising ? v->riseDv : v->fallDv;
    const double* dt = fc->rising ? v->riseDt : v->fallDt;
    if (!given(dv) || !given(dt) || *dv == 0.0) {
        cmReport(nullptr, CM_FATAL, 0, nullptr,
                 (std::string("model ") + b->modelName + " has no [Ramp] " +
                  (fc->rising ? "dV/dt_r" : "dV/dt_f") + " for its synthetic waveform.")
                     .c_str());
        return 1;
    }
    const double S = vFinal - vInitial;
    // T is the time of the middle 90% of the swing at the ramp's slope; each 5% end takes T/18. A
    // swing of 2 V with dV 1.2 and dt 0.4 ns gives T = 0.6 ns and D = 0.667 ns, the time of the
    // full swing at that slope.
    const double T = std::fabs(*dt / *dv * 0.9 * (fc->rising ? S : -S));
    const double m = T / 18.0;
    const double D = std::max(T + 2.0 * m, 1e-12);
    if (!std::isfinite(D))
        return 1;
    // One point per 0.5 ps, from 2 up to the 100 that tau and volt can hold: D = 10 ps gives 20
    // points.
    const int N = std::max(2, int(std::min(std::ceil(D * 2e12), 100.0)));
    const double Va = vInitial + 0.05 * S, Vb = vFinal - 0.05 * S;
    double tau[100], volt[100];
    for (int k = 0; k < N; ++k) {
        const double t = k * D / N;
        tau[k] = t;
        if (m <= 0.0)
            volt[k] = k == 0 ? vInitial : vFinal;
        else if (t <= m)
            volt[k] = vInitial + (Va - vInitial) * (t / m) * (t / m);
        else if (t > m + T)
            volt[k] = vFinal + (Vb - vFinal) * ((t - D) / m) * ((t - D) / m);
        else
            volt[k] = Va + (t - m) * (Vb - Va) / T;
    }
    // The loop stops one spacing short of D, so its last point is moved to the end, on the settled
    // level.
    tau[N - 1] = D;
    volt[N - 1] = vFinal;
    fc->duration = D;
    return interpTableBuild(&fc->wave[0], tau, volt, N, INTERP_PWL, ws);
}

// Copies the measured rows into wave tables, with time counted from the earliest first row so that
// two waveforms stay aligned, and cuts them where both have settled. Fails if a waveform in use
// has fewer than two rows.
int prepareWaveforms(ibisFitContext* fc, solverWorkspace* ws, int usage)
{
    ibisBuffer* b = fc->buffer;
    ibisWaveView** views = fc->rising ? b->view->rise : b->view->fall;
    const int count = usage == 2 ? 2 : 1;
    for (int k = 0; k < count; ++k)
        if (!views[k] || views[k]->rows.count < 2)
            return 1;
    double tFirst = *views[0]->rows.x[0];
    if (count == 2)
        tFirst = std::min(tFirst, *views[1]->rows.x[0]);
    double tSettle = 0.0;
    for (int k = 0; k < count; ++k) {
        const ibisColumn& c = views[k]->rows;
        const double g = *c.y[c.count - 1], h = *c.y[0];
        const double tol = 0.001 * std::fabs(g - h);
        // Searches back from the end for the last row off the final value by more than 0.1% of the
        // swing; the row after it is settled. For 0, 1, 2.9, 3, 3 the tolerance is 0.003 and the
        // fourth row's time is taken.
        for (int i = c.count - 2; i >= 0; --i)
            if (std::fabs(*c.y[i] - g) > tol) {
                tSettle = std::max(tSettle, *c.x[i + 1]);
                break;
            }
    }
    for (int k = 0; k < count; ++k) {
        const ibisColumn& c = views[k]->rows;
        int n = 0;
        while (n < c.count && *c.x[n] < tSettle)
            ++n;
        n = std::min(c.count, std::max(n + 1, 2));
        std::vector<double> t(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            t[size_t(i)] = *c.x[i] - tFirst;
            y[size_t(i)] = *c.y[i];
        }
        if (interpTableBuild(&fc->wave[k], t.data(), y.data(), n, INTERP_PWL, ws) != 0)
            return 1;
    }
    fc->duration = std::max(tSettle - tFirst, 1e-12);
    return 0;
}

// Elements of one test fixture, its constants for the fixed time step, and the previous values
// that the backward differences need.
struct TFixture {
    double vFixture, R, L, C, Rdut, Ldut, Cdut, a, b, gamma;
    double x1, x2, v1, I1, Vdie1;
};

double limited(double d) { return std::fabs(d) < 1e-15 ? (d < 0.0 ? -1e-15 : 1e-15) : d; }

// Finds Ku and Kd on a time grid. Each waveform gives one equation A*ku + B*kd = C per grid time,
// from the die voltage and current its fixture implies. Two waveforms determine both unknowns;
// with one, ku + kd = 1 is assumed. usage is lowered from 2 to 1 if the two equations turn out
// dependent.
int solveCoefficients(ibisFitContext* fc, solverWorkspace** wsSlot, double*** temp, int* tempCols, int& usage)
{
    ibisBuffer* b = fc->buffer;
    const double D = fc->duration;
    if (!(D > 0.0 && D <= kLongestTransition)) {
        char text[64];
        const TClassicLocale numbers;
        std::snprintf(text, sizeof text, "%g", D);
        cmReport(nullptr, CM_FATAL, 0, nullptr,
                 (std::string("model ") + b->modelName + ": a " + (fc->rising ? "rising" : "falling") +
                  " transition of " + text + " s (from its " +
                  (usage == 0 ? "[Ramp]" : fc->rising ? "[Rising Waveform]" : "[Falling Waveform]") +
                  ") cannot be fitted (longest 1e-06 s).")
                     .c_str());
        return 1;
    }
    double dt = 0.0;
    const int N = ibisCoefficientGrid(D, &dt);
    if (!*wsSlot || (*wsSlot)->capacity < N) {
        solverWorkspaceManage(wsSlot, N, WS_VECTORS);
        solverWorkspaceManage(wsSlot, 1, WS_MATRIX);
    }
    if (!*temp || *tempCols < N) {
        if (*temp)
            matFree(5, temp);
        matAlloc(5, N, temp);
        *tempCols = N;
    }
    solverWorkspace* ws = *wsSlot;
    if (!ws || ws->capacity < N || !*temp)
        return 1;
    double** rows = *temp;
    const double cComp = valueOr(b->view->C_comp, 0.0);
    ibisWaveView** views = fc->rising ? b->view->rise : b->view->fall;
    const int count = usage == 2 ? 2 : 1;
    TFixture f[2] = {};
    for (int k = 0; k < count; ++k) {
        TFixture& x = f[k];
        if (usage == 0) {
            x.vFixture = fc->vFix;
            x.R = fc->rLoad;
        } else {
            const ibisWaveView* w = views[k];
            x.vFixture = valueOr(w->V_fixture, 0.0);
            x.R = valueOr(w->R_fixture, 1e-15);
            x.L = valueOr(w->L_fixture, 0.0);
            x.C = valueOr(w->C_fixture, 0.0);
            x.Rdut = valueOr(w->R_dut, 0.0);
            x.Ldut = valueOr(w->L_dut, 0.0);
            x.Cdut = valueOr(w->C_dut, 0.0);
        }
        x.a = std::fabs(x.R) > 1e-15 ? x.L / (x.R * dt) : 0.0;
        x.b = x.C * x.L / (dt * dt);
        x.gamma = 1.0 / (1.0 + x.a + x.b);
        const double v = interpTableValue(fc->wave[k], 0.0);
        // The history starts in steady state, so at the first grid time the differences vanish and
        // no false capacitor current appears.
        x.x1 = x.x2 = x.v1 = v;
        x.I1 = (v - x.vFixture) / x.R;
        x.Vdie1 = v + x.I1 * x.Rdut;
    }
    double* A[2] = {ws->vectors[0], ws->vectors[1]};
    double* B[2] = {ws->vectors[2], ws->vectors[3]};
    double* C[2] = {ws->vectors[4], ws->vectors[5]};
    for (int j = 0; j < N; ++j) {
        const double t = std::min(j * dt, D);
        rows[2][j] = t;
        for (int k = 0; k < count; ++k) {
            TFixture& x = f[k];
            const double v = interpTableValue(fc->wave[k], t);
            double I, Vdie;
            if (usage == 0) {
                I = (v - x.vFixture) / x.R;
                Vdie = v;
            } else {
                const double node = ((2.0 * x.x1 - x.x2) * x.b + x.a * x.x1 + v) * x.gamma;
                I = (node - x.vFixture) / x.R + x.C * (node - x.x1) / dt + x.Cdut * (v - x.v1) / dt;
                Vdie = v + x.Rdut * I + x.Ldut * (I - x.I1) / dt;
                x.x2 = x.x1;
                x.x1 = node;
            }
            // The pull currents are negated because they move to the left side of the pin's
            // current balance; the fixture, C_comp and clamp currents stay in C.
            A[k][j] = -table(b->pullup, b->Vpu - Vdie);
            B[k][j] = -table(b->pulldown, Vdie - b->Vpd);
            C[k][j] = I + cComp * (Vdie - x.Vdie1) / dt + table(b->powerClamp, b->Vpc - Vdie) +
                      table(b->gndClamp, Vdie - b->Vgc);
            x.v1 = v;
            x.I1 = I;
            x.Vdie1 = Vdie;
        }
    }
    double* ku = rows[0];
    double* kd = rows[1];
    // The end points are fixed to fully off and fully on, not solved; the loops below skip them.
    ku[0] = fc->rising ? 0.0 : 1.0;
    kd[0] = fc->rising ? 1.0 : 0.0;
    ku[N - 1] = fc->rising ? 1.0 : 0.0;
    kd[N - 1] = fc->rising ? 0.0 : 1.0;
    if (count == 2) {
        for (int j = 1; j < N - 1 && usage == 2; ++j) {
            // Cramer's rule: A = 2, 1, B = 1, 3 and C = 1, 1.5 give det = -5, ku = 0.3 and kd =
            // 0.4. A determinant near zero ends the loop.
            const double det = B[0][j] * A[1][j] - B[1][j] * A[0][j];
            if (std::fabs(det) < 1e-15)
                usage = 1;
            else {
                ku[j] = (B[0][j] * C[1][j] - B[1][j] * C[0][j]) / det;
                kd[j] = (A[1][j] * C[0][j] - A[0][j] * C[1][j]) / det;
            }
        }
    }
    // Not an else: usage may just have dropped to 1, and then all interior points are refitted
    // from the first waveform, overwriting those already solved.
    if (usage != 2) {
        for (int j = 1; j < N - 1; ++j) {
            const double a = A[0][j], bb = B[0][j], c = C[0][j];
            const bool after = rows[2][j] >= D;
            if (fc->rising) {
                // Putting kd = 1 - ku into the equation gives this quotient: a = 4, bb = -2 and c
                // = 1 give ku = 0.5. Once the time reaches D, only the side switched on is left to
                // carry c.
                ku[j] = after ? c / limited(a) : (c - bb) / limited(a - bb);
                kd[j] = after ? 0.0 : 1.0 - ku[j];
            } else {
                kd[j] = after ? c / limited(bb) : (c - a) / limited(bb - a);
                ku[j] = after ? 0.0 : 1.0 - kd[j];
            }
        }
    }
    double* tKeep = ws->vectors[6];
    double* kKeep = ws->vectors[7];
    interpTable** kuSlot = fc->rising ? &b->riseKu : &b->fallKu;
    interpTable** kdSlot = fc->rising ? &b->riseKd : &b->fallKd;
    if (b->pullup) {
        const int n = ibisCompressCoefficients(rows[2], ku, N, tKeep, kKeep);
        if (interpTableBuild(kuSlot, tKeep, kKeep, n, INTERP_PWL, nullptr) != 0)
            return 1;
    }
    if (b->pulldown) {
        const int n = ibisCompressCoefficients(rows[2], kd, N, tKeep, kKeep);
        if (interpTableBuild(kdSlot, tKeep, kKeep, n, INTERP_PWL, nullptr) != 0)
            return 1;
    }
    return 0;
}

// Lowers the requested usage to what the data allows: 2 without a usable second waveform becomes
// 1, and a missing first waveform means 0, the ramp.
int normalUsage(int usage, ibisWaveView* const* views)
{
    if (usage == 0 || !views[0] || views[0]->rows.count < 2)
        return 0;
    return usage == 2 && views[1] && views[1]->rows.count >= 2 ? 2 : 1;
}

} // namespace

// The step is a hundredth of d, held between 5 and 20 ps. For d = 12 ps the step is 5 ps and the
// count 4: solveCoefficients caps the last time, giving 0, 5, 10 and 12 ps.
int ibisCoefficientGrid(double d, double* dt)
{
    const double step = std::min(std::max(d / 100.0, 5e-12), 2e-11);
    if (!(d > 0.0) || !std::isfinite(d) || d / step > 1e8) {
        if (dt)
            *dt = step;
        return 2;
    }
    int n = int(std::floor(d / step)) + 1;
    if (std::fabs(d - (n - 1) * step) > 1e-15)
        ++n;
    if (dt)
        *dt = step;
    return std::max(n, 2);
}

// Keeps the first and last points and those where the slope turns or differs by over 0.5% from
// that of the last kept segment. Times 0, 1, 2, 3 with values 0, 1, 2, 2 lose only the point at 1.
// The outputs need room for n values.
int ibisCompressCoefficients(const double* time, const double* k, int n, double* tOut, double* kOut)
{
    if (n <= 0)
        return 0;
    int kept = 0;
    tOut[kept] = time[0];
    kOut[kept++] = k[0];
    double ref = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double h = time[i + 1] - time[i];
        const double s = h > 0.0 ? (k[i + 1] - k[i]) / h : 0.0;
        if (i == 0) {
            ref = s;
            continue;
        }
        // A slope of the other sign is a change too (a peak of equal slopes).
        const bool turned = (s > 0.0 && ref < 0.0) || (s < 0.0 && ref > 0.0);
        if (turned || std::fabs(1.0 - std::fabs(s) / std::max(std::fabs(ref), 1e-15)) > 0.005) {
            tOut[kept] = time[i];
            kOut[kept++] = k[i];
            ref = s;
        }
    }
    if (n > 1 && time[n - 1] > tOut[kept - 1]) {
        tOut[kept] = time[n - 1];
        kOut[kept++] = k[n - 1];
    }
    return kept;
}

// Fits the rising, then the falling tables and stops at the first failure, so a failed call can
// leave the rising side filled. A child buffer first takes supplies and C_comp from its parent,
// which must therefore be set up before it.
int ibisWaveFit(ibisBuffer* b, solverWorkspace** ws, double*** temp, int* tempCols)
{
    ibisBuffer* p = b->parent;
    if (p && b->kind == IBIS_SCHEDULED) {
        b->Vpc = p->Vpc;
        b->Vgc = p->Vgc;
        b->powerClamp = p->powerClamp;
        b->gndClamp = p->gndClamp;
        b->view->C_comp = p->view->C_comp;
        b->view->powerClampReference = p->view->powerClampReference;
        b->view->gndClampReference = p->view->gndClampReference;
        b->view->iv->powerClamp = p->view->iv->powerClamp;
        b->view->iv->gndClamp = p->view->iv->gndClamp;
    } else if (p && b->kind == IBIS_SUBMODEL) {
        b->Vpu = p->Vpu;
        b->Vpd = p->Vpd;
        b->Vpc = p->Vpc;
        b->Vgc = p->Vgc;
        b->view->C_comp = p->view->C_comp;
        b->view->pullupReference = p->view->pullupReference;
        b->view->pulldownReference = p->view->pulldownReference;
        b->view->powerClampReference = p->view->powerClampReference;
        b->view->gndClampReference = p->view->gndClampReference;
        b->view->voltageRange = p->view->voltageRange;
    }
    b->riseUsage = normalUsage(b->riseUsage, b->view->rise);
    b->fallUsage = normalUsage(b->fallUsage, b->view->fall);
    if (ws && *ws && !(*ws)->matrix)
        solverWorkspaceManage(ws, 1, WS_MATRIX);
    int rc = 0;
    for (int rising = 1; rising >= 0 && rc == 0; --rising) {
        ibisFitContext fc{};
        fc.buffer = b;
        fc.rising = rising;
        fc.vFix = NOT_GIVEN;
        fc.rLoad = 50.0;
        // A reference, so a usage lowered by solveCoefficients stays in the buffer.
        int& usage = rising ? b->riseUsage : b->fallUsage;
        rc = usage == 0 ? rampWaveform(&fc, *ws) : prepareWaveforms(&fc, *ws, usage);
        if (rc == 0)
            rc = solveCoefficients(&fc, ws, temp, tempCols, usage);
        if (rc == 0)
            (rising ? b->riseDuration : b->fallDuration) = fc.duration;
        interpTableFree(&fc.wave[0]);
        interpTableFree(&fc.wave[1]);
    }
    // The clamp tables were borrowed from the parent for the fit only, so the pointers are dropped
    // here, on failure too.
    if (b->kind == IBIS_SCHEDULED) {
        b->powerClamp = nullptr;
        b->gndClamp = nullptr;
    }
    return rc;
}

} // namespace ORV
