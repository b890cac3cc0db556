// The cross-section as a planar graph for the mesher: the outer rectangle cut at the layer
// interfaces, the conductor outlines with their hole points and boxes, the region points; the
// checks made before meshing and the mesher call.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace ORV {

namespace {

// Normalised coordinates are rounded to multiples of 2^-40, so the same cross-section given in
// other units reaches the mesher bit for bit alike.
double snap(double v) { return std::ldexp(std::nearbyint(std::ldexp(v, 40)), -40); }

// Geometry tolerance in normalised coordinates: corners this close are one point, conductor
// faces this close to an interface lie on it, and conductors must keep this far from the planes
// and the domain's edges. It is 1e-6 unless a conductor is smaller than a ten-thousandth of the
// domain's height (a thin strip whose width sets an open domain's size): then a hundredth of
// that conductor's least size, and never below a hundred steps of the snapping grid.
constexpr double kTolMax = 1e-6, kTolShare = 0.01, kTolMin = 1e-10;

// The least of a conductor's width, thickness and top width (m).
double leastSize(double w, double t, double tw) { return std::min(t, tw > 0.0 ? std::min(w, tw) : w); }

constexpr double kTwoPi = 6.283185307179586;

bool differs(double a, double b) { return std::fabs(a - b) > 1e-20; }

int32_t sideKind(int32_t setting) { return setting == FSVR_SIDE_GROUNDED ? 1 : 2; }

int32_t cornerKind(int32_t a, int32_t b)
{
    return (a == FSVR_MARK_GROUNDED || b == FSVR_MARK_GROUNDED) ? FSVR_MARK_GROUNDED
                                                                : FSVR_MARK_OPEN;
}

bool finiteAll(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

int32_t TFSvrFinite::Validate() const
{
    if (!mHaveStack || mStackLayers.empty()) {
        fsvrMessage("Error: the stack holds no dielectric layer.\n");
        return FSvrCode::EMPTY_STACK;
    }
    const double unit = sFSvrDat ? sFSvrDat->unitFactor : 0.0;
    if (!(unit > 0.0) || !std::isfinite(unit)) {
        fsvrMessage("Error: no length unit (LINEARUNITS missing): unit factor %g.\n", unit);
        return FSvrCode::GEOMETRY_ERR;
    }
    for (std::size_t i = 0; i < mStackLayers.size(); ++i) {
        const FSvrFemLayer& l = mStackLayers[i];
        const double h = l.top - l.bottom;
        if (!(h > 0.0) || !std::isfinite(h)) {
            fsvrMessage("Error: layer %d has thickness %g m.\n", static_cast<int>(i) + 1, h);
            return FSvrCode::STACK_INCOMP;
        }
        if (!(l.er >= 1.0) || !std::isfinite(l.er)) {
            fsvrMessage("Error: layer %d has relative permittivity %g (below 1).\n",
                        static_cast<int>(i) + 1, l.er);
            return FSvrCode::STACK_INCOMP;
        }
        if (!(l.tand >= 0.0) || !std::isfinite(l.tand)) {
            fsvrMessage("Error: layer %d has loss tangent %g.\n", static_cast<int>(i) + 1, l.tand);
            return FSvrCode::STACK_INCOMP;
        }
    }
    const double yBottom = mLayers.empty() ? 0.0 : mLayers.front().bottom;
    const double yTop = mLayers.empty() ? 1.0 : mLayers.back().top;
    for (const Conductor& c : mConductors) {
        const int number = static_cast<int>(c.index) + 1;
        if (c.signal < 0) {
            fsvrMessage("Error: conductor %d has signal number %d.\n", number,
                        static_cast<int>(c.signal));
            return FSvrCode::COND_INCOMP;
        }
        if (!finiteAll({c.x1, c.z1, c.w, c.t, c.tw, c.to}) || !(c.w > 0.0) || !(c.t > 0.0) ||
            !(c.tw >= 0.0)) {
            fsvrMessage("Error: conductor %d has no size (width %g m, thickness %g m, top width "
                        "%g m).\n",
                        number, c.w, c.t, c.tw);
            return FSvrCode::GEOMETRY_ERR;
        }
        // Below the least tolerance the corners would merge into a conductor of another shape.
        const double least = leastSize(c.w, c.t, c.tw);
        if (!(least / mS * kTolShare >= kTolMin)) {
            fsvrMessage("Error: conductor %d (width %g m, thickness %g m) is too small beside the "
                        "domain's height of %g m: it must be wider and thicker than %g m.\n",
                        number, c.w, c.t, mS, kTolMin / kTolShare * mS);
            return FSvrCode::GEOMETRY_ERR;
        }
        const double z1 = c.z1 / mS, z2 = (c.z1 + c.t) / mS;
        if (!(z1 > yBottom + mTol) || !(z2 < yTop - mTol)) {
            fsvrMessage("Error: conductor %d (heights %g m to %g m) does not lie strictly between "
                        "the planes and the domain's edges.\n",
                        number, c.z1, c.z1 + c.t);
            return FSvrCode::GEOMETRY_ERR;
        }
    }
    return 0;
}

void TFSvrFinite::ClearGeometry()
{
    mPoints.clear();
    mSegments.clear();
    mHoles.clear();
    mInterfaceLines.clear();
    mBoxes.clear();
    mRegions.clear();
    mInterfaces.clear();
    mMinX = 1e30;
    mMaxX = -1e30;
    mMinY = 1e30;
    mMaxY = -1e30;
    mOutlinePoints = 0;
    mConductorGeomCount = 0;
    mMergedPoints = 0;
    mMergedSegments = 0;
    mGeometryClosed = false;
}

int32_t TFSvrFinite::BuildStackGeometry()
{
    ClearGeometry();
    const FSvrSettings* st = sFSvrDat ? sFSvrDat->settings : nullptr;
    const int32_t bottom = mHasBack ? 1 : sideKind(st ? st->bottomKind : 0);
    const int32_t top = mHasTop ? 1 : sideKind(st ? st->topKind : 0);
    const int32_t left = sideKind(st ? st->leftKind : 0);
    const int32_t right = sideKind(st ? st->rightKind : 0);
    mKinds[0] = bottom;
    mKinds[1] = right;
    mKinds[2] = top;
    mKinds[3] = left;

    double T = 0.0, tmin = 1e300;
    for (const FSvrFemLayer& l : mStackLayers) {
        T += l.top - l.bottom;
        tmin = std::min(tmin, l.top - l.bottom);
    }
    mLayers.clear();
    mMaterials.clear();
    if (!(T > 0.0) || !std::isfinite(T)) return 0;  // Validate refuses the stack

    // Open sides get air as high as the domain reaches above a stack without a top plane: a
    // multiple of the stack's height or of the conductors' span, whichever is larger, so that the
    // field has fallen off at the open edges (more air changes C by well under 0.3%).
    const double minAir = st ? st->minAirHeight : 0.0;
    const double openHeight = std::max(mAirFactor * std::max(T, ConductorSpan()), minAir);
    mS = mHasTop ? T : openHeight;
    mTol = GeometryTolerance();
    mPointMeshSize = std::min(mLargestPointMeshSize, tmin / mS);
    const double air = openHeight - T;
    if (!mHasBack) {
        double yb = -air / mS;
        const double pos = st ? st->bottomPosition : 0.0;
        if (pos < 0.0 && std::isfinite(pos)) yb = std::min(yb, pos / mS);
        mLayers.push_back({snap(yb), 0.0, 1.0, 1e-6, true});
    }
    for (const FSvrFemLayer& l : mStackLayers)
        mLayers.push_back({snap(l.bottom / mS), snap(l.top / mS), l.er, l.tand, false});
    mLayers[mHasBack ? 0 : 1].bottom = 0.0;
    if (mHasTop) {
        mLayers.back().top = 1.0;
    } else {
        mLayers.push_back({mLayers.back().top, 1.0, 1.0, 1e-6, true});
    }
    for (std::size_t j = 1; j < mLayers.size(); ++j) mLayers[j].bottom = mLayers[j - 1].top;
    const int n = static_cast<int>(mLayers.size());

    // Material table and the layering and loss kinds (against the stack's first layer).
    const FSvrFemLayer& first = mStackLayers.front();
    mLayering = 1;
    for (const FSvrFemLayer& l : mLayers)
        if (differs(l.er, first.er)) mLayering = n;
    bool lossDiffers = false;
    for (const FSvrFemLayer& l : mLayers)
        if (differs(l.tand, first.tand)) lossDiffers = true;
    mMaterials.push_back({1.0, 0.0, 0.0});
    for (const FSvrFemLayer& l : mLayers) mMaterials.push_back({l.er, l.tand, 0.0});
    if (lossDiffers) {
        mLossKind = n;
        for (std::size_t k = 1; k < mMaterials.size(); ++k)
            if (std::fabs(mMaterials[k].tand) < 1e-20) mMaterials[k].tand = 1e-6;
    } else if (std::fabs(first.tand) < 1e-20) {
        mLossKind = 0;
        for (std::size_t k = 1; k < mMaterials.size(); ++k) mMaterials[k].tand = 1e-6;
    } else {
        mLossKind = 1;
        mCommonTand = first.tand;
    }
    for (FSvrFemMaterial& m : mMaterials) m.lossCoef = kTwoPi * m.tand * m.er;

    // Outline: P0, P1 the bottom corners; P(j + 2) the right edge at the top of layer j; the left
    // edge from P(n + 2) at the top down to P(2n + 1). x is set when the geometry is closed.
    mPoints.assign(2 * n + 2, FSvrGeomPoint{0.0, 0.0, mPointMeshSize, 0});
    mPoints[0] = {0.0, mLayers[0].bottom, mPointMeshSize, cornerKind(bottom, left)};
    mPoints[1] = {0.0, mLayers[0].bottom, mPointMeshSize, cornerKind(bottom, right)};
    for (int j = 0; j < n; ++j) {
        const bool isTop = j == n - 1;
        mPoints[j + 2] = {0.0, mLayers[j].top, mPointMeshSize,
                          isTop ? cornerKind(top, right) : right};
        mPoints[2 * n + 1 - j] = {0.0, mLayers[j].top, mPointMeshSize,
                                  isTop ? cornerKind(top, left) : left};
    }
    mSegments.push_back({0, 1, bottom});
    for (int j = 0; j < n; ++j) mSegments.push_back({j + 1, j + 2, right});
    mSegments.push_back({n + 1, n + 2, top});
    for (int j = 1; j < n; ++j) mSegments.push_back({n + 1 + j, n + 2 + j, left});
    mSegments.push_back({2 * n + 1, 0, left});
    // Interfaces wherever the material changes, so no element straddles one; their segments
    // are laid when the geometry is closed, between the conductors that meet them. Materials
    // are compared as the table holds them (a loss tangent of 0 taken as the air's): a layer of
    // the air's material next to the air adds no interface, which would leave a slab as thin as
    // the layer across the whole domain for the mesher to fill.
    for (int j = 0; j + 1 < n; ++j) {
        const FSvrFemMaterial &a = mMaterials[j + 1], &b = mMaterials[j + 2];
        if (!differs(a.er, b.er) && !differs(a.tand, b.tand)) continue;
        mInterfaces.push_back(mLayers[j].top);
        mInterfaceLines.push_back({2 * n + 1 - j, j + 2, {}});
    }
    if (!mInterfaces.empty()) {
        for (const FSvrFemLayer& l : mLayers) mRegions.insert(mRegions.end(), {0.0, (l.bottom + l.top) / 2});
    } else {
        mRegions.insert(mRegions.end(), {0.0, (mLayers[0].bottom + mLayers[0].top) / 2});
    }
    mOutlinePoints = static_cast<int32_t>(mPoints.size());
    for (const Conductor& c : mConductors) AddConductorGeometry(c);
    return 0;
}

double TFSvrFinite::GeometryTolerance() const
{
    double least = 1e300;
    for (const Conductor& c : mConductors) least = std::min(least, leastSize(c.w, c.t, c.tw));
    const double tol = kTolShare * least / mS;
    // (Validate refuses conductors below the least tolerance, and sizes that are no numbers.)
    return std::isfinite(tol) ? std::max(kTolMin, std::min(kTolMax, tol)) : kTolMax;
}

double TFSvrFinite::ConductorSpan() const
{
    if (mConductors.empty()) return 0.0;
    double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300, widest = 0.0;
    for (const Conductor& c : mConductors) {
        const double l = std::min(c.x1, c.x1 + c.to), r = std::max(c.x1 + c.w, c.x1 + c.to + c.tw);
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
        z0 = std::min(z0, c.z1);
        z1 = std::max(z1, c.z1 + c.t);
        widest = std::max(widest, r - l);
    }
    const double span = std::max(mCompactOpen ? widest : x1 - x0, z1 - z0);
    return std::isfinite(span) ? span : 0.0;  // Validate refuses such conductors
}

int32_t TFSvrFinite::FindGeometryPoint(double x, double y, int32_t marker)
{
    // Only conductor corners are candidates: the outline's x is not set before closing.
    for (std::size_t i = static_cast<std::size_t>(mOutlinePoints); i < mPoints.size(); ++i) {
        if (std::fabs(mPoints[i].x - x) < mTol && std::fabs(mPoints[i].y - y) < mTol) {
            ++mMergedPoints;
            return static_cast<int32_t>(i);
        }
    }
    mPoints.push_back({x, y, mConductorMeshSize, marker});
    return static_cast<int32_t>(mPoints.size()) - 1;
}

void TFSvrFinite::AddSegment(int32_t a, int32_t b, int32_t marker)
{
    if (a == b) {
        ++mMergedSegments;
        return;
    }
    for (const FSvrGeomSegment& s : mSegments) {
        if ((s.a == a && s.b == b) || (s.a == b && s.b == a)) {
            ++mMergedSegments;
            return;
        }
    }
    mSegments.push_back({a, b, marker});
}

int32_t TFSvrFinite::AddConductorGeometry(const Conductor& c)
{
    ++mConductorGeomCount;
    mConductorMeshSize = mConductorMeshFactor * c.t / mS;
    mMarker = c.signal > 0 ? c.signal + 2 : FSVR_MARK_GROUNDED;

    // Faces within the tolerance of an interface lie on it.
    auto onInterface = [this](double y) {
        for (double h : mInterfaces)
            if (std::fabs(y - h) < mTol) return h;
        return y;
    };
    const double y1 = onInterface(snap(c.z1 / mS));
    const double y2 = onInterface(snap((c.z1 + c.t) / mS));
    const double k1x = snap(c.x1 / mS), k2x = snap((c.x1 + c.to) / mS);
    const double k3x = snap((c.x1 + c.to + c.tw) / mS), k4x = snap((c.x1 + c.w) / mS);

    const int32_t p1 = FindGeometryPoint(k1x, y1, mMarker);
    const int32_t p2 = FindGeometryPoint(k2x, y2, mMarker);
    const int32_t p3 = FindGeometryPoint(k3x, y2, mMarker);
    const int32_t p4 = FindGeometryPoint(k4x, y1, mMarker);

    // The outline meets every interface it reaches: points on the sides where one crosses, and
    // the stretch of each interface the conductor covers (crossed, or touched by a face).
    std::vector<int32_t> left{p1}, right{p4};
    for (std::size_t i = 0; i < mInterfaces.size(); ++i) {
        const double h = mInterfaces[i];
        InterfaceLine& line = mInterfaceLines[i];
        if (h == y1) {
            line.cuts.push_back({k1x, k4x, p1, p4});
        } else if (h == y2) {
            line.cuts.push_back({k2x, k3x, p2, p3});
        } else if (h > y1 && h < y2) {
            const double f = (h - y1) / (y2 - y1);
            const double xl = snap(k1x + (k2x - k1x) * f), xr = snap(k4x + (k3x - k4x) * f);
            const int32_t ql = FindGeometryPoint(xl, h, mMarker);
            const int32_t qr = FindGeometryPoint(xr, h, mMarker);
            left.push_back(ql);
            right.push_back(qr);
            line.cuts.push_back({xl, xr, ql, qr});
        }
    }
    left.push_back(p2);
    right.push_back(p3);
    // Sides: K1-K2, K3-K4, K2-K3, K1-K4.
    for (std::size_t k = 0; k + 1 < left.size(); ++k) AddSegment(left[k], left[k + 1], mMarker);
    for (std::size_t k = right.size() - 1; k > 0; --k) AddSegment(right[k], right[k - 1], mMarker);
    AddSegment(p2, p3, mMarker);
    AddSegment(p1, p4, mMarker);

    mMinX = std::min({mMinX, k1x, k2x});
    mMaxX = std::max({mMaxX, k3x, k4x});
    mMinY = std::min(mMinY, y1);
    mMaxY = std::max(mMaxY, y2);

    // Hole point: the mean x of the corners at mid-height.
    mHoles.insert(mHoles.end(), {snap((k1x + k2x + k3x + k4x) / 4), snap((y1 + y2) / 2)});
    mBoxes.insert(mBoxes.end(), {k1x, y1, k2x, y2, k3x, y2, k4x, y1});
    return 0;
}

int32_t TFSvrFinite::CloseGeometry()
{
    mN = mMaxSignal;
    if (mLayers.empty()) return FSvrCode::EMPTY_STACK;
    const int n = static_cast<int>(mLayers.size());
    const double H = mLayers.back().top - mLayers.front().bottom;
    const double minX = mConductorGeomCount > 0 ? mMinX : 0.0;
    const double maxX = mConductorGeomCount > 0 ? mMaxX : 0.0;
    const FSvrSettings* st = sFSvrDat ? sFSvrDat->settings : nullptr;
    const double margin =
        mCompactOpen && mHasTop && mHasBack ? mCompactMarginFactor : mMarginFactor;
    const double rightX = snap(std::max(maxX + margin * H, st ? st->rightLimit : 0.0));
    const double leftX = snap(std::min(minX - margin * H, st ? st->leftLimit : 0.0));
    for (int i = 1; i <= n + 1; ++i) mPoints[i].x = rightX;
    for (int i = n + 2; i <= 2 * n + 1; ++i) mPoints[i].x = leftX;
    mPoints[0].x = leftX;
    for (std::size_t r = 0; r < mRegions.size(); r += 2) mRegions[r] = snap((maxX + rightX) / 2);
    // Interface segments from the left edge to the right one, around the conductors on them.
    for (InterfaceLine& line : mInterfaceLines) {
        std::sort(line.cuts.begin(), line.cuts.end(),
                  [](const InterfaceCut& a, const InterfaceCut& b) { return a.xl < b.xl; });
        int32_t from = line.left;
        double reached = leftX;
        for (const InterfaceCut& c : line.cuts) {
            if (c.xr <= reached) continue;  // inside a stretch already covered
            if (c.xl >= reached && c.left != from)
                mSegments.push_back({from, c.left, FSVR_MARK_INTERFACE});
            from = c.right;
            reached = c.xr;
        }
        mSegments.push_back({from, line.right, FSVR_MARK_INTERFACE});
    }
    mGeometryClosed = true;
    return 0;
}

int32_t TFSvrFinite::FillMesherInput(FSvrTriangulateIo* in) const
{
    if (!in) return FSvrCode::ERROR;
    triangulateio& io = in->io;
    const std::size_t np = mPoints.size(), ns = mSegments.size();
    const std::size_t nh = mHoles.size() / 2, nr = mRegions.size() / 2;
    io.pointlist = static_cast<double*>(std::malloc(2 * np * sizeof(double)));
    io.pointmarkerlist = static_cast<int*>(std::malloc(np * sizeof(int)));
    io.segmentlist = static_cast<int*>(std::malloc(2 * ns * sizeof(int) + 1));
    io.segmentmarkerlist = static_cast<int*>(std::malloc(ns * sizeof(int) + 1));
    io.holelist = static_cast<double*>(std::malloc(2 * nh * sizeof(double) + 1));
    io.regionlist = static_cast<double*>(std::malloc(4 * nr * sizeof(double) + 1));
    in->boxlist = static_cast<double*>(std::malloc(mBoxes.size() * sizeof(double) + 1));
    if (!io.pointlist || !io.pointmarkerlist || !io.segmentlist || !io.segmentmarkerlist ||
        !io.holelist || !io.regionlist || !in->boxlist) {
        triIoFree(in, 1);
        fsvrMessage("Out of Memory\n");
        return FSvrCode::MEMORY;
    }
    for (std::size_t i = 0; i < np; ++i) {
        io.pointlist[2 * i] = mPoints[i].x;
        io.pointlist[2 * i + 1] = mPoints[i].y;
        io.pointmarkerlist[i] = mPoints[i].marker;
    }
    io.numberofpoints = static_cast<int>(np);
    io.numberofpointattributes = 0;
    for (std::size_t i = 0; i < ns; ++i) {
        io.segmentlist[2 * i] = mSegments[i].a;
        io.segmentlist[2 * i + 1] = mSegments[i].b;
        io.segmentmarkerlist[i] = mSegments[i].marker;
    }
    io.numberofsegments = static_cast<int>(ns);
    std::copy(mHoles.begin(), mHoles.end(), io.holelist);
    io.numberofholes = static_cast<int>(nh);
    for (std::size_t r = 0; r < nr; ++r) {
        double* reg = io.regionlist + 4 * r;
        reg[0] = mRegions[2 * r];
        reg[1] = mRegions[2 * r + 1];
        reg[2] = 0.0;
        reg[3] = 0.001;
    }
    io.numberofregions = static_cast<int>(nr);
    std::copy(mBoxes.begin(), mBoxes.end(), in->boxlist);
    in->numberofboxes = mConductorGeomCount;
    in->boxflag = mConductorGeomCount > 0 ? 1 : 0;
    SetRefinementBand(in);
    return 0;
}

void TFSvrFinite::SetRefinementBand(FSvrTriangulateIo* in) const
{
    in->bandInner = in->bandOuter = in->bandDensity = in->gradeScale = in->shareDensity = 0.0;
    if (mBoxes.empty() || mLayers.empty()) return;
    // Where the field turns from the conductors to the planes (or to the far field), grading by
    // the distance from the corners alone is too coarse: it leaves a microstrip's Z0 up to 0.8%
    // low. The band reaches from half the smaller of the least conductor extent and the gap to
    // the nearest plane out to four such gaps (four extents without planes).
    double extent = 1e300, gap = 1e300;
    for (std::size_t k = 0; k + 8 <= mBoxes.size(); k += 8) {
        const double* b = mBoxes.data() + k;
        const double x0 = std::min(b[0], b[2]), x1 = std::max(b[4], b[6]);
        const double y0 = b[1], y1 = b[3];
        extent = std::min(extent, std::max(x1 - x0, y1 - y0));
        if (mHasBack) gap = std::min(gap, y0 - mLayers.front().bottom);
        if (mHasTop) gap = std::min(gap, mLayers.back().top - y1);
    }
    if (!mHasTop && !mHasBack) gap = extent;
    if (!(extent > 0.0) || !(gap > 0.0)) return;
    // A conductor thinner than a tenth of the least extent and gap may grade its corners by that
    // scale (gradeScale) when the cross-section would otherwise need too many points (SizeMesh).
    double half = 1e300;
    for (std::size_t k = 0; k + 8 <= mBoxes.size(); k += 8) {
        const double* b = mBoxes.data() + k;
        const double hx = (b[0] + b[2] + b[4] + b[6]) / 4, hy = (b[1] + b[3]) / 2;
        for (int c = 0; c < 4; ++c)
            half = std::min({half, std::fabs(b[2 * c] - hx), std::fabs(b[2 * c + 1] - hy)});
    }
    constexpr double kCornerScale = 0.1, kThinHalves = 4.0;
    const double corner = kCornerScale * std::min(extent, gap);
    if (corner > kThinHalves * half) in->gradeScale = corner;
    if (mHasTop && mHasBack) return;
    // Every conductor brings a band of about the same number of points: the density for n
    // conductors keeps their added points near those of kBandShare single bands, so that a long
    // bus stays well inside the mesher's point bound.
    constexpr double kBandDensity = 0.1, kBandShare = 4.0;
    const double n = static_cast<double>(mBoxes.size() / 8);
    in->bandDensity = std::max(kBandDensity, std::pow(1.0 + kBandShare / n, -1.5));
    in->bandInner = 0.5 * std::min(extent, gap);
    in->bandOuter = 4.0 * gap;
}

int32_t TFSvrFinite::MeshCrossSection(const char* switches)
{
    FSvrTriangulateIo in{};
    const char* sw = switches;
    int32_t code = 0;
    if (mOut.io.numberofpoints < 2) {
        code = FillMesherInput(&in);
        if (code == 0) code = SizeMesh(&in, true);
        if (code != 0) {
            triIoFree(&in, 1);
            return code;
        }
        if (!sw) sw = "-pqjLuenzA";
    } else {
        // Refine the mesh the output record still holds; the refinement test keeps grading by
        // the conductors.
        in.io = mOut.io;
        in.io.holelist = nullptr;
        in.io.regionlist = nullptr;
        in.io.numberofholes = 0;
        in.io.numberofregions = 0;
        mOut = FSvrTriangulateIo{};
        FreeModel();
        FSvrTriangulateIo geom{};
        code = FillMesherInput(&geom);
        if (code == 0) code = SizeMesh(&geom, false);
        if (code != 0) {
            triIoFree(&geom, 1);
            triIoFree(&in, 1);
            return code;
        }
        in.io.holelist = geom.io.holelist;
        in.io.numberofholes = geom.io.numberofholes;
        in.boxlist = geom.boxlist;
        in.numberofboxes = geom.numberofboxes;
        in.boxflag = geom.boxflag;
        in.bandInner = geom.bandInner;
        in.bandOuter = geom.bandOuter;
        in.bandDensity = geom.bandDensity;
        in.gradeScale = geom.gradeScale;
        in.shareDensity = geom.shareDensity;
        geom.io.holelist = nullptr;
        geom.boxlist = nullptr;
        triIoFree(&geom, 1);
        if (!sw) sw = "-qjLzuenAr";
    }
    mOut = FSvrTriangulateIo{};
    code = fsvrTriangulate(sw, &in, &mOut, nullptr, "");
    mRefineCalls = fsvrTriUnsuitableCalls();
    if (code == 0) ++mMeshCount;
    if (code == FSvrCode::INVALID_MESH) ReportMeshOwner(mLastEstimate, true);
    // The output shares the input's hole and region lists, which go with the input.
    mOut.io.holelist = nullptr;
    mOut.io.regionlist = nullptr;
    mOut.io.numberofholes = 0;
    mOut.io.numberofregions = 0;
    triIoFree(&in, 1);
    return code;
}

bool TFSvrFinite::LayerHeightsMatchMesh() const
{
    std::vector<double> heights{mS, mHasTop ? 1.0 : 0.0, mHasBack ? 1.0 : 0.0};
    for (const FSvrFemLayer& l : mLayers) heights.push_back(l.top);
    if (heights != mMeshedHeights) return false;
    // Every interface the materials now need must be in the mesh.
    for (double h : mInterfaces)
        if (std::find(mMeshedInterfaces.begin(), mMeshedInterfaces.end(), h) ==
            mMeshedInterfaces.end())
            return false;
    return true;
}

}  // namespace ORV
