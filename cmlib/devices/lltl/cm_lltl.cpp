// Lossless coupled-line devices lltl1 .. lltl10: n lines over one reference, presented to the
// simulator as conductance ports between their 2n + 2 terminals. DC: each conductor a 101 S
// conductance between its ends. Transient: at each end the characteristic admittance to that
// end's reference and the history currents of the waves from the other end. AC is refused.

#include "cmlib/devices/lltl/lltlLine.h"
#include "cmlib/lines/cmLineDevice.h"

namespace ORV {

namespace {

// The connection voltages copied at the first call of a point (after one empty-text cell for a
// simulator that asks for the variable as a string).
double* oldVoltOf(Mif_Private_t* mif)
{
    auto* cells = static_cast<double*>(mif->inst_var[CM_LINE_V_OLDVOLT]->element[0].pvalue);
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
    LosslessLine* line = lltlCreate(n, mif->param[CM_LINE_P_FILE]->element[0].svalue,
                                    mif->param[CM_LINE_P_MODEL]->element[0].svalue,
                                    mif->param[CM_LINE_P_LENGTH]->element[0].rvalue * 100.0);
    mif->inst_var[CM_LINE_V_DEVPTR]->element[0].pvalue = line;
    ctx->devData = line;
    mif->inst_var[CM_LINE_V_OLDVOLT]->element[0].pvalue = cmPoolGet(sizeof(double) * size_t(mif->num_conn + 1));
    mif->inst_var[CM_LINE_V_MDLDONE]->element[0].ivalue = 0;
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
    const bool start = cmLineBeginCall(ctx, mif);
    if (mif->circuit.anal_type == MIF_AC) {
        cmReport(ctx, CM_FATAL, 2017, lltlMessage);
        return;
    }
    int& mdlDone = mif->inst_var[CM_LINE_V_MDLDONE]->element[0].ivalue;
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
        if (cmLineTakeAccepted(mif, oldVolt, line->setupPending || line->shortLine ? nullptr : &line->history))
            line->setupPending = 1;
        // the ports hold the accepted solution of t1
        lltlCommit(line, t[1], oldVolt);
    }
    if (line->setupPending && lltlModalSetup(ctx, line, oldVolt) != 0)
        return;
    if (!line->shortLine) {
        lltlEvaluate(line, t[0]);
        cmLineDrawHistory(mif, line->ports, line->nearCurrent, line->farCurrent);
    }
    lltlStamp(line, false);
    cmLineNextBreak(ctx, t[0]);
}

const bool registered = cmRegisterLineFamily<cmLosslessLineLoad>("lltl", 24);

} // namespace

} // namespace ORV
