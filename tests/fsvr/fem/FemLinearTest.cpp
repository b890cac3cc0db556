// The skyline factorisation and solve, and the reverse Cuthill-McKee ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "fsvr/fem/FSvrRcm.h"
#include "fsvr/fem/FSvrSkyline.h"

using namespace ORV;

namespace {

// A symmetric matrix as dense rows and in skyline storage with the given top rows.
struct Skyline {
    int n;
    std::vector<std::vector<double>> dense;
    // Column k occupies values[profile[k]] up to values[profile[k + 1] - 1], diagonal first and
    // then upwards to its top row, so the last of the n + 1 offsets is the total entry count.
    std::vector<int64_t> profile;
    std::vector<double> values;

    // Needs 0 <= top[k] <= k. A nonzero of a above top[k] would stay in dense but be missing from
    // values, so the two forms would no longer describe one matrix.
    explicit Skyline(const std::vector<std::vector<double>>& a, const std::vector<int>& top)
        : n(static_cast<int>(a.size())), dense(a), profile(a.size() + 1, 0)
    {
        for (int k = 0; k < n; ++k) profile[k + 1] = profile[k] + (k - top[k] + 1);
        values.assign(profile[n], 0.0);
        // For {{1, 2}, {2, 1}} with tops {0, 0}, profile is {0, 1, 3} and values is {1, 1, 2}: the
        // second column stores its diagonal before the 2 above it.
        for (int k = 0; k < n; ++k)
            for (int r = top[k]; r <= k; ++r) values[profile[k] + (k - r)] = a[r][k];
    }
};

// Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    // The arguments are copies, so elimination may overwrite them while the caller keeps its
    // matrix for the next right-hand side.
    const int n = static_cast<int>(b.size());
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (int r = c + 1; r < n; ++r) {
            // Taken before the row update, whose first step at k = c overwrites a[r][c]. The
            // matrix must be nonsingular, or the pivot is zero even after the row swap.
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

// perm[k] is the node placed at position k, so it is inverted first to look up where each edge's
// ends landed. Without edges the result is 0.
int Bandwidth(const std::vector<std::pair<int, int>>& edges, const std::vector<int>& perm)
{
    std::vector<int> pos(perm.size());
    for (std::size_t k = 0; k < perm.size(); ++k) pos[perm[k]] = static_cast<int>(k);
    int bw = 0;
    for (auto [u, v] : edges) bw = std::max(bw, std::abs(pos[u] - pos[v]));
    return bw;
}

std::vector<int> Rcm(int n, const std::vector<std::pair<int, int>>& edges)
{
    // Each edge is entered from both ends, and the sets drop duplicates and keep the neighbours
    // ascending. Node i's neighbours then lie in cols from starts[i] up to starts[i + 1].
    std::vector<std::set<int>> nb(n);
    for (auto [u, v] : edges) {
        nb[u].insert(v);
        nb[v].insert(u);
    }
    std::vector<int> starts(n + 1, 0), cols;
    for (int i = 0; i < n; ++i) {
        cols.insert(cols.end(), nb[i].begin(), nb[i].end());
        starts[i + 1] = static_cast<int>(cols.size());
    }
    std::vector<int> perm(n, -1);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(fsvrRcmOrder(n, starts.data(), cols.data(), perm.data()), 0);
    return perm;
}

}  // namespace

TEST(FemSkyline, FactorAndSolveMatchADenseSolveForRaggedProfiles)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {1, 2, 7, 40}) {
        std::vector<int> top(n);
        // Column k reaches at most five rows above its diagonal, and max stops the first columns
        // from running past row 0.
        for (int k = 0; k < n; ++k) top[k] = std::max(0, k - static_cast<int>(rng() % 6));
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        for (int k = 0; k < n; ++k) {
            // Values are drawn only inside the profile and mirrored, so the dense solve sees
            // exactly the matrix the skyline holds.
            for (int r = top[k]; r < k; ++r) a[r][k] = a[k][r] = u(rng);
        }
        for (int k = 0; k < n; ++k) a[k][k] = 8.0 + u(rng);  // diagonally dominant: SPD
        Skyline s(a, top);
        const int nrhs = 3;
        std::vector<double> v(n * nrhs);
        for (double& x : v) x = u(rng);
        // The solve replaces v with the solution, so the right-hand sides are kept here. They are
        // interleaved: entry q of side j is at q * nrhs + j.
        const std::vector<double> b = v;
        ASSERT_EQ(fsvrSkylineFactor(s.values.data(), n, s.profile.data()), 0);
        fsvrSkylineSolve(v.data(), n, s.profile.data(), s.values.data(), nrhs);
        for (int j = 0; j < nrhs; ++j) {
            std::vector<double> bj(n);
            for (int q = 0; q < n; ++q) bj[q] = b[q * nrhs + j];
            const std::vector<double> x = DenseSolve(a, bj);
            for (int q = 0; q < n; ++q) EXPECT_NEAR(v[q * nrhs + j], x[q], 1e-12) << n;
        }
    }
}

