/*
 * Runs decks in the one libngspice of the process and recovers when it exits. The shared record
 * holds the load's state ('L' loaded, 'R' initialised, 'X' exited), a generation number for each
 * load and the numbering of circuits. A deck passes from Start, which restarts, loads and
 * initialises as needed, through circuit loading, the run and the copying of vectors to the
 * end-of-run work and Cleanup. The exit callback can mark the simulator dead inside a call into
 * it, so Dead() is tested again after such calls. These methods do not take the simulator lock
 * themselves; the caller holds it.
 */
#include "cmlib/runner/cmEmbeddedSpice.h"

#include "cmlib/core/cmProcessRecord.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/core/cmRunEnd.h"
#include "cmlib/util/cmReplaceFile.h"
#include "foundation/FileUtil.h"
#include "foundation/os/OsDynLib.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <ngspice/sharedspice.h>

namespace ORV {

namespace {

typedef int (*InitFn)(SendChar*, SendStat*, ControlledExit*, SendData*, SendInitData*,
                      BGThreadRunning*, void*);
typedef int (*CommandFn)(char*);
typedef int (*CircFn)(char**);
typedef pvector_info (*VecInfoFn)(char*);
typedef char* (*CurPlotFn)(void);

const char* const kLibrary = "libngspice.so.0";

int exitCallback(int status, NG_BOOL immediate, NG_BOOL quit, int ident, void* user)
{
    // Only records the exit; the code that called into the simulator finds out through Dead()
    // afterwards.
    cmEmbeddedSpice::Instance().MarkDead(status);
    return status;
}

// Copies a real vector out at once: the simulator reuses the record of ngGet_Vec_Info.
bool copyVector(VecInfoFn info, const char* name, std::vector<double>& out)
{
    // The interface takes a writable char*, so the name is passed in a copy.
    std::string n(name);
    pvector_info v = info(&n[0]);
    if (!v || v->v_length <= 0)
        return false;
    out.resize(size_t(v->v_length));
    if (v->v_realdata) {
        std::memcpy(out.data(), v->v_realdata, out.size() * sizeof(double));
    } else if (v->v_compdata) {
        // Complex data, as an AC analysis leaves, keeps only its real part.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = v->v_compdata[i].cx_real;
    } else {
        return false;
    }
    return true;
}

} // namespace

// Characters a path may hold to be passed on the simulator's command line unquoted.
bool cmSafeCommandPath(const std::string& p)
{
    if (p.empty() || p[0] != '/')
        return false;
    // "/tmp/run_1" passes, while "/tmp/my run" fails on the space, which would split the command's
    // argument.
    for (unsigned char c : p)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+'))
            return false;
    return true;
}

namespace {

typedef char** (*AllPlotsFn)(void);

bool writeRunPlots(const std::string& path, std::string& error)
{
    // A plain function in front of the method, so that RunDeck can hand it to cmRunEnded as a
    // callback.
    return cmEmbeddedSpice::Instance().WritePlots(path, error);
}

bool copyFile(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[65536];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
        ok = std::fwrite(buf, 1, n, out) == n;
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // Buffered bytes may reach the disk only at the close, so a failing close means an incomplete
    // copy.
    if (out && std::fclose(out) != 0)
        ok = false;
    return ok;
}

} // namespace

std::string cmPrivateFile(const std::string& prefix)
{
    std::string dir = gGetEnv("TMPDIR");
    // The file's path later goes unquoted into a "write" command, so a TMPDIR with other
    // characters is passed over.
    if (dir.empty() || !cmSafeCommandPath(dir))
        dir = "/tmp";
    std::string name = dir + "/" + prefix + "-XXXXXX";
    return gMakeTempName(name) ? name : std::string();
}

std::string cmOwnLibraryPath()
{
    // The address of this very function identifies the file that holds this copy of the code. Both
    // paths go through realpath so that a symbolic link does not hide that they are the same file.
    const std::string file = ORV::os::DlFileOf(reinterpret_cast<void*>(&cmOwnLibraryPath));
    if (file.empty())
        return std::string();
    char* real = realpath(file.c_str(), nullptr);
    char* exe = realpath("/proc/self/exe", nullptr);
    std::string path = real ? real : "";
    // Linked into the program itself: there is no loadable code-model library.
    if (exe && path == exe)
        path.clear();
    std::free(real);
    std::free(exe);
    return path;
}

std::recursive_mutex& cmSimulatorLock() { return cmShared().simulatorLock; }

// Keeps the earlier setting, so nested calls each put back what they found.
cmStageCall::cmStageCall() : mQuiet(cmSetReportQuiet(true)) {}

cmStageCall::~cmStageCall() { cmSetReportQuiet(mQuiet); }

cmEmbeddedSpice& cmEmbeddedSpice::Instance()
{
    static cmEmbeddedSpice* one = new cmEmbeddedSpice;  // lives until process exit
    return *one;
}

void* cmEmbeddedSpice::Symbol(const char* name)
{
    // A handle from an earlier load counts as none: with mGeneration 1 and the record at 2, every
    // lookup gives null until Load has run again.
    return mLib && mGeneration == cmShared().generation ? ORV::os::DlSym(mLib, name) : nullptr;
}

bool cmEmbeddedSpice::Started() const { return cmShared().state == 'R'; }

bool cmEmbeddedSpice::Dead() const
{
    const cmProcessRecord& s = cmShared();
    return s.generation > 0 && s.state == 'X';
}

long cmEmbeddedSpice::Generation() const { return cmShared().generation; }

void cmEmbeddedSpice::MarkDead(int status)
{
    mExitStatus = status;
    cmProcessRecord& s = cmShared();
    if (s.generation > 0)
        s.state = 'X';
}

bool cmEmbeddedSpice::Load(std::string& error)
{
    cmProcessRecord& s = cmShared();
    // A handle on an earlier load was given back by the copy that loaded the library afresh.
    if (mLib && mGeneration != s.generation)
        mLib = nullptr;
    if (s.generation > 0 && s.state == 'X') {
        error = "the embedded simulator has exited";
        return false;
    }
    if (mLib)
        return true;
    std::string why;
    void* lib = ORV::os::DlOpen(kLibrary, &why);
    if (!lib) {
        error = "cannot load the simulator library: " + why;
        return false;
    }
    // Only the first load in the process sets the number here; later loads are counted by Restart.
    if (s.generation == 0)
        s.generation = 1;
    // Counted for all copies together, because Restart must close every one of these handles to
    // unload the library.
    ++s.references;
    mLib = lib;
    mGeneration = s.generation;
    return true;
}

bool cmEmbeddedSpice::Restart(std::string& error)
{
    cmProcessRecord& s = cmShared();
    // Give back every handle the copies took on the exited load, so that it unloads.
    if (void* lib = ORV::os::DlOpenLoaded(kLibrary)) {
        // One close more than the count, since DlOpenLoaded has just taken a handle too: with 2
        // references it closes 3 times.
        for (long i = 0; i <= s.references; ++i)
            ORV::os::DlClose(lib);
    }
    mLib = nullptr;
    s.references = 0;
    // Still loaded means that something outside the count holds it. The state stays 'X', so a
    // later Start tries again.
    if (void* held = ORV::os::DlOpenLoaded(kLibrary)) {
        ORV::os::DlClose(held);
        error = "the embedded simulator has exited and cannot be loaded afresh: its library is "
                "held elsewhere in the process";
        return false;
    }
    // The new generation makes the handles of the other copies stale, and state 'L' makes the next
    // Start initialise the simulator again. The circuit counter runs on, so a number from the old
    // load cannot match a new circuit.
    ++s.generation;
    s.state = 'L';
    s.live = 0;
    return true;
}

bool cmEmbeddedSpice::Command(const char* fixedCommand)
{
    auto cmd = reinterpret_cast<CommandFn>(Symbol("ngSpice_Command"));
    if (!cmd || Dead())
        return false;
    std::string text(fixedCommand);
    // The second test catches a command during which the simulator exited, whatever the command
    // returned.
    return cmd(&text[0]) == 0 && !Dead();
}

bool cmEmbeddedSpice::Start(std::string& error)
{
    // Must come before Load, which refuses a simulator that has exited.
    if (Dead() && !Restart(error))
        return false;
    if (!Load(error))
        return false;
    if (Started())
        return true;
    auto init = reinterpret_cast<InitFn>(Symbol("ngSpice_Init"));
    if (!init || !Symbol("ngSpice_Command") || !Symbol("ngSpice_Circ") || !Symbol("ngGet_Vec_Info")) {
        error = "the simulator library lacks its interface";
        return false;
    }
    // Only the first copy on a load initialises the simulator (a second ngSpice_Init crashes
    // it) and registers its code models; the others use it as it is.
    init(nullptr, nullptr, exitCallback, nullptr, nullptr, nullptr, nullptr);
    if (Dead()) {
        error = "the embedded simulator exited while it started";
        return false;
    }
    // Set before the registration, so that a failure there cannot lead to a second ngSpice_Init on
    // this load.
    cmShared().state = 'R';

    std::string self = cmOwnLibraryPath();
    if (self.empty()) {
        // Not loaded from a shared library: the simulator runs without this library's devices.
        return true;
    }
    if (!cmSafeCommandPath(self)) {
        error = "library path not usable for code-model registration: " + self;
        return true;
    }
    std::string reg = "codemodel " + self;
    // A failed registration leaves the simulator usable: Start still returns true with a text in
    // error, so callers must go by the result and not by error.
    if (!Command(reg.c_str()))
        error = "code-model registration failed";
    return !Dead();
}

bool cmEmbeddedSpice::WritePlots(const std::string& path, std::string& error)
{
    auto allPlots = reinterpret_cast<AllPlotsFn>(Symbol("ngSpice_AllPlots"));
    char** listed = allPlots ? allPlots() : nullptr;
    std::vector<std::string> plots;
    for (int i = 0; listed && listed[i]; ++i) {
        std::string name = listed[i];
        // The simulator's own plot names ("ac1", "tran2"): letters and digits only.
        if (name == "const" || name.empty() ||
            !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); }))
            continue;
        plots.push_back(name);
    }
    // Listed newest first.
    std::reverse(plots.begin(), plots.end());
    if (plots.empty()) {
        error = "the run left no plots";
        return false;
    }
    const std::string scratch = cmPrivateFile("orvplots");
    if (scratch.empty()) {
        error = "cannot make a temporary file";
        return false;
    }
    bool ok = Command("set filetype=binary");
    for (size_t k = 0; ok && k < plots.size(); ++k) {
        // For plots ac1 and tran2, the first write starts the file anew and the second is appended
        // to it.
        ok = Command(k == 0 ? "unset appendwrite" : "set appendwrite") &&
             Command(("setplot " + plots[k]).c_str()) && Command(("write " + scratch).c_str());
    }
    // Done after a failure as well, since the setting would otherwise stay on for later writes.
    Command("unset appendwrite");
    // The target is replaced only when each command succeeded and the scratch file holds data.
    ok = ok && gFileSize(scratch) > 0 && cmReplaceFile(path, [&](const std::string& t) { return copyFile(scratch, t); });
    std::remove(scratch.c_str());
    if (!ok)
        error = "cannot write the run's plots to " + path;
    return ok;
}

