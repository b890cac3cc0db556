/*
 * Runs a field solve from input text to model. The constructor makes both solvers, the data root
 * and a run folder and publishes them in the process-wide SolverTable and sFSvrDat, so a second
 * driver is refused meanwhile. SolveFile reads the input and, if asked, checks its digest;
 * ReadInput makes solver lines of it, ParseAndSolve fills and checks the records, hands them over
 * and runs the solve, and FormatModel or WriteModelFile turns mRoot->fsvrRes into a model. The
 * first step to fail ends the chain. The destructor releases everything through TearDown.
 */
#include "fsvr/driver/TORVFSvr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "foundation/Digest.h"
#include "foundation/FileUtil.h"
#include "foundation/Settings.h"
#include "foundation/StrUtil.h"
#include "foundation/TextLines.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/GeomList.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/core/TFSvrMemMgr.h"
#include "fsvr/driver/FSvrEntry.h"
#include "fsvr/driver/FSvrHandOver.h"
#include "fsvr/driver/FSvrInputFile.h"
#include "fsvr/driver/FSvrRunFolder.h"
#include "fsvr/engine/FSvrEngineRun.h"
#include "fsvr/input/FSvrInput.h"
#include "fsvr/input/FSvrKeywords.h"
#include "fsvr/stackup/TStackup.h"
#include "fsvr/writers/FSvrModelWriters.h"

namespace ORV {

namespace {

const char* const kBanner = "**********************************************************\n";

bool finite(double v) { return std::isfinite(v); }

// Needs a stack that is not null. A missing plane counts as finite; layers are read up to
// layerCount.
bool finiteStack(const FSvrStack* s)
{
    for (const FSvrPlane* p : {s->top, s->substrate, s->back})
        if (p && !(finite(p->thickness) && finite(p->sigma))) return false;
    for (int16_t k = 0; k < s->layerCount; ++k) {
        const FSvrLayer& l = s->layers[k];
        if (!(finite(l.thickness) && finite(l.er) && finite(l.sigma) && finite(l.tand))) return false;
    }
    return true;
}

bool finiteConductor(const FSvrConductor* c)
{
    for (double v : {c->sigma, c->x1, c->y1, c->z1, c->width, c->thickness, c->topWidth,
                     c->topOffset, c->yExtent})
        if (!finite(v)) return false;
    return true;
}

// The code's name, and the static solver's error text when it gave one, which tells the cause.
int32_t failed(int32_t code)
{
    fsvrMessage("%s", fsvrErrorName(code));
    const StaticSession* session = sFSvrDat ? sFSvrDat->session : nullptr;
    // The precision limits the print to the array's size, so a message that fills it without a
    // terminating null is not read past its end.
    if (session && session->status == -1 && session->message[0] != '\0')
        fsvrMessage("Cause: %.*s\n", static_cast<int>(sizeof session->message), session->message);
    return code;
}

// Whether the text's first line holds a stamp (32 upper-case hexadecimal digits in a row),
// whether or not it matches the other lines.
bool hasStamp(const std::string& text)
{
    // Length of the unbroken run so far. Another character, a lower-case "a" to "f" included, sets
    // it back to 0, so 31 digits, a blank and one more digit are no stamp.
    std::size_t run = 0;
    for (std::size_t k = 0; k < text.size() && text[k] != '\n'; ++k) {
        const char c = text[k];
        run = ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) ? run + 1 : 0;
        if (run == 32) return true;
    }
    return false;
}

// Names the first entry of the result that is not a finite number; false when there is one.
bool finiteResult(const FSvrResult* result)
{
    for (int32_t k = 0; k < result->count; ++k) {
        const FSvrRlgc* p = result->points[k];
        if (!p) continue;
        const struct {
            char name;
            double** rows;
        } matrices[] = {{'R', p->R}, {'L', p->L}, {'G', p->G}, {'C', p->C}};
        // Missing matrices and rows are passed over like missing points. The message counts rows
        // and columns from 1, so R[0][1] is named R(1,2).
        for (const auto& m : matrices)
            for (int32_t i = 0; m.rows && i < p->n; ++i)
                for (int32_t j = 0; m.rows[i] && j < p->n; ++j)
                    if (!std::isfinite(m.rows[i][j])) {
                        fsvrMessage("\nThe solve gave %c(%d,%d) = %g at %g Hz, not a finite number: no "
                                    "model is made\n",
                                    m.name, static_cast<int>(i + 1), static_cast<int>(j + 1),
                                    m.rows[i][j], result->freqs[k]);
                        return false;
                    }
    }
    return true;
}

}  // namespace

