// The values of a stack-up's entries and settings against what a board's cross-section is
// (FSvrBounds.h), each refusal naming the entry, its field, the value as written and the line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrOutline.h"
#include "fsvr/engine/FSvrEngineRun.h"
#include "fsvr/engine/FSvrFrequencyModels.h"
#include "fsvr/stackup/TStackup.h"

namespace ORV {

namespace {

// One field of an entry: its key in the object, its place among the entry's fields (from 1) and
// the name a refusal gives it.
struct Field {
    // Index of the value in the object. It need not agree with the place: SPACING is key 2 of a
    // trace but field 5 of its entry.
    int key;
    int place;
    const char* name;
};

// 'LAYER_1's PERMITTIVITY (field 6) "1e9"'
std::string written(const std::string& entry, const Field& f, const std::string& text)
{
    return entry + "'s " + f.name + " (field " + toText(f.place) + ") " + gQuoteText(text);
}

// The number of a field, or the refusal's cause (the number module's, which quotes the text).
bool fieldNumber(const TCfgObject& o, const std::string& entry, const Field& f, double& v,
                 std::string& cause)
{
    const TNumberRead read = gReadReal(o.Value(f.key), v);
    if (read) return true;
    cause = entry + "'s " + f.name + " (field " + toText(f.place) + ") " + read.cause;
    return false;
}

// Two causes are possible: text that is no number gives the number module's cause, and a number
// outside the bounds of q gives the quoted text followed by the reason from fsvrOutOfRange. An
// empty reason there means the value is in range.
bool fieldQuantity(const TCfgObject& o, const std::string& entry, const Field& f, FSvrQuantity q,
                   std::string& cause)
{
    double v = 0.0;
    if (!fieldNumber(o, entry, f, v, cause)) return false;
    const std::string why = fsvrOutOfRange(q, v);
    if (why.empty()) return true;
    cause = written(entry, f, o.Value(f.key)) + " " + why;
    return false;
}

// The key selects the value and the place goes into the message alone, so a change in the order of
// an entry's fields has to be followed here by hand, or refusals point at the wrong field.
const Field kHeight{TLayer::HEIGHT, 3, "HEIGHT"};
const Field kConductivity{TLayer::CONDUCTIVITY, 4, "CONDUCTIVITY"};
const Field kPermittivity{TLayer::PERMITTIVITY, 6, "PERMITTIVITY"};
const Field kLossTangent{TLayer::LOSSTANGENT, 7, "LOSSTANGENT"};
const Field kOffset{TLayer::OFFSET, 8, "OFFSET"};
const Field kWidth{TTrace::WIDTH, 3, "WIDTH"};
const Field kEdw{TTrace::EDW, 4, "EDW"};
const Field kSpacing{TTrace::SPACING, 5, "SPACING"};
const Field kSd{TTrace::SD, 6, "SD"};

// Returns the first fault found, or an empty string. Fields that the layer's kind does not use are
// not read, so a plane may carry anything as PERMITTIVITY, LOSSTANGENT or OFFSET.
std::string layerFault(const TLayer& layer)
{
    // The conditional yields a temporary string, which the reference keeps alive until the
    // function returns. A layer without a file entry is named by its ID, as in "layer 2".
    const std::string& entry = layer.Entry().empty() ? "layer " + layer.Value(TLayer::ID) : layer.Entry();
    std::string cause;
    double h = 0.0;
    if (!fieldNumber(layer, entry, kHeight, h, cause)) return cause;
    // Written as a negated comparison so that a NaN would be refused along with 0 and negative
    // heights.
    if (!(h > 0.0)) return written(entry, kHeight, layer.Value(TLayer::HEIGHT)) + " is not a thickness above 0";
    // A signal layer counts as both metal and dielectric, so its CONDUCTIVITY, PERMITTIVITY and
    // LOSSTANGENT are all checked.
    const bool metal = !layer.IsKind(TLayer::DIELECTRIC);
    const bool dielectric = !layer.IsKind(TLayer::PLANE);
    if (metal && !fieldQuantity(layer, entry, kConductivity, FSvrQuantity::CONDUCTIVITY, cause)) return cause;
    if (dielectric && !fieldQuantity(layer, entry, kPermittivity, FSvrQuantity::PERMITTIVITY, cause)) return cause;
    if (dielectric && !fieldQuantity(layer, entry, kLossTangent, FSvrQuantity::LOSS_TANGENT, cause)) return cause;
    double offset = 0.0;
    if (layer.IsKind(TLayer::SIGNAL) && !fieldNumber(layer, entry, kOffset, offset, cause)) return cause;
    return std::string();
}

// Returns the first fault, or an empty string. WIDTH comes first because the EDW test compares
// against it, and SD is read for a pair alone, since a single trace has no second conductor.
std::string traceFault(const TTrace& trace)
{
    const std::string& entry = trace.Entry().empty() ? "trace " + trace.Value(TTrace::ID) : trace.Entry();
    std::string cause;
    double w = 0.0, edw = 0.0, v = 0.0;
    if (!fieldNumber(trace, entry, kWidth, w, cause)) return cause;
    if (!(w > 0.0)) return written(entry, kWidth, trace.Value(TTrace::WIDTH)) + " is not a width above 0";
    if (!fieldNumber(trace, entry, kEdw, edw, cause)) return cause;
    // EDW is taken off at both ends of the wide face. With WIDTH 5, an EDW of 2.5 passes and
    // leaves a narrow face of width 0, while 2.6 is refused because 5.2 exceeds 5. A negative EDW
    // passes and makes the narrow face the wider one.
    if (!(2.0 * edw <= w))
        return written(entry, kEdw, trace.Value(TTrace::EDW)) + " is more than half the WIDTH of " +
               trace.Value(TTrace::WIDTH) + ": the narrow face would have no width";
    if (!fieldNumber(trace, entry, kSpacing, v, cause)) return cause;
    if (trace.IsKind(TTrace::PAIR) && !fieldNumber(trace, entry, kSd, v, cause)) return cause;
    return std::string();
}

}  // namespace

// The constant false lets a check record its cause and leave in one return statement. Both members
// are set together so that the line belongs to the message.
bool TStackup::Refuse(const std::string& why, long line)
{
    mError = why;
    mErrorLine = line;
    return false;
}

// Works in two passes: first each field by itself, then the size of the whole section. The second
// pass converts heights and uses the placed outlines without further tests, so it must not run
// before the first has succeeded.
bool TStackup::CheckValues()
{
    for (const auto& layer : mLayers) {
        const std::string fault = layerFault(*layer);
        if (!fault.empty()) return Refuse(fault, layer->Line());
        if (!layer->IsKind(TLayer::SIGNAL)) continue;
        for (const auto& trace : layer->Traces()) {
            const std::string why = traceFault(*trace);
            if (!why.empty()) return Refuse(why, trace->Line());
        }
    }
    // The cross-section's pieces: layer faces from the bottom of the lowest dielectric (the top
    // face of a back plane) up, trace corners from the layers' offsets.
    const int count = LayerCount();
    std::vector<double> h(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) h[static_cast<std::size_t>(i)] = strToDouble(Layer(i)->Value(TLayer::HEIGHT));
    // Height 0 is the top face of a back plane. With a back plane of HEIGHT 1.4 the sum starts at
    // -1.4 and the layer above it begins at 0; without one the lowest layer begins at 0.
    double z = count > 0 && Layer(count - 1)->IsKind(TLayer::PLANE) ? -h.back() : 0.0;
    std::vector<FSvrExtentItem> items;
    for (int i = count - 1; i >= 0; --i) {
        const TLayer* layer = Layer(i);
        const double hi = h[static_cast<std::size_t>(i)];
        // The reach is the distance from the origin of the layer's farther face, and its thickness
        // is the feature that the reach is weighed against.
        items.push_back({layer->Entry(), layer->Line(), std::max(std::fabs(z), std::fabs(z + hi)), hi, "HEIGHT"});
        if (layer->IsKind(TLayer::SIGNAL)) {
            for (const auto& trace : layer->Traces()) {
                for (const TraceOutline& o : trace->Outlines()) {
                    // A conductor's reach covers the vertical faces of its layer as well as its
                    // four corners, so a trace far to the side and one high up are judged alike.
                    double reach = std::max(std::fabs(z), std::fabs(z + hi));
                    for (double x : {o.wideLeft, o.wideRight, o.narrowLeft, o.narrowRight})
                        reach = std::max(reach, std::fabs(x));
                    items.push_back({trace->Entry(), trace->Line(), reach, o.wideRight - o.wideLeft, "WIDTH"});
                    // A narrow face of width 0 (EDW exactly half of WIDTH) is left out: as the
                    // smallest feature it would shrink the permitted extent to 0.
                    if (o.narrowRight - o.narrowLeft > 0.0)
                        items.push_back({trace->Entry(), trace->Line(), reach, o.narrowRight - o.narrowLeft,
                                         "narrow face"});
                }
            }
        }
        z += hi;
    }
    // Receives the index of the item that the refusal is about. It is used when there is a
    // refusal, and then gives the name and line for the message.
    std::size_t far = 0;
    const std::string why = fsvrExtentRefusal(items, Value(UNIT), &far);
    return why.empty() || Refuse(items[far].name + " " + why, items[far].line);
}

bool TStackup::CheckContacts(const std::vector<double>& z, const std::vector<double>& h)
{
    const int count = LayerCount();
    std::vector<FSvrContactPiece> pieces;
    // Runs parallel to pieces, one entry for each conductor, so that the index returned for a
    // fault also finds the signal layer. Both lists must be extended together.
    std::vector<const TLayer*> layerOf;
    // Sum of the dielectric and signal layers' heights, the planes left out.
    double height = 0.0;
    FSvrContactPlane below, above;
    const auto planeName = [](const TLayer* layer) {
        return "plane " + layer->Entry() + " " + layer->Value(TLayer::LAYNAME);
    };
    for (int i = 0; i < count; ++i) {
        const TLayer* layer = Layer(i);
        const std::size_t k = static_cast<std::size_t>(i);
        // Traces can meet a plane at its inner face: the upper face of the back plane (z + h,
        // which is 0) and the lower face of the top plane (z). A plane that is the sole layer is
        // taken as the back plane, since the test for the last layer comes first.
        if (layer->IsKind(TLayer::PLANE)) {
            // Planes are the first and the last layer only (CrossSectionText).
            if (i == count - 1) below = {true, z[k] + h[k], planeName(layer), layer->Line()};
            else above = {true, z[k], planeName(layer), layer->Line()};
            continue;
        }
        height += h[k];
        if (!layer->IsKind(TLayer::SIGNAL)) continue;
        for (const auto& trace : layer->Traces()) {
            const auto& outlines = trace->Outlines();
            for (std::size_t c = 0; c < outlines.size(); ++c) {
                const TraceOutline& o = outlines[c];
                // Conductors of a pair are told apart in the message, as in "TRACE_3's left
                // conductor"; a single trace goes by its entry alone.
                const std::string side = outlines.size() < 2 ? "" : c == 0 ? "'s left conductor" : "'s right conductor";
                // The wide face lies on the layer's lower face and the narrow face on its upper
                // one. Narrow left is passed before narrow right here, the reverse of their order
                // in TraceOutline.
                pieces.push_back({fsvrTrapezoid(o.wideLeft, o.wideRight, o.narrowLeft, o.narrowRight, z[k], z[k] + h[k]),
                                  true, trace->Entry() + side, trace->Line()});
                layerOf.push_back(layer);
            }
        }
    }
    std::size_t at = 0;
    std::string why = fsvrContactFault(pieces, below, above, height, Value(UNIT), &at);
    if (why.empty()) return true;
    // The hint hangs on the first 8 characters of the text from fsvrContactFault. If that wording
    // changes, the refusal still works but loses the advice about the dielectric layer.
    if (why.compare(0, 8, "lies on ") == 0)
        why += "; a trace fills its signal layer (" + layerOf[at]->Entry() + " " +
               layerOf[at]->Value(TLayer::LAYNAME) + "): a dielectric layer must lie between it and the plane";
    return Refuse(pieces[at].name + " " + why, pieces[at].line);
}

bool TStackup::CheckDispersion()
{
    double stop = 0.0;
    // CheckFrequencies reads the same text again, so it fails here too and sets the message and
    // line for the setting.
    if (!gReadReal(Value(TOFREQ), stop)) return CheckFrequencies();
    // The reference frequency is taken from the template's own text, so that the check and the
    // solver input cannot disagree. The 8 is the length of "reffreq=", and strtod stops at the
    // carriage return behind the number.
    const char* ref = std::strstr(Template(), "reffreq=");
    const double fRef = ref ? std::strtod(ref + 8, nullptr) : 0.0;
    const double top = fsvrHighFrequency(stop);
    // The limit depends on the two frequencies and not on the layer, so one value serves the whole
    // loop.
    const double limit = fsvrDielectricTandLimit(top, fRef);
    for (const auto& layer : mLayers) {
        if (layer->IsKind(TLayer::PLANE)) continue;
        double tand = 0.0;
        std::string cause;
        if (!fieldNumber(*layer, layer->Entry(), kLossTangent, tand, cause)) return Refuse(cause, layer->Line());
        if (tand < limit) continue;
        // The message quotes the line of TOFREQ, because lowering that frequency is another way
        // out, while ErrorLine() gives the layer's line. A TOFREQ that did not come from the file
        // has no line to quote.
        const auto at = mSettingLines.find("TOFREQ");
        const std::string tofreq = "TOFREQ " + gQuoteText(Value(TOFREQ)) +
                                   (at == mSettingLines.end() ? "" : " (line " + toText(at->second) + ")");
        return Refuse(written(layer->Entry(), kLossTangent, layer->Value(TLayer::LOSSTANGENT)) +
                          gFormat(" is beyond the wideband dielectric model of the table's sweep to %g Hz "
                                  "(%s, REFFREQ %g Hz): its permittivity, and C, would fall to 0 or below "
                                  "there; loss tangents below %.4g hold",
                                  top, tofreq.c_str(), fRef, limit),
                      layer->Line());
    }
    return true;
}

// OFFSET is singled out because TLayer::PlaceTraces throws on text that does not read, whereas
// unreadable trace fields count as 0 there and are refused by CheckValues.
bool TStackup::CheckOffsets()
{
    for (const auto& layer : mLayers) {
        double offset = 0.0;
        std::string cause;
        if (layer->IsKind(TLayer::SIGNAL) && !fieldNumber(*layer, layer->Entry(), kOffset, offset, cause))
            return Refuse(cause, layer->Line());
    }
    return true;
}

bool TStackup::CheckFrequencies()
{
    // A setting with no recorded line, such as a filled-in default, gives 0, which stands for no
    // line.
    const auto lineOf = [this](const char* key) {
        const auto at = mSettingLines.find(key);
        return at == mSettingLines.end() ? 0L : long(at->second);
    };
    double f[2] = {0.0, 0.0};
    const int keys[2] = {FRFREQ, TOFREQ};
    const char* names[2] = {"FRFREQ", "TOFREQ"};
    // Both frequencies are read and held to their bounds before they are compared, so the
    // comparison below works on two valid numbers.
    for (int k = 0; k < 2; ++k) {
        const std::string& text = Value(keys[k]);
        const TNumberRead read = gReadReal(text, f[k]);
        if (!read) return Refuse(std::string(names[k]) + " " + read.cause, lineOf(names[k]));
        const std::string why = fsvrOutOfRange(FSvrQuantity::FREQUENCY, f[k]);
        if (!why.empty()) return Refuse(std::string(names[k]) + " " + gQuoteText(text) + " " + why, lineOf(names[k]));
    }
    // Equal frequencies pass: FRFREQ 1E9 with TOFREQ 1E9 is accepted, TOFREQ 9E8 is not.
    if (f[1] < f[0])
        return Refuse("TOFREQ " + gQuoteText(Value(TOFREQ)) + " lies below FRFREQ " + gQuoteText(Value(FRFREQ)) +
                          ": the sweep runs up to it",
                      lineOf("TOFREQ"));
    // The count is read just to test it; WriteSolverInput puts the setting's text into the
    // template as written.
    int points = 0;
    std::string cause;
    if (!ReadCount("NUMPTS", Value(NUMPTS), 1, FSVR_MAX_POINTS, points, cause)) return Refuse(cause, lineOf("NUMPTS"));
    return true;
}

}  // namespace ORV
