/*
 * Looks up named parameters in the parsed tree and converts their values. FindNode goes through
 * the index, ValueNode picks the value and converts it, and FindParam, FindText and FindSetting
 * build on these. Converted values are stored in the nodes themselves, so a look-up changes the
 * tree, and threads that share one must not look up at the same time.
 */
#include "ami/param/TAMIParam.h"

#include <algorithm>

#include "ami/param/ParamText.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

using ParamText::Trimmed;
using ParamText::Upper;

TAMIParam::TAMIParam()
{
    InitKeywordTable();
}

TAMIParam::~TAMIParam() = default;

TAMIParamNode* TAMIParam::FindNode(const std::string& name) const
{
    // The index keys are in upper case, which is what makes the look-up ignore case.
    auto it = mIndex.find(Upper(name));
    return it == mIndex.end() ? nullptr : it->second;
}

// Converts in place and returns the node asked for, also when the value came from a group's
// DEFAULT sub-item. An unknown typeId leaves value and kind as they were but still returns the
// node.
TAMIParamNode* TAMIParam::ValueNode(TAMIParamNode* node, int typeId)
{
    if (!node)
        return nullptr;
    TAMIParamNode* value = node;
    if (node->IsGroup()) {
        value = nullptr;
        // Keyword 17 is "DEFAULT"; the first sub-item of that name is used.
        const std::string key = KeywordText(17);
        for (auto& sub : node->subNodes)
            if (Upper(sub->name) == key) {
                value = sub.get();
                break;
            }
        if (!value)
            return nullptr;
    }
    // The group takes over the spelling of its DEFAULT item's name; the index still finds it under
    // its own key.
    if (value != node)
        node->name = value->name;
    node->sequence = -1;
    switch (typeId) {
    case TYPE_FLOAT:
    case TYPE_TAP:
    case TYPE_UI:
        // The kind is set after the conversion, so when the text is not a number and this throws,
        // the node keeps its former kind.
        node->realValue = strToDouble(value->valueText);
        node->kind = TAMIParamNode::KIND_FLOAT;
        break;
    case TYPE_INTEGER:
        node->intValue = strToInt(value->valueText);
        node->kind = TAMIParamNode::KIND_INTEGER;
        break;
    case TYPE_STRING:
        if (value != node)
            node->valueText = value->valueText;
        node->kind = TAMIParamNode::KIND_TEXT;
        break;
    case TYPE_BOOLEAN:
        // Only a leading capital T counts as true: "True" gives 1, while "true", "1" and an empty
        // text give 0.
        node->intValue = (!value->valueText.empty() && value->valueText[0] == 'T') ? 1 : 0;
        node->kind = TAMIParamNode::KIND_BOOLEAN;
        break;
    default:
        break;
    }
    return node;
}

TAMIParamNode* TAMIParam::FindParam(const std::string& name, int typeId)
{
    TAMIParamNode* node = ValueNode(FindNode(name), typeId);
    // For a group this cleans the copy made by ValueNode; the DEFAULT sub-item keeps its quotes.
    if (node && typeId == TYPE_STRING)
        node->valueText.erase(std::remove(node->valueText.begin(), node->valueText.end(), '"'),
                              node->valueText.end());
    return node;
}

bool TAMIParam::FindText(const std::string& name, std::string& value)
{
    TAMIParamNode* node = FindParam(name, TYPE_STRING);
    if (!node)
        return false;
    value = node->valueText;
    return true;
}

namespace {

// The text a string lookup of node gives (its DEFAULT item's for a group), without double quotes
// and blanks around it; false when it gives none. The node is not changed.
bool LookupText(const TAMIParamNode& node, std::string& text)
{
    // This choice must match the one in ValueNode, or FindSetting would compare other values than
    // FindText returns.
    const TAMIParamNode* value = &node;
    if (node.IsGroup()) {
        value = nullptr;
        for (const auto& sub : node.subNodes)
            if (Upper(sub->name) == "DEFAULT") {
                value = sub.get();
                break;
            }
        if (!value)
            return false;
    }
    text = value->valueText;
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    text = Trimmed(text, 0, text.size());
    return true;
}

// Whether two texts are one number written two ways ("2" and "2.0", "1e3" and "1000").
bool SameNumber(const std::string& a, const std::string& b)
{
    // Both texts must read as numbers; otherwise only identical texts count as the same value.
    double x = 0.0, y = 0.0;
    return gReadReal(a, x) && gReadReal(b, y) && x == y;
}

}  // namespace

// Checks all occurrences of a repeated name before the ordinary look-up. Each is compared with the
// first that has a value: "2", "2.0" and "3" pass the second and throw at the third, naming "2"
// and "3".
bool TAMIParam::FindSetting(const std::string& name, std::string& value)
{
    const auto repeated = mRepeated.find(Upper(name));
    if (repeated != mRepeated.end()) {
        std::string first;
        bool have = false;
        for (const TAMIParamNode* node : repeated->second) {
            std::string text;
            // A group without a DEFAULT item has no value, so it cannot conflict with the others.
            if (!LookupText(*node, text))
                continue;
            if (!have) {
                first = text;
                have = true;
            } else if (text != first && !SameNumber(text, first)) {
                // This throws a std::string, which a handler for std::exception does not catch.
                throw name + " is given twice, as \"" + first + "\" and as \"" + text + "\"";
            }
        }
    }
    // Trimming served only the comparison; the value handed back has its quotes removed but is not
    // trimmed here.
    return FindText(name, value);
}

}  // namespace ORV
