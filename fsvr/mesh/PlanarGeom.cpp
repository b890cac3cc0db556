/*
 * Tolerance-based plane geometry on points, segments and triangles, with the line reader and the
 * point containers that go with it. The orientation tests divide Point2DCross by the two edge
 * lengths from the first point, which gives the sine of the angle there, and compare it with
 * FSVR_GEOM_TOL; the betweenness and crossing tests are built on them. Intersection points come
 * from a separate solve for the parameters along both segments. Arrays and list nodes are malloc
 * blocks that the matching release functions free. Nothing here keeps state between calls.
 */
#include "fsvr/mesh/PlanarGeom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"

namespace ORV {

bool nearlyEqual(double a, double b)
{
    const double fa = std::fabs(a), fb = std::fabs(b);
    // Both values being practically zero has to be settled first: for 0 and 0 the quotient below
    // would be 0/0, a NaN that compares as unequal.
    if (fa <= FSVR_GEOM_ZERO && fb <= FSVR_GEOM_ZERO) return true;
    // A zero against a merely small value needs its own rule, since the quotient below is 1
    // whenever one side is exactly 0.
    if ((fa <= FSVR_GEOM_ZERO && fb <= FSVR_GEOM_TOL) || (fb <= FSVR_GEOM_ZERO && fa <= FSVR_GEOM_TOL))
        return true;
    // The difference is taken relative to the sum, not to either value: 99 and 101 give 2/200 =
    // 0.01. Values of opposite sign give a quotient above 1, or infinity when they cancel.
    return std::fabs((a - b) / (a + b)) <= FSVR_GEOM_TOL;
}

bool nearlyEqualLoose(double a, double b)
{
    // Wider than the first test of nearlyEqual: two values within FSVR_GEOM_TOL of zero count as
    // equal whatever their ratio or signs.
    if (std::fabs(a) <= FSVR_GEOM_TOL && std::fabs(b) <= FSVR_GEOM_TOL) return true;
    return std::fabs((a - b) / (a + b)) <= FSVR_GEOM_TOL;
}

// Returns the number of characters stored, without the line end, or -1 when nothing was left to
// read; an empty line gives 0. With a null buf the line is consumed and the result is 0.
int readLine(std::FILE* in, char* buf, std::size_t size)
{
    if (!in) return -1;
    std::size_t n = 0;
    bool any = false;
    int ch;
    while ((ch = std::fgetc(in)) != EOF) {
        any = true;
        if (ch == '\n') break;
        // An overlong line is still read to its end, so the next call starts on a fresh line; the
        // characters that do not fit are dropped.
        if (buf && n + 1 < size) buf[n++] = static_cast<char>(ch);
    }
    if (buf && size > 0) {
        if (n > 0 && buf[n - 1] == '\r') --n;
        buf[n] = '\0';
    }
    return any ? static_cast<int>(n) : -1;
}

// Leaves the stream at the start of the first line without a '#'. A '#' anywhere in a line makes
// the whole line a comment, even after data, while a blank line is not a comment and ends the
// skipping.
int32_t skipCommentLines(std::FILE* in)
{
    if (!in) return FSvrCode::READ_FILE;
    while (true) {
        std::fpos_t start;
        if (std::fgetpos(in, &start) != 0) return FSvrCode::READ_FILE;
        bool comment = false, any = false;
        int ch;
        while ((ch = std::fgetc(in)) != EOF) {
            any = true;
            if (ch == '\n') break;
            if (ch == '#') comment = true;
        }
        // The end of the file is no error here; in readDataLine the readLine that follows then
        // reports it as -1.
        if (!any) return 0;
        // The line had to be read to its end to look for '#', so the position is put back for the
        // caller to read it; this needs a seekable stream.
        if (!comment) return std::fsetpos(in, &start) == 0 ? 0 : FSvrCode::READ_FILE;
    }
}

int readDataLine(std::FILE* in, char* buf, std::size_t size)
{
    if (skipCommentLines(in) != 0) return -1;
    return readLine(in, buf, size);
}

// ---------------------------------------------------------------------------------------------

int32_t Point2DArrayMerge(const Point2DArray* a, const Point2DArray* b, Point2DArray* result)
{
    // The result receives a new block, which Point2DArrayRelease frees; what its elem pointed to
    // before is not freed here. A null input counts as empty, and the v of every copied element is
    // set to 0.
    if (!result) return FSvrCode::ERROR;
    const int32_t na = a ? a->count : 0, nb = b ? b->count : 0;
    // At least one element is requested, because malloc(0) may return null and would be taken for
    // a lack of memory.
    auto* e = static_cast<Point2DArrayElem*>(
        std::malloc(static_cast<std::size_t>(std::max(1, na + nb)) * sizeof(Point2DArrayElem)));
    if (!e) {
        fsvrMessage("Error: Cannot allocate memory in Point2DArrayMerge!\n");
        return FSvrCode::MEMORY;
    }
    for (int32_t i = 0; i < na; ++i) e[i] = {a->elem[i].x, a->elem[i].y, 0.0};
    for (int32_t i = 0; i < nb; ++i) e[na + i] = {b->elem[i].x, b->elem[i].y, 0.0};
    result->elem = e;
    result->count = na + nb;
    return 0;
}

// Allocates nothing: target->elem must already have room for capacity elements. Whole elements are
// copied, v included, unlike in Point2DArrayMerge.
int32_t Point2DArrayCopy(const Point2DArray* source, Point2DArray* target, int32_t capacity)
{
    if (!source || !target) return FSvrCode::ERROR;
    if (capacity < source->count) {
        fsvrMessage("Error: Length of source array is larger than that of "
                    "destination array in Point2DArrayCopy!\n");
        return FSvrCode::ERROR;
    }
    std::copy(source->elem, source->elem + source->count, target->elem);
    target->count = source->count;
    return 0;
}

void Point2DArrayRotate(Point2DArray* array, double angle)
{
    if (!array) return;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int32_t i = 0; i < array->count; ++i) {
        Point2DArrayElem& p = array->elem[i];
        // Rotation about the origin, counterclockwise for a positive angle: (1, 0) turned by pi/2
        // becomes (0, 1). Both results are computed before either is stored, since y needs the old
        // x.
        const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
        p.x = x;
        p.y = y;
    }
}

