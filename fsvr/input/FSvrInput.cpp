#include "fsvr/input/FSvrInput.h"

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

using Lines = std::vector<std::string>;

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text after the line's first blank, or the whole line when it has none.
std::string lineValue(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

std::string trimmed(std::string text)
{
    strTrim(text);
    return text;
}

Lines splitBlanks(const std::string& text)
{
    Lines fields;
    gSplitString(text, fields, " ", false);
    return fields;
}

// The first of the keys (LineKeywords indices) that the line starts with, or -1.
int lineKey(const std::string& line, std::initializer_list<int> keys)
{
    for (int k : keys)
        if (startsWith(line, LineKeywords[static_cast<std::size_t>(k)])) return k;
    return -1;
}

// Matches each field against the prefixes (FieldKeywords indices) in the order given; a prefix is
// used once per line and later fields that start with it are ignored. apply gets the prefix and
// the text after the field's first "=".
template <class Apply>
void applyFields(const Lines& fields, std::initializer_list<int> prefixes, Apply apply)
{
    bool used[FSVR_FIELD_COUNT] = {};
    for (const std::string& field : fields) {
        for (int p : prefixes) {
            if (!startsWith(field, FieldKeywords[static_cast<std::size_t>(p)])) continue;
            if (!used[p]) {
                used[p] = true;
                apply(p, field.substr(field.find('=') + 1));
            }
            break;
        }
    }
}

double number(const std::string& text) { return strToDouble(text); }

// Optional sign and leading decimal digits; 0 when there are none (clamped to 32 bits).
int32_t leadingInteger(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int32_t>(value);
}

template <class T>
T* newRecord()
{
    auto* record = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (!record) throw std::bad_alloc();
    return record;
}

void applyLinearUnits(const Lines& lines, FSvrInputRecords& r)
{
    const std::string unit = trimmed(lineValue(lines[0]));
    if (!fsvrUnitKnown(unit))
        fsvrMessage("\nWarning: LINEARUNITS %s is not a unit of M, CM, MM, UM, INCH, MIL: lengths are "
                    "read in metres\n",
                    unit.c_str());
    r.root->unitFactor = fsvrUnitFactor(unit);
}

void applyName(const Lines& lines, FSvrInputRecords& r)
{
    fsvrCopyText(r.settings->modelName, lineValue(lines[0]).c_str(), "model name");
}

void applyStack(const Lines& lines, FSvrInputRecords& r)
{
    FSvrStack* stack = r.stack;
    const double uf = r.root->unitFactor;
    std::vector<FSvrLayer> layers;
    if (stack->layers && stack->layerCount > 0)
        layers.assign(stack->layers, stack->layers + stack->layerCount);
    bool planeSeen[FSVR_KEY_BACKPLANE + 1] = {};
    for (std::size_t i = lines.size(); i-- > 1;) {
        const std::string& line = lines[i];
        const int key = lineKey(line, {FSVR_KEY_TOPPLANE, FSVR_KEY_ILD, FSVR_KEY_ILM,
                                       FSVR_KEY_SUBSTRATE, FSVR_KEY_BACKPLANE});
        if (key < 0) continue;
        const Lines fields = splitBlanks(lineValue(line));
        if (key == FSVR_KEY_ILD || key == FSVR_KEY_ILM) {
            FSvrLayer layer{};
            applyFields(fields, {FSVR_FLD_H, FSVR_FLD_SIGMA, FSVR_FLD_E, FSVR_FLD_TAND},
                        [&](int p, const std::string& text) {
                            const double v = number(text);
                            if (p == FSVR_FLD_H) layer.thickness = v * uf;
                            else if (p == FSVR_FLD_SIGMA) layer.sigma = v;
                            else if (p == FSVR_FLD_E) layer.er = v;
                            else layer.tand = v;
                        });
            if (layers.size() >= static_cast<std::size_t>(INT16_MAX))
                throw FSvrInputError("more than 32767 layers in the STACK section");
            layers.push_back(layer);
            continue;
        }
        if (planeSeen[key]) continue;
        planeSeen[key] = true;
        FSvrPlane** slot = key == FSVR_KEY_TOPPLANE    ? &stack->top
                           : key == FSVR_KEY_SUBSTRATE ? &stack->substrate
                                                       : &stack->back;
        std::free(*slot);
        *slot = newRecord<FSvrPlane>();
        applyFields(fields, {FSVR_FLD_H, FSVR_FLD_SIGMA}, [&](int p, const std::string& text) {
            if (!*slot) return;  // dropped by its H= field
            const double v = number(text);
            if (p == FSVR_FLD_SIGMA) {
                (*slot)->sigma = v;
            } else if (v * uf < 1e-20) {
                std::free(*slot);
                *slot = nullptr;
            } else {
                (*slot)->thickness = v * uf;
            }
        });
    }
    auto* array = static_cast<FSvrLayer*>(
        layers.empty() ? nullptr : std::malloc(layers.size() * sizeof(FSvrLayer)));
    if (!layers.empty() && !array) throw std::bad_alloc();
    for (std::size_t k = 0; k < layers.size(); ++k) array[k] = layers[k];
    std::free(stack->layers);
    stack->layers = array;
    stack->layerCount = static_cast<int16_t>(layers.size());
}

void applyConductors(const Lines& lines, FSvrInputRecords& r)
{
    const double uf = r.root->unitFactor;
    int32_t signals = 0;
    for (const FSvrConductor* c : *r.conductors)
        if (c && c->signal > 0) ++signals;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int kind = lineKey(line, {FSVR_KEY_SIGNAL, FSVR_KEY_RETURN, FSVR_KEY_FLOAT});
        if (kind < 0) continue;
        if (kind == FSVR_KEY_SIGNAL && signals >= INT16_MAX)
            throw FSvrInputError("more than 32767 SIGNAL conductors");
        auto* c = newRecord<FSvrConductor>();
        r.conductors->push_back(c);
        fsvrCopyText(c->shape, "RECTANGLE", "conductor shape");
        c->index = static_cast<int32_t>(r.conductors->size() - 1);
        c->signal = kind == FSVR_KEY_SIGNAL ? -1 : 0;
        // The kind word and the conductor's name are skipped.
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        const Lines fields =
            splitBlanks(second == std::string::npos ? line : line.substr(second + 1));
        double x3 = 0.0;
        applyFields(fields,
                    {FSVR_FLD_X1, FSVR_FLD_X2, FSVR_FLD_X3, FSVR_FLD_X4, FSVR_FLD_Y1, FSVR_FLD_Y2,
                     FSVR_FLD_Y3, FSVR_FLD_Y4, FSVR_FLD_Z1, FSVR_FLD_Z2, FSVR_FLD_Z3, FSVR_FLD_Z4,
                     FSVR_FLD_SIGMA, FSVR_FLD_LAYER},
                    [&](int p, const std::string& text) {
                        switch (p) {
                        case FSVR_FLD_Y3: case FSVR_FLD_Y4: case FSVR_FLD_Z4: return;
                        case FSVR_FLD_LAYER:
                            fsvrCopyText(c->layer, text.c_str(), "conductor layer name");
                            return;
                        default: break;
                        }
                        const double v = number(text);
                        switch (p) {
                        case FSVR_FLD_X1: c->x1 = v * uf; break;
                        case FSVR_FLD_Y1: c->y1 = v * uf; break;
                        case FSVR_FLD_Z1: c->z1 = v * uf; break;
                        case FSVR_FLD_X2: c->width = v * uf - c->x1; break;
                        case FSVR_FLD_Y2: c->yExtent = v * uf - c->y1; break;
                        case FSVR_FLD_Z2: case FSVR_FLD_Z3: c->thickness = v * uf - c->z1; break;
                        case FSVR_FLD_X3:
                            x3 = v;
                            fsvrCopyText(c->shape, "TRAPEZOIDAL", "conductor shape");
                            break;
                        case FSVR_FLD_X4:
                            c->topWidth = (x3 - v) * uf;
                            c->topOffset = v * uf - c->x1;
                            break;
                        default: c->sigma = v; break;  // SIGMA=
                        }
                    });
        // The rank among the SIGNAL conductors: the conductor's row (+ 1) in every matrix.
        if (kind == FSVR_KEY_SIGNAL) c->signal = static_cast<int16_t>(++signals);
    }
}

