// Device "ibis": one IBIS I/O buffer driven by a logic input. Its pin current is the pull-up and
// pull-down I-V curves weighted by switching coefficients, plus clamps and C_comp; its receiver
// reports the logic level seen at the pin on "ctr".

#include "cmlib/devices/ibis/ibisBuffer.h"

#include "cmlib/core/cmDevice.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ORV {

// Gives the format for a code with its "%s" still open; cmReport fills in the name. Codes outside
// the device's own range go on to cmMessage.
const char* ibisMessage(cmContext* ctx, int code)
{
    const char* text = nullptr;
    switch (code) {
    case 3000: text = ""; break;
    case 3001: text = "model name %s is not found in the ibis file."; break;
    case 3002: text = "model name %s exceeds buffer size."; break;
    case 3003: text = "file name %s exceeds buffer size."; break;
    default: return cmMessage(ctx, code);
    }
    // With no context there is no message buffer, so the constant text itself is returned.
    if (!ctx)
        return text;
    std::memset(ctx->msg, 0, sizeof ctx->msg);
    std::snprintf(ctx->msg, sizeof ctx->msg, "%s", text);
    return ctx->msg;
}

// Makes the main buffer of one instance from pool memory, with no curves yet; cm_ibis has them
// built at a later call. Returns null after a fatal report when a name is too long, and null
// without a report when the pool gives no memory.
ibisBuffer* ibisCreateBuffer(const char* file, const char* model, const char* corner,
                             const char* power, int rampRise, int rampFall)
{
    cmContext* ctx = cmGetContext();
    const std::string m = model ? model : "", f = file ? file : "";
    // The length must stay below IBIS_NAME_ROOM, so the name and its terminator fit in their half
    // of the names block allocated below.
    if (m.size() >= IBIS_NAME_ROOM) {
        cmReport(ctx, CM_FATAL, 3002, ibisMessage, m.c_str());
        return nullptr;
    }
    if (f.size() >= IBIS_NAME_ROOM) {
        cmReport(ctx, CM_FATAL, 3003, ibisMessage, f.c_str());
        return nullptr;
    }
    auto* b = static_cast<ibisBuffer*>(cmPoolGet(sizeof(ibisBuffer)));
    auto* view = static_cast<ibisCornerView*>(cmPoolGet(sizeof(ibisCornerView)));
    // One block for both names: the model name at the start, the file name IBIS_NAME_ROOM + 1
    // characters further on.
    auto* names = static_cast<char*>(cmPoolGet(2 * (IBIS_NAME_ROOM + 1)));
    if (!b || !view || !names)
        return nullptr;
    *b = ibisBuffer();
    b->view = view;
    b->modelName = names;
    b->fileName = names + IBIS_NAME_ROOM + 1;
    // The model name is kept in upper case, while the file name below keeps its case for opening
    // the file.
    for (size_t i = 0; i < m.size(); ++i)
        b->modelName[i] = char(std::toupper(static_cast<unsigned char>(m[i])));
    std::memcpy(b->fileName, f.c_str(), f.size() + 1);
    ibisCornerString(corner, b->corner);
    std::string p = power ? power : "";
    for (char& c : p)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // "on" in any case counts; every other word, and null, means power off, where the rail
    // voltages are read from the device's connections.
    b->powerOn = p == "ON";
    b->riseUsage = rampRise;
    b->fallUsage = rampFall;
    // NOT_GIVEN means that no edge has started; ibisBufferCurrent then uses 0 as the time since
    // the edge.
    b->start = b->trialStart = NOT_GIVEN;
    return b;
}

namespace {

void freeTables(ibisBuffer* b)
{
    interpTable** tables[] = {&b->riseKu, &b->riseKd, &b->fallKu, &b->fallKd, &b->pullup,
                              &b->pulldown, &b->powerClamp, &b->gndClamp, &b->gndPulse,
                              &b->powerPulse};
    for (interpTable** t : tables)
        interpTableFree(t);
    // Reset together with the tables, so that the buffer does not go on naming corners whose
    // tables are gone.
    std::memset(b->cornerBuilt, '?', IBIS_CORNER_LETTERS);
    b->cornerBuilt[IBIS_CORNER_LETTERS] = '\0';
}

// A missing table counts as 0, so a submodel without a pulse table leaves its clamp voltage
// unshifted.
double tableValue(interpTable* t, double x) { return t ? interpTableValue(t, x) : 0.0; }

} // namespace