TORVFSvr::TORVFSvr()
{
    InitFsvKeywords();
    // A failed setup is kept as a code, not thrown; SolveFile then skips the solve and reports it.
    mSetupCode = InitSolverData();
}

TORVFSvr::~TORVFSvr() { TearDown(); }

int32_t TORVFSvr::InitSolverData()
{
    try {
        // Returns before anything is made or entered, so the running solve's root and solver table
        // stay as they are.
        if (sFSvrDat) {
            fsvrMessage("A field solve is already running; solves come one at a time\n");
            return FSvrCode::SOLVER_INCONSISTENT;
        }
        FSvrSolverMaker makeStatic = fsvrSolverMaker(FSVR_STATIC_SOLVER);
        FSvrSolverMaker makeFinite = fsvrSolverMaker(FSVR_FINITE_SOLVER);
        if (!makeStatic || !makeFinite) {
            fsvrMessage("The field solver is built without its %s solver\n",
                        makeStatic ? "finite-element" : "static");
            return FSvrCode::SOLVER_INCONSISTENT;
        }
        mStatic = makeStatic();
        mFinite = makeFinite();
        SolverTable[FSVR_STATIC_SOLVER] = mStatic;
        SolverTable[FSVR_FINITE_SOLVER] = mFinite;
        mRoot = static_cast<FSvrData*>(std::calloc(1, sizeof(FSvrData)));
        mStack = static_cast<FSvrStack*>(std::calloc(1, sizeof(FSvrStack)));
        auto* settings = static_cast<FSvrSettings*>(std::calloc(1, sizeof(FSvrSettings)));
        auto* result = static_cast<FSvrResult*>(std::calloc(1, sizeof(FSvrResult)));
        // TearDown frees the settings and the result through the root, so without a root they must
        // be freed here.
        if (mRoot) {
            mRoot->settings = settings;
            mRoot->fsvrRes = result;
        } else {
            std::free(settings);
            std::free(result);
        }
        // Tested together, after each pointer has been stored where TearDown finds it, so a
        // partial set is still released.
        if (!mStatic || !mFinite || !mRoot || !mStack || !settings || !result)
            return fsvrAllocFailure();
        fsvrInitSettings(settings);
        mRoot->flags = FSVR_FLAG_RESTART_NUMBERING | FSVR_FLAG_BUILD_LISTS;
        // The root only borrows the stack; TearDown frees it through mStack.
        mRoot->stackIn = mStack;
        const std::string folder = fsvrMakeRunFolder();
        if (folder.empty()) {
            fsvrMessage("Cannot make a run folder under the temporary folder\n");
            return FSvrCode::FOPEN_ERR;
        }
        mRoot->runFolder = static_cast<char*>(std::malloc(folder.size() + 1));
        if (!mRoot->runFolder) {
            // The root does not hold the folder's name yet, so TearDown could not remove it.
            fsvrRemoveRunFolder(folder);
            return fsvrAllocFailure();
        }
        std::memcpy(mRoot->runFolder, folder.c_str(), folder.size() + 1);
        // Published only once the root is complete, but before Start. TearDown goes by this cell:
        // it releases the session and the finite-element solver only if the cell holds this root.
        sFSvrDat = mRoot;
        ActiveSolverIndex = FSVR_FINITE_SOLVER;
        return mFinite->Start(&mRoot->session, "ses");
    } catch (...) {
        return fsvrAllocFailure();
    }
}

