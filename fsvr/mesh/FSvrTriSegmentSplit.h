// How the mesher splits a segment that a point encroaches upon: for those that count the points
// it will place on a segment before it runs.
#pragma once

namespace ORV {

// The pieces the mesher splits a segment of the given length into until none is longer than
// longest, as it splits an encroached segment: at the power of two from an end that meets another
// segment (the destination where both do) that splits it most evenly, else in the middle.
// sharedOrg, sharedDest: whether the origin, the destination meets another segment.
double fsvrTriSegmentPieces(double length, bool sharedOrg, bool sharedDest, double longest);

}  // namespace ORV
