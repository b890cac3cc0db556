/*
 * Turns an input path and a kind text into a solved model and keeps the cause of the last failure
 * for later questions. fsvrSolveFileOutcome holds the process-wide lock, has the console text
 * copied into a local string, opens the input once, and then either finds the model file up to
 * date or runs a TORVFSvr on the input. A caught exception is printed through fsvrCaughtText, so
 * its text lands in the same copy. After a failure failureOf condenses the copy into gLastFailure,
 * which fsvrLastFailure hands out under the same lock.
 */
#include "fsvr/driver/FSvrEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/FileUtil.h"
#include "foundation/StrUtil.h"
#include "foundation/TException.h"
#include "foundation/TextLines.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecords.h"
#include "fsvr/driver/FSvrInputFile.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/input/FSvrInput.h"

namespace ORV {

std::string fsvrModelPath(const std::string& input, bool rlgc)
{
    const char* extension = rlgc ? ".rlc" : ".tab";
    const std::size_t separator = input.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = input.find_last_of('.');
    // The dot must lie behind the first character of the last component: "a/net.fsv" becomes
    // "a/net.rlc", but "a.b/net" has its dot in the folder and becomes "a.b/net.rlc", and ".fsv"
    // becomes ".fsv.rlc".
    if (dot != std::string::npos && dot > nameStart) return input.substr(0, dot) + extension;
    return input + extension;
}

bool fsvrIsStackupPath(const std::string& path)
{
    static const std::string kExtension = ".fsv";
    // The length test comes first: for a shorter path the subtraction would wrap round and compare
    // would throw. Case counts, so "x.FSV" is no stack-up.
    return path.size() >= kExtension.size() &&
           path.compare(path.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

bool fsvrKindIsRlgc(const char* kind)
{
    std::string text = kind ? kind : "";
    return strToUpper(text).find("RLC") != std::string::npos;
}

std::string fsvrCaughtText(const TCaught& caught)
{
    switch (caught.kind) {
    case TCaught::TEXT:
        return "Input error: \"" + caught.text + "\" does not read as a number";
    case TCaught::ORV_EXCEPTION:
        return caught.text.empty() ? "unknown error" : caught.text;
    case TCaught::NO_MEMORY:
        return "ERROR: ORV Solve API: Cannot allocate memory";
    case TCaught::STANDARD:
        if (dynamic_cast<const FSvrInputError*>(caught.standard))
            return "Input error: " + caught.text;
        return caught.text;
    default:
        return "unknown error";
    }
}

std::string fsvrCurrentExceptionText()
{
    std::string text;
    // The bare throw raises the exception being handled once more, inside the guard, which sorts
    // it into a TCaught. Without an exception in flight it would end the program.
    gGuarded([] { throw; }, nullptr, [&text](const TCaught& caught) { text = fsvrCaughtText(caught); });
    return text;
}

namespace {

// The solver's state is process-wide: solves come one at a time, whichever thread asks.
std::recursive_mutex gSolves;
// Guarded by gSolves and set anew at the end of each solve call.
std::string gLastFailure;

// The diagnostic lines of a failed solve's console text: the banner, the "solving" head and the
// closing "FAILED." left out, each line trimmed, joined by "; " without its closing full stop.
// Of several "Error: " lines the last, which says what the ones before met (the layer or conductor
// that took the mesh's points), comes first: a report cut short keeps it.
std::string failureOf(const std::string& transcript)
{
    std::vector<std::string> lines, kept;
    gSplitLines(transcript, lines, false);
    std::size_t lastError = 0, errors = 0;
    for (std::string line : lines) {
        strTrim(line);
        if (line.rfind("Orvane Quandor solving: ", 0) == 0) {
            // What follows the dots on the head's own line is kept: "Orvane Quandor solving:
            // a.tab...FAILED." leaves "FAILED.", which the next test empties, so the line is
            // dropped.
            const std::size_t dots = line.find("...");
            line = dots == std::string::npos ? std::string() : line.substr(dots + 3);
        }
        if (line.size() >= 7 && line.compare(line.size() - 7, 7, "FAILED.") == 0) line.erase(line.size() - 7);
        strTrim(line);
        if (line.empty() || line.find_first_not_of('*') == std::string::npos) continue;
        if (line.rfind("Error: ", 0) == 0) {
            lastError = kept.size();
            ++errors;
        }
        kept.push_back(line);
    }
    // Moves that one line to the front and keeps the order of the others: A, Error 1, B, Error 2
    // becomes Error 2, A, Error 1, B.
    if (errors > 1) std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(lastError),
                                kept.begin() + static_cast<std::ptrdiff_t>(lastError) + 1);
    std::string cause;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        std::string line = kept[k];
        // Kept lines are never empty, so back() is valid. The last line keeps its full stop: "a."
        // and "b." give "a; b.".
        if (k + 1 < kept.size() && line.back() == '.') line.pop_back();
        cause += (cause.empty() ? "" : "; ") + line;
    }
    return cause;
}

}  // namespace

std::string fsvrLastFailure()
{
    const std::lock_guard<std::recursive_mutex> lock(gSolves);
    return gLastFailure;
}

char* fsvrSolveFileOutcome(const char* path, const char* kind, const char* modelName,
                           int32_t write, FSvrOutcome* outcome)
{
    const std::lock_guard<std::recursive_mutex> lock(gSolves);
    // The solve's console text, for the cause of a failure.
    std::string transcript;
    // Ends the copying on every way out. Declared after transcript, it is destroyed first, so no
    // message is copied into a string that is gone.
    struct Copy {
        explicit Copy(std::string* s) { fsvrSetMessageCopy(s); }
        ~Copy() { fsvrSetMessageCopy(nullptr); }
    } copy(&transcript);
    FSvrOutcome result = FSvrOutcome::Failed;
    char* text = nullptr;
    gGuarded([&] {
        if (path && *path) {
            const bool rlgc = fsvrKindIsRlgc(kind);
            // The input is opened once: the model beside it is compared with the open file's
            // time, and the solve reads its bytes once.
            TFSvrInputFile input(path);
            const std::string output = fsvrModelPath(input.Path(), rlgc);
            // Without the write flag a newer model file does not matter, since the caller wants
            // the text.
            if (write && gFileExists(output) && input.OlderThan(output)) {
                result = FSvrOutcome::UpToDate;
            } else {
                TORVFSvr driver;
                driver.SetInputCheck(true);
                std::string model;
                if (driver.SolveFile(input, rlgc ? FSVR_FORM_RLGC : FSVR_FORM_TABLE, modelName,
                                     write ? output : std::string(), model)) {
                    if (!write) {
                        // The extra byte holds the terminating null. A failed allocation is thrown
                        // so that the handler below reports it.
                        text = static_cast<char*>(std::malloc(model.size() + 1));
                        if (!text) throw std::bad_alloc();
                        std::memcpy(text, model.c_str(), model.size() + 1);
                    }
                    result = FSvrOutcome::Solved;
                }
            }
        } else {
            fsvrMessage("Field solver: no input path\nFAILED.\n");
        }
    }, nullptr, [&](const TCaught& caught) {
        // Printed while the copy is still on, so failureOf finds the message.
        fsvrMessage("%s\nFAILED.\n", fsvrCaughtText(caught).c_str());
        std::free(text);
        text = nullptr;
        result = FSvrOutcome::Failed;
    });
    fsvrSetMessageCopy(nullptr);
    // Condensing the text can itself run out of memory; the outcome then stands with an empty
    // cause.
    try {
        gLastFailure = result == FSvrOutcome::Failed ? failureOf(transcript) : std::string();
    } catch (...) {
        gLastFailure.clear();
    }
    if (outcome) *outcome = result;
    return text;
}

char* fsvrSolveFile(const char* path, const char* kind, const char* modelName, int32_t write)
{
    return fsvrSolveFileOutcome(path, kind, modelName, write, nullptr);
}

}  // namespace ORV
