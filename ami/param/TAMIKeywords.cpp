/*
 * Ties the numeric keyword ids to their texts and uses them to look into the parameter tree.
 * KEYWORDS is spread once into a table indexed by id, which KeywordText reads with a bounds check.
 * The look-ups by id turn the id into its text and search by name, while UsageId, TypeId and
 * FormatId go the other way, from an item's value text to an id.
 */
#include "ami/param/TAMIParam.h"

#include <array>

namespace ORV {

namespace {

struct TKeyword {
    int id;
    const char* text;
};

// The ids are fixed: TAMIParam::TypeId repeats 28 to 33, and ValueNode asks for 17 by number. Each
// id must stay below KEYWORD_COUNT, because filling the table does not check it. Texts must be in
// upper case, since they are compared with upper-cased names.
const TKeyword KEYWORDS[] = {
    {1, "RESERVED_PARAMETERS"}, {2, "AMI_VERSION"}, {3, "INIT_RETURNS_IMPULSE"},
    {4, "GETWAVE_EXISTS"}, {5, "USE_INIT_OUTPUT"}, {6, "MAX_INIT_AGGRESSORS"},
    {7, "IGNORE_BITS"}, {8, "RESOLVE_EXISTS"}, {9, "MODEL_NAME"}, {10, "MODEL_SPECIFIC"},
    {11, "LABELS"},
    {14, "USAGE"}, {15, "TYPE"}, {16, "FORMAT"}, {17, "DEFAULT"}, {18, "DESCRIPTION"},
    {21, "IN"}, {22, "OUT"}, {23, "INFO"}, {24, "INOUT"}, {25, "DEP"},
    {28, "FLOAT"}, {29, "INTEGER"}, {30, "STRING"}, {31, "BOOLEAN"}, {32, "TAP"}, {33, "UI"},
    {36, "VALUE"}, {37, "RANGE"}, {38, "LIST"}, {39, "CORNER"}, {40, "INCREMENT"},
    {41, "STEPS"}, {42, "TABLE"}, {43, "GAUSSIAN"}, {44, "DUAL-DIRAC"}, {45, "DJRJ"},
    {48, "SUPPORTING_FILES"}, {49, "DLL_PATH"}, {50, "DLL_ID"},
    {53, "TX_JITTER"}, {54, "TX_DCD"}, {55, "TX_RJ"}, {56, "TX_DJ"}, {57, "TX_SJ"},
    {58, "TX_SJ_FREQUENCY"}, {59, "RX_CLOCK_PDF"}, {60, "RX_RECEIVER_SENSITIVITY"},
    {61, "RX_CLOCK_RECOVERY_MEAN"}, {62, "RX_CLOCK_RECOVERY_RJ"}, {63, "RX_CLOCK_RECOVERY_DJ"},
    {64, "RX_CLOCK_RECOVERY_SJ"}, {65, "RX_CLOCK_RECOVERY_DCD"}, {66, "RX_RJ"}, {67, "RX_DJ"},
    {68, "RX_SJ"}, {69, "RX_DCD"}, {70, "RX_NOISE"},
    {73, "MODULATION"}, {74, "PAM4_MAPPING"}, {75, "PAM4_UPPERTHRESHOLD"},
    {76, "PAM4_CENTERTHRESHOLD"}, {77, "PAM4_LOWERTHRESHOLD"}, {78, "PAM4_UPPEREYEOFFSET"},
    {79, "PAM4_CENTEREYEOFFSET"}, {80, "PAM4_LOWEREYEOFFSET"},
    {83, "REPEATER_TYPE"},
};

// Bounds (exclusive) of the usage, type and format keyword groups.
const int USAGE_FIRST = 21, USAGE_LAST = 25;
// The same numbers as TAMIParam::TYPE_FLOAT to TYPE_UI, so the two must change together.
const int TYPE_FIRST = 28, TYPE_LAST = 33;
const int FORMAT_FIRST = 36, FORMAT_LAST = 45;

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

typedef std::array<std::string, TAMIParam::KEYWORD_COUNT> TKeywordTable;

// Filled once, at the first use; only read afterwards.
const TKeywordTable& KeywordTable()
{
    static const TKeywordTable table = [] {
        // Ids that KEYWORDS leaves out, such as 12 and 13, keep an empty text.
        TKeywordTable t;
        for (const TKeyword& k : KEYWORDS)
            t[std::size_t(k.id)] = k.text;
        return t;
    }();
    return table;
}

}  // namespace

void TAMIParam::InitKeywordTable()
{
    KeywordTable();
}

std::string TAMIParam::KeywordText(int id)
{
    if (id < 0 || id >= KEYWORD_COUNT)
        return std::string();
    return KeywordTable()[std::size_t(id)];
}

// Without a node, the whole tree is searched through the index. With a group, only its direct
// sub-items are, and the first match wins; a leaf can only answer with itself.
TAMIParamNode* TAMIParam::FindNodeById(int keywordId, TAMIParamNode* node) const
{
    const std::string key = Upper(KeywordText(keywordId));
    if (!node)
        return FindNode(key);
    if (!node->IsGroup())
        return Upper(node->name) == key ? node : nullptr;
    for (auto& sub : node->subNodes)
        if (Upper(sub->name) == key)
            return sub.get();
    return nullptr;
}

TAMIParamNode* TAMIParam::FindParamById(int keywordId, int typeId)
{
    return FindParam(KeywordText(keywordId), typeId);
}

TAMIParamNode* TAMIParam::LookupById(int keywordId) const
{
    // The keyword text is in upper case already, like the keys of the index, so it is not
    // converted again.
    auto it = mIndex.find(KeywordText(keywordId));
    return it == mIndex.end() ? nullptr : it->second;
}

namespace {

// A leaf answers for itself whatever its name is, so callers read its own value as the attribute.
// For a group, key must be in upper case, because only the sub-item's name is converted.
const TAMIParamNode* SubItem(const TAMIParamNode* node, const std::string& key)
{
    if (!node)
        return nullptr;
    if (!node->IsGroup())
        return node;
    for (auto& sub : node->subNodes)
        if (Upper(sub->name) == key)
            return sub.get();
    return nullptr;
}

// Finds the id of an attribute's value within one keyword group, or -1. A TYPE item with the value
// "Integer" gives 29; a USAGE item with the value "Float" gives -1, since 28 lies outside 21 to
// 25.
int RangedId(const TAMIParamNode* node, const char* attribute, int first, int last)
{
    const TAMIParamNode* sub = SubItem(node, attribute);
    if (!sub)
        return -1;
    const std::string value = Upper(sub->valueText);
    // Both first and last belong to the group, so "UI" is still found as 33.
    for (int id = first; id <= last; ++id)
        if (TAMIParam::KeywordText(id) == value)
            return id;
    return -1;
}

}  // namespace

int TAMIParam::UsageId(const TAMIParamNode* node) const
{
    return RangedId(node, "USAGE", USAGE_FIRST, USAGE_LAST);
}

// A result other than -1 can be passed to FindParam or ValueNode as their typeId.
int TAMIParam::TypeId(const TAMIParamNode* node) const
{
    return RangedId(node, "TYPE", TYPE_FIRST, TYPE_LAST);
}

int TAMIParam::FormatId(const TAMIParamNode* node) const
{
    return RangedId(node, "FORMAT", FORMAT_FIRST, FORMAT_LAST);
}

// The pointer leads into the tree, so it is valid only while that node exists, and a later string
// look-up of the node may change the text.
const std::string* TAMIParam::Description(const TAMIParamNode* node) const
{
    const TAMIParamNode* sub = SubItem(node, "DESCRIPTION");
    return sub ? &sub->valueText : nullptr;
}

}  // namespace ORV
