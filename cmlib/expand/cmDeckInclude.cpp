/*
 * Flattens a deck by putting the lines of included files in place of the include cards, and reads
 * the library files a deck names. Both entry points start a TReader, whose recursive methods share
 * a byte budget, the set of libraries already read and the caller's result. A failure is recorded
 * once in that result, and false then unwinds the recursion. While lines pass through, the first
 * one the simulator would run as a command is noted with its file and line number. The caller's
 * deck is replaced only after everything has been read.
 */
#include "cmlib/expand/cmDeckInclude.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "foundation/InputFile.h"
#include "foundation/TextLines.h"

namespace ORV {

namespace {

// Charged per line on top of its text, so that files of empty lines use up the budget too: at 32
// bytes each, 256 MB allow 8388608 of them.
constexpr size_t kLineCost = 32;
// Ends the recursion when a file includes itself, directly or through others. A file named by the
// deck has depth 1, and depth 17 fails.
constexpr int kMaxDepth = 16;

// word must be in lower case, as only s is folded. A text that ends before the word does is no
// match.
bool startsWithNoCase(const std::string& s, size_t at, const char* word)
{
    for (size_t i = 0; word[i]; ++i) {
        if (at + i >= s.size() ||
            std::tolower(static_cast<unsigned char>(s[at + i])) != word[i])
            return false;
    }
    return true;
}

size_t skipBlanks(const std::string& s, size_t i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

size_t skipWord(const std::string& s, size_t i)
{
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

// The slash is kept, so a name can be appended directly: "lib/a.inc" gives "lib/", and a bare
// "a.inc" gives "./".
std::string dirOf(const std::string& path)
{
    size_t i = path.find_last_of('/');
    return i == std::string::npos ? std::string("./") : path.substr(0, i + 1);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Cards are recognised by the prefix of their first word, after leading blanks, as the
// simulator does (".inc", ".include", ".incl" all include).
bool isIncludeCard(const std::string& line, size_t& nameAt)
{
    size_t i = skipBlanks(line, 0);
    if (!startsWithNoCase(line, i, ".inc"))
        return false;
    nameAt = skipBlanks(line, skipWord(line, i));
    return true;
}

// File name of an include card as the simulator reads it: comments are cut first ("//" and ";"
// anywhere, "$" after a blank, quotes or not), then the first word is the name, or the text
// between a leading quote and its match. Empty when no name is left or a quote is not closed.
std::string includeName(const std::string& line, size_t nameAt)
{
    // npos is the largest value, so std::min picks whichever mark is present.
    size_t cut = std::min(line.find("//", nameAt), line.find(';', nameAt));
    // Starts at 1 at the earliest because it looks at the character before. In ".inc a$b.cir $ x"
    // the first "$" follows a letter and stays in the name; the second follows a blank and starts
    // the comment.
    for (size_t k = std::max<size_t>(nameAt, 1); k < line.size() && k < cut; ++k)
        if (line[k] == '$' && std::isspace(static_cast<unsigned char>(line[k - 1])))
            cut = k;
    const std::string rest = line.substr(nameAt, cut == std::string::npos ? cut : cut - nameAt);
    const size_t at = skipBlanks(rest, 0);
    if (at >= rest.size())
        return std::string();
    // The comment is already cut, so a mark inside quotes loses the closing quote: 'a;b' leaves
    // 'a, which counts as having no name.
    if (rest[at] == '"' || rest[at] == '\'') {
        const size_t close = rest.find(rest[at], at + 1);
        return close == std::string::npos ? std::string() : rest.substr(at + 1, close - at - 1);
    }
    return rest.substr(at, skipWord(rest, at) - at);
}

// File of a ".lib <file> <section>" card as the simulator reads it; empty for a section start
// (".lib <section>") and for any other card.
std::string libraryFile(const std::string& line)
{
    size_t i = skipBlanks(line, 0);
    if (!startsWithNoCase(line, i, ".lib"))
        return std::string();
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    auto gap = [&](size_t k) {
        while (k < line.size() && (std::isspace(static_cast<unsigned char>(line[k])) || isQuote(line[k])))
            ++k;
        return k;
    };
    size_t s = gap(skipWord(line, i));
    size_t e = s;
    while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e])) && !isQuote(line[e]))
        ++e;
    // A single word after ".lib" is a section start. ".lib 'a.lib' tt" has tt left after the name
    // and gives a.lib; ".lib tt" has nothing left and gives an empty text.
    if (gap(e) >= line.size())
        return std::string();
    return line.substr(s, e - s);
}

// State of one reading run. It refers to the caller's result, which must outlive it.
struct TReader {
    explicit TReader(cmDeckInlineResult& r) : result(r) {}

    cmDeckInlineResult& result;
    // Shared by the deck and all files of the run; a file included twice is charged twice.
    size_t budget = kDeckByteLimit;
    std::set<std::string> librariesRead;

    // Keeps the first reason, which lies nearest the cause, and returns false so that callers can
    // pass the failure on in one statement.
    bool fail(const std::string& why)
    {
        if (result.ok) {
            result.ok = false;
            result.error = why;
        }
        return false;
    }

    bool charge(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines) {
            size_t cost = l.size() + kLineCost;
            // Tested before subtracting, since budget is unsigned and would wrap.
            if (cost > budget)
                return fail("deck with its include files exceeds " +
                            std::to_string(kDeckByteLimit >> 20) + " MB");
            budget -= cost;
        }
        return true;
    }

