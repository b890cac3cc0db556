// Settings files of the KEY = VALUE format, loaded into an object with plain and list entries
// and a child, and saved again.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/foundation/FuzzSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("s.cfg", data, size);
    orvfuzz::TFuzzSettings root(""), child("SUB_");
    root.child = &child;
    root.Load(path);
    root.Save(orvfuzz::EnterScratchDir() + "/saved.cfg");
    return 0;
}
