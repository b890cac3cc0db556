// The frame the coupled-line device families share: their device description, the entry points
// of the ten sizes, and the steps of a call that do not depend on the line model (the time
// history of the call, the accepted voltages at the first call of a point, the history currents
// drawn from each end's reference and the breakpoint one shortest delay ahead).
#pragma once

#include "cmlib/core/cmDevice.h"
#include "cmlib/lines/cmLinePorts.h"
#include "cmlib/lines/cmWaveHistory.h"

#include <utility>

namespace ORV {

// Parameters and instance variables of the line devices.
enum { CM_LINE_P_FILE, CM_LINE_P_MODEL, CM_LINE_P_LENGTH };
enum { CM_LINE_V_DEVPTR, CM_LINE_V_OLDVOLT, CM_LINE_V_MDLDONE };

// The description of the n-line device called name ("lltl3", ...) at table position index.
cmDeviceDesc cmLineDeviceDesc(int index, int n, const char* name, void (*fn)(Mif_Private_t*));

// The name of the n-line device of a family ("lytl" and 3 give "lytl3"); lives as long as this
// copy of the library.
const char* cmLineDeviceName(const char* family, int n);

// Registers the ten devices family1 .. family10 at table positions firstIndex + 1 .. + 10, each
// calling load(mif, n) behind the frame's guard. Returns true.
template <void (*Load)(Mif_Private_t*, int)>
bool cmRegisterLineFamily(const char* family, int firstIndex);

// Start of every non-initial call: stepStart and, at the first call of a point, the time history
// of the point in the context. True at that first call.
bool cmLineBeginCall(cmContext* ctx, const Mif_Private_t* mif);

// At the first transient call of a point: the connection voltages (the accepted solution of t1)
// into volts, by connection index. True when a history is given and the call's time is not after
// its newest entry: a new transient that no DC point preceded.
bool cmLineTakeAccepted(const Mif_Private_t* mif, double* volts, const cmWaveHistory* history);

// The history currents drawn from the reference port of each end (nearCurrent[i] from NiNR,
// farCurrent[i] from FiFR).
void cmLineDrawHistory(Mif_Private_t* mif, const cmLineLayout* ports, const double* nearCurrent,
                       const double* farCurrent);

// No step longer than the shortest line delay: the next breakpoint at t0 plus that delay.
void cmLineNextBreak(cmContext* ctx, double t0);

namespace cmLineDetail {

template <void (*Load)(Mif_Private_t*, int), int N>
void entry(Mif_Private_t* mif)
{
    Load(mif, N);
}

template <void (*Load)(Mif_Private_t*, int), int... N>
bool registerAll(const char* family, int firstIndex, std::integer_sequence<int, N...>)
{
    const bool done[] = {cmRegisterDevice(cmLineDeviceDesc(firstIndex + N + 1, N + 1,
                                                           cmLineDeviceName(family, N + 1),
                                                           cmGuarded<entry<Load, N + 1>>))...};
    return done[0];
}

} // namespace cmLineDetail

template <void (*Load)(Mif_Private_t*, int)>
bool cmRegisterLineFamily(const char* family, int firstIndex)
{
    return cmLineDetail::registerAll<Load>(family, firstIndex, std::make_integer_sequence<int, CM_LINE_MAX>());
}

} // namespace ORV