// The order matters: first the session, while the solvers and the root still stand, then what the
// root owns with its run folder, then the input records, and the solver objects last.
void TORVFSvr::TearDown()
{
    // Only a data root this solve published is released from the process-wide cell.
    if (mRoot && sFSvrDat == mRoot) {
        if (mRoot->session) {
            // The results are freed while the session is still there, before the static solver's
            // Release gets it.
            fsvrFreeResult(mRoot->session);
            if (mStatic) mStatic->Release(mRoot->session);
            mRoot->session = nullptr;
        }
        if (mFinite) mFinite->Release(nullptr);
    }
    if (mRoot) {
        std::free(mRoot->settings);
        std::free(mRoot->slabIds);
        std::free(mRoot->condGeomIds);
        fsvrFreeStack(mRoot->stackUm);
        fsvrFreeConductorList(mRoot->conductors);
        // Clears what the result holds before the struct itself is freed; the other way round
        // would read freed memory.
        if (mRoot->fsvrRes) fsvrClearResult(mRoot->fsvrRes);
        std::free(mRoot->fsvrRes);
        if (mRoot->runFolder) {
            // It is enough that the variable exists: an empty value keeps the files too.
            if (std::getenv("ORV_KEEP_TEMPORARY_FILES"))
                fsvrMessage("Run files kept in %s\n", mRoot->runFolder);
            else
                fsvrRemoveRunFolder(mRoot->runFolder);
            std::free(mRoot->runFolder);
        }
        if (sFSvrDat == mRoot) sFSvrDat = nullptr;
        std::free(mRoot);
        mRoot = nullptr;
    }
    fsvrFreeStack(mStack);
    mStack = nullptr;
    for (FSvrConductor* c : mConductors) fsvrFreeConductor(c);
    mConductors.clear();
    // Only slots holding this driver's solvers are emptied, so a driver refused during another's
    // solve leaves that one's entries in place. It comes before the deletes so that the table
    // keeps no dangling pointer.
    for (TFSvrBase*& slot : SolverTable)
        if (slot == mStatic || slot == mFinite) slot = nullptr;
    delete mStatic;
    delete mFinite;
    mStatic = mFinite = nullptr;
}

bool TORVFSvr::ReadInput(const TFSvrInputFile& input, int32_t form, std::vector<std::string>& lines)
{
    lines.clear();
    const std::string& path = input.Path();
    if (fsvrIsStackupPath(path)) {
        TStackup stackup(path, input.Text());
        // A table model also needs the dispersion check to pass. When either call fails, lines
        // already written are thrown away and the stack-up's own error is shown, with its line if
        // it has one.
        if (stackup.WriteSolverInput(lines) && (form != FSVR_FORM_TABLE || stackup.CheckDispersion()))
            return true;
        lines.clear();
        if (stackup.ErrorLine() > 0)
            fsvrMessage("\nStack-up %s, line %ld: %s\n", path.c_str(), stackup.ErrorLine(), stackup.Error().c_str());
        else
            fsvrMessage("\nStack-up %s: %s\n", path.c_str(), stackup.Error().c_str());
        return false;
    }
    // The lines as a line reader splits the text (the one after the last line feed too), trimmed.
    gSplitLines(input.Text(), lines, true);
    for (std::string& line : lines) strTrim(line);
    return true;
}

