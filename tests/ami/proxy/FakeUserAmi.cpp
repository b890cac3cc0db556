// A user AMI library for the proxy tests. Every call appends one line to the file named by
// $FAKE_AMI_TRACE, so a test can see which functions ran, in which order and with what.
//   AMI_Init      doubles the impulse matrix, sets parameters out and msg, returns 0 when the
//                 parameters hold "fake_fail", else 1; with "fake_nan_init" sample 1 of the
//                 matrix becomes NaN.
//   AMI_GetWave   adds 1 to every sample, writes clock times k * 1e-10 (k from 0; one per
//                 sample, or as many as "(fake_clocks N)" says, without a -1 behind them), sets
//                 parameters out; with "fake_nan_wave" the block's last sample becomes NaN.
//   AMI_Close     checks and frees the instance.
//   AMI_Resolve   hands out a heap string, which only AMI_Resolve_Close may free.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const unsigned MAGIC = 0xFA4EA41u;

struct Instance {
    unsigned magic = MAGIC;
    int getWaves = 0;
    std::string out;
    long clocks = -1;  // clock times a GetWave writes; -1: one per sample
    bool nanWave = false;
};

char* gResolveOut = nullptr;

void Trace(const std::string& line)
{
    const char* path = std::getenv("FAKE_AMI_TRACE");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

bool Valid(void* handle)
{
    return handle && static_cast<Instance*>(handle)->magic == MAGIC;
}

}  // namespace

extern "C" {

#ifndef FAKE_AMI_NO_INIT
__attribute__((visibility("default"))) long AMI_Init(double* impulse, long rows, long aggressors,
                                                     double sampleInterval, double bitTime,
                                                     char* parametersIn, char** parametersOut,
                                                     void** handle, char** msg)
{
    Trace("init rows=" + std::to_string(rows) + " aggressors=" + std::to_string(aggressors) +
          " in=" + (parametersIn ? parametersIn : "(null)") +
          " prior=" + (handle && *handle ? "yes" : "no"));
    for (long i = 0; impulse && i < rows * (aggressors + 1); ++i)
        impulse[i] *= 2.0;
    Instance* inst = new Instance;
    inst->out = "(fake (init_out 1))";
    const std::string in = parametersIn ? parametersIn : "";
    if (const std::size_t at = in.find("(fake_clocks "); at != std::string::npos)
        inst->clocks = std::atol(in.c_str() + at + 13);
    inst->nanWave = in.find("fake_nan_wave") != std::string::npos;
    if (impulse && rows * (aggressors + 1) > 1 && in.find("fake_nan_init") != std::string::npos)
        impulse[1] = std::nan("");
    if (handle) {
        if (Valid(*handle))
            delete static_cast<Instance*>(*handle);
        *handle = inst;
    }
    if (parametersOut)
        *parametersOut = const_cast<char*>(inst->out.c_str());
    if (msg)
        *msg = const_cast<char*>("fake init message");
    return (parametersIn && std::strstr(parametersIn, "fake_fail")) ? 0 : 1;
}
#endif

#ifndef FAKE_AMI_NO_GETWAVE
__attribute__((visibility("default"))) long AMI_GetWave(double* wave, long size, double* clocks,
                                                        char** parametersOut, void* handle)
{
    Trace("getwave size=" + std::to_string(size) + " handle=" + (Valid(handle) ? "ok" : "bad"));
    if (!Valid(handle))
        return 0;
    Instance* inst = static_cast<Instance*>(handle);
    for (long i = 0; wave && i < size; ++i)
        wave[i] += 1.0;
    if (inst->nanWave && wave && size > 0)
        wave[size - 1] = std::nan("");
    const long times = inst->clocks < 0 ? size : inst->clocks;
    for (long i = 0; clocks && i < times; ++i)
        clocks[i] = double(i) * 1e-10;
    inst->out = "(fake (getwave " + std::to_string(++inst->getWaves) + "))";
    if (parametersOut)
        *parametersOut = const_cast<char*>(inst->out.c_str());
    return 1;
}
#endif

__attribute__((visibility("default"))) long AMI_Close(void* handle)
{
    Trace(std::string("close handle=") + (Valid(handle) ? "ok" : "bad"));
    if (!Valid(handle))
        return 0;
    delete static_cast<Instance*>(handle);
    return 1;
}

__attribute__((visibility("default"))) void AMI_Resolve(double bitTime, char* parametersIn,
                                                        char** parametersOut)
{
    char bt[32];
    std::snprintf(bt, sizeof bt, "%g", bitTime);
    Trace(std::string("resolve bit=") + bt + " in=" + (parametersIn ? parametersIn : "(null)"));
    std::free(gResolveOut);
    gResolveOut = static_cast<char*>(std::malloc(32));
    std::strcpy(gResolveOut, "(fake (resolved 1))");
    if (parametersOut)
        *parametersOut = gResolveOut;
}

__attribute__((visibility("default"))) void AMI_Resolve_Close(void* pointer)
{
    const bool own = pointer && pointer == gResolveOut;
    Trace(std::string("resolve_close own=") + (own ? "yes" : "no"));
    if (own) {
        std::free(gResolveOut);
        gResolveOut = nullptr;
    }
}

}  // extern "C"
