// Assembly of the global matrix in skyline storage, the conductor and ground conditions, the
// field energies and the extraction of the capacitance and conductance matrices.
#include <algorithm>
#include <cmath>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace ORV {

namespace {

constexpr double kEps0 = 8.854187817e-12;
constexpr double kTwoPi = 6.283185307179586;
// Largest skyline the solver allocates (doubles); a larger one is refused as out of memory.
constexpr int64_t kMaxProfile = 200000000;

}  // namespace

// Pass 2 weights the permittivity with 2 pi tan d, which makes the same element code build the
// loss matrix; other passes use the permittivity alone. A layer number outside the table,
// including a negative one, falls back to the first material, so the table must not be empty.
double TFSvrFinite::MaterialCoefficient(int32_t element) const
{
    const std::size_t k = static_cast<std::size_t>(mMesh.elements[element].layer);
    const FSvrFemMaterial& m = k < mMaterials.size() ? mMaterials[k] : mMaterials.front();
    return mPass == 2 ? m.er * (kTwoPi * m.tand) : m.er;
}

// Stiffness matrix of a linear triangle, where b and c are the gradients of the corner functions
// times twice the area. For corners (0,0), (1,0), (0,1) and coefficient 1, f is 0.5 and the first
// row is 1, -0.5, -0.5. Each row sums to zero, since a constant potential has no field.
int32_t TFSvrFinite::ElementMatrix(int32_t element, double ke[9]) const
{
    const FSvrFemElement& el = mMesh.elements[element];
    const double area = std::fabs(el.area);
    if (area < 1e-20) return FSvrCode::INVALID_MESH;
    const FSvrFemNode &p1 = mMesh.nodes[el.nodes[0]], &p2 = mMesh.nodes[el.nodes[1]],
                      &p3 = mMesh.nodes[el.nodes[2]];
    const double b[3] = {p2.y - p3.y, p3.y - p1.y, p1.y - p2.y};
    const double c[3] = {p3.x - p2.x, p1.x - p3.x, p2.x - p1.x};
    const double f = MaterialCoefficient(element) / (4.0 * area);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ke[3 * i + j] = f * (b[i] * b[j] + c[i] * c[j]);
    return 0;
}

// Builds the upper triangle column by column: values[profile[q]] is the diagonal of equation q,
// and the entries above it follow upwards to the column's top row. The profile is worked out once
// and kept while the node count stays the same, so a later pass only clears the numbers. The
// neighbour lists must include every pair of nodes sharing an element, or an entry would land in
// another column's space.
int32_t TFSvrFinite::Assemble()
{
    FSvrFemSystem& s = mSystem;
    const int32_t n = static_cast<int32_t>(mMesh.nodes.size());
    const std::vector<int32_t>& eq = mModel.ordering;
    if (s.order != n || s.profile.empty()) {
        // Profile: the top row of every column is the smallest equation among its neighbours.
        std::vector<int32_t> top(static_cast<std::size_t>(n));
        for (int32_t k = 0; k < n; ++k) top[k] = k;
        for (int32_t node = 0; node < n; ++node) {
            const int32_t q = eq[node];
            for (int32_t a = mModel.rowStarts[node]; a < mModel.rowStarts[node + 1]; ++a)
                top[q] = std::min(top[q], eq[mModel.columns[a]]);
        }
        s.profile.assign(static_cast<std::size_t>(n) + 1, 0);
        s.maxHeight = 0;
        for (int32_t k = 0; k < n; ++k) {
            // A column 5 whose top row is 2 takes four entries, for rows 5, 4, 3 and 2, and has
            // height 3.
            s.profile[k + 1] = s.profile[k] + (k - top[k] + 1);
            s.maxHeight = std::max(s.maxHeight, k - top[k]);
        }
        if (s.profile[n] > kMaxProfile) {
            fsvrMessage("Out of Memory: the system needs %lld matrix entries.\n",
                        static_cast<long long>(s.profile[n]));
            // Resetting the system drops the oversized profile, so the next call works it out
            // again rather than reusing it.
            s = FSvrFemSystem{};
            return FSvrCode::MEMORY;
        }
        s.order = n;
        s.values.assign(static_cast<std::size_t>(s.profile[n]) + 1, 0.0);
        s.excitations.assign(static_cast<std::size_t>(n) * mN, 0.0);
    } else {
        std::fill(s.values.begin(), s.values.end(), 0.0);
        // SelfEnergies reads this array as the solved potentials, so old contents must not leak
        // into the next pass.
        std::fill(s.excitations.begin(), s.excitations.end(), 0.0);
    }
    double* ke = mElementWork;
    for (int32_t e = 0; e < static_cast<int32_t>(mMesh.elements.size()); ++e) {
        const int32_t code = ElementMatrix(e, ke);
        if (code != 0) {
            fsvrMessage("Error: invalid mesh: element %d has an area below 1e-20.\n",
                        static_cast<int>(e));
            return code;
        }
        const FSvrFemElement& el = mMesh.elements[e];
        for (int a = 0; a < 3; ++a) {
            const int32_t ea = eq[el.nodes[a]];
            // The index 4 * a walks the diagonal of the 3 x 3 element matrix: 0, 4, 8.
            s.values[s.profile[ea]] += ke[4 * a];
            for (int b = 0; b < a; ++b) {
                const int32_t eb = eq[el.nodes[b]];
                const int32_t lo = std::min(ea, eb), hi = std::max(ea, eb);
                // The matrix is symmetric, so one of each mirrored pair is added. Equations 7 and
                // 4 meet at profile[7] + 3, whichever node comes first.
                s.values[s.profile[hi] + (hi - lo)] += ke[3 * a + b];
            }
        }
    }
    return 0;
}

