// Pattern voltage source "vptn": plays a bit pattern (text, file or PRBS) as a piece-wise linear
// voltage with bit, rise and fall times, amplitude and delay, and asks the simulator for a
// breakpoint at every corner.

#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/vptn/vpsPattern.h"

namespace ORV {

namespace {

enum { P_PAT, P_NR, P_V, P_BT, P_RT, P_FT, P_DLY, P_SEED };
enum { V_DEVPTR, V_MDLDONE };

struct vpsRecord {
    char askText[8];  // empty text for a simulator that asks for devPtr as a string
    char* pattern;    // copy of pat
    vpsWave* wave;    // built at the first call after the initialisation; freed with the instance
    long long repeats;
    double delay, amplitude, value, bitTime, riseTime, fallTime;
    unsigned seed;
};

const char* vpsMessage(cmContext* ctx, int code)
{
    const char* text = nullptr;
    switch (code) {
    case 5000: text = ""; break;
    case 5001: text = "Voltage source pattern %s can't be expanded correctly."; break;
    case 5002: text = "Voltage source pattern %s holds characters other than 0 and 1."; break;
    case 5003: text = "Bit time %g must be above 0 and not below rise time %g and fall time %g."; break;
    case 5004: text = "Repeat count %lld must not be negative."; break;
    case 5005: text = "Voltage source pattern %s is no bit text, and as a file it %s."; break;
    default: return cmMessage(ctx, code);
    }
    return cmMessageText(ctx, text);
}

// Frees the instance's waveform when the simulator removes or resets the instance.
void vptnDestroyed(Mif_Private_t* mif, Mif_Callback_Reason_t reason)
{
    if (!mif || mif->num_inst_var <= V_DEVPTR || !mif->inst_var[V_DEVPTR])
        return;
    auto* rec = static_cast<vpsRecord*>(mif->inst_var[V_DEVPTR]->element[0].pvalue);
    if (rec) {
        delete rec->wave;
        rec->wave = nullptr;
    }
}

char* poolCopy(const char* text)
{
    size_t n = std::strlen(text ? text : "");
    auto* copy = static_cast<char*>(cmPoolGet(n + 1));
    if (copy)
        std::memcpy(copy, text ? text : "", n + 1);
    return copy;
}

// Builds the waveform of the current instance; false (reported fatal) for a pattern or timing
// it cannot play.
bool vpsLoadPattern(cmContext* ctx)
{
    auto* rec = static_cast<vpsRecord*>(ctx->devData);
    if (!(rec->bitTime > 0.0) || !(rec->riseTime >= 0.0) || !(rec->fallTime >= 0.0) ||
        rec->riseTime > rec->bitTime || rec->fallTime > rec->bitTime) {
        cmReport(ctx, CM_FATAL, 5003, vpsMessage, rec->bitTime, rec->riseTime, rec->fallTime);
        return false;
    }
    if (rec->repeats < 0) {
        cmReport(ctx, CM_FATAL, 5004, vpsMessage, rec->repeats);
        return false;
    }
    std::string bits, cause;
    vpsStatus status = vpsBitText(rec->pattern, rec->seed, bits, &cause);
    if (status == VPS_UNREADABLE) {
        // The cause begins with the file name, which the report gives already.
        const std::string name = std::string(rec->pattern) + " ";
        if (cause.compare(0, name.size(), name) == 0)
            cause.erase(0, name.size());
        cmReport(ctx, CM_FATAL, 5005, vpsMessage, rec->pattern, cause.c_str());
        return false;
    }
    if (status != VPS_OK) {
        cmReport(ctx, CM_FATAL, status == VPS_BAD_CHAR ? 5002 : 5001, vpsMessage, rec->pattern);
        return false;
    }
    rec->wave = new vpsWave(bits, rec->repeats, rec->amplitude, rec->bitTime, rec->riseTime,
                            rec->fallTime, rec->delay);
    return true;
}

// The value at the step time, and the next breakpoint (a later corner, at most the smallest
// delay ahead).
void vpsEvaluate(cmContext* ctx)
{
    auto* rec = static_cast<vpsRecord*>(ctx->devData);
    double next = -1.0;
    rec->value = rec->wave->Evaluate(ctx->t0, next);
    const double limit = ctx->t0 + ctx->minDelay;
    ctx->nextBreak = (next > ctx->t0 && next < limit) ? next : limit;
}

void cm_vptn(Mif_Private_t* mif)
{
    cmContext* ctx = cmGetContext();
    if (mif->circuit.init) {
        auto* rec = static_cast<vpsRecord*>(cmPoolGet(sizeof(vpsRecord)));
        if (!rec)
            return;
        rec->pattern = poolCopy(mif->param[P_PAT]->element[0].svalue);
        if (!rec->pattern)
            return;
        rec->repeats = mif->param[P_NR]->element[0].ivalue;
        rec->amplitude = mif->param[P_V]->element[0].rvalue;
        rec->bitTime = mif->param[P_BT]->element[0].rvalue;
        rec->riseTime = mif->param[P_RT]->element[0].rvalue;
        rec->fallTime = mif->param[P_FT]->element[0].rvalue;
        rec->delay = mif->param[P_DLY]->element[0].rvalue;
        rec->seed = unsigned(mif->param[P_SEED]->element[0].ivalue);
        mif->inst_var[V_DEVPTR]->element[0].pvalue = rec;
        mif->inst_var[V_MDLDONE]->element[0].ivalue = 0;
        *mif->callback = vptnDestroyed;
        return;
    }
    auto* rec = static_cast<vpsRecord*>(ctx->devData);
    if (!rec)
        return;
    cmTrackStep(mif);
    // Built at the first call in any analysis (a transient run without an operating point has
    // no DC step).
    if (mif->inst_var[V_MDLDONE]->element[0].ivalue == 0 || !rec->wave) {
        if (!vpsLoadPattern(ctx))
            return;
        mif->inst_var[V_MDLDONE]->element[0].ivalue = 1;
    }
    if (mif->circuit.anal_type == MIF_AC)
        return;
    vpsEvaluate(ctx);
    mif->conn[0]->port[0]->output.rvalue += rec->value;
    if (mif->circuit.anal_type == MIF_TRAN)
        cm_analog_set_temp_bkpt(ctx->nextBreak);
}




const bool registered = cmRegisterDevice(
    {2, "vptn", "Pattern voltage interface for code model", cmGuarded<cm_vptn>,
     {{"vsrc", "voltage src", MIF_OUT, MIF_DIFF_VOLTAGE, {MIF_DIFF_VOLTAGE}}},
     {{"pat", "pattern name", MIF_STRING, true, cmText("NA"), false, false},
      {"nr", "No. of repeat", MIF_INTEGER, true, cmInteger(1)},
      {"v", "amplitude", MIF_REAL, true, cmReal(1.0)},
      {"bt", "bittime", MIF_REAL, true, cmReal(1e-10), false, false},
      {"rt", "rise time", MIF_REAL, true, cmReal(1e-11), false, false},
      {"ft", "fall time", MIF_REAL, true, cmReal(1e-11), false, false},
      {"dly", "delay", MIF_REAL, true, cmReal(0.0)},
      {"seed", "PRBS seed (0: the current time)", MIF_INTEGER, true, cmInteger(0)}},
     {{"devPtr", "Device pointer", MIF_STRING}, {"mdlDone", "Modeling done", MIF_INTEGER}}});

} // namespace

} // namespace ORV
