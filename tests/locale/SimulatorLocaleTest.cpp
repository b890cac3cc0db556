// The SPICE stage under a host's decimal-comma locale, through the deliverable library: the
// embedded simulator and the simulator program read the sub-circuit's numbers (".param" values,
// SPC_PARM_VAL) as under "C", and the stage's deck and results are the same.

#include "locale/LocaleRun.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

using namespace orvlocale;
using orvtest::ReadFile;
using orvtest::WriteFile;

namespace {

typedef long (*TInit)(double*, long, long, double, double, char*, char**, void**, char**);
typedef long (*TGetWave)(double*, long, double*, char**, void*);
typedef long (*TClose)(void*);

const char* const kProgram = "/usr/bin/ngspice";

const char* const kSubcircuit =
    "* a gain of G with a half from .param\n"
    ".subckt HALFGAIN inp inn outp outn G=1\n"
    ".param half=0.5\n"
    "E1 outp outn inp inn {G*half*2}\n"
    "R1 outp outn 1.5k\n"
    ".ends\n";

// A SPICE-stage model of the deliverable library on a block of samples, and the files the stage
// kept beside its sub-circuit.
std::string Stage(const std::string& extra)
{
    void* lib = dlopen(ORV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return std::string("cannot load the library: ") + dlerror();
    auto init = reinterpret_cast<TInit>(dlsym(lib, "AMI_Init"));
    auto wave = reinterpret_cast<TGetWave>(dlsym(lib, "AMI_GetWave"));
    auto close = reinterpret_cast<TClose>(dlsym(lib, "AMI_Close"));
    WriteFile("half.sp", kSubcircuit);
    char cwd[4096];
    const std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + here + "/half.sp\")(SPC_SUB_NAME HALFGAIN)"
                         "(SPC_PARM_VAL G=2.5)" + extra + ")";
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    const long rc = init(impulse.data(), long(impulse.size()), 0, 1e-11, 1e-10, &params[0], &out, &handle, &msg);
    std::string s = "init " + std::to_string(rc) + "\nmsg: " + (msg ? msg : "") + "\nimpulse: " + Nums(impulse) + "\n";
    for (int block = 0; handle && block < 2; ++block) {
        std::vector<double> x(96), clocks(x.size() + 1, 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.25 * std::sin(0.1 * double(i + 96 * size_t(block)));
        char* waveOut = nullptr;
        s += "wave " + std::to_string(wave(x.data(), long(x.size()), clocks.data(), &waveOut, handle)) + ": " + Nums(x) + "\n";
    }
    if (handle)
        close(handle);
    for (const std::string& f : orvtest::ListFolder("."))
        if (f != "half.sp" && f.find(".raw") == std::string::npos)
            s += "file " + f + ":\n" + ReadFile(f) + "\n";
    // The folder differs from run to run.
    for (size_t at; (at = s.find(here)) != std::string::npos;)
        s.replace(at, here.size(), "<folder>");
    return s;
}

} // namespace

TEST(SimulatorLocale, SpiceStageUnderADecimalCommaLocale)
{
    if (!orvtest::FileExists(kProgram))
        GTEST_SKIP() << "ngspice program not installed";
    // The stage keeps its deck beside the sub-circuit.
    ::setenv("ORVANE_SPICEAMI_KEEPSPC", "1", 1);
    const std::vector<TRow> rows = {
        {"the embedded simulator", [] { return Stage(""); }},
        {"the simulator program", [] { return Stage(std::string("(SPC_EXE_FILE \"") + kProgram + "\")"); }},
    };
    ExpectSameUnderDecimalComma(rows);
}
