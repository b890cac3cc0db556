/*
 * Checks which pair of conductors the overlap test reports. Each case lists boxes in micrometres,
 * Root turns them into the linked conductor list the engine reads, and the check returns a status
 * and two indices. Ranges are open, so shared edges and corners do not count as overlap, even when
 * scaling leaves round-off.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/engine/FSvrEngineRun.h"

using namespace ORV;

namespace {

struct Box {
    const char* shape;
    double x1, x2, z1, z2;  // micrometres, as written in an input (X2, Z2 absolute)
};

// A data root holding the boxes as conductors (the input language's arithmetic: metres, width
// X2 - X1 and thickness Z2 - Z1 taken after scaling).
struct Root {
    FSvrData root{};
    explicit Root(const std::vector<Box>& boxes)
    {
        // Points at the link to fill next, so conductors are appended in box order and the
        // reported indices match positions in the case's list.
        FSvrCondLink** tail = &root.conductors;
        int32_t index = 0;
        for (const Box& b : boxes) {
            // Zeroed memory leaves unset fields at zero; the same holds for the links, whose null
            // next ends the list.
            auto* c = static_cast<FSvrConductor*>(std::calloc(1, sizeof(FSvrConductor)));
            std::strcpy(c->shape, b.shape);
            c->index = index++;
            c->x1 = b.x1 * 1e-6;
            // Subtracting after scaling keeps the round-off real inputs have: x1 + width may miss
            // the scaled X2 by a last digit, which the "touching to round-off" case relies on.
            c->width = b.x2 * 1e-6 - c->x1;
            c->z1 = b.z1 * 1e-6;
            c->thickness = b.z2 * 1e-6 - c->z1;
            *tail = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
            (*tail)->cond = c;
            tail = &(*tail)->next;
        }
    }
    // Releases the list built above; settings and the other members of root were never allocated.
    ~Root() { fsvrFreeConductorList(root.conductors); }
};

}  // namespace

TEST(FsvrOverlap, OpenRangesOfEveryPair)
{
    // Indices count every box, including shapes that are skipped: with a HORIZ first, the two
    // overlapping rectangles are reported as 1 and 2.
    const struct {
        const char* name;
        std::vector<Box> boxes;
        int32_t first, second;  // -1: no overlap
    } cases[] = {
        {"x overlap, z ranges equal", {{"RECTANGLE", 0, 10, 0, 1}, {"RECTANGLE", 5, 15, 0, 1}}, 0, 1},
        {"x overlap, z ranges cross", {{"RECTANGLE", 0, 10, 0, 2}, {"RECTANGLE", 5, 15, 1, 3}}, 0, 1},
        {"touching sides", {{"RECTANGLE", 0, 10, 0, 1}, {"RECTANGLE", 10, 20, 0, 1}}, -1, -1},
        {"touching corners", {{"RECTANGLE", 0, 10, 0, 1}, {"RECTANGLE", 10, 20, 1, 2}}, -1, -1},
        {"stacked, touching", {{"RECTANGLE", 0, 10, 0, 1}, {"RECTANGLE", 0, 10, 1, 2}}, -1, -1},
        {"touching to round-off", {{"RECTANGLE", 0.3, 1.3, 0, 1}, {"RECTANGLE", 1.3, 2, 0, 1}}, -1, -1},
        {"later inside earlier", {{"RECTANGLE", 0, 100, 0, 10}, {"RECTANGLE", 10, 20, 2, 3}}, 0, 1},
        {"earlier inside later", {{"RECTANGLE", 10, 20, 2, 3}, {"RECTANGLE", 0, 100, 0, 10}}, 0, 1},
        {"duplicates", {{"RECTANGLE", 1, 2, 1, 2}, {"TRAPEZOIDAL", 1, 2, 1, 2}}, 0, 1},
        {"a cross", {{"RECTANGLE", 0, 30, 10, 12}, {"RECTANGLE", 10, 12, 0, 30}}, 0, 1},
        {"apart", {{"RECTANGLE", 0, 10, 0, 1}, {"RECTANGLE", 20, 30, 0, 1}}, -1, -1},
        {"third meets first",
         {{"RECTANGLE", 0, 10, 0, 1}, {"RECTANGLE", 20, 30, 0, 1}, {"RECTANGLE", 9, 11, 0, 1}}, 0, 2},
        {"a HORIZ first still lets the others be checked",
         {{"HORIZ", 0, 10, 0, 1}, {"RECTANGLE", 20, 30, 0, 1}, {"RECTANGLE", 25, 26, 0, 1}}, 1, 2},
        {"pairs with a polygon are not compared", {{"POLYGON", 0, 10, 0, 1}, {"RECTANGLE", 5, 6, 0, 1}}, -1, -1},
    };
    for (const auto& c : cases) {
        Root r(c.boxes);
        // Preset to -1 so that a case without overlap also shows that the indices were left alone.
        int32_t a = -1, b = -1;
        // An overlap is signalled by -1 and a clear layout by 0, so the expected status follows
        // from whether the case names a pair.
        EXPECT_EQ(fsvrCheckOverlap(&r.root, &a, &b), c.first < 0 ? 0 : -1) << c.name;
        EXPECT_EQ(a, c.first) << c.name;
        EXPECT_EQ(b, c.second) << c.name;
    }
}
