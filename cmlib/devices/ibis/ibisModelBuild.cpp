// Model build of an "ibis" instance: import, the buffers of [Driver Schedule] and [Add Submodel],
// the corner's view of every quantity, the tables, thresholds and reference voltages.

#include "cmlib/devices/ibis/ibisBuffer.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/ibis/import/ibisImport.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/util/cmHash.h"
#include "cmlib/util/cmPool.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace ORV {

namespace {

// Letter 0 of these strings names the corner, and letters 1 to 19, indexed by the L_ constants
// below, choose the typ (T), min (M) or max (X) value of one quantity. The names F and S of the
// mixed corners are never used to choose a value.
const char* kTyp = "TTTTTTTTTTTTTTTTTTTT";
const char* kMin = "MMMMMMMMMMMMMMMMMMMM";
const char* kMax = "XXXXXXXXXXXXXXXXXXXX";
// Fast takes max values except for C_comp (1), the pulldown and ground clamp references (5 and 7)
// and Cac (11), which are min. Slow is its mirror image, letter by letter.
const char* kFast = "FMXXXMXMXXXMXXXXXXXX";
const char* kSlow = "SXMMMXMXMMMXMMMMMMMM";

// Positions in the corner string. They start at 1 because position 0 holds the corner's name, and
// their order must match the letters of the five strings above, so a new quantity means changing
// both.
enum {
    L_CCOMP = 1, L_TEMP, L_RANGE, L_PU_REF, L_PD_REF, L_PC_REF, L_GC_REF, L_RGND, L_RPOWER, L_RAC,
    L_CAC, L_PULLDOWN, L_PULLUP, L_GND_CLAMP, L_POWER_CLAMP, L_RAMP, L_RISE, L_FALL, L_FIXTURE
};

const char* memoryText(cmContext* ctx, int code)
{
    // Code 2 gets a text with two places, filled by the model name and the item that memoryFailed
    // passes to cmReport; another code falls back to its general text.
    return code == 2 ? cmMessageText(ctx, "model %s: Memory allocation error for %s") : cmMessage(ctx, code);
}

// Fatal code 2 naming the model and what had no memory.
void memoryFailed(cmContext* ctx, const char* model, const char* what)
{
    cmReport(ctx, CM_FATAL, 2, memoryText, model ? model : "", what);
}

// Takes room for count objects of T from the context's pool and reports fatal code 2 on failure,
// so callers just return. No constructor runs here: a caller that needs defined contents must
// assign them, as childBuffer does. A count of 0 still asks for one object.
template <class T>
T* poolNew(cmContext* ctx, const char* model, const char* what, size_t count = 1)
{
    void* p = nullptr;
    if (cmPoolTryAlloc(sizeof(T) * (count ? count : 1), &ctx->pool, &p) != 0 || !p) {
        memoryFailed(ctx, model, what);
        return nullptr;
    }
    return static_cast<T*>(p);
}

// True for a value that is present and set. A null pointer counts as not given, which lets the
// null results of ibisCornerElement be tested directly.
bool given(const double* v) { return v && !cmNotGiven(*v); }

const char* statusText(cmContext* ctx, int code)
{
    return code == 1 ? cmMessageText(ctx, "Device status error. %s") : cmMessage(ctx, code);
}

// cmFitPath for a file given as a C string, or none.
std::string fitted(const std::string& text, const char* file, size_t room)
{
    return cmFitPath(text, file ? file : "", room);
}

// Fatal 3001: the key of file and model (or submodel) is not in the file.
void notFound(cmContext* ctx, const char* file, const char* name)
{
    // The room left for the key once the fixed words of the message are taken off the report
    // limit. The two spaces in the string stand around the place of the name.
    static const size_t kRoom = CM_REPORT_TEXT_MAX - std::strlen("model name  is not found in the ibis file.");
    cmReport(ctx, CM_FATAL, 3001, ibisMessage, fitted(ibisKey(file, name), file, kRoom).c_str());
}

// "Device status error." naming the model and the reason, unless a fatal report already told
// what failed; a long path of file in the reason is shortened to fit the report.
int fatalStatus(cmContext* ctx, const char* model, const std::string& reason, const char* file = nullptr)
{
    static const size_t kRoom = CM_REPORT_TEXT_MAX - std::strlen("Device status error. ");
    // Callers up the chain may wrap the same failure again: the first fatal report stands and the
    // later calls just return 1, so the most specific reason is the one shown.
    if (!cmFatalPending())
        cmReport(ctx, CM_FATAL, 1, statusText,
                 fitted(std::string("model ") + (model ? model : "") + ": " + reason, file, kRoom).c_str());
    return 1;
}

// The record of file and model; fatal 3001 when it is missing, and fatal when it has no C_comp.
ibisModelRecord* findModel(cmContext* ctx, cmHashTable* table, const char* file, const char* model)
{
    const std::string key = ibisKey(file, model);
    auto* r = static_cast<ibisModelRecord*>(cmHashFind(table, key.c_str()));
    // A record that exists but was not converted is treated like a missing one.
    if (!r || !r->converted) {
        notFound(ctx, file, model);
        return nullptr;
    }
    // The typ value alone is required here; min and max may still be absent.
    if (!r->C_comp || cmNotGiven(r->C_comp->typ)) {
        fatalStatus(ctx, key.c_str(), "no C_comp (nor its IBIS 5.0 parts) is given");
        return nullptr;
    }
    // Type 0 marks a Model_type that cannot be simulated, so the report quotes the type's text
    // from the file, or nothing if there is none.
    if (r->modelType == 0) {
        cmReport(ctx, CM_FATAL, 0, nullptr,
                 ("model " + key + " of Model_type " + (r->modelTypeText ? r->modelTypeText : "") +
                  " cannot be simulated.")
                     .c_str());
        return nullptr;
    }
    return r;
}

// Makes a scheduled or submodel buffer that inherits the main buffer's power, ramp usage, file and
// corner. Value initialization leaves cornerBuilt empty, so the first ibisSelectCorner call does
// build it. The file name is shared by pointer, while the model name gets its own copy.
ibisBuffer* childBuffer(cmContext* ctx, ibisBuffer* main, int kind, const char* name)
{
    auto* b = poolNew<ibisBuffer>(ctx, main->modelName, "model name");
    if (!b)
        return nullptr;
    *b = ibisBuffer();
    b->kind = kind;
    b->parent = main;
    b->powerOn = main->powerOn;
    b->riseUsage = main->riseUsage;
    b->fallUsage = main->fallUsage;
    b->fileName = main->fileName;
    // No transition has started yet, which NOT_GIVEN marks in both the committed and the trial
    // start time.
    b->start = b->trialStart = NOT_GIVEN;
    std::memcpy(b->corner, main->corner, sizeof b->corner);
    b->modelName = poolNew<char>(ctx, main->modelName, "model name", std::strlen(name) + 1);
    b->view = poolNew<ibisCornerView>(ctx, main->modelName, "model name");
    if (!b->modelName || !b->view)
        return nullptr;
    std::strcpy(b->modelName, name);
    return b;
}

// Keeps the rows whose chosen column is given, ascending in x.
int columnView(cmContext* ctx, const char* model, char letter, int count, double** rows, ibisColumn* out)
{
    // The view is emptied first, so a table without rows ends as count 0, which buildTable takes
    // as no table and not as an error.
    out->count = 0;
    out->x = out->y = nullptr;
    if (count <= 0 || !rows)
        return 0;
    // Each row holds x in column 0, then typ, min and max in columns 1 to 3. For example, letter X
    // reads rows[i][3].
    const int col = letter == 'M' ? 2 : letter == 'X' ? 3 : 1;
    out->x = poolNew<double*>(ctx, model, "skew", size_t(count));
    out->y = poolNew<double*>(ctx, model, "skew", size_t(count));
    if (!out->x || !out->y)
        return 1;
    for (int i = 0; i < count; ++i) {
        if (cmNotGiven(rows[i][col]))
            continue;
        // Pointers into the rows are kept, not values, so the rows must outlive the view. Since
        // rows can be skipped, out->count may be less than the count passed in.
        out->x[out->count] = &rows[i][0];
        out->y[out->count] = &rows[i][col];
        ++out->count;
    }
    // The first two kept rows decide the direction. With x of 5, 0, -5 the test 5 > 0 holds and
    // both arrays are turned round to -5, 0, 5, which keeps each x with its y. A sequence of mixed
    // order is not sorted here; it is left for the table builder to refuse.
    if (out->count >= 2 && *out->x[0] > *out->x[1]) {
        std::reverse(out->x, out->x + out->count);
        std::reverse(out->y, out->y + out->count);
    }
    return 0;
}

// Gathers one waveform's fixture values and its chosen voltage column. The column and V_fixture
// follow separate letters of the corner string. A null waveform leaves *out null and returns 0, so
// a model with one waveform or none is no failure.
int waveformView(cmContext* ctx, const char* model, char letterV, char letterFix, ibisWaveform* w, ibisWaveView** out)
{
    *out = nullptr;
    if (!w)
        return 0;
    ibisWaveView* v = poolNew<ibisWaveView>(ctx, model, "waveform");
    if (!v)
        return 1;
    v->count = w->count;
    v->V_fixture = letterFix == 'M' ? &w->V_fixture_min : letterFix == 'X' ? &w->V_fixture_max : &w->V_fixture;
    // A corner's V_fixture that the file leaves out is the typical one.
    if (cmNotGiven(*v->V_fixture))
        v->V_fixture = &w->V_fixture;
    v->R_fixture = &w->R_fixture;
    v->L_fixture = &w->L_fixture;
    v->C_fixture = &w->C_fixture;
    v->R_dut = &w->R_dut;
    v->L_dut = &w->L_dut;
    v->C_dut = &w->C_dut;
    if (columnView(ctx, model, letterV, w->count, w->rows, &v->rows) != 0)
        return 1;
    *out = v;
    return 0;
}

// A table of the corner's column; fatal naming the model and table when it cannot be built (fewer
// than two rows with the column given, or its x not increasing).
int buildTable(cmContext* ctx, const ibisBuffer* b, const char* what, interpTable** slot, const ibisColumn& c,
               solverWorkspace* ws)
{
    // An empty column leaves the slot untouched, and ibisSelectCorner has freed the old table by
    // then. A single row is not let through here: it goes on to the builder.
    if (c.count == 0)
        return 0;
    if (interpTableBuildIndirect(slot, c.x, c.y, c.count, INTERP_PWL, ws) == 0)
        return 0;
    return fatalStatus(ctx, b->modelName,
                       std::string("its ") + what + " table of corner " + b->corner[0] +
                           " needs two or more rows whose column is given, in increasing order");
}

// A warning for each row without typ of a table the buffer reads in a corner that takes typ.
void warnTypGaps(cmContext* ctx, const ibisBuffer* b)
{
    for (const ibisTypGap* g = b->model->typGaps; g; g = g->next) {
        // For an unknown table read stays false, so the row is passed over and letter 0 has no
        // effect.
        int letter = 0;
        bool read = false;
        switch (g->table) {
        // The conditions for read repeat those under which ibisSelectCorner builds the table:
        // pullup, pulldown and waveforms for a buffer without a schedule, clamps for one that is
        // not itself scheduled, pulses for a submodel. Change both places together, or the
        // warnings will no longer match the tables in use.
        case IBIS_TABLE_PULLUP: letter = L_PULLUP, read = !b->scheduled; break;
        case IBIS_TABLE_PULLDOWN: letter = L_PULLDOWN, read = !b->scheduled; break;
        case IBIS_TABLE_RISING: letter = L_RISE, read = !b->scheduled; break;
        case IBIS_TABLE_FALLING: letter = L_FALL, read = !b->scheduled; break;
        case IBIS_TABLE_POWER_CLAMP: letter = L_POWER_CLAMP, read = b->kind != IBIS_SCHEDULED; break;
        case IBIS_TABLE_GND_CLAMP: letter = L_GND_CLAMP, read = b->kind != IBIS_SCHEDULED; break;
        case IBIS_TABLE_POWER_PULSE: letter = L_POWER_CLAMP, read = b->kind == IBIS_SUBMODEL; break;
        case IBIS_TABLE_GND_PULSE: letter = L_GND_CLAMP, read = b->kind == IBIS_SUBMODEL; break;
        default: break;
        }
        const char c = b->corner[letter];
        // With M or X the min or max column is read, so a missing typ value does no harm there.
        if (!read || c == 'M' || c == 'X')
            continue;
        cmReport(ctx, CM_WARNING, 0, nullptr,
                 fitted(std::string("model ") + b->modelName + ": WARNING (" + b->fileName + ", line " +
                            std::to_string(g->line) + ") - " + g->text + "; the typ corner skips the row",
                        b->fileName, CM_REPORT_TEXT_MAX)
                     .c_str());
    }
}

} // namespace

