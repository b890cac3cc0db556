// The driver of one field solve: it makes the two solvers and the records of the solve, reads a
// solver input or a ".fsv" stack-up, checks the input's digest stamp, parses and hands the records
// to the solvers, runs the engine, formats the model and tears everything down again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

class TFSvrBase;
class TFSvrInputFile;

class TORVFSvr {
public:
    // Fills the keyword tables and sets the solve up (InitSolverData); the input check is off.
    TORVFSvr();
    // Tears the solve down; afterwards the data root and the solver table are empty.
    virtual ~TORVFSvr();
    TORVFSvr(const TORVFSvr&) = delete;
    TORVFSvr& operator=(const TORVFSvr&) = delete;

    // Makes the two solvers (through their registered makers), the records with their defaults
    // and the solve's private run folder, publishes the data root, makes the finite-element
    // solver active and starts its run. 0, SOLVER_INCONSISTENT (a solver missing), MEMORY,
    // FOPEN_ERR (no run folder) or the run's code; the solve then fails.
    int32_t InitSolverData();

    // Prints the banner, reads the input (once, if it was not read before), checks the stamp of
    // its text (when the input check is on), takes the lines of its text (a path ending in ".fsv"
    // is a stack-up), parses, solves and formats the model of the given form (FSVR_FORM_RLGC or
    // FSVR_FORM_TABLE) into model. With a non-empty outputPath the model is written there
    // (replacing the file whole). True when the model was made (and written).
    bool SolveFile(TFSvrInputFile& input, int32_t form, const char* modelName,
                   const std::string& outputPath, std::string& model);
    // Applies the lines to the records, hands them to the solvers and runs the engine (the
    // settings' output form becomes form). 0 or the first failure's code (a message was printed).
    int32_t ParseAndSolve(const std::vector<std::string>& lines, int32_t form);
    // The model text of the result: form FSVR_FORM_RLGC from its first two points and first
    // frequency, FSVR_FORM_TABLE over every point. False for another form, a result of fewer
    // points, or records the writers refuse.
    bool FormatModel(const FSvrResult* result, const char* modelName, int32_t form,
                     std::string& text) const;
    // Writes the model text of the result to path, replacing the file whole; false on failure
    // (nothing is left behind).
    bool WriteModelFile(const FSvrResult* result, const char* modelName, int32_t form,
                        const std::string& path) const;
    // f > 0: one point at f, sweep scale "LIN"; otherwise the point count -1.
    void SetSingleFrequency(double f);

    void SetInputCheck(bool on) { mCheckInput = on; }
    bool InputCheck() const { return mCheckInput; }
    // The records of this solve (null when the set-up failed).
    FSvrData* Root() const { return mRoot; }
    FSvrStack* Stack() const { return mStack; }
    const std::vector<FSvrConductor*>& Conductors() const { return mConductors; }
    // The code of the set-up (0 when the solve can run).
    int32_t SetupCode() const { return mSetupCode; }

private:
    // The input's lines: a stack-up's solver input (for a table model form, its loss tangents
    // checked against the sweep's dielectric model first), or the file's trimmed lines.
    bool ReadInput(const TFSvrInputFile& input, int32_t form, std::vector<std::string>& lines);
    int32_t HandOver();
    void TearDown();

    FSvrData* mRoot = nullptr;
    FSvrStack* mStack = nullptr;
    std::vector<FSvrConductor*> mConductors;
    bool mCheckInput = false;
    int32_t mSetupCode = 0;
    TFSvrBase* mStatic = nullptr;
    TFSvrBase* mFinite = nullptr;
};

}  // namespace ORV
