/*
 * Scans a seekable stream for the first line that matches one of several expressions. The three
 * gScanStream forms differ only in the callback they give ScanCore, which compiles the patterns,
 * seeks, reads and decides where position ends up. The callback sees each line before position
 * moves. Without a match, as after a bad pattern or a failed seek, the result is -1 and position
 * keeps its value.
 */
#include "foundation/StreamScan.h"

#include <functional>

#include <boost/regex.hpp>

#include "foundation/RegexList.h"

namespace ORV {

namespace {

// Scans lines from position; onLine(line, matchedIndex, match) is called for every line read.
int ScanCore(std::istream& in, int64_t& position, const std::vector<std::string>& regexes, int mode,
             const std::function<void(const std::string&, int, const boost::smatch&)>& onLine)
{
    std::vector<boost::regex> res;
    if (!gCompileRegexes(regexes, res, boost::regex::perl))
        return -1;
    // An earlier scan that ran to the end leaves the stream in a failed state, in which the seek
    // would not work.
    in.clear();
    in.seekg(static_cast<std::streamoff>(position < 0 ? 0 : position));
    if (in.fail())
        return -1;
    int64_t lineStart = position < 0 ? 0 : position;
    std::string line;
    while (std::getline(in, line)) {
        // End of stream after a successful read means the line had no line feed, so none is
        // counted: in "ab\ncd" the line "cd" starts at 3 and ends at 5.
        const bool hadLineFeed = !in.eof();
        const int64_t next = lineStart + static_cast<int64_t>(line.size()) + (hadLineFeed ? 1 : 0);
        boost::smatch m;
        int hit = -1;
        // The order of the list decides which index is returned, not the place of the match in the
        // line.
        for (std::size_t k = 0; k < res.size(); ++k)
            if (boost::regex_search(line, m, res[k])) {
                hit = static_cast<int>(k);
                break;
            }
        onLine(line, hit, m);
        if (hit >= 0) {
            if (mode == -1) {
                position = lineStart;
                in.clear();
                in.seekg(static_cast<std::streamoff>(lineStart));
            } else {
                position = next;
            }
            return hit;
        }
        lineStart = next;
    }
    return -1;
}

}  // namespace

int gScanStream(std::istream& in, int64_t& position, const std::vector<std::string>& regexes,
                std::ostream* echo, int mode)
{
    return ScanCore(in, position, regexes, mode, [&](const std::string& line, int hit, const boost::smatch&) {
        if (echo && (hit < 0 || mode == 1))
            *echo << line << '\n';
    });
}

int gScanStream(std::istream& in, int64_t& position, const std::vector<std::string>& regexes,
                std::string& matched, std::ostream* echo, int mode)
{
    return ScanCore(in, position, regexes, mode, [&](const std::string& line, int hit, const boost::smatch& m) {
        if (hit >= 0)
            matched = m.str(0);
        if (echo && (hit < 0 || mode == 1))
            *echo << line << '\n';
    });
}

int gScanStream(std::istream& in, int64_t& position, const std::vector<std::string>& regexes,
                std::vector<std::string>& lines, int mode)
{
    return ScanCore(in, position, regexes, mode, [&](const std::string& line, int hit, const boost::smatch&) {
        // Lines are added behind what the vector already holds.
        if (hit < 0 || mode == 1)
            lines.push_back(line + "\n");
    });
}

}  // namespace ORV