// Returns a pointer into the triple, not a copy. Letters other than M and X choose typ, and a null
// triple gives null, which given() reads as not given.
double* ibisCornerElement(ibisTriple* t, char letter)
{
    if (!t)
        return nullptr;
    return letter == 'M' ? &t->min : letter == 'X' ? &t->max : &t->typ;
}

// Compares the whole name after upper-casing it, so "fast" and "FAST" are the same. A name that is
// none of TYP, MIN, MAX and FAST, including null and the empty string, gets the slow string.
void ibisCornerString(const char* name, char out[IBIS_CORNER_ROOM + 1])
{
    std::string n(name ? name : "");
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : n)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const char* s = kSlow;
    if (n == "TYP")
        s = kTyp;
    else if (n == "MIN")
        s = kMin;
    else if (n == "MAX")
        s = kMax;
    else if (n == "FAST")
        s = kFast;
    // Clearing the whole room before the copy leaves no old letters behind the 20 new ones.
    std::memset(out, 0, IBIS_CORNER_ROOM + 1);
    std::strcpy(out, s);
}

// Canonical string of the first letter of a corner string.
static const char* canonical(char first)
{
    // The first letter alone decides, so the other letters of a given string are replaced by the
    // standard ones. An unknown or empty first letter means typ.
    switch (first) {
    case 'F': return kFast;
    case 'M': return kMin;
    case 'S': return kSlow;
    case 'X': return kMax;
    default: return kTyp;
    }
}

