// S-parameter blocks "sprm2", "sprm3", "sprm4", "sprm6" ... "sprm20": an n-port network from a
// CITIfile or Touchstone file as two-terminal branches between the ports P1..Pn, the reference
// PR and ground: DC conductances from the first data point, AC admittances from the data at the
// analysis frequency, and in transient analysis the companion model of the wave-domain
// convolution with the elements' impulse responses.

#include "cmlib/core/cmDevice.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/sprm/sparamCache.h"
#include "cmlib/devices/sprm/sparamNetwork.h"
#include "cmlib/devices/sprm/sparamSettings.h"
#include "cmlib/devices/sprm/sparamTransient.h"
#include "foundation/Number.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <set>

namespace ORV {

namespace {

enum { P_FILE };
enum { V_DEVPTR, V_OLDVOLT, V_MDLDONE };

struct TSparamBlock {
    char askText[8] = {};  // empty text for a simulator that asks for devPtr as a string
    int portCount = 0;
    int mode = 0;          // 0: impulse-response convolution
    int interpMode = 0;
    double filter = 0.75;
    std::string fileName;
    bool setupPending = false;
    SparamSettings settings;
    std::shared_ptr<SparamModel> model;
    SparamBranches dc, tran, ac;
    TSparamEngine engine;
    std::vector<double> volts;
    std::vector<std::complex<double>> acY;
    double lastTime = -1.0;  // time of the latest transient call
    TFftwPlanUser plans;     // the transforms' plans stay while the block lives
};

const char* sprmMessage(cmContext* ctx, int code)
{
    const char* text = nullptr;
    switch (code) {
    case 4000: text = ""; break;
    case 4001: text = "S-parameter modeling error."; break;
    case 4002: text = "number of port %d is valid. %s"; break;  // (formats stay within 80 characters)
    case 4003: text = "S-parameter file %s can't be parsed properly: %s."; break;
    case 4004: text = "S-parameter file %s not found."; break;
    case 4005: text = "S-parameter modeling error."; break;
    case 4006: text = "S-parameter interpolation error."; break;
    case 4007:
    case 4008:
    case 4009:
    case 4010:
    case 4011:
    case 4012:
    case 4013:
    case 4014:
    case 4015: text = "%s"; break;
    default: return cmMessage(ctx, code);
    }
    return cmMessageText(ctx, text);
}

// A warning, once per process for each text (the texts of a file's facts name the file: two
// instances of one file, or one file read again under other settings, print a fact once).
void warnOnce(cmContext* ctx, int code, const std::string& text)
{
    static std::mutex lock;
    static std::set<std::pair<int, std::string>> seen;
    if (text.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!seen.insert({code, text}).second)
            return;
    }
    cmReport(ctx, CM_WARNING, code, sprmMessage, text.c_str());
}

void settingWarning(cmContext* ctx, const std::string& text) { warnOnce(ctx, SparamNotice::SETTING, text); }

// The model's notices, each once per process (also those that its impulse responses added).
void reportNotices(cmContext* ctx, const SparamModel& model)
{
    for (const SparamNotice& w : model.notices)
        warnOnce(ctx, w.code, cmFitPath(w.text, model.path, CM_REPORT_TEXT_MAX));
}

// A report that stops the run.
template <class... A>
void fatal(cmContext* ctx, int code, A... args)
{
    cmReport(ctx, CM_FATAL, code, sprmMessage, args...);
    cm_analog_not_converged();
}

// Frees the instance's record when the simulator removes or resets the instance.
void sprmDestroyed(Mif_Private_t* mif, Mif_Callback_Reason_t reason)
{
    if (!mif || mif->num_inst_var <= V_DEVPTR || !mif->inst_var[V_DEVPTR])
        return;
    Mif_Value_t& slot = mif->inst_var[V_DEVPTR]->element[0];
    auto* rec = static_cast<TSparamBlock*>(slot.pvalue);
    slot.pvalue = nullptr;
    if (cmContext* ctx = cmGetContext())
        if (ctx->devData == rec)
            ctx->devData = nullptr;
    delete rec;
}

// The inputs of the ports at the latest non-DC point.
Mif_Value_t* oldVolt(Mif_Private_t* mif) { return mif->inst_var[V_OLDVOLT]->element; }

bool create(Mif_Private_t* mif, cmContext* ctx, int n)
{
    auto* rec = new (std::nothrow) TSparamBlock;
    if (!rec) {
        fatal(ctx, 2, "device");
        return false;
    }
    rec->portCount = n;
    const char* file = mif->param[P_FILE]->element[0].svalue;
    rec->fileName = file ? file : "";
    rec->volts.assign(static_cast<size_t>(n), 0.0);
    rec->dc.Resize(n);
    rec->tran.Resize(n);
    rec->ac.Resize(n);
    mif->inst_var[V_DEVPTR]->element[0].pvalue = rec;
    ctx->devData = rec;
    *mif->callback = sprmDestroyed;
    // One value per port (the simulator's listing of an operating point breaks on vectors of
    // some 170 values, which one per connection would reach from 18 ports on), released by the
    // simulator with the instance.
    Mif_Inst_Var_Data_t* old = mif->inst_var[V_OLDVOLT];
    const int count = n;
    auto* values = static_cast<Mif_Value_t*>(std::realloc(old->element, sizeof(Mif_Value_t) * size_t(count)));
    if (!values) {
        fatal(ctx, 2, "init");
        return false;
    }
    for (int k = 0; k < count; ++k)
        values[k].rvalue = 0.0;
    old->element = values;
    old->size = count;
    mif->inst_var[V_MDLDONE]->element[0].ivalue = 0;
    return true;
}

const char* envText(const char* name) { return std::getenv(name); }

// Reads the file, checks the port count and builds the DC network.
bool model(Mif_Private_t* mif, cmContext* ctx, TSparamBlock* rec)
{
    SparamSettings settings;
    std::string warning;
    settings.interpMode = rec->interpMode = sparamInterpMode(envText("NG_SPARAM_INTERP"), &warning);
    settingWarning(ctx, warning);
    settings.debugElement = sparamDebugElement(envText("NG_SPARAM_INTERP_DEBUG"), &warning);
    settingWarning(ctx, warning);
    settings.filter = sparamFilter(rec->filter, envText("NG_SPARAM_FILTER"), &settings.filterGiven, &warning);
    settingWarning(ctx, warning);
    rec->settings = settings;
    std::string cause;
    if (sparamModelFor(rec->fileName, settings, rec->model, &cause) != 0) {
        fatal(ctx, 4003, rec->fileName.c_str(), cause.c_str());
        return false;
    }
    const SparamData& data = rec->model->data;
    if (data.portCount != rec->portCount) {
        const std::string ports = gFormat("S-parameter file %s holds %d port%s for a %d-port block.",
                                          rec->fileName.c_str(), data.portCount, data.portCount == 1 ? "" : "s",
                                          rec->portCount);
        fatal(ctx, 4002, rec->portCount, ports.c_str());
        return false;
    }
    reportNotices(ctx, *rec->model);
    std::vector<double> Y0;
    if (!sparamAdmittanceDC(data, Y0)) {
        fatal(ctx, 4005);
        return false;
    }
    rec->dc.Set(Y0.data());
    rec->setupPending = true;
    mif->inst_var[V_MDLDONE]->element[0].ivalue = 1;
    return true;
}

bool transientSetup(cmContext* ctx, TSparamBlock* rec, double t)
{
    SparamModel& m = *rec->model;
    const int impulses = sparamModelImpulses(m, rec->settings);
    reportNotices(ctx, m);
    if (impulses != 0 || !rec->engine.Setup(m.data, rec->volts.data(), t)) {
        fatal(ctx, 4005);
        return false;
    }
    if (!m.impulseNoticesReported) {
        m.impulseNoticesReported = true;
        for (const SparamNotice& w : m.impulseNotices)
            cmReport(ctx, CM_WARNING, w.code, sprmMessage, w.text.c_str());
    }
    rec->tran.Set(rec->engine.Conductance().data());
    const double half = rec->engine.Interval() / 2.0;
    if (half < ctx->minDelay)
        ctx->minDelay = half;
    rec->setupPending = false;
    return true;
}

void stamp(const SparamBranches& b, bool withOutput)
{
    b.ForEachStamp([&](int k, double re, double im) { cmStampBranch(k, re, im, withOutput); });
}

} // namespace

