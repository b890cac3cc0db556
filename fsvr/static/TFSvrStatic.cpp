/*
 * Runs the static solver for its callers: it opens a session, takes over settings, stack and
 * conductors, and extracts inductance and resistance. Two stores work together: the shared root
 * sFSvrDat keeps copies of the input, while its session holds the geometry and the values the
 * extraction reads. Lengths come in as metres and are kept in the geometry as micrometres.
 * Settings belong before the stack, because the layer mode decides whether planes are accepted.
 * Solve builds the centre and net lists from the conductors when flagged, runs the extraction and
 * scales the results to one centimetre.
 */
#include "fsvr/static/TFSvrStatic.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/GeomList.h"
#include "fsvr/static/FSvrInductRun.h"

namespace ORV {

namespace {

// The initialiser registers the factory as a side effect while the program's static objects are
// set up. The factory returns null when memory is short.
const bool gRegistered = fsvrRegisterSolver(FSVR_STATIC_SOLVER, []() -> TFSvrBase* {
    return new (std::nothrow) TFSvrStatic;
});

constexpr double kUm = 1e6;  // micrometres per metre

bool isFinite(std::initializer_list<double> values)
{
    // Infinities fail as well as NaN, so callers can pass scaled values to catch an overflow.
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

void upperCase(char* text, std::size_t size)
{
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char can hold.
    for (std::size_t k = 0; k < size && text[k]; ++k)
        text[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
}

// The incoming text replaces the kept one only when it is longer than one character.
template <std::size_t N>
void takeText(char (&dst)[N], const char (&src)[N], bool same, const char* what)
{
    // Source and target are one buffer when same is set, so nothing is copied. strnlen keeps the
    // read inside an array without a terminator.
    if (!same && strnlen(src, N) > 1) fsvrCopyText(dst, src, what);
}

// Leaves the text with the session and hands the code back, so a check can report and return in
// one statement.
int32_t refuse(StaticSession* session, int32_t code, const char* text)
{
    fsvrSessionMessage(session, -1, text);
    return code;
}

// Plane record of the stack copy: kept, made or cleared after the incoming one.
bool copyPlane(const FSvrPlane* in, FSvrPlane** kept)
{
    // A missing incoming plane removes the kept one; the null pointer is then the sign that there
    // is no such plane.
    if (!in) {
        std::free(*kept);
        *kept = nullptr;
        return true;
    }
    // An existing record is reused, so false can only mean that memory ran out.
    if (!*kept) *kept = static_cast<FSvrPlane*>(std::calloc(1, sizeof(FSvrPlane)));
    if (!*kept) return false;
    (*kept)->sigma = in->sigma;
    (*kept)->thickness = in->thickness * kUm;
    return true;
}

// The cross-section rectangle of a conductor (micrometres): 0 or CONDUCTOR_SHAPE_ERR.
int32_t conductorRectangle(const FSvrConductor* c, int32_t mode, double* x1, double* x2)
{
    // Only the first letters count, and only in capitals: RECT and RECTANGLE both match. A shape
    // not matched below is refused.
    const char* shape = c->shape;
    if (!std::strncmp(shape, "RECT", 4) || !std::strncmp(shape, "LONG", 4) || !std::strncmp(shape, "HORI", 4)) {
        *x1 = c->x1 * kUm;
        *x2 = (c->x1 + c->width) * kUm;
        return 0;
    }
    // With x1 = 0, width 10, topOffset 2 and topWidth 6 the edges are 1 and (10 + 2 + 6) / 2 = 9,
    // before scaling to micrometres.
    if (!std::strncmp(shape, "TRAPEZ", 6)) {
        // The trapezoid's rectangle at mid height.
        *x1 = (c->x1 + c->topOffset / 2.0) * kUm;
        *x2 = (2.0 * c->x1 + c->width + c->topOffset + c->topWidth) / 2.0 * kUm;
        return 0;
    }
    // A polygon gets an empty rectangle, and only in mode 1; in other modes it falls through to
    // the error.
    if (!std::strncmp(shape, "POLY", 4) && mode == 1) {
        *x1 = *x2 = 0.0;
        return 0;
    }
    return FSvrCode::CONDUCTOR_SHAPE_ERR;
}

// The type sets the size of the zeroed block. A null return leaves the node in its list without
// data, so the caller has to deal with the node.
double* newNodeData(GeomNode* node, int32_t type)
{
    node->type = type;
    node->data = std::calloc(1, fsvrNodeDataSize(type));
    return static_cast<double*>(node->data);
}

// The line length of the next extraction: the stack's, else one metre (also written to the
// stack copy, as the default of a stack without length).
void resolveLength(FSvrData* root, StaticSession* session)
{
    FSvrStack* stack = root->stackUm;
    if (stack) {
        // The negated comparison sends a NaN to the default along with zero and negative lengths.
        if (!(stack->length >= 1e-20)) stack->length = kUm;
        session->lineLength = stack->length;
    } else if (!(session->lineLength >= 1e-20)) {
        session->lineLength = kUm;
    }
}

}  // namespace

TFSvrStatic::~TFSvrStatic() = default;

// Returns 0, or -1 with a null slot when memory runs out. The record starts zeroed, so its lists
// and results are null and Release works on a session that was never filled.
int32_t TFSvrStatic::Start(StaticSession** runSlot, const char* runName)
{
    auto* s = static_cast<StaticSession*>(std::calloc(1, sizeof(StaticSession)));
    if (!s) {
        fsvrMessage("***** Memory error...\n");
        fsvrMessage("***** void* not allocated!!!\n");
        if (runSlot) *runSlot = nullptr;
        return -1;
    }
    fsvrCopyText(s->name, runName, "session name");
    // These values hold until SetStack or SetSettings replaces them; the thicknesses are in
    // micrometres.
    s->substrateSigma = 10000.0;
    s->substrateThickness = 760.0;
    s->topThickness = 25.0;
    s->topSigma = 50000000.0;
    s->backThickness = 5.0;
    s->backSigma = 50000000.0;
    s->unit = 1e-6;
    s->nextGeomId = 1;
    s->residError = 0.001;
    s->regridThresh = 0.008;
    s->maxRegrid = 7;
    s->regridFrac = 0.12;
    s->precond = 2;
    if (runSlot) *runSlot = s;
    return 0;
}

// Frees the session and what hangs on it; the settings, stack and conductors kept by the root
// stay. Null is accepted.
int32_t TFSvrStatic::Release(StaticSession* s)
{
    if (!s) return 0;
    // The rows go before the array that holds their pointers.
    if (s->groups)
        for (int32_t g = 0; g < s->groupRows; ++g) std::free(s->groups[g]);
    std::free(s->groups);
    std::free(s->groupSizes);
    std::free(s->groupKeys);
    fsvrListFree(s->geometry);
    fsvrListFree(s->centres);
    fsvrListFree(s->connections);
    fsvrListFree(s->nets);
    fsvrFreeResult(s);
    // The root must forget the session before it is freed; later calls then return CREATE_SES_ERR
    // and do not touch released memory.
    if (sFSvrDat && sFSvrDat->session == s) sFSvrDat->session = nullptr;
    std::free(s);
    return 0;
}

// Merges the incoming record into the kept one: text that is too short, or a number that is out of
// range, leaves the earlier value. The session is then filled from the kept record. A refusal part
// way leaves the fields handled before it already changed. The incoming record is changed too,
// since its preconditioner name and layer mode are put in capitals.
int32_t TFSvrStatic::SetSettings(FSvrSettings* in)
{
    FSvrData* root = sFSvrDat;
    if (!root || !root->session || !in) return FSvrCode::CREATE_SES_ERR;
    if (!root->settings) {
        root->settings = static_cast<FSvrSettings*>(std::calloc(1, sizeof(FSvrSettings)));
        if (!root->settings) return FSvrCode::MEMORY;
        // The defaults must be in place first, because incoming fields that are not usable fall
        // back on them.
        fsvrInitSettings(root->settings);
    }
    FSvrSettings* s = root->settings;
    StaticSession* e = root->session;
    const bool same = in == s;  // the finite-element solver hands over the root's own record

    takeText(s->optionOff, in->optionOff, same, "option text");
    takeText(s->optionNone, in->optionNone, same, "option text");

    upperCase(in->inductPrecond, sizeof in->inductPrecond);
    takeText(s->inductPrecond, in->inductPrecond, same, "inductance preconditioner");
    // The kept name is compared, not the incoming one, so an empty incoming name repeats the
    // earlier choice.
    if (!std::strcmp(s->inductPrecond, "NO"))
        e->precond = 0;
    else if (!std::strcmp(s->inductPrecond, "DIAGONAL"))
        e->precond = 1;
    else if (!std::strcmp(s->inductPrecond, "SPARSE"))
        e->precond = 2;
    else
        return refuse(e, FSvrCode::INDUCT_UNSUPPORTED, "Unsupported Preconditioner");

    // NaN fails the first comparison and infinity the second.
    auto positive = [](double v) { return v > 0.0 && std::isfinite(v); };
    if (!same && in->inductMaxRegrid > 0) s->inductMaxRegrid = in->inductMaxRegrid;
    // Assigned even when nothing new came in, so the session follows the kept record.
    e->maxRegrid = s->inductMaxRegrid;
    if (!same && positive(in->inductResidError)) s->inductResidError = in->inductResidError;
    e->residError = s->inductResidError;
    if (!same && positive(in->inductRegridThresh)) s->inductRegridThresh = in->inductRegridThresh;
    e->regridThresh = s->inductRegridThresh;
    if (!same && positive(in->inductRegridFac)) s->inductRegridFac = in->inductRegridFac;
    e->regridFrac = s->inductRegridFac;

    takeText(s->solver, in->solver, same, "solver name");
    upperCase(s->solver, sizeof s->solver);
    // Any other mode leaves the kept one without an error.
    if (in->mode == 0 || in->mode == 1) s->mode = in->mode;

    in->layerMode = static_cast<char>(std::toupper(static_cast<unsigned char>(in->layerMode)));
    // An unknown letter is ignored here; the refusal below comes only when the kept letter is
    // neither of the two.
    if (in->layerMode == 'L' || in->layerMode == 'P') s->layerMode = in->layerMode;
    if (s->layerMode == 'L')
        e->layerMode = 1;
    else if (s->layerMode == 'P')
        e->layerMode = 0;
    else
        return refuse(e, FSvrCode::UNSUPPORTED_SOLVMODE, "Unsupported Layer Mode");

    takeText(s->modelName, in->modelName, same, "model name");
    takeText(s->sweepScale, in->sweepScale, same, "sweep scale");
    if (!same) {
        if (in->points > 0) s->points = in->points;
        if (positive(in->fStart)) s->fStart = in->fStart;
        if (positive(in->fStop)) s->fStop = in->fStop;
    }
    fsvrCopyText(e->modelName, s->modelName, "model name");
    e->points = s->points;
    e->fStart = s->fStart;
    e->fStop = s->fStop;
    return 0;
}

// Replaces the planes, the line length and, further down, the layers and their slabs in the
// geometry. All values are checked first, so a refused stack leaves the earlier one untouched;
// running out of memory later can leave a partly updated one.
int32_t TFSvrStatic::SetStack(const FSvrStack* in)
{
    FSvrData* root = sFSvrDat;
    if (!root || !root->session) return FSvrCode::CREATE_SES_ERR;
    if (!in) return FSvrCode::SET_STACK_ERR;
    StaticSession* e = root->session;
    // Before any settings have arrived the mode counts as loop, so planes are accepted.
    const bool loop = !root->settings || root->settings->layerMode == 'L';
    // Every plane is checked before anything changes.
    const FSvrPlane* planes[3] = {in->back, in->substrate, in->top};
    for (const FSvrPlane* p : planes) {
        if (!p) continue;
        if (!loop) return refuse(e, FSvrCode::PARTIAL_PLANE_ERR, "Plane in Partial Mode");
        // Written as a negation so that NaN is refused together with zero and negative values.
        if (!(p->sigma > 0.0) || !std::isfinite(p->sigma))
            return refuse(e, FSvrCode::COND_INCOMP, "Plane Conductivity Not Positive");
        if (!(p->thickness > 0.0) || !std::isfinite(p->thickness))
            return refuse(e, FSvrCode::STACK_INCOMP, "Plane Thickness Not Positive");
    }
    // A negative count or a missing array is treated as a stack without layers.
    const int32_t layers = in->layerCount > 0 && in->layers ? in->layerCount : 0;
    for (int32_t k = 0; k < layers; ++k)
        if (!isFinite({in->layers[k].thickness, in->layers[k].er, in->layers[k].tand}) ||
            in->layers[k].thickness < 0.0)
            return refuse(e, FSvrCode::STACK_INCOMP, "Layer Thickness Not Valid");

    FSvrStack* t = root->stackUm;
    if (!t) {
        t = static_cast<FSvrStack*>(std::calloc(1, sizeof(FSvrStack)));
        if (!t) return FSvrCode::MEMORY;
        root->stackUm = t;
    }
    // A length that is not finite becomes 0, which resolveLength turns into one metre at the next
    // solve.
    t->length = std::isfinite(in->length) ? in->length * kUm : 0.0;
    e->lineLength = t->length;
    if (!copyPlane(in->back, &t->back) || !copyPlane(in->substrate, &t->substrate) ||
        !copyPlane(in->top, &t->top))
        return FSvrCode::MEMORY;
    // The flag alone tells whether the plane exists: without one, the session's conductivity and
    // thickness keep their earlier values.
    e->backPresent = in->back ? 1 : 0;
    if (in->back) {
        e->backSigma = t->back->sigma;
        e->backThickness = t->back->thickness;
    }
    e->substratePresent = in->substrate ? 1 : 0;
    if (in->substrate) {
        e->substrateSigma = t->substrate->sigma;
        e->substrateThickness = t->substrate->thickness;
    }
    e->topPresent = in->top ? 1 : 0;
    if (in->top) {
        e->topSigma = t->top->sigma;
        e->topThickness = t->top->thickness;
    }
    // Heights count from the lower face of the lowest plane. A back plane of 5, a substrate of 760
    // and layers of 10 and 20 micrometres give b = 765 and a top plane starting at 795.
    const double b = (in->back ? t->back->thickness : 0.0) + (in->substrate ? t->substrate->thickness : 0.0);
    double sum = 0.0;
    for (int32_t k = 0; k < layers; ++k) sum += in->layers[k].thickness * kUm;
    e->topHeight = b + sum;  // the top plane's lower face
    if (layers == 0) {
        std::free(t->layers);
        t->layers = nullptr;
        t->layerCount = 0;
        return 0;
    }
    if (root->flags == 0) return 0;

    // An array of the right size is reused. Otherwise the old one is freed only after the new one
    // exists, so a failed allocation leaves it in place.
    if (t->layerCount != layers || !t->layers) {
        auto* grown = static_cast<FSvrLayer*>(std::calloc(static_cast<std::size_t>(layers), sizeof(FSvrLayer)));
        if (!grown) return FSvrCode::MEMORY;
        std::free(t->layers);
        t->layers = grown;
    }
    t->layerCount = static_cast<int16_t>(layers);
    // The slabs of an earlier stack give way to the new ones.
    if (root->slabIds)
        for (int32_t k = 0; k < root->slabIdCount; ++k) fsvrListRemove(&e->geometry, root->slabIds[k]);
    std::free(root->slabIds);
    root->slabIdCount = 0;
    root->slabIds = static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(layers), sizeof(int32_t)));
    if (!root->slabIds) return FSvrCode::MEMORY;
    root->slabIdCount = layers;
    // Half the width of the slabs, taken as a multiple of the total height so that they reach well
    // past it on both sides: a height of 820 with a substrate gives 4100 to each side.
    double d = b + sum + (in->top ? t->top->thickness : 0.0);
    d *= in->substrate ? 5.0 : 50.0;
    double y = b;
    for (int32_t k = 0; k < layers; ++k) {
        const FSvrLayer& l = in->layers[k];
        FSvrLayer& kept = t->layers[k];
        kept.thickness = l.thickness * kUm;
        kept.er = l.er;
        kept.tand = l.tand;
        kept.sigma = l.sigma;
        kept.spare = l.spare;
        GeomNode* node = fsvrListAppend(&e->geometry);
        double* data = node ? newNodeData(node, 0) : nullptr;
        if (!data) return FSvrCode::MEMORY;
        const double h = kept.thickness;
        data[0] = -d;
        data[1] = d;
        data[2] = y;
        data[3] = y + h;
        data[4] = l.er;
        data[5] = l.er * l.tand * 2.0 * M_PI * 1000.0;
        // Kind 1 sets the slabs apart from the conductors, which AddConductor enters with kind 0.
        node->kind = 1;
        node->id = e->nextGeomId++;
        // The id is remembered so that the next SetStack can take this slab out of the geometry
        // again.
        root->slabIds[k] = node->id;
        // The next slab starts where this one ends, so the layers stack upwards from b without
        // gaps.
        y += h;
    }
    return 0;
}

// Adds one conductor to the root's list and its rectangle to the session's geometry. The checks
// come first, then the allocations, and the record is linked last, so a failure does not leave a
// half-made conductor in the list.
int32_t TFSvrStatic::AddConductor(const FSvrConductor* in)
{
    FSvrData* root = sFSvrDat;
    if (!root || !root->session) return FSvrCode::CREATE_SES_ERR;
    if (!in) return FSvrCode::CONDCOPY_ERR;
    StaticSession* e = root->session;
    if (!(in->sigma > 0.0) || !std::isfinite(in->sigma))
        return refuse(e, FSvrCode::COND_INCOMP, "Conductor Conductivity Not Positive");
    // The scaled values are tested because a finite input can overflow: 1e305 metres times 1e6 no
    // longer fits a double.
    if (!isFinite({in->x1 * kUm, in->z1 * kUm, in->width * kUm, in->thickness * kUm, in->topWidth * kUm,
                   in->topOffset * kUm, (in->z1 + in->thickness) * kUm, (in->x1 + in->width) * kUm}))
        return refuse(e, FSvrCode::COND_INCOMP, "Conductor Value Not Finite");
    // The request works once: the flag is cleared as the count goes back to zero.
    if (root->flags & FSVR_FLAG_RESTART_NUMBERING) {
        root->flags = static_cast<uint16_t>(root->flags & ~FSVR_FLAG_RESTART_NUMBERING);
        root->condGeomIdCount = 0;
    }
    if (!root->conductors) root->condGeomIdCount = 0;
    const int32_t count = root->condGeomIdCount;
    // tail ends at the null pointer that closes the list, which is where the new link goes. The
    // same walk finds duplicates; with conductors 0 to 2 present, only index 3 passes this test
    // and the range test after it.
    FSvrCondLink** tail = &root->conductors;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->cond && (*tail)->cond->index == in->index)
            return refuse(e, FSvrCode::CONDIDX_SKIP, "Conductor Index Already Added");
    // Indices stay below the conductor count, so the index map always has the entry.
    if (in->index < 0 || in->index > count)
        return refuse(e, FSvrCode::CONDIDX_SKIP, "Conductor Index Out of Order");
    // Without settings the mode is 0, in which polygons are refused.
    const int32_t mode = root->settings ? root->settings->mode : 0;
    double x1, x2;
    if (conductorRectangle(in, mode, &x1, &x2) != 0)
        return refuse(e, FSvrCode::CONDUCTOR_SHAPE_ERR, "Unsupported Conductor Shape");

