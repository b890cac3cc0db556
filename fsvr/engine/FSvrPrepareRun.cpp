#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/FileUtil.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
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

// Whether the open intervals (a1, a2) and (b1, b2) meet; ends that agree to round-off touch.
bool openOverlap(double a1, double a2, double b1, double b2)
{
    const double tolerance =
        1e-9 * std::max({std::fabs(a1), std::fabs(a2), std::fabs(b1), std::fabs(b2), 1.0});
    return a1 < b2 - tolerance && b1 < a2 - tolerance;
}

bool overlap(const FSvrConductor* a, const FSvrConductor* b)
{
    const double um = 1e6;
    const double ax1 = a->x1 * um, ax2 = (a->x1 + a->width) * um;
    const double az1 = a->z1 * um, az2 = (a->z1 + a->thickness) * um;
    const double bx1 = b->x1 * um, bx2 = (b->x1 + b->width) * um;
    const double bz1 = b->z1 * um, bz2 = (b->z1 + b->thickness) * um;
    return openOverlap(std::min(ax1, ax2), std::max(ax1, ax2), std::min(bx1, bx2),
                       std::max(bx1, bx2)) &&
           openOverlap(std::min(az1, az2), std::max(az1, az2), std::min(bz1, bz2),
                       std::max(bz1, bz2));
}

}  // namespace

int32_t fsvrCheckOverlap(const FSvrData* root, int32_t* first, int32_t* second)
{
    if (!root) return 0;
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
    std::string scale = s->sweepScale;
    fsvrCopyText(s->sweepScale, strToUpper(scale).c_str(), "sweep scale");

    int32_t a = 0, b = 0;
    if (fsvrCheckOverlap(root, &a, &b)) {
        fsvrMessage("Conductors %d and %d overlap\n", static_cast<int>(a + 1), static_cast<int>(b + 1));
        return FSvrCode::CONDUCTOR_OVERLAP_ERR;
    }
    const int32_t code = fsvrEngineRun(s, s->outputForm);
    if (!std::getenv("ORV_KEEP_TEMPORARY_FILES")) fsvrRemoveRunFiles(root);
    return code;
}

}  // namespace ORV