// The load function of every block: n ports.
void cmSparamLoad(Mif_Private_t* mif, int n)
{
    cmContext* ctx = cmGetContext();
    if (mif->circuit.init && !create(mif, ctx, n))
        return;
    auto* rec = static_cast<TSparamBlock*>(ctx->devData);
    if (!rec)
        return;
    // Modelled at the first call, so that the first iteration already sees the branches.
    if (!rec->model && !model(mif, ctx, rec))
        return;
    for (int i = 0; i < n; ++i)
        rec->volts[size_t(i)] = mif->conn[i]->port[0]->input.rvalue;

    const Mif_Analysis_t analysis = mif->circuit.anal_type;
    if (analysis == MIF_DC) {
        stamp(rec->dc, true);
        return;
    }
    if (analysis == MIF_AC) {
        for (int i = 0; i < n; ++i)
            oldVolt(mif)[i].rvalue = mif->conn[i]->port[0]->input.cvalue.real;
        const double f = mif->circuit.frequency / 6.28318530717959 * 1e-9;
        sparamAdmittanceAC(rec->model->data, f, rec->acY);
        rec->ac.Set(rec->acY.data());
        stamp(rec->ac, false);
        return;
    }
    const double t0 = mif->circuit.t[0], t1 = mif->circuit.t[1];
    if (t0 != rec->lastTime)
        for (int i = 0; i < n; ++i)
            oldVolt(mif)[i].rvalue = rec->volts[size_t(i)];
    rec->lastTime = t0;
    if (rec->setupPending && !transientSetup(ctx, rec, t0))
        return;
    rec->engine.Advance(t0, t1, rec->volts.data());
    const std::vector<double>& history = rec->engine.HistoryCurrent();
    for (int i = 0; i < n; ++i)
        mif->conn[i]->port[0]->output.rvalue += history[size_t(i)];
    mif->conn[mif->num_conn - 1]->port[0]->output.rvalue += history[size_t(n)];
    stamp(rec->tran, true);
    const double grid = rec->engine.NextGridTime(t0);
    const double limit = t0 + ctx->minDelay;
    ctx->nextBreak = grid < limit ? grid : limit;
    cm_analog_set_temp_bkpt(ctx->nextBreak);
}