// Frees the curve tables of the main buffer and of its scheduled and submodel buffers. The buffers
// and list nodes are only unlinked, not freed, and the lists are walked before their heads are
// cleared. Null is accepted.
void ibisFreeBuffers(ibisBuffer* b)
{
    if (!b)
        return;
    for (ibisScheduled* s = b->scheduled; s; s = s->next)
        freeTables(s->buffer);
    for (ibisSubmodelNode* s = b->submodels; s; s = s->next)
        freeTables(s->buffer);
    freeTables(b);
    b->model = nullptr;
    b->scheduled = nullptr;
    b->submodels = nullptr;
}

// Computes the four branch currents of one buffer at the present pin voltage, each with its slope
// G and offset E, so that ibisLoad can hand the solver a straight line. The pin and rail voltages
// come from main, also for a scheduled or submodel buffer b. The node is b's list entry, cast by
// b's kind, and is not used for the main buffer.
double ibisBufferCurrent(cmContext* ctx, ibisBuffer* main, ibisBuffer* b, void* node, double now)
{
    // Cleared first, because the early returns below must leave zeros for addParts to add.
    b->I_pu = b->I_pd = b->I_pc = b->I_gc = b->I_sum = 0.0;
    b->E_pu = b->E_pd = b->E_pc = b->E_gc = 0.0;
    b->G_pu = b->G_pd = b->G_pc = b->G_gc = 0.0;
    // With power off the rails are what the connections carry at this call; with power on the
    // buffer's own rail values stay.
    if (!b->powerOn) {
        b->Vpu = main->inputs[IBIS_VPU];
        b->Vpd = main->inputs[IBIS_VPD];
        b->Vpc = main->inputs[IBIS_VPC];
        b->Vgc = main->inputs[IBIS_VGC];
    }
    const double V = main->inputs[IBIS_OUT];
    b->V = V;
    double ku = 0.0, kd = 0.0, tau = 0.0;
    // A negative input voltage skips the edge detection: both weights stay 0, and only the clamps
    // can carry current.
    if (main->inputs[IBIS_INP] >= 0.0) {
        const double prev = ctx->t1;
        if (b->kind == IBIS_MAIN)
            ibisDetectMain(ctx, b, 0, now, prev);
        else if (b->kind == IBIS_SCHEDULED)
            ibisDetectScheduled(ctx, main, static_cast<ibisScheduled*>(node), 0, now, prev);
        else {
            auto* s = static_cast<ibisSubmodelNode*>(node);
            // An inactive submodel adds nothing at all, its clamps included; the same holds below
            // for one whose state is undecided.
            if (!ibisSubmodelActive(main, s))
                return 0.0;
            ibisDetectSubmodel(ctx, main, s, 0, now, prev);
            if (b->trialState == IBIS_UNDECIDED)
                return 0.0;
        }
        // Time since the edge began, used to look up the switching tables and a submodel's clamp
        // pulses.
        tau = cmNotGiven(b->trialStart) ? 0.0 : now - b->trialStart;
        switch (b->trialState) {
        // A settled state uses one curve in full: high gives ku = 1 and kd = 0, low the reverse.
        // During an edge both weights come from the tables at tau.
        case IBIS_HIGH: ku = 1.0; break;
        case IBIS_FALLING:
            ku = b->fallKu ? interpTableValue(b->fallKu, tau) : 1.0;
            kd = b->fallKd ? interpTableValue(b->fallKd, tau) : 1.0;
            break;
        case IBIS_LOW: kd = 1.0; break;
        case IBIS_RISING:
            ku = b->riseKu ? interpTableValue(b->riseKu, tau) : 1.0;
            kd = b->riseKd ? interpTableValue(b->riseKd, tau) : 1.0;
            break;
        default: break;
        }
    }
    b->Ku = ku;
    b->Kd = kd;
    const bool sub = b->kind == IBIS_SUBMODEL;
    if (b->powerClamp) {
        // The rail side curves are looked up by rail minus pin, which falls as the pin rises; that
        // is why the slope is negated for G.
        const double x = b->Vpc - V - (sub ? tableValue(b->powerPulse, tau) : 0.0);
        b->I_pc = interpTableValue(b->powerClamp, x);
        b->G_pc = -interpTableSlope(b->powerClamp, x);
        b->E_pc = b->G_pc * x + b->I_pc;
    }
    if (b->gndClamp) {
        const double y = V - b->Vgc - (sub ? tableValue(b->gndPulse, tau) : 0.0);
        b->I_gc = interpTableValue(b->gndClamp, y);
        b->G_gc = interpTableSlope(b->gndClamp, y);
        b->E_gc = b->I_gc - b->G_gc * y;
    }
    // A weight of practically 0 leaves the branch at the zeros set above. The size is compared, so
    // a negative weight from a table still counts.
    if (b->pullup && std::fabs(ku) > 1e-15) {
        const double x = b->Vpu - V;
        b->I_pu = ku * interpTableValue(b->pullup, x);
        b->G_pu = -ku * interpTableSlope(b->pullup, x);
        b->E_pu = b->G_pu * x + b->I_pu;
    }
    if (b->pulldown && std::fabs(kd) > 1e-15) {
        const double y = V - b->Vpd;
        b->I_pd = kd * interpTableValue(b->pulldown, y);
        b->G_pd = kd * interpTableSlope(b->pulldown, y);
        // The current of the line at 0 V across the branch. With y = 2 V, I = 10 mA and G = 4 mS,
        // E = 10 - 8 = 2 mA; at y = 2.1 V the line then gives 2 + 8.4 = 10.4 mA. The pull-up adds
        // G * x instead, as its x runs the other way.
        b->E_pd = b->I_pd - b->G_pd * y;
    }
    b->I_sum = b->I_pu + b->I_pd + b->I_pc + b->I_gc;
    return b->I_sum;
}