    auto* map = static_cast<int32_t*>(std::realloc(root->condGeomIds, static_cast<std::size_t>(count + 1) * sizeof(int32_t)));
    if (!map) return FSvrCode::MEMORY;
    // Stored at once, because realloc may have released the old block. If a later step fails, the
    // map merely has one spare entry beyond the count.
    root->condGeomIds = map;
    map[count] = 0;
    auto* record = static_cast<FSvrConductor*>(std::calloc(1, sizeof(FSvrConductor)));
    if (!record) return FSvrCode::MEMORY;
    const int32_t copied = fsvrCopyConductor(in, record);
    if (copied != 0) {
        fsvrFreeConductor(record);
        return copied;
    }
    auto* link = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
    if (!link) {
        fsvrFreeConductor(record);
        return 4;
    }
    GeomNode* node = fsvrListAppend(&e->geometry);
    double* data = node ? newNodeData(node, 0) : nullptr;
    if (!data) {
        if (node) fsvrListRemove(&e->geometry, node->id);
        fsvrFreeConductor(record);
        std::free(link);
        return FSvrCode::MEMORY;
    }
    // From here on nothing can fail, so the list, the map and the count change together.
    link->cond = record;
    *tail = link;
    // Same layout as the slabs: left, right, lower and upper edge in micrometres, then two
    // material values, of which the last is the conductivity here.
    data[0] = x1;
    data[1] = x2;
    data[2] = in->z1 * kUm;
    data[3] = (in->z1 + in->thickness) * kUm;
    data[4] = 1.0;
    data[5] = in->sigma;
    node->kind = 0;
    node->id = e->nextGeomId++;
    // Leads from the conductor's index to its geometry id, which differs because slabs draw from
    // the same counter.
    map[in->index] = node->id;
    root->condGeomIdCount = count + 1;
    return 0;
}