// Hands over the settings first, then the stack, then the conductors in input order; the first
// refusal ends it and its code is the result.
int32_t TORVFSvr::HandOver()
{
    FSvrSettings* settings = mRoot->settings;
    TFSvrBase* active = SolverTable[ActiveSolverIndex];
    if (!active) return FSvrCode::SOLVER_INCONSISTENT;
    if (int32_t code = active->SetSettings(settings)) {
        fsvrMessage("\nThe solver refuses the settings\n");
        return code;
    }
    // With another mode the stack stays here, while the conductors below still pass through
    // fsvrAddConductor, which settles their names and shapes and goes no further.
    if (settings->mode == 0 || settings->mode == 1) {
        if (int32_t code = fsvrSetStack(mStack)) {
            fsvrMessage("\nThe solver refuses the stack\n");
            return code;
        }
    }
    for (FSvrConductor* c : mConductors) {
        if (int32_t code = fsvrAddConductor(c)) {
            fsvrMessage("\nThe solver refuses conductor %d\n", static_cast<int>(c->index + 1));
            return code;
        }
    }
    return 0;
}

// Returns 0 when the solve ran, else the code that failed has already named. The result is not
// returned: SolveFile takes it from mRoot->fsvrRes.
int32_t TORVFSvr::ParseAndSolve(const std::vector<std::string>& lines, int32_t form)
{
    if (mSetupCode) return failed(mSetupCode);
    FSvrInputOrigins origins;
    FSvrInputRecords records{mRoot, mRoot->settings, mStack, &mConductors, &origins};
    fsvrApplyInput(lines, records);
    // Must be read before the next line overwrites it with the caller's form. A negative value is
    // reported only further down, after the geometry errors.
    const bool knownOutput = mRoot->settings->outputForm >= 0;
    mRoot->settings->outputForm = form;
    // The root starts zeroed, so the factor is 0 until it is set. Written as a negation, the test
    // stops a NaN as well.
    if (!(mRoot->unitFactor > 0.0)) {
        fsvrMessage("\nInput error: no LINEARUNITS section before the geometry\n");
        return failed(FSvrCode::GEOMETRY_ERR);
    }
    // Infinities and NaN are stopped here, before HandOver passes the records to a solver.
    bool finiteValues = finiteStack(mStack);
    for (const FSvrConductor* c : mConductors) finiteValues = finiteValues && finiteConductor(c);
    if (!finiteValues) {
        fsvrMessage("\nInput error: a length or material value is out of range\n");
        return failed(FSvrCode::GEOMETRY_ERR);
    }
    // No ANALYSIS section, or an Output kind other than TAB and RLC, asks for no known output
    // (where the input gives one, the caller's form applies).
    if (!fsvrHasSection(lines, FSVR_SEC_ANALYSIS)) {
        fsvrMessage("\nInput error: no ANALYSIS section\n");
        return failed(FSvrCode::UNKNOWN_OUTREQCODE);
    }
    if (!knownOutput) return failed(FSvrCode::UNKNOWN_OUTREQCODE);
    fsvrCheckInput(records);
    if (int32_t code = HandOver()) return failed(code);
    if (int32_t code = fsvrPrepareRun()) return failed(code);
    return 0;
}

bool TORVFSvr::FormatModel(const FSvrResult* result, const char* modelName, int32_t form,
                           std::string& text) const
{
    text.clear();
    if (!result || !result->points || !result->freqs) return false;
    if (!finiteResult(result)) return false;
    const FSvrSettings* settings = mRoot ? mRoot->settings : nullptr;
    // Only a null modelName falls back to the settings' name; an empty one is used as it is.
    const char* name = modelName ? modelName : settings ? settings->modelName : "";
    if (form == FSVR_FORM_RLGC) {
        // The RLGC model is made from points 0 and 1 and the first frequency alone; with five
        // points the last three do not enter it.
        if (result->count < 2) {
            fsvrMessage("\nAn RLGC model needs two frequency points, the result has %d\n",
                        static_cast<int>(result->count));
            return false;
        }
        return fsvrWriteRlgcModel(text, result->freqs[0], result->points[0], result->points[1], name);
    }
    if (form == FSVR_FORM_TABLE)
        return fsvrWriteTableModel(text, result->count, result->points, result->freqs, name,
                                   settings && settings->zeroDcConductance > 0);
    return false;
}

