// The simulator embedded in the library: libngspice opened at the first in-process deck, driven
// synchronously on the caller's thread with fixed command texts only, and loaded afresh when it
// has exited (its controlled exit leaves it unusable).
//
// Copies of this library loaded under other file names share the process's one simulator
// library; they keep what they know of it in the process's record (cmProcessRecord.h): the loads
// of the simulator library in this process, the handles the copies hold on the current load, its
// state (loaded, initialised with code models registered, exited), the circuits loaded and the
// one whose continuing run (cmSpiceStream) is in progress.
#pragma once

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <mutex>
#include <string>
#include <vector>

namespace ORV {

class cmEmbeddedSpice {
public:
    static cmEmbeddedSpice& Instance();

    // A handle on the process's simulator library (opened when no copy has it); false when it is
    // not available or has exited.
    bool Load(std::string& error);
    // Load, ngSpice_Init (controlled-exit callback, no output) and registration of this
    // library's code models ("codemodel" on the library's own file), unless a copy of the
    // library did so on the current load. A simulator that has exited is unloaded and loaded
    // afresh first. False when the simulator is unavailable.
    bool Start(std::string& error);
    // True when the process's simulator is initialised and has not exited.
    bool Started() const;
    // True when the process's simulator has exited and was not loaded afresh yet.
    bool Dead() const;
    // Loads of the simulator library in this process (0 before the first).
    long Generation() const;

    // Loads the deck lines (title first, ".end" last), runs it, computes the differential output
    // "vout" = v(outp) - v(outn) and copies out the time scale and vout. The circuit is removed
    // afterwards. False, with the reason, when any step fails or a device reported a fatal error.
    // The lines come from cmPrepareDeck, which refuses cards too long for the simulator's table.
    bool RunDeck(const std::vector<std::string>& lines, std::vector<double>& time,
                 std::vector<double>& vout, std::string& error);

    // Writes every plot of the run in progress, in the order the analyses ran, into one binary
    // raw file at path (replaced whole); false, with the reason, when it cannot.
    bool WritePlots(const std::string& path, std::string& error);

    // The underlying library's entry points (null unless Load succeeded).
    void* Symbol(const char* name);

    // Called by the simulator where a stand-alone simulator would end its process.
    void MarkDead(int status);

    // Before a circuit is loaded: removes the circuit of a continuing run that is still the
    // current one, and counts the new circuit (continuing: it starts a continuing run). Returns
    // the new circuit's number.
    long NoteCircuit(bool continuing);
    // True while the circuit's continuing run is in progress and its circuit is the current one.
    bool RunInProgress(long circuit) const;
    // Removes the circuit of a continuing run that is still in progress.
    void EndRun(long circuit);
    // Counts a circuit loaded or run through the forwarded interface by someone else.
    void ForeignCircuit();

    // A fixed command text (no outside text) for the simulator; false when it failed or the
    // simulator exited.
    bool Command(const char* fixedCommand);

private:
    cmEmbeddedSpice() = default;
    void Cleanup();
    bool Restart(std::string& error);

    void* mLib = nullptr;  // this copy's handle, valid while mGeneration is the current one
    long mGeneration = 0;
    int mExitStatus = 0;
};

// The simulator holds one circuit and one run per process, and no part of it is thread-safe:
// every use of it (the SPICE stage's runs, decks, the forwarded interface) holds this lock, one
// per process for all copies of the library. Recursive: the simulator's callbacks run on the
// thread that holds it.
std::recursive_mutex& cmSimulatorLock();

// For the length of one of the SPICE stage's calls into the simulator (under its lock): device
// reports are not printed (the embedded simulator runs without an output channel; the stage
// carries a fatal report in its message), and the simulator reads and writes numbers in the "C"
// locale on this thread whatever locale the host set. Both come back as they were at the end.
class cmStageCall {
public:
    cmStageCall();
    ~cmStageCall();
    cmStageCall(const cmStageCall&) = delete;
    cmStageCall& operator=(const cmStageCall&) = delete;

private:
    bool mQuiet;
    TClassicLocale mNumbers;
};

// Path of the file this library was loaded from (empty when it is not a shared library).
std::string cmOwnLibraryPath();

// True for an absolute path of characters the simulator's command line takes unquoted.
bool cmSafeCommandPath(const std::string& path);

// A new empty file "<prefix>-XXXXXX" under $TMPDIR (or /tmp when that path is not one the
// simulator's command line takes); empty when it cannot be made.
std::string cmPrivateFile(const std::string& prefix);

} // namespace ORV
