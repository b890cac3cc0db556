/*
 * Turns a device's numbered message into one line, keeps it in the process's shared record and
 * prints it unless reports are quiet. A lookup hands cmReport a format through the context's
 * message text, and cmReport fills in the arguments and puts the instance name in front. The first
 * fatal line also sets the shared fatal state, which cmFatalStops consults for later device calls
 * and drops once the circuit is set up again.
 */
#include "cmlib/core/cmReport.h"

#include "cmlib/abi/cmNgspice.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmProcessRecord.h"
#include "cmlib/core/cmProgramEnd.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ORV {

namespace {

constexpr int kMaxText = CM_REPORT_TEXT_MAX;
// Holds the "[F3001] " prefix of 8 characters and the longest text: 8 + 239 = 247.
constexpr int kMaxLine = 255;

// The report state is the process's (see cmProcessRecord.h): the simulator holds the devices of
// one copy of the library, and the copy that runs a deck sees what they reported.
static_assert(sizeof(cmProcessRecord::lastReport) >= kMaxLine + 64, "report line");
// 255 + 64 = 319 fits in 320, which leaves 62 characters for the instance name after ": " and the
// terminator; a longer name cuts the end of the line.
static_assert(sizeof(cmProcessRecord::fatalText) >= kMaxLine + 64, "fatal text");

char gNoContextText[80];

const char* instanceName(cmContext* ctx)
{
    if (!ctx || !ctx->mif)
        return "";
    MIFinstance* inst = cmInstanceOf(reinterpret_cast<Mif_Private_t*>(ctx->mif));
    return (inst && inst->MIFname) ? inst->MIFname : "";
}

} // namespace

std::string cmFitPath(const std::string& text, const std::string& path, size_t room)
{
    const size_t slash = path.find_last_of('/');
    // Without a slash in path, or when path does not occur in text, the text comes back whole,
    // even if longer than room.
    const size_t at = path.empty() ? std::string::npos : text.find(path);
    if (text.size() <= room || slash == std::string::npos || at == std::string::npos)
        return text;
    return std::string(text).replace(at, path.size(), ".../" + path.substr(slash + 1));
}

const char* cmMessageText(cmContext* ctx, const char* text)
{
    char* out = ctx ? ctx->msg : gNoContextText;
    // Clearing comes before the copy, so text must not point into the same buffer.
    std::memset(out, 0, 80);
    std::snprintf(out, 80, "%s", text ? text : "");
    return out;
}

const char* cmMessage(cmContext* ctx, int code)
{
    const char* text = "";
    switch (code) {
    case 1: text = "Device status error."; break;
    // The "%s" stays in the returned text; cmReport fills it, so a report of code 2 must pass a
    // string.
    case 2: text = "Memory allocation error for %s"; break;
    default: break;
    }
    return cmMessageText(ctx, text);
}

void cmReport(cmContext* ctx, int severity, int code, cmMessageLookup lookup, ...)
{
    static const char kLetters[] = {'F', 'E', 'W', 'I', 'D'};
    char letter = (severity >= 0 && severity <= 4) ? kLetters[severity] : '?';
    if (!ctx)
        ctx = cmGetContext();

    cmProcessRecord& shared = cmShared();
    char text[kMaxText + 1];
    va_list args;
    va_start(args, lookup);
    // The text of code 0 is an argument and not a format, so a percent sign in a path prints as it
    // is.
    if (code == 0) {
        const char* whole = va_arg(args, const char*);
        std::snprintf(text, sizeof text, "%s", whole ? whole : "");
    } else {
        const char* format = lookup ? lookup(ctx, code) : cmMessage(ctx, code);
        // Formats are the library's own message texts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const TClassicLocale numbers;
        std::vsnprintf(text, sizeof text, format ? format : "", args);
#pragma GCC diagnostic pop
    }
    va_end(args);
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == '\n'; --n)
        text[n - 1] = '\0';

    char line[kMaxLine + 1];
    std::snprintf(line, sizeof line, "[%c%04d] %s", letter, code, text);
    // A report of no instance (the end of a run) has no name in front.
    const char* name = instanceName(ctx);
    std::snprintf(shared.lastReport, sizeof shared.lastReport, "%s%s%s", name, *name ? ": " : "", line);

    // The simulator's output is the process's standard output (its stream slot is not usable).
    if (!shared.reportsQuiet) {
        std::fprintf(stdout, "%s\n", shared.lastReport);
        std::fflush(stdout);
    }
    // Only the first fatal report is kept as the cause; later ones are still printed and stored as
    // the last report.
    if (severity == CM_FATAL && !shared.fatal) {
        shared.fatal = true;
        // False when the report comes from an initialisation call: the other instances'
        // initialisation calls of the same set-up must stop too.
        shared.fatalPassed = ctx && ctx->mif && !reinterpret_cast<Mif_Private_t*>(ctx->mif)->circuit.init;
        std::snprintf(shared.fatalText, sizeof shared.fatalText, "%s", shared.lastReport);
        // A batch run of the simulator program ends here, the report its last line.
        if (!shared.reportsQuiet && cmFatalEndsProgram())
            cmEndProgramRun();
    }
}

const char* cmLastReport() { return cmShared().lastReport; }
bool cmFatalPending() { return cmShared().fatal; }
bool cmFatalStops(Mif_Private* mif)
{
    cmProcessRecord& shared = cmShared();
    if (!shared.fatal)
        return false;
    const bool init = mif && reinterpret_cast<Mif_Private_t*>(mif)->circuit.init;
    // A fatal report in one instance's set-up stops the next instance's set-up as well; the first
    // ordinary call sets fatalPassed, and the initialisation call after that clears the report and
    // goes ahead.
    if (init && shared.fatalPassed) {
        cmClearFatal();
        return false;
    }
    if (!init)
        shared.fatalPassed = true;
    return true;
}
const char* cmFatalText() { return cmShared().fatalText; }
void cmClearFatal()
{
    cmProcessRecord& shared = cmShared();
    shared.fatal = false;
    shared.fatalPassed = false;
    shared.fatalText[0] = '\0';
}
bool cmSetReportQuiet(bool quiet)
{
    cmProcessRecord& shared = cmShared();
    const bool was = shared.reportsQuiet;
    shared.reportsQuiet = quiet;
    return was;
}

} // namespace ORV
