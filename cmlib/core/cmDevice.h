// Device frame of the code-model library: the description a device gives, the one registration
// line that puts it into the device table, and the guard every code-model function runs behind
// (which also keeps GSL's error handler off while the device runs).
#pragma once

#include "cmlib/abi/cmNgspice.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "foundation/GslErrorGuard.h"
#include "foundation/Guard.h"
namespace ORV {

struct cmConnDesc {
    const char* name;
    const char* description;
    Mif_Dir_t direction;
    Mif_Port_Type_t defaultType;
    std::vector<Mif_Port_Type_t> allowedTypes;
    bool isArray = false;
    int lowerBound = 0;  // array size bounds (0: none)
    int upperBound = 0;
    bool nullAllowed = false;
};

struct cmParamDesc {
    const char* name;
    const char* description;
    Mif_Data_Type_t type;
    bool hasDefault = false;
    Mif_Parse_Value_t defaultValue{};
    bool isArray = false;
    bool nullAllowed = true;
    bool hasLowerLimit = false;
    Mif_Parse_Value_t lowerLimit{};
    bool hasUpperLimit = false;
    Mif_Parse_Value_t upperLimit{};
    int lowerBound = 0;  // array size bounds (0: none)
    int upperBound = 0;
};

struct cmVarDesc {
    const char* name;
    const char* description;
    Mif_Data_Type_t type;
    bool isArray = false;
};

struct cmDeviceDesc {
    int index;                            // position in the device table
    const char* name;                     // model type name ("fsvr", "lytl3", ...)
    const char* description;
    void (*function)(Mif_Private_t*);     // cmGuarded<cm_xxx>
    std::vector<cmConnDesc> connections;
    std::vector<cmParamDesc> parameters;
    std::vector<cmVarDesc> instanceVars;  // the first one holds the device record (devPtr)
    int (*instanceDelete)(GENinstance*) = nullptr;  // own delete function, else the default
};

// Default values of device parameters.
inline Mif_Parse_Value_t cmReal(double v)
{
    Mif_Parse_Value_t p{};
    p.rvalue = v;
    return p;
}
inline Mif_Parse_Value_t cmInteger(int v)
{
    Mif_Parse_Value_t p{};
    p.ivalue = v;
    return p;
}
inline Mif_Parse_Value_t cmText(const char* v)
{
    Mif_Parse_Value_t p{};
    p.svalue = const_cast<char*>(v);
    return p;
}

// Adds the device to the table; returns true. Use from one namespace-scope initialiser per
// device: static const bool reg = cmRegisterDevice({...});
bool cmRegisterDevice(const cmDeviceDesc& desc);

// Table as the simulator sees it (ordered by index).
SPICEdev** cmDeviceTable();
int cmDeviceCount();

// Device entry: makes the context, refuses to run (asking the simulator for another iteration,
// so the analysis fails) after a fatal report until the next run sets the circuit up again, and
// sets the current call record and, after the initial call, the current device data from the
// first instance variable. The first initial call of a new circuit set-up puts the context's
// smallest delay and next breakpoint back to 1 s.
bool cmDeviceBegin(Mif_Private_t* mif);

// For devices that follow time, at each non-initial call: stepStart becomes 1 at the first call
// of a new time point (the call's time differs from the captured t0), when t0, t1, t2 are taken
// from the simulator's time history, and 0 at the calls that follow within the same point.
void cmTrackStep(Mif_Private_t* mif);

// Forgets the call record once the code-model function returned (it lives on the simulator's
// stack).
void cmDeviceEnd();

// The default instance deletion of the simulator (for a device's own delete to chain to).
int cmDefaultInstanceDelete(GENinstance* inst);

// Writes one two-terminal branch of connection k (its port is its own input): AC gain a + jb,
// or partial a (and, with output, adds a times the input to the output) in DC and transient.
void cmStampBranch(int k, double a, double b, bool withOutput);

template <void (*F)(Mif_Private_t*)>
void cmGuarded(Mif_Private_t* mif)
{
    const TGslErrorGuard gsl;
    if (!cmDeviceBegin(mif))
        return;
    gGuarded([mif] { F(mif); }, nullptr,
             [](const TCaught&) { cmReport(cmGetContext(), CM_FATAL, 1, nullptr); });
    cmDeviceEnd();
}

} // namespace ORV
