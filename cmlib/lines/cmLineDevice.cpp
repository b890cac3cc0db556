/*
 * Builds the device descriptions of the line devices and does the parts of a simulator call that
 * need no line model. Description and name strings are kept in static storage, because the
 * descriptions hold bare pointers to them. In a call, cmLineBeginCall refreshes the times in the
 * context; cmLineNextBreak later sets the breakpoint from the context's shortest delay, which must
 * be known by then.
 */
#include "cmlib/lines/cmLineDevice.h"

#include <deque>
#include <string>

namespace ORV {

cmDeviceDesc cmLineDeviceDesc(int index, int n, const char* name, void (*fn)(Mif_Private_t*))
{
    static std::string descriptions[CM_LINE_MAX + 1];  // as long as this copy is loaded
    const char* description = "";
    if (n >= 1 && n <= CM_LINE_MAX) {
        if (descriptions[n].empty())
            descriptions[n] = std::to_string(n) + " lossy transmission line(s) (W-Element)";
        description = descriptions[n].c_str();
    }
    return {index,
            name,
            description,
            fn,
            cmLineConnections(n),
            {{"file", "line file name", MIF_STRING, true, cmText("NA"), false, false},
             {"model", "line model name", MIF_STRING, true, cmText("NA"), false, false},
             {"length", "length", MIF_REAL, true, cmReal(1.0), false, false}},
            {{"devPtr", "Device pointer", MIF_STRING},
             {"oldVolt", "Previous volt", MIF_STRING},
             {"mdlDone", "Modeling done", MIF_INTEGER}}};
}

const char* cmLineDeviceName(const char* family, int n)
{
    static std::deque<std::string> names;  // as long as this copy is loaded; never moved
    names.push_back(std::string(family) + std::to_string(n));
    return names.back().c_str();
}

bool cmLineBeginCall(cmContext* ctx, const Mif_Private_t* mif)
{
    const double* t = mif->circuit.t;
    const bool start = mif->circuit.anal_init;
    ctx->stepStart = start ? 1 : 0;
    // Further calls at the same point leave t0, t1 and t2 as the first call stored them.
    if (start) {
        ctx->t0 = t[0];
        ctx->t1 = t[1];
        ctx->t2 = t[2];
    }
    return start;
}

bool cmLineTakeAccepted(const Mif_Private_t* mif, double* volts, const cmWaveHistory* history)
{
    for (int k = 0; k < mif->num_conn; ++k)
        volts[k] = mif->conn[k]->port[0]->input.rvalue;
    // With the newest entry at 5e-9, a call at 0 or at 5e-9 gives true. An empty history reports
    // minus infinity and so gives false at any finite time.
    return history && mif->circuit.t[0] <= cmWaveHistoryNewestTime(history);
}

void cmLineDrawHistory(Mif_Private_t* mif, const cmLineLayout* ports, const double* nearCurrent,
                       const double* farCurrent)
{
    for (int i = 0; i < ports->n; ++i) {
        // Subtracts from what the output already holds, so the rest of the current must be written
        // beforehand; a later assignment would lose the history part.
        mif->conn[ports->nearRef[i]]->port[0]->output.rvalue -= nearCurrent[i];
        mif->conn[ports->farRef[i]]->port[0]->output.rvalue -= farCurrent[i];
    }
}

void cmLineNextBreak(cmContext* ctx, double t0)
{
    ctx->nextBreak = t0 + ctx->minDelay;
    cm_analog_set_temp_bkpt(ctx->nextBreak);
}

} // namespace ORV
