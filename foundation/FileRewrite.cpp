/*
 * Reads a whole text file into lines, then searches them for names set in a template or rewrites
 * them by substitution or regular expressions. The template is cut once into the text before and
 * after its placeholder, and each name is put between the two to form the text searched for. Both
 * rewriting functions finish reading before they open the destination, so source and destination
 * may be the same file.
 */
#include "foundation/FileRewrite.h"

#include <exception>
#include <fstream>
#include <map>
#include <utility>

#include <boost/regex.hpp>

#include "foundation/InputFile.h"
#include "foundation/TextLines.h"

namespace ORV {

namespace {

// The texts before the first and after the last placeholder of a template; false when it has
// none.
bool SplitTemplate(const std::string& nameTemplate, const std::string& placeholder,
                   std::string& before, std::string& after)
{
    // An empty placeholder would be found at position 0 of every template.
    if (placeholder.empty())
        return false;
    const std::size_t first = nameTemplate.find(placeholder);
    if (first == std::string::npos)
        return false;
    // What lies between the first and the last placeholder is dropped: "a@b@c" with "@" gives "a"
    // and "c".
    const std::size_t last = nameTemplate.rfind(placeholder);
    before = nameTemplate.substr(0, first);
    after = nameTemplate.substr(last + placeholder.size());
    return true;
}

}  // namespace

int gFindNamesInFile(const std::string& path, const std::vector<std::string>& names,
                     std::vector<std::string>& found, const std::string& nameTemplate,
                     const std::string& placeholder)
{
    found.clear();
    std::string before, after;
    if (!SplitTemplate(nameTemplate, placeholder, before, after))
        return 0;
    std::vector<std::string> lines;
    gReadLines(path, lines, false);
    for (const std::string& name : names) {
        const std::string probe = before + name + after;
        for (const std::string& line : lines)
            if (line.find(probe) != std::string::npos) {
                found.push_back(name);
                // One matching line is enough, so a name is reported once however many lines hold
                // it.
                break;
            }
    }
    return static_cast<int>(found.size());
}

bool gSubstituteNames(const std::string& source, const std::string& destination,
                      const std::vector<std::string>& oldNames, const std::vector<std::string>& newNames,
                      const std::string& nameTemplate, const std::string& placeholder)
{
    std::string before, after;
    if (oldNames.size() != newNames.size() || !SplitTemplate(nameTemplate, placeholder, before, after))
        return false;
    std::vector<std::string> lines;
    if (gReadLines(source, lines, false) == 0)
        return false;
    int replaced = 0;
    for (std::string& line : lines)
        for (std::size_t k = 0; k < oldNames.size(); ++k) {
            // The probe includes the template's own text, and all of it is replaced: with template
            // "<@>", old name "x" and new name "y", "<x>" becomes "y".
            const std::string probe = before + oldNames[k] + after;
            std::size_t pos = line.find(probe);
            while (pos != std::string::npos) {
                line.replace(pos, probe.size(), newNames[k]);
                ++replaced;
                // The search goes on behind the inserted text; a new name that contains the probe
                // would otherwise be replaced without end.
                pos = line.find(probe, pos + newNames[k].size());
            }
        }
    if (replaced == 0)
        return false;
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    for (const std::string& line : lines)
        out << line << '\n';
    return !out.fail();
}

bool gRewriteFileByPatterns(const std::string& source, const std::string& destination,
                            const std::vector<std::string>& patterns,
                            const std::vector<std::string>& replacements, bool firstOnly)
{
    std::string text;
    if (patterns.size() != replacements.size() || !gReadInputFile(source, text))
        return false;
    std::vector<std::string> lines;
    gSplitLines(text, lines, false, false);
    // The map orders the pairs by pattern text, not by list position, and of equal patterns keeps
    // the first one's replacement.
    std::map<std::string, std::string> pairs;
    for (std::size_t i = 0; i < patterns.size(); ++i)
        pairs.insert({patterns[i], replacements[i]});
    std::vector<std::pair<boost::regex, std::string>> compiled;
    // Patterns are compiled before the destination is opened, so a bad one leaves that file
    // untouched.
    try {
        for (const auto& p : pairs)
            compiled.emplace_back(boost::regex(p.first, boost::regex::perl | boost::regex::icase), p.second);
    } catch (const std::exception&) {
        return false;
    }
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    for (std::string& line : lines) {
        for (const auto& pr : compiled) {
            boost::smatch m;
            if (!boost::regex_search(line, m, pr.first))
                continue;
            std::string format = pr.second;
            const std::size_t at = format.find('@');
            if (at != std::string::npos)
                format = format.substr(0, at) + m.str(0) + format.substr(at + 1);
            // Every match in the line gets the text built from the first one: pattern "a." with
            // format "[@]" turns "ab ac" into "[ab] [ab]".
            line = boost::regex_replace(line, pr.first, format);
            // firstOnly ends the work on this line after the first pattern that matches; otherwise
            // later patterns see the line as already rewritten.
            if (firstOnly)
                break;
        }
        out << line << '\n';
    }
    return !out.fail();
}

}  // namespace ORV
