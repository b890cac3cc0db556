/*
 * Finds the version of an IBIS file, runs the parser over its text and collects what the parser
 * reports. Check and CheckVersion1 both go through CheckFile and CheckText, which clear the state
 * of the previous check, hand this object to ibsParseText as the receiver of messages and keep the
 * parse only if asked. Message feeds the counters and the fault list that Summary and the
 * accessors read. The parse lives until the next check, Release or PrintSummary, so pointers into
 * it must not be kept longer.
 */
#include "cmlib/ibis/kit/TIbsChecker.h"

#include "cmlib/ibis/kit/parse/ibsParser.h"
#include "cmlib/ibis/kit/parse/ibsLexer.h"
#include "foundation/InputFile.h"

#include <cctype>
#include <exception>

namespace ORV {

namespace {

// A regular file only (never waits on a FIFO), without a leading byte-order mark.
bool readWhole(const std::string& path, std::string& text) { return gReadInputText(path, text); }

// The major digit of a version text such as "3.2" (1..5), else 0.
int majorOf(const std::string& v)
{
    if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])))
        return 0;
    // Only a lone digit or a digit before a point counts: "3" and "3.2" give 3, "10.0" and "32"
    // give 0.
    if (v.size() > 1 && v[1] != '.')
        return 0;
    const int major = v[0] - '0';
    return (major >= 1 && major <= 5) ? major : 0;
}

} // namespace

const TIbsTriple* TIbsModel::ModelSpec(const std::string& name) const
{
    // The first entry in file order wins when a name is repeated. The pointer returned points into
    // modelSpec.
    for (const TIbsNamedTriple& n : modelSpec) {
        if (n.name.size() != name.size())
            continue;
        bool eq = true;
        // The casts matter: tolower is undefined for negative values, which a plain char above 127
        // can have.
        for (size_t i = 0; i < name.size() && eq; ++i)
            eq = std::tolower(static_cast<unsigned char>(n.name[i])) ==
                 std::tolower(static_cast<unsigned char>(name[i]));
        if (eq)
            return &n.value;
    }
    return nullptr;
}

TIbsChecker::~TIbsChecker() = default;

TIbsVersion TIbsChecker::DetectVersionText(const std::string& text)
{
    TIbsVersion v;
    v.opened = true;
    // DetectVersion passes text whose mark is already removed; this serves callers that bring
    // their own text.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counts blank and comment lines too, so lines is the number of the line where the search
        // ended, or the total when no keyword was found.
        ++v.lines;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] != '[')
            continue;
        const size_t close = line.find(']', first);
        // The first line that opens with a bracket decides. If it is another keyword or lacks the
        // closing bracket, major stays 0 and later lines are not searched.
        if (close == std::string::npos || ibsNormalKeyword(line.substr(first + 1, close - first - 1)) != "ibis ver")
            return v;  // the first keyword is not [IBIS Ver]
        std::string rest = line.substr(close + 1);
        // A bar starts a comment in IBIS. For "[IBIS Ver] 3.2 | draft" the rest is cut to " 3.2 ",
        // the token is "3.2" and major becomes 3.
        const size_t bar = rest.find('|');
        if (bar != std::string::npos)
            rest.resize(bar);
        const size_t a = rest.find_first_not_of(" \t\r");
        if (a != std::string::npos) {
            const size_t b = rest.find_first_of(" \t\r", a);
            v.major = majorOf(rest.substr(a, b == std::string::npos ? std::string::npos : b - a));
        }
        return v;
    }
    return v;
}

TIbsVersion TIbsChecker::DetectVersion(const std::string& path)
{
    std::string text;
    // The default result has opened false, which tells a file that could not be read from one
    // without a version.
    if (!readWhole(path, text))
        return TIbsVersion();
    return DetectVersionText(text);
}

void TIbsChecker::ResetCounters()
{
    mBugs = mErrors = mWarnings = mCautions = 0;
    mFirstFault.clear();
    mFaults.clear();
}

void TIbsChecker::Message(TSeverity severity, const std::string& file, unsigned long line,
                          const std::string& text, const TIbsOwner& owner)
{
    // Indexed by the severity value, so the names must stay in the order of the TSeverity
    // enumerators.
    static const char* kNames[] = {"BUG", "ERROR", "WARNING", "CAUTION"};
    switch (severity) {
    case BUG: ++mBugs; break;
    case ERROR: ++mErrors; break;
    case WARNING: ++mWarnings; break;
    case CAUTION: ++mCautions; break;
    }
    const std::string written =
        std::string(kNames[severity]) + " (" + file + ", line " + std::to_string(line) + ") - " + text;
    if (severity == BUG || severity == ERROR) {
        if (mFirstFault.empty())
            mFirstFault = written;
        // Only bugs and errors become faults; warnings and cautions are just counted and written.
        // The stored text is the full line, ready to show to a user.
        mFaults.push_back({line, written, owner});
    }
    if (mStream)
        std::fprintf(mStream, "%s\n", written.c_str());
}

void TIbsChecker::CheckText(const std::string& name, const std::string& text, bool keepParse)
{
    ResetCounters();
    // Cleared before parsing, so a parse that throws leaves no current parse, not the one of the
    // file before.
    mCurrent.reset();
    std::unique_ptr<TIbsFile> file(new TIbsFile);
    file->path = name;
    try {
        ibsParseText(*this, name, text, *file);
    } catch (const std::exception& e) {
        Message(BUG, name, 0, std::string("checker stopped: ") + e.what());
        return;
    }
    if (keepParse)
        mCurrent = std::move(file);
}

bool TIbsChecker::CheckFile(const std::string& path, bool keepParse)
{
    std::string text;
    // CheckText resets as well, but is not reached when reading fails. Without this, the faults of
    // the previous file would remain.
    ResetCounters();
    mCurrent.reset();
    if (!readWhole(path, text))
        return false;
    CheckText(path, text, keepParse);
    return true;
}

bool TIbsChecker::CheckVersion1(const std::string& path) { return CheckFile(path, false); }

bool TIbsChecker::Check(const std::string& path) { return CheckFile(path, true); }

std::string TIbsChecker::Summary() const
{
    std::string s;
    char buf[64];
    // The bug count is printed even when zero if there are errors or warnings, as it carries the
    // blank line that opens the block. Two errors alone give "Bugs    : 0" and "Errors  : 2".
    if (mBugs || mErrors || mWarnings) {
        std::snprintf(buf, sizeof buf, "\nBugs    : %ld\n", mBugs);
        s += buf;
    }
    if (mErrors) {
        std::snprintf(buf, sizeof buf, "Errors  : %ld\n", mErrors);
        s += buf;
    }
    if (mWarnings) {
        std::snprintf(buf, sizeof buf, "Warnings: %ld\n", mWarnings);
        s += buf;
    }
    if (mCautions) {
        std::snprintf(buf, sizeof buf, "Cautions: %ld\n", mCautions);
        s += buf;
    }
    // Warnings and cautions do not fail a file.
    s += (mBugs || mErrors) ? "\nFile Failed\n" : "\nFile Passed\n";
    return s;
}

void TIbsChecker::PrintSummary(FILE* out)
{
    FILE* to = out ? out : mStream;
    if (to)
        std::fputs(Summary().c_str(), to);
    // Released even when there was no stream to write to. Counters and faults stay readable.
    mCurrent.reset();
}

} // namespace ORV