// Passes the call on to the active solver. A result of -1 becomes an error, and any other result
// becomes 0.
int32_t TFSvrStatic::Relay(intptr_t a, intptr_t b, intptr_t c)
{
    static bool relaying = false;  // a solver that relays back must not loop
    // The table is read only for the two known solver numbers, so another value of the index
    // cannot reach outside it.
    TFSvrBase* active = (ActiveSolverIndex == FSVR_STATIC_SOLVER || ActiveSolverIndex == FSVR_FINITE_SOLVER)
                            ? SolverTable[ActiveSolverIndex]
                            : nullptr;
    // Forwarding to itself would recurse without end; the static flag stops the same loop when it
    // runs through a second solver.
    if (!active || active == this || relaying) return FSvrCode::DELETE_CONDUCTOR_ERR;
    relaying = true;
    const int32_t r = active->Relay(a, b, c);
    relaying = false;
    return r == -1 ? FSvrCode::DELETE_CONDUCTOR_ERR : 0;
}

namespace {

// Builds the centre and net lists from the conductor list: 0, CONDIDX_SKIP, SET_CUBE_ERR, MEMORY.
int32_t buildLists(FSvrData* root, StaticSession* e, int32_t kind)
{
    int32_t count = 0, maxIndex = -1, signals = 0;
    for (const FSvrCondLink* l = root->conductors; l && l->cond; l = l->next) {
        ++count;
        maxIndex = std::max(maxIndex, l->cond->index);
        if (l->cond->signal != 0) ++signals;
    }
    // AddConductor refuses duplicates, so a mismatch means a gap: indices 0, 1 and 3 give a count
    // of 3 against 4.
    if (count != maxIndex + 1) return refuse(e, FSvrCode::CONDIDX_SKIP, "Conductor Indices Not Contiguous");
    const FSvrStack* t = root->stackUm;
    const bool planes = t && (t->back || t->substrate || t->top);
    // When every conductor is a signal and there is no plane, no return path exists. Only kind 0
    // and the first-system kind go on without one.
    if (signals == count && !planes && kind != 0 && kind != FSVR_SOLVE_FIRST_SYSTEM)
        return refuse(e, FSvrCode::SET_CUBE_ERR, "No Return Conductor and No Plane");
    fsvrListFree(e->centres);
    fsvrListFree(e->nets);
    // Cleared at once, so that running out of memory below leaves short lists and no pointers to
    // freed ones.
    e->centres = e->nets = nullptr;
    for (const FSvrCondLink* l = root->conductors; l && l->cond; l = l->next) {
        const FSvrConductor* c = l->cond;
        double cx = (c->x1 + c->width / 2.0) * kUm;
        if (!std::strncmp(c->shape, "TRAPEZ", 6) || !std::strncmp(c->shape, "LONG", 4)) {
            double x1, x2;
            // The return value can be ignored, since both shapes have a rectangle in every mode.
            // For a trapezoid the centre is thus that of its width at mid height.
            conductorRectangle(c, 1, &x1, &x2);
            cx = 0.5 * (x1 + x2);
        }
        GeomNode* centre = fsvrListAppend(&e->centres);
        double* cd = centre ? newNodeData(centre, 1) : nullptr;
        if (!cd) return FSvrCode::MEMORY;
        cd[0] = cx;
        cd[2] = (c->z1 + c->thickness / 2.0) * kUm;
        // Ids count from one here, while conductor indices count from zero; the net's first entry
        // uses the same number.
        centre->id = c->index + 1;
        GeomNode* net = fsvrListAppend(&e->nets);
        if (!net || !newNodeData(net, 1)) return FSvrCode::MEMORY;
        static_cast<int32_t*>(net->data)[0] = c->index + 1;
        static_cast<int32_t*>(net->data)[1] = -1;
        net->id = c->signal;
        fsvrClearGroups(e);
    }
    // Cleared only after success, so a failed build is tried again at the next solve.
    root->flags = static_cast<uint16_t>(root->flags & ~FSVR_FLAG_BUILD_LISTS);
    return 0;
}

}  // namespace

