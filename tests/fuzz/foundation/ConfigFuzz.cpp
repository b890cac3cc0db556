// Settings files of the KEY = VALUE format, loaded into an object with plain and list entries
// and a child, and saved again.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TCfgObject.h"
#include "fuzz/FuzzSupport.h"

namespace {

const int kList[] = {2};

class TFuzzSettings : public ORV::TCfgObject {
public:
    explicit TFuzzSettings(const std::string& prefix) : TCfgObject(3, 1, kList)
    {
        DefineEntry(0, prefix + "NAME", "a name", "none");
        DefineEntry(1, prefix + "GAIN", "a number");
        DefineEntry(2, prefix + "TAPS", "a list");
    }
    bool Validate() override { return true; }
    int GetChildren(std::vector<ORV::TCfgObject*>& children) override
    {
        if (child)
            children.push_back(child);
        return child ? 1 : 0;
    }
    ORV::TCfgObject* child = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("s.cfg", data, size);
    TFuzzSettings root(""), child("SUB_");
    root.child = &child;
    root.Load(path);
    root.Save(orvfuzz::EnterScratchDir() + "/saved.cfg");
    return 0;
}
