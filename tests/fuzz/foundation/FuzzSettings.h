// A settings object of the KEY = VALUE format with a name, a number and a list entry, and a
// child: the configuration reader's fuzz target and the locale test load and save it.
#pragma once

#include <string>
#include <vector>

#include "foundation/TCfgObject.h"

namespace orvfuzz {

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

private:
    static constexpr int kList[] = {2};
};

}  // namespace orvfuzz