long cmEmbeddedSpice::NoteCircuit(bool continuing)
{
    cmProcessRecord& s = cmShared();
    // The continuing run's circuit is the simulator's current one while no other was loaded
    // after it: remove it, as loading another circuit would end its run anyway.
    if (s.live != 0 && s.live == s.circuits && !Dead())
        Command("remcirc");
    // Numbers start at 1, which leaves 0 in live to mean that no continuing run exists. If
    // circuits and live are both 4, circuit 4 is removed and the new one becomes 5.
    const long circuit = ++s.circuits;
    s.live = continuing ? circuit : 0;
    return circuit;
}

bool cmEmbeddedSpice::RunInProgress(long circuit) const
{
    const cmProcessRecord& s = cmShared();
    return circuit != 0 && s.live == circuit && s.circuits == circuit && s.state == 'R';
}

void cmEmbeddedSpice::EndRun(long circuit)
{
    // A number whose run is over is ignored, so a late call cannot remove a circuit that somebody
    // else loaded since.
    if (!RunInProgress(circuit))
        return;
    Command("remcirc");
    cmShared().live = 0;
}

void cmEmbeddedSpice::ForeignCircuit()
{
    cmProcessRecord& s = cmShared();
    if (s.generation == 0)
        return;
    // Raising the count and clearing live ends a continuing run's claim: RunInProgress turns false
    // for its number.
    ++s.circuits;
    s.live = 0;
}

