// A cross-section solved through the solver interface, as the driver and the engine call it, with
// a stand-in for the static solver (it records the calls and keeps the session and conductor
// copies as the static solver does). Used by the tests and the benchmark.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace femtest {

using namespace ORV;

constexpr double kC0 = 299792458.0;

// Solver table entry that returns preset codes and counts calls. It keeps one session for its own
// lifetime, while the conductor copies it makes belong to the global data root, which frees them.
class StaticStandIn : public TFSvrBase {
public:
    ~StaticStandIn() override { std::free(mSession); }
    int32_t Start(StaticSession** slot, const char*) override
    {
        ++starts;
        mSession = static_cast<StaticSession*>(std::calloc(1, sizeof(StaticSession)));
        *slot = mSession;
        // The session is published even when startCode is non-zero, so a failing start still
        // leaves a pointer in the slot.
        return startCode;
    }
    int32_t Release(StaticSession*) override { return 0; }
    int32_t SetSettings(FSvrSettings* s) override
    {
        // The name is read from the global data root during the call, not from the argument,
        // because the finite solver changes it again before its own SetSettings returns.
        solverNameSeen = sFSvrDat && sFSvrDat->settings ? sFSvrDat->settings->solver : "";
        (void)s;
        return settingsCode;
    }
    int32_t SetStack(const FSvrStack*) override { return 0; }
    int32_t AddConductor(const FSvrConductor* c) override
    {
        // Counted before the refusal, so a conductor turned down through addCode is included.
        ++conductors;
        if (addCode != 0) return addCode;
        auto* copy = static_cast<FSvrConductor*>(std::calloc(1, sizeof(FSvrConductor)));
        fsvrCopyConductor(c, copy);
        auto* link = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
        link->cond = copy;
        // Walking to the last link appends the copy, so the list keeps the order in which
        // conductors were handed over.
        FSvrCondLink** tail = &sFSvrDat->conductors;
        while (*tail) tail = &(*tail)->next;
        *tail = link;
        return 0;
    }
    int32_t Relay(intptr_t, intptr_t, intptr_t) override { return 0; }
    int32_t Solve(FSvrRlgc*, int32_t) override { return 0; }

    int starts = 0, conductors = 0;
    int32_t startCode = 0, settingsCode = 0, addCode = 0;
    std::string solverNameSeen;

private:
    StaticSession* mSession = nullptr;
};

struct Layer {
    double h, er, tand;
};

struct Trace {
    double x1, z1, w, t;
    int signal;  // 0: RETURN
    // Both are in input units. A negative tw also makes topWidth 0 in the record, whatever the
    // shape name.
    double tw = -1.0, to = 0.0;  // tw < 0: rectangle
    // When set, it replaces the name otherwise chosen from tw.
    const char* shape = nullptr;
};

struct Section {
    double unit = 1e-3;  // metres per input unit
    std::vector<Layer> layers;  // lowest first
    bool top = false, back = true;
    std::vector<Trace> traces;
};

// One solve: data root, settings, the two solvers in the solver table. The destructor tears down.
class FemRun {
public:
    // Points the global data root and both solver table slots at this object, so tests work with
    // one run at a time. A second run takes the globals over from the first.
    explicit FemRun(const Section& s) : mSection(s)
    {
        root = static_cast<FSvrData*>(std::calloc(1, sizeof(FSvrData)));
        root->settings = static_cast<FSvrSettings*>(std::calloc(1, sizeof(FSvrSettings)));
        fsvrInitSettings(root->settings);
        root->flags = 3;
        root->unitFactor = s.unit;
        sFSvrDat = root;
        SolverTable[FSVR_STATIC_SOLVER] = &standIn;
        SolverTable[FSVR_FINITE_SOLVER] = &fem;
        ActiveSolverIndex = FSVR_FINITE_SOLVER;
    }
    ~FemRun()
    {
        // Release comes first, while the data root and both table entries still exist. The static
        // session outlives this body: standIn frees it when the members are destroyed, after fem.
        fem.Release(root->session);
        SolverTable[FSVR_STATIC_SOLVER] = nullptr;
        SolverTable[FSVR_FINITE_SOLVER] = nullptr;
        fsvrFreeConductorList(root->conductors);
        std::free(root->settings);
        std::free(root);
        sFSvrDat = nullptr;
        fsvrFreeRlgc(result);
    }