namespace {

// The tables of one import, freed when the build leaves them.
struct TImported {
    cmHashTable* models = nullptr;
    cmHashTable* submodels = nullptr;
    ~TImported()
    {
        // A table that the import did not set is still null and is skipped.
        if (models)
            cmHashFree(&models);
        if (submodels)
            cmHashFree(&submodels);
    }
};

// A scheduled or submodel buffer of the main one with its list node; null after a report.
template <class Node>
Node* childNode(cmContext* ctx, ibisBuffer* main, int kind, const char* name, const char* what)
{
    ibisBuffer* b = childBuffer(ctx, main, kind, name);
    auto* node = poolNew<Node>(ctx, main->modelName, what);
    if (!b || !node)
        return nullptr;
    node->buffer = b;
    return node;
}

// The node, its buffer's model set, first in the list.
template <class Node>
void prepend(Node* node, Node** list)
{
    // The buffer's model must be set before this call, since its type is read here. Adding at the
    // front reverses the order: entries A, B, C end up as C, B, A.
    node->buffer->modelType = node->buffer->model->modelType;
    node->next = *list;
    *list = node;
}

} // namespace

// Imports the file, finds the main model and hangs one buffer on it for each schedule entry and
// each added submodel. The tree is one level deep, because only the main model's schedule and
// submodel lists are followed. Returns 0, or 1 after a fatal report.
int ibisLoadModelTree(cmContext* ctx, ibisBuffer* main)
{
    // Its destructor frees both hash tables on every return path. The buffers go on using the
    // records found through them, so those records must not depend on the tables staying alive.
    TImported imported;
    const char* m = main->modelName;
    const char* f = main->fileName;
    std::string reason;
    if (ibisLoadFiles(1, &m, &f, &imported.models, &imported.submodels, ctx, &reason) != 0)
        return fatalStatus(ctx, m, reason.empty() ? "the IBIS file " + std::string(f) + " cannot be used" : reason, f);
    main->model = findModel(ctx, imported.models, f, m);
    if (!main->model)
        return 1;
    // A selector is not an error: its default model is used, and the user is told which one that
    // is.
    if (main->model->selector)
        cmReport(ctx, CM_WARNING, 0, nullptr,
                 fitted(std::string("model ") + m + " is a [Model Selector] of " + f + ": its first model, " +
                            main->model->modelName + ", the default, is driven",
                        f, CM_REPORT_TEXT_MAX)
                     .c_str());
    main->modelType = main->model->modelType;
    for (ibisScheduleEntry* e = main->model->schedule; e; e = e->next) {
        auto* node = childNode<ibisScheduled>(ctx, main, IBIS_SCHEDULED, e->model, "ref. model");
        // The scheduled model is looked up in the same file as the main one and must pass the same
        // checks, so a missing C_comp there is fatal too.
        if (!node || !(node->buffer->model = findModel(ctx, imported.models, f, e->model)))
            return 1;
        node->riseOnDelay = e->riseOnDelay;
        node->riseOffDelay = e->riseOffDelay;
        node->fallOnDelay = e->fallOnDelay;
        node->fallOffDelay = e->fallOffDelay;
        prepend(node, &main->scheduled);
    }
    for (ibisAddSubmodelEntry* e = main->model->submodels; e; e = e->next) {
        ibisSubmodelRecord* s = e->submodel;
        // An entry whose submodel was not found, or is neither a dynamic clamp nor a bus hold,
        // ends the load with the "not found" report.
        if (!s || (s->submodelType != IBIS_DYNAMIC_CLAMP && s->submodelType != IBIS_BUS_HOLD)) {
            notFound(ctx, f, e->name);
            return 1;
        }
        // The main model with the submodel's ramp, tables and waveforms, and no schedule.
        auto* node = childNode<ibisSubmodelNode>(ctx, main, IBIS_SUBMODEL, e->name, "sub model");
        // The submodel needs a record of its own, because the assignments below would otherwise
        // overwrite the main model's parts.
        auto* record = poolNew<ibisModelRecord>(ctx, m, "sub model");
        if (!node || !record)
            return 1;
        *record = *main->model;
        // Assigning through the base class replaces just the ibisBufferParts members; the
        // remaining members keep the main model's values.
        static_cast<ibisBufferParts&>(*record) = *s;
        record->schedule = nullptr;
        node->buffer->model = record;
        node->buffer->submodel = s;
        node->mode = e->mode;
        node->type = s->submodelType;
        prepend(node, &main->submodels);
    }
    return 0;
}

