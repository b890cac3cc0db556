/*
 * Readies the data root for a solver run, starts the engine and tidies up after it. The sweep
 * scale is put in upper case, conductor outlines are tested pair by pair, and an overlap ends the
 * run before the engine starts. Otherwise the engine's code is passed back to the caller, after
 * the run files have been removed from the run folder.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/FileUtil.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrOutline.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/engine/FSvrEngineRun.h"

namespace ORV {

namespace {

// The run files the solvers may leave, named after the run name "ses", in removal order.
const char* const kRunFiles[] = {"ses.rlgrp.out", "ses_dlc.rlgrp.out", "sestmp.tmp",
                                 "sestmp.rlgrp", "sestmp_.rlgrp", "sestmp_.proto", "ses.tmp",
                                 "ses.rlgrp", "ses_.rlgrp", "ses_.proto", "ses.run"};

bool skipsOverlapCheck(const FSvrConductor* c)
{
    return std::strcmp(c->shape, "HORIZ") == 0 || std::strncmp(c->shape, "POLY", 4) == 0;
}

// Whether the outlines share area beyond round-off (1e-9 of their largest coordinate, at least
// of a micrometre); outlines that touch do not overlap.
bool overlap(const FSvrConductor* a, const FSvrConductor* b)
{
    const FSvrOutline oa = fsvrConductorOutline(*a), ob = fsvrConductorOutline(*b);
    double largest = 1e-6;
    for (const FSvrOutline* o : {&oa, &ob})
        for (int k = 0; k < 4; ++k) largest = std::max({largest, std::fabs(o->x[k]), std::fabs(o->z[k])});
    // A negative clearance is the depth of the overlap. With a largest coordinate of 0.002 the
    // tolerance is 2e-12, so a clearance of -1e-12 still counts as touching.
    return fsvrOutlineClearance(oa, ob) < -1e-9 * largest;
}

}  // namespace

int32_t fsvrCheckOverlap(const FSvrData* root, int32_t* first, int32_t* second)
{
    if (!root) return 0;
    // The indices are zero-based list positions and count skipped conductors too, so they match
    // the order of the list. The first overlapping pair ends the search.
    int32_t ia = 0;
    for (const FSvrCondLink* a = root->conductors; a && a->cond; a = a->next, ++ia) {
        if (skipsOverlapCheck(a->cond)) continue;
        int32_t ib = ia + 1;
        for (const FSvrCondLink* b = a->next; b && b->cond; b = b->next, ++ib) {
            if (skipsOverlapCheck(b->cond) || !overlap(a->cond, b->cond)) continue;
            if (first) *first = ia;
            if (second) *second = ib;
            return -1;
        }
    }
    return 0;
}

void fsvrRemoveRunFiles(const FSvrData* root)
{
    if (!root || !root->runFolder) return;
    for (const char* name : kRunFiles) gRemoveFile(std::string(root->runFolder) + "/" + name);
}

int32_t fsvrPrepareRun()
{
    FSvrData* root = sFSvrDat;
    if (!root || !root->settings) return FSvrCode::TLINE_ERR;
    FSvrSettings* s = root->settings;
    // The sweep code compares the scale with "LIN" and "LOG" by exact case, so a lower-case "lin"
    // left as it is would be replaced by "LOG".
    std::string scale = s->sweepScale;
    fsvrCopyText(s->sweepScale, strToUpper(scale).c_str(), "sweep scale");

    int32_t a = 0, b = 0;
    if (fsvrCheckOverlap(root, &a, &b)) {
        fsvrMessage("Conductors %d and %d overlap\n", static_cast<int>(a + 1), static_cast<int>(b + 1));
        return FSvrCode::CONDUCTOR_OVERLAP_ERR;
    }
    const int32_t code = fsvrEngineRun(s, s->outputForm);
    // The files go whether the run succeeded or failed. Setting the variable to any value, even an
    // empty one, keeps them.
    if (!std::getenv("ORV_KEEP_TEMPORARY_FILES")) fsvrRemoveRunFiles(root);
    return code;
}

}  // namespace ORV