namespace {

// The order must match the instance variables in the registration at the end.
enum { VAR_DEVPTR, VAR_OLDVOLT, VAR_MDLDONE };

// Null when connection k is absent, null or empty; optional connections may be any of these, so
// callers test the result.
Mif_Port_Data_t* port(Mif_Private_t* mif, int k)
{
    if (k >= mif->num_conn || !mif->conn[k] || mif->conn[k]->is_null || mif->conn[k]->size < 1)
        return nullptr;
    return mif->conn[k]->port[0];
}

void readInputs(Mif_Private_t* mif, ibisBuffer* b)
{
    for (int k = 0; k < IBIS_CONNECTIONS; ++k) {
        Mif_Port_Data_t* p = port(mif, k);
        b->connected[k] = p != nullptr;
        // An open connection reads as 0 V, which with power off is also the voltage of a rail left
        // open.
        b->inputs[k] = p ? p->input.rvalue : 0.0;
    }
}

// Adds another buffer's branches to the main ones. Parallel branches between the same two nodes
// simply add in current, offset and slope. I_sum is not touched and stays the main buffer's own.
void addParts(ibisBuffer* to, const ibisBuffer* from, bool clamps)
{
    to->I_pu += from->I_pu, to->I_pd += from->I_pd;
    to->E_pu += from->E_pu, to->E_pd += from->E_pd;
    to->G_pu += from->G_pu, to->G_pd += from->G_pd;
    if (clamps) {
        to->I_pc += from->I_pc, to->I_gc += from->I_gc;
        to->E_pc += from->E_pc, to->E_gc += from->E_gc;
        to->G_pc += from->G_pc, to->G_gc += from->G_gc;
    }
}

void ibisLoad(cmContext* ctx, Mif_Private_t* mif, ibisBuffer* b)
{
    const bool tran = mif->circuit.anal_type == MIF_TRAN;
    const double t0 = ctx->t0, t1 = ctx->t1;
    // At the first step after time 0 the states left from the operating point are dropped, so that
    // edges are detected afresh. The stepStart test keeps the later iterations of that step from
    // clearing them again.
    if (tran && ctx->stepStart && t1 == 0.0 && t0 > 0.0) {
        auto clear = [](ibisBuffer* x) {
            x->state = IBIS_UNDECIDED;
            x->start = NOT_GIVEN;
            x->inputHigh = x->enabled = 0;
        };
        clear(b);
        for (ibisScheduled* s = b->scheduled; s; s = s->next)
            clear(s->buffer);
        for (ibisSubmodelNode* s = b->submodels; s; s = s->next)
            clear(s->buffer);
    }
    const bool terminator = b->modelType == IBIS_TERMINATOR;
    // Outside a transient the time is taken as 0.
    const double now = tran ? mif->circuit.time : 0.0;
    if (!terminator) {
        // The main buffer must come first: its call zeroes the very fields that addParts then adds
        // to.
        ibisBufferCurrent(ctx, b, b, nullptr, now);
        for (ibisScheduled* s = b->scheduled; s; s = s->next) {
            ibisBufferCurrent(ctx, b, s->buffer, s, now);
            // A scheduled buffer adds only its pull-up and pull-down; its clamp currents are
            // computed but left out. Submodels below add their clamps too.
            addParts(b, s->buffer, false);
        }
        for (ibisSubmodelNode* s = b->submodels; s; s = s->next) {
            ibisBufferCurrent(ctx, b, s->buffer, s, now);
            addParts(b, s->buffer, true);
        }
    }
    // Read after the currents, since with power off ibisBufferCurrent has just refreshed the
    // rails. The order pu, pd, pc, gc is the one the connections have from IBIS_VPU and from
    // IBIS_PU on.
    const double Vrefs[4] = {b->Vpu, b->Vpd, b->Vpc, b->Vgc};
    for (int k = 0; k < 4; ++k)
        if (Mif_Port_Data_t* p = port(mif, IBIS_VPU + k))
            p->output.rvalue = Vrefs[k];
    if (terminator)
        return;
    Mif_Port_Data_t* out = port(mif, IBIS_OUT);
    if (!out)
        return;
    double current = 0.0, partial = 0.0;
    const double h = t0 - t1;
    // The pin capacitance as a conductance C / h with the voltage of the last accepted point. 5 pF
    // over a 10 ps step gives 0.5 S, so a change of 0.1 V draws 50 mA. Outside a transient, or
    // with h at 0, it is left out, which also avoids a division by zero.
    if (tran && h > 0.0 && b->view && b->view->C_comp && !cmNotGiven(*b->view->C_comp)) {
        const double gc = *b->view->C_comp / h;
        partial += gc;
        current += (b->inputs[IBIS_OUT] - b->oldVolt[IBIS_OUT]) * gc;
    }
    // Each branch's equivalent current: on the pin (power on: the rails are the device's), or on
    // its branch between pin and rail (power off: the rails outside supply it). A branch whose port
    // is not connected is stamped on the pin whole.
    const double G[4] = {b->G_pu, b->G_pd, b->G_pc, b->G_gc};
    const double E[4] = {b->E_pu, b->E_pd, b->E_pc, b->E_gc};
    for (int k = 0; k < 4; ++k) {
        Mif_Port_Data_t* p = port(mif, IBIS_PU + k);
        if (!p) {
            partial += G[k];
            // Without a branch port the pin takes both the slope and the whole current. With the
            // pull-down numbers above, 2 mA + 4 mS * 2 V gives back the 10 mA.
            current += E[k] + G[k] * (b->inputs[IBIS_OUT] - Vrefs[k]);
        } else if (b->powerOn) {
            // Only the offset goes to the pin here; cm_ibis stamps the slope on the branch through
            // cmStampBranch.
            current += E[k];
        } else {
            p->output.rvalue = E[k];
        }
    }
    out->output.rvalue = current;
    out->partial[IBIS_OUT].port[0] = partial;
    // Connected branches do not enter partial, and with power off not current either, so each G
    // and E is checked as well.
    bool finite = std::isfinite(current) && std::isfinite(partial);
    for (int k = 0; k < 4; ++k)
        finite = finite && std::isfinite(G[k]) && std::isfinite(E[k]);
    if (!finite) {
        // The simulator would only stop later with "Timestep too small", naming nothing.
        char text[200];
        const TClassicLocale numbers;
        std::snprintf(text, sizeof text, "model %s: its pin current is not finite at %g s (pin at %g V).",
                      b->modelName, now, b->inputs[IBIS_OUT]);
        cmReport(ctx, CM_FATAL, 0, nullptr, text);
    }
}

// Runs when the simulator destroys the instance. The pointer comes from the instance variable, and
// the tests cover an instance that was never fully set up.
void ibisDestroy(Mif_Private_t* mif, Mif_Callback_Reason_t reason)
{
    if (reason != MIF_CB_DESTROY || !mif || mif->num_inst_var < 1 || !mif->inst_var[VAR_DEVPTR] ||
        !mif->inst_var[VAR_DEVPTR]->element)
        return;
    auto* b = static_cast<ibisBuffer*>(mif->inst_var[VAR_DEVPTR]->element[0].pvalue);
    ibisFreeBuffers(b);
    if (cmContext* ctx = cmGetContext())
        if (ctx->devData == b)
            ctx->devData = nullptr;
}

// The initialisation call only makes the buffer and its storage. Each later call reads the inputs,
// commits the previous point when a new step begins, builds the model once, and then loads
// currents and slopes for the solver.
void cm_ibis(Mif_Private_t* mif)
{
    cmContext* ctx = cmGetContext();
    if (mif->circuit.init) {
        Mif_Param_Data_t** p = mif->param;
        ibisBuffer* b = ibisCreateBuffer(p[0]->element[0].svalue, p[1]->element[0].svalue,
                                         p[2]->element[0].svalue, p[3]->element[0].svalue,
                                         p[4]->element[0].ivalue, p[5]->element[0].ivalue);
        // Kept twice: later calls find the buffer through the context, and ibisDestroy finds it
        // through the instance variable.
        mif->inst_var[VAR_DEVPTR]->element[0].pvalue = b;
        ctx->devData = b;
        Mif_Inst_Var_Data_t* old = mif->inst_var[VAR_OLDVOLT];
        old->element = static_cast<Mif_Value_t*>(std::calloc(IBIS_CONNECTIONS, sizeof(Mif_Value_t)));
        // When the allocation fails the size is 0, so the copy loop below does nothing.
        old->size = old->element ? IBIS_CONNECTIONS : 0;
        mif->inst_var[VAR_MDLDONE]->element[0].ivalue = 0;
        if (mif->callback)
            *mif->callback = ibisDestroy;
        return;
    }
    auto* b = static_cast<ibisBuffer*>(ctx->devData);
    // Null when ibisCreateBuffer gave no buffer; the device then does nothing.
    if (!b)
        return;
    const Mif_Analysis_t analysis = mif->circuit.anal_type;
    readInputs(mif, b);
    ctx->stepStart = mif->circuit.anal_init ? 1 : 0;
    if (ctx->stepStart) {
        ctx->t0 = mif->circuit.t[0];
        ctx->t1 = mif->circuit.t[1];
        ctx->t2 = mif->circuit.t[2];
        // One commit per accepted point: a retried step sees the same last accepted time.
        if (analysis == MIF_TRAN && (!b->committedOnce || ctx->t1 != b->commitTime)) {
            if (mif->inst_var[VAR_MDLDONE]->element[0].ivalue)
                ibisCommitStep(ctx, b);
            // The inputs at the first call of a step are taken as the voltages of the point just
            // accepted. If t1 stays at 1 ns because the step is retried, commitTime already equals
            // it and oldVolt is left alone.
            std::memcpy(b->oldVolt, b->inputs, sizeof b->oldVolt);
            Mif_Inst_Var_Data_t* old = mif->inst_var[VAR_OLDVOLT];
            for (int k = 0; k < old->size; ++k)
                old->element[k].rvalue = b->inputs[k];
            b->commitTime = ctx->t1;
            b->committedOnce = 1;
        }
    }
    if (analysis == MIF_AC)
        return;
    // The model is built at the first call after the initial one, whatever the analysis.
    if (!mif->inst_var[VAR_MDLDONE]->element[0].ivalue) {
        // A failed build leaves mdlDone at 0, so nothing is loaded and no step is committed.
        if (ibisBuildModel(ctx, b) != 0)
            return;
        mif->inst_var[VAR_MDLDONE]->element[0].ivalue = 1;
    }
    ibisLoad(ctx, mif, b);
    if (b->modelType != IBIS_TERMINATOR) {
        // Only connected branches are stamped here; ibisLoad has already put the slope of an open
        // one into the pin's partial, and it must not count twice.
        const double G[4] = {b->G_pu, b->G_pd, b->G_pc, b->G_gc};
        for (int k = 0; k < 4; ++k)
            if (port(mif, IBIS_PU + k))
                cmStampBranch(IBIS_PU + k, G[k], 0.0, true);
        if (Mif_Port_Data_t* ctr = port(mif, IBIS_CTR))
            ctr->output.rvalue = b->receiver;
    }
    if (analysis == MIF_TRAN) {
        // A break time already reached is dropped: 5 ns is given up once t1 is 5 ns, while at t1 =
        // 4 ns it is asked for again at each call. Half of NOT_GIVEN as the limit keeps the mark
        // for "none" from being set as a time.
        if (ctx->nextBreak <= ctx->t1)
            ctx->nextBreak = NOT_GIVEN;
        else if (ctx->nextBreak < 0.5 * NOT_GIVEN)
            cm_analog_set_temp_bkpt(ctx->nextBreak);
    }
}

// Stores the pointer itself, so s must outlive the registration; the callers here pass literals.
Mif_Parse_Value_t text(const char* s)
{
    Mif_Parse_Value_t v{};
    v.svalue = const_cast<char*>(s);
    return v;
}

Mif_Parse_Value_t integer(int i)
{
    Mif_Parse_Value_t v{};
    v.ivalue = i;
    return v;
}

// These lists must stay above the registration: within a source file, objects are initialised in
// the order they are defined, and the registration reads them.
const std::vector<Mif_Port_Type_t> kV = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE};
const std::vector<Mif_Port_Type_t> kG = {MIF_CONDUCTANCE, MIF_DIFF_CONDUCTANCE};
const std::vector<Mif_Port_Type_t> kGd = {MIF_DIFF_CONDUCTANCE};

