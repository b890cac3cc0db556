// The embedded simulator's shared-library interface, exported by this library and passed on
// unchanged to libngspice, which is opened on the first call. Each call holds the simulator's
// lock, so it never runs while a thread of the library uses the simulator.

#include "cmlib/runner/cmEmbeddedSpice.h"

#include <ngspice/sharedspice.h>

namespace {

template <class F>
F entry(const char* name)
{
    std::string error;
    ORV::cmEmbeddedSpice& spice = ORV::cmEmbeddedSpice::Instance();
    if (!spice.Load(error))
        return nullptr;
    return reinterpret_cast<F>(spice.Symbol(name));
}

} // namespace

extern "C" {

int ngSpice_Init(SendChar* printfcn, SendStat* statfcn, ControlledExit* ngexit, SendData* sdata,
                 SendInitData* sinitdata, BGThreadRunning* bgtrun, void* userData)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_Init)>("ngSpice_Init");
    return f ? f(printfcn, statfcn, ngexit, sdata, sinitdata, bgtrun, userData) : 1;
}

int ngSpice_Init_Sync(GetVSRCData* vsrcdat, GetISRCData* isrcdat, GetSyncData* syncdat, int* ident,
                      void* userData)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_Init_Sync)>("ngSpice_Init_Sync");
    return f ? f(vsrcdat, isrcdat, syncdat, ident, userData) : 1;
}

int ngSpice_Command(char* command)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_Command)>("ngSpice_Command");
    // Any command may run or load a circuit, which ends a continuing run of the library's.
    if (f)
        ORV::cmEmbeddedSpice::Instance().ForeignCircuit();
    return f ? f(command) : 1;
}

pvector_info ngGet_Vec_Info(char* vecname)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngGet_Vec_Info)>("ngGet_Vec_Info");
    return f ? f(vecname) : nullptr;
}

int ngSpice_Circ(char** circarray)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_Circ)>("ngSpice_Circ");
    if (f)
        ORV::cmEmbeddedSpice::Instance().ForeignCircuit();
    return f ? f(circarray) : 1;
}

char* ngSpice_CurPlot(void)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_CurPlot)>("ngSpice_CurPlot");
    return f ? f() : nullptr;
}

char** ngSpice_AllPlots(void)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_AllPlots)>("ngSpice_AllPlots");
    return f ? f() : nullptr;
}

char** ngSpice_AllVecs(char* plotname)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_AllVecs)>("ngSpice_AllVecs");
    return f ? f(plotname) : nullptr;
}

NG_BOOL ngSpice_running(void)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_running)>("ngSpice_running");
    return f ? f() : false;
}

NG_BOOL ngSpice_SetBkpt(double time)
{
    const std::lock_guard<std::recursive_mutex> lock(ORV::cmSimulatorLock());
    auto f = entry<decltype(&ngSpice_SetBkpt)>("ngSpice_SetBkpt");
    return f ? f(time) : false;
}

} // extern "C"
