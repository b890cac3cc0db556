/*
 * Turns the parsed parameter tree back into parenthesised text. WriteFile opens the target file
 * and hands the root to WriteTree, which walks the tree depth first with its own stack of open
 * groups and calls WriteValue for the leaves. The tree is only read, and a missing root gives
 * false before a file is created.
 */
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
    // The groups open at once, each with its items in sequence order and the next one to write:
    // kept on the heap, so a tree of any depth is written on any stack.
    struct TOpen {
        std::vector<const TAMIParamNode*> items;
        std::size_t next;
    };
    std::vector<TOpen> open;
    auto enter = [&](const TAMIParamNode* group) {
        out << "(" << group->name;
        std::vector<const TAMIParamNode*> items;
        for (auto& sub : group->subNodes)
            items.push_back(sub.get());
        // Lookups set sequence to -1, so the nodes they returned come first, and the stable sort
        // keeps their subNodes order. Items numbered 3, -1, 5 are written as -1, 3, 5.
        std::stable_sort(items.begin(), items.end(),
                         [](const TAMIParamNode* a, const TAMIParamNode* b) {
                             return a->sequence < b->sequence;
                         });
        open.push_back({std::move(items), 0});
    };
    enter(node);
    while (!open.empty()) {
        TOpen& top = open.back();
        if (top.next == top.items.size()) {
            out << ")\n";
            open.pop_back();
            continue;
        }
        // next moves on before enter is called: enter appends to open, which can move its elements
        // and leave top dangling.
        const TAMIParamNode* sub = top.items[top.next++];
        if (sub->IsGroup()) {
            enter(sub);
        } else if (defaultOnly) {
            // Nested groups are still entered in this mode, so (Gain (Usage In) (Default 3)) gives
            // (Gain 3) and a line break.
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