void Point2DArrayTranslate(Point2DArray* array, double dx, double dy)
{
    if (!array) return;
    for (int32_t i = 0; i < array->count; ++i) {
        array->elem[i].x += dx;
        array->elem[i].y += dy;
    }
}

int32_t Point2DArrayRandom(int32_t count, double xLow, double xHigh, double yLow, double yHigh,
                           Point2DArray* array)
{
    if (!array || count < 0) return FSvrCode::ERROR;
    auto* e = static_cast<Point2DArrayElem*>(
        std::malloc(static_cast<std::size_t>(std::max(1, count)) * sizeof(Point2DArrayElem)));
    if (!e) {
        fsvrMessage("Error: Cannot allocate memory in Point2DArrayRandom!\n");
        return FSvrCode::MEMORY;
    }
    // The fixed seed makes equal arguments give equal points. The first draw is 1103527590 / 65536
    // = 16838, so with the range 0 to 1 the first x is 16838/32767, about 0.514.
    uint32_t state = 1;  // the classic 15-bit generator, seeded with 1 at every call
    auto draw = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state / 65536u) % 32768u);
    };
    for (int32_t i = 0; i < count; ++i) {
        // Draws run from 0 to 32767, so both limits can occur. Each point takes its x draw before
        // its y draw; swapping them would change the sequence.
        e[i].x = draw() * (xHigh - xLow) / 32767.0 + xLow;
        e[i].y = draw() * (yHigh - yLow) / 32767.0 + yLow;
        e[i].v = 0.0;
    }
    array->elem = e;
    array->count = count;
    return 0;
}

void Point2DArrayRelease(Point2DArray* array)
{
    if (!array) return;
    std::free(array->elem);
    array->elem = nullptr;
    array->count = 0;
}