// Fixes grounded nodes at zero potential by turning their rows and columns into those of the
// identity. It must run before ApplyConductor because it leaves the excitations alone: a coupling
// already moved to a grounded row would stay there as a non-zero potential.
int32_t TFSvrFinite::ApplyGround()
{
    if (mConductorCondition > 1) return -901;
    FSvrFemSystem& s = mSystem;
    const std::vector<int32_t>& eq = mModel.ordering;
    for (int32_t node : mMesh.grounded) {
        const int32_t q = eq[node];
        const int64_t diag = s.profile[q];
        std::fill(s.values.begin() + diag + 1, s.values.begin() + s.profile[q + 1], 0.0);
        s.values[diag] = 1.0;
        for (int32_t a = mModel.rowStarts[node]; a < mModel.rowStarts[node + 1]; ++a) {
            const int32_t k = eq[mModel.columns[a]];
            // Couplings to lower equations sat in column q and are gone already; those to higher
            // ones are stored in the neighbours' columns.
            if (k > q) s.values[s.profile[k] + (k - q)] = 0.0;
        }
    }
    return 0;
}

// Holds conductor j at 1 in excitation j and at 0 in the others. The known potential's couplings
// move to the right-hand side before they are cleared, which keeps the matrix symmetric: a
// coupling of -0.5 adds 0.5 to the neighbour's excitation.
int32_t TFSvrFinite::ApplyConductor(int32_t j)
{
    FSvrFemSystem& s = mSystem;
    const std::vector<int32_t>& eq = mModel.ordering;
    double* v = s.excitations.data();
    const int64_t N = mN;
    for (int32_t node : mModel.conductorNodes[j]) {
        const int32_t q = eq[node];
        const int64_t diag = s.profile[q];
        const int32_t height = static_cast<int32_t>(s.profile[q + 1] - diag - 1);
        for (int32_t d = 1; d <= height; ++d) {
            double& kq = s.values[diag + d];  // entry (q - d, q)
            v[(q - d) * N + j] -= kq;
            kq = 0.0;
        }
        for (int32_t a = mModel.rowStarts[node]; a < mModel.rowStarts[node + 1]; ++a) {
            const int32_t k = eq[mModel.columns[a]];
            if (k <= q) continue;
            double& kq = s.values[s.profile[k] + (k - q)];
            v[k * N + j] -= kq;
            kq = 0.0;
        }
        s.values[diag] = 1.0;
        // Setting the whole row last discards anything that nodes handled earlier moved into it.
        // Nodes handled later cannot disturb it, as its couplings are now zero.
        for (int64_t i = 0; i < N; ++i) v[q * N + i] = i == j ? 1.0 : 0.0;
    }
    return 0;
}

