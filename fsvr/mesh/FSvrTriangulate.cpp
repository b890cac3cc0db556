// The mesher entry: the mesher's exit, console text and heap are routed back here, so a mesher
// error becomes a result code, its text goes through fsvrMessage (or its log file) and its heap is
// released.
#include "fsvr/mesh/FSvrTriangulateIo.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/mesh/FSvrTriInputGuards.h"
#include "fsvr/mesh/FSvrTriangleHooks.h"

namespace ORV {

namespace {

// State of the running mesher call.
struct MesherCall {
    std::jmp_buf jump;
    bool armed = false;
    bool allocFailed = false;
    std::FILE* log = nullptr;
    FSvrTriangulateIo* input = nullptr;
    int64_t unsuitableCalls = 0;
    std::unordered_set<void*>* live = nullptr;  // blocks the mesher holds during the call
};

MesherCall gCall;

// Only trivially destructible objects live between setjmp and the mesher's exit.
int runMesher(char* switches, triangulateio* in, triangulateio* out, triangulateio* vorout)
{
    if (setjmp(gCall.jump) != 0) {
        gCall.armed = false;
        return 1;
    }
    gCall.armed = true;
    triangulate(switches, in, out, vorout);
    gCall.armed = false;
    return 0;
}

// Nulls every list of rec that the mesher allocated in the failed call.
void dropMesherLists(triangulateio* rec)
{
    if (!rec) return;
    auto drop = [](auto*& p) {
        if (p && gCall.live->count(static_cast<void*>(p))) p = nullptr;
    };
    drop(rec->pointlist);
    drop(rec->pointattributelist);
    drop(rec->pointmarkerlist);
    drop(rec->trianglelist);
    drop(rec->triangleattributelist);
    drop(rec->trianglearealist);
    drop(rec->neighborlist);
    drop(rec->segmentlist);
    drop(rec->segmentmarkerlist);
    drop(rec->holelist);
    drop(rec->regionlist);
    drop(rec->edgelist);
    drop(rec->edgemarkerlist);
    drop(rec->normlist);
}

}  // namespace

const FSvrTriangulateIo* fsvrTriInputRecord() { return gCall.input; }

int64_t fsvrTriUnsuitableCalls() { return gCall.unsuitableCalls; }

int32_t fsvrTriangulate(const char* switches, FSvrTriangulateIo* in, FSvrTriangulateIo* out,
                        FSvrTriangulateIo* vorout, const char* logPath)
{
    // The mesher reads numbers in its switches ("-a0.01") with strtod and prints its log with
    // printf: both in the "C" locale, whatever the host set.
    const TClassicLocale numbers;
    if (!in || !out) {
        fsvrMessage("Error: mesher called without its input or output record.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    if (gCall.armed || gCall.input) {
        fsvrMessage("Error: the mesher is already running.\n");
        return FSvrCode::ERROR;
    }
    // A refused input makes no refinement calls (the count must not be an earlier mesh's).
    gCall.unsuitableCalls = 0;
    if (!switches) switches = "";
    if (std::strlen(switches) >= static_cast<std::size_t>(FSVR_MESH_SWITCH_SIZE)) {
        fsvrMessage("Error: mesh switches longer than %d characters.\n", FSVR_MESH_SWITCH_SIZE - 1);
        return FSvrCode::USAGE_ERR;
    }
    const bool refines = std::strpbrk(switches, "qau") != nullptr;
    FSvrTriPrepared prepared;
    const int32_t refused = fsvrTriPrepareInput(in->io, switches, &prepared);
    if (refused != 0) return refused;
    std::vector<double>& holes = prepared.holes;
    std::vector<double>& regions = prepared.regions;
    const bool withLog = logPath && *logPath;
    char sw[FSVR_MESH_SWITCH_SIZE + 32];
    std::snprintf(sw, sizeof sw, "%s", switches);
    if (refines && !std::strchr(switches, 'S'))
        std::snprintf(sw + std::strlen(sw), sizeof sw - std::strlen(sw), "S%d",
                      static_cast<int>(FSVR_MESH_STEINER_BOUND));
    if (!withLog && !std::strchr(sw, 'Q')) std::strncat(sw, "Q", sizeof sw - std::strlen(sw) - 1);

    if (withLog) {
        gCall.log = std::fopen(logPath, "w");
        if (!gCall.log) {
            fsvrMessage("Error: Cannot open mesh log file in fsvrTriangulate.\n");
            return FSvrCode::FOPEN_ERR;
        }
        std::fprintf(gCall.log, "Triangle switches: %s\n\n", sw);
    }

    static std::unordered_set<void*> live;
    live.clear();
    gCall.live = &live;
    gCall.allocFailed = false;
    gCall.input = in;
    const int pointsIn = in->io.numberofpoints;

    // The mesher reads the prepared segments, holes and regions; the caller's record is put back
    // afterwards (and the output shares the caller's hole and region lists, as it would).
    const triangulateio user = in->io;
    if (prepared.segmentsChanged) {
        in->io.segmentlist = prepared.segments.data();
        in->io.segmentmarkerlist = prepared.markers.data();
        in->io.numberofsegments = static_cast<int>(prepared.markers.size());
    }
    in->io.holelist = holes.empty() ? nullptr : holes.data();
    in->io.numberofholes = static_cast<int>(holes.size() / 2);
    in->io.regionlist = regions.empty() ? nullptr : regions.data();
    in->io.numberofregions = static_cast<int>(regions.size() / 4);
    int32_t status = 0;
    const int failed = runMesher(sw, &in->io, &out->io, vorout ? &vorout->io : nullptr);
    in->io = user;
    if (out->io.holelist == holes.data() && !holes.empty()) out->io.holelist = user.holelist;
    if (out->io.regionlist == regions.data() && !regions.empty()) out->io.regionlist = user.regionlist;
    if (failed != 0) {
        dropMesherLists(&out->io);
        if (vorout) dropMesherLists(&vorout->io);
        for (void* block : live) std::free(block);
        triIoFree(out, 0);
        status = gCall.allocFailed ? FSvrCode::MEMORY : FSvrCode::GEOMETRY_ERR;
        fsvrMessage("Error: the mesher stopped on its input (%s).\n",
                    gCall.allocFailed ? "out of memory" : "bad input");
    } else if (refines && out->io.numberofpoints - pointsIn >= FSVR_MESH_REFUSED_POINTS) {
        triIoFree(out, 0);
        status = FSvrCode::INVALID_MESH;
        fsvrMessage("Error: mesh refinement stopped at %d added points.\n",
                    static_cast<int>(FSVR_MESH_STEINER_BOUND));
    }
    live.clear();
    gCall.live = nullptr;
    gCall.input = nullptr;
    if (gCall.log) {
        std::fclose(gCall.log);
        gCall.log = nullptr;
    }
    return status;
}

}  // namespace ORV

using ORV::gCall;

extern "C" {

void fsvrTriangleExit(int)
{
    if (gCall.armed) std::longjmp(gCall.jump, 1);
    std::abort();  // unreachable: the mesher runs only inside fsvrTriangulate
}

int fsvrTrianglePrintf(const char* format, ...)
{
    const ORV::TClassicLocale numbers;
    char text[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return 0;
    if (gCall.log) return std::fputs(text, gCall.log) < 0 ? 0 : n;
    return ORV::fsvrMessage("%s", text);
}

void* fsvrTriangleMalloc(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        gCall.allocFailed = true;
        return nullptr;
    }
    if (gCall.live) {
        try {
            gCall.live->insert(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            gCall.allocFailed = true;
            return nullptr;
        }
    }
    return block;
}

void fsvrTriangleFree(void* block)
{
    if (!block) return;
    if (gCall.live) gCall.live->erase(block);
    std::free(block);
}

// The mesher's user refinement test (compiled with EXTERNAL_TEST, so the link fails without it).
int triunsuitable(double* triorg, double* tridest, double* triapex, double area)
{
    ++gCall.unsuitableCalls;
    return ORV::fsvrTriUnsuitable(triorg, tridest, triapex, area);
}

}  // extern "C"
