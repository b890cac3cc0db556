/*
 * Runs an extraction on a session and hands out its results. The nets are first grouped through
 * their connected centres; each group's centres then become checked rectangles in micrometres, the
 * sweep solves the job, and resistance and reactance are stored in the session as complex rows.
 * Result calls copy those rows into a separate matrix, which fsvrInductResultFree releases. The
 * groups feed both the solve and the result size, so grouping must come before fsvrInductRun. A
 * failed extraction leaves status -1 and a text in the session.
 */
#include "fsvr/static/FSvrInductRun.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/GeomList.h"
#include "fsvr/static/FSvrInductJob.h"
#include "fsvr/static/FSvrInductSweep.h"

namespace ORV {

namespace {

// The frequency-point counter of the line-parameter pass and that pass's length in metres.
int32_t gLinePoint = 0;
double gLineLengthMetres = 0.0;

void freeGroups(StaticSession* s)
{
    // groupRows bounds the loop and stays 0 until all three arrays exist; the row pointers start
    // as null, so a half-built set can be released here too.
    if (s->groups)
        for (int32_t g = 0; g < s->groupRows; ++g) std::free(s->groups[g]);
    std::free(s->groups);
    std::free(s->groupSizes);
    std::free(s->groupKeys);
    s->groups = nullptr;
    s->groupSizes = nullptr;
    s->groupKeys = nullptr;
    s->groupRows = 0;
    s->groupCount = 0;
}

bool anyPlane(const StaticSession* s) { return s->substratePresent || s->backPresent || s->topPresent; }

}  // namespace

void fsvrSessionMessage(StaticSession* session, int32_t status, const char* text)
{
    if (!session) return;
    session->status = status;
    fsvrStatusMessage(session->message, status, text);
}

// Gives each distinct net key the list of centres it reaches. Centres joined by connections,
// directly or through others, share a label, and a net that names one of them receives the whole
// set.
int32_t fsvrGroupNets(StaticSession* s)
{
    std::vector<int32_t> keys, centres, labels;
    try {
        for (const GeomNode* n = s->nets; n; n = n->next) keys.push_back(n->id);
        for (const GeomNode* n = s->centres; n; n = n->next) centres.push_back(n->id);
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
    // Just the first g keys are used from here on. Key 0 has to come out first, because later code
    // looks for the reference group in groupKeys[0] alone.
    const int32_t g = fsvrSortUnique(static_cast<int32_t>(keys.size()), keys.data());
    const int32_t m = static_cast<int32_t>(centres.size());
    labels.assign(static_cast<std::size_t>(m), -1);
    // Index of a centre id in the session's list, or -1 when it is not there; among equal ids the
    // first one counts.
    auto position = [&](int32_t id) {
        for (int32_t k = 0; k < m; ++k)
            if (centres[k] == id) return k;
        return -1;
    };
    int32_t nextLabel = 0;
    for (const GeomNode* c = s->connections; c; c = c->next) {
        if (!c->data) continue;
        const int32_t* pair = static_cast<const int32_t*>(c->data);
        const int32_t pa = position(pair[0]), pb = position(pair[1]);
        // A connection to an unlisted centre joins nothing.
        if (pa < 0 || pb < 0) continue;
        if (labels[pa] < 0 && labels[pb] < 0) {
            labels[pa] = labels[pb] = nextLabel++;
        } else if (labels[pa] < 0) {
            labels[pa] = labels[pb];
        } else if (labels[pb] < 0) {
            labels[pb] = labels[pa];
        } else {
            // Two labelled sets meet, so every centre of the higher label moves to the lower one.
            // The pairs 1-2, 3-4 and 2-3 give labels 0 0, then 1 1, and the last pair turns all
            // four into 0. Relabelling just the pair would leave centre 4 behind. Gaps in the
            // labels do no harm, as they are compared for equality alone.
            const int32_t lo = std::min(labels[pa], labels[pb]), hi = std::max(labels[pa], labels[pb]);
            for (int32_t& l : labels)
                if (l == hi) l = lo;
        }
    }
    // The earlier groups go only now, so running out of memory while the ids are copied leaves
    // them in place.
    freeGroups(s);
    if (g == 0) return 0;
    s->groups = static_cast<int32_t**>(std::calloc(static_cast<std::size_t>(g), sizeof(int32_t*)));
    s->groupSizes = static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(g), sizeof(int32_t)));
    s->groupKeys = static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(g), sizeof(int32_t)));
    if (!s->groups || !s->groupSizes || !s->groupKeys) {
        freeGroups(s);
        return FSvrCode::MEMORY;
    }
    // Set before the rows are allocated, so that freeGroups reaches the rows made so far if a
    // later one fails.
    s->groupRows = g;
    s->groupCount = g;
    for (int32_t k = 0; k < g; ++k) {
        s->groupKeys[k] = keys[k];
        // A row has room for every centre. At least one element is asked for, because a request
        // for zero may return null and would look like a failure.
        s->groups[k] = static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(std::max(m, 1)), sizeof(int32_t)));
        if (!s->groups[k]) {
            freeGroups(s);
            return FSvrCode::MEMORY;
        }
        int32_t size = 0;
        for (const GeomNode* n = s->nets; n; n = n->next) {
            if (n->id != keys[k] || !n->data) continue;
            const int32_t centre = static_cast<const int32_t*>(n->data)[0];
            const int32_t pc = position(centre);
            // The test on size keeps the writes within the m entries of the row, also when several
            // nets of one key lead to the same set.
            if (pc >= 0 && labels[pc] >= 0) {
                for (int32_t q = 0; q < m && size < m; ++q)
                    if (labels[q] == labels[pc]) s->groups[k][size++] = centres[q];
            } else if (size < m) {
                // A centre without connections stands alone. An unlisted one is kept as well if
                // the row has room, and fsvrInductRun then ends with "Wrong Node Position".
                s->groups[k][size++] = centre;
            }
        }
        s->groupSizes[k] = size;
    }
    return 0;
}