// The value after the line's first "=", trimmed; a line without one does not read.
std::string valueAfterEquals(const std::string& line)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) throw line;
    return trimmed(line.substr(eq + 1));
}

void applyGcModel(const Lines& lines, FSvrInputRecords& r)
{
    FSvrGcModel& gc = r.root->gc;
    bool seen[FSVR_LINE_KEY_COUNT] = {};
    for (std::size_t i = lines.size(); i-- > 1;) {
        const std::string& line = lines[i];
        const int key = lineKey(line, {FSVR_KEY_SIGMA, FSVR_KEY_PH, FSVR_KEY_PW, FSVR_KEY_SRMS,
                                       FSVR_KEY_REFFREQ, FSVR_KEY_VER});
        if (key < 0 || seen[key]) continue;
        seen[key] = true;
        const std::string value = valueAfterEquals(line);
        switch (key) {
        case FSVR_KEY_SIGMA: gc.sigma = number(value); break;
        case FSVR_KEY_PH: gc.ph = number(value); break;
        case FSVR_KEY_PW: gc.pw = number(value); break;
        case FSVR_KEY_SRMS: gc.srms = number(value); break;
        case FSVR_KEY_REFFREQ:
            gc.refFreq = number(value);
            if (!(gc.refFreq > 0.0))
                throw FSvrInputError("REFFREQ must be above 0 Hz (line \"" + line + "\")");
            break;
        default: gc.version = strToInt(value); break;
        }
    }
}

