/*
 * Fills a fixed SPICE template and returns the deck as separate lines. A plain deck carries its
 * samples as a piece-wise linear source, while a continuing run swaps that source for an external
 * one and saves the two output voltages by name.
 */
#include "cmlib/spice/SpiceDeck.h"

#include "cmlib/runner/cmSpiceStream.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <cmath>
#include <utility>

namespace ORV {

namespace {

// The first line must stay a title, since SPICE does not read it as a card.
const char* const kTemplate =
    "Quandor Spice AMI deck\n"
    "\n"
    ".tran $SIMSTEP $SIMTIME\n"
    "\n"
    ".probe VOUT=par('V(OUTP)-V(OUTN)')\n"
    ".probe VINP=par('V(INPP)-V(INPN)')\n"
    ".option noinit acct\n"
    ".option rshunt=1E12\n"
    ".option method=gear\n"
    ".option RELTOL=0.01\n"
    ".option ABSTOL=1N VNTOL=1M\n"
    ".option ITL4=500\n"
    "\n"
    "* The following two lines are for HSpice compatibility\n"
    ".OPTION POST_VERSION=9601\n"
    ".OPTION PROBE POST\n"
    "\n"
    "* INPUT\n"
    "VINP INPP INPN PWL(\n"
    "$INPDATA)\n"
    "\n"
    "* AMI Subckt\n"
    ".INC $CKTFILE\n"
    "XAMI INPP INPN OUTP OUTN $MDLNAME $PARMVAL\n"
    "\n"
    "* High Z Load\n"
    "RHIZ OUTP OUTN 1E6\n"
    "\n"
    ".end\n";

} // namespace

bool gSpiceDeck(const TSpiceDeckCircuit& circuit, const double* x, int n, double dt, bool external,
                std::vector<std::string>& lines, std::string& error)
{
    lines.clear();
    error.clear();
    // The negated comparison refuses a NaN interval too; a plain deck also needs n >= 1 for x[n -
    // 1].
    if (n < 1 || !(dt > 0.0) || !std::isfinite(dt)) {
        error = "no samples or no sample interval";
        return false;
    }

    std::string input;
    for (int i = 0; !external && i < n; ++i)
        input += "+ " + gFormat("%.15g", double(i) * dt) + " " + gFormat("%.15g", x[i]) + "\n";
    // No line end here, because the template closes the parenthesis right after the samples. For n
    // = 4 the points lie at 0 to 4 dt, the last repeating x[3], and the run stops at 5 dt.
    if (!external)
        input += "+ " + gFormat("%.15g", double(n) * dt) + " " + gFormat("%.15g", x[n - 1]);
    const double simTime = external ? double(cmSpiceStream::kRunSamples) * dt : double(n + 1) * dt;

    const std::pair<const char*, std::string> repl[] = {
        {"$SIMSTEP", toText(dt)},        {"$SIMTIME", toText(simTime)},
        {"$CKTFILE", circuit.file},      {"$MDLNAME", circuit.name},
        {"$PARMVAL", circuit.paramText}, {"$INPDATA", input}};

    std::vector<std::string> tmpl;
    gSplitString(kTemplate, tmpl, "\n", true);
    std::string text;
    for (size_t k = 0; k < tmpl.size(); ++k) {
        std::string line = tmpl[k];
        // Compared with the whole template line, so an edit to that line in kTemplate must be
        // repeated here.
        if (external && line == "VINP INPP INPN PWL(") {
            // The source of a continuing run: fed sample by sample by the runner.
            text += "VINP INPP INPN EXTERNAL\n";
            ++k;  // "$INPDATA)"
            continue;
        }
        // cmSpiceStream looks these two names up in the raw file's header.
        if (external && line == ".end")
            text += ".save v(outp) v(outn)\n";
        for (const auto& r : repl)
            line = gReplaceAll(line, r.first, r.second);
        text += line + "\n";
    }
    gSplitString(text, lines, "\n", true);
    return true;
}

} // namespace ORV
