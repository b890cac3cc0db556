/*
 * Turns a deck file into a result file, either by starting an external simulator or by preparing
 * the lines and running them in the embedded one. The embedded path reads and vets the deck,
 * expands its cards, runs it under the process-wide simulator lock and writes the returned vectors
 * as a raw file. Failures come back as false with a message in error.
 */
#include "cmlib/runner/RunSpiceDeck.h"

#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/expand/cmCardTable.h"
#include "cmlib/runner/cmEmbeddedSpice.h"
#include "foundation/os/OsProcess.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/raw/TRawWriter.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace ORV {

namespace {

std::string dirOf(const std::string& path)
{
    // Keeps the separator, so "/a/b.cir" gives "/a/" and a bare "b.cir" gives "./".
    size_t i = path.find_last_of("/\\");
    return i == std::string::npos ? std::string("./") : path.substr(0, i + 1);
}

} // namespace

bool cmPrepareDeck(const std::string& deckPath, std::vector<std::string>& lines, std::string& error)
{
    lines.clear();
    if (!cmReadDeckLines(deckPath, lines) || lines.empty()) {
        error = "cannot read deck " + deckPath;
        return false;
    }
    // The simulator gets the deck with its includes read in, so that it runs exactly the lines
    // looked at here; the library files it reads itself are looked at as well.
    cmDeckInlineResult read = cmInlineIncludes(lines, dirOf(deckPath), deckPath);
    std::vector<std::vector<std::string>> libraryFiles;
    if (read.ok) {
        cmDeckInlineResult libraries = cmScanLibraries(lines);
        libraryFiles = std::move(libraries.libraries);
        // A command found in the deck itself is kept for the message; the library scan replaces
        // the result only when it failed or the deck had none.
        if (!libraries.ok || read.commandAt.empty())
            read = libraries;
    }
    if (!read.ok) {
        error = read.error;
        return false;
    }
    // Commands are looked for after the includes are read in and before expansion, so one hidden
    // in an included file is refused as well.
    if (!read.commandAt.empty()) {
        error = "simulator commands refused (a .control block or a *# line) in " + read.commandAt +
                ": the embedded simulator runs circuit cards only";
        return false;
    }
    // Only the presence of the variable counts, so setting it to "0" also turns expansion off.
    if (!std::getenv("NG_NO_CM_EXPAND_PORT") && cmExpandCards(lines, &error) < 0)
        return false;
    // The library files too: the simulator reads their cards with the same parser.
    return cmCheckCardTables(lines, error, libraryFiles);
}

int cmCountAnalyses(const std::vector<std::string>& lines)
{
    static const char* const kCards[] = {".ac", ".dc", ".op", ".tran", ".noise", ".tf",
                                         ".pz", ".sens", ".disto", ".pss", ".sp"};
    int count = 0;
    for (const std::string& line : lines) {
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos || line[a] != '.')
            continue;
        // The whole first word is compared, so ".OP" counts while ".options" does not. An opening
        // parenthesis ends the word too, and repeated cards count once each.
        size_t b = line.find_first_of(" \t(", a);
        std::string card = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
        for (char& c : card)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const char* k : kCards)
            if (card == k)
                ++count;
    }
    return count;
}

namespace {

bool runEmbedded(const std::string& deckPath, const std::string& resultPath, std::string& error)
{
    std::vector<std::string> lines;
    if (!cmPrepareDeck(deckPath, lines, error))
        return false;
    std::vector<double> time, vout;
    {
        // The lock covers only the simulator's run; preparing the deck and writing the result work
        // on local data and need not hold up other users.
        const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
        if (!cmEmbeddedSpice::Instance().RunDeck(lines, time, vout, error))
            return false;
    }
    TWfmMemory wave;
    wave.SetAxis(time.data(), int(time.size()));
    wave.AddColumn(vout.data(), "vout");
    TRawWriter writer;
    bool ok = writer.Write(&wave, resultPath);
    wave.SetAxis(nullptr, 0);
    if (!ok)
        error = "cannot write result " + resultPath;
    return ok;
}

} // namespace

int cmRunProgram(const std::string& program, const std::vector<std::string>& args)
{
    const int status = os::RunProgram(program, args);
    // A program that exits with 3 gives 3, while one ended by a signal has no exit status and
    // gives -1, as does a failed start.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RunSpiceDeck(const std::string& simulator, const std::string& deckPath,
                  const std::string& resultPath, bool hspice, std::string& error)
{
    if (simulator.empty())
        return runEmbedded(deckPath, resultPath, error);
    // The first argument is the program itself, as argv[0] requires.
    std::vector<std::string> args{simulator};
    if (hspice) {
        args.push_back(deckPath);
    } else {
        args.insert(args.end(), {"-b", "-n", "-r", resultPath, deckPath});
    }
    int status = cmRunProgram(simulator, args);
    if (status < 0) {
        error = "cannot start " + simulator;
        return false;
    }
    if (status != 0) {
        error = simulator + " exited with status " + std::to_string(status);
        return false;
    }
    return true;
}

} // namespace ORV