    // Start, SetSettings, SetStack, AddConductor as the driver calls them; the first non-zero code.
    int32_t Hand(double erScale = -1.0)
    {
        StaticSession* session = nullptr;
        int32_t code = fem.Start(&session, "ses");
        if (code == 0) code = fem.SetSettings(root->settings);
        // The temporary stack record is freed at the end of this statement, so the pointer is
        // valid only during the call.
        if (code == 0) code = fem.SetStack(Stack(erScale).get());
        int signals = 0;
        for (std::size_t i = 0; code == 0 && i < mSection.traces.size(); ++i) {
            const Trace& t = mSection.traces[i];
            FSvrConductor c{};
            std::snprintf(c.shape, sizeof c.shape, "%s",
                          t.shape ? t.shape : (t.tw < 0 ? "RECTANGLE" : "TRAPEZOIDAL"));
            // Signals are numbered from 1 in trace order and returns get 0, while index counts all
            // traces from 0. Traces signal, return, signal give 1, 0, 2 with indices 0, 1, 2.
            c.signal = static_cast<int16_t>(t.signal ? ++signals : 0);
            c.index = static_cast<int32_t>(i);
            c.sigma = 5.8e7;
            c.x1 = t.x1 * mSection.unit;
            c.z1 = t.z1 * mSection.unit;
            c.width = t.w * mSection.unit;
            c.thickness = t.t * mSection.unit;
            c.topWidth = (t.tw < 0 ? 0.0 : t.tw) * mSection.unit;
            c.topOffset = t.to * mSection.unit;
            code = fem.AddConductor(&c);
        }
        // Solve sizes the result record from this count, so Hand has to run before it.
        lines = signals;
        return code;
    }

    // A solve into a fresh result record (output form 3 by default).
    int32_t Solve(int32_t form = FSVR_FORM_TABLE)
    {
        fsvrFreeRlgc(result);
        result = nullptr;
        // The order is at least 1, so a record is still requested when the section has no signal.
        fsvrNewRlgc(std::max(lines, 1), &result);
        return fem.Solve(result, form);
    }

    // The same cross-section in vacuum (the engine's third solve), C into vacuum.
    int32_t SolveVacuum(std::vector<double>& vacuum)
    {
        int32_t code = fem.SetStack(Stack(0.0).get());
        if (code != 0) return code;
        root->flags = 1;
        code = Solve();
        root->flags = 0;
        vacuum = C();
        return code;
    }

    std::vector<double> C() const { return Matrix(result ? result->C : nullptr); }
    std::vector<double> G() const { return Matrix(result ? result->G : nullptr); }

    // The stack record in metres; erScale 0 gives the vacuum stack.
    struct StackDeleter {
        void operator()(FSvrStack* s) const { fsvrFreeStack(s); }
    };
    // Only an erScale of exactly 0 has an effect: it sets every er to 1 and keeps the loss
    // tangents. Any other value leaves the permittivities as given.
    std::unique_ptr<FSvrStack, StackDeleter> Stack(double erScale) const
    {
        auto* st = static_cast<FSvrStack*>(std::calloc(1, sizeof(FSvrStack)));
        st->layerCount = static_cast<int16_t>(mSection.layers.size());
        // One spare element keeps the allocation non-empty for a section without layers.
        st->layers = static_cast<FSvrLayer*>(std::calloc(mSection.layers.size() + 1, sizeof(FSvrLayer)));
        for (std::size_t i = 0; i < mSection.layers.size(); ++i) {
            st->layers[i].thickness = mSection.layers[i].h * mSection.unit;
            st->layers[i].er = erScale == 0.0 ? 1.0 : mSection.layers[i].er;
            st->layers[i].tand = mSection.layers[i].tand;
        }
        if (mSection.top) {
            st->top = static_cast<FSvrPlane*>(std::calloc(1, sizeof(FSvrPlane)));
            // Plane thickness is already in metres and is not multiplied by unit.
            st->top->thickness = 35e-6;
        }
        if (mSection.back) {
            st->back = static_cast<FSvrPlane*>(std::calloc(1, sizeof(FSvrPlane)));
            st->back->thickness = 35e-6;
        }
        return std::unique_ptr<FSvrStack, StackDeleter>(st);
    }

    FSvrData* root = nullptr;
    StaticStandIn standIn;
    TFSvrFinite fem;
    FSvrRlgc* result = nullptr;
    int lines = 0;

private:
    // Flattens row by row into n * n values, with entry (i, j) at i * n + j. Null rows give an
    // empty vector, so callers must have a result before they index it.
    std::vector<double> Matrix(double** rows) const
    {
        std::vector<double> m;
        if (!rows) return m;
        for (int i = 0; i < result->n; ++i)
            for (int j = 0; j < result->n; ++j) m.push_back(rows[i][j]);
        return m;
    }
    Section mSection;
};

}  // namespace femtest
