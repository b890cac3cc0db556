// S-parameter extraction port "port": one instance per port of the network under test and one
// control instance (neither z0 nor port given, the raw file's path in name). Each AC analysis
// drives the next port through its reference impedance and terminates the others; at the end of
// the run (embedded runner) or of the process the AC results become a Touchstone file.

#include "cmlib/core/cmDevice.h"
#include "cmlib/core/cmProgramEnd.h"
#include "cmlib/core/cmRunEnd.h"
#include "cmlib/devices/port/portTouchstone.h"

namespace ORV {

namespace {

enum { P_Z0, P_PORT, P_NAME };
enum { C_DRV, C_SNK, C_RES };
enum { V_DEVPTR, V_SIMINIT };

struct portRecord {
    char askText[8];  // empty text for a simulator that asks for devPtr as a string
    char* source;     // probe of the source node, "v(s)"
    char* probe;      // probe of the port node, "v(p)"
    char* name;
    int number;       // port number; for the control record the port count once counted
    double z0;
    int excitation;   // DC steps seen, from -1
    bool control;     // made without z0 and port
    bool partial;     // gives only one of z0 and port
    portRecord* next;
};

// The conversion the last counted control record asks for: its ports by number.
struct portJob {
    portRecord* control;
    portRecord** ports;  // ports[k] numbered k + 1
    int count;
    bool pending;
};

portJob gJob = {};
bool gExitStepRegistered = false;

const char* portMessage(cmContext* ctx, int code)
{
    const char* text = nullptr;
    switch (code) {
    case 6000: text = ""; break;
    case 6001: text = "Excite port %d..."; break;
    case 6002: text = "Conclude and generate %s..."; break;
    case 6003: text = "Generate %s is not found for processing...\n"; break;
    case 6004: text = "Start post-processing raw %s...\n"; break;
    case 6005: text = "Error processing data for port %s...\n"; break;
    case 6006: text = "Generate %s status: %s\n"; break;
    case 6007: text = "Processing data for port %d: %s...\n"; break;
    case 6008: text = "Excitation %d drives no port: the deck has %d ports."; break;
    case 6009: text = "Port numbers must run from 1 to %d, each used once."; break;
    case 6010: text = "Port instances need one control instance (no z0, no port)."; break;
    case 6011: text = "A port model must give both z0 and port, or neither."; break;
    case 6012: text = "Reference impedance %g of port %d must be above 0."; break;
    default: return cmMessage(ctx, code);
    }
    return cmMessageText(ctx, text);
}

portRecord*& portList(cmContext* ctx) { return reinterpret_cast<portRecord*&>(ctx->ports); }

// Takes the record of a removed or reset instance out of the port list (a job keeps its own
// pointers; records stay in the pool).
void portDestroyed(Mif_Private_t* mif, Mif_Callback_Reason_t reason)
{
    cmContext* ctx = cmGetContext();
    if (!ctx || !mif || mif->num_inst_var <= V_DEVPTR || !mif->inst_var[V_DEVPTR])
        return;
    auto* rec = static_cast<portRecord*>(mif->inst_var[V_DEVPTR]->element[0].pvalue);
    for (portRecord** link = &portList(ctx); rec && *link; link = &(*link)->next) {
        if (*link == rec) {
            *link = rec->next;
            rec->next = nullptr;
            return;
        }
    }
}

std::string text(const char* s) { return s ? s : ""; }

std::vector<portProbe> jobProbes()
{
    std::vector<portProbe> probes;
    for (int k = 0; k < gJob.count; ++k) {
        const portRecord* r = gJob.ports[k];
        probes.push_back({text(r->name), text(r->source), text(r->probe), r->z0});
    }
    return probes;
}

// Process-exit step: converts a run that the library's runner did not end (a stand-alone
// simulator writes its raw file itself and ends the process).
// A conversion that fails ends the simulator program with status 1.
void cmPortFinish()
{
    if (!gJob.pending)
        return;
    gJob.pending = false;
    if (!portConvert(text(gJob.control->name), jobProbes(), stdout, 1) && cmInSimulatorProgram())
        cmEndProgramRun();
}

// End of a run of the library's runner: the simulator writes the run's plots to the raw file
// the control instance names, and they are converted at once. A run that stopped converts
// nothing (the runner reports why it stopped); a conversion that fails is a fatal report, which
// fails the run.
void portRunEnd(cmPlotWriter writePlots, bool completed)
{
    if (!gJob.pending)
        return;
    gJob.pending = false;
    if (!completed)
        return;
    const std::string raw = text(gJob.control->name);
    std::string error;
    bool written = false;
    if (!writePlots || !writePlots(raw, error))
        portRawMissing(raw, gJob.count, stdout);
    else
        written = portConvert(raw, jobProbes(), stdout, 0);
    if (!written)
        cmReport(nullptr, CM_FATAL, 6006, portMessage, portOutputPath(raw, gJob.count).c_str(), "FAILED");
}

char* poolCopy(const std::string& s)
{
    auto* copy = static_cast<char*>(cmPoolGet(s.size() + 1));
    if (copy)
        std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

// A report that stops the run.
template <class... A>
bool fatal(cmContext* ctx, int code, A... args)
{
    cmReport(ctx, CM_FATAL, code, portMessage, args...);
    cm_analog_not_converged();
    return false;
}

// The control record counts the records after it, checks their numbering and makes the job.
bool portCount(cmContext* ctx, portRecord* control)
{
    int n = 0;
    for (portRecord* r = control->next; r; r = r->next)
        ++n;
    auto** ports = static_cast<portRecord**>(cmPoolGet(sizeof(portRecord*) * size_t(n > 0 ? n : 1)));
    if (!ports)
        return false;
    for (portRecord* r = control->next; r; r = r->next) {
        if (r->control || r->number < 1 || r->number > n || ports[r->number - 1])
            return fatal(ctx, 6009, n);
        if (!(r->z0 > 0.0))
            return fatal(ctx, 6012, r->z0, r->number);
        ports[r->number - 1] = r;
    }
    control->number = n;
    gJob = {control, ports, n, n > 0};
    if (!gExitStepRegistered) {
        gExitStepRegistered = true;
        std::atexit(cmPortFinish);
    }
    cmAtRunEnd(portRunEnd);
    return true;
}

// The driven port joins its source through its reference impedance; the others are terminated
// in theirs. The control record loads nothing.
void portLoad(const portRecord* rec, const portRecord* head)
{
    if (rec == head || rec->control)
        return;
    const int c = head->excitation;
    const bool driven = rec->number == c + 1 || (rec->number == 1 && c < 0);
    cmStampBranch(C_DRV, driven ? 1e12 : 1e-12, 0.0, false);
    cmStampBranch(C_SNK, driven ? 1e-12 : 1e12, 0.0, false);
    cmStampBranch(C_RES, rec->z0 != 0.0 ? 1.0 / rec->z0 : 1e-12, 0.0, false);
}

void cm_port(Mif_Private_t* mif)
{
    cmContext* ctx = cmGetContext();
    if (mif->circuit.init) {
        auto* rec = static_cast<portRecord*>(cmPoolGet(sizeof(portRecord)));
        if (!rec)
            return;
        rec->name = poolCopy(text(mif->param[P_NAME]->element[0].svalue));
        if (!rec->name)
            return;
        const bool z0Given = !mif->param[P_Z0]->is_null;
        const bool portGiven = !mif->param[P_PORT]->is_null;
        rec->z0 = z0Given ? mif->param[P_Z0]->element[0].rvalue : 0.0;
        rec->number = portGiven ? mif->param[P_PORT]->element[0].ivalue : 0;
        rec->excitation = -1;
        rec->control = !z0Given && !portGiven;
        rec->partial = z0Given != portGiven;
        portRecord*& head = portList(ctx);
        if (rec->control || !head || !head->control) {
            rec->next = head;
            head = rec;
        } else {
            rec->next = head->next;
            head->next = rec;
        }
        mif->inst_var[V_DEVPTR]->element[0].pvalue = rec;
        mif->inst_var[V_SIMINIT]->element[0].ivalue = 0;
        *mif->callback = portDestroyed;
        if (rec->partial) {
            fatal(ctx, 6011);
            return;
        }
        // Loaded at once as well: a first iteration without the port's conductances would
        // leave its internal node floating.
        portLoad(rec, portList(ctx));
        return;
    }
    auto* rec = static_cast<portRecord*>(ctx->devData);
    portRecord* head = portList(ctx);
    if (!rec || !head)
        return;
    int& simInit = mif->inst_var[V_SIMINIT]->element[0].ivalue;
    const Mif_Analysis_t analysis = mif->circuit.anal_type;
    if (analysis == MIF_AC || analysis == MIF_TRAN)
        simInit = 0;
    if (analysis == MIF_DC && simInit == 0) {
        ++rec->excitation;
        if (rec == head && rec->control) {
            if (rec->number < 1) {
                if (!portCount(ctx, rec))
                    return;
                cmReport(ctx, CM_INFO, 6001, portMessage, 1);
            } else if (rec->excitation < rec->number) {
                cmReport(ctx, CM_INFO, 6001, portMessage, rec->excitation + 1);
            } else {
                cmReport(ctx, CM_WARNING, 6008, portMessage, rec->excitation + 1, rec->number);
            }
        } else if (!head->control) {
            fatal(ctx, 6010);
            return;
        } else {
            rec->source = poolCopy("v(" + text(mif->conn[C_DRV]->port[0]->pos_node_str) + ")");
            rec->probe = poolCopy("v(" + text(mif->conn[C_RES]->port[0]->neg_node_str) + ")");
            if (!rec->source || !rec->probe)
                return;
        }
        simInit = 1;
    }
    portLoad(rec, head);
}




const bool registered = cmRegisterDevice(
    {1, "port", "S-parameter extraction port", cmGuarded<cm_port>,
     {{"drv", "drv", MIF_INOUT, MIF_DIFF_CONDUCTANCE, {MIF_DIFF_CONDUCTANCE}},
      {"snk", "sink", MIF_INOUT, MIF_DIFF_CONDUCTANCE, {MIF_DIFF_CONDUCTANCE}},
      {"res", "res", MIF_INOUT, MIF_DIFF_CONDUCTANCE, {MIF_DIFF_CONDUCTANCE}}},
     // The simulator needs a default for every parameter that may be omitted; omission is told
     // from the parameter's null flag, which the defaults leave set.
     {{"z0", "RefZ", MIF_REAL, true, cmReal(0.0)},
      {"port", "PortID", MIF_INTEGER, true, cmInteger(0)},
      {"name", "PortName", MIF_STRING, true, cmText("NA")}},
     {{"devPtr", "Device Pointer", MIF_STRING}, {"simInit", "sim init", MIF_INTEGER}}});

} // namespace

} // namespace ORV
