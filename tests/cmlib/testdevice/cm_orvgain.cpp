// A tiny test device for the code-model frame: out = gain * in, with an optional fatal report
// at a given transient time. It lives only in the tests.

#include "cmlib/core/cmDevice.h"

namespace {

// Registers a gain block with the code-model library during static initialization. The init call
// stores both parameters in a pool record, and later calls find that record through devData and
// set the output from it.
struct TGainRecord {
    double gain;
    double fatalAt;
};

void cm_orvgain(Mif_Private_t* mif)
{
    ORV::cmContext* ctx = ORV::cmGetContext();
    TGainRecord* rec = nullptr;
    if (mif->circuit.init) {
        rec = static_cast<TGainRecord*>(ORV::cmPoolGet(sizeof(TGainRecord)));
        if (!rec)
            return;
        rec->gain = mif->param[0]->element[0].rvalue;
        rec->fatalAt = mif->param[1]->element[0].rvalue;
        mif->inst_var[0]->element[0].pvalue = rec;
    } else {
        rec = static_cast<TGainRecord*>(ctx->devData);
    }
    if (!rec)
        return;
    // A negative time turns the report off. With fatal_at at 1e-9, transient calls from 1 ns on
    // report and return before the output is set.
    if (rec->fatalAt >= 0.0 && mif->circuit.anal_type == MIF_TRAN &&
        mif->circuit.time >= rec->fatalAt) {
        ORV::cmReport(ctx, ORV::CM_FATAL, 0, nullptr, "forced fatal report");
        cm_analog_not_converged();
        return;
    }
    Mif_Port_Data_t* out = mif->conn[1]->port[0];
    if (mif->circuit.anal_type == MIF_AC) {
        // For AC the block hands over a complex gain, real since it shifts no phase, and not an
        // output value.
        out->ac_gain[0].port[0].real = rec->gain;
        out->ac_gain[0].port[0].imag = 0.0;
    } else {
        out->output.rvalue = rec->gain * mif->conn[0]->port[0]->input.rvalue;
        // The derivative of out by in, which is the gain itself as out = gain * in.
        out->partial[0].port[0] = rec->gain;
    }
}

Mif_Parse_Value_t real(double v)
{
    Mif_Parse_Value_t p{};
    p.rvalue = v;
    return p;
}

const bool registered = ORV::cmRegisterDevice(
    {90, "orvgain", "Test gain block", ORV::cmGuarded<cm_orvgain>,
     {{"in", "input", MIF_IN, MIF_VOLTAGE, {MIF_VOLTAGE, MIF_DIFF_VOLTAGE}},
      {"out", "output", MIF_OUT, MIF_VOLTAGE, {MIF_VOLTAGE, MIF_DIFF_VOLTAGE}}},
     {{"gain", "gain", MIF_REAL, true, real(1.0)},
      {"fatal_at", "time of a forced fatal report (negative: never)", MIF_REAL, true, real(-1.0)}},
     {{"devPtr", "device record", MIF_STRING}}});

} // namespace
