#include "ami/param/TAMIParam.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ami/param/ParamText.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TextLines.h"

namespace ORV {

using ParamText::Trimmed;
using ParamText::Upper;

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

    // A group being parsed: its node, its text [begin, end), the position p of the scan and the
    // last ")" of the group.
    struct TOpenGroup {
        TAMIParamNode* group;
        std::size_t begin, end, p, last;
        bool named;
    };

    TOpenGroup Open(TAMIParamNode* group, std::size_t begin, std::size_t end) const
    {
        const std::size_t firstOpen = mNextOpen[begin];
        const long lastClose = mPrevClose[end];
        return {group, begin, end, firstOpen < end ? firstOpen + 1 : begin,
                lastClose >= long(begin) ? std::size_t(lastClose) : end, false};
    }

    std::unique_ptr<TAMIParamNode> NewGroup()
    {
        auto group = std::make_unique<TAMIParamNode>();
        group->kind = TAMIParamNode::KIND_GROUP;
        group->sequence = mSequence++;
        return group;
    }

    // The text [begin, end) as one group with everything nested in it, at any depth: the groups
    // open at once are kept on the heap, so the stack of the calling thread does not grow with
    // the nesting. Each nested group is parsed where it stands among its group's items.
    std::unique_ptr<TAMIParamNode> ParseGroup(std::size_t begin, std::size_t end)
    {
        std::unique_ptr<TAMIParamNode> root = NewGroup();
        std::vector<TOpenGroup> open{Open(root.get(), begin, end)};
        while (!open.empty()) {
            std::size_t nestedBegin = 0, nestedEnd = 0;
            if (!NextGroup(open.back(), nestedBegin, nestedEnd)) {
                open.pop_back();
                continue;
            }
            std::unique_ptr<TAMIParamNode> nested = NewGroup();
            TAMIParamNode* at = nested.get();
            open.back().group->subNodes.push_back(std::move(nested));
            open.push_back(Open(at, nestedBegin, nestedEnd));
        }
        return root;
    }

    // Scans the items of the open group g from its position on, appending its leaves, up to its
    // next nested group: true with that group's text [nestedBegin, nestedEnd) and the scan
    // behind it; false when the group has no more items.
    bool NextGroup(TOpenGroup& g, std::size_t& nestedBegin, std::size_t& nestedEnd)
    {
        const std::size_t begin = g.begin, end = g.end, last = g.last;
        TAMIParamNode* group = g.group;
        std::size_t& p = g.p;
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

            if (!g.named) {
                std::size_t e = begin + 1;
                while (e < end && mText[e] != ' ' && mText[e] != '(')
                    ++e;
                if (begin + 1 < end)
                    group->name = mText.substr(begin + 1, e - begin - 1);
                Enter(group->name, group);
                g.named = !group->name.empty();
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
            nestedBegin = d;
            nestedEnd = c + 1;
            p = c + 1;
            return true;
        }
        return false;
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
    mRoot = parser.ParseGroup(0, parser.mText.size());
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

}  // namespace ORV