int32_t Point2DListInit(Point2DList* list)
{
    if (list) *list = {0, nullptr};
    return 0;
}

int32_t Point2DListInsert(const Point2D& point, Point2DList* list)
{
    if (!list) return 0;
    auto* node = static_cast<Point2DListNode*>(std::malloc(sizeof(Point2DListNode)));
    if (!node) {
        fsvrMessage("Error: Cannot allocate memory in Point2DListInsert!\n");
        return FSvrCode::MEMORY;
    }
    *node = {point.x, point.y, list->first};
    // New nodes go to the front, so the list runs from the latest insertion to the earliest.
    list->first = node;
    ++list->count;
    return 0;
}

void Point2DListRemove(const Point2D& point, Point2DList* list)
{
    if (!list) return;
    // Walks the links rather than the nodes, so unlinking the first node needs no special case.
    // Just one coincident node goes, the most recently inserted; further duplicates stay.
    for (Point2DListNode** at = &list->first; *at; at = &(*at)->next) {
        if (Point2DCoincident({(*at)->x, (*at)->y}, point)) {
            Point2DListNode* dead = *at;
            *at = dead->next;
            std::free(dead);
            --list->count;
            return;
        }
    }
}

int32_t Point2DListRelease(Point2DList* list)
{
    if (!list) return 0;
    // Counts down against the nodes actually freed. A mismatch is reported only after the whole
    // chain is released and the list is empty again.
    int32_t left = list->count;
    for (Point2DListNode* n = list->first; n;) {
        Point2DListNode* next = n->next;
        std::free(n);
        --left;
        n = next;
    }
    list->first = nullptr;
    list->count = 0;
    if (left != 0) {
        fsvrMessage("Error: Wrong number of list elements in Point2DListRelease!\n");
        return FSvrCode::ERROR;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// length(b - a) * length(c - a)
double lengths(const Point2D& a, const Point2D& b, const Point2D& c)
{
    return length(b.x - a.x, b.y - a.y) * length(c.x - a.x, c.y - a.y);
}

}  // namespace

// Twice the signed area of the triangle, positive when a, b, c run counterclockwise: (0, 0), (1,
// 0), (0, 1) give 1.
double Point2DCross(const Point2D& a, const Point2D& b, const Point2D& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Point2DTriangleArea(const Point2D& a, const Point2D& b, const Point2D& c)
{
    return std::fabs(Point2DCross(a, b, c)) / 2;
}

bool Point2DLeftTurn(const Point2D& a, const Point2D& b, const Point2D& c)
{
    const double L = lengths(a, b, c);
    // Where a nearly coincides with b or c there is no direction to judge: this test then says no,
    // while Point2DLeftOrOn and Point2DCollinear say yes.
    if (L < FSVR_GEOM_TOL) return false;
    return Point2DCross(a, b, c) / L > FSVR_GEOM_TOL;
}

bool Point2DLeftOrOn(const Point2D& a, const Point2D& b, const Point2D& c)
{
    const double L = lengths(a, b, c);
    return L < FSVR_GEOM_TOL || Point2DCross(a, b, c) / L > -FSVR_GEOM_TOL;
}

bool Point2DCollinear(const Point2D& a, const Point2D& b, const Point2D& c)
{
    const double L = lengths(a, b, c);
    return L < FSVR_GEOM_TOL || std::fabs(Point2DCross(a, b, c) / L) < FSVR_GEOM_TOL;
}

// Returns 1 when c lies on the segment from a to b, ends included within the tolerance, 0 when it
// does not, and -1 when a and b overlap. Callers must compare with 1, as -1 also converts to true.
int Point2DBetween(const Point2D& a, const Point2D& b, const Point2D& c)
{
    if (!Point2DCollinear(a, b, c)) return 0;
    const double dx = b.x - a.x, dy = b.y - a.y, len = length(dx, dy);
    double v;
    if (len < FSVR_GEOM_TOL) {
        fsvrMessage("Error: Points overlap in Point2DBetween!\n");
        return -1;
    }
    // v is the position of c along the segment, 0 at a and 1 at b. It comes from y unless the
    // segment is nearly horizontal, where dy would be close to zero. For (0, 0) to (4, 0), c = (1,
    // 0) takes the x branch and gives 0.25, and (5, 0) gives 1.25, outside.
    if (std::fabs(dy / len) > FSVR_GEOM_TOL) {
        v = (c.y - a.y) / dy;
    } else if (std::fabs(dx / len) > FSVR_GEOM_TOL) {
        v = (c.x - a.x) / dx;
    } else {
        fsvrMessage("Error: Points overlap in Point2DBetween!\n");
        return -1;
    }
    return (v > -FSVR_GEOM_TOL && v < 1.0 + FSVR_GEOM_TOL) ? 1 : 0;
}

bool Point2DSegSegCross(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d)
{
    // An end on the other segment's line rules out a proper crossing, so touching and overlapping
    // segments give false. It also means that a false left turn below stands for a right turn.
    if (Point2DCollinear(a, b, c) || Point2DCollinear(a, b, d) || Point2DCollinear(c, d, a) ||
        Point2DCollinear(c, d, b))
        return false;
    return Point2DLeftTurn(a, b, c) != Point2DLeftTurn(a, b, d) &&
           Point2DLeftTurn(c, d, a) != Point2DLeftTurn(c, d, b);
}

bool Point2DSegSegIntersect(const Point2D& a, const Point2D& b, const Point2D& c,
                            const Point2D& d)
{
    if (Point2DSegSegCross(a, b, c, d)) return true;
    // Adds the cases Point2DSegSegCross leaves out: an end touching the other segment, and
    // collinear overlap.
    return Point2DBetween(a, b, c) == 1 || Point2DBetween(a, b, d) == 1 ||
           Point2DBetween(c, d, a) == 1 || Point2DBetween(c, d, b) == 1;
}

namespace {

// The parameters of the two lines' intersection; false when den is exactly 0.
bool parameters(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d,
                double* den, double* s, double* t)
{
    *den = a.x * (d.y - c.y) + b.x * (c.y - d.y) + d.x * (b.y - a.y) + c.x * (a.y - b.y);
    // The exact test only guards the divisions; callers apply their own tolerance to den. It is
    // zero for parallel lines and for a segment of no length. For (0, 0)-(2, 0) and (1, -1)-(1,
    // 1), den is -4 and s and t are both 0.5.
    if (*den == 0.0) return false;
    *s = (a.x * (d.y - c.y) + c.x * (a.y - d.y) + d.x * (c.y - a.y)) / *den;
    *t = -(a.x * (c.y - b.y) + b.x * (a.y - c.y) + c.x * (b.y - a.y)) / *den;
    return true;
}

}  // namespace

int Point2DSegSegIntersection(const Point2D& a, const Point2D& b, const Point2D& c,
                              const Point2D& d, Point2D* point)
{
    double den, s, t;
    if (!parameters(a, b, c, d, &den, &s, &t) || std::fabs(den) < FSVR_GEOM_TOL) return 0;
    // Set whenever the lines are not parallel, even if they meet outside the segments and the
    // result is 0; for parallel lines the point is left untouched.
    if (point) *point = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
    const double lo = FSVR_GEOM_TOL, hi = 1.0 - FSVR_GEOM_TOL;
    // Both parameters must lie strictly inside, so segments that meet at an end give 0 here though
    // Point2DSegSegIntersect accepts them.
    return (s > lo && s < hi && t > lo && t < hi) ? 1 : 0;
}

int32_t Point2DAdjustSegSegIntersection(Point2D* a, Point2D* b, Point2D* c, Point2D* d)
{
    double den, s, t;
    if (!a || !b || !c || !d || !parameters(*a, *b, *c, *d, &den, &s, &t) ||
        std::fabs(den) < FSVR_GEOM_TOL) {
        fsvrMessage("Error: Cannot find intersection of paralell segments in "
                    "Point2DAdjustSegSegIntersection\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    fsvrMessage("s,t=%e %e\n", s, t);
    fsvrMessage("x(s),y(s)=%e %e\n", a->x + s * (b->x - a->x), a->y + s * (b->y - a->y));
    fsvrMessage("x(t),y(t)=%e %e\n", c->x + t * (d->x - c->x), c->y + t * (d->y - c->y));
    // Snaps a parameter near an end to exactly 0 or 1, which is what makes the equality tests
    // below reliable. The tolerance applies to the parameter, so the distance it covers grows with
    // the segment's length.
    auto exact = [](double v) {
        if (std::fabs(v) < FSVR_GEOM_TOL) return 0.0;
        if (std::fabs(v - 1.0) < FSVR_GEOM_TOL) return 1.0;
        return v;
    };
    s = exact(s);
    t = exact(t);
    auto move = [](Point2D* p, const char* name, const Point2D& to) {
        fsvrMessage("%s=%e %e\n", name, p->x, p->y);
        *p = to;
        fsvrMessage("%s=%e %e\n", name, p->x, p->y);
    };
    const Point2D onCD = {c->x + t * (d->x - c->x), c->y + t * (d->y - c->y)};
    if (s == 0.0) move(a, "p1", onCD);
    if (s == 1.0) move(b, "p2", onCD);
    // Computed only after a or b may have moved, so that c or d lands on the adjusted segment. If
    // s and t are both 0, a first moves onto c, and c then stays there. When no parameter was
    // snapped, no point moves and the result is still 0.
    const Point2D onAB = {a->x + s * (b->x - a->x), a->y + s * (b->y - a->y)};
    if (t == 0.0) move(c, "p3", onAB);
    if (t == 1.0) move(d, "p4", onAB);
    return 0;
}

double Point2DDistance(const Point2D& a, const Point2D& b) { return length(a.x - b.x, a.y - b.y); }

bool Point2DCoincident(const Point2D& a, const Point2D& b)
{
    return Point2DDistance(a, b) < FSVR_GEOM_TOL;
}

double Point2DCircumcircle(const Point2D& a, const Point2D& b, const Point2D& c, Point2D* centre)
{
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    // Four times the signed area of the triangle, so the points must not be collinear. For (0, 0),
    // (2, 0), (0, 2) it is 8, and the centre comes out as (1, 1) with radius sqrt(2).
    const double d = 2.0 * (bx * cy - by * cx);
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const Point2D o = {a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
    if (centre) *centre = o;
    return Point2DDistance(o, a);
}

double Point2DMinAngle(const Point2D& a, const Point2D& b, const Point2D& c)
{
    const double ab = Point2DDistance(a, b), bc = Point2DDistance(b, c), ca = Point2DDistance(c, a);
    // A triangle with a vanishing side reports the angle 0, which also keeps the division by the
    // two longer sides below away from zero.
    if (ab < FSVR_GEOM_TOL || bc < FSVR_GEOM_TOL || ca < FSVR_GEOM_TOL) return 0.0;
    // Opposite the shortest side (the first of equal ones): sides ab, bc, ca in that order.
    double opp = ab, s1 = bc, s2 = ca;
    if (bc < opp) opp = bc, s1 = ab, s2 = ca;
    if (ca < opp) opp = ca, s1 = ab, s2 = bc;
    // The law of cosines for the angle opposite the shortest side, which is the smallest angle.
    // Sides 3, 4, 5 give (16 + 25 - 9) / 40 = 0.8, about 0.64 radians.
    const double cosine = std::fabs((s1 * s1 + s2 * s2 - opp * opp) / (2 * s1 * s2));
    // Rounding can push the cosine of a very flat triangle just past 1, where acos would return
    // NaN.
    return std::acos(std::min(1.0, std::max(-1.0, cosine)));
}

double Point2DShortestEdge(const Point2D& a, const Point2D& b, const Point2D& c)
{
    return std::min({Point2DDistance(a, b), Point2DDistance(b, c), Point2DDistance(c, a)});
}

// Compares truth values, not numbers: 1 and 2 both count as true, so the result is false.
bool xorBool(int p, int q) { return (p != 0) != (q != 0); }

}  // namespace ORV
