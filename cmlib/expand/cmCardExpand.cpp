/*
 * Rewrites short device cards of a SPICE deck into the full node lists, choosing the rewrite by
 * the first three letters of the card's name. cmExpandDeck pulls the include files in first, so
 * that cards inside them are rewritten too, then runs cmExpandCards over the flat lines. That
 * joins continuation lines, checks the size limits, and passes each short card through
 * cmExpandCard to the function for its kind. Port control cards also return a number of copies,
 * and these are worked off in a second stage, once the positions of all output lines are known.
 */
#include "cmlib/expand/cmCardExpand.h"
#include "foundation/Number.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ORV {

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += ' ';
        out += p;
    }
    return out;
}

std::string ltrim(const std::string& s)
{
    size_t i = s.find_first_not_of(" \t\r\n");
    return i == std::string::npos ? std::string() : s.substr(i);
}

// Drops trailing blanks, tabs and line ends in place.
void trimEnd(std::string& s)
{
    const size_t i = s.find_last_not_of(" \t\r\n");
    s.erase(i == std::string::npos ? 0 : i + 1);
}

// Kind of a short card from its first token, or 0.
char cardKind(const std::string& first)
{
    if (first.size() < 3)
        return 0;
    std::string head = upper(first.substr(0, 3));
    if (head == "ATX" || head == "AWX")
        return 'T';
    if (head == "ASX")
        return 'S';
    if (head == "ABX")
        return 'B';
    if (head == "APX")
        return 'P';
    return 0;
}

// True when the card is the dot command word (".end" matches ".end" and ".END  x", not ".ends").
bool isDotWord(const std::string& card, const char* word)
{
    std::string t = upper(ltrim(card));
    std::string w = upper(word);
    if (t.compare(0, w.size(), w) != 0)
        return false;
    return t.size() == w.size() || std::isspace(static_cast<unsigned char>(t[w.size()]));
}

} // namespace

