// Lossy coupled-line devices lytl1 .. lytl10 (W-element): n lines over one reference, presented
// to the simulator as conductance ports between their 2n + 2 terminals. DC and AC: the exact
// two-port of the line; transient: at each end the constant term of the characteristic
// admittance to that end's reference and the history currents of the recursive convolutions.

#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/lytl/lytlLine.h"

namespace ORV {

namespace {

enum { P_FILE, P_MODEL, P_LENGTH };
enum { V_DEVPTR, V_OLDVOLT, V_MDLDONE };

// The instance is destroyed (or set up again): its record goes back for reuse.
void lytlDestroy(Mif_Private_t* mif, Mif_Callback_Reason_t reason)
{
    if (reason != MIF_CB_DESTROY || !cmGetContext() || !mif || mif->num_inst_var <= V_OLDVOLT)
        return;
    Mif_Value_t& record = mif->inst_var[V_DEVPTR]->element[0];
    auto* line = static_cast<LossyLine*>(record.pvalue);
    record.pvalue = nullptr;
    mif->inst_var[V_OLDVOLT]->element[0].pvalue = nullptr;
    lytlRelease(line);
}

void lytlCreateInstance(cmContext* ctx, Mif_Private_t* mif, int n)
{
    Mif_Value_t& record = mif->inst_var[V_DEVPTR]->element[0];
    if (record.pvalue)  // set up again without a destroy call
        lytlRelease(static_cast<LossyLine*>(record.pvalue));
    LossyLine* line = lytlCreate(0, n, mif->param[P_FILE]->element[0].svalue,
                                 mif->param[P_MODEL]->element[0].svalue,
                                 mif->param[P_LENGTH]->element[0].rvalue * 100.0);
    record.pvalue = line;
    ctx->devData = line;
    mif->inst_var[V_OLDVOLT]->element[0].pvalue = line ? line->oldVolt : nullptr;
    mif->inst_var[V_MDLDONE]->element[0].ivalue = 0;
    if (mif->callback)
        *mif->callback = lytlDestroy;
}

void cmLossyLineLoad(Mif_Private_t* mif, int n)
{
    cmContext* ctx = cmGetContext();
    if (!ctx)
        return;
    if (mif->circuit.init) {
        lytlCreateInstance(ctx, mif, n);
        return;
    }
    auto* line = static_cast<LossyLine*>(ctx->devData);
    if (!line)
        return;
    const double* t = mif->circuit.t;
    const bool start = mif->circuit.anal_init;
    ctx->stepStart = start ? 1 : 0;
    if (start) {
        ctx->t0 = t[0];
        ctx->t1 = t[1];
        ctx->t2 = t[2];
    }
    int& mdlDone = mif->inst_var[V_MDLDONE]->element[0].ivalue;
    if (!mdlDone) {
        // read at the first DC point, or at the first call of any other analysis without one
        mdlDone = 1;
        if (lytlLoadModel(ctx, line) != 0)
            return;
    }
    const int analysis = mif->circuit.anal_type;
    if (analysis == MIF_DC) {
        if (start) {
            line->setupPending = 1;
            line->dcSolved = 1;
        }
        if (!line->shortLine)
            lytlDcNetwork(line);
        lytlStamp(line, analysis);
        return;
    }
    if (analysis == MIF_AC) {
        if (!line->shortLine) {
            const int rc = lytlAcLoad(line, mif->circuit.frequency);
            if (rc != 0) {
                if (rc != 2)
                    cmReport(ctx, CM_FATAL, 1, lytlMessage);
                return;
            }
        }
        lytlStamp(line, analysis);
        return;
    }

    double* oldVolt = line->oldVolt + 1;
    if (start) {
        for (int k = 0; k < mif->num_conn; ++k)
            oldVolt[k] = mif->conn[k]->port[0]->input.rvalue;
        // a time not after the history: a new transient that no DC point preceded
        if (!line->setupPending && !line->shortLine && t[0] <= cmWaveHistoryNewestTime(&line->history))
            line->setupPending = 1;
        // the ports hold the accepted solution of t1
        lytlAccept(line, t[1], t[2], oldVolt);
    }
    if (!line->shortLine) {
        if (line->setupPending) {
            if (lytlFitIntegrators(line, ctx) != 0)
                return;
            lytlTranInit(ctx, line, oldVolt);
        }
        const cmLineLayout* p = line->ports;
        for (int i = 0; i < n; ++i) {
            line->n1Volt[i] = mif->conn[p->nearRef[i]]->port[0]->input.rvalue;
            line->f1Volt[i] = mif->conn[p->farRef[i]]->port[0]->input.rvalue;
        }
        lytlTranEvaluate(line, t[0], t[1]);
        for (int i = 0; i < n; ++i) {
            mif->conn[p->nearRef[i]]->port[0]->output.rvalue -= line->nIsrc[i];
            mif->conn[p->farRef[i]]->port[0]->output.rvalue -= line->fIsrc[i];
        }
    }
    lytlStamp(line, analysis);
    // no step longer than the shortest line delay
    ctx->nextBreak = t[0] + ctx->minDelay;
    cm_analog_set_temp_bkpt(ctx->nextBreak);
}

void cm_lytl1(Mif_Private_t* mif) { cmLossyLineLoad(mif, 1); }
void cm_lytl2(Mif_Private_t* mif) { cmLossyLineLoad(mif, 2); }
void cm_lytl3(Mif_Private_t* mif) { cmLossyLineLoad(mif, 3); }
void cm_lytl4(Mif_Private_t* mif) { cmLossyLineLoad(mif, 4); }
void cm_lytl5(Mif_Private_t* mif) { cmLossyLineLoad(mif, 5); }
void cm_lytl6(Mif_Private_t* mif) { cmLossyLineLoad(mif, 6); }
void cm_lytl7(Mif_Private_t* mif) { cmLossyLineLoad(mif, 7); }
void cm_lytl8(Mif_Private_t* mif) { cmLossyLineLoad(mif, 8); }
void cm_lytl9(Mif_Private_t* mif) { cmLossyLineLoad(mif, 9); }
void cm_lytl10(Mif_Private_t* mif) { cmLossyLineLoad(mif, 10); }

cmDeviceDesc lytlDevice(int n, const char* name, const char* description, void (*fn)(Mif_Private_t*))
{
    return {14 + n,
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

const bool registered[] = {
    cmRegisterDevice(lytlDevice(1, "lytl1", "1 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl1>)),
    cmRegisterDevice(lytlDevice(2, "lytl2", "2 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl2>)),
    cmRegisterDevice(lytlDevice(3, "lytl3", "3 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl3>)),
    cmRegisterDevice(lytlDevice(4, "lytl4", "4 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl4>)),
    cmRegisterDevice(lytlDevice(5, "lytl5", "5 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl5>)),
    cmRegisterDevice(lytlDevice(6, "lytl6", "6 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl6>)),
    cmRegisterDevice(lytlDevice(7, "lytl7", "7 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl7>)),
    cmRegisterDevice(lytlDevice(8, "lytl8", "8 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl8>)),
    cmRegisterDevice(lytlDevice(9, "lytl9", "9 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl9>)),
    cmRegisterDevice(lytlDevice(10, "lytl10", "10 lossy transmission line(s) (W-Element)", cmGuarded<cm_lytl10>)),
};

} // namespace

} // namespace ORV
