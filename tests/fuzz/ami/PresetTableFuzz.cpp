// Preset tables applied to a chain's stage settings: the first byte picks the row (-1: chosen
// by matching the AMI parameters); the rest is the table file. The stages are then set up with
// the values applied, as AMI_Init does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "foundation/TException.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    const int row = int(data[0] % 6) - 1;
    orvfuzz::InputFile("p.csv", data + 1, size - 1);
    const std::string params =
        "(rx (MDL_SUB_MODS \"PTH CTLE DFE\") (PTH_PARM_GAIN 2) (CTLE_PARM_PEAK 5) "
        "(DFE_PARM_NTAP 3) (MDL_IDX_FILE p.csv) (MDL_IDX_VALU " + std::to_string(row) + "))";
    ORV::TAMIParam tree;
    tree.Parse(params);
    try {
        std::unique_ptr<ORV::TAMIModel> model(ORV::TAMIModel::BuildModel(tree, "rx", 1e-12, 32e-12));
        model->Configure(params.c_str(), tree);
        std::vector<double> impulse = {1.0, 0.5, 0.25, 0.0};
        char* out = nullptr;
        char* msg = nullptr;
        std::string in = params;
        model->Init(impulse.data(), int(impulse.size()), 0, 1e-12, 32e-12, &in[0], &out, &msg);
    } catch (ORV::TException* e) {
        delete e;
    } catch (const std::string&) {
        // a number that does not read, a setting refused
    }
    return 0;
}
