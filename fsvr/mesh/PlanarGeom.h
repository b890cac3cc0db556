// Tolerant planar geometry for preparing mesher input: float comparison, text-line readers that
// skip comment lines, point arrays and lists, orientation and intersection predicates. Failures
// print through fsvrMessage and return a result code; nothing ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ORV {

// Tolerance of every predicate: lengths, cross products over the lengths of both vectors, and
// segment parameters.
constexpr double FSVR_GEOM_TOL = 1e-5;
// Below this a value counts as zero in nearlyEqual (2^-23).
constexpr double FSVR_GEOM_ZERO = 1.1920928955078125e-7;

// True when both magnitudes are at most 2^-23, or one is and the other is at most 1e-5, or
// |(a - b) / (a + b)| <= 1e-5.
bool nearlyEqual(double a, double b);
// True when both magnitudes are at most 1e-5 or the relative difference is at most 1e-5.
bool nearlyEqualLoose(double a, double b);

// Reads up to and including a line end, or to the end of the file (every byte, 0xFF too, is
// data), and stores the line without its line end and a carriage return before it, cut to size -
// 1 characters (the rest of a longer line is read and dropped). Returns the stored length, or -1
// at the end of the file with nothing read.
int readLine(std::FILE* in, char* buf, std::size_t size);
// Skips every line holding a "#" (of any length) and leaves the stream at the start of the first
// line without one. Returns 0, or READ_FILE when the stream cannot be positioned.
int32_t skipCommentLines(std::FILE* in);
// skipCommentLines, then readLine; -1 at the end of the file.
int readDataLine(std::FILE* in, char* buf, std::size_t size);

struct Point2D {
    double x, y;
};
// An element of a point array: x, y and a third value.
struct Point2DArrayElem {
    double x, y, v;
};
struct Point2DArray {
    int32_t count;
    Point2DArrayElem* elem;
};
struct Point2DListNode {
    double x, y;
    Point2DListNode* next;
};
struct Point2DList {
    int32_t count;
    Point2DListNode* first;
};

// result := a's points then b's (x, y; third value 0), a new array. 0 or MEMORY.
int32_t Point2DArrayMerge(const Point2DArray* a, const Point2DArray* b, Point2DArray* result);
// Copies all three values of each point; target must hold at least the source's count (its
// capacity is passed). 0, or ERROR when it is too short.
int32_t Point2DArrayCopy(const Point2DArray* source, Point2DArray* target, int32_t capacity);
void Point2DArrayRotate(Point2DArray* array, double angle);
void Point2DArrayTranslate(Point2DArray* array, double dx, double dy);
// A new array of count points from a 15-bit generator (0 to 32767) seeded with 1 at every call:
// x = r (xHigh - xLow) / 32767 + xLow with the next draw r, then y likewise. 0 or MEMORY.
int32_t Point2DArrayRandom(int32_t count, double xLow, double xHigh, double yLow, double yHigh,
                           Point2DArray* array);
void Point2DArrayRelease(Point2DArray* array);
int32_t Point2DListInit(Point2DList* list);
// A new first node; nothing for a null list. 0 or MEMORY.
int32_t Point2DListInsert(const Point2D& point, Point2DList* list);
// Unlinks and frees the first node within 1e-5 of the point.
void Point2DListRemove(const Point2D& point, Point2DList* list);
// Frees every node; ERROR when the count did not match the nodes.
int32_t Point2DListRelease(Point2DList* list);

// cross(b - a, c - a): twice the signed area.
double Point2DCross(const Point2D& a, const Point2D& b, const Point2D& c);
double Point2DTriangleArea(const Point2D& a, const Point2D& b, const Point2D& c);
bool Point2DLeftTurn(const Point2D& a, const Point2D& b, const Point2D& c);
bool Point2DLeftOrOn(const Point2D& a, const Point2D& b, const Point2D& c);
bool Point2DCollinear(const Point2D& a, const Point2D& b, const Point2D& c);
// c on the segment a-b (collinear, parameter within (-1e-5, 1.00001)): 1 or 0; -1 (with a
// message) when a and b coincide.
int Point2DBetween(const Point2D& a, const Point2D& b, const Point2D& c);
bool Point2DSegSegCross(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d);
bool Point2DSegSegIntersect(const Point2D& a, const Point2D& b, const Point2D& c,
                            const Point2D& d);
// Writes a + s (b - a) unless the lines are parallel (|den| < 1e-5: 0, nothing written); 1 when
// both parameters lie strictly inside (1e-5, 0.99999).
int Point2DSegSegIntersection(const Point2D& a, const Point2D& b, const Point2D& c,
                              const Point2D& d, Point2D* point);
// Moves an endpoint that lies on the other segment's line exactly onto it (printing the
// parameters and the moves). 0, or GEOMETRY_ERR for parallel segments.
int32_t Point2DAdjustSegSegIntersection(Point2D* a, Point2D* b, Point2D* c, Point2D* d);
double Point2DDistance(const Point2D& a, const Point2D& b);
bool Point2DCoincident(const Point2D& a, const Point2D& b);
// Writes the centre of the circle through the points; returns its radius.
double Point2DCircumcircle(const Point2D& a, const Point2D& b, const Point2D& c, Point2D* centre);
// The angle (radians) opposite the shortest side; 0 when a side is shorter than 1e-5.
double Point2DMinAngle(const Point2D& a, const Point2D& b, const Point2D& c);
double Point2DShortestEdge(const Point2D& a, const Point2D& b, const Point2D& c);
bool xorBool(int p, int q);

}  // namespace ORV