// Only the space separates tokens; a tab stays inside its token.
std::vector<std::string> cmSplitCard(const std::string& card)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < card.size()) {
        while (i < card.size() && card[i] == ' ')
            ++i;
        size_t j = i;
        while (j < card.size() && card[j] != ' ')
            ++j;
        if (j > i)
            tokens.push_back(card.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// An empty result means no complaint, which covers other kinds of card and token counts that fit
// no short form. A line card with n line pairs has 2n + 4 tokens, an S-parameter card with n ports
// n + 3.
std::string cmShortCardOverLimit(const std::vector<std::string>& t)
{
    if (t.empty())
        return std::string();
    const size_t k = t.size();
    switch (cardKind(t[0])) {
    case 'T':
        if (k >= 6 && k % 2 == 0 && (k - 4) / 2 > kMaxShortCardLines)
            return "short card " + t[0] + " joins " + std::to_string((k - 4) / 2) +
                   " line pairs: the coupled-line devices take at most " +
                   std::to_string(kMaxShortCardLines);
        break;
    case 'S':
        if (k >= 4 && k - 3 > kMaxShortCardPorts)
            return "short card " + t[0] + " joins " + std::to_string(k - 3) +
                   " ports: the S-parameter blocks take at most " + std::to_string(kMaxShortCardPorts);
        break;
    default: break;
    }
    return std::string();
}

// Writes out every pair among the card's 2n + 2 nodes, (n + 1)(2n + 1) pairs in all: 6 for one
// line, 15 for two. "ATX1 a ra b rb m" becomes "ATX1 a ra b rb a b a rb b ra ra rb m". The pairs
// carry no labels, so their order is all that tells them apart.
std::string cmExpandLineCard(const std::vector<std::string>& t)
{
    size_t k = t.size();
    if (k < 6 || (k % 2) != 0 || !cmShortCardOverLimit(t).empty())
        return std::string();
    // The tokens are the name, n nodes, their reference, n more nodes, their reference and the
    // last token, hence the 4 taken off.
    size_t n = (k - 4) / 2;
    const std::string& nr = t[1 + n];
    const std::string& fr = t[2 + 2 * n];
    auto N = [&](size_t i) -> const std::string& { return t[1 + i]; };
    auto F = [&](size_t i) -> const std::string& { return t[2 + n + i]; };
    std::vector<std::string> r{t[0]};
    auto pair = [&](const std::string& a, const std::string& b) {
        r.push_back(a);
        r.push_back(b);
    };
    for (size_t i = 0; i < n; ++i) {
        pair(N(i), nr);
        for (size_t j = i + 1; j < n; ++j)
            pair(N(i), N(j));
    }
    for (size_t i = 0; i < n; ++i) {
        pair(F(i), fr);
        for (size_t j = i + 1; j < n; ++j)
            pair(F(i), F(j));
    }
    for (size_t i = 0; i < n; ++i) {
        pair(N(i), F(i));
        pair(N(i), fr);
        pair(F(i), nr);
        for (size_t j = i + 1; j < n; ++j) {
            pair(N(i), F(j));
            pair(N(j), F(i));
        }
    }
    pair(nr, fr);
    r.push_back(t[k - 1]);
    return join(r);
}

// Each port is paired with the reference, then the ports with each other, and last the reference
// with node 0. "ASX1 p1 p2 ref m" becomes "ASX1 p1 ref p2 ref p1 p2 ref 0  m".
std::string cmExpandSparamCard(const std::vector<std::string>& t)
{
    size_t k = t.size();
    if (k < 4 || !cmShortCardOverLimit(t).empty())
        return std::string();
    size_t n = k - 3;
    const std::string& pr = t[k - 2];
    std::vector<std::string> r{t[0]};
    for (size_t i = 1; i <= n; ++i) {
        r.push_back(t[i]);
        r.push_back(pr);
    }
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = i + 1; j <= n; ++j) {
            r.push_back(t[i]);
            r.push_back(t[j]);
        }
    r.push_back(pr);
    return join(r) + " 0  " + t[k - 1];
}

// Both forms end up with 18 tokens. The 6-token form lacks the four reference nodes, so names are
// made from the card's own name, such as NABX1PU for ABX1; the 10-token form brings them as tokens
// 5 to 8. Either way t[2] is then paired with each of the four. The result starts with a blank,
// which cmExpandCards strips.
std::string cmExpandIbisCard(const std::vector<std::string>& t)
{
    size_t k = t.size();
    if (k != 6 && k != 10)
        return std::string();
    std::string out;
    for (size_t i = 0; i + 1 < k; ++i)
        out += " " + t[i];
    std::vector<std::string> refs;
    if (k == 6) {
        for (const char* s : {"PU", "PD", "PC", "GC"}) {
            refs.push_back("N" + t[0] + s);
            out += " " + refs.back();
        }
    } else {
        refs.assign(t.begin() + 5, t.begin() + 9);
    }
    for (const std::string& ref : refs)
        out += " " + t[2] + " " + ref;
    return out + " " + t[k - 1];
}

// Five tokens make a port: "APX1 a b c m" becomes "APX1 a b_ORV  b_ORV c b_ORV b m", with b_ORV as
// a new inner node. Any other count from two up is a control card, whose nodes all become 0.
std::string cmExpandPortCard(const std::vector<std::string>& t, int& acCopies)
{
    acCopies = 0;
    size_t k = t.size();
    if (k == 5) {
        std::string internal = t[2] + "_ORV";
        return t[0] + " " + t[1] + " " + internal + "  " + internal + " " + t[3] + " " + internal +
               " " + t[2] + " " + t[4];
    }
    if (k < 2)
        return std::string();
    const std::string& count = t[1];
    // The first and last characters are dropped as brackets, so "[4]" reads as 4 and asks for 3
    // copies, the deck's own .ac card being the first run. A count that does not read leaves
    // acCopies at 0, and the card is still rewritten.
    if (count.size() > 2) {
        long long n = 0;
        if (gReadInteger(count.substr(1, count.size() - 2), n, 2, (long long)kMaxAcCopies + 1))
            acCopies = int(n - 1);
    }
    return t[0] + " 0 0 0 0 0 0 " + t[k - 1];
}

// False means that the card is no short card or has a token count its kind does not take; out is
// then left as it was.
bool cmExpandCard(const std::string& card, std::string& out, int& acCopies)
{
    acCopies = 0;
    std::vector<std::string> tokens = cmSplitCard(card);
    if (tokens.empty())
        return false;
    std::string r;
    switch (cardKind(tokens[0])) {
    case 'T': r = cmExpandLineCard(tokens); break;
    case 'S': r = cmExpandSparamCard(tokens); break;
    case 'B': r = cmExpandIbisCard(tokens); break;
    case 'P': r = cmExpandPortCard(tokens, acCopies); break;
    default: return false;
    }
    if (r.empty())
        return false;
    out = r;
    return true;
}

cmDeckExpandResult cmExpandDeck(std::vector<std::string>& lines, const std::string& baseDir)
{
    cmDeckExpandResult result;
    cmDeckInlineResult read = cmInlineIncludes(lines, baseDir);
    if (!read.ok) {
        result.ok = false;
        result.error = read.error;
        return result;
    }
    // A negative count signals failure; callers get it as ok = false with expanded set back to 0.
    result.expanded = cmExpandCards(lines, &result.error);
    if (result.expanded < 0) {
        result.ok = false;
        result.expanded = 0;
    }
    return result;
}

// Works on a copy and swaps it in at the end, so flat is unchanged when -1 is returned. Otherwise
// the result is the number of cards rewritten, not counting the added .ac lines.
int cmExpandCards(std::vector<std::string>& flat, std::string* error)
{
    int rewritten = 0;
    if (flat.empty())
        return 0;
    // The first line of a SPICE deck is its title, so it is kept even if it looks like a short
    // card.
    std::vector<std::string> out{flat[0]};
    struct Pending {
        size_t position;  // index in out of the control card
        int copies;
    };
    std::vector<Pending> pending;
    for (size_t i = 1; i < flat.size(); ++i) {
        std::string card = ltrim(flat[i]);
        std::vector<std::string> tokens = cmSplitCard(card);
        if (tokens.empty() || !cardKind(tokens[0])) {
            out.push_back(flat[i]);
            continue;
        }
        // A short card may go on over continuation lines (joined in place: linear in the text).
        while (i + 1 < flat.size()) {
            // "ATX1 a 0" followed by "+ b 0 m" is read as "ATX1 a 0 b 0 m". A blank line or one
            // without a leading plus ends the card.
            const std::string& next = flat[i + 1];
            const size_t plus = next.find_first_not_of(" \t\r\n");
            if (plus == std::string::npos || next[plus] != '+')
                break;
            trimEnd(card);
            card += ' ';
            const size_t from = next.find_first_not_of(" \t\r\n", plus + 1);
            if (from != std::string::npos)
                card.append(next, from, std::string::npos);
            ++i;
        }
        trimEnd(card);
        // Checked before expanding, because cmExpandCard would only return false for an oversized
        // card and it would pass through without a message.
        const std::string over = cmShortCardOverLimit(cmSplitCard(card));
        if (!over.empty()) {
            if (error)
                *error = over;
            return -1;
        }
        std::string expanded;
        int copies = 0;
        if (cmExpandCard(card, expanded, copies)) {
            out.push_back(ltrim(expanded));
            ++rewritten;
            if (copies > 0)
                pending.push_back({out.size() - 1, copies});
        } else {
            // A short card that does not fit its form goes out unexpanded, but with its
            // continuation lines already joined.
            out.push_back(card);
        }
    }

    // One AC analysis per port: before the ".end" that follows a control card (or at the deck's
    // end), copies of the last ".ac " card between the two. One pass over the deck.
    if (!pending.empty()) {
        // For each line, the next ".end" at or after it; for each ".end" (and the deck's end), the
        // last ".ac" of the stretch before it.
        std::vector<size_t> nextEnd(out.size() + 1, out.size());
        // The extra entry at out.size() stands for the deck's end, so a deck without ".end" needs
        // no special case.
        std::vector<size_t> lastAc(out.size() + 1, std::string::npos);
        size_t ac = std::string::npos;
        for (size_t j = 0; j < out.size(); ++j) {
            if (isDotWord(out[j], ".end")) {
                lastAc[j] = ac;
                // Forgetting the card here keeps an .ac line from serving a control card in a
                // later stretch.
                ac = std::string::npos;
            } else if (isDotWord(out[j], ".ac")) {
                ac = j;
            }
        }
        lastAc[out.size()] = ac;
        for (size_t j = out.size(); j-- > 0;)
            nextEnd[j] = isDotWord(out[j], ".end") ? j : nextEnd[j + 1];
        std::vector<std::pair<size_t, std::string>> inserts;  // (before line, ".ac" card), per copy run
        std::vector<int> runCopies;
        size_t total = 0;
        for (const Pending& p : pending) {
            const size_t endAt = nextEnd[p.position + 1];
            const size_t acAt = lastAc[endAt];
            if (acAt == std::string::npos || acAt <= p.position)
                continue;
            // The limit holds for the sum over all control cards, not just for each one.
            total += size_t(p.copies);
            if (total > kMaxAcCopies) {
                if (error)
                    *error = "port control cards ask for more than " + std::to_string(kMaxAcCopies) +
                             " copies of the .ac card";
                return -1;
            }
            // The text is copied because the merge below has already moved out[acAt] away when it
            // reaches endAt.
            inserts.push_back({endAt, out[acAt]});
            runCopies.push_back(p.copies);
        }
        if (!inserts.empty()) {
            std::vector<std::string> merged;
            merged.reserve(out.size() + total);
            size_t k = 0;
            // Control cards are stored in deck order, so the insert positions never fall and one
            // index k serves the whole pass. j runs up to out.size() itself to catch copies due at
            // the deck's end.
            for (size_t j = 0; j <= out.size(); ++j) {
                for (; k < inserts.size() && inserts[k].first == j; ++k)
                    merged.insert(merged.end(), size_t(runCopies[k]), inserts[k].second);
                if (j < out.size())
                    merged.push_back(std::move(out[j]));
            }
            out.swap(merged);
        }
    }
    flat.swap(out);
    return rewritten;
}

} // namespace ORV
