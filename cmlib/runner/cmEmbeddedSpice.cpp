#include "cmlib/runner/cmEmbeddedSpice.h"

#include "cmlib/core/cmReport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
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

int exitCallback(int status, NG_BOOL immediate, NG_BOOL quit, int ident, void* user)
{
    cmEmbeddedSpice::Instance().MarkDead(status);
    return status;
}

// Copies a real vector out at once: the simulator reuses the record of ngGet_Vec_Info.
bool copyVector(VecInfoFn info, const char* name, std::vector<double>& out)
{
    std::string n(name);
    pvector_info v = info(&n[0]);
    if (!v || v->v_length <= 0)
        return false;
    out.resize(size_t(v->v_length));
    if (v->v_realdata) {
        std::memcpy(out.data(), v->v_realdata, out.size() * sizeof(double));
    } else if (v->v_compdata) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = v->v_compdata[i].cx_real;
    } else {
        return false;
    }
    return true;
}

// Characters a path may hold to be passed on the simulator's command line unquoted.
bool safeCommandPath(const std::string& p)
{
    if (p.empty() || p[0] != '/')
        return false;
    for (unsigned char c : p)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+'))
            return false;
    return true;
}

} // namespace

std::string cmOwnLibraryPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&cmOwnLibraryPath), &info) || !info.dli_fname)
        return std::string();
    char* real = realpath(info.dli_fname, nullptr);
    char* exe = realpath("/proc/self/exe", nullptr);
    std::string path = real ? real : "";
    // Linked into the program itself: there is no loadable code-model library.
    if (exe && path == exe)
        path.clear();
    std::free(real);
    std::free(exe);
    return path;
}

cmEmbeddedSpice& cmEmbeddedSpice::Instance()
{
    static cmEmbeddedSpice* one = new cmEmbeddedSpice;  // lives until process exit
    return *one;
}

void* cmEmbeddedSpice::Symbol(const char* name) { return mLib ? dlsym(mLib, name) : nullptr; }

void cmEmbeddedSpice::MarkDead(int status)
{
    mDead = true;
    mExitStatus = status;
}

bool cmEmbeddedSpice::Load(std::string& error)
{
    if (mLib)
        return true;
    mLib = dlopen("libngspice.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!mLib) {
        const char* why = dlerror();
        error = std::string("cannot load the simulator library: ") + (why ? why : "");
        return false;
    }
    return true;
}

bool cmEmbeddedSpice::Command(const char* fixedCommand)
{
    auto cmd = reinterpret_cast<CommandFn>(Symbol("ngSpice_Command"));
    if (!cmd || mDead)
        return false;
    std::string text(fixedCommand);
    return cmd(&text[0]) == 0 && !mDead;
}

bool cmEmbeddedSpice::Start(std::string& error)
{
    if (mDead) {
        error = "the embedded simulator has exited";
        return false;
    }
    if (mStarted)
        return true;
    if (!Load(error))
        return false;
    auto init = reinterpret_cast<InitFn>(Symbol("ngSpice_Init"));
    if (!init || !Symbol("ngSpice_Command") || !Symbol("ngSpice_Circ") || !Symbol("ngGet_Vec_Info")) {
        error = "the simulator library lacks its interface";
        return false;
    }
    cmSetReportQuiet(true);
    // Copies of this library loaded under other file names share the one simulator library of
    // the process: only the first initialises it (a second ngSpice_Init crashes it) and
    // registers its code models; the others use it as it is.
    const std::string owner = std::to_string(long(getpid()));
    const char* marker = std::getenv("ORV_EMBEDDED_NGSPICE");
    if (marker && owner == marker) {
        mStarted = true;
        return true;
    }
    init(nullptr, nullptr, exitCallback, nullptr, nullptr, nullptr, nullptr);
    setenv("ORV_EMBEDDED_NGSPICE", owner.c_str(), 1);
    mStarted = true;

    std::string self = cmOwnLibraryPath();
    if (self.empty()) {
        // Not loaded from a shared library: the simulator runs without this library's devices.
        return !mDead;
    }
    if (!safeCommandPath(self)) {
        error = "library path not usable for code-model registration: " + self;
        return !mDead;
    }
    std::string reg = "codemodel " + self;
    if (!Command(reg.c_str()))
        error = "code-model registration failed";
    return !mDead;
}

void cmEmbeddedSpice::Cleanup()
{
    Command("remcirc");
    Command("destroy all");
}

bool cmEmbeddedSpice::RunDeck(const std::vector<std::string>& lines, std::vector<double>& time,
                              std::vector<double>& vout, std::string& error)
{
    time.clear();
    vout.clear();
    if (!Start(error))
        return false;
    auto circ = reinterpret_cast<CircFn>(Symbol("ngSpice_Circ"));
    auto info = reinterpret_cast<VecInfoFn>(Symbol("ngGet_Vec_Info"));

    std::vector<std::string> copy(lines);
    std::vector<char*> argv;
    for (std::string& l : copy)
        argv.push_back(&l[0]);
    argv.push_back(nullptr);

    cmClearFatal();
    bool ok = circ(argv.data()) == 0 && !mDead;
    if (!ok) {
        error = mDead ? "the embedded simulator exited while loading the deck"
                      : "the simulator rejected the deck";
        if (!mDead)
            Cleanup();
        return false;
    }
    ok = Command("run");
    if (cmFatalPending()) {
        error = std::string("device reported a fatal error: ") + cmFatalText();
        cmClearFatal();
        ok = false;
    } else if (!ok) {
        error = mDead ? "the embedded simulator exited during the run" : "the simulation failed";
    }
    if (ok) {
        ok = Command("let vout = v(outp)-v(outn)") && copyVector(info, "time", time) &&
             copyVector(info, "vout", vout) && time.size() == vout.size();
        if (!ok)
            error = "the simulation left no differential output";
    }
    if (!mDead)
        Cleanup();
    if (!ok) {
        time.clear();
        vout.clear();
    }
    return ok;
}

} // namespace ORV
