// Lossy coupled-line devices lytl1 .. lytl10 (W-element): n lines over one reference, presented
// to the simulator as conductance ports between their 2n + 2 terminals. DC and AC: the exact
// two-port of the line; transient: at each end the constant term of the characteristic
// admittance to that end's reference and the history currents of the recursive convolutions.

#include "cmlib/devices/lytl/lytlLine.h"
#include "cmlib/lines/cmLineDevice.h"

namespace ORV {

namespace {

// The instance is destroyed (or set up again): its record goes back for reuse.
void lytlDestroy(Mif_Private_t* mif, Mif_Callback_Reason_t reason)
{
    if (reason != MIF_CB_DESTROY || !cmGetContext() || !mif || mif->num_inst_var <= CM_LINE_V_OLDVOLT)
        return;
    Mif_Value_t& record = mif->inst_var[CM_LINE_V_DEVPTR]->element[0];
    auto* line = static_cast<LossyLine*>(record.pvalue);
    record.pvalue = nullptr;
    mif->inst_var[CM_LINE_V_OLDVOLT]->element[0].pvalue = nullptr;
    lytlRelease(line);
}

void lytlCreateInstance(cmContext* ctx, Mif_Private_t* mif, int n)
{
    Mif_Value_t& record = mif->inst_var[CM_LINE_V_DEVPTR]->element[0];
    if (record.pvalue)  // set up again without a destroy call
        lytlRelease(static_cast<LossyLine*>(record.pvalue));
    LossyLine* line = lytlCreate(0, n, mif->param[CM_LINE_P_FILE]->element[0].svalue,
                                 mif->param[CM_LINE_P_MODEL]->element[0].svalue,
                                 mif->param[CM_LINE_P_LENGTH]->element[0].rvalue * 100.0);
    record.pvalue = line;
    ctx->devData = line;
    mif->inst_var[CM_LINE_V_OLDVOLT]->element[0].pvalue = line ? line->oldVolt : nullptr;
    mif->inst_var[CM_LINE_V_MDLDONE]->element[0].ivalue = 0;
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
    const bool start = cmLineBeginCall(ctx, mif);
    int& mdlDone = mif->inst_var[CM_LINE_V_MDLDONE]->element[0].ivalue;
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
        if (cmLineTakeAccepted(mif, oldVolt, line->setupPending || line->shortLine ? nullptr : &line->history))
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
        cmLineDrawHistory(mif, p, line->nIsrc, line->fIsrc);
    }
    lytlStamp(line, analysis);
    cmLineNextBreak(ctx, t[0]);
}

const bool registered = cmRegisterLineFamily<cmLossyLineLoad>("lytl", 14);

} // namespace

} // namespace ORV
