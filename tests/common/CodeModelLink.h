// A code-model library as the ngspice program must be told to load it. Its "codemodel" command
// splits the line at a blank and takes no quoted path, and deck lines reach it lower-cased: the
// library is linked into the run folder under a lower-case name without blanks, and named
// relative to that folder (the program must start there). The checkout's own path may then hold
// blanks and capitals.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace orvtest {

// Links library into folder as a lower-case name without blanks (replacing an earlier link of
// that name) and returns "./<name>", the path relative to folder.
inline std::string LinkCodeModel(const std::string& folder, const std::string& library)
{
    std::string name = library.substr(library.find_last_of('/') + 1);
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = std::isalnum(u) || c == '.' || c == '_' || c == '-' ? char(std::tolower(u)) : '_';
    }
    const std::string link = folder + "/" + name;
    std::remove(link.c_str());
    if (::symlink(library.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + library + " as " + link);
    return "./" + name;
}

// The "codemodel" line, newline included, of a ".spiceinit" or a deck's control section for a
// program started in folder.
inline std::string CodeModelLine(const std::string& folder, const std::string& library)
{
    return "codemodel " + LinkCodeModel(folder, library) + "\n";
}

// A shell's single-quoted form of a word (a path with blanks or quotes stays one word).
inline std::string ShellQuote(const std::string& word)
{
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace orvtest
