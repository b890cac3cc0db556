// The solver input made from a stack-up: a fixed template whose placeholders take the stack-up's
// settings and its cross-section (one STACK line per layer, one CONDUCTORS line per conductor).
#include <string>
#include <vector>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TimeUtil.h"
#include "fsvr/stackup/TStackup.h"

namespace ORV {

namespace {

// Names beginning with $ are placeholders filled by WriteSolverInput. CheckDispersion searches
// this text for "reffreq=", so that key has to keep its spelling, and a new value there moves the
// loss tangent limit. Template() promises 36 lines, so adding or removing one changes that
// contract.
const char* const kTemplate =
    "ORVFSvr 2015.12.01\r\n"
    "\r\n"
    "* Orvane's Kestrova Generated Layer Stackup for $MDLNAME on $MDLDATE\r\n"
    "\r\n"
    "LINEARUNITS $UNIT\r\n"
    "\r\n"
    "$STACKUP\r\n"
    "\r\n"
    "GCMODEL\r\n"
    "sigma=5.8E7\r\n"
    "ph=4.5\r\n"
    "pw=9.4\r\n"
    "srms=0.8\r\n"
    "reffreq=1E9\r\n"
    "ver=2\r\n"
    "\r\n"
    "ANALYSIS\r\n"
    "Frequency  Begin=$FSTART  End=$FSTOP numberOfPoints=$NUMPTS\r\n"
    "Solver     static\r\n"
    "Output     tab\r\n"
    "\r\n"
    "SOLUTIONSETTING\r\n"
    "SOLVER induct:sfem\r\n"
    "\r\n"
    "INDUCTPRECOND sparse\r\n"
    "INDUCTMAXREGRID 7\r\n"
    "INDUCTRESIDERROR 0.001\r\n"
    "INDUCTREGRIDTHRESH 0.008\r\n"
    "INDUCTREGRIDFAC 0.12\r\n"
    "\r\n"
    "ZERONEGATIVERES 1\r\n"
    "\r\n"
    "MODE 1\r\n"
    "\r\n"
    "GCTLMODELA 1\r\n"
    "END\r\n";

// Replaces the first occurrence of key in text.
void replaceFirst(std::string& text, const std::string& key, const std::string& value)
{
    // A key that does not occur leaves the text as it is, without an error.
    const std::size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
}

// The shortest text that reads back as v: the solver input holds the cross-section as placed (six
// digits would move a trace 10 cm from the origin by 0.5 um).
std::string num(double v) { return gRealText(v); }

}  // namespace

const char* TStackup::Template() { return kTemplate; }

// The checks run before anything is written: values, then plane positions, then contacts. The text
// is assigned in one step at the end, which keeps it empty on every refusal.
bool TStackup::CrossSectionText(std::string& text)
{
    text.clear();
    const int count = LayerCount();
    if (count == 0) {
        // An error that is already set, such as the reason a load failed, explains the missing
        // layers better and is kept.
        if (mError.empty()) mError = "the stack-up has no layers";
        return false;
    }
    // Has to come before the heights are converted below, since strToDouble is used there without
    // a test of its own.
    if (!CheckValues()) return false;
    std::vector<double> h(static_cast<std::size_t>(count));
    int planes = 0;
    int conductors = 0;
    for (int i = 0; i < count; ++i) {
        const TLayer* layer = Layer(i);
        h[static_cast<std::size_t>(i)] = strToDouble(layer->Value(TLayer::HEIGHT));
        if (layer->IsKind(TLayer::PLANE)) {
            ++planes;
            if (i != 0 && i != count - 1) {
                mError = "plane layer " + layer->Value(TLayer::LAYNAME) +
                         " lies between other layers; planes may only be the first and the last layer";
                return false;
            }
        }
        if (layer->IsKind(TLayer::SIGNAL)) conductors += layer->ConductorCount();
    }
    const bool lastIsPlane = Layer(count - 1)->IsKind(TLayer::PLANE);
    // A single plane that is not the last layer must be the first one, as planes in between have
    // been refused.
    const bool loneTopPlane = planes == 1 && !lastIsPlane;
    // Lower face of every layer, measured up from the bottom of the lowest dielectric (the top
    // face of a back plane), summed from the bottom so that whole heights stay exact.
    std::vector<double> z(static_cast<std::size_t>(count));
    // For a back plane of 1.4 under a dielectric of 10 and a signal layer, the lower faces become
    // -1.4, 0 and 10.
    z.back() = lastIsPlane ? -h.back() : 0.0;
    for (int i = count - 2; i >= 0; --i)
        z[static_cast<std::size_t>(i)] = z[static_cast<std::size_t>(i) + 1] + h[static_cast<std::size_t>(i) + 1];
    if (!CheckContacts(z, h)) return false;

    std::string stack;
    std::string condLines;
    // With a back plane as the single plane, the section opens with a top plane line of height 0.
    if (planes == 1 && !loneTopPlane) stack += "TOPPLANE H=0\n";
    // Counts down to 0 at the lowest plane, which is written as the BACKPLANE with a SUBSTRATE
    // line before it. Of two planes the first leaves 1 and becomes the TOPPLANE. A lone top plane
    // also reaches 0, hence the extra flag in the test.
    int planeCounter = planes;
    // Conductors are numbered from the lowest signal layer up while the loop runs from the top
    // down, so each signal layer takes its block from the end. With 2 conductors on the upper
    // layer and 3 on the lower, the upper gets COND3 and COND4 and the lower COND0 to COND2.
    int base = conductors;
    for (int i = 0; i < count; ++i) {
        const TLayer* layer = Layer(i);
        const std::string& id = layer->Value(TLayer::ID);
        const std::string& sigma = layer->Value(TLayer::CONDUCTIVITY);
        const double zi = z[static_cast<std::size_t>(i)];
        const double hi = h[static_cast<std::size_t>(i)];
        // Positions and heights are the computed numbers; E and TAND carry the entry's text
        // unchanged, which CheckValues has already accepted.
        const std::string dielectric = " Z=" + num(zi) + " H=" + num(hi) + " E=" +
                                       layer->Value(TLayer::PERMITTIVITY) + " TAND=" +
                                       layer->Value(TLayer::LOSSTANGENT);
        if (layer->IsKind(TLayer::DIELECTRIC)) {
            stack += "ILD" + id + dielectric + "\n";
        } else if (layer->IsKind(TLayer::PLANE)) {
            --planeCounter;
            if (planeCounter == 0 && !loneTopPlane)
                stack += "SUBSTRATE H=0 SIGMA=" + sigma + "\nBACKPLANE";
            else
                stack += "TOPPLANE";
            stack += " H=" + num(hi) + " SIGMA=" + sigma + "\n";
        } else {
            const int m = layer->ConductorCount();
            int number = base - m;
            base -= m;
            std::string lines;
            for (const auto& trace : layer->Traces()) {
                for (const TraceOutline& o : trace->Outlines()) {
                    // The corners go round the outline: along the wide face at the layer's lower
                    // side, then back along the narrow face at its upper side. The x and z lists
                    // must keep the same order, or the sides would cross.
                    const double x[4] = {o.wideLeft, o.wideRight, o.narrowRight, o.narrowLeft};
                    const double zk[4] = {zi, zi, zi + hi, zi + hi};
                    lines += "SIGNAL COND" + toText(number++);
                    for (int k = 0; k < 4; ++k) {
                        const std::string kk = toText(k + 1);
                        lines += " X" + kk + "=" + num(x[k]) + " Y" + kk + "=0 Z" + kk + "=" + num(zk[k]);
                    }
                    // The ILM name must match the one on the layer's own STACK line below; both
                    // are built from the layer's ID.
                    lines += " SIGMA=" + sigma + " LAYER=ILM" + id + "\n";
                }
            }
            // Lower layers are put in front, so the section lists the conductors by rising number,
            // starting with COND0.
            condLines = lines + condLines;
            stack += "ILM" + id + dielectric + " SIGMA=" + sigma + "\n";
        }
    }
    text = "NAME " + Value(MODEL) + "\n" + "\nSTACK\n" + stack + "\nCONDUCTORS\n" + condLines;
    return true;
}

bool TStackup::WriteSolverInput(std::vector<std::string>& lines)
{
    std::string stackup;
    if (!CrossSectionText(stackup) || !CheckFrequencies()) return false;
    std::string text = kTemplate;
    replaceFirst(text, "$FSTART", Value(FRFREQ));
    replaceFirst(text, "$FSTOP", Value(TOFREQ));
    replaceFirst(text, "$NUMPTS", Value(NUMPTS));
    // The sweep placeholders behind $STACKUP are already filled, and the remaining ones stand
    // ahead of it. Each search therefore meets the template's own placeholder before it can reach
    // text of the cross-section.
    replaceFirst(text, "$STACKUP", stackup);
    replaceFirst(text, "$UNIT", Value(UNIT));
    replaceFirst(text, "$MDLNAME", Value(MODEL));
    replaceFirst(text, "$MDLDATE", gGetTimeStamp());
    std::vector<std::string> out;
    // Template lines end with a carriage return and a line feed, cross-section lines with a line
    // feed alone, so the line feed is the separator common to both.
    gSplitString(text, out, "\n", true);
    if (out.empty()) return false;
    lines.swap(out);
    return true;
}

}  // namespace ORV