void applyAnalysis(const Lines& lines, FSvrInputRecords& r)
{
    FSvrSettings* s = r.settings;
    bool seen[FSVR_LINE_KEY_COUNT] = {};
    for (std::size_t i = lines.size(); i-- > 1;) {
        const std::string& line = lines[i];
        const int key = lineKey(line, {FSVR_KEY_FREQUENCY, FSVR_KEY_OUTPUT});
        if (key < 0 || seen[key]) continue;
        seen[key] = true;
        const std::string value = trimmed(lineValue(line));
        if (key == FSVR_KEY_OUTPUT) {
            s->outputForm = value == "TAB" ? FSVR_FORM_TABLE : value == "RLC" ? FSVR_FORM_RLGC : -1;
            if (s->outputForm < 0)
                fsvrMessage("\nInput error: ANALYSIS Output %s is neither TAB nor RLC\n", value.c_str());
            continue;
        }
        if (s->points != -1) continue;
        const Lines fields = splitBlanks(value);
        bool wellFormed = fields.size() == 3;
        for (const std::string& f : fields) wellFormed = wellFormed && f.find('=') != std::string::npos;
        if (!wellFormed)
            throw FSvrInputError("FREQUENCY needs three fields NAME=number (line \"" + line + "\")");
        s->fStart = number(fields[0].substr(fields[0].find('=') + 1));
        s->fStop = number(fields[1].substr(fields[1].find('=') + 1));
        s->points = strToInt(fields[2].substr(fields[2].find('=') + 1));
        if (s->points > FSVR_MAX_POINTS)
            throw FSvrInputError("FREQUENCY asks for more than " + toText(FSVR_MAX_POINTS) +
                                 " points (line \"" + line + "\")");
        const double uf = r.root->unitFactor;
        r.root->lengthBound = (s->fStop > 0.0 && uf > 0.0) ? 3e8 / s->fStop / uf : 0.0;
    }
}

