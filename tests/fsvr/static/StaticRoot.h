// A data root with the static solver behind the solver interface, as the driver sets it up, and
// the cross-sections the tests share.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/GeomList.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/static/TFSvrStatic.h"

namespace orvtest {

// Owns sFSvrDat and one static solver for the life of a test.
class StaticRoot {
public:
    explicit StaticRoot(char layerMode = 'L')
    {
        root_ = static_cast<ORV::FSvrData*>(std::calloc(1, sizeof(ORV::FSvrData)));
        root_->flags = ORV::FSVR_FLAG_RESTART_NUMBERING | ORV::FSVR_FLAG_BUILD_LISTS;
        root_->settings = static_cast<ORV::FSvrSettings*>(std::calloc(1, sizeof(ORV::FSvrSettings)));
        ORV::fsvrInitSettings(root_->settings);
        previous_ = ORV::sFSvrDat;
        ORV::sFSvrDat = root_;
        solver_.Start(&root_->session, "ses");
        ORV::FSvrSettings in;
        ORV::fsvrInitSettings(&in);
        in.layerMode = layerMode;
        in.fStart = 1.0;
        in.fStop = 1e9;
        solver_.SetSettings(&in);
    }
    ~StaticRoot()
    {
        solver_.Release(root_->session);
        ORV::fsvrFreeConductorList(root_->conductors);
        ORV::fsvrFreeStack(root_->stackUm);
        std::free(root_->slabIds);
        std::free(root_->condGeomIds);
        std::free(root_->settings);
        std::free(root_);
        ORV::sFSvrDat = previous_;
    }
    StaticRoot(const StaticRoot&) = delete;
    StaticRoot& operator=(const StaticRoot&) = delete;

    ORV::TFSvrBase& solver() { return solver_; }
    ORV::FSvrData* root() { return root_; }
    ORV::StaticSession* session() { return root_->session; }
    ORV::FSvrSettings* settings() { return root_->settings; }

    // Adds a rectangle (micrometres) with the next index; signal 0 makes it a return conductor.
    int32_t Rect(double x1, double z1, double w, double t, int16_t signal, double sigma = 5.8e7,
                 const char* shape = "RECTANGLE")
    {
        ORV::FSvrConductor c{};
        std::strncpy(c.shape, shape, sizeof c.shape - 1);
        c.signal = signal;
        c.index = next_++;
        c.sigma = sigma;
        c.x1 = x1 * 1e-6;
        c.z1 = z1 * 1e-6;
        c.width = w * 1e-6;
        c.thickness = t * 1e-6;
        return solver_.AddConductor(&c);
    }

    // Sets the start frequency (Hz) the next Solve uses, as the engine does.
    void Frequency(double hz) { root_->settings->fStart = hz; }

    // R (ohm/cm) and L (nH/cm) of n lines at the present frequency by the solve's kind (0, or
    // FSVR_SOLVE_FIRST_SYSTEM); the code of Solve.
    int32_t Solve(int32_t n, std::vector<double>* r, std::vector<double>* l, int32_t kind = 0)
    {
        ORV::FSvrRlgc* rlgc = nullptr;
        ORV::fsvrNewRlgc(n, &rlgc);
        const int32_t code = solver_.Solve(rlgc, kind);
        r->assign(static_cast<std::size_t>(n) * n, 0.0);
        l->assign(static_cast<std::size_t>(n) * n, 0.0);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                (*r)[i * n + j] = rlgc->R[i][j];
                (*l)[i * n + j] = rlgc->L[i][j];
            }
        ORV::fsvrFreeRlgc(rlgc);
        return code;
    }

private:
    ORV::FSvrData* root_ = nullptr;
    ORV::FSvrData* previous_ = nullptr;
    ORV::TFSvrStatic solver_;
    int32_t next_ = 0;
};

}  // namespace orvtest
