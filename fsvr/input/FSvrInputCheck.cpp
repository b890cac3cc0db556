// The checks of a parsed solver input against what a board's cross-section is (FSvrBounds.h),
// each refusal naming the line, the field and the value as written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrOutline.h"
#include "fsvr/engine/FSvrEngineRun.h"
#include "fsvr/engine/FSvrFrequencyModels.h"
#include "fsvr/input/FSvrInput.h"

namespace ORV {

namespace {

// How a refusal names a record: its line's label, or its place when it has no line.
std::string nameOf(const FSvrInputOrigin* origin, const std::string& place)
{
    // An origin whose line is 0 or less counts as having no line, so its label is passed over for
    // the place.
    return origin && origin->line > 0 ? origin->label : place;
}

// 0 means "no line" for every reader of this value: refuse and the extent refusal both test for a
// line above 0.
int32_t lineOf(const FSvrInputOrigin* origin) { return origin ? origin->line : 0; }

// 'KEY "text"' as written, or "no KEY=" when the line does not give it.
std::string written(const FSvrInputOrigin* origin, const std::string& key)
{
    // Field gives an empty string for a key that is absent and for one with empty text, so both
    // read as "no KEY=".
    const std::string text = origin ? origin->Field(key) : std::string();
    return text.empty() ? "no " + key + "=" : key + " " + gQuoteText(text);
}

// 'KEY "text" is not a ...' as written, or "gives no KEY= (a ...)" when the line does not give it.
std::string fault(const FSvrInputOrigin* origin, const std::string& key, const std::string& isNot)
{
    // With key H and the cause "is not a thickness above 0", a line without H= yields "gives no H=
    // (a thickness above 0)"; the seven characters of "is not " are cut so that the rest fits the
    // brackets. A cause that starts otherwise goes into the brackets whole.
    const std::string text = origin ? origin->Field(key) : std::string();
    const std::string what = isNot.compare(0, 7, "is not ") == 0 ? isNot.substr(7) : isNot;
    return text.empty() ? "gives no " + key + "= (" + what + ")" : key + " " + gQuoteText(text) + " " + isNot;
}

// Ends every failed check by throwing. With a line, the number, cause and label travel separately
// in the error; without one, the place is put in front of the cause. Testing lineOf first also
// keeps a null origin from being dereferenced.
[[noreturn]] void refuse(const FSvrInputOrigin* origin, const std::string& place,
                         const std::string& cause)
{
    if (lineOf(origin) > 0) throw FSvrInputError(origin->line, cause, origin->label);
    throw FSvrInputError(place + ": " + cause);
}

// The range itself lives in fsvrOutOfRange, whose empty answer means the value is accepted. The
// key serves only to quote the input text, so it must be the one the value was parsed from.
void checkQuantity(const FSvrInputOrigin* origin, const std::string& place, const std::string& key,
                   FSvrQuantity quantity, double v)
{
    const std::string why = fsvrOutOfRange(quantity, v);
    if (!why.empty()) refuse(origin, place, fault(origin, key, why));
}

void checkThickness(const FSvrInputOrigin* origin, const std::string& place, double thickness)
{
    // Written as a negated comparison so that NaN is refused too; a plain test for 0 or below
    // would let it through. The second test is what stops positive infinity.
    if (!(thickness > 0.0) || !std::isfinite(thickness))
        refuse(origin, place, fault(origin, "H", "is not a thickness above 0"));
}

// Null for a missing list or an index past its end, which makes the caller's message fall back to
// the place name. The result points into the list and lasts only as long as the list is unchanged.
const FSvrInputOrigin* at(const std::vector<FSvrInputOrigin>* list, std::size_t k)
{
    return list && k < list->size() ? &(*list)[k] : nullptr;
}

void checkConductor(const FSvrConductor& c, const FSvrInputOrigin* o, const std::string& place)
{
    // A conductor line gives edges rather than a width, so the message quotes both edges. The
    // negated comparisons here and below refuse NaN as well.
    if (!(c.width > 0.0))
        refuse(o, place, written(o, "X1") + ", " + written(o, "X2") + ": the width is not above 0");
    if (!(c.thickness > 0.0))
        refuse(o, place, written(o, "Z1") + ", " + written(o, "Z2") + ": the thickness is not above 0");
    // Only the first six characters of the shape count. A top width of exactly 0 passes, so a
    // trapezoid may taper to a point.
    if (std::strncmp(c.shape, "TRAPEZ", 6) == 0 && !(c.topWidth >= 0.0))
        refuse(o, place, written(o, "X3") + ", " + written(o, "X4") + ": the top width is below 0");
    checkQuantity(o, place, "SIGMA", FSvrQuantity::CONDUCTIVITY, c.sigma);
}

// The pieces of the cross-section in input units, for the extent check.
std::vector<FSvrExtentItem> extentItems(const FSvrInputRecords& r, double uf)
{
    const FSvrInputOrigins* o = r.origins;
    std::vector<FSvrExtentItem> items;
    const FSvrStack* stack = r.stack;
    // Layers are stacked upwards from z = 0 in list order, and z holds the bottom face of the
    // current one. Layers of 4 and 6 units put the second between 4 and 10: its reach is 10 and
    // its size 6.
    double z = 0.0;
    for (int16_t k = 0; k < stack->layerCount; ++k) {
        const double h = stack->layers[k].thickness / uf;
        const FSvrInputOrigin* origin = at(o ? &o->layers : nullptr, static_cast<std::size_t>(k));
        items.push_back({nameOf(origin, "layer " + toText(k + 1)), lineOf(origin),
                         std::max(std::fabs(z), std::fabs(z + h)), h, "thickness"});
        z += h;
    }
    // The back plane lies directly below z = 0 and the substrate below that, so the substrate's
    // reach includes the back plane's thickness. A back plane of 1 and a substrate of 300 give a
    // reach of 301. Without a back plane the substrate starts at 0.
    const double back = stack->back ? stack->back->thickness / uf : 0.0;
    // Each far face is the start given here plus the plane's own thickness; the top plane starts
    // at z, by now the height of the whole layer stack.
    const struct {
        const FSvrPlane* plane;
        const FSvrInputOrigin* origin;
        const char* place;
        double reach;  // of its far face, before its own thickness
    } planes[] = {{stack->top, o ? &o->top : nullptr, "the top plane", z},
                  {stack->back, o ? &o->back : nullptr, "the back plane", 0.0},
                  {stack->substrate, o ? &o->substrate : nullptr, "the substrate", back}};
    for (const auto& p : planes) {
        if (!p.plane) continue;
        const double h = p.plane->thickness / uf;
        items.push_back({nameOf(p.origin, p.place), lineOf(p.origin), std::fabs(p.reach) + h, h,
                         "thickness"});
    }
    for (std::size_t k = 0; k < r.conductors->size(); ++k) {
        const FSvrConductor& c = *(*r.conductors)[k];
        const FSvrInputOrigin* origin = at(o ? &o->conductors : nullptr, k);
        const std::string name = nameOf(origin, "conductor " + toText(k + 1));
        const long line = lineOf(origin);
        const bool trapezoid = std::strncmp(c.shape, "TRAPEZ", 6) == 0;
        // The reach is the largest absolute coordinate of the outline, in x or z. With x1 -3,
        // width 2, z1 1 and thickness 1 the candidates are 3, 1, 1 and 2, so it is 3. For other
        // shapes the two top-edge entries just repeat x1.
        double reach = 0.0;
        for (double v : {c.x1, c.x1 + c.width, trapezoid ? c.x1 + c.topOffset : c.x1,
                         trapezoid ? c.x1 + c.topOffset + c.topWidth : c.x1, c.z1, c.z1 + c.thickness})
            reach = std::max(reach, std::fabs(v / uf));
        items.push_back({name, line, reach, c.width / uf, "width"});
        items.push_back({name, line, reach, c.thickness / uf, "thickness"});
        // A top width of 0, which checkConductor accepts, is left out so that the extent check is
        // not given a size of 0.
        if (trapezoid && c.topWidth > 0.0) items.push_back({name, line, reach, c.topWidth / uf, "top width"});
    }
    return items;
}

// Every conductor apart from every other and from the planes (fsvrContactFault), in input units.
void checkContacts(const FSvrInputRecords& r, double uf)
{
    const FSvrInputOrigins* o = r.origins;
    const FSvrStack* stack = r.stack;
    // Pieces are added in conductor order with none skipped, because the index that
    // fsvrContactFault reports is used below to find the conductor again.
    std::vector<FSvrContactPiece> pieces;
    for (std::size_t k = 0; k < r.conductors->size(); ++k) {
        const FSvrConductor& c = *(*r.conductors)[k];
        const FSvrInputOrigin* origin = at(o ? &o->conductors : nullptr, k);
        FSvrOutline outline = fsvrConductorOutline(c);
        // The outline is computed in stored units and then scaled corner by corner, so that it
        // matches the layer heights and the unit named in the message.
        for (int i = 0; i < 4; ++i) {
            outline.x[i] /= uf;
            outline.z[i] /= uf;
        }
        pieces.push_back({outline, c.signal > 0, nameOf(origin, "conductor " + toText(k + 1)), lineOf(origin)});
    }
    // The sum of the layer thicknesses is the z of the top plane's lower face, on the same scale
    // as the outlines.
    double height = 0.0;
    for (int16_t k = 0; k < stack->layerCount; ++k) height += stack->layers[k].thickness / uf;
    FSvrContactPlane below, above;
    // Both planes meet the layers at z = 0, so one lower plane is enough: the back plane if there
    // is one, otherwise the substrate. With neither, below keeps its default state.
    if (stack->back || stack->substrate) {
        const FSvrInputOrigin* origin = stack->back ? (o ? &o->back : nullptr) : (o ? &o->substrate : nullptr);
        below = {true, 0.0, nameOf(origin, stack->back ? "the back plane" : "the substrate"), lineOf(origin)};
    }
    if (stack->top) above = {true, height, nameOf(o ? &o->top : nullptr, "the top plane"), lineOf(o ? &o->top : nullptr)};
    // Receives the index of the conductor at fault and is read only when a reason comes back.
    // Lengths are worded in the input's unit, or in M when none was recorded.
    std::size_t k = 0;
    const std::string why = fsvrContactFault(pieces, below, above, height, o && !o->unit.empty() ? o->unit : "M", &k);
    if (!why.empty()) refuse(at(o ? &o->conductors : nullptr, k), "conductor " + toText(k + 1), why);
}

// The line of the GCMODEL section that gives the key, or null.
const FSvrInputOrigin* roughnessLine(const FSvrInputOrigins& o, const std::string& key)
{
    // Only a line's first field is compared, as each roughness line is known by the key it starts
    // with. If a key is repeated, the first such line is returned.
    for (const FSvrInputOrigin& g : o.roughness)
        if (!g.fields.empty() && g.fields.front().first == key) return &g;
    return nullptr;
}

// The roughness model versions the table's sweep takes, and the GCMODEL keys each reads.
const struct {
    // Compared with the parsed version number. An entry added here must also be added to
    // kVersionList, which is separate text.
    int32_t version;
    const char* name;
    // Keys that must have a line in the section once VER= selects this version; an empty list
    // demands none.
    std::vector<const char*> reads;
} kRoughnessVersions[] = {{0, "no roughness", {}},
                          {2, "spherical nodules", {"SIGMA", "PH", "PW"}},
                          {21, "spherical nodules", {"SIGMA", "PH", "PW"}},
                          {11, "Hammerstad-Jensen", {"SIGMA", "SRMS"}}};
// "SIGMA=, PH= and PW="
std::string keyList(const std::vector<const char*>& keys)
{
    // The test for the first key comes before the test for the last, so a single key gets no
    // "and": one key gives "SIGMA=", two give "SIGMA= and SRMS=".
    std::string text;
    for (std::size_t k = 0; k < keys.size(); ++k)
        text += (k == 0 ? "" : k + 1 == keys.size() ? " and " : ", ") + std::string(keys[k]) + "=";
    return text;
}

const char* const kVersionList = "0 (no roughness), 2 and 21 (spherical nodules), 11 (Hammerstad-Jensen)";

// GCTLMODELA 0 or 1; with 1 and a table asked for, a GCMODEL section whose version the sweep
// takes, with every value that version reads, and loss tangents for which the wideband
// dielectric model keeps C above 0 up to the table's last frequency.
void checkSweepModels(const FSvrInputRecords& r)
{
    // Most of these checks ask whether a line was given at all, which only the origins can tell,
    // so without them nothing is checked here.
    const FSvrInputOrigins* o = r.origins;
    const FSvrSettings* s = r.settings;
    if (!o || !s) return;
    const FSvrInputOrigin* switchLine = o->gcTlModel.line > 0 ? &o->gcTlModel : nullptr;
    // Tested before the output form is looked at, so a bad switch value is refused even when no
    // table is asked for.
    if (s->gcTlModel != 0 && s->gcTlModel != 1)
        refuse(switchLine, "GCTLMODELA",
               written(switchLine, "GCTLMODELA") +
                   " is neither 0 (the plain sweep) nor 1 (the sweep with conductor roughness and the "
                   "wideband dielectric model)");
    if (s->gcTlModel != 1 || s->outputForm != FSVR_FORM_TABLE) return;
    const FSvrInputOrigin* section = o->gcModel.line > 0 ? &o->gcModel : nullptr;
    if (!section)
        refuse(switchLine, "GCTLMODELA",
               "GCTLMODELA 1 sweeps the table with the conductor roughness and the wideband dielectric "
               "model that a GCMODEL section sets, and the input has none: give one with REFFREQ= "
               "and VER=, or GCTLMODELA 0");
    // Without VER= the sweep takes version 0 (no roughness): then no roughness value may be given.
    const FSvrInputOrigin* ver = roughnessLine(*o, "VER");
    // The key named is the first in this list's order, not the input's: a section giving SRMS= and
    // then PH= without VER= is refused over PH=.
    for (const char* key : {"SIGMA", "PH", "PW", "SRMS"})
        if (!ver && roughnessLine(*o, key))
            refuse(section, "GCMODEL",
                   std::string("the section gives ") + key + "= but no VER=, which takes no roughness (0); "
                   "give the roughness model's version: " + kVersionList);
    const FSvrGcModel& gc = r.root->gc;
    const auto* version = std::find_if(std::begin(kRoughnessVersions), std::end(kRoughnessVersions),
                                       [&](const auto& v) { return v.version == gc.version; });
    // Versions 1 and 3 are worded as known but not swept, any other unlisted number as no version
    // at all.
    if (version == std::end(kRoughnessVersions))
        refuse(ver, "GCMODEL",
               written(ver, "VER") +
                   (gc.version == 1 || gc.version == 3
                        ? " is a version this solver does not sweep (MKL_ONLY_MODE); it sweeps "
                        : " is not a roughness model version; the versions are ") +
                   kVersionList);
    // VER 11 with only SIGMA= is refused for the missing SRMS=, and the message lists both keys.
    // Version 0 has nothing to read, so the loop does not run.
    for (const char* key : version->reads)
        if (ver && !roughnessLine(*o, key))
            refuse(ver, "GCMODEL",
                   written(ver, "VER") + " (" + version->name + ") reads " + keyList(version->reads) +
                       ", and the GCMODEL section (line " + toText(section->line) + ") gives no " + key + "=");
    // Required for version 0 too, since the dielectric model uses the reference frequency whatever
    // the roughness.
    if (!roughnessLine(*o, "REFFREQ"))
        refuse(section, "GCMODEL",
               "the section gives no REFFREQ= (the reference frequency of the wideband dielectric "
               "model GCTLMODELA 1 sweeps with, Hz)");
    // The limit depends on the highest frequency of the table and on the reference frequency, so
    // the same loss tangent may pass with one sweep and be refused with another.
    const double top = fsvrHighFrequency(s->fStop);
    const double limit = fsvrDielectricTandLimit(top, gc.refFreq);
    for (int16_t k = 0; r.stack && k < r.stack->layerCount; ++k) {
        // A tangent equal to the limit is refused, in line with the message's "below".
        if (r.stack->layers[k].tand < limit) continue;
        const FSvrInputOrigin* origin = at(&o->layers, static_cast<std::size_t>(k));
        refuse(origin, "layer " + toText(k + 1),
               fault(origin, "TAND",
                     gFormat("is beyond the wideband dielectric model that GCTLMODELA 1 sweeps with to "
                             "%g Hz (REFFREQ %g Hz): its permittivity, and C, would fall to 0 or below "
                             "there; loss tangents below %.4g hold",
                             top, gc.refFreq, limit)));
    }
}

}  // namespace

// Exact, case-sensitive match; the first field with the key wins, and an absent key gives an empty
// string.
std::string FSvrInputOrigin::Field(const std::string& key) const
{
    for (const auto& f : fields)
        if (f.first == key) return f.second;
    return std::string();
}

// Returns normally only if every check passes; the first fault throws FSvrInputError. Single
// values are checked first, then the geometry as a whole, then the sweep models. The conductor
// list and the root record must be set, while the stack, settings and origins may be null.
void fsvrCheckInput(const FSvrInputRecords& r)
{
    const FSvrInputOrigins* o = r.origins;
    const FSvrStack* stack = r.stack;
    for (int16_t k = 0; stack && k < stack->layerCount; ++k) {
        const FSvrLayer& l = stack->layers[k];
        const FSvrInputOrigin* origin = at(o ? &o->layers : nullptr, static_cast<std::size_t>(k));
        const std::string place = "layer " + toText(k + 1);
        checkThickness(origin, place, l.thickness);
        checkQuantity(origin, place, "E", FSvrQuantity::PERMITTIVITY, l.er);
        checkQuantity(origin, place, "TAND", FSvrQuantity::LOSS_TANGENT, l.tand);
    }
    if (stack) {
        const struct {
            const FSvrPlane* plane;
            const FSvrInputOrigin* origin;
            const char* place;
        } planes[] = {{stack->top, o ? &o->top : nullptr, "the top plane"},
                      {stack->substrate, o ? &o->substrate : nullptr, "the substrate"},
                      {stack->back, o ? &o->back : nullptr, "the back plane"}};
        for (const auto& p : planes) {
            // A null plane means the cross-section has none, which is allowed.
            if (!p.plane) continue;
            checkThickness(p.origin, p.place, p.plane->thickness);
            checkQuantity(p.origin, p.place, "SIGMA", FSvrQuantity::CONDUCTIVITY, p.plane->sigma);
        }
    }
    for (std::size_t k = 0; k < r.conductors->size(); ++k)
        checkConductor(*(*r.conductors)[k], at(o ? &o->conductors : nullptr, k),
                       "conductor " + toText(k + 1));
    if (o) {
        // A roughness value is checked only if a line gives its key, so values the input never set
        // cannot cause a refusal.
        const FSvrGcModel& gc = r.root->gc;
        const struct {
            const char* key;
            FSvrQuantity quantity;
            double value;
        } roughness[] = {{"SIGMA", FSvrQuantity::CONDUCTIVITY, gc.sigma},
                         {"PH", FSvrQuantity::ROUGHNESS, gc.ph},
                         {"PW", FSvrQuantity::ROUGHNESS, gc.pw},
                         {"SRMS", FSvrQuantity::ROUGHNESS, gc.srms}};
        for (const FSvrInputOrigin& g : o->roughness)
            for (const auto& q : roughness)
                if (!g.fields.empty() && g.fields.front().first == q.key)
                    checkQuantity(&g, "GCMODEL", q.key, q.quantity, q.value);
    }
    // The geometry checks divide by the unit factor and walk the stack, so they run only with a
    // stack and a factor above 0.
    const double uf = r.root->unitFactor;
    if (stack && uf > 0.0) {
        const std::vector<FSvrExtentItem> items = extentItems(r, uf);
        std::size_t far = 0;
        const std::string why = fsvrExtentRefusal(items, o && !o->unit.empty() ? o->unit : "M", &far);
        if (!why.empty()) {
            // The item carries its own name and line, so layers, planes and conductors are all
            // reported the same way without going back to their origins.
            if (items[far].line > 0)
                throw FSvrInputError(static_cast<int32_t>(items[far].line), why, items[far].name);
            throw FSvrInputError(items[far].name + " " + why);
        }
        // Reached only when all extents have passed.
        checkContacts(r, uf);
    }
    // Outside the geometry condition, so it runs with or without a stack.
    checkSweepModels(r);
}

}  // namespace ORV
