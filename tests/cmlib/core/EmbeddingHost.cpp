// A program with the simulator linked into its own executable, as a host that embeds it: it
// loads the code-model library as the simulator's code-model command does (the core-interface
// table lives in this executable) and calls the extraction port device.
//
//   EmbeddingHost <library> fatal ...   a port model that gives z0 without port: a fatal report
//   EmbeddingHost <library> exit ...    a port and its control instance counted in a DC step: the
//                                       conversion is left for the end of the process, and fails
//                                       (there is no raw file)
//
// It prints "host goes on" after the device call and ends with status 0, unless the library
// ends it. Further arguments stand as the simulator program's options ("-b", "-i") would.
// Built with ORV_HOST_SHARED_INTERFACE it also exports the simulator's shared interface
// (ngSpice_Init), as a host that drives its embedded simulator through it.

#include "cmlib/abi/cmNgspice.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifdef ORV_HOST_SHARED_INTERFACE
extern "C" __attribute__((visibility("default"))) int ngSpice_Init(void*, void*, void*, void*, void*, void*,
                                                                   void*)
{
    return 0;
}
#endif

namespace {

coreInfo_t gCore{};  // the simulator's services: none needed by these calls

// One instance of the port device: three connections of one port each, the parameters z0,
// port and name, the instance variables devPtr and simInit.
struct TPortCall {
    MIFinstance instance{};
    Mif_Port_Data_t ports[3]{};
    Mif_Port_Data_t* portPtr[3]{};
    Mif_Conn_Data_t conns[3]{};
    Mif_Conn_Data_t* connPtr[3]{};
    Mif_Value_t paramValue[3]{};
    Mif_Param_Data_t params[3]{};
    Mif_Param_Data_t* paramPtr[3]{};
    Mif_Value_t varValue[2]{};
    Mif_Inst_Var_Data_t vars[2]{};
    Mif_Inst_Var_Data_t* varPtr[2]{};
    Mif_Private_t mif{};

    // z0 or port below 0: not given.
    TPortCall(double z0, int port, const char* name)
    {
        instance.MIFname = const_cast<char*>("apx");
        mif.callback = &instance.callback;
        for (int k = 0; k < 3; ++k) {
            portPtr[k] = &ports[k];
            conns[k].size = 1;
            conns[k].port = &portPtr[k];
            connPtr[k] = &conns[k];
            params[k].size = 1;
            params[k].element = &paramValue[k];
            paramPtr[k] = &params[k];
        }
        paramValue[0].rvalue = z0;
        params[0].is_null = z0 < 0 ? MIF_TRUE : MIF_FALSE;
        paramValue[1].ivalue = port;
        params[1].is_null = port < 0 ? MIF_TRUE : MIF_FALSE;
        paramValue[2].svalue = const_cast<char*>(name);
        for (int k = 0; k < 2; ++k) {
            vars[k].size = 1;
            vars[k].element = &varValue[k];
            varPtr[k] = &vars[k];
        }
        mif.num_conn = 3;
        mif.conn = connPtr;
        mif.num_param = 3;
        mif.param = paramPtr;
        mif.num_inst_var = 2;
        mif.inst_var = varPtr;
    }
    void Call(void (*fn)(Mif_Private_t*), bool init)
    {
        mif.circuit.init = init ? MIF_TRUE : MIF_FALSE;
        mif.circuit.anal_type = MIF_DC;
        fn(&mif);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto coreCell = reinterpret_cast<const coreInfo_t** (*)(void)>(dlsym(lib, "CMgetCoreItfPtr"));
    auto devices = reinterpret_cast<SPICEdev** (*)(void)>(dlsym(lib, "CMdevs"));
    auto count = reinterpret_cast<int* (*)(void)>(dlsym(lib, "CMdevNum"));
    if (!coreCell || !devices || !count)
        return 4;
    *coreCell() = &gCore;
    void (*port)(Mif_Private_t*) = nullptr;
    for (int i = 0; i < *count(); ++i)
        if (std::strcmp(devices()[i]->DEVpublic.name, "port") == 0)
            port = devices()[i]->DEVpublic.cm_func;
    if (!port)
        return 5;

    const std::string mode = argv[2];
    if (mode == "fatal") {
        static TPortCall bad(50.0, -1, "p1");
        bad.Call(port, true);
    } else if (mode == "exit") {
        static TPortCall one(50.0, 1, "p1");
        static TPortCall control(-1.0, -1, "missing.raw");
        one.Call(port, true);
        control.Call(port, true);
        control.Call(port, false);
    } else {
        return 6;
    }
    std::printf("host goes on\n");
    std::fflush(stdout);
    return 0;
}
