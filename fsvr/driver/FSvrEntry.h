// The field solver's entry: a solver input or a ".fsv" stack-up becomes an RLGC model (".rlc")
// or a W-element table model (".tab") beside the input, or a model text for the caller.
#pragma once

#include "foundation/Guard.h"
#include <cstdint>
#include <string>

namespace ORV {

enum class FSvrOutcome {
    Solved,    // solved; the model was written or handed back
    UpToDate,  // with the write flag, the model file is newer than the input: nothing was done
    Failed,    // the input was refused or did not solve (after a message)
};

// Solves the input at path. kind, upper-cased, containing "RLC" asks for an RLGC model, any
// other text (null too) for a W-element table model. modelName null: the input's NAME. write
// non-zero writes the model beside the input (fsvrModelPath) and returns null; with an existing
// model file newer than the input nothing is done and nothing printed. write zero returns the
// model text, std::malloc'ed, for the caller to std::free. Null when nothing was solved or the
// solve failed; no exception leaves it. Solves of several threads come one at a time (a lock).
char* fsvrSolveFile(const char* path, const char* kind, const char* modelName, int32_t write);
// The same, telling the outcome.
char* fsvrSolveFileOutcome(const char* path, const char* kind, const char* modelName,
                           int32_t write, FSvrOutcome* outcome);

// The cause of the last solve that failed (its console lines past the "solving" head, trimmed,
// joined by "; "), or empty when the last solve did not fail.
std::string fsvrLastFailure();

// The model file of an input: the extension of the path's last component (the text from its last
// "." on, a leading "." not counting) replaced by ".rlc" or ".tab", or the extension appended.
std::string fsvrModelPath(const std::string& input, bool rlgc);
// Whether the path names a stack-up description (it ends with ".fsv").
bool fsvrIsStackupPath(const std::string& path);
// Whether the kind text asks for an RLGC model.
bool fsvrKindIsRlgc(const char* kind);

// The message of what the boundary guard caught: a text that did not read as a number, a
// TException, an input error, exhausted memory or another exception.
std::string fsvrCaughtText(const TCaught& caught);
// The same for the exception being handled (inside a catch block; a TException is deleted).
std::string fsvrCurrentExceptionText();

}  // namespace ORV