// Kinds 2 and 3 hand the work to fsvrStaticLineParams; kind 0 and the first-system kind extract
// here and fill tp's L and R. Session, settings and conductors have to be in place before the
// call.
int32_t TFSvrStatic::Solve(FSvrRlgc* tp, int32_t kind)
{
    FSvrData* root = sFSvrDat;
    if (!root || !root->session || !root->settings) return FSvrCode::CREATE_SES_ERR;
    StaticSession* e = root->session;
    const FSvrSettings* s = root->settings;
    if (root->flags & FSVR_FLAG_BUILD_LISTS) {
        const int32_t built = buildLists(root, e, kind);
        if (built != 0) return built;
    }
    // Has to come before either path, since the scaling further down divides by the length.
    resolveLength(root, e);
    if (kind == 2 || kind == 3) {
        if (s->layerMode == 'P' && s->sweepScale[0] == '\0') return FSvrCode::TLINE_ERR;
        if (s->mode != 1) return FSvrCode::UNSUPPORTED_SOLVER;
        const int32_t r = fsvrStaticLineParams(e, s->fStart, tp);
        // A message left in the session counts as a failure even when the call itself returned 0.
        return (r == 0 && e->message[0] == '\0') ? 0 : FSvrCode::TLINE_ERR;
    }
    if (kind != 0 && kind != FSVR_SOLVE_FIRST_SYSTEM) return FSvrCode::UNKNOWN_OUTREQCODE;
    e->solverSelector = 0;
    // Scales the start frequency from Hz to MHz: 1e9 becomes 1000.
    e->freq = s->fStart * 1e-6;
    // A failed extraction must not leave the rows of an earlier one to be read as its result.
    fsvrFreeResult(e);
    {
        // The first system alone: one step per excitation; the session's count comes back
        // however the extraction ends.
        struct Steps {
            StaticSession* e;
            int32_t kept;
            ~Steps() { e->maxRegrid = kept; }
        } steps{e, e->maxRegrid};
        if (kind == FSVR_SOLVE_FIRST_SYSTEM) e->maxRegrid = 1;
        if (fsvrStaticExtract(e) != 0) return FSvrCode::TLINE_ERR;
    }
    if (!tp) return refuse(e, FSvrCode::TLINE_ERR, "No Line Parameter Record");
    // The rows of tp are indexed up to tp->n below, so the count has to match the result exactly.
    if (tp->n != e->resultCount) return refuse(e, FSvrCode::TLINE_ERR, "Line Count Mismatch");
    InductMatrix l = fsvrInductResult(e, FSVR_RESULT_INDUCTANCE);
    InductMatrix r = fsvrInductResult(e, FSVR_RESULT_RESISTANCE);
    int32_t status = 0;
    // From here on failures are recorded in status and not returned, so that both result matrices
    // are freed at the end.
    if (!l.real || !r.real) status = FSvrCode::TLINE_ERR;
    // Rows the caller already has are reused. Rows made here stay with tp even if a later check
    // fails.
    if (status == 0 && !tp->L && fsvrNewRows(tp->n, &tp->L) != 0) status = FSvrCode::MEMORY;
    if (status == 0 && !tp->R && fsvrNewRows(tp->n, &tp->R) != 0) status = FSvrCode::MEMORY;
    // Per centimetre of the line length (micrometres); values that do not survive the scaling
    // (absurd geometry) fail instead of being handed on.
    const double perCm = 1e4 / e->lineLength;
    // All values are checked before one is written, so a failure leaves no mixture of old and new
    // numbers in tp. For a line of one metre, 1e6 micrometres, perCm is 0.01.
    for (int32_t i = 0; status == 0 && i < tp->n; ++i)
        for (int32_t j = 0; status == 0 && j < tp->n; ++j)
            if (!std::isfinite(l.real[i][j] * perCm) || !std::isfinite(r.real[i][j] * perCm))
                status = refuse(e, FSvrCode::TLINE_ERR, "Result Not Finite");
    if (status == 0) {
        for (int32_t i = 0; i < tp->n; ++i) {
            for (int32_t j = 0; j < tp->n; ++j) {
                tp->L[i][j] = l.real[i][j] * perCm;
                tp->R[i][j] = r.real[i][j] * perCm;
            }
        }
    }
    fsvrInductResultFree(&l);
    fsvrInductResultFree(&r);
    return status;
}

}  // namespace ORV
