#include "ami/param/TAMIParam.h"

#include <algorithm>
#include <fstream>
#include <locale>
#include <ostream>
#include <vector>

#include "foundation/DataTable.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string Trimmed(const std::string& text, std::size_t begin, std::size_t end)
{
    const char* const set = " \n\r\t";
    while (begin < end && std::char_traits<char>::find(set, 4, text[begin]))
        ++begin;
    while (end > begin && std::char_traits<char>::find(set, 4, text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// One parse over a text. All positions are offsets into the whole text; a group is the range
// [begin, end) of the text. Lookup tables make every search of the grammar O(1) or O(log n); a
// work budget linear in the text's length bounds the two searches that could otherwise repeat
// over the same text (unbalanced quotes and parentheses), so a parse takes time and memory about
// proportional to the text, whatever it holds.
struct TAMIParam::TParser {
    TParser(TAMIParam& tree, const char* data) : mTree(tree), mText(data ? data : "")
    {
        const std::size_t n = mText.size();
        mScanSteps = 16 * n + (std::size_t(1) << 20);
        mLeafBytes = 16 * n + (std::size_t(1) << 20);
        mNextOpen.assign(n + 1, n);
        mNextClose.assign(n + 1, n);
        mPrevClose.assign(n + 1, -1);
        mQuotes.assign(n + 1, 0);
        mDepth.assign(n + 1, 0);
        for (std::size_t i = n; i-- > 0;) {
            mNextOpen[i] = mText[i] == '(' ? i : mNextOpen[i + 1];
            mNextClose[i] = mText[i] == ')' ? i : mNextClose[i + 1];
        }
        int minDepth = 0, maxDepth = 0;
        for (std::size_t i = 0; i < n; ++i) {
            mPrevClose[i + 1] = mText[i] == ')' ? long(i) : mPrevClose[i];
            mQuotes[i + 1] = mQuotes[i] + (mText[i] == '"' ? 1 : 0);
            mDepth[i + 1] = mDepth[i] + (mText[i] == '(' ? 1 : mText[i] == ')' ? -1 : 0);
            minDepth = std::min(minDepth, mDepth[i + 1]);
            maxDepth = std::max(maxDepth, mDepth[i + 1]);
        }
        mMinDepth = minDepth;
        mAtDepth.resize(std::size_t(maxDepth - minDepth + 1));
        for (std::size_t x = 1; x <= n; ++x)
            mAtDepth[std::size_t(mDepth[x] - minDepth)].push_back(x);
    }

    std::unique_ptr<TAMIParamNode> ParseGroup(std::size_t begin, std::size_t end, int depth)
    {
        auto group = std::make_unique<TAMIParamNode>();
        group->kind = TAMIParamNode::KIND_GROUP;
        group->sequence = mSequence++;
        const std::size_t firstOpen = mNextOpen[begin];
        std::size_t p = firstOpen < end ? firstOpen + 1 : begin;
        const long lastClose = mPrevClose[end];
        const std::size_t last = lastClose >= long(begin) ? std::size_t(lastClose) : end;
        bool named = false;

        while (p < last) {
            const std::size_t d = mNextOpen[p];
            if (d >= end)
                break;

            // Extent of the item's head: a ')' or '(' inside double quotes does not count. When a
            // quote is never closed, the item is measured without quote counting.
            std::size_t k = 0, m, t, q;
            bool countQuotes = !mIgnoreQuotes;
            for (;;) {
                m = Find(mNextOpen, d + 1 + k, end);
                t = Find(mNextClose, p + k, end);
                q = m != NONE ? m + 1 : end;
                const std::size_t lim = std::min(t, q);
                if (!countQuotes)
                    break;
                // Quotes in [d, lim): none when lim does not lie behind d (a ")" before the
                // item's "(").
                const std::size_t limCount = std::min(lim, end);
                if (limCount <= d || ((mQuotes[limCount] - mQuotes[d]) & 1) == 0)
                    break;
                if ((t == NONE && m == NONE) || mScanSteps == 0) {
                    // Out of work budget: quotes count no more for the rest of the text.
                    if (mScanSteps == 0)
                        mIgnoreQuotes = true;
                    countQuotes = false;
                    k = 0;
                    continue;
                }
                --mScanSteps;
                k = std::max(k, lim - d - 1) + 1;
                // While t and m stay the same, every step adds one to k and finds the same odd
                // count: go straight to the first k at which one of them moves on.
                std::size_t moves = NONE;
                if (t != NONE)
                    moves = t - p + 1;
                if (m != NONE)
                    moves = std::min(moves, m - d);
                if (moves != NONE)
                    k = std::max(k, moves);
            }

            if (!named) {
                std::size_t e = begin + 1;
                while (e < end && mText[e] != ' ' && mText[e] != '(')
                    ++e;
                if (begin + 1 < end)
                    group->name = mText.substr(begin + 1, e - begin - 1);
                Enter(group->name, group.get());
                named = !group->name.empty();
            }

            if (t != NONE && t < q) {
                // A ")" before the item's "(" makes a leaf that runs to the end of the group,
                // one for every such ")". Once these leaves have copied more text than the budget
                // allows, the item gives one leaf that ends at its own ")".
                std::size_t leafEnd = t;
                std::size_t next = t + 1;
                if (t < d) {
                    leafEnd = end;
                    if (end - d > mLeafBytes) {
                        leafEnd = std::min(mNextClose[d], end);
                        next = std::size_t(mPrevClose[d] + 1);
                    }
                    mLeafBytes -= std::min(mLeafBytes, leafEnd - d);
                }
                group->subNodes.push_back(ParseLeaf(d, leafEnd));
                p = next;
                continue;
            }

            // A nested group: find where the item's '(' closes, scanning from behind the second
            // '(' with depth 2 (quotes are not considered here).
            const std::size_t c = FindClose(q, last);
            if (c == NONE) {
                p = p + 1;
                continue;
            }
            if (depth + 1 <= MAX_DEPTH)
                group->subNodes.push_back(ParseGroup(d, c + 1, depth + 1));
            p = c + 1;
        }
        return group;
    }

    std::unique_ptr<TAMIParamNode> ParseLeaf(std::size_t begin, std::size_t end)
    {
        auto leaf = std::make_unique<TAMIParamNode>();
        leaf->kind = TAMIParamNode::KIND_TEXT;
        leaf->sequence = mSequence++;
        std::size_t b = begin;
        while (b < end && mText[b] != ' ')
            ++b;
        if (b == end) {
            leaf->name = Trimmed(mText, begin, end);
            leaf->valueText = leaf->name;
        } else {
            leaf->name = begin + 1 <= b ? mText.substr(begin + 1, b - begin - 1) : std::string();
            leaf->valueText = Trimmed(mText, b, end);
        }
        Enter(leaf->name, leaf.get());
        return leaf;
    }

    static constexpr std::size_t NONE = std::size_t(-1);

    // First position at or after from (and before end) found by table, or NONE.
    std::size_t Find(const std::vector<std::size_t>& table, std::size_t from, std::size_t end) const
    {
        if (from >= end)
            return NONE;
        const std::size_t at = table[from];
        return at < end ? at : NONE;
    }

    // First c >= q, c < last, at which the running depth started at 2 from q reaches 0.
    std::size_t FindClose(std::size_t q, std::size_t last) const
    {
        if (q >= last)
            return NONE;
        const long target = long(mDepth[q]) - 2 - mMinDepth;
        if (target < 0 || target >= long(mAtDepth.size()))
            return NONE;
        const auto& positions = mAtDepth[std::size_t(target)];
        auto it = std::upper_bound(positions.begin(), positions.end(), q);
        if (it == positions.end())
            return NONE;
        const std::size_t c = *it - 1;
        return c < last ? c : NONE;
    }

    void Enter(const std::string& name, TAMIParamNode* node)
    {
        const std::string key = Upper(name);
        const auto entered = mTree.mIndex.emplace(key, node);
        if (entered.second)
            return;
        std::vector<TAMIParamNode*>& nodes = mTree.mRepeated[key];
        if (nodes.empty())
            nodes.push_back(entered.first->second);
        nodes.push_back(node);
    }

    TAMIParam& mTree;
    std::string mText;
    std::vector<std::size_t> mNextOpen, mNextClose;
    std::vector<long> mPrevClose;
    std::vector<int> mQuotes, mDepth;
    int mMinDepth = 0;
    std::vector<std::vector<std::size_t>> mAtDepth;
    int mSequence = 0;
    // Work budget, linear in the text: steps of the quote-aware head search, and bytes copied
    // into leaves that run to the end of their group. Ordinary texts use a small part of it.
    std::size_t mScanSteps = 0;
    std::size_t mLeafBytes = 0;
    bool mIgnoreQuotes = false;
};

TAMIParam::TAMIParam()
{
    InitKeywordTable();
}

TAMIParam::~TAMIParam() = default;

std::string TAMIParam::Unbalanced(const std::string& text)
{
    std::vector<std::size_t> open;
    std::size_t quote = 0;  // 1 + position of an open quote
    const bool quotesPair = std::count(text.begin(), text.end(), '"') % 2 == 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quote = quote ? 0 : i + 1;
            continue;
        }
        if (quote && quotesPair)
            continue;
        if (c == '(') {
            open.push_back(i + 1);
        } else if (c == ')') {
            if (open.empty())
                return "the \")\" at character " + std::to_string(i + 1) + " closes no group";
            open.pop_back();
        }
    }
    const std::string end = "the text ends at character " + std::to_string(text.size());
    if (!quotesPair)
        return end + " inside the quote opened at character " + std::to_string(quote);
    if (!open.empty())
        return end + " with " + std::to_string(open.size()) +
               (open.size() == 1 ? " group" : " groups") + " open (the innermost opened at character " +
               std::to_string(open.back()) + ")";
    return std::string();
}

bool TAMIParam::Parse(const char* text)
{
    mIndex.clear();
    mRepeated.clear();
    mRoot.reset();
    TParser parser(*this, text);
    mRoot = parser.ParseGroup(0, parser.mText.size(), 1);
    return true;
}

bool TAMIParam::ParseFile(const std::string& path)
{
    std::vector<std::string> lines;
    if (gReadLines(path, lines, true) <= 0)
        return false;
    std::string joined;
    bool any = false;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '|')
            continue;
        const std::size_t bar = line.rfind('|');
        joined += bar == std::string::npos ? line : line.substr(0, bar);
        any = true;
    }
    if (!any)
        return false;
    return Parse(joined);
}

