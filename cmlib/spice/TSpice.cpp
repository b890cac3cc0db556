#include "cmlib/spice/TSpice.h"

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "cmlib/runner/RunSpiceDeck.h"
#include "cmlib/runner/cmEmbeddedSpice.h"
#include "cmlib/runner/cmSpiceStream.h"
#include "foundation/FileNameLock.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/tr0/TTr0Reader.h"

#include <dirent.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace ORV {

ORV_REGISTER_STAGE(TSpice, "SPICE");

const TStageKey TSpice::kKeys[TSpice::KEY_COUNT] = {
    {"SPC_PARM_VAL", "List of user provided spice param and values"},
    {"SPC_CKT_FILE", "Path to the spice subckt file"},
    {"SPC_SUB_NAME", "AMI sub circuit name"},
    {"SPC_EXE_FILE", "Path to the ngspice/quandor executable"},
    {"SPC_HIST_WIN", "Input history simulated again ahead of a block when a run cannot go on (s)"},
};

const char* const TSpice::kTemplate =
    "Quandor Spice AMI deck\n"
    "\n"
    ".tran $SIMSTEP $SIMTIME\n"
    "\n"
    ".probe VOUT=par('V(OUTP)-V(OUTN)')\n"
    ".probe VINP=par('V(INPP)-V(INPN)')\n"
    ".option noinit acct\n"
    ".option rshunt=1E12\n"
    ".option method=gear\n"
    ".option RELTOL=0.01\n"
    ".option ABSTOL=1N VNTOL=1M\n"
    ".option ITL4=500\n"
    "\n"
    "* The following two lines are for HSpice compatibility\n"
    ".OPTION POST_VERSION=9601\n"
    ".OPTION PROBE POST\n"
    "\n"
    "* INPUT\n"
    "VINP INPP INPN PWL(\n"
    "$INPDATA)\n"
    "\n"
    "* AMI Subckt\n"
    ".INC $CKTFILE\n"
    "XAMI INPP INPN OUTP OUTN $MDLNAME $PARMVAL\n"
    "\n"
    "* High Z Load\n"
    "RHIZ OUTP OUTN 1E6\n"
    "\n"
    ".end\n";