// Points the buffer's view at the values of its corner and rebuilds its tables. It returns at once
// when that corner is already built. cornerBuilt is not updated here but at the end of
// ibisPrepareBuffer, so a build that fails on the way is done again at the next call.
int ibisSelectCorner(cmContext* ctx, ibisBuffer* b, solverWorkspace* ws)
{
    const char* canon = canonical(b->corner[0]);
    // The canonical form is written back so that the comparison with cornerBuilt works on equal
    // spellings of the same corner.
    std::strcpy(b->corner, canon);
    if (std::strcmp(b->corner, b->cornerBuilt) == 0)
        return 0;
    ibisCornerView* v = b->view;
    ibisModelRecord* m = b->model;
    const char* c = b->corner;
    if (!v->iv && !(v->iv = poolNew<ibisIvView>(ctx, b->modelName, "iv curves")))
        return 1;
    // These five quantities are plain values in the record, not triples, so the view needs storage
    // of its own for them. They are allocated together, so testing Vinl covers them all, and a
    // later corner reuses the same storage.
    if (!v->Vinl) {
        double* own = poolNew<double>(ctx, b->modelName, "waveform", 3);
        int* flags = poolNew<int>(ctx, b->modelName, "waveform", 2);
        if (!own || !flags)
            return 1;
        v->Vinl = &own[0];
        v->Vinh = &own[1];
        v->rampLoad = &own[2];
        v->enable = &flags[0];
        v->polarity = &flags[1];
    }
    *v->Vinl = m->Vinl;
    *v->Vinh = m->Vinh;
    *v->rampLoad = m->rampLoad;
    *v->enable = m->enable;
    *v->polarity = m->polarity;
    v->C_comp = ibisCornerElement(m->C_comp, c[L_CCOMP]);
    v->temperatureRange = ibisCornerElement(m->temperatureRange, c[L_TEMP]);
    v->voltageRange = ibisCornerElement(m->voltageRange, c[L_RANGE]);
    v->pullupReference = ibisCornerElement(m->pullupReference, c[L_PU_REF]);
    v->pulldownReference = ibisCornerElement(m->pulldownReference, c[L_PD_REF]);
    v->powerClampReference = ibisCornerElement(m->powerClampReference, c[L_PC_REF]);
    v->gndClampReference = ibisCornerElement(m->gndClampReference, c[L_GC_REF]);
    v->Rgnd = ibisCornerElement(m->Rgnd, c[L_RGND]);
    v->Rpower = ibisCornerElement(m->Rpower, c[L_RPOWER]);
    v->Rac = ibisCornerElement(m->Rac, c[L_RAC]);
    v->Cac = ibisCornerElement(m->Cac, c[L_CAC]);
    v->riseDv = ibisCornerElement(m->rampRiseDv, c[L_RAMP]);
    v->riseDt = ibisCornerElement(m->rampRiseDt, c[L_RAMP]);
    v->fallDv = ibisCornerElement(m->rampFallDv, c[L_RAMP]);
    v->fallDt = ibisCornerElement(m->rampFallDt, c[L_RAMP]);
    // Trigger voltages and off delay have no letters of their own and follow the one for the
    // voltage range.
    if (ibisSubmodelRecord* s = b->submodel) {
        v->V_trigger_r = ibisCornerElement(s->V_trigger_r, c[L_RANGE]);
        v->V_trigger_f = ibisCornerElement(s->V_trigger_f, c[L_RANGE]);
        v->Off_delay = ibisCornerElement(s->Off_delay, c[L_RANGE]);
    }
    // Coefficients are fitted again for the new corner.
    interpTableFree(&b->riseKu);
    // The freed coefficients matter to ibisPrepareBuffer, which fits again when riseKu or fallKd
    // is null.
    interpTableFree(&b->riseKd);
    interpTableFree(&b->fallKu);
    interpTableFree(&b->fallKd);
    // At most the first two waveforms of each direction are viewed; further ones in the list are
    // not used.
    ibisWaveform* rise = m->rising;
    ibisWaveform* fall = m->falling;
    if (waveformView(ctx, b->modelName, c[L_RISE], c[L_FIXTURE], rise, &v->rise[0]) ||
        waveformView(ctx, b->modelName, c[L_RISE], c[L_FIXTURE], rise ? rise->next : nullptr, &v->rise[1]) ||
        waveformView(ctx, b->modelName, c[L_FALL], c[L_FIXTURE], fall, &v->fall[0]) ||
        waveformView(ctx, b->modelName, c[L_FALL], c[L_FIXTURE], fall ? fall->next : nullptr, &v->fall[1]))
        return 1;
    ibisIvView* iv = v->iv;
    ibisIvSet* set = m->iv;
    // A model without I-V tables reads this zeroed set instead, so each columnView call below sees
    // no rows and no null test is needed.
    ibisIvSet none{};
    if (!set)
        set = &none;
    if (columnView(ctx, b->modelName, c[L_PULLUP], set->nPullup, set->pullup, &iv->pullup) ||
        columnView(ctx, b->modelName, c[L_PULLDOWN], set->nPulldown, set->pulldown, &iv->pulldown) ||
        columnView(ctx, b->modelName, c[L_POWER_CLAMP], set->nPowerClamp, set->powerClamp, &iv->powerClamp) ||
        columnView(ctx, b->modelName, c[L_GND_CLAMP], set->nGndClamp, set->gndClamp, &iv->gndClamp))
        return 1;
    if (b->kind == IBIS_SUBMODEL && b->submodel) {
        // The pulse tables share the letters of the power and ground clamp.
        ibisWaveform* pp = b->submodel->powerPulse;
        ibisWaveform* gp = b->submodel->gndPulse;
        if ((pp && columnView(ctx, b->modelName, c[L_POWER_CLAMP], pp->count, pp->rows, &iv->powerPulse)) ||
            (gp && columnView(ctx, b->modelName, c[L_GND_CLAMP], gp->count, gp->rows, &iv->gndPulse)))
            return 1;
    }

    // The warnings come before the tables are built, so they are still given when a skipped row
    // then makes a build fail.
    warnTypGaps(ctx, b);

    // Tables.
    interpTableFree(&b->pullup);
    interpTableFree(&b->pulldown);
    interpTableFree(&b->powerClamp);
    interpTableFree(&b->gndClamp);
    interpTableFree(&b->powerPulse);
    interpTableFree(&b->gndPulse);
    int rc = 0;
    // A buffer with a schedule gets no pullup or pulldown table of its own; its scheduled buffers
    // carry them. The results are joined with |=, so the remaining tables are still tried after a
    // failure.
    if (!b->scheduled) {
        rc |= buildTable(ctx, b, "[Pullup]", &b->pullup, iv->pullup, ws);
        rc |= buildTable(ctx, b, "[Pulldown]", &b->pulldown, iv->pulldown, ws);
        if (b->ecl && b->pullup && b->pulldown) {
            // One table of the sum, sampled at 101 points over both ranges.
            const double lo = std::min(b->pullup->x[0], b->pulldown->x[0]);
            const double hi = std::max(b->pullup->x[b->pullup->count - 1],
                                       b->pulldown->x[b->pulldown->count - 1]);
            double xs[101], ys[101];
            for (int i = 0; i <= 100; ++i) {
                // Index 0 falls on lo and index 100 on hi. With lo = -2 and hi = 3 the step is
                // 0.05, and i = 40 gives x = 0.
                xs[i] = lo + (hi - lo) * i / 100.0;
                ys[i] = interpTableValue(b->pulldown, xs[i]) + interpTableValue(b->pullup, xs[i]);
            }
            // The pulldown table goes only after both have been sampled. From here on the ECL
            // buffer holds the sum in pullup and has no pulldown.
            interpTableFree(&b->pulldown);
            if (interpTableBuild(&b->pullup, xs, ys, 101, INTERP_PWL, ws) != 0)
                rc |= fatalStatus(ctx, b->modelName, "the sum of its ECL [Pullup] and [Pulldown] tables cannot be built");
        } else if (b->ecl && b->pulldown) {
            // The table changes owner. Clearing pulldown keeps two pointers from naming one table,
            // which would otherwise be freed twice.
            b->pullup = b->pulldown;
            b->pulldown = nullptr;
        }
    }
    if (b->kind != IBIS_SCHEDULED) {
        rc |= buildTable(ctx, b, "[POWER Clamp]", &b->powerClamp, iv->powerClamp, ws);
        rc |= buildTable(ctx, b, "[GND Clamp]", &b->gndClamp, iv->gndClamp, ws);
        if (b->kind == IBIS_SUBMODEL) {
            rc |= buildTable(ctx, b, "[POWER Pulse Table]", &b->powerPulse, iv->powerPulse, ws);
            rc |= buildTable(ctx, b, "[GND Pulse Table]", &b->gndPulse, iv->gndPulse, ws);
            // A submodel may lack either pulse table, so its pointer is tested before the flag is
            // set.
            if (b->powerPulse)
                b->powerPulse->clip = 1;
            if (b->gndPulse)
                b->gndPulse->clip = 1;
        }
    }
    return rc;
}