// Expects the solved potentials in the excitations, one column per conductor. The element matrices
// are computed afresh because the conditions have altered the assembled one, so mPass must still
// be the pass that was solved.
int32_t TFSvrFinite::SelfEnergies(std::vector<double>& w)
{
    // y_k = K x_k with the matrix of the pass before any condition, element by element.
    const std::vector<int32_t>& eq = mModel.ordering;
    const std::size_t N = static_cast<std::size_t>(mN);
    const double* x = mSystem.excitations.data();
    mY.assign(mSystem.excitations.size(), 0.0);
    double ke[9];
    for (int32_t e = 0; e < static_cast<int32_t>(mMesh.elements.size()); ++e) {
        const int32_t code = ElementMatrix(e, ke);
        if (code != 0) return code;
        const FSvrFemElement& el = mMesh.elements[e];
        const std::size_t q[3] = {static_cast<std::size_t>(eq[el.nodes[0]]) * N,
                                  static_cast<std::size_t>(eq[el.nodes[1]]) * N,
                                  static_cast<std::size_t>(eq[el.nodes[2]]) * N};
        for (int a = 0; a < 3; ++a) {
            double* ya = mY.data() + q[a];
            for (int b = 0; b < 3; ++b) {
                const double k = ke[3 * a + b];
                const double* xb = x + q[b];
                for (std::size_t j = 0; j < N; ++j) ya[j] += k * xb[j];
            }
        }
    }
    // Gram matrix x_i^T y_j (upper triangle), equation by equation.
    mEnergy.assign(N * N, 0.0);
    const std::size_t n = static_cast<std::size_t>(mSystem.order);
    for (std::size_t r = 0; r < n; ++r) {
        const double* xr = x + r * N;
        const double* yr = mY.data() + r * N;
        for (std::size_t i = 0; i < N; ++i) {
            const double xi = xr[i];
            if (xi == 0.0) continue;
            double* row = mEnergy.data() + i * N;
            // Only j >= i is filled and eps0 is not yet applied; PairEnergies does both for the
            // off-diagonal entries.
            for (std::size_t j = i; j < N; ++j) row[j] += xi * yr[j];
        }
    }
    w.assign(N, 0.0);
    for (std::size_t k = 0; k < N; ++k) w[k] = kEps0 * mEnergy[k * N + k];
    return 0;
}

// Completes the matrix SelfEnergies left behind, taking the diagonal from w, which already carries
// eps0. It may run only once per SelfEnergies, as a second call would scale the off-diagonal
// entries by eps0 again.
int32_t TFSvrFinite::PairEnergies(const std::vector<double>& w)
{
    const std::size_t N = static_cast<std::size_t>(mN);
    for (std::size_t i = 0; i < N; ++i) {
        mEnergy[i * N + i] = w[i];
        for (std::size_t j = i + 1; j < N; ++j) {
            // Forces the coupling between two conductors to be zero or negative, whatever sign
            // round-off gave it.
            const double m = -std::fabs(kEps0 * mEnergy[i * N + j]);
            mEnergy[i * N + j] = m;
            mEnergy[j * N + i] = m;
        }
    }
    mY.clear();
    return 0;
}

int32_t TFSvrFinite::Extract(FSvrRlgc* r)
{
    const std::size_t N = static_cast<std::size_t>(mN);
    // G is needed in pass 2, or in pass 1 when one common loss tangent lets it follow from C
    // without a second solve.
    const bool writesG = mPass == 2 || (mPass == 1 && mLossKind == 1);
    if (!r || r->n != mN || !r->C || (writesG && !r->G) || mEnergy.size() != N * N)
        return FSvrCode::RLGCMAT_SPACE_ERR;
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j) {
            const double m = (mEnergy[i * N + j] + mEnergy[j * N + i]) / 2;
            mEnergy[i * N + j] = mEnergy[j * N + i] = m;
        }
    if (mPass == 1) {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) r->C[i][j] = mEnergy[i * N + j] * 1e10;
        if (mLossKind == 1)
            for (std::size_t i = 0; i < N; ++i)
                for (std::size_t j = 0; j < N; ++j)
                    r->G[i][j] = kTwoPi * mCommonTand * r->C[i][j] * 1e-12;
    } else if (mPass == 2) {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) r->G[i][j] = mEnergy[i * N + j] * 0.01;
    }
    return 0;
}

}  // namespace ORV