int32_t fsvrStaticExtract(StaticSession* s)
{
    if (!s) return -1;
    // The groups are rebuilt before the solver is checked, so they are renewed even when the
    // selector is refused.
    if (fsvrGroupNets(s) != 0) {
        fsvrSessionMessage(s, -1, "Memory Failure in INDUCT");
        return -1;
    }
    if (s->solverSelector != 0) {
        fsvrSessionMessage(s, -1, "Unknown Solver");
        return -1;
    }
    return fsvrInductRun(s) == -1 ? -1 : 0;
}

namespace {

const GeomNode* findCentre(const StaticSession* s, int32_t id)
{
    for (const GeomNode* n = s->centres; n; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}

// The conductor rectangle (x1, x2, y1, y2, 1, sigma) of a conductor's centre: of those that hold
// the point, bounds included, the first whose own centre lies nearest it. (A trapezoid's
// rectangle, of its width at mid height, may reach over a conductor beside its slant.)
const double* findRectangle(const StaticSession* s, double x, double y)
{
    const double* found = nullptr;
    double nearest = 0.0;
    for (const GeomNode* n = s->geometry; n; n = n->next) {
        if (n->kind != 0 || n->type != 0 || !n->data) continue;
        const double* d = static_cast<const double*>(n->data);
        // Written as a negated test, so a rectangle with a NaN bound, or a NaN point, never
        // matches.
        if (!(x >= d[0] && x <= d[1] && y >= d[2] && y <= d[3])) continue;
        const double distance = std::hypot(x - (d[0] + d[1]) / 2, y - (d[2] + d[3]) / 2);
        // Rectangles from 0 to 10 and from 8 to 20 both hold x = 9; at equal heights their centres
        // lie 4 and 5 away, so the first is taken. The strict comparison keeps the earlier one on
        // a tie.
        if (!found || distance < nearest) {
            found = d;
            nearest = distance;
        }
    }
    return found;
}

// Why a rectangle cannot be extracted, or null.
const char* rectangleFault(const StaticSession* s, const InductRect& r)
{
    // Finiteness is tested first, so the size and conductivity tests below deal with real numbers.
    const double values[5] = {r.x1, r.y1, r.x2, r.y2, r.sigma};
    for (double v : values)
        if (!std::isfinite(v)) return "Conductor Value Not Finite";
    if (!(r.x2 > r.x1) || !(r.y2 > r.y1)) return "Zero-Size Conductor";
    if (!(r.sigma > 0.0)) return "Conductor Conductivity Not Positive";
    // Heights run from the top face of the substrate (or back plane).
    const double tiny = 1e-9 * std::max(1.0, std::fabs(r.y2));
    if ((s->backPresent || s->substratePresent) && r.y1 <= tiny) return "Conductor Touches a Plane";
    if (s->topPresent) {
        const double below = (s->backPresent ? s->backThickness : 0.0) +
                             (s->substratePresent ? s->substrateThickness : 0.0);
        if (r.y2 >= s->topHeight - below - tiny) return "Conductor Touches a Plane";
    }
    return nullptr;
}

// Records the text with status -1 and returns -1, so that a check can report and leave in one
// statement.
int32_t fail(StaticSession* s, const char* text)
{
    fsvrSessionMessage(s, -1, text);
    return -1;
}

}  // namespace

// Checks the session, builds a job from its groups, runs the sweep and stores the rows. It needs
// the groups of fsvrGroupNets, and returns 0 on success and -1 on failure.
int32_t fsvrInductRun(StaticSession* s)
{
    // Refused up front, because findRectangle passes over such nodes and the conductor would
    // otherwise be missed or matched to another rectangle.
    for (const GeomNode* n = s->geometry; n; n = n->next)
        if (n->kind == 0 && n->type != 0) return fail(s, "Unsupported Geometry Type");
    InductJob job;
    // Factor from session lengths to micrometres, the unit being in metres: 1e-6 gives 1 and 1e-3
    // gives 1000. The job's own unit stays 1.0, as fsvrBuildModel would otherwise scale the
    // lengths a second time.
    const double d = s->unit * 1e6;
    job.freq = s->freq;
    job.length = s->lineLength * d;
    job.unit = 1.0;
    if (s->substratePresent) {
        job.substratePresent = 1;
        job.substrateSigma = s->substrateSigma;
        job.substrateThickness = s->substrateThickness * d;
    }
    if (s->backPresent) {
        job.backPresent = 1;
        job.backSigma = s->backSigma;
        job.backThickness = s->backThickness * d;
    }
    if (s->topPresent) {
        job.topPresent = 1;
        job.topSigma = s->topSigma;
        job.topThickness = s->topThickness * d;
        job.topHeight = s->topHeight * d;
    }
    job.residError = s->residError;
    job.regridThresh = s->regridThresh;
    job.regridFrac = s->regridFrac;
    job.maxRegrid = s->maxRegrid;
    job.precond = s->precond;
    job.layerMode = s->layerMode;
    // fsvrBuildModel refuses planes in partial mode as well, but with one code for all three;
    // checking here lets the message name the plane.
    if (job.layerMode == 0) {
        if (job.substratePresent) return fail(s, "Substrate and Partial Mode not Compatible");
        if (job.backPresent) return fail(s, "Backplane and Partial Mode not Compatible");
        if (job.topPresent) return fail(s, "Topplane and Partial Mode not Compatible");
    }
    // The negated comparison also catches NaN, and the finiteness test catches infinity.
    if (!(job.freq > 0.0) || !std::isfinite(job.freq)) return fail(s, "Invalid Frequency");
    if (!(job.length > 0.0) || !std::isfinite(job.length)) return fail(s, "Invalid Line Length");
    if (s->groupCount < 1) return fail(s, "No Conductors");
    const bool hasReference = s->groupKeys[0] == 0;
    // Signal groups alone: three groups with key 0 among them give 2.
    const int32_t n = s->groupCount - (hasReference ? 1 : 0);
    if (job.layerMode == 1 && !hasReference && !anyPlane(s)) return fail(s, "No Return Path");
    if (job.layerMode == 1 && n < 1) return fail(s, "No Signal Conductor");
    const double omega = s->freq * FSVR_OMEGA_PER_MHZ;
    try {
        // Appends the rectangles of one group and returns null, or returns the text of the first
        // fault. A fault ends the whole run, so the partly filled list is dropped with the job.
        auto rectanglesOf = [&](int32_t g, std::vector<InductRect>* out) -> const char* {
            for (int32_t k = 0; k < s->groupSizes[g]; ++k) {
                const GeomNode* centre = findCentre(s, s->groups[g][k]);
                if (!centre || !centre->data) return "Wrong Node Position";
                const double* c = static_cast<const double*>(centre->data);
                const double* r = findRectangle(s, c[0], c[2]);
                if (!r) return "Wrong Node Position";
                // The session keeps x1, x2, y1, y2 while InductRect wants x1, y1, x2, y2, hence
                // the crossed indices. Lengths are scaled, the conductivity is not.
                const InductRect rect{r[0] * d, r[2] * d, r[1] * d, r[3] * d, r[5]};
                if (const char* fault = rectangleFault(s, rect)) return fault;
                out->push_back(rect);
            }
            return nullptr;
        };
        // The reference group is left out here and handed over separately, so with a reference
        // signal row i belongs to groupKeys[i + 1], without one to groupKeys[i].
        for (int32_t g = hasReference ? 1 : 0; g < s->groupCount; ++g) {
            job.signal.emplace_back();
            if (const char* fault = rectanglesOf(g, &job.signal.back())) return fail(s, fault);
        }
        if (hasReference) {
            job.reference.emplace_back();
            if (const char* fault = rectanglesOf(0, &job.reference.back())) return fail(s, fault);
        }
    } catch (const std::bad_alloc&) {
        fsvrMessage("***Memory Allocation Error***\n");
        return fail(s, "Memory Failure in INDUCT");
    }
    const int32_t swept = fsvrInductSweep(&job);
    if (swept == FSvrCode::MEMORY) {
        fsvrMessage("***Memory Allocation Error***\n");
        return fail(s, "Memory Failure in INDUCT");
    }
    if (swept != 0) return fail(s, job.cause.empty() ? "Singular Impedance System" : job.cause.c_str());
    // In loop mode the reference is the return path and has no row; in partial mode it has one,
    // the last. Three groups with key 0 among them give 2 rows in loop mode and 3 in partial mode.
    const int32_t rows = (job.layerMode == 1 || !hasReference) ? n : n + 1;
    // The copy below indexes the job's arrays by this row count, so a sweep of another order must
    // not get past here.
    if (job.rows != rows) return fail(s, "Singular Impedance System");
    for (std::size_t e = 0; e < job.resistance.size(); ++e)
        if (!std::isfinite(job.resistance[e]) || !std::isfinite(job.inductance[e]))
            return fail(s, "Result Not Finite");
    // Zeroed row pointers let the clean-up below free every row, whichever allocation failed.
    auto** out = static_cast<cxNumber**>(std::calloc(static_cast<std::size_t>(rows), sizeof(cxNumber*)));
    bool ok = out != nullptr;
    for (int32_t i = 0; ok && i < rows; ++i) {
        out[i] = static_cast<cxNumber*>(std::malloc(static_cast<std::size_t>(rows) * sizeof(cxNumber)));
        ok = out[i] != nullptr;
        for (int32_t j = 0; ok && j < rows; ++j) {
            const std::size_t e = static_cast<std::size_t>(i) * rows + j;
            // omega * 1e-3 is freq * 6283.185, the same scale by which fsvrInductResult divides,
            // so the two must change together. A freq of 2 and an inductance of 0.5 store
            // 6283.185, which divided by 12566.37 gives 0.5 again.
            out[i][j] = cxNumber(job.resistance[e], omega * 1e-3 * job.inductance[e]);
        }
    }
    if (!ok) {
        if (out)
            for (int32_t i = 0; i < rows; ++i) std::free(out[i]);
        std::free(out);
        fsvrMessage("***Memory Allocation Error***\n");
        return fail(s, "Memory Failure in INDUCT");
    }
    // The previous result is released once the new rows are complete, so a failure further up
    // leaves the old rows and their count together.
    fsvrFreeResult(s);
    s->resultRows = out;
    s->resultCount = rows;
    s->resultKind = 2;
    return 0;
}

// Makes a zeroed square matrix, real for codes 0 to 3 and complex for 4 and 5. On a bad code, a
// size below 1 or lack of memory both pointers are null and the size is 0.
InductMatrix fsvrInductResultAlloc(StaticSession* s, int32_t code)
{
    InductMatrix m{0, nullptr, nullptr};
    if (code < 0 || code > 5) {
        fsvrSessionMessage(s, -1, "Unknown Result Code");
        return m;
    }
    const bool reference = s->groupCount > 0 && s->groupKeys && s->groupKeys[0] == 0;
    // Expected size before any solve. Three groups with key 0 give 2 in loop mode and 3 in partial
    // mode; when planes alone are the return path, loop mode keeps one row per group.
    int32_t size = (reference || !anyPlane(s)) ? s->groupCount - s->layerMode
                                               : s->groupCount + (s->layerMode == 0 ? 1 : 0);
    if (s->resultRows) size = s->resultCount;  // the rows the session holds set the size
    if (size < 1) return m;
    // Set before the allocations, because fsvrInductResultFree walks this many rows when one of
    // them fails.
    m.size = size;
    const std::size_t n = static_cast<std::size_t>(size);
    bool ok = true;
    if (code <= 3) {
        m.real = static_cast<double**>(std::calloc(n, sizeof(double*)));
        ok = m.real != nullptr;
        for (std::size_t i = 0; ok && i < n; ++i) ok = (m.real[i] = static_cast<double*>(std::calloc(n, sizeof(double)))) != nullptr;
    } else {
        m.complex = static_cast<cxNumber**>(std::calloc(n, sizeof(cxNumber*)));
        ok = m.complex != nullptr;
        for (std::size_t i = 0; ok && i < n; ++i)
            ok = (m.complex[i] = static_cast<cxNumber*>(std::calloc(n, sizeof(cxNumber)))) != nullptr;
    }
    if (!ok) fsvrInductResultFree(&m);
    return m;
}

// Copes with a half-built matrix, whose remaining rows are null, and with a second call, since the
// pointers and the size are cleared at the end.
void fsvrInductResultFree(InductMatrix* m)
{
    if (!m) return;
    for (int32_t i = 0; i < m->size; ++i) {
        if (m->real) std::free(m->real[i]);
        if (m->complex) std::free(m->complex[i]);
    }
    std::free(m->real);
    std::free(m->complex);
    m->real = nullptr;
    m->complex = nullptr;
    m->size = 0;
}

// Copies the stored rows into a new matrix in the form the code asks for. The session must not be
// null, as it is read without a test.
InductMatrix fsvrInductResult(StaticSession* s, int32_t code)
{
    InductMatrix m{0, nullptr, nullptr};
    if (code > 5) {
        fsvrSessionMessage(s, -1, "Undefined Result Code");
        return m;
    }
    // Without stored rows only the status changes; the session's message text stays as it was.
    if (code >= 0 && !s->resultRows) {
        s->status = -1;
        return m;
    }
    // Capacitance and conductance rows are never stored (there is no capacitance pass); the
    // complex rows are not read as real numbers.
    if (code == FSVR_RESULT_CAPACITANCE || code == FSVR_RESULT_CONDUCTANCE) {
        fsvrSessionMessage(s, -1, "No Capacitance Result");
        return m;
    }
    // Rows exist by now for a valid code, so the matrix takes its size from resultCount and the
    // loops stay within the stored rows.
    m = fsvrInductResultAlloc(s, code);
    if (!m.real && !m.complex) return m;
    // Uses the session's present frequency, so it must still be the one the rows were solved at
    // for the inductances to come out right.
    const double scale = s->freq * 6283.185307179586;
    for (int32_t i = 0; i < m.size; ++i) {
        for (int32_t j = 0; j < m.size; ++j) {
            const cxNumber z = s->resultRows[i][j];
            // The last branch writes the complex array, which exists for codes 4 and 5 alone, so
            // each real code has to be dealt with before it.
            if (code == FSVR_RESULT_RESISTANCE)
                m.real[i][j] = z.real();
            else if (code == FSVR_RESULT_INDUCTANCE)
                m.real[i][j] = z.imag() / scale;
            else
                m.complex[i][j] = z;
        }
    }
    return m;
}

int32_t fsvrStaticLineParams(StaticSession* s, double frequency, FSvrRlgc* lines)
{
    (void)frequency;
    // Without a session there is nowhere to keep a status or text, so the report goes out through
    // fsvrMessage.
    if (!s) {
        fsvrMessage("***** Error...\n");
        fsvrMessage("***** void* not allocated!!!\n");
        return -1;
    }
    if (!lines) {
        fsvrSessionMessage(s, -1, "Memory: TLineParam not allocated.");
        return -1;
    }
    if (gLinePoint == 0) {
        // The capacitance and conductance pass comes first; its solver (selector 1) is not part
        // of this system, so the extraction ends with "Unknown Solver".
        s->solverSelector = 1;
        gLineLengthMetres = s->lineLength * s->unit;
        // The extraction regroups the nets before it looks at the selector, and its own status and
        // text stay in the session on this return.
        if (fsvrStaticExtract(s) != 0) return -1;
    }
    fsvrSessionMessage(s, -1, "Unknown Solver");
    return -1;
}

}  // namespace ORV