TAMIParamNode* TAMIParam::FindNode(const std::string& name) const
{
    auto it = mIndex.find(Upper(name));
    return it == mIndex.end() ? nullptr : it->second;
}

TAMIParamNode* TAMIParam::ValueNode(TAMIParamNode* node, int typeId)
{
    if (!node)
        return nullptr;
    TAMIParamNode* value = node;
    if (node->IsGroup()) {
        value = nullptr;
        const std::string key = KeywordText(17);
        for (auto& sub : node->subNodes)
            if (Upper(sub->name) == key) {
                value = sub.get();
                break;
            }
        if (!value)
            return nullptr;
    }
    if (value != node)
        node->name = value->name;
    node->sequence = -1;
    switch (typeId) {
    case TYPE_FLOAT:
    case TYPE_TAP:
    case TYPE_UI:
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
    double x = 0.0, y = 0.0;
    return gReadReal(a, x) && gReadReal(b, y) && x == y;
}

}  // namespace

bool TAMIParam::FindSetting(const std::string& name, std::string& value)
{
    const auto repeated = mRepeated.find(Upper(name));
    if (repeated != mRepeated.end()) {
        std::string first;
        bool have = false;
        for (const TAMIParamNode* node : repeated->second) {
            std::string text;
            if (!LookupText(*node, text))
                continue;
            if (!have) {
                first = text;
                have = true;
            } else if (text != first && !SameNumber(text, first)) {
                throw name + " is given twice, as \"" + first + "\" and as \"" + text + "\"";
            }
        }
    }
    return FindText(name, value);
}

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
