// The simulator embedded in the library: libngspice opened at the first in-process deck, driven
// synchronously on the caller's thread with fixed command texts only.
#pragma once

#include <string>
#include <vector>

namespace ORV {

struct cmVector {
    std::string name;
    std::vector<double> values;
};

class cmEmbeddedSpice {
public:
    static cmEmbeddedSpice& Instance();

    // Opens the shared simulator library (once); false when it is not available.
    bool Load(std::string& error);
    // Load, ngSpice_Init once (controlled-exit callback, no output) and registration of this
    // library's code models ("codemodel" on the library's own file). False when the simulator is
    // unavailable or dead.
    bool Start(std::string& error);
    bool Started() const { return mStarted; }
    bool Dead() const { return mDead; }

    // Loads the deck lines (title first, ".end" last), runs it, computes the differential output
    // "vout" = v(outp) - v(outn) and copies out the time scale and vout. The circuit is removed
    // afterwards. False, with the reason, when any step fails or a device reported a fatal error.
    bool RunDeck(const std::vector<std::string>& lines, std::vector<double>& time,
                 std::vector<double>& vout, std::string& error);

    // The underlying library's entry points (null until Load succeeded).
    void* Symbol(const char* name);

    // Called by the simulator where a stand-alone simulator would end its process.
    void MarkDead(int status);

private:
    cmEmbeddedSpice() = default;
    bool Command(const char* fixedCommand);
    void Cleanup();

    void* mLib = nullptr;
    bool mStarted = false;
    bool mDead = false;
    int mExitStatus = 0;
};

// Path of the file this library was loaded from (empty when it is not a shared library).
std::string cmOwnLibraryPath();

} // namespace ORV