    void noteCommand(const std::string& line, const std::string& file, size_t number)
    {
        if (result.commandAt.empty() && cmIsCommandCard(line))
            result.commandAt = file + " line " + std::to_string(number);
    }

    bool resolve(const std::string& name, const std::string& dir, int depth, const char* what,
                 std::string& path)
    {
        if (depth > kMaxDepth)
            return fail(std::string(what) + " files nested too deeply: " + name);
        path = cmResolveInclude(name, dir);
        return !path.empty() || fail(std::string("cannot find ") + what + " file " + name);
    }

    bool load(const std::string& path, const char* what, std::vector<std::string>& lines)
    {
        if (!cmReadDeckLines(path, lines))
            return fail(std::string("cannot read ") + what + " file " + path);
        return charge(lines);
    }

    // The lines of one file (first = index of its first card), includes read in place.
    bool inlineLines(const std::vector<std::string>& in, size_t first, const std::string& file,
                     const std::string& dir, int depth, std::vector<std::string>& out)
    {
        for (size_t n = first; n < in.size(); ++n) {
            const std::string& line = in[n];
            noteCommand(line, file, n + 1);
            size_t nameAt = 0;
            if (!isIncludeCard(line, nameAt)) {
                out.push_back(line);
                continue;
            }
            std::string name = includeName(line, nameAt);
            if (name.empty())
                return fail("include card without a file name in " + file + " line " +
                            std::to_string(n + 1));
            std::string path;
            std::vector<std::string> lines;
            if (!resolve(name, dir, depth + 1, "include", path) || !load(path, "include", lines) ||
                !inlineLines(lines, 0, path, dirOf(path), depth + 1, out))
                return false;
        }
        return true;
    }

    // Reads the library files that the cards name (relative names against dir), with the
    // files they include and name in turn, only to look for command cards; each file once.
    bool scanLibraries(const std::vector<std::string>& cards, size_t first, const std::string& dir,
                       int depth)
    {
        for (size_t n = first; n < cards.size(); ++n) {
            std::string name = libraryFile(cards[n]);
            std::string path;
            if (name.empty())
                continue;
            // Inside a library file the card may lie in a section the deck never uses.
            if (depth > 0 && depth < kMaxDepth && cmResolveInclude(name, dir).empty())
                continue;
            if (!resolve(name, dir, depth + 1, "library", path))
                return false;
            // The real path makes a file reached through links or ".." count as the same one. It
            // is entered in the set before the file is read, so libraries that name each other do
            // not loop.
            char* real = ::realpath(path.c_str(), nullptr);
            std::string key = real ? real : path;
            std::free(real);
            if (!librariesRead.insert(key).second)
                continue;
            std::vector<std::string> lines, flat;
            if (!load(path, "library", lines) ||
                !inlineLines(lines, 0, path, dirOf(path), depth + 1, flat) ||
                !scanLibraries(flat, 0, dirOf(path), depth + 1))
                return false;
            // Nested libraries are added first: when A names B, the list holds B and then A.
            result.libraries.push_back(std::move(flat));
        }
        return true;
    }
};

} // namespace

bool cmReadDeckLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string text;
    if (!gReadInputText(path, text, nullptr, int64_t(kDeckByteLimit)))
        return false;
    std::vector<std::string> read;
    gSplitLines(text, read, false);
    if (!read.empty() && !read.back().empty() && read.back().back() == '\r')
        read.back().pop_back();
    lines.insert(lines.end(), read.begin(), read.end());
    return true;
}

std::string cmResolveInclude(const std::string& name, const std::string& dir)
{
    if (name.empty())
        return std::string();
    if (name[0] == '/')
        return exists(name) ? name : std::string();
    // substr(1) keeps the slash: with HOME set to /h, "~/m.inc" becomes "/h/m.inc". Without HOME
    // the name is not found.
    if (name.compare(0, 2, "~/") == 0) {
        const char* home = std::getenv("HOME");
        std::string path = std::string(home ? home : "") + name.substr(1);
        return home && exists(path) ? path : std::string();
    }
    // The current folder goes first, so a file there hides one of the same name beside the
    // including file. An empty dir leaves no second place to look.
    if (exists(name))
        return name;
    if (dir.empty())
        return std::string();
    std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
    return exists(path) ? path : std::string();
}

bool cmIsCommandCard(const std::string& line)
{
    // "*#" needs its own test because a line starting with "*" would otherwise pass for a comment.
    size_t i = skipBlanks(line, 0);
    return startsWithNoCase(line, i, ".control") || line.compare(i, 2, "*#") == 0;
}

cmDeckInlineResult cmInlineIncludes(std::vector<std::string>& lines, const std::string& deckDir,
                                    const std::string& deckName)
{
    cmDeckInlineResult result;
    if (lines.empty())
        return result;
    TReader reader(result);
    if (!reader.charge(lines))
        return result;
    std::string dir = deckDir.empty() ? std::string("./") : deckDir;
    // The title bypasses inlineLines, so it is neither expanded nor checked for a command.
    std::vector<std::string> flat{lines[0]};
    if (reader.inlineLines(lines, 1, deckName, dir, 0, flat))
        lines.swap(flat);
    return result;
}

cmDeckInlineResult cmScanLibraries(const std::vector<std::string>& lines)
{
    cmDeckInlineResult result;
    TReader reader(result);
    // The return value can be dropped because a failure is already in result. The empty dir limits
    // the deck's own names to the current folder.
    reader.scanLibraries(lines, 1, std::string(), 0);
    return result;
}

} // namespace ORV