TEST(FemSkyline, NegativePivotWarnsAndGoesOnZeroPivotStops)
{
    // [[1, 2], [2, 1]]: the second pivot is -3.
    Skyline indefinite({{1, 2}, {2, 1}}, {0, 0});
    testing::internal::CaptureStdout();
    // The factorisation reports success despite the negative pivot 1 - 2 * 2 / 1 = -3, and the
    // solve below shows that its factors are still usable.
    EXPECT_EQ(fsvrSkylineFactor(indefinite.values.data(), 2, indefinite.profile.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in Posiveness!\n");
    double v[2] = {3, 3};  // x = (1, 1)
    fsvrSkylineSolve(v, 2, indefinite.profile.data(), indefinite.values.data());
    EXPECT_NEAR(v[0], 1.0, 1e-14);
    EXPECT_NEAR(v[1], 1.0, 1e-14);

    // Here the second pivot is 1 - 1 * 1 / 1 = 0, exact in floating point.
    Skyline singular({{1, 1}, {1, 1}}, {0, 0});
    EXPECT_EQ(fsvrSkylineFactor(singular.values.data(), 2, singular.profile.data()), -1);
}

TEST(FemRcm, OrdersPathsGridsAndComponents)
{
    std::mt19937 rng(11);
    // A path with shuffled labels becomes bandwidth 1.
    const int n = 30;
    std::vector<int> label(n);
    std::iota(label.begin(), label.end(), 0);
    std::shuffle(label.begin(), label.end(), rng);
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i + 1 < n; ++i) path.push_back({label[i], label[i + 1]});
    std::vector<int> perm = Rcm(n, path);
    EXPECT_EQ(Bandwidth(path, perm), 1);
    // Along the path every column reaches one row up: 2n - 1 skyline entries.
    {
        std::vector<std::set<int>> nb(n);
        for (auto [u, v] : path) nb[u].insert(v), nb[v].insert(u);
        std::vector<int> starts(n + 1, 0), cols, ordering(n);
        for (int i = 0; i < n; ++i) {
            cols.insert(cols.end(), nb[i].begin(), nb[i].end());
            starts[i + 1] = static_cast<int>(cols.size());
        }
        // The profile size takes the position of each node, the inverse of perm, which gives the
        // node at each position.
        for (int k = 0; k < n; ++k) ordering[perm[k]] = k;
        EXPECT_EQ(fsvrProfileSize(n, starts.data(), cols.data(), ordering.data()), 2 * n - 1);
        for (int i = 0; i < n; ++i) ordering[i] = i;  // the shuffled labels: a wider skyline
        EXPECT_GT(fsvrProfileSize(n, starts.data(), cols.data(), ordering.data()), 2 * n - 1);
    }
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the order must read 0 to n - 1, which shows that no node was lost or repeated.
    for (int i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);

    // A 12 x 12 grid with shuffled labels: the bandwidth of a level ordering.
    const int m = 12;
    std::vector<int> g(m * m);
    std::iota(g.begin(), g.end(), 0);
    std::shuffle(g.begin(), g.end(), rng);
    std::vector<std::pair<int, int>> grid;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) {
            // Linking only to the right and downwards adds each grid edge once.
            if (c + 1 < m) grid.push_back({g[r * m + c], g[r * m + c + 1]});
            if (r + 1 < m) grid.push_back({g[r * m + c], g[(r + 1) * m + c]});
        }
    perm = Rcm(m * m, grid);
    EXPECT_LE(Bandwidth(grid, perm), m + 1);

    // Two components and an isolated node: each takes a contiguous block.
    std::vector<std::pair<int, int>> two = {{0, 4}, {4, 2}, {1, 3}, {3, 5}};
    // Node 6 appears in no edge, so its neighbour list is empty.
    perm = Rcm(7, two);
    std::vector<int> pos(7);
    for (int k = 0; k < 7; ++k) pos[perm[k]] = k;
    auto block = [&](std::initializer_list<int> nodes) {
        int lo = 7, hi = -1;
        for (int v : nodes) {
            lo = std::min(lo, pos[v]);
            hi = std::max(hi, pos[v]);
        }
        return hi - lo;
    };
    // Three nodes in a contiguous block span positions lo to lo + 2. A foreign node among them
    // would raise the difference to at least 3.
    EXPECT_EQ(block({0, 2, 4}), 2);
    EXPECT_EQ(block({1, 3, 5}), 2);
}
