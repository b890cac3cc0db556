// In-memory network data: filling, lookup by frequency and the text summary.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/net/TSpMemory.h"

using namespace ORV;

namespace {

// Builds known matrices, fills a TSpMemory with them and checks placement, lookup by frequency and
// the text dump. The fixture owns its matrices and frees them when it goes out of scope, which
// works because Fill stores copies. The port count is set before Fill in each test, matching the
// size of the matrices passed in.
struct Matrices {
    std::vector<TCplxMatrix> list;
    Matrices(int count, int n)
    {
        for (int k = 0; k < count; ++k) {
            TCplxMatrix m = wfmNewCMatrix(nullptr, n, n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    m[i][j] = TCplx(k + 0.1 * i, 0.01 * j);
            list.push_back(m);
        }
    }
    ~Matrices()
    {
        for (TCplxMatrix m : list)
            wfmFreeCMatrix(nullptr, m);
    }
};

}  // namespace

TEST(SpMemory, FillPlacesItems)
{
    struct Case {
        int count;
        int index;
        std::vector<bool> filled;
    };
    // A single matrix goes to the given index with empty slots before it, so index 3 gives four
    // slots. With several matrices filling starts at slot 0, and an index past them only lengthens
    // the list: two matrices with index 3 leave slots 2 and 3 empty.
    const std::vector<Case> cases = {
        {1, 3, {false, false, false, true}},
        {2, 3, {true, true, false, false}},
        {3, 0, {true, true, true}},
    };
    const double freqs[3] = {1e9, 2e9, 3e9};
    for (const Case& c : cases) {
        Matrices given(c.count, 2);
        TSpMemory sp(nullptr);
        sp.SetPortCount(2);
        sp.Fill(freqs, given.list, c.index);
        ASSERT_EQ(int(c.filled.size()), sp.ItemCount());
        // Counts the frequencies given, not the slots, so the padded lists still report 1 or 2
        // points.
        EXPECT_EQ(c.count, sp.PointCount());
        for (std::size_t k = 0; k < c.filled.size(); ++k)
            EXPECT_EQ(c.filled[k], sp.Items()[k] != nullptr) << c.count << " " << k;
        // copies, not the given matrices
        for (TCplxMatrix m : sp.Items())
            for (TCplxMatrix g : given.list)
                EXPECT_NE(m, g);
        // The last matrix has k = count - 1, so its [1][1] entry for three matrices is 2.1 +
        // 0.01j.
        const TCplxMatrix last = sp.Items()[c.count == 1 ? c.index : c.count - 1];
        EXPECT_EQ(TCplx(c.count - 1 + 0.1, 0.01), last[1][1]);
    }
}

TEST(SpMemory, MatrixAtBracketsAndExactLookups)
{
    Matrices given(3, 1);
    const double freqs[3] = {1e9, 2e9, 3e9};
    TSpMemory sp(nullptr);
    sp.SetPortCount(1);
    sp.Fill(freqs, given.list, 0);
    struct Case {
        double f;
        bool exact;
        int expected;  // item index, -1 for null
    };
    // An exact lookup between two points finds nothing. Otherwise the nearest point at or below
    // the frequency is taken: 2.5e9 gives item 1, 4e9 stays on the last item, and 0.5e9 gives null
    // because nothing lies below it.
    const std::vector<Case> cases = {
        {2e9, true, 1}, {2e9 + 1e-15, true, 1}, {2.5e9, true, -1}, {2.5e9, false, 1},
        {0.5e9, false, -1}, {1e9, false, 0}, {3e9, false, 2}, {4e9, false, 2},
    };
    for (const Case& c : cases) {
        TCplxMatrix m = sp.MatrixAt(c.f, c.exact);
        if (c.expected < 0)
            EXPECT_EQ(nullptr, m) << c.f;
        else
            EXPECT_EQ(sp.Items()[std::size_t(c.expected)], m) << c.f;
    }
}

TEST(SpMemory, DumpText)
{
    Matrices given(1, 2);
    const double freqs[1] = {1e9};
    TSpMemory sp(nullptr);
    sp.SetPortCount(2);
    sp.SetModelName("M");
    sp.Fill(freqs, given.list, 0);
    wfmtest::TempDir dir;
    sp.Dump(dir.File("d.txt"));
    // Each entry is written as its real and imaginary part. The frequency opens the first matrix
    // row, and the next row starts with a tab in its place.
    EXPECT_EQ("======================================\nMdlName = M\nMtxType = S\nDatType = RI\n"
              "NumPort = 2\nPortRef =  NOT SET\n"
              "1e+09\t0\t0\t0\t0.01\n\t0.1\t0\t0.1\t0.01\n",
              wfmtest::ReadFile(dir.File("d.txt")));
    const double z[2] = {50, 75};
    sp.SetRefImpedances(z, 2);
    sp.Dump(dir.File("z.txt"));
    const std::string t = wfmtest::ReadFile(dir.File("z.txt"));
    EXPECT_NE(std::string::npos, t.find("Ref. Z0 = 50\nRef. Z1 = 75\n"));
}
