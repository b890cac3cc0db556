#include "ami/param/TAMIParam.h"

#include <algorithm>
#include <fstream>
#include <locale>
#include <ostream>
#include <vector>

#include "ami/param/ParamText.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

using ParamText::Upper;

namespace {

void WriteValue(std::ostream& out, const TAMIParamNode& node)
{
    switch (node.kind) {
    case TAMIParamNode::KIND_BOOLEAN:
        out << (node.intValue ? "True" : "False");
        break;
    case TAMIParamNode::KIND_FLOAT:
        out << toText(node.realValue);
        break;
    case TAMIParamNode::KIND_INTEGER:
        out << toText(node.intValue);
        break;
    default:
        out << node.valueText;
        break;
    }
}

}  // namespace

bool TAMIParam::WriteTree(std::ostream& out, const TAMIParamNode* node, bool defaultOnly) const
{
    if (!node)
        return false;
    out << "(" << node->name;
    std::vector<const TAMIParamNode*> subs;
    for (auto& sub : node->subNodes)
        subs.push_back(sub.get());
    std::stable_sort(subs.begin(), subs.end(),
                     [](const TAMIParamNode* a, const TAMIParamNode* b) {
                         return a->sequence < b->sequence;
                     });
    for (const TAMIParamNode* sub : subs) {
        if (sub->IsGroup()) {
            WriteTree(out, sub, defaultOnly);
        } else if (defaultOnly) {
            if (Upper(sub->name) == "DEFAULT") {
                out << " ";
                WriteValue(out, *sub);
            }
        } else {
            out << "(" << sub->name << " ";
            WriteValue(out, *sub);
            out << ")";
        }
    }
    out << ")\n";
    return true;
}

bool TAMIParam::WriteFile(const std::string& path) const
{
    if (!mRoot)
        return false;
    std::ofstream out(path);
    if (!out)
        return false;
    out.imbue(std::locale::classic());
    WriteTree(out, mRoot.get(), false);
    return bool(out);
}

}  // namespace ORV
