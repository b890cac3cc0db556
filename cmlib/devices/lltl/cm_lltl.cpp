// Lossless coupled-line devices lltl1 .. lltl10: n lines over one reference, presented to the
// simulator as conductance ports between their 2n + 2 terminals. DC: each conductor a 101 S
// conductance between its ends. Transient: at each end the characteristic admittance to that
// end's reference and the history currents of the waves from the other end. AC is refused.

#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/lltl/lltlLine.h"

namespace ORV {

namespace {

enum { P_FILE, P_MODEL, P_LENGTH };
enum { V_DEVPTR, V_OLDVOLT, V_MDLDONE };

// The connection voltages copied at the first call of a point (after one empty-text cell for a
// simulator that asks for the variable as a string).
double* oldVoltOf(Mif_Private_t* mif)
{
    auto* cells = static_cast<double*>(mif->inst_var[V_OLDVOLT]->element[0].pvalue);
    return cells ? cells + 1 : nullptr;
}

void lltlStamp(const LosslessLine* line, bool dc)
{
    const cmLineLayout* p = line->ports;
    const bool network = !dc && !line->shortLine;
    for (int i = 0; i < line->n; ++i) {
        cmStampBranch(p->series[i], network ? 0.0 : LLTL_SERIES_G, 0.0, true);
        if (!network)
            continue;
        cmStampBranch(p->nearRef[i], line->Y[i][i], 0.0, true);
        cmStampBranch(p->farRef[i], line->Y[i][i], 0.0, true);
        for (int j = i + 1; j < line->n; ++j) {
            cmStampBranch(p->nearPair[i][j], line->Y[i][j], 0.0, true);
            cmStampBranch(p->farPair[i][j], line->Y[i][j], 0.0, true);
        }
    }
}

void lltlCreateInstance(cmContext* ctx, Mif_Private_t* mif, int n)
{
    LosslessLine* line = lltlCreate(n, mif->param[P_FILE]->element[0].svalue,
                                    mif->param[P_MODEL]->element[0].svalue,
                                    mif->param[P_LENGTH]->element[0].rvalue * 100.0);
    mif->inst_var[V_DEVPTR]->element[0].pvalue = line;
    ctx->devData = line;
    mif->inst_var[V_OLDVOLT]->element[0].pvalue = cmPoolGet(sizeof(double) * size_t(mif->num_conn + 1));
    mif->inst_var[V_MDLDONE]->element[0].ivalue = 0;
}

void cmLosslessLineLoad(Mif_Private_t* mif, int n)
{
    cmContext* ctx = cmGetContext();
    if (!ctx)
        return;
    if (mif->circuit.init) {
        lltlCreateInstance(ctx, mif, n);
        return;
    }
    auto* line = static_cast<LosslessLine*>(ctx->devData);
    double* oldVolt = oldVoltOf(mif);
    if (!line || !oldVolt)
        return;
    const double* t = mif->circuit.t;
    const bool start = mif->circuit.anal_init;
    ctx->stepStart = start ? 1 : 0;
    if (start) {
        ctx->t0 = t[0];
        ctx->t1 = t[1];
        ctx->t2 = t[2];
    }
    if (mif->circuit.anal_type == MIF_AC) {
        cmReport(ctx, CM_FATAL, 2017, lltlMessage);
        return;
    }
    int& mdlDone = mif->inst_var[V_MDLDONE]->element[0].ivalue;
    if (!mdlDone) {
        // read at the first DC point, or at the first transient one when there is none
        mdlDone = 1;
        if (lltlLoadModel(ctx, line) != 0)
            return;
    }
    if (mif->circuit.anal_type == MIF_DC) {
        if (start)
            lltlDcReset(line);
        lltlStamp(line, true);
        return;
    }

    if (start) {
        for (int k = 0; k < mif->num_conn; ++k)
            oldVolt[k] = mif->conn[k]->port[0]->input.rvalue;
        // a time not after the history: a new transient that no DC point preceded
        if (!line->setupPending && !line->shortLine && t[0] <= cmWaveHistoryNewestTime(&line->history))
            line->setupPending = 1;
        // the ports hold the accepted solution of t1
        lltlCommit(line, t[1], oldVolt);
    }
    if (line->setupPending && lltlModalSetup(ctx, line, oldVolt) != 0)
        return;
    if (!line->shortLine) {
        lltlEvaluate(line, t[0]);
        const cmLineLayout* p = line->ports;
        for (int i = 0; i < n; ++i) {
            mif->conn[p->nearRef[i]]->port[0]->output.rvalue -= line->nearCurrent[i];
            mif->conn[p->farRef[i]]->port[0]->output.rvalue -= line->farCurrent[i];
        }
    }
    lltlStamp(line, false);
    // no step longer than the shortest line delay
    ctx->nextBreak = t[0] + ctx->minDelay;
    cm_analog_set_temp_bkpt(ctx->nextBreak);
}

void cm_lltl1(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 1); }
void cm_lltl2(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 2); }
void cm_lltl3(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 3); }
void cm_lltl4(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 4); }
void cm_lltl5(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 5); }
void cm_lltl6(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 6); }
void cm_lltl7(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 7); }
void cm_lltl8(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 8); }
void cm_lltl9(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 9); }
void cm_lltl10(Mif_Private_t* mif) { cmLosslessLineLoad(mif, 10); }

cmDeviceDesc lltlDevice(int n, const char* name, const char* description, void (*fn)(Mif_Private_t*))
{
    return {24 + n,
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
    cmRegisterDevice(lltlDevice(1, "lltl1", "1 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl1>)),
    cmRegisterDevice(lltlDevice(2, "lltl2", "2 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl2>)),
    cmRegisterDevice(lltlDevice(3, "lltl3", "3 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl3>)),
    cmRegisterDevice(lltlDevice(4, "lltl4", "4 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl4>)),
    cmRegisterDevice(lltlDevice(5, "lltl5", "5 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl5>)),
    cmRegisterDevice(lltlDevice(6, "lltl6", "6 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl6>)),
    cmRegisterDevice(lltlDevice(7, "lltl7", "7 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl7>)),
    cmRegisterDevice(lltlDevice(8, "lltl8", "8 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl8>)),
    cmRegisterDevice(lltlDevice(9, "lltl9", "9 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl9>)),
    cmRegisterDevice(lltlDevice(10, "lltl10", "10 lossy transmission line(s) (W-Element)", cmGuarded<cm_lltl10>)),
};

} // namespace

} // namespace ORV
