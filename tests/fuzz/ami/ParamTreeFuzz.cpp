// The parameter-tree parser alone: parse, typed lookups of every indexed name, write back.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ami/param/TAMIParam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ORV::TAMIParam tree;
    tree.Parse(text);
    std::vector<std::string> names;
    for (const auto& entry : tree.NameIndex())
        names.push_back(entry.first);
    for (const std::string& name : names) {
        tree.FindParam(name, ORV::TAMIParam::TYPE_STRING);
        tree.FindParam(name, ORV::TAMIParam::TYPE_BOOLEAN);
        try {
            tree.FindParam(name, ORV::TAMIParam::TYPE_FLOAT);
        } catch (const std::string&) {
            // a value that does not begin with a number
        }
    }
    std::ostringstream out;
    tree.WriteTree(out, tree.Root());
    ORV::TAMIParam again;
    again.Parse(out.str());
    return 0;
}
