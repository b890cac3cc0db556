// Device table, device records laid out as the simulator's code-model preprocessor lays them
// out, and the five entry points through which the simulator loads the library.

#include "cmlib/core/cmDevice.h"

#include <algorithm>
#include <deque>
#include <string>

namespace ORV {

namespace {

// Null until the simulator stores its table here through the address from CMgetCoreItfPtr. Code
// that runs while the library loads, such as device registration, must not depend on it.
const coreInfo_t* gCore = nullptr;
bool gCircuitRunning = false;  // an ordinary (not initial) device call came since the last set-up

// The simulator's records take these sizes and counts by address, so they have to be variables
// that live as long as the library.
int gInstanceSize = int(sizeof(MIFinstance));
int gModelSize = int(sizeof(MIFmodel));
int gNoTerms = 0;
int gNoNames = 0;

// Node-type table: empty.
Evt_Udn_Info_t* gUdns[1] = {nullptr};
int gUdnCount = 0;

// One registered device with all the arrays its simulator record points into. After build() dev
// holds addresses of members of this same object, so it must not be copied or moved.
struct TBuiltDevice {
    cmDeviceDesc desc;
    int numInstanceParms = 0;
    int numModelParms = 0;
    std::vector<IFparm> instanceParms;
    std::vector<IFparm> modelParms;
    std::vector<Mif_Conn_Info_t> conns;
    // A deque, because conns keeps data() pointers into the inner vectors; adding a connection
    // must not relocate the ones already stored.
    std::deque<std::vector<Mif_Port_Type_t>> allowed;
    std::deque<std::vector<char*>> allowedStr;
    std::vector<Mif_Param_Info_t> params;
    std::vector<Mif_Inst_Var_Info_t> vars;
    SPICEdev dev{};
};

// devices is a deque so that the SPICEdev addresses in table survive later registrations. count is
// a separate int because CMdevNum hands out its address.
struct TRegistry {
    std::deque<TBuiltDevice> devices;
    std::vector<SPICEdev*> table;
    int count = 0;
};

// Built on first use, so devices can register from initialisers in different source files whatever
// order those run in.
TRegistry& registry()
{
    // Freed when this copy is unloaded (the simulator holds the table only while it holds the copy).
    static TRegistry reg;
    return reg;
}

// The simulator's records want char*, hence the cast. Nothing is copied: the description strings
// must outlive the registry and must not be written to. Null becomes an empty string.
char* text(const char* s) { return const_cast<char*>(s ? s : ""); }

// Returns string literals, so the pointers kept in allowedStr and default_type never expire.
const char* portTypeText(Mif_Port_Type_t t)
{
    switch (t) {
    case MIF_VOLTAGE: return "v";
    case MIF_DIFF_VOLTAGE: return "vd";
    case MIF_CURRENT: return "i";
    case MIF_DIFF_CURRENT: return "id";
    case MIF_VSOURCE_CURRENT: return "vnam";
    case MIF_CONDUCTANCE: return "g";
    case MIF_DIFF_CONDUCTANCE: return "gd";
    case MIF_RESISTANCE: return "h";
    case MIF_DIFF_RESISTANCE: return "hd";
    case MIF_DIGITAL: return "d";
    default: return "";
    }
}

// Translates a data type into the simulator's parameter flags: a real array gives IF_REAL |
// IF_VECTOR. A type outside the switch contributes no type bit.
int valueFlags(Mif_Data_Type_t type, bool isArray)
{
    int f = 0;
    switch (type) {
    case MIF_BOOLEAN: f = IF_FLAG; break;
    case MIF_INTEGER: f = IF_INTEGER; break;
    case MIF_REAL: f = IF_REAL; break;
    case MIF_COMPLEX: f = IF_COMPLEX; break;
    case MIF_STRING: f = IF_STRING; break;
    }
    return isArray ? (f | IF_VECTOR) : f;
}

// Device slots: call through the simulator's core interface.
int wMParam(int id, IFvalue* v, GENmodel* m) { return gCore ? gCore->dllitf_MIFmParam(id, v, m) : 1; }
// This and the other slot functions return 1 when no core table is present.
int wLoad(GENmodel* m, CKTcircuit* c) { return gCore ? gCore->dllitf_MIFload(m, c) : 1; }
int wSetup(SMPmatrix* x, GENmodel* m, CKTcircuit* c, int* s)
{
    return gCore ? gCore->dllitf_MIFsetup(x, m, c, s) : 1;
}
int wUnsetup(GENmodel* m, CKTcircuit* c) { return gCore ? gCore->dllitf_MIFunsetup(m, c) : 1; }
int wTrunc(GENmodel* m, CKTcircuit* c, double* t) { return gCore ? gCore->dllitf_MIFtrunc(m, c, t) : 1; }
int wMDelete(GENmodel* m) { return gCore ? gCore->dllitf_MIFmDelete(m) : 1; }
int wDelete(GENinstance* i) { return gCore ? gCore->dllitf_MIFdelete(i) : 1; }
int wAsk(CKTcircuit* c, GENinstance* i, int id, IFvalue* v, IFvalue* s)
{
    return gCore ? gCore->dllitf_MIFask(c, i, id, v, s) : 1;
}
int wMAsk(CKTcircuit* c, GENmodel* m, int id, IFvalue* v) { return gCore ? gCore->dllitf_MIFmAsk(c, m, id, v) : 1; }
int wConvTest(GENmodel* m, CKTcircuit* c) { return gCore ? gCore->dllitf_MIFconvTest(m, c) : 1; }

// Whether a parameter or connection is an array, its bounds (a bound above 0 is given) and
// whether it may be left out.
template <class TInfo, class TDesc>
void setArrayBounds(TInfo& info, const TDesc& d)
{
    info.is_array = d.isArray ? MIF_TRUE : MIF_FALSE;
    info.has_lower_bound = d.lowerBound > 0 ? MIF_TRUE : MIF_FALSE;
    info.lower_bound = d.lowerBound;
    info.has_upper_bound = d.upperBound > 0 ? MIF_TRUE : MIF_FALSE;
    info.upper_bound = d.upperBound;
    info.null_allowed = d.nullAllowed ? MIF_TRUE : MIF_FALSE;
}

// Fills the simulator record from b.desc. b must already be at its final address, and b.desc must
// not change afterwards, since the record keeps pointers into b.
void build(TBuiltDevice& b)
{
    const cmDeviceDesc& s = b.desc;
    b.numModelParms = int(s.parameters.size());
    b.numInstanceParms = int(s.instanceVars.size());
    for (size_t i = 0; i < s.instanceVars.size(); ++i) {
        const cmVarDesc& v = s.instanceVars[i];
        // Instance variables are numbered after the model parameters, so ids never clash: with 5
        // parameters and 2 variables the variables get 5 and 6. They can be asked for but not set.
        b.instanceParms.push_back({text(v.name), b.numModelParms + int(i),
                                   IF_ASK | valueFlags(v.type, v.isArray), text(v.description)});
        Mif_Inst_Var_Info_t info{};
        info.name = text(v.name);
        info.description = text(v.description);
        info.type = v.type;
        info.is_array = v.isArray ? MIF_TRUE : MIF_FALSE;
        b.vars.push_back(info);
    }
    for (size_t i = 0; i < s.parameters.size(); ++i) {
        const cmParamDesc& p = s.parameters[i];
        // The id is the position in the description, so reordering parameters changes their ids.
        b.modelParms.push_back({text(p.name), int(i), IF_SET | IF_ASK | valueFlags(p.type, p.isArray),
                                text(p.description)});
        Mif_Param_Info_t info{};
        info.name = text(p.name);
        info.description = text(p.description);
        info.type = p.type;
        info.has_default = p.hasDefault ? MIF_TRUE : MIF_FALSE;
        info.default_value = p.defaultValue;
        info.has_lower_limit = p.hasLowerLimit ? MIF_TRUE : MIF_FALSE;
        info.lower_limit = p.lowerLimit;
        info.has_upper_limit = p.hasUpperLimit ? MIF_TRUE : MIF_FALSE;
        info.upper_limit = p.upperLimit;
        info.has_conn_ref = MIF_FALSE;
        info.conn_ref = 0;
        setArrayBounds(info, p);
        b.params.push_back(info);
    }
    for (const cmConnDesc& c : s.connections) {
        std::vector<Mif_Port_Type_t>& types = b.allowed.emplace_back(c.allowedTypes);
        // An empty list means only the default type is allowed, so num_allowed_types is at least
        // 1.
        if (types.empty())
            types.push_back(c.defaultType);
        std::vector<char*>& names = b.allowedStr.emplace_back();
        for (Mif_Port_Type_t t : types)
            names.push_back(text(portTypeText(t)));
        Mif_Conn_Info_t info{};
        info.name = text(c.name);
        info.description = text(c.description);
        info.direction = c.direction;
        info.default_port_type = c.defaultType;
        info.default_type = text(portTypeText(c.defaultType));
        info.num_allowed_types = int(types.size());
        info.allowed_type = types.data();
        info.allowed_type_str = names.data();
        setArrayBounds(info, c);
        b.conns.push_back(info);
    }

    // The data() pointers are taken only here, after the loops, because push_back may have moved
    // the arrays until now.
    SPICEdev& d = b.dev;
    d.DEVpublic.name = text(s.name);
    d.DEVpublic.description = text(s.description);
    d.DEVpublic.terms = &gNoTerms;
    d.DEVpublic.numNames = &gNoNames;
    d.DEVpublic.termNames = nullptr;
    d.DEVpublic.numInstanceParms = &b.numInstanceParms;
    d.DEVpublic.instanceParms = b.instanceParms.empty() ? nullptr : b.instanceParms.data();
    d.DEVpublic.numModelParms = &b.numModelParms;
    d.DEVpublic.modelParms = b.modelParms.empty() ? nullptr : b.modelParms.data();
    d.DEVpublic.cm_func = s.function;
    d.DEVpublic.num_conn = int(b.conns.size());
    d.DEVpublic.conn = b.conns.empty() ? nullptr : b.conns.data();
    d.DEVpublic.num_param = int(b.params.size());
    d.DEVpublic.param = b.params.empty() ? nullptr : b.params.data();
    d.DEVpublic.num_inst_var = int(b.vars.size());
    d.DEVpublic.inst_var = b.vars.empty() ? nullptr : b.vars.data();
    d.DEVpublic.flags = 0;
    d.DEVmodParam = wMParam;
    d.DEVload = wLoad;
    d.DEVsetup = wSetup;
    d.DEVunsetup = wUnsetup;
    d.DEVtrunc = wTrunc;
    // AC loading uses the same core function as DC and transient loading.
    d.DEVacLoad = wLoad;
    d.DEVmodDelete = wMDelete;
    // A device's own delete function replaces the default one, so it has to call
    // cmDefaultInstanceDelete itself.
    d.DEVdelete = s.instanceDelete ? s.instanceDelete : wDelete;
    d.DEVask = wAsk;
    d.DEVmodAsk = wMAsk;
    d.DEVconvTest = wConvTest;
    d.DEVinstSize = &gInstanceSize;
    d.DEVmodSize = &gModelSize;
}

} // namespace

const coreInfo_t* cmCore() { return gCore; }

// Builds the record in place inside the deque, then remakes the whole table in index order. Each
// call may move the table, so pointers from cmDeviceTable must be fetched again after a
// registration.
bool cmRegisterDevice(const cmDeviceDesc& desc)
{
    TRegistry& reg = registry();
    TBuiltDevice& b = reg.devices.emplace_back();
    b.desc = desc;
    build(b);
    reg.table.clear();
    for (TBuiltDevice& d : reg.devices)
        reg.table.push_back(&d.dev);
    // A SPICEdev does not carry its index, so the comparison looks up the owning device. Devices
    // with equal indexes keep their registration order.
    std::stable_sort(reg.table.begin(), reg.table.end(), [&](SPICEdev* a, SPICEdev* c) {
        auto indexOf = [&](SPICEdev* p) {
            for (TBuiltDevice& d : reg.devices)
                if (&d.dev == p)
                    return d.desc.index;
            return 0;
        };
        return indexOf(a) < indexOf(c);
    });
    reg.count = int(reg.table.size());
    return true;
}

SPICEdev** cmDeviceTable()
{
    TRegistry& reg = registry();
    // count stays 0 in this case, and the next registration clears the placeholder.
    if (reg.table.empty())
        reg.table.push_back(nullptr);  // a valid address even when no device is built
    return reg.table.data();
}

int cmDeviceCount() { return registry().count; }

int cmDefaultInstanceDelete(GENinstance* inst) { return wDelete(inst); }

// On false neither the call record nor the device data has been touched; cmGuarded then runs
// neither the device function nor cmDeviceEnd.
bool cmDeviceBegin(Mif_Private_t* mif)
{
    cmContext* ctx = cmEnsureContext();
    // The order matters: cmFatalStops is reached only with a context and a non-null call record.
    if (!ctx || !mif || cmFatalStops(mif)) {
        if (gCore && gCore->dllitf_cm_analog_not_converged)
            gCore->dllitf_cm_analog_not_converged();
        return false;
    }
    ctx->mif = mif;
    // The first initial call after ordinary ones sets up a new circuit: what devices asked of
    // the step control applies to their own circuit only.
    if (mif->circuit.init && gCircuitRunning) {
        ctx->minDelay = 1.0;
        ctx->nextBreak = 1.0;
    }
    // Only the first initial call of a set-up resets the limits. If three devices initialise in
    // turn, the first call clears this flag, so what the first device asks for is still there when
    // the other two run.
    gCircuitRunning = !mif->circuit.init;
    // In an initial call devData is not updated and may still belong to another instance, so a
    // device must not rely on it there.
    if (!mif->circuit.init && mif->num_inst_var > 0 && mif->inst_var && mif->inst_var[0] &&
        mif->inst_var[0]->element)
        ctx->devData = mif->inst_var[0]->element[0].pvalue;
    return true;
}

void cmTrackStep(Mif_Private_t* mif)
{
    cmContext* ctx = cmGetContext();
    if (!ctx || !mif || mif->circuit.init)
        return;
    const double* t = mif->circuit.t;
    // Nothing captured yet counts as a new point too.
    const bool fresh = ctx->stepStart == 0 && ctx->t0 == 0.0 && ctx->t1 == 0.0;
    // Compares for inequality, not for a later time, so a step retried at an earlier time also
    // counts as a new point. The comparison is exact, which works because t0 is a plain copy of
    // the simulator's value.
    const bool first = fresh || t[0] != ctx->t0;
    ctx->stepStart = first ? 1 : 0;
    if (first) {
        ctx->t0 = t[0];
        ctx->t1 = t[1];
        ctx->t2 = t[2];
    }
}

// Only mif is cleared; devData keeps its value until a later ordinary call replaces it.
void cmDeviceEnd()
{
    if (cmContext* ctx = cmGetContext())
        ctx->mif = nullptr;
}

// Works on the call record set by cmDeviceBegin, so it does nothing outside a guarded device call.
void cmStampBranch(int k, double a, double b, bool withOutput)
{
    cmContext* ctx = cmGetContext();
    if (!ctx || !ctx->mif)
        return;
    Mif_Private_t* mif = ctx->mif;
    // A connection that is out of range, missing or without ports is skipped silently.
    if (k < 0 || k >= mif->num_conn || !mif->conn[k] || mif->conn[k]->size < 1)
        return;
    Mif_Port_Data_t* port = mif->conn[k]->port[0];
    if (mif->circuit.anal_type == MIF_AC) {
        Mif_Complex_t& g = port->ac_gain[k].port[0];
        g.real = a;
        g.imag = b;
        if (withOutput) {
            // Complex product of gain and input: input 2 + 1j with a = 3, b = 4 gives 6 - 4 = 2
            // and 8 + 3 = 11. Unlike the branch below, this replaces the output.
            Mif_Complex_t in = port->input.cvalue;
            port->output.cvalue.real = in.real * a - in.imag * b;
            port->output.cvalue.imag = in.real * b + in.imag * a;
        }
    } else {
        // The partial is overwritten while the output accumulates, so the device must set its
        // output's starting value before stamping.
        port->partial[k].port[0] = a;
        if (withOutput)
            port->output.rvalue += a * port->input.rvalue;
    }
}

} // namespace ORV

// Entry points the simulator looks up when it loads the library ("codemodel").
extern "C" {

__attribute__((visibility("default"))) SPICEdev** CMdevs(void) { return ORV::cmDeviceTable(); }

// Gives the address of the count, not a copy, so the simulator reads the value current at that
// moment.
__attribute__((visibility("default"))) int* CMdevNum(void) { return &ORV::registry().count; }

// Called before the simulator fills the core-interface cell: must not use it.
__attribute__((visibility("default"))) Evt_Udn_Info_t** CMudns(void) { return ORV::gUdns; }

__attribute__((visibility("default"))) int* CMudnNum(void) { return &ORV::gUdnCount; }

// Returns the address of gCore so that the simulator can store its table pointer there; from then
// on the wrappers forward their calls.
__attribute__((visibility("default"))) const coreInfo_t** CMgetCoreItfPtr(void) { return &ORV::gCore; }

} // extern "C"