namespace {

template <int N>
void cm_sprm(Mif_Private_t* mif)
{
    cmSparamLoad(mif, N);
}

template <int N>
bool registerSprm(int index)
{
    // Kept for the life of the process: the device table points into them. Connections PiPR,
    // then PiPj (i < j) row by row, then PR0.
    static std::vector<std::string> names;
    static const std::string deviceName = "sprm" + std::to_string(N);
    static const std::string description = std::to_string(N) + " port S-Parameter (S-Element)";
    for (int i = 1; i <= N; ++i)
        names.push_back("P" + std::to_string(i) + "PR");
    for (int i = 1; i <= N; ++i)
        for (int j = i + 1; j <= N; ++j)
            names.push_back("P" + std::to_string(i) + "P" + std::to_string(j));
    names.push_back("PR0");
    std::vector<cmConnDesc> conns;
    for (const std::string& name : names)
        conns.push_back({name.c_str(), name.c_str(), MIF_INOUT, MIF_DIFF_CONDUCTANCE, {MIF_DIFF_CONDUCTANCE}});
    return cmRegisterDevice(
        {index, deviceName.c_str(), description.c_str(), cmGuarded<cm_sprm<N>>, conns,
         {{"file", "line file name", MIF_STRING, true, cmText("NA"), false, false}},
         {{"devPtr", "Device pointer", MIF_STRING},
          {"oldVolt", "Previous volt", MIF_REAL, true},
          {"mdlDone", "Modeling done", MIF_INTEGER}}});
}

const bool registered = registerSprm<2>(4) && registerSprm<3>(5) && registerSprm<4>(6) &&
                        registerSprm<6>(7) && registerSprm<8>(8) && registerSprm<10>(9) &&
                        registerSprm<12>(10) && registerSprm<14>(11) && registerSprm<16>(12) &&
                        registerSprm<18>(13) && registerSprm<20>(14);

} // namespace

} // namespace ORV