void cmEmbeddedSpice::Cleanup()
{
    // Removes the circuit and then all plots, so that WritePlots does not pick up an earlier
    // deck's results after the next run.
    Command("remcirc");
    Command("destroy all");
}

bool cmEmbeddedSpice::RunDeck(const std::vector<std::string>& lines, std::vector<double>& time,
                              std::vector<double>& vout, std::string& error)
{
    time.clear();
    vout.clear();
    const cmStageCall call;
    if (!Start(error))
        return false;
    auto circ = reinterpret_cast<CircFn>(Symbol("ngSpice_Circ"));
    auto info = reinterpret_cast<VecInfoFn>(Symbol("ngGet_Vec_Info"));

    // The simulator takes writable strings. The copy is complete before the pointers are taken and
    // is not changed afterwards, so they stay valid through the call.
    std::vector<std::string> copy(lines);
    std::vector<char*> argv;
    for (std::string& l : copy)
        argv.push_back(&l[0]);
    argv.push_back(nullptr);

    NoteCircuit(false);
    // Drops a fatal report left from earlier work, so that one found pending below belongs to this
    // deck.
    cmClearFatal();
    bool ok = circ(argv.data()) == 0 && !Dead();
    if (!ok) {
        error = Dead() ? "the embedded simulator exited while loading the deck (it is loaded "
                         "afresh for the next deck)"
                       : "the simulator rejected the deck";
        if (!Dead())
            Cleanup();
        return false;
    }
    ok = Command("run");
    // Kept apart from ok: a run that finished but has no outp or outn still counts as completed
    // for the devices.
    bool completed = ok;
    // Tested before the command's own result, because a device's text says more than a plain
    // failure and counts even if "run" succeeded.
    if (cmFatalPending()) {
        error = std::string("device reported a fatal error: ") + cmFatalText();
        cmClearFatal();
        ok = completed = false;
    } else if (!ok) {
        error = Dead() ? "the embedded simulator exited during the run (it is loaded afresh for "
                         "the next deck)"
                       : "the simulation failed";
    }
    if (ok) {
        // Copied before the end-of-run work, which may switch the current plot, and before Cleanup
        // destroys the plots. Differing lengths are refused, as each value needs its time.
        ok = Command("let vout = v(outp)-v(outn)") && copyVector(info, "time", time) &&
             copyVector(info, "vout", vout) && time.size() == vout.size();
        if (!ok)
            error = "the simulation left no differential output";
    }
    // Devices' work at the end of the run, while its plots are still there (a simulator that
    // exited has none to give).
    cmRunEnded(Dead() ? nullptr : writeRunPlots, completed && !Dead());
    if (cmFatalPending()) {
        // A device's work at the end failed (an extraction that wrote nothing).
        if (ok)
            error = std::string("device reported a fatal error: ") + cmFatalText();
        cmClearFatal();
        ok = false;
    }
    if (!Dead())
        Cleanup();
    // A failed run hands back empty vectors, even if they had already been filled.
    if (!ok) {
        time.clear();
        vout.clear();
    }
    return ok;
}

} // namespace ORV
