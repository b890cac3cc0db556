// Numbered device messages of the code-model library.
#pragma once

#include <cstddef>
#include <string>

struct Mif_Private;

namespace ORV {

struct cmContext;

enum cmSeverity { CM_FATAL = 0, CM_ERROR = 1, CM_WARNING = 2, CM_INFO = 3, CM_DEBUG = 4 };

// The longest text of a report; a longer one is cut.
constexpr int CM_REPORT_TEXT_MAX = 239;

// text with the first appearance of path shortened to ".../<its last part>" when text is longer
// than room: a report keeps its line, model and cause rather than a long folder path.
std::string cmFitPath(const std::string& text, const std::string& path, size_t room);

// A device family's message lookup: copies the text of its code into the context's message text
// and returns it; unknown codes go to cmMessage.
typedef const char* (*cmMessageLookup)(cmContext* ctx, int code);

// Reports "<instance>: [<S><code:04d>] <text>" through the simulator's output. Code 0 takes the
// text as the first argument; other codes take their format from the lookup (cmMessage when
// none). A fatal report stops the simulation run (see cmFatalPending).
void cmReport(cmContext* ctx, int severity, int code, cmMessageLookup lookup, ...);
// For a family's lookup: copies text into the context's message text (or into a zeroed static
// buffer of 80 characters when no context is given) and returns it.
const char* cmMessageText(cmContext* ctx, const char* text);
// Text of a generic code, copied into the context's message text (or into a zeroed static
// buffer of 80 characters when no context is given).
const char* cmMessage(cmContext* ctx, int code);

// Whether a pending fatal report stops the device call mif: it does until the simulator sets the
// circuit up again for a new run (an initialisation call once the stopped run went on past the
// report), or until cleared.
bool cmFatalStops(Mif_Private* mif);

// The last report line as printed (without the trailing line feed).
const char* cmLastReport();
// A fatal report stops every device until cleared; the deck runner clears it between runs.
bool cmFatalPending();
const char* cmFatalText();
void cmClearFatal();
// When quiet, reports are not printed (the embedded simulator runs without an output channel).
// Returns the setting before. The report state is one per process, shared by the library's copies.
bool cmSetReportQuiet(bool quiet);

} // namespace ORV
