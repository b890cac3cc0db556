// The one action of the field-solver device: the line model of a solver input, written beside
// the input or filed by name in the library's model-text table.
#pragma once

#include <string>

namespace ORV {

struct cmContext;

// Whether the model name asks for the model in memory: it begins with "0X" (any case).
bool fsdInMemory(const char* modelName);

// Whether a trace text was given: not null, not empty and not "NA" (any case).
bool fsdHasTraces(const char* traces);

// Writes to copyPath the input followed by one line "TRACE_<k>=<piece>" per non-empty piece of
// traces (split at "!", numbered from 0) and "NUM_TRACE=<count>". When the input's stamp is
// intact the copy gets the stamp of its own lines (the added lines are the deck's); otherwise it
// keeps the input's first line, so the solve refuses it as the input would be. False with the
// reason when the input does not read or the copy cannot be written.
bool fsdWriteTraceCopy(const std::string& input, const char* traces, const std::string& copyPath,
                       std::string& error);

// Runs the field solver on the input for one instance. A model name of the in-memory form files
// the model text in the context's model-text table (made on first use, an earlier text under the
// name replaced); any other writes the model file beside the input (".rlc" when kind asks for an
// RLGC model, else ".tab"), nothing done when that file is newer than the input. With traces the
// solve runs on a copy with the traces added (fsdWriteTraceCopy) in a private folder that is
// removed afterwards, and the model lands where it would without traces. Empty on success, else
// why no model was produced (for a failed solve, with the solver's cause: fsvrLastFailure).
std::string fsdProduceModel(cmContext* ctx, const char* input, const char* kind,
                            const char* modelName, const char* traces);

} // namespace ORV
