/*
 * Turns the text of a solver input into the unit factor, stack, conductors and settings of one
 * solve. fsvrApplyInput normalises each line, gathers a section's lines into a Body and hands it
 * to applySection when the next section opens; the apply functions then match keys and field
 * prefixes, convert the values and write them to the records. Matching uses the upper-cased text,
 * while numbers and refusals use the text as written. Lengths are scaled by root->unitFactor as it
 * stands when a section is applied, so LINEARUNITS has to come before STACK, CONDUCTORS and
 * ANALYSIS. A number that does not read ends the parse with FSvrInputError, and records written
 * before it keep their new values.
 */
#include "fsvr/input/FSvrInput.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/input/FSvrKeywords.h"

namespace ORV {

namespace {


// A line of a section as the parser reads it (upper case), as written (the same characters in
// their own case), and its 1-based place in the input.
struct Line {
    std::string text;
    std::string raw;
    int32_t number;
};
using Body = std::vector<Line>;

// A piece of a line as the parser reads it and as written.
struct Piece {
    std::string text;
    std::string raw;
};

// A text shorter than the prefix compares unequal, so it needs no length check. Longer words that
// begin with the prefix match too.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text after the line's first blank, or the whole line when it has none.
std::string lineValue(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    // A line that is only its key yields the key itself, so a bare NAME line stores its own word
    // as the model name.
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

std::string trimmed(std::string text)
{
    strTrim(text);
    return text;
}

// The blank-separated pieces of the line from offset from on (its runs of blanks are single).
std::vector<Piece> piecesFrom(const Line& line, std::size_t from)
{
    std::vector<Piece> pieces;
    while (from < line.text.size()) {
        std::size_t end = line.text.find(' ', from);
        if (end == std::string::npos) end = line.text.size();
        // Both strings are cut at offsets found in text, which works only while text and raw have
        // the same length, character for character. The length test drops empty pieces.
        if (end > from) pieces.push_back({line.text.substr(from, end - from), line.raw.substr(from, end - from)});
        from = end + 1;
    }
    return pieces;
}

// The text after the line's first blank (the whole line when it has none), trimmed.
Piece valueOf(const Line& line)
{
    const std::size_t blank = line.text.find(' ');
    const std::size_t from = blank == std::string::npos ? 0 : blank + 1;
    return {trimmed(line.text.substr(from)), trimmed(line.raw.substr(from))};
}

// The first of the keys (LineKeywords indices) that the line starts with, or -1.
int lineKey(const std::string& line, std::initializer_list<int> keys)
{
    for (int k : keys)
        if (startsWith(line, LineKeywords[static_cast<std::size_t>(k)])) return k;
    return -1;
}

// A field's key without its "=".
std::string fieldName(int field)
{
    const std::string& prefix = FieldKeywords[static_cast<std::size_t>(field)];
    return prefix.substr(0, prefix.size() - 1);
}

// Matches each field against the prefixes (FieldKeywords indices) in the order given; a prefix is
// used once per line and later fields that start with it are ignored. apply gets the prefix and
// the text after the field's first "="; the origin records it as written, by the field's key.
template <class Apply>
void applyFields(const std::vector<Piece>& fields, std::initializer_list<int> prefixes,
                 FSvrInputOrigin& origin, Apply apply)
{
    // Indexed by field, not by position in the prefix list, so one flag covers a field wherever it
    // appears on the line.
    bool used[FSVR_FIELD_COUNT] = {};
    // apply runs in the order the fields stand on the line, not in the order of prefixes;
    // callbacks that combine two fields depend on this.
    for (const Piece& field : fields) {
        for (int p : prefixes) {
            if (!startsWith(field.text, FieldKeywords[static_cast<std::size_t>(p)])) continue;
            if (!used[p]) {
                used[p] = true;
                const std::size_t eq = field.text.find('=') + 1;
                const Piece value{field.text.substr(eq), field.raw.substr(eq)};
                // Recorded before apply runs, so a field that the callback ignores still shows up
                // in the origin.
                origin.fields.emplace_back(fieldName(p), value.raw);
                apply(p, value);
            }
            // Leaves the prefix loop even for a repeated field, so the repeat is dropped and not
            // tried against later prefixes.
            break;
        }
    }
}

// How a refusal names a line: its key, and a conductor's name after its kind.
std::string lineLabel(const Line& line)
{
    const bool conductor = lineKey(line.text, {FSVR_KEY_SIGNAL, FSVR_KEY_RETURN, FSVR_KEY_FLOAT}) >= 0;
    std::size_t end = line.text.find_first_of(" =");
    // For "SIGNAL A X1=0" the first search stops at offset 6 and this one at 8, so the label is
    // "SIGNAL A". "REFFREQ=1e9" is no conductor and is cut at its equals sign. With no further
    // blank the label is the whole line.
    if (conductor && end != std::string::npos) end = line.text.find(' ', end + 1);
    return line.raw.substr(0, end);
}

// The refusal of a value that does not read: the key and the number module's cause, which quotes
// the value as written.
[[noreturn]] void refuseValue(const TNumberRead& read, const Line& line, const std::string& key)
{
    const std::string where = lineLabel(line);
    // The label is left out when it equals the key, or the message would name the same word twice.
    throw FSvrInputError(line.number, key + " " + read.cause, where == key ? std::string() : where);
}

double number(const Piece& value, const Line& line, const std::string& key)
{
    double v = 0.0;
    // Reads the text as written, not the upper-cased copy, so that the cause quotes what the user
    // typed.
    const TNumberRead read = gReadReal(value.raw, v);
    if (!read) refuseValue(read, line, key);
    return v;
}

// The default bounds admit the whole int range; a caller with a narrower range passes it here, so
// that the number module's refusal covers it too.
int32_t integer(const Piece& value, const Line& line, const std::string& key, int lo = INT_MIN,
                int hi = INT_MAX)
{
    int v = 0;
    const TNumberRead read = gReadInt(value.raw, v, lo, hi);
    if (!read) refuseValue(read, line, key);
    return v;
}

FSvrInputOrigin originOf(const Line& line)
{
    FSvrInputOrigin o;
    o.line = line.number;
    o.label = lineLabel(line);
    return o;
}

// The memory is zeroed and no constructor runs, so T has to be plain data for which all zero bytes
// are a valid start. Fields that the input omits stay zero. Release such a record with std::free,
// not delete.
template <class T>
T* newRecord()
{
    auto* record = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (!record) throw std::bad_alloc();
    return record;
}

void applyLinearUnits(const Body& lines, FSvrInputRecords& r)
{
    const std::string unit = trimmed(lineValue(lines[0].text));
    if (!fsvrUnitKnown(unit))
        fsvrMessage("\nWarning: LINEARUNITS %s is not a unit of M, CM, MM, UM, INCH, MIL: lengths are "
                    "read in metres\n",
                    unit.c_str());
    // An unknown unit is only warned about: the factor becomes 1.0 and the origin below records
    // "M", so both agree with the metres named in the message.
    r.root->unitFactor = fsvrUnitFactor(unit);
    if (r.origins) r.origins->unit = fsvrUnitKnown(unit) ? unit : "M";
}

// Takes the upper-cased text, so the model name loses the case it was written in.
void applyName(const Body& lines, FSvrInputRecords& r)
{
    fsvrCopyText(r.settings->modelName, lineValue(lines[0].text).c_str(), "model name");
}

void applyStack(const Body& lines, FSvrInputRecords& r)
{
    FSvrStack* stack = r.stack;
    const double uf = r.root->unitFactor;
    std::vector<FSvrLayer> layers;
    // Layers already in the stack are kept at the low end and the section's layers go on top of
    // them.
    if (stack->layers && stack->layerCount > 0)
        layers.assign(stack->layers, stack->layers + stack->layerCount);
    std::vector<FSvrInputOrigin> origins(layers.size());
    // Indexed by line key, which requires the TOPPLANE and SUBSTRATE keys to be no larger than the
    // BACKPLANE key.
    bool planeSeen[FSVR_KEY_BACKPLANE + 1] = {};
    FSvrInputOrigin planeOrigins[FSVR_KEY_BACKPLANE + 1];
    for (std::size_t i = lines.size(); i-- > 1;) {
        const Line& line = lines[i];
        const int key = lineKey(line.text, {FSVR_KEY_TOPPLANE, FSVR_KEY_ILD, FSVR_KEY_ILM,
                                            FSVR_KEY_SUBSTRATE, FSVR_KEY_BACKPLANE});
        if (key < 0) continue;
        const std::size_t blank = line.text.find(' ');
        const std::vector<Piece> fields =
            blank == std::string::npos ? piecesFrom(line, 0) : piecesFrom(line, blank + 1);
        FSvrInputOrigin origin = originOf(line);
        if (key == FSVR_KEY_ILD || key == FSVR_KEY_ILM) {
            // Checked before the layer is added, and layers kept from before count towards the
            // limit.
            if (layers.size() >= static_cast<std::size_t>(FSVR_MAX_LAYERS))
                throw FSvrInputError(line.number, "the STACK section holds more than " +
                                                      toText(FSVR_MAX_LAYERS) + " layers");
            FSvrLayer layer{};
            applyFields(fields, {FSVR_FLD_H, FSVR_FLD_SIGMA, FSVR_FLD_E, FSVR_FLD_TAND}, origin,
                        [&](int p, const Piece& value) {
                            const double v = number(value, line, fieldName(p));
                            // Only the thickness is a length and gets scaled: H=5 with unit MIL
                            // gives 5 * 2.54e-5 = 1.27e-4 m. The other fields are stored as read.
                            if (p == FSVR_FLD_H) layer.thickness = v * uf;
                            else if (p == FSVR_FLD_SIGMA) layer.sigma = v;
                            else if (p == FSVR_FLD_E) layer.er = v;
                            else layer.tand = v;
                        });
            layers.push_back(layer);
            origins.push_back(std::move(origin));
            continue;
        }
        // As the walk runs upwards, the plane line nearest the section's end wins; an earlier line
        // for the same plane is skipped without its values being read.
        if (planeSeen[key]) continue;
        planeSeen[key] = true;
        // Points at the stack's own pointer, so that the callback below can remove the plane from
        // the stack and not just from a local copy.
        FSvrPlane** slot = key == FSVR_KEY_TOPPLANE    ? &stack->top
                           : key == FSVR_KEY_SUBSTRATE ? &stack->substrate
                                                       : &stack->back;
        std::free(*slot);
        *slot = newRecord<FSvrPlane>();
        applyFields(fields, {FSVR_FLD_H, FSVR_FLD_SIGMA}, origin, [&](int p, const Piece& value) {
            if (!*slot) return;  // dropped by its H= field
            const double v = number(value, line, fieldName(p));
            if (p == FSVR_FLD_SIGMA) {
                (*slot)->sigma = v;
            } else if (v * uf < 1e-20) {
                // A zero, negative or vanishing thickness, such as H=0, means that the stack has
                // no such plane, which a null pointer expresses. A line without H= keeps its plane
                // with thickness 0.
                std::free(*slot);
                *slot = nullptr;
            } else {
                (*slot)->thickness = v * uf;
            }
        });
        if (*slot) planeOrigins[key] = std::move(origin);
    }
    // Allocated with malloc because the stack's array is released with std::free. An empty stack
    // gets a null array and a count of 0.
    auto* array = static_cast<FSvrLayer*>(
        layers.empty() ? nullptr : std::malloc(layers.size() * sizeof(FSvrLayer)));
    if (!layers.empty() && !array) throw std::bad_alloc();
    for (std::size_t k = 0; k < layers.size(); ++k) array[k] = layers[k];
    // The old array goes only after the new one is filled, so a refusal while reading the lines
    // leaves the stack's layers as they were.
    std::free(stack->layers);
    stack->layers = array;
    stack->layerCount = static_cast<int16_t>(layers.size());
    if (r.origins) {
        r.origins->layers = std::move(origins);
        r.origins->top = std::move(planeOrigins[FSVR_KEY_TOPPLANE]);
        r.origins->substrate = std::move(planeOrigins[FSVR_KEY_SUBSTRATE]);
        r.origins->back = std::move(planeOrigins[FSVR_KEY_BACKPLANE]);
    }
}

void applyConductors(const Body& lines, FSvrInputRecords& r)
{
    const double uf = r.root->unitFactor;
    // Counts the signals already in the list, so that the numbering continues: with two present,
    // the next SIGNAL conductor gets 3.
    int32_t signals = 0;
    for (const FSvrConductor* c : *r.conductors)
        if (c && c->signal > 0) ++signals;
    // Pads with empty origins for conductors that were there before, so that an origin has the
    // same index as its conductor.
    if (r.origins) r.origins->conductors.resize(r.conductors->size());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const int kind = lineKey(line.text, {FSVR_KEY_SIGNAL, FSVR_KEY_RETURN, FSVR_KEY_FLOAT});
        if (kind < 0) continue;
        if (r.conductors->size() >= static_cast<std::size_t>(FSVR_MAX_CONDUCTORS))
            throw FSvrInputError(line.number, "the CONDUCTORS section holds more than " +
                                                  toText(FSVR_MAX_CONDUCTORS) + " conductors");
        auto* c = newRecord<FSvrConductor>();
        // Joins the list before its fields are read, so that a refused value leaves the record
        // with the list's owner and does not lose it.
        r.conductors->push_back(c);
        fsvrCopyText(c->shape, "RECTANGLE", "conductor shape");
        c->index = static_cast<int32_t>(r.conductors->size() - 1);
        // A SIGNAL conductor holds -1 until its fields have been read and gets its rank
        // afterwards; RETURN and FLOAT keep 0.
        c->signal = kind == FSVR_KEY_SIGNAL ? -1 : 0;
        FSvrInputOrigin origin = originOf(line);
        // The kind word and the conductor's name are skipped.
        const std::string& text = line.text;
        const std::size_t first = text.find(' ');
        const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        // In "SIGNAL A X1=0" the blanks are at 6 and 8, so the fields start at 9. With fewer than
        // two blanks the whole line is split, and words that match no prefix are ignored.
        const std::vector<Piece> fields = piecesFrom(line, second == std::string::npos ? 0 : second + 1);
        // Carries X3= over to X4= in input units, unscaled, so X3= has to stand before X4= on the
        // line.
        double x3 = 0.0;
        applyFields(fields,
                    {FSVR_FLD_X1, FSVR_FLD_X2, FSVR_FLD_X3, FSVR_FLD_X4, FSVR_FLD_Y1, FSVR_FLD_Y2,
                     FSVR_FLD_Y3, FSVR_FLD_Y4, FSVR_FLD_Z1, FSVR_FLD_Z2, FSVR_FLD_Z3, FSVR_FLD_Z4,
                     FSVR_FLD_SIGMA, FSVR_FLD_LAYER},
                    origin, [&](int p, const Piece& value) {
                        switch (p) {
                        // These corners are not stored and return before the conversion, so text
                        // in them that is no number is not refused.
                        case FSVR_FLD_Y3: case FSVR_FLD_Y4: case FSVR_FLD_Z4: return;
                        case FSVR_FLD_LAYER:
                            fsvrCopyText(c->layer, value.text.c_str(), "conductor layer name");
                            return;
                        default: break;
                        }
                        const double v = number(value, line, fieldName(p));
                        switch (p) {
                        case FSVR_FLD_X1: c->x1 = v * uf; break;
                        case FSVR_FLD_Y1: c->y1 = v * uf; break;
                        case FSVR_FLD_Z1: c->z1 = v * uf; break;
                        // The extents are differences from the corner read so far, so X1=, Y1= and
                        // Z1= have to come before their partners. With unit UM, X1=10 X2=25 gives
                        // a width of 15e-6 m.
                        case FSVR_FLD_X2: c->width = v * uf - c->x1; break;
                        case FSVR_FLD_Y2: c->yExtent = v * uf - c->y1; break;
                        // Z2= and Z3= both set the thickness; if a line has both, the later one
                        // counts.
                        case FSVR_FLD_Z2: case FSVR_FLD_Z3: c->thickness = v * uf - c->z1; break;
                        case FSVR_FLD_X3:
                            x3 = v;
                            // The presence of X3= alone turns the default RECTANGLE into a
                            // trapezoid.
                            fsvrCopyText(c->shape, "TRAPEZOIDAL", "conductor shape");
                            break;
                        case FSVR_FLD_X4:
                            // For X1=0 X2=10 X3=8 X4=2 the top width is 6 units and the top starts
                            // 2 units from x1.
                            c->topWidth = (x3 - v) * uf;
                            c->topOffset = v * uf - c->x1;
                            break;
                        default: c->sigma = v; break;  // SIGMA=
                        }
                    });
        // The rank among the SIGNAL conductors: the conductor's row (+ 1) in every matrix.
        if (kind == FSVR_KEY_SIGNAL) c->signal = static_cast<int16_t>(++signals);
        if (r.origins) r.origins->conductors.push_back(std::move(origin));
    }
}

// The value after the line's first "=", trimmed; a line without one does not read.
Piece valueAfterEquals(const Line& line, const std::string& key)
{
    const std::size_t eq = line.text.find('=');
    if (eq == std::string::npos)
        throw FSvrInputError(line.number, key + " has no \"=\" and value");
    return {trimmed(line.text.substr(eq + 1)), trimmed(line.raw.substr(eq + 1))};
}

void applyGcModel(const Body& lines, FSvrInputRecords& r)
{
    FSvrGcModel& gc = r.root->gc;
    if (r.origins) r.origins->gcModel = originOf(lines[0]);
    bool seen[FSVR_LINE_KEY_COUNT] = {};
    // Walks upwards so that the last line for a key wins; earlier ones are skipped unread. The
    // roughness origins therefore stand in reverse order of the input.
    for (std::size_t i = lines.size(); i-- > 1;) {
        const Line& line = lines[i];
        const int key = lineKey(line.text, {FSVR_KEY_SIGMA, FSVR_KEY_PH, FSVR_KEY_PW, FSVR_KEY_SRMS,
                                            FSVR_KEY_REFFREQ, FSVR_KEY_VER});
        if (key < 0 || seen[key]) continue;
        seen[key] = true;
        const std::string& name = LineKeywords[static_cast<std::size_t>(key)];
        const Piece value = valueAfterEquals(line, name);
        if (r.origins) {
            FSvrInputOrigin origin = originOf(line);
            // Replaces the plain line label, so that a later refusal also names the section.
            origin.label = "GCMODEL " + name;
            origin.fields.emplace_back(name, value.raw);
            r.origins->roughness.push_back(std::move(origin));
        }
        switch (key) {
        case FSVR_KEY_SIGMA: gc.sigma = number(value, line, name); break;
        case FSVR_KEY_PH: gc.ph = number(value, line, name); break;
        case FSVR_KEY_PW: gc.pw = number(value, line, name); break;
        case FSVR_KEY_SRMS: gc.srms = number(value, line, name); break;
        case FSVR_KEY_REFFREQ: {
            gc.refFreq = number(value, line, name);
            // An empty text means that the frequency is within its bounds; otherwise it holds the
            // reason that ends the refusal.
            const std::string why = fsvrOutOfRange(FSvrQuantity::FREQUENCY, gc.refFreq);
            if (!why.empty()) throw FSvrInputError(line.number, name + " " + gQuoteText(value.raw) + " " + why);
            break;
        }
        default: gc.version = integer(value, line, name); break;
        }
    }
}

// The FREQUENCY line: start, stop and points within their bounds, the start not above the stop.
void applyFrequency(const Line& line, FSvrInputRecords& r)
{
    FSvrSettings* s = r.settings;
    const std::size_t blank = line.text.find(' ');
    // Without a blank there are no fields, and the count test below refuses the line.
    const std::vector<Piece> fields = blank == std::string::npos ? std::vector<Piece>() : piecesFrom(line, blank + 1);
    bool wellFormed = fields.size() == 3;
    // Only the equals sign is required. The names are free and the position gives the meaning:
    // start, stop, then points.
    for (const Piece& f : fields) wellFormed = wellFormed && f.text.find('=') != std::string::npos;
    if (!wellFormed)
        throw FSvrInputError(line.number, "FREQUENCY needs three fields NAME=number, not " + gQuoteText(valueOf(line).raw));
    std::string names[3], texts[3];
    Piece values[3];
    for (int k = 0; k < 3; ++k) {
        const std::size_t eq = fields[k].text.find('=');
        // The equals sign is found in the upper-cased text but the name is cut from the raw text,
        // so that refusals repeat it as typed.
        names[k] = fields[k].raw.substr(0, eq);
        values[k] = {fields[k].text.substr(eq + 1), fields[k].raw.substr(eq + 1)};
        texts[k] = values[k].raw;
    }
    s->fStart = number(values[0], line, names[0]);
    s->fStop = number(values[1], line, names[1]);
    s->points = integer(values[2], line, names[2], 1, FSVR_MAX_POINTS);
    // Covers start and stop only; the point count was already bounded when it was read.
    for (int k = 0; k < 2; ++k) {
        const std::string why = fsvrOutOfRange(FSvrQuantity::FREQUENCY, k == 0 ? s->fStart : s->fStop);
        if (!why.empty())
            throw FSvrInputError(line.number, names[k] + " " + gQuoteText(texts[k]) + " " + why, lineLabel(line));
    }
    // Equal start and stop pass, which allows a sweep at a single frequency.
    if (s->fStop < s->fStart)
        throw FSvrInputError(line.number, names[1] + " " + gQuoteText(texts[1]) + " lies below " + names[0] + " " +
                                              gQuoteText(texts[0]) + ": the sweep runs up to it",
                             lineLabel(line));
    const double uf = r.root->unitFactor;
    // Dividing by the unit factor turns metres into input length units: a stop of 1e10 with unit
    // MM gives 3e8 / 1e10 / 0.001 = 30. A factor that is not positive gives 0 and avoids the
    // division.
    r.root->lengthBound = uf > 0.0 ? 3e8 / s->fStop / uf : 0.0;
}

void applyAnalysis(const Body& lines, FSvrInputRecords& r)
{
    FSvrSettings* s = r.settings;
    bool seen[FSVR_LINE_KEY_COUNT] = {};
    // The last FREQUENCY line and the last Output line of the section count, since the walk runs
    // upwards and seen blocks the earlier ones.
    for (std::size_t i = lines.size(); i-- > 1;) {
        const Line& line = lines[i];
        const int key = lineKey(line.text, {FSVR_KEY_FREQUENCY, FSVR_KEY_OUTPUT});
        if (key < 0 || seen[key]) continue;
        seen[key] = true;
        const std::string value = valueOf(line).text;
        if (key == FSVR_KEY_OUTPUT) {
            // An unknown form is stored as -1 and reported, but unlike a bad number it does not
            // stop the parse.
            s->outputForm = value == "TAB" ? FSVR_FORM_TABLE : value == "RLC" ? FSVR_FORM_RLGC : -1;
            if (s->outputForm < 0)
                fsvrMessage("\nInput error: line %d: ANALYSIS Output %s is neither TAB nor RLC\n",
                            static_cast<int>(line.number), value.c_str());
            continue;
        }
        // The sweep is read only while points still holds -1, so settings that arrive with a point
        // count keep their sweep and the line is not even checked.
        if (s->points == -1) applyFrequency(line, r);
    }
}

void applySolutionSetting(const Body& lines, FSvrInputRecords& r)
{
    FSvrSettings* s = r.settings;
    bool seen[FSVR_LINE_KEY_COUNT] = {};
    for (std::size_t i = lines.size(); i-- > 1;) {
        const Line& line = lines[i];
        const int key = lineKey(line.text, {FSVR_KEY_SOLVER, FSVR_KEY_INDUCTPRECOND,
                                            FSVR_KEY_INDUCTMAXREGRID, FSVR_KEY_INDUCTRESIDERROR,
                                            FSVR_KEY_INDUCTREGRIDTHRESH, FSVR_KEY_INDUCTREGRIDFAC});
        if (key < 0 || seen[key]) continue;
        seen[key] = true;
        // Values here follow a blank, not an equals sign as in the GCMODEL section. Names are
        // stored upper-cased, while numbers are read from the raw text.
        const Piece value = valueOf(line);
        const std::string& name = LineKeywords[static_cast<std::size_t>(key)];
        switch (key) {
        case FSVR_KEY_SOLVER: fsvrCopyText(s->solver, value.text.c_str(), "solver name"); break;
        case FSVR_KEY_INDUCTPRECOND:
            fsvrCopyText(s->inductPrecond, value.text.c_str(), "inductance preconditioner");
            break;
        case FSVR_KEY_INDUCTMAXREGRID: s->inductMaxRegrid = integer(value, line, name); break;
        case FSVR_KEY_INDUCTRESIDERROR: s->inductResidError = number(value, line, name); break;
        case FSVR_KEY_INDUCTREGRIDTHRESH: s->inductRegridThresh = number(value, line, name); break;
        default: s->inductRegridFac = number(value, line, name); break;
        }
    }
}

// The whole number after a section word ("MODE 1").
int32_t sectionInteger(const Line& line)
{
    const std::size_t blank = line.text.find(' ');
    // Without a blank valueOf would return the section word itself, so an empty value goes to the
    // reader instead.
    const Piece value = blank == std::string::npos ? Piece{} : valueOf(line);
    return integer(value, line, line.raw.substr(0, blank));
}

// lines is never empty: its first element is the line that opened the section, and the handlers
// that walk the body start after it.
void applySection(int section, const Body& lines, FSvrInputRecords& r)
{
    switch (section) {
    case FSVR_SEC_LINEARUNITS: applyLinearUnits(lines, r); break;
    case FSVR_SEC_NAME: applyName(lines, r); break;
    case FSVR_SEC_STACK: applyStack(lines, r); break;
    case FSVR_SEC_CONDUCTORS: applyConductors(lines, r); break;
    case FSVR_SEC_GCMODEL: applyGcModel(lines, r); break;
    case FSVR_SEC_ANALYSIS: applyAnalysis(lines, r); break;
    case FSVR_SEC_SOLUTIONSETTING: applySolutionSetting(lines, r); break;
    case FSVR_SEC_MODE: r.settings->mode = sectionInteger(lines[0]); break;
    case FSVR_SEC_GCTLMODELA:
        r.settings->gcTlModel = sectionInteger(lines[0]);
        if (r.origins) {
            r.origins->gcTlModel = originOf(lines[0]);
            r.origins->gcTlModel.fields.emplace_back("GCTLMODELA", valueOf(lines[0]).raw);
        }
        break;
    default: break;  // ZERONEGATIVERES and END
    }
}

// The line with its tabs turned into blanks, trimmed and its runs of blanks collapsed; empty for
// a comment.
std::string collapsedLine(const std::string& trimmedLine)
{
    std::string line = trimmedLine;
    // Tabs are replaced before trimming and before the test for "*", so that a comment indented by
    // a tab is still recognised.
    for (char& ch : line)
        if (ch == '\t') ch = ' ';
    strTrim(line);
    if (line.empty() || line[0] == '*') return std::string();
    strCollapseBlanks(line);
    return line;
}

// Metres per unit. Names are compared exactly, so callers have to pass the word trimmed and in
// upper case.
const struct {
    const char* name;
    double factor;
} kUnits[] = {{"M", 1.0},   {"CM", 0.01},     {"MM", 0.001},
              {"UM", 1e-6}, {"INCH", 0.0254}, {"MIL", 2.54e-5}};

}  // namespace

double fsvrUnitFactor(const std::string& unit)
{
    for (const auto& u : kUnits)
        if (unit == u.name) return u.factor;
    // The same result as for "M", so the factor alone cannot reveal an unknown word; fsvrUnitKnown
    // tells the two apart.
    return 1.0;
}

bool fsvrUnitKnown(const std::string& unit)
{
    for (const auto& u : kUnits)
        if (unit == u.name) return true;
    return false;
}

std::string fsvrInputLine(const std::string& trimmedLine)
{
    std::string line = collapsedLine(trimmedLine);
    return strToUpper(line);
}

bool fsvrHasSection(const std::vector<std::string>& lines, int section)
{
    // Both entry points that read SectionKeywords call this first, before they match any line.
    InitFsvKeywords();
    if (section < 0 || section >= FSVR_SECTION_COUNT) return false;
    // Tests this section's keyword alone, without the table order that fsvrApplyInput follows. A
    // comment line comes back empty and is tested like the others.
    for (const std::string& raw : lines)
        if (startsWith(fsvrInputLine(raw), SectionKeywords[static_cast<std::size_t>(section)])) return true;
    return false;
}

void fsvrApplyInput(const std::vector<std::string>& lines, FSvrInputRecords& records)
{
    InitFsvKeywords();
    bool seen[FSVR_SECTION_COUNT] = {};
    int current = -1;
    Body body;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string raw = collapsedLine(lines[n]);
        if (raw.empty()) continue;
        std::string line = raw;
        strToUpper(line);
        // Counts from 1 over all input lines, comments and empty ones included, so that it agrees
        // with a text editor; the value is capped at INT32_MAX.
        const int32_t number = static_cast<int32_t>(std::min<std::size_t>(n + 1, INT32_MAX));
        int opened = -1;
        for (int k = 0; k < FSVR_SECTION_COUNT; ++k) {
            if (!startsWith(line, SectionKeywords[static_cast<std::size_t>(k)])) continue;
            // A section opens once. A second STACK line leaves opened at -1 and is added to the
            // current section's body like an ordinary line, as are the lines after it.
            if (!seen[k]) opened = k;
            break;
        }
        if (opened < 0) {
            // Lines before the first section have no body to join and are dropped.
            if (current >= 0) body.push_back({std::move(line), std::move(raw), number});
            continue;
        }
        // The finished section is applied before the body is reused, so sections take effect in
        // input order and a later one sees the unit factor set by an earlier one.
        if (current >= 0) applySection(current, body, records);
        seen[opened] = true;
        current = opened;
        // Starts the new body with the opening line as element 0, where the handlers look for a
        // value on the section line, such as the number after MODE.
        body.assign(1, {std::move(line), std::move(raw), number});
    }
}

}  // namespace ORV
