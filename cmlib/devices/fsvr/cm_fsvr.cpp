// Field-solver device "fsvr": runs the field solver once, at its instance's initialisation call,
// so that the line devices of the same deck find the model it produces (a file beside the input,
// or a text filed by name). Its one connection carries nothing. A solve that gives no model
// stops the run.

#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/fsvr/fsdModel.h"

#include <string>

namespace ORV {

namespace {

enum { P_INP, P_OUT, P_MDL, P_TRC };
enum { V_MDLDONE };

const char* textOf(Mif_Private_t* mif, int k)
{
    const Mif_Param_Data_t* p = mif->param[k];
    return (p && !p->is_null && p->element) ? p->element[0].svalue : nullptr;
}

void cm_fsvr(Mif_Private_t* mif)
{
    int& done = mif->inst_var[V_MDLDONE]->element[0].ivalue;
    if (!mif->circuit.init || done)
        return;
    done = 1;
    const char* out = textOf(mif, P_OUT);
    const char* mdl = textOf(mif, P_MDL);
    const std::string why = fsdProduceModel(cmGetContext(), textOf(mif, P_INP), out ? out : "TAB",
                                            mdl ? mdl : "TLMDL", textOf(mif, P_TRC));
    if (!why.empty())
        cmReport(cmGetContext(), CM_FATAL, 0, nullptr, (why + ".").c_str());
}

const bool registered = cmRegisterDevice(
    {0, "fsvr", "2D Field solver process", cmGuarded<cm_fsvr>,
     {{"dummy", "dummy", MIF_INOUT, MIF_DIFF_CONDUCTANCE, {MIF_DIFF_CONDUCTANCE}}},
     {{"inp", "inpFile", MIF_STRING, true, cmText("NA"), false, false},
      {"out", "outMode", MIF_STRING, true, cmText("TAB")},
      {"mdl", "mdlName", MIF_STRING, true, cmText("TLMDL")},
      {"trc", "traceDsc", MIF_STRING, true, cmText("NA")}},
     {{"mdlDone", "Modeling done", MIF_INTEGER}}});

} // namespace

} // namespace ORV