bool TORVFSvr::WriteModelFile(const FSvrResult* result, const char* modelName, int32_t form,
                              const std::string& path) const
{
    std::string text;
    // The whole text is made before the file is touched, so a result that gives no model leaves an
    // existing file alone.
    if (!FormatModel(result, modelName, form, text)) return false;
    const bool written = gReplaceFile(path, [&text](const std::string& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk may show only now; the state is therefore
        // tested after it.
        out.close();
        return !out.fail();
    });
    if (!written) fsvrMessage("\nCannot write the model file %s\n", path.c_str());
    return written;
}

void TORVFSvr::SetSingleFrequency(double f)
{
    if (!mRoot || !mRoot->settings) return;
    FSvrSettings* s = mRoot->settings;
    // A value above 0 makes a one-point linear sweep: 1e9 gives start and stop 1e9. Otherwise, NaN
    // included, only the point count changes, to -1.
    if (f > 0.0) {
        s->points = 1;
        s->fStart = s->fStop = f;
        fsvrCopyText(s->sweepScale, "LIN", "sweep scale");
    } else {
        s->points = -1;
    }
}

bool TORVFSvr::SolveFile(TFSvrInputFile& input, int32_t form, const char* modelName,
                         const std::string& outputPath, std::string& model)
{
    model.clear();
    const std::string& path = input.Path();
    fsvrMessage("%s", kBanner);
    if (!input.Read()) {
        fsvrMessage("  Orvane Quandor: %s cannot be read (%s). Abort!\n", path.c_str(),
                    input.CannotRead().c_str());
        fsvrMessage("%s", kBanner);
        return false;
    }
    // Tests the text as Read left it, without a byte-order mark and before any parsing. hasStamp
    // only picks the message; the input is refused either way.
    if (mCheckInput && !gCheckTextDigest(input.Text(), gDigestMarker())) {
        if (hasStamp(input.Text()))
            fsvrMessage("  Orvane Quandor: %s is tampered. Abort!\n", path.c_str());
        else
            fsvrMessage("  Orvane Quandor: %s carries no stamp on its first line. Abort!\n", path.c_str());
        fsvrMessage("%s", kBanner);
        return false;
    }
    // No line feed here: "OK." or "FAILED." may follow on the same line, which is why the later
    // messages start with one. failureOf looks for this head and its dots.
    fsvrMessage("  Orvane Quandor solving: %s...", path.c_str());
    bool ok = false;
    gGuarded([&] {
        std::vector<std::string> lines;
        try {
            // Each step runs only if the ones before it succeeded. With an output path the model
            // goes to the file and the model argument stays empty.
            ok = mSetupCode == 0 && ReadInput(input, form, lines) && ParseAndSolve(lines, form) == 0 &&
                 (outputPath.empty() ? FormatModel(mRoot->fsvrRes, modelName, form, model)
                                     : WriteModelFile(mRoot->fsvrRes, modelName, form, outputPath));
        } catch (const FSvrInputError& e) {
            // A stack-up's own entries are checked as it loads: its solver input's lines are
            // the template's.
            fsvrMessage("\nInput error: %s%s, %s\n",
                        fsvrIsStackupPath(path) ? "the solver input made from " : "", path.c_str(),
                        e.what());
            ok = false;
        }
        // A failed setup stopped the chain at its first test without a word, so its code is named
        // here.
        if (mSetupCode) failed(mSetupCode);
    }, nullptr, [&](const TCaught& caught) {
        fsvrMessage("\n%s\n", fsvrCaughtText(caught).c_str());
        ok = false;
    });
    fsvrMessage("%s", ok ? "OK.\n" : "FAILED.\n");
    fsvrMessage("%s", kBanner);
    return ok;
}

}  // namespace ORV
