/*
 * Decides whether numbers meant for a field solve are within bounds and words the refusal when
 * they are not; an empty string means accepted. One check holds a single value against the fixed
 * range of its quantity. The other sets the farthest reach among the items against the smallest
 * feature among them, which may belong to different items.
 */
#include "fsvr/core/FSvrBounds.h"

#include <cmath>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

struct Range {
    const char* what;
    double least, most;
    bool leastOpen;  // the least value itself is outside
    // Carries its own leading space, so "%g%s" needs no separator and a dimensionless quantity
    // prints the bare number.
    const char* unit;
};

Range rangeOf(FSvrQuantity quantity)
{
    switch (quantity) {
    case FSvrQuantity::PERMITTIVITY: return {"relative permittivity", 1.0, 1000.0, false, ""};
    case FSvrQuantity::LOSS_TANGENT: return {"loss tangent", 0.0, 1.0, false, ""};
    case FSvrQuantity::CONDUCTIVITY: return {"conductivity", 1e3, 1e8, false, " S/m"};
    case FSvrQuantity::ROUGHNESS: return {"roughness length", 0.0, 100.0, false, " um"};
    default: return {"frequency", 0.0, FSVR_MAX_FREQUENCY, true, " Hz"};
    }
}

}  // namespace

std::string fsvrOutOfRange(FSvrQuantity quantity, double v)
{
    const Range r = rangeOf(quantity);
    // The open end matters at 0: a frequency of 0 is refused, a loss tangent of 0 is accepted.
    const bool above = r.leastOpen ? v > r.least : v >= r.least;
    if (std::isfinite(v) && above && v <= r.most) return std::string();
    if (r.leastOpen)
        return gFormat("is not a %s above %g%s and at most %g%s", r.what, r.least, r.unit, r.most,
                       r.unit);
    return gFormat("is not a %s from %g to %g%s", r.what, r.least, r.most, r.unit);
}

std::string fsvrExtentRefusal(const std::vector<FSvrExtentItem>& items, const std::string& unit,
                              std::size_t* far)
{
    // An index equal to items.size() means none found yet; on ties the earlier item stays.
    std::size_t farthest = items.size(), least = items.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const FSvrExtentItem& item = items[k];
        if (farthest == items.size() || item.reach > items[farthest].reach) farthest = k;
        // Features of 0 or less are passed over, which keeps the divisor of the ratio below
        // positive.
        if (item.feature > 0.0 && (least == items.size() || item.feature < items[least].feature)) least = k;
    }
    if (far) *far = farthest;
    // An empty list stops at the first test, before items[farthest] is read. With a least feature
    // of 5, a reach of exactly 5e6 still passes.
    if (least == items.size() || items[farthest].reach <= FSVR_MAX_EXTENT_RATIO * items[least].feature)
        return std::string();
    const FSvrExtentItem& f = items[farthest];
    const FSvrExtentItem& l = items[least];
    const std::string where = l.line > 0 ? l.name + ", line " + toText(l.line) : l.name;
    return gFormat("reaches %g %s from the origin, %.7g times the cross-section's smallest feature "
                   "(the %g %s %s of %s; at most %g times it)",
                   f.reach, unit.c_str(), f.reach / l.feature, l.feature, unit.c_str(),
                   l.featureName, where.c_str(), FSVR_MAX_EXTENT_RATIO);
}

}  // namespace ORV