// Prepares one buffer and then, by calling itself, its scheduled and submodel buffers, all with
// the same workspace and temporary matrix. The order inside is fixed: tables of the corner,
// thresholds, reference voltages, coefficients, then the mark that the corner is built.
int ibisPrepareBuffer(cmContext* ctx, ibisBuffer* b, solverWorkspace** ws, double*** temp, int* tempCols)
{
    // Must be set before ibisSelectCorner, which merges the tables by it. The range test relies on
    // the ECL types being consecutive in their enum.
    b->ecl = b->modelType >= IBIS_INPUT_ECL && b->modelType <= IBIS_3STATE_ECL;
    if (ibisSelectCorner(ctx, b, *ws) != 0)
        return fatalStatus(ctx, b->modelName, "its tables of the corner cannot be built");
    ibisCornerView* v = b->view;
    // Both thresholds must be given, or both defaults apply. A file that gives just Vinh = 1.7
    // still ends with 0.8 and 2.0 when the buffer is not ECL, so a given value is never paired
    // with a default one.
    if (given(v->Vinl) && given(v->Vinh)) {
        b->Vinl = *v->Vinl;
        b->Vinh = *v->Vinh;
    } else if (b->ecl) {
        b->Vinl = -1.475;
        b->Vinh = -1.165;
    } else {
        b->Vinl = 0.8;
        b->Vinh = 2.0;
    }
    if (std::strcmp(b->corner, b->cornerBuilt) != 0) {
        // The pullup reference comes before the voltage range. Having neither is fatal only if a
        // pullup or power clamp table needs the supply; otherwise 0 is used.
        if (given(v->pullupReference))
            b->Vpu = *v->pullupReference;
        else if (given(v->voltageRange))
            b->Vpu = *v->voltageRange;
        else if (b->pullup || b->powerClamp) {
            cmReport(ctx, CM_FATAL, 0, nullptr,
                     (std::string("model ") + b->modelName +
                      " gives neither [Voltage Range] nor [Pullup Reference].")
                         .c_str());
            return 1;
        } else {
            b->Vpu = 0.0;
        }
        // An ECL buffer refers both pulls to the same supply. This line and the next read Vpu, so
        // it must be settled first.
        b->Vpd = b->ecl ? b->Vpu : given(v->pulldownReference) ? *v->pulldownReference : 0.0;
        b->Vpc = given(v->powerClampReference) ? *v->powerClampReference : b->Vpu;
        // The fallback tests the pulldown reference itself and not b->Vpd, which is Vpu for ECL.
        // With Vpu = 5 and no other reference given, an ECL buffer has Vpd = 5 but Vgc = 0.
        b->Vgc = given(v->gndClampReference)     ? *v->gndClampReference
                 : given(v->pulldownReference) ? *v->pulldownReference
                                               : 0.0;
        // A buffer with neither table, such as a main buffer with a schedule, has nothing to fit.
        // For ECL the pullup test decides, as the pulldown table is gone by now.
        if ((b->pullup && !b->riseKu) || (b->pulldown && !b->fallKd)) {
            if (ibisWaveFit(b, ws, temp, tempCols) != 0)
                return fatalStatus(ctx, b->modelName, "its switching coefficients cannot be fitted to its waveforms");
        }
        // Written last, so a failure above leaves the corner marked as not built.
        std::strcpy(b->cornerBuilt, b->corner);
    }
    // The children are visited even when this buffer's corner was already built; each one compares
    // its own corner with what it has.
    for (ibisScheduled* s = b->scheduled; s; s = s->next)
        if (ibisPrepareBuffer(ctx, s->buffer, ws, temp, tempCols) != 0)
            return 1;
    for (ibisSubmodelNode* s = b->submodels; s; s = s->next)
        if (ibisPrepareBuffer(ctx, s->buffer, ws, temp, tempCols) != 0)
            return 1;
    return 0;
}

