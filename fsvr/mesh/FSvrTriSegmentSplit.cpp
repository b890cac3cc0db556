#include "fsvr/mesh/FSvrTriSegmentSplit.h"

#include <cmath>

namespace ORV {

double fsvrTriSegmentPieces(double length, bool sharedOrg, bool sharedDest, double longest)
{
    if (!(length > longest) || !(longest > 0.0)) return 1.0;
    if (!sharedOrg && !sharedDest) return std::exp2(std::ceil(std::log2(length / longest)));
    double p = 1.0;
    while (length > 3.0 * p) p *= 2.0;
    while (length < 1.5 * p) p *= 0.5;
    // The piece of length p lies at the destination when that end is shared, else at the origin.
    if (sharedDest)
        return fsvrTriSegmentPieces(length - p, sharedOrg, false, longest) +
               fsvrTriSegmentPieces(p, false, true, longest);
    return fsvrTriSegmentPieces(p, true, false, longest) + fsvrTriSegmentPieces(length - p, false, false, longest);
}

}  // namespace ORV