// A parameter that is not required may be given as null; here that is only "power".
cmParamDesc stringParam(const char* name, const char* description, const char* def, bool required)
{
    cmParamDesc d{name, description, MIF_STRING, true, text(def)};
    d.nullAllowed = !required;
    return d;
}

// A whole number from 0 to 2, with 2 when the deck gives none.
cmParamDesc usageParam(const char* name, const char* description)
{
    cmParamDesc d{name, description, MIF_INTEGER, true, integer(2)};
    d.hasLowerLimit = d.hasUpperLimit = true;
    d.lowerLimit = integer(0);
    d.upperLimit = integer(2);
    return d;
}

// Registers the device when the library is loaded. The order of the entries is part of the code:
// connections are used by their IBIS_ index, parameters as p[0] to p[5] in cm_ibis, and instance
// variables by the VAR_ names.
const bool registered = cmRegisterDevice(
    {3, "ibis", "Ibis interface", cmGuarded<cm_ibis>,
     {{"inp", "input", MIF_IN, MIF_VOLTAGE, kV},
      {"out", "output", MIF_INOUT, MIF_CONDUCTANCE, kG, false, 0, 0, true},
      {"enb", "enable", MIF_IN, MIF_VOLTAGE, kV, false, 0, 0, true},
      {"ctr", "out_of_in", MIF_OUT, MIF_VOLTAGE, kV, false, 0, 0, true},
      {"vpu", "vpull_up", MIF_INOUT, MIF_VOLTAGE, kV, false, 0, 0, true},
      {"vpd", "vpull_down", MIF_INOUT, MIF_VOLTAGE, kV, false, 0, 0, true},
      {"vpc", "vpower_clamp", MIF_INOUT, MIF_VOLTAGE, kV, false, 0, 0, true},
      {"vgc", "vground_clamp", MIF_INOUT, MIF_VOLTAGE, kV, false, 0, 0, true},
      {"pu", "pull_up", MIF_INOUT, MIF_DIFF_CONDUCTANCE, kGd, false, 0, 0, true},
      {"pd", "pull_down", MIF_INOUT, MIF_DIFF_CONDUCTANCE, kGd, false, 0, 0, true},
      {"pc", "power_clamp", MIF_INOUT, MIF_DIFF_CONDUCTANCE, kGd, false, 0, 0, true},
      {"gc", "ground_clamp", MIF_INOUT, MIF_DIFF_CONDUCTANCE, kGd, false, 0, 0, true}},
     {stringParam("file", "ibis file name", "NA", true),
      stringParam("model", "ibis model name", "NA", true),
      stringParam("typ", "model corner", "typ", true),
      stringParam("power", "power on/off", "on", false),
      usageParam("ramp_rwf", "rise waveform usage"), usageParam("ramp_fwf", "fall waveform usage")},
     {{"devPtr", "Device pointer", MIF_STRING},
      {"oldVolt", "Previous volt", MIF_REAL, true},
      {"mdlDone", "Modeling done", MIF_INTEGER}}});

} // namespace

} // namespace ORV
