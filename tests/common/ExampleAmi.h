// The shipped example receiver's .ami file as a host reads it: its Model_Specific parameters, the
// values it declares for them (defaults, range ends, list items) and the parameter string a host
// builds from them.
#pragma once

#include <string>
#include <vector>

#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace orvtest {

const std::string kExamples = std::string(ORV_SOURCE_DIR) + "/examples/";

inline std::string Upper(std::string s)
{
    return ORV::strToUpper(s);
}

inline const ORV::TAMIParamNode* Child(const ORV::TAMIParamNode* group, const std::string& name)
{
    if (!group)
        return nullptr;
    for (const auto& sub : group->subNodes)
        if (Upper(sub->name) == Upper(name))
            return sub.get();
    return nullptr;
}

inline std::string Text(const ORV::TAMIParamNode* group, const std::string& name)
{
    const ORV::TAMIParamNode* leaf = Child(group, name);
    std::string t = leaf ? leaf->valueText : std::string();
    ORV::strTrim(t);
    return t;
}

// The parameters a host passes from the .ami: every Model_Specific parameter of usage In or
// InOut with its default (or its value), as written; optionally inside their Model_Specific
// branch.
inline std::string HostParameters(const ORV::TAMIParamNode* root, bool keepBranch)
{
    std::string items;
    for (const auto& p : Child(root, "Model_Specific")->subNodes) {
        const std::string usage = Upper(Text(p.get(), "Usage"));
        if (usage != "IN" && usage != "INOUT")
            continue;
        std::string value = Text(p.get(), "Default");
        if (value.empty())
            value = Text(p.get(), "Value");
        items += " (" + p->name + " " + value + ")";
    }
    return "(" + root->name + (keepBranch ? " (Model_Specific" + items + "))" : items + ")");
}

// A parameter's values a host offers: the two ends of its Range, or the items of its List.
struct TOffered {
    std::string name;
    std::vector<std::string> values;
    bool range = false;
};

// The words of a Range or List, quotes kept.
inline std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Every Model_Specific parameter with a Range (its ends) or a List (its items), in file order.
inline std::vector<TOffered> OfferedValues(const ORV::TAMIParamNode* root)
{
    std::vector<TOffered> offered;
    for (const auto& p : Child(root, "Model_Specific")->subNodes) {
        if (const ORV::TAMIParamNode* range = Child(p.get(), "Range")) {
            const std::vector<std::string> v = Words(range->valueText);
            offered.push_back({p->name, v.size() == 3 ? std::vector<std::string>{v[1], v[2]}
                                                      : std::vector<std::string>{},
                               true});
        } else if (const ORV::TAMIParamNode* list = Child(p.get(), "List")) {
            offered.push_back({p->name, Words(list->valueText), false});
        }
    }
    return offered;
}

}  // namespace orvtest
