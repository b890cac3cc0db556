// An AMI parameter string parsed into a tree of named items, with an index from upper-cased names
// to items. Parsing accepts any text, items nested to any depth; parsing, writing back and
// releasing a tree use no more of the calling thread's stack for a deeper one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ami/param/TAMIParamNode.h"

namespace ORV {

class TAMIParam {
public:
    // Type ids of FindParam (keyword ids of the type values).
    enum TypeId {
        TYPE_FLOAT = 28,
        TYPE_INTEGER = 29,
        TYPE_STRING = 30,
        TYPE_BOOLEAN = 31,
        TYPE_TAP = 32,
        TYPE_UI = 33,
    };
    TAMIParam();
    virtual ~TAMIParam();
    TAMIParam(const TAMIParam&) = delete;
    TAMIParam& operator=(const TAMIParam&) = delete;

    // Replaces the tree by the parse of text (null counts as empty). Always true.
    bool Parse(const char* text);
    bool Parse(const std::string& text) { return Parse(text.c_str()); }
    // Reads an .ami-style file: trimmed lines, without empty lines and lines starting with '|',
    // each cut before its last '|', joined; false when the file gives no lines.
    bool ParseFile(const std::string& path);

    // The index entry of the upper-cased name, or null.
    TAMIParamNode* FindNode(const std::string& name) const;
    // The node whose value a lookup of node gives with typeId (see FindParam), or null.
    TAMIParamNode* ValueNode(TAMIParamNode* node, int typeId);
    // Finds name (ignoring case) and converts its value to typeId; with TYPE_STRING every double
    // quote is removed from the value text (in the tree). A group answers with its DEFAULT
    // sub-item; a group without one gives null. Conversions to FLOAT/INTEGER/TAP/UI throw the
    // value text as a std::string when it does not begin with a number.
    TAMIParamNode* FindParam(const std::string& name, int typeId = TYPE_STRING);
    // FindParam(name, TYPE_STRING): true and the value text when the parameter exists.
    bool FindText(const std::string& name, std::string& value);
    // FindText for a setting that a model reads: a name given more than once (ignoring case, at
    // any depth) with values that differ (double quotes removed, blanks around them aside)
    // throws, as a std::string, "<name> is given twice, as \"<a>\" and as \"<b>\"" (the first
    // two values that differ, in text order); the same value given again is taken.
    bool FindSetting(const std::string& name, std::string& value);

    // Empty when the text's parentheses balance (those inside double quotes do not count, unless
    // a quote is left open); else where the text stops balancing: a ")" that closes no group, the
    // end of the text inside open groups or inside a quote (characters counted from 1).
    static std::string Unbalanced(const std::string& text);

    TAMIParamNode* Root() const { return mRoot.get(); }
    const std::map<std::string, TAMIParamNode*>& NameIndex() const { return mIndex; }

    // Writes the tree back as parameter text; false without a root.
    bool WriteTree(std::ostream& out, const TAMIParamNode* node, bool defaultOnly = false) const;
    bool WriteFile(const std::string& path) const;

    // Keyword table.
    static const int KEYWORD_COUNT = 85;
    // Makes the keyword table (once; every construction asks).
    static void InitKeywordTable();
    // Copy of the keyword text of id ("" outside 0..84).
    static std::string KeywordText(int id);
    TAMIParamNode* FindNodeById(int keywordId, TAMIParamNode* node = nullptr) const;
    TAMIParamNode* FindParamById(int keywordId, int typeId);
    TAMIParamNode* LookupById(int keywordId) const;
    int UsageId(const TAMIParamNode* node) const;
    int TypeId(const TAMIParamNode* node) const;
    int FormatId(const TAMIParamNode* node) const;
    // The value text of node's DESCRIPTION sub-item, or null.
    const std::string* Description(const TAMIParamNode* node) const;

private:
    struct TParser;

    std::unique_ptr<TAMIParamNode> mRoot;
    std::map<std::string, TAMIParamNode*> mIndex;
    // Every node of an upper-cased name that occurs more than once, in text order.
    std::map<std::string, std::vector<TAMIParamNode*>> mRepeated;
};

}  // namespace ORV
