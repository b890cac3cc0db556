#include "cmlib/runner/cmSpiceStream.h"

#include "cmlib/core/cmReport.h"
#include "cmlib/core/cmRunEnd.h"
#include "cmlib/runner/cmEmbeddedSpice.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <ngspice/sharedspice.h>

namespace ORV {

namespace {

typedef int (*InitSyncFn)(GetVSRCData*, GetISRCData*, GetSyncData*, int*, void*);
typedef int (*CircFn)(char**);
typedef NG_BOOL (*BkptFn)(double);

// The run being advanced: the simulator asks for the source's values only while a command of
// Advance runs, on the caller's thread.
cmSpiceStream* gActive = nullptr;
BkptFn gSetBreak = nullptr;

int sourceValue(double* value, double t, char* name, int ident, void* user)
{
    (void)ident;
    (void)user;
    *value = gActive && name && strcasecmp(name, "vinp") == 0 ? gActive->InputAt(t) : 0.0;
    return 0;
}

// A sample time and a time point of the simulator are one when they lie this close (the
// simulator lands on a breakpoint within a few rounding steps).
const double kSameTime = 1e-6;

// The raw file is emptied when this much of it has been read.
const int64_t kRawFileBound = int64_t(1) << 22;

// The last sample whose time lies at or before t (sample k sits at k * dt).
int64_t sampleAtOrBefore(double t, double dt) { return int64_t(std::floor(t / dt + kSameTime)); }

typedef pvector_info (*VecInfoFn)(char*);
typedef char* (*CurPlotFn)(void);

// The last value of a vector of the current plot.
bool lastValue(VecInfoFn info, const char* name, double& value)
{
    std::string n(name);
    pvector_info v = info ? info(&n[0]) : nullptr;
    if (!v || v->v_length <= 0 || !(v->v_realdata || v->v_compdata))
        return false;
    value = v->v_realdata ? v->v_realdata[v->v_length - 1] : v->v_compdata[v->v_length - 1].cx_real;
    return true;
}

} // namespace

bool cmStreamRawLayout(const std::string& data, std::vector<std::string>& names, size_t& body)
{
    names.clear();
    const size_t vars = data.find("Variables:\n");
    const size_t binary = data.find("Binary:\n");
    if (vars == std::string::npos || binary == std::string::npos || binary < vars)
        return false;
    // One "\t<index>\t<name>\t<type>" line per variable.
    for (size_t at = vars + 11; at < binary;) {
        const size_t end = data.find('\n', at);
        const std::string line = data.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        gSplitString(line, fields, " \t", true);
        if (!fields.empty() && fields[0].empty())
            fields.erase(fields.begin());
        int index = 0;
        if (fields.size() >= 2 && gReadInt(fields[0], index))
            names.push_back(fields[1]);
    }
    body = binary + 8;
    return true;
}

cmSpiceStream::~cmSpiceStream() { End(); }

bool cmSpiceStream::Begin(const std::vector<std::string>& lines, double dt,
                          const std::string& resultPath, std::string& error)
{
    End();
    if (!(dt > 0.0) || !std::isfinite(dt) || lines.empty()) {
        error = "no sample interval or no deck";
        return false;
    }
    const cmStageCall call;
    cmEmbeddedSpice& spice = cmEmbeddedSpice::Instance();
    if (!spice.Start(error))
        return false;
    auto circ = reinterpret_cast<CircFn>(spice.Symbol("ngSpice_Circ"));
    if (!spice.Symbol("ngSpice_Init_Sync") || !spice.Symbol("ngSpice_SetBkpt") || !circ) {
        error = "the simulator library lacks its synchronous interface";
        return false;
    }
    mOwnRawFile = !cmSafeCommandPath(resultPath);
    mRawPath = mOwnRawFile ? cmPrivateFile("orvstream") : resultPath;
    if (mRawPath.empty()) {
        error = "cannot make a temporary file";
        return false;
    }
    // Never read an older result.
    std::remove(mRawPath.c_str());

    mDt = dt;
    mDone = mFed = mInBase = 0;
    mIn.clear();
    mBreaks = 0;
    mReached = -1.0;
    mHeaderRead = false;
    mColumns = 0;
    mPlus = mMinus = -1;
    mOffset = 0;
    mGeneration = spice.Generation();

    std::vector<std::string> copy(lines);
    std::vector<char*> argv;
    for (std::string& l : copy)
        argv.push_back(&l[0]);
    argv.push_back(nullptr);
    mCircuit = spice.NoteCircuit(true);
    mBegun = true;
    cmClearFatal();
    if (circ(argv.data()) != 0 || spice.Dead() || !spice.Command("set filetype=binary")) {
        error = spice.Dead() ? "the embedded simulator exited while loading the deck (it is "
                               "loaded afresh for the next deck)"
                             : "the simulator rejected the deck";
        End();
        return false;
    }
    return true;
}

bool cmSpiceStream::Live(int n) const
{
    return mBegun && mGeneration == cmEmbeddedSpice::Instance().Generation() &&
           cmEmbeddedSpice::Instance().RunInProgress(mCircuit) && mDone + n <= kRunSamples;
}

void cmSpiceStream::End()
{
    if (!mBegun)
        return;
    const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
    const cmStageCall call;
    cmEmbeddedSpice& spice = cmEmbeddedSpice::Instance();
    if (Live()) {
        // Devices' work at the end of a run that stopped (the run has no plots to give).
        cmRunEnded(nullptr, false);
        spice.EndRun(mCircuit);
    }
    if (mOwnRawFile)
        std::remove(mRawPath.c_str());
    mBegun = false;
    if (gActive == this)
        gActive = nullptr;
}

double cmSpiceStream::InputAt(double t)
{
    if (mFed <= 0)
        return 0.0;
    const double q = t / mDt;
    double value;
    if (!(q > double(mInBase))) {
        value = mIn.front();
    } else if (!(q < double(mFed - 1))) {
        value = mIn.back();
    } else {
        const int64_t i = int64_t(std::floor(q));
        const double f = q - double(i);
        const double a = mIn[size_t(i - mInBase)], b = mIn[size_t(i + 1 - mInBase)];
        value = a + (b - a) * f;
    }
    // Every sample time ahead of the simulator is a breakpoint, so that no step passes one.
    const int64_t at = std::max<int64_t>(sampleAtOrBefore(t, mDt), 0);
    if (gSetBreak && !mOperatingPoint && mBreaks < at + 8) {
        const int64_t last = std::min<int64_t>(at + 72, kRunSamples);
        for (int64_t m = std::max<int64_t>(mBreaks + 1, at + 1); m <= last; ++m)
            gSetBreak(double(m) * mDt);
        mBreaks = std::max(mBreaks, last);
    }
    return value;
}

bool cmSpiceStream::ReadPoints(std::string& error)
{
    TInputFile file;
    std::string data;
    bool ok = file.Open(mRawPath, MAX_DATA_FILE_BYTES) &&
              std::fseek(file.Stream(), long(mOffset), SEEK_SET) == 0 && file.ReadAll(data);
    if (!ok) {
        error = "cannot read the result " + mRawPath +
                (file.Error().empty() ? std::string() : ": " + file.Error());
        return false;
    }
    size_t pos = 0;
    if (!mHeaderRead) {
        std::vector<std::string> names;
        size_t body = 0;
        if (!cmStreamRawLayout(data, names, body)) {
            error = "the result " + mRawPath + " has no binary header";
            return false;
        }
        mColumns = int(names.size());
        for (int i = 0; i < mColumns; ++i) {
            if (strcasecmp(names[size_t(i)].c_str(), "v(outp)") == 0)
                mPlus = i;
            if (strcasecmp(names[size_t(i)].c_str(), "v(outn)") == 0)
                mMinus = i;
        }
        if (mColumns < 2 || mPlus < 1 || mMinus < 1) {
            error = "the result " + mRawPath + " holds no output";
            return false;
        }
        mHeaderRead = true;
        pos = body;
    }
    const size_t record = size_t(mColumns) * sizeof(double);
    const size_t count = (data.size() - pos) / record;
    std::vector<double> values(static_cast<size_t>(mColumns));
    for (size_t r = 0; r < count; ++r) {
        std::memcpy(values.data(), data.data() + pos + r * record, record);
        const double t = values[0];
        const double v = values[size_t(mPlus)] - values[size_t(mMinus)];
        if (!std::isfinite(t) || !(t > mReached)) {
            error = "the result " + mRawPath + " has times that do not increase";
            return false;
        }
        // Sample times up to this point: the point itself, or (if a breakpoint was passed)
        // linear between it and the point before.
        while (mDone < mOutEnd) {
            const double ts = double(mDone) * mDt;
            if (ts > t + kSameTime * mDt)
                break;
            double y = v;
            if (std::fabs(ts - t) > kSameTime * mDt && mReached >= 0.0)
                y = mPrevValue + (v - mPrevValue) * (ts - mReached) / (t - mReached);
            mOut[mDone - mOutBase] = y;
            ++mDone;
        }
        mReached = t;
        mPrevValue = v;
    }
    mOffset += int64_t(pos + count * record);
    if (count > 0 && mOffset > kRawFileBound) {
        // The simulator has the file closed between commands and appends to it.
        if (::truncate(mRawPath.c_str(), 0) != 0) {
            error = "cannot empty the result " + mRawPath;
            return false;
        }
        mOffset = 0;
    }
    return true;
}

bool cmSpiceStream::OperatingPoint(double& output, std::string& error)
{
    cmEmbeddedSpice& spice = cmEmbeddedSpice::Instance();
    auto info = reinterpret_cast<VecInfoFn>(spice.Symbol("ngGet_Vec_Info"));
    auto current = reinterpret_cast<CurPlotFn>(spice.Symbol("ngSpice_CurPlot"));
    mOperatingPoint = true;
    bool ok = spice.Command("op") && !cmFatalPending();
    mOperatingPoint = false;
    double plus = 0.0, minus = 0.0;
    ok = ok && lastValue(info, "v(outp)", plus) && lastValue(info, "v(outn)", minus);
    // Its plot goes again: the simulator's own name ("op1"), letters and digits only.
    const std::string plot = current && current() ? current() : "";
    if (!plot.empty() && plot != "const" &&
        std::all_of(plot.begin(), plot.end(), [](unsigned char c) { return std::isalnum(c); }))
        spice.Command(("destroy " + plot).c_str());
    if (!ok) {
        error = cmFatalPending() ? std::string("device reported a fatal error: ") + cmFatalText()
                                 : "the operating point failed";
        cmClearFatal();
        return false;
    }
    output = plus - minus;
    return true;
}

bool cmSpiceStream::Advance(const double* input, int n, double* output, std::string& error)
{
    if (n < 1 || !input || !output) {
        error = "no samples";
        return false;
    }
    if (!Live(n)) {
        error = "the run is not in progress";
        return false;
    }
    const cmStageCall call;
    cmEmbeddedSpice& spice = cmEmbeddedSpice::Instance();
    auto sync = reinterpret_cast<InitSyncFn>(spice.Symbol("ngSpice_Init_Sync"));
    gSetBreak = reinterpret_cast<BkptFn>(spice.Symbol("ngSpice_SetBkpt"));
    if (!sync || !gSetBreak) {
        error = "the simulator library lacks its synchronous interface";
        End();
        return false;
    }
    // Keep the last sample fed so far: the source runs from it to the block's first sample.
    if (mFed > 0) {
        mIn.erase(mIn.begin(), mIn.end() - 1);
        mInBase = mFed - 1;
    }
    mIn.insert(mIn.end(), input, input + n);
    mFed += n;
    mOut = output;
    mOutBase = mDone;
    mOutEnd = mDone + n;

    // Another copy of the library may have set its own callback since.
    sync(sourceValue, nullptr, nullptr, nullptr, nullptr);
    gActive = this;
    cmClearFatal();
    bool ok;
    if (mReached < 0.0 && mOutEnd == 1) {
        // The first sample alone: the run cannot stop at time 0 (it would start afresh when
        // resumed), so its output is the circuit's operating point, and the run starts later.
        ok = OperatingPoint(output[0], error);
        gActive = nullptr;
        if (!ok) {
            End();
            return false;
        }
        mDone = 1;
        return true;
    }
    if (mReached < 0.0) {
        // Through the block's samples from time 0 on: one point each at least.
        ok = spice.Command(("stop after " + std::to_string(mOutEnd)).c_str()) &&
             spice.Command(("run " + mRawPath).c_str());
    } else {
        ok = spice.Command(("step " + std::to_string(mOutEnd - mDone)).c_str());
    }
    while (ok && !cmFatalPending()) {
        const int64_t before = mDone;
        const double reached = mReached;
        ok = ReadPoints(error);
        if (!ok || mDone >= mOutEnd)
            break;
        if (mDone == before && mReached == reached) {
            error = "the simulation ended before the block's last sample";
            ok = false;
            break;
        }
        // Each point passes at most one sample time, so these steps never pass the block's end.
        ok = spice.Command(("step " + std::to_string(mOutEnd - mDone)).c_str());
    }
    gActive = nullptr;
    if (cmFatalPending()) {
        error = std::string("device reported a fatal error: ") + cmFatalText();
        cmClearFatal();
        ok = false;
    } else if (!ok && error.empty()) {
        error = spice.Dead() ? "the embedded simulator exited during the run (it is loaded afresh "
                               "for the next deck)"
                             : "the simulation failed";
    }
    if (!ok)
        End();
    return ok;
}

} // namespace ORV
