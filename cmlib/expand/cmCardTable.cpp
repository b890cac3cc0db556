/*
 * Refuses decks whose code-model cards would need more entries than the simulator's card table
 * holds. The check joins continuation lines, gathers the types from the model cards of the deck
 * and its libraries, then splits the instance cards into tokens and derives an entry count from
 * them. The count rests on imitating the simulator's reading, so a change in how tokens are split
 * or connections are told apart shifts what is refused. Nothing is kept between calls, and the
 * deck is only read.
 */
#include "cmlib/expand/cmCardTable.h"

#include "cmlib/core/cmDevice.h"

#include <cctype>
#include <map>

namespace ORV {

namespace {

// The cast is needed because std::isspace is undefined for negative values, which a plain char can
// hold.
bool skipped(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '=' || c == '(' || c == ')' || c == ','; }
bool single(char c) { return c == '<' || c == '>' || c == '[' || c == ']' || c == '~' || c == '%'; }

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The card's tokens as the parser reads them: blanks, '=', '(', ')' and ',' separate; '<', '>',
// '[', ']', '~' and '%' are tokens of their own; a quoted text is one token without its quotes.
std::vector<std::string> cardTokens(const std::string& card)
{
    std::vector<std::string> tokens;
    size_t i = 0, n = card.size();
    while (true) {
        while (i < n && skipped(card[i]))
            ++i;
        if (i >= n)
            return tokens;
        if (single(card[i])) {
            tokens.push_back(card.substr(i++, 1));
        } else if (card[i] == '"') {
            // A quote opens a text only at the start of a token; inside a word it is an ordinary
            // character. Without a closing quote the text runs to the end of the card.
            size_t end = card.find('"', i + 1);
            if (end == std::string::npos)
                end = n;
            tokens.push_back(card.substr(i + 1, end - i - 1));
            i = end < n ? end + 1 : n;
        } else {
            size_t b = i;
            while (i < n && !skipped(card[i]) && !single(card[i]))
                ++i;
            tokens.push_back(card.substr(b, i - b));
        }
    }
}

bool differential(const std::string& type)
{
    return type == "vd" || type == "id" || type == "gd" || type == "hd";
}

bool differential(Mif_Port_Type_t t)
{
    return t == MIF_DIFF_VOLTAGE || t == MIF_DIFF_CURRENT || t == MIF_DIFF_CONDUCTANCE ||
           t == MIF_DIFF_RESISTANCE;
}

// Expects type in lower case, since only the table's names are folded here. A null result makes
// defaultTyped take connections as single-ended unless the card gives a type.
const IFdevice* ownDevice(const std::string& type)
{
    SPICEdev** table = cmDeviceTable();
    for (int k = 0; k < cmDeviceCount(); ++k)
        if (table[k] && table[k]->DEVpublic.name && lower(table[k]->DEVpublic.name) == type)
            return &table[k]->DEVpublic;
    return nullptr;
}

// Connections the parser gives the default port type (and a copy of its name): those not
// opened by "%". tokens[1 .. last-1] are the connections, tokens.back() the model.
int defaultTyped(const std::vector<std::string>& tokens, const IFdevice* dev)
{
    // Example without a device: "a1 %vd(1 2) 3 m" gives the tokens a1 % vd 1 2 3 m. The first
    // connection is typed and takes two nodes, the second takes node 3, so conn is 2, typed is 1
    // and the result is 1.
    int conn = 0, typed = 0;
    const size_t end = tokens.size() - 1;
    for (size_t i = 1; i < end; ++conn) {
        bool diff = dev && conn < dev->num_conn && differential(dev->conn[conn].default_port_type);
        if (tokens[i] == "%") {
            ++typed;
            diff = i + 1 < end && differential(lower(tokens[i + 1]));
            i += 2;
        }
        if (i >= end)
            break;
        // A bracketed list is one connection however many nodes it holds.
        if (tokens[i] == "[") {
            while (i < end && tokens[i] != "]")
                ++i;
            ++i;
            continue;
        }
        if (lower(tokens[i]) == "null") {
            ++i;
            continue;
        }
        if (tokens[i] == "~")
            ++i;
        i += diff ? 2 : 1;
    }
    // A known device fixes the number of connections, even when the card lists fewer.
    if (dev)
        conn = dev->num_conn;
    // typed can exceed conn: a "%" at the end of the connections is counted as typed, but the loop
    // ends before its connection is.
    return conn > typed ? conn - typed : 0;
}

// Cards as the simulator joins them: "+" lines continue the card before; comment and blank
// lines drop out.
std::vector<std::string> joinCards(const std::vector<std::string>& lines, size_t first)
{
    std::vector<std::string> cards;
    for (size_t k = first; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos || line[a] == '*')
            continue;
        // A comment between a card and its "+" line does not part them, and a "+" line with no
        // card before it becomes a card itself. Leading blanks are cut, so no card is empty and
        // its first character tells its kind.
        if (line[a] == '+' && !cards.empty())
            cards.back() += " " + line.substr(a + 1);
        else
            cards.push_back(line.substr(a));
    }
    return cards;
}

} // namespace

int cmCardTableEntries(const std::string& card, const std::string& modelType)
{
    const std::vector<std::string> tokens = cardTokens(card);
    // defaultTyped subtracts one from the token count, which would wrap around for an empty card.
    if (tokens.size() < 2)
        return int(2 * tokens.size());
    return int(2 * tokens.size()) + defaultTyped(tokens, ownDevice(lower(modelType)));
}

std::vector<cmLongCard> cmLongCards(const std::vector<std::string>& lines,
                                    const std::vector<std::vector<std::string>>& libraries)
{
    std::vector<std::vector<std::string>> files{joinCards(lines, 1)};
    for (const std::vector<std::string>& library : libraries)
        files.push_back(joinCards(library, 0));
    // The types are gathered before any instance is counted, because a model may stand after its
    // instance or in another file. Of two models with one name the later one counts.
    std::map<std::string, std::string> modelTypes;
    for (const std::vector<std::string>& cards : files)
        for (const std::string& card : cards) {
            if (card.size() < 6 || lower(card.substr(0, 6)) != ".model")
                continue;
            std::vector<std::string> t = cardTokens(card);
            if (t.size() >= 3)
                modelTypes[lower(t[1])] = lower(t[2]);
        }
    std::vector<cmLongCard> found;
    for (const std::vector<std::string>& cards : files)
        for (const std::string& card : cards) {
            if (card[0] != 'a' && card[0] != 'A')
                continue;
            std::vector<std::string> t = cardTokens(card);
            // The last token names the model; t is not empty, since the card starts with "a".
            auto type = modelTypes.find(lower(t.back()));
            const int entries = cmCardTableEntries(card, type == modelTypes.end() ? "" : type->second);
            // Exactly 512 entries still fit: a card of 250 tokens starts from 500, so 12 untyped
            // connections pass and 13 do not.
            if (entries > kCardTableEntries)
                found.push_back({t[0], entries});
        }
    return found;
}

std::string cmLongCardText(const cmLongCard& card)
{
    return "code-model card " + card.instance + " takes " + std::to_string(card.entries) +
           " entries of the simulator's card table of " + std::to_string(kCardTableEntries) +
           " and would overrun it";
}

bool cmCheckCardTables(const std::vector<std::string>& lines, std::string& error,
                       const std::vector<std::vector<std::string>>& libraries)
{
    std::vector<cmLongCard> found = cmLongCards(lines, libraries);
    if (found.empty())
        return true;
    error = cmLongCardText(found.front()) + ": the deck is refused";
    return false;
}

} // namespace ORV