void applySolutionSetting(const Lines& lines, FSvrInputRecords& r)
{
    FSvrSettings* s = r.settings;
    bool seen[FSVR_LINE_KEY_COUNT] = {};
    for (std::size_t i = lines.size(); i-- > 1;) {
        const std::string& line = lines[i];
        const int key = lineKey(line, {FSVR_KEY_SOLVER, FSVR_KEY_INDUCTPRECOND,
                                       FSVR_KEY_INDUCTMAXREGRID, FSVR_KEY_INDUCTRESIDERROR,
                                       FSVR_KEY_INDUCTREGRIDTHRESH, FSVR_KEY_INDUCTREGRIDFAC});
        if (key < 0 || seen[key]) continue;
        seen[key] = true;
        const std::string value = trimmed(lineValue(line));
        switch (key) {
        case FSVR_KEY_SOLVER: fsvrCopyText(s->solver, value.c_str(), "solver name"); break;
        case FSVR_KEY_INDUCTPRECOND:
            fsvrCopyText(s->inductPrecond, value.c_str(), "inductance preconditioner");
            break;
        case FSVR_KEY_INDUCTMAXREGRID: s->inductMaxRegrid = strToInt(value); break;
        case FSVR_KEY_INDUCTRESIDERROR: s->inductResidError = number(value); break;
        case FSVR_KEY_INDUCTREGRIDTHRESH: s->inductRegridThresh = number(value); break;
        default: s->inductRegridFac = number(value); break;
        }
    }
}

void applySection(int section, const Lines& lines, FSvrInputRecords& r)
{
    switch (section) {
    case FSVR_SEC_LINEARUNITS: applyLinearUnits(lines, r); break;
    case FSVR_SEC_NAME: applyName(lines, r); break;
    case FSVR_SEC_STACK: applyStack(lines, r); break;
    case FSVR_SEC_CONDUCTORS: applyConductors(lines, r); break;
    case FSVR_SEC_GCMODEL: applyGcModel(lines, r); break;
    case FSVR_SEC_ANALYSIS: applyAnalysis(lines, r); break;
    case FSVR_SEC_SOLUTIONSETTING: applySolutionSetting(lines, r); break;
    case FSVR_SEC_MODE: r.settings->mode = leadingInteger(lineValue(lines[0])); break;
    case FSVR_SEC_GCTLMODELA: r.settings->gcTlModel = leadingInteger(lineValue(lines[0])); break;
    default: break;  // ZERONEGATIVERES and END
    }
}

}  // namespace

namespace {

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
    std::string line = trimmedLine;
    for (char& ch : line)
        if (ch == '\t') ch = ' ';
    strTrim(line);
    if (line.empty() || line[0] == '*') return std::string();
    strCollapseBlanks(line);
    return strToUpper(line);
}

bool fsvrHasSection(const std::vector<std::string>& lines, int section)
{
    InitFsvKeywords();
    if (section < 0 || section >= FSVR_SECTION_COUNT) return false;
    for (const std::string& raw : lines)
        if (startsWith(fsvrInputLine(raw), SectionKeywords[static_cast<std::size_t>(section)])) return true;
    return false;
}

void fsvrApplyInput(const std::vector<std::string>& lines, FSvrInputRecords& records)
{
    InitFsvKeywords();
    bool seen[FSVR_SECTION_COUNT] = {};
    int current = -1;
    Lines body;
    for (const std::string& raw : lines) {
        std::string line = fsvrInputLine(raw);
        if (line.empty()) continue;
        int opened = -1;
        for (int k = 0; k < FSVR_SECTION_COUNT; ++k) {
            if (!startsWith(line, SectionKeywords[static_cast<std::size_t>(k)])) continue;
            if (!seen[k]) opened = k;
            break;
        }
        if (opened < 0) {
            if (current >= 0) body.push_back(std::move(line));
            continue;
        }
        if (current >= 0) applySection(current, body, records);
        seen[opened] = true;
        current = opened;
        body.assign(1, std::move(line));
    }
}

}  // namespace ORV