namespace {

TLogger& logger() { return TLogger::Instance(); }

bool hasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

const char* const kKeepFiles = "ORVANE_SPICEAMI_KEEPSPC";

// Empties the stage's own temporary folder (the simulator may leave files of its own there)
// and removes it.
void removePrivateFolder(const std::string& folder)
{
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            struct stat st {};
            std::string path = folder + name;
            if (name != "." && name != ".." && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                ::unlink(path.c_str());
        }
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

bool hasBlank(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

// A regular file that opens for reading (directories are not accepted).
bool isReadableFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

std::string upper(std::string s) { return strToUpper(s); }

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

int findColumn(const std::vector<std::string>& names, const std::vector<const char*>& wanted)
{
    for (const char* w : wanted)
        for (size_t i = 0; i < names.size(); ++i)
            if (lower(names[i]) == w)
                return int(i);
    return -1;
}

} // namespace

bool TSpice::Setup()
{
    // The history is kept as samples: at most kMaxHistory of them.
    if (!IsBlank(SPC_HIST_WIN))
        NumberSetting(SPC_HIST_WIN, 0.0, double(kMaxHistory) * SampleInterval(),
                      gFormat("seconds: at most %d samples of MDL_SAMP_INT", kMaxHistory));
    return true;
}

bool TSpice::Reset()
{
    {
        const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
        mStream.reset();
    }
    mPerBlockSettings.clear();
    mHistory.clear();
    return true;
}

TSpice::~TSpice()
{
    {
        const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
        mStream.reset();
    }
    if (std::getenv(kKeepFiles))
        return;
    if (mWroteDeck)
        std::remove(DeckPath().c_str());
    if (mWroteResult)
        std::remove(ResultPath().c_str());
    if (mPrivateDir)
        removePrivateFolder(mFileDir);
}

std::string TSpice::FileDir() const { return mFilesPlaced ? mFileDir : mWorkDir; }

std::string TSpice::DeckPath() const { return FileDir() + mBaseName + ".sp"; }

std::string TSpice::ResultPath() const { return FileDir() + mBaseName + (mHspice ? ".tr0" : ".raw"); }

bool TSpice::PlaceFiles()
{
    if (mFilesPlaced)
        return true;
    if (std::getenv(kKeepFiles)) {
        mFileDir = mWorkDir;
        mFilesPlaced = true;
        return true;
    }
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/orvspice-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        logger().Log(TLogger::ERROR, "SPICE stage: cannot make a temporary folder %s",
                     folder.c_str());
        return false;
    }
    mFileDir = folder + "/";
    mPrivateDir = true;
    mFilesPlaced = true;
    return true;
}

bool TSpice::DefineKeys(TAMIParam& tree)
{
    DefineTableKeys(tree);

    const std::string& parms = Value(SPC_PARM_VAL);
    if (!parms.empty()) {
        std::vector<std::string> pieces;
        gSplitString(parms, pieces, ",", true);
        mParamText.clear();
        for (const std::string& p : pieces)
            mParamText += " " + p;
    }

    if (Value(SPC_SUB_NAME).empty())
        logger().Log(TLogger::ERROR, MessageText(21), "SPC_SUB_NAME");

    const std::string& exe = Value(SPC_EXE_FILE);
    if (!exe.empty() && isReadableFile(exe) && ::access(exe.c_str(), X_OK) == 0) {
        mSimulator = exe;
        mHspice = upper(exe).find("HSPICE") != std::string::npos;
    } else if (!exe.empty()) {
        logger().Log(TLogger::WARNING,
                     "SPICE stage: SPC_EXE_FILE %s is no executable file; the embedded simulator "
                     "runs the deck",
                     exe.c_str());
    }

    const std::string& ckt = Value(SPC_CKT_FILE);
    if (ckt.empty())
        logger().Log(TLogger::ERROR, MessageText(21), "SPC_CKT_FILE");
    else if (!isReadableFile(ckt))
        logger().Log(TLogger::ERROR, MessageText(22), ckt.c_str());
    else
        mWorkDir = gFileDirName(ckt);
    return true;
}

bool TSpice::BuildDeck(const double* x, int n, double dt, std::vector<std::string>& lines,
                       std::string& error, bool external) const
{
    lines.clear();
    const std::string& ckt = Value(SPC_CKT_FILE);
    const std::string& sub = Value(SPC_SUB_NAME);
    for (int i = 0; i < KEY_COUNT; ++i)
        if (hasControl(Value(i))) {
            error = "setting " + Name(i) + " holds a control character";
            return false;
        }
    if (ckt.find(';') != std::string::npos) {
        error = "setting SPC_CKT_FILE holds ';'";
        return false;
    }
    if (sub.empty() || hasBlank(sub)) {
        error = "setting SPC_SUB_NAME must be one name";
        return false;
    }
    std::vector<std::string> items;
    gSplitString(mParamText, items, " ", true);
    for (const std::string& item : items) {
        if (item.empty())
            continue;
        if (item.find('=') == std::string::npos || item.front() == '=' || item.back() == '=' ||
            item.find_first_of(";$") != std::string::npos) {
            error = "setting SPC_PARM_VAL item '" + item + "' is not name=value";
            return false;
        }
    }
    std::vector<std::string> rawItems;
    gSplitString(Value(SPC_PARM_VAL), rawItems, ",", true);
    for (const std::string& item : rawItems)
        if (hasBlank(item)) {
            error = "setting SPC_PARM_VAL item '" + item + "' holds a blank";
            return false;
        }
    if (n < 1 || !(dt > 0.0) || !std::isfinite(dt)) {
        error = "no samples or no sample interval";
        return false;
    }

    std::string input;
    for (int i = 0; !external && i < n; ++i)
        input += "+ " + gFormat("%.15g", double(i) * dt) + " " + gFormat("%.15g", x[i]) + "\n";
    if (!external)
        input += "+ " + gFormat("%.15g", double(n) * dt) + " " + gFormat("%.15g", x[n - 1]);
    const double simTime = external ? double(cmSpiceStream::kRunSamples) * dt : double(n + 1) * dt;

    const std::pair<const char*, std::string> repl[] = {
        {"$SIMSTEP", toText(dt)}, {"$SIMTIME", toText(simTime)},
        {"$CKTFILE", ckt},        {"$MDLNAME", sub},
        {"$PARMVAL", mParamText}, {"$INPDATA", input}};

    std::vector<std::string> tmpl;
    gSplitString(kTemplate, tmpl, "\n", true);
    std::string text;
    for (size_t k = 0; k < tmpl.size(); ++k) {
        std::string line = tmpl[k];
        if (external && line == "VINP INPP INPN PWL(") {
            // The source of a continuing run: fed sample by sample by the runner.
            text += "VINP INPP INPN EXTERNAL\n";
            ++k;  // "$INPDATA)"
            continue;
        }
        if (external && line == ".end")
            text += ".save v(outp) v(outn)\n";
        for (const auto& r : repl)
            line = gReplaceAll(line, r.first, r.second);
        text += line + "\n";
    }
    gSplitString(text, lines, "\n", true);
    return true;
}

bool TSpice::GenSpice(const double* samples, int count, std::string& deckPath)
{
    deckPath.clear();
    std::vector<std::string> lines;
    std::string error;
    double dt = 0.0;
    try {
        dt = SampleInterval();
    } catch (...) {
        dt = 0.0;
    }
    if (!BuildDeck(samples, count, dt, lines, error)) {
        logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        return false;
    }
    return WriteDeck(lines, deckPath);
}

bool TSpice::WriteDeck(const std::vector<std::string>& lines, std::string& deckPath)
{
    if (!PlaceFiles())
        return false;
    deckPath = DeckPath();
    std::ofstream out(deckPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        logger().Log(TLogger::ERROR, "SPICE stage: cannot write deck %s", deckPath.c_str());
        return false;
    }
    mWroteDeck = true;
    for (const std::string& l : lines)
        out << l << '\n';
    out.close();
    if (!out) {
        logger().Log(TLogger::ERROR, "SPICE stage: cannot write deck %s", deckPath.c_str());
        return false;
    }
    return true;
}

bool TSpice::Simulate(const std::string& deckPath, std::string& resultPath)
{
    resultPath = ResultPath();
    // Never read an older result.
    std::remove(resultPath.c_str());
    logger().Log(TLogger::INFO, MessageText(17), deckPath.c_str());
    std::string error;
    bool ok = RunSpiceDeck(mSimulator, deckPath, resultPath, mHspice, error);
    mWroteResult = true;
    if (ok && !isReadableFile(resultPath)) {
        ok = false;
        error = "no result file " + resultPath;
    }
    if (!ok)
        logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
    logger().Log(TLogger::INFO, MessageText(18), deckPath.c_str());
    return ok;
}

bool TSpice::ReadWvfm(double* x, int n, const std::string& resultPath)
{
    if (n < 1 || !isReadableFile(resultPath))
        return false;
    std::unique_ptr<TWfmReader<double*>> reader;
    if (mHspice)
        reader.reset(new TTr0Reader(nullptr));
    else
        reader.reset(new TRawReader(nullptr));
    if (!reader->Read(resultPath)) {
        logger().Log(TLogger::ERROR, "SPICE stage: %s", reader->Refusal().c_str());
        return false;
    }

    const int points = reader->PointCount();
    const double* t = reader->XData();
    const std::vector<std::string>& names = reader->ColumnNames();
    std::vector<double> y;
    int col = findColumn(names, {"vout", "v(vout)"});
    if (col >= 0 && reader->Data(col)) {
        y.assign(reader->Data(col), reader->Data(col) + points);
    } else {
        int p = findColumn(names, {"v(outp)", "outp"});
        int m = findColumn(names, {"v(outn)", "outn"});
        if (p < 0 || m < 0 || !reader->Data(p) || !reader->Data(m)) {
            logger().Log(TLogger::ERROR, "SPICE stage: result %s holds no output", resultPath.c_str());
            return false;
        }
        y.resize(size_t(points));
        for (int i = 0; i < points; ++i)
            y[size_t(i)] = reader->Data(p)[i] - reader->Data(m)[i];
    }

    double dt = 0.0;
    try {
        dt = SampleInterval();
    } catch (...) {
        return false;
    }
    if (!(dt > 0.0) || !std::isfinite(dt))
        return false;
    double tEnd = double(n - 1) * dt;
    bool usable = points >= 2 && t;
    for (int i = 1; usable && i < points; ++i)
        usable = t[i] > t[i - 1];
    const double tol = 1e-9 * dt;
    if (usable)
        usable = t[0] <= tol && t[points - 1] >= tEnd - tol;
    if (!usable) {
        logger().Log(TLogger::ERROR, "SPICE stage: result %s does not cover the block",
                     resultPath.c_str());
        return false;
    }

    gsl_interp* interp = gsl_interp_alloc(gsl_interp_linear, size_t(points));
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    if (!interp || !acc || gsl_interp_init(interp, t, y.data(), size_t(points)) != GSL_SUCCESS) {
        if (interp)
            gsl_interp_free(interp);
        if (acc)
            gsl_interp_accel_free(acc);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        double ti = std::min(std::max(double(i) * dt, t[0]), t[points - 1]);
        x[i] = gsl_interp_eval(interp, t, y.data(), ti, acc);
    }
    gsl_interp_accel_free(acc);
    gsl_interp_free(interp);
    return true;
}

std::vector<std::string> TSpice::RunSettings(double dt) const
{
    std::vector<std::string> key;
    for (int i = 0; i < KEY_COUNT; ++i)
        key.push_back(Value(i));
    key.push_back(gFormat("%.17g", dt));
    return key;
}

int TSpice::HistoryLength(double dt) const
{
    double window = 0.0;
    const std::string& text = Value(SPC_HIST_WIN);
    try {
        if (text.empty())
            window = kDefaultHistoryBits * BitTime();
        else if (!gReadSettingNumber(text, window))
            window = 0.0;
    } catch (...) {
        window = 0.0;
    }
    if (!(window > 0.0) || !std::isfinite(window))
        return 0;
    // Whole samples covering the window (a ratio a rounding step above an integer is that one).
    return int(std::min(std::ceil(window / dt - 1e-9), double(kMaxHistory)));
}

void TSpice::KeepHistory(const double* samples, int count, double dt)
{
    const size_t keep = size_t(HistoryLength(dt));
    if (keep == 0) {
        mHistory.clear();
        return;
    }
    mHistory.insert(mHistory.end(), samples, samples + count);
    if (mHistory.size() > keep)
        mHistory.erase(mHistory.begin(), mHistory.end() - std::ptrdiff_t(keep));
}

bool TSpice::ProcessEmbedded(double* x, int n, double dt)
{
    // The run in progress and the simulator's current circuit stay this stage's for the block.
    const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
    const std::vector<std::string> settings = RunSettings(dt);
    if (mStream && settings != mRunSettings)
        mStream.reset();
    if (!mStream && settings == mPerBlockSettings)
        return ProcessPerBlock(x, n);
    if (mStream && mStream->Live(n)) {
        std::vector<double> out(size_t(n), 0.0);
        std::string error;
        logger().Log(TLogger::INFO, MessageText(3), "GenSpice", "OK");
        bool ok = mStream->Advance(x, n, out.data(), error);
        logger().Log(TLogger::INFO, MessageText(3), "Simulate", ok ? "OK" : "Failed");
        if (!ok)
            logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        else
            std::copy(out.begin(), out.end(), x);
        logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", ok ? "OK" : "Failed");
        return ok;
    }

    // A new run: from rest after Init or Reset, else primed with the input history (the run
    // before was ended by another circuit, a change of the settings or its length).
    mStream.reset();
    std::vector<double> input(mHistory);
    const size_t skip = input.size();
    input.insert(input.end(), x, x + n);
    std::vector<std::string> lines;
    std::string deck, error;
    bool ok = BuildDeck(input.data(), int(input.size()), dt, lines, error, true);
    if (!ok)
        logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
    ok = ok && WriteDeck(lines, deck);
    logger().Log(TLogger::INFO, MessageText(3), "GenSpice", ok ? "OK" : "Failed");
    if (ok) {
        logger().Log(TLogger::INFO, MessageText(17), deck.c_str());
        ok = cmPrepareDeck(deck, lines, error);
        if (ok && cmCountAnalyses(lines) > 1) {
            // The sub-circuit brings analyses of its own (a device that works at the end of
            // each run): one deck per block, as a simulator program runs it.
            mPerBlockSettings = settings;
            return ProcessPerBlock(x, n);
        }
        std::unique_ptr<cmSpiceStream> stream(new cmSpiceStream);
        std::vector<double> out(input.size(), 0.0);
        ok = ok && stream->Begin(lines, dt, ResultPath(), error) &&
             stream->Advance(input.data(), int(input.size()), out.data(), error);
        mWroteResult = true;
        if (ok) {
            std::copy(out.begin() + std::ptrdiff_t(skip), out.end(), x);
            mStream = std::move(stream);
            mRunSettings = settings;
        } else {
            logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        }
        logger().Log(TLogger::INFO, MessageText(18), deck.c_str());
    }
    logger().Log(TLogger::INFO, MessageText(3), "Simulate", ok ? "OK" : "Failed");
    logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", ok ? "OK" : "Failed");
    return ok;
}

bool TSpice::ProcessPerBlock(double* x, int n)
{
    // Kept files (ORVANE_SPICEAMI_KEEPSPC) of stages in other threads may have the same names.
    const TFileNameLock named(std::vector<std::string>{DeckPath(), ResultPath()});
    // A simulator program cannot go on from the last block: it simulates the input history
    // again ahead of the block, and that part of its result is dropped.
    std::vector<double> input(mHistory);
    const size_t skip = input.size();
    input.insert(input.end(), x, x + n);
    std::string deck, result;
    bool ok = GenSpice(input.data(), int(input.size()), deck);
    logger().Log(TLogger::INFO, MessageText(3), "GenSpice", ok ? "OK" : "Failed");
    ok = ok && Simulate(deck, result);
    logger().Log(TLogger::INFO, MessageText(3), "Simulate", ok ? "OK" : "Failed");
    ok = ok && ReadWvfm(input.data(), int(input.size()), result);
    logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", ok ? "OK" : "Failed");
    if (ok)
        std::copy(input.begin() + std::ptrdiff_t(skip), input.end(), x);
    return ok;
}

bool TSpice::Process(double* samples, int count, double* clockTimes)
{
    (void)clockTimes;
    double dt = 0.0;
    try {
        dt = SampleInterval();
    } catch (...) {
        dt = 0.0;
    }
    if (!samples || count <= 0 || !(dt > 0.0) || !std::isfinite(dt)) {
        logger().Log(TLogger::INFO, MessageText(3), "GenSpice", "Failed");
        logger().Log(TLogger::INFO, MessageText(3), "Simulate", "Failed");
        logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", "Failed");
        return false;
    }
    const std::vector<double> input(samples, samples + count);
    const bool ok = mSimulator.empty() ? ProcessEmbedded(samples, count, dt)
                                       : ProcessPerBlock(samples, count);
    KeepHistory(input.data(), count, dt);
    return ok;
}

} // namespace ORV