// Loads the model tree once, then prepares the buffers for their corners. While main->model is
// set, a later call skips the import and rebuilds only what a changed corner needs.
int ibisBuildModel(cmContext* ctx, ibisBuffer* main)
{
    if (!main->model) {
        const int rc = ibisLoadModelTree(ctx, main);
        // ibisLoadModelTree has normally reported the cause already, and then this call adds no
        // second report.
        if (rc != 0)
            return fatalStatus(ctx, main->modelName, "the model cannot be loaded");
    }
    solverWorkspace* ws = nullptr;
    solverWorkspaceManage(&ws, 101, WS_VECTORS);
    int cols = 101;
    double** temp = nullptr;
    matAlloc(5, cols, &temp);
    // Either allocation may have failed alone, so the one that succeeded is released before
    // returning.
    if (!ws || !temp) {
        memoryFailed(ctx, main->modelName, "temp. matrix");
        solverWorkspaceManage(&ws, 0, WS_FREE);
        if (temp)
            matFree(5, &temp);
        return 1;
    }
    // Workspace, matrix and column count go by address, so what is freed below is whatever they
    // hold after the fit. The row count of 5 must agree with matAlloc.
    const int rc = ibisPrepareBuffer(ctx, main, &ws, &temp, &cols);
    solverWorkspaceManage(&ws, 0, WS_FREE);
    matFree(5, &temp);
    return rc;
}

} // namespace ORV
