// The static solver's filament model: the conductor records of cells built from an extraction
// job, the filaments' numbering and the state of the mesh system.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/static/FSvrCSym.h"
#include "fsvr/static/FSvrFilamentCell.h"
#include "fsvr/static/FSvrInductJob.h"

namespace ORV {

// The geometry of a filament as the kernel sees it (bit patterns of centre, width, height): equal
// keys give equal kernel values.
struct FilamentKey {
    uint64_t bits[4];
    bool operator==(const FilamentKey& o) const
    {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && bits[3] == o.bits[3];
    }
};

// One conductor group; null cells are plane slots not built yet.
struct InductConductor {
    int32_t first = 0;  // first filament number
    std::vector<FilamentCell*> cells;
};

// Counters of one sweep (for benchmarks and tests).
struct InductStats {
    int64_t kernelCalls = 0;  // kernel evaluations
    int64_t memoHits = 0;     // kernel values taken from the previous step
    int32_t maxFilaments = 0;
    int32_t solves = 0;
    int32_t factorisations = 0;
    int32_t reusedSystems = 0;  // assemblies skipped: the filaments were those of the last one
    int64_t iterations = 0;     // iterations of the refined systems' solves
};

// The model of one job: its planes and settings, its conductor records, the filaments of the
// present numbering and the mesh system of the present step.
struct InductModel {
    double freq = 0.0, length = 0.0, unit = 1.0;
    int32_t substratePresent = 0, backPresent = 0, topPresent = 0;
    double substrateThickness = 0.0, topThickness = 0.0, backThickness = 0.0, topHeight = 0.0;
    double topSigma = 0.0, backSigma = 0.0, substrateSigma = 0.0;
    int32_t layerMode = 1;
    std::vector<InductConductor> conductors;
    int32_t planeSlotStart = 0;  // first plane slot of the last record (its cell count when none)
    double residError = 0.001, regridThresh = 0.008, regridFrac = 0.12;
    int32_t filamentCount = 0;
    int32_t maxRegrid = 7;
    int32_t precond = 2;
    CSymMatrix mesh{};       // D^T Z D, order filamentCount - layerMode, until factored
    CSymMatrix currents{};   // conductor current matrix Y, order conductors - layerMode
    std::vector<double> resultR;  // packed like currents: ohms
    std::vector<double> resultL;  // henry
    CVector selfZ{};         // R_k + j omega L_kk per filament
    // The factor of the mesh matrix, once made for the present one.
    CSymFactor factor;
    bool factored = false;
    // Filament order of the last numbering, and its block starts.
    std::vector<FilamentCell*> leaves;
    std::vector<uint8_t> blockStart;
    // Kernel values of the present and the last assembly (packed over the filaments), and the
    // filaments of the last one.
    std::vector<double> kernel, previousKernel;
    std::vector<FilamentKey> previousKeys;
    std::vector<uint8_t> previousBlocks;
    int32_t threads = 0;
    bool memo = true;
    int32_t maxFilaments = 0;
    bool refineAll = false;  // every record refines in every excitation
    InductStats stats;

    InductModel() = default;
    InductModel(const InductModel&) = delete;
    InductModel& operator=(const InductModel&) = delete;
    ~InductModel();
};

// Builds the model from the job: 0; -2 planes in partial mode; -1 loop mode without any return
// path (nothing is built then).
int32_t fsvrBuildModel(const InductJob& job, InductModel* model);
// Numbers the filaments: first filament of each record, the filament order and block starts.
void fsvrNumberFilaments(InductModel* model);

}  // namespace ORV
