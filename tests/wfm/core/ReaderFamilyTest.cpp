// The reader/writer family: file-name patterns and the in-memory waveform.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/citi/TCTReader.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/csv/TCsvWriter.h"
#include "wfm/net/TSpMemory.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/raw/TRawWriter.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/tr0/TTr0Reader.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TTSWriter.h"

using namespace ORV;

// Checks the contracts that the waveform readers and writers share, apart from the details of
// their formats. File-name matching is tested through Fits, with the reader and writer of one
// format held to the same answer. Create is tested as a virtual factory reached through an
// existing object. TWfmMemory serves as the in-memory source for the writer tests: SetAxis and
// AddColumn hand it plain arrays, which it keeps using but does not own, so they have to stay
// alive until the last Write.
TEST(WfmFamily, FileNamePatterns)
{
    TRawReader rawR(nullptr);
    TRawWriter rawW;
    TCsvWriter csvW;
    TTr0Reader tr0(nullptr);
    TTSReader tsR(nullptr);
    TTSWriter tsW;
    TTabReader tab(nullptr);
    TCTReader ct(nullptr);
    TWfmMemory mem(nullptr);
    struct Case {
        std::string path;
        bool raw, csv, tr0, ts, tab, citi;
    };
    // Matching ignores case and looks at the end of the whole path, so a ".raw" in a directory
    // name or before ".bak" does not count. The numbered suffixes need their digit: "x.tr12" fits,
    // "x.tr" does not, and "x.s4p2" fails because something follows the "p".
    const std::vector<Case> cases = {
        {"out.RAW", true, false, false, false, false, false},
        {"dir.raw/out.raw.bak", false, false, false, false, false, false},
        {"a.csv", false, true, false, false, false, false},
        {"a.TxT", false, true, false, false, false, false},
        {"x.tr12", false, false, true, false, false, false},
        {"x.ac0", false, false, true, false, false, false},
        {"x.tr", false, false, false, false, false, false},
        {"x.S4P", false, false, false, true, false, false},
        {"x.s4p", false, false, false, true, false, false},
        {"x.s4p2", false, false, false, false, false, false},
        {"model.ts", false, false, false, true, false, false},
        {"w.tab", false, false, false, false, true, false},
        {"d.ct", false, false, false, false, false, true},
        {"d.CITI", false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.raw, rawR.Fits(c.path)) << c.path;
        EXPECT_EQ(c.raw, rawW.Fits(c.path)) << c.path;
        EXPECT_EQ(c.csv, csvW.Fits(c.path)) << c.path;
        EXPECT_EQ(c.tr0, tr0.Fits(c.path)) << c.path;
        EXPECT_EQ(c.ts, tsR.Fits(c.path)) << c.path;
        EXPECT_EQ(c.ts, tsW.Fits(c.path)) << c.path;
        EXPECT_EQ(c.tab, tab.Fits(c.path)) << c.path;
        EXPECT_EQ(c.citi, ct.Fits(c.path)) << c.path;
        // An in-memory waveform has no file behind it, so it must not claim a path that a real
        // reader could load.
        EXPECT_FALSE(mem.Fits(c.path)) << c.path;
    }
}

TEST(WfmFamily, CreateGivesAnEmptyReaderOfTheSameClass)
{
    TRawReader raw(nullptr);
    std::unique_ptr<TWfmReader<double*>> r(raw.Create(nullptr));
    ASSERT_NE(nullptr, dynamic_cast<TRawReader*>(r.get()));
    EXPECT_EQ(0, r->PointCount());
    TTSReader ts(nullptr);
    std::unique_ptr<TWfmReader<TCplxMatrix>> t(ts.Create(nullptr));
    EXPECT_NE(nullptr, dynamic_cast<TTSReader*>(t.get()));
    TSpMemory sp(nullptr);
    // TSpMemory inherits the factory but makes no object, so a caller of Create has to be ready
    // for null.
    EXPECT_EQ(nullptr, sp.Create(nullptr));
    EXPECT_FALSE(sp.Read("x.s2p"));
}

TEST(WfmMemory, BorrowsItsArrays)
{
    double* x = new double[3]{1, 2, 3};
    double* a = new double[3]{4, 5, 6};
    double* b = new double[3]{7, 8, 9};
    {
        TWfmMemory mem(nullptr);
        EXPECT_EQ("TIME", mem.XName());
        EXPECT_EQ("VOLT", mem.YName());
        mem.SetAxis(x, 3);
        // The returned number counts the axis as 0, so the first column is 1, while Data() counts
        // columns alone: the column added as 1 is read back as Data(0).
        EXPECT_EQ(1, mem.AddColumn(a, "A"));
        EXPECT_EQ(2, mem.AddColumn(b, "B"));
        EXPECT_EQ(a, mem.Data(0));
        EXPECT_EQ(b, mem.Data(1));
        EXPECT_EQ(nullptr, mem.Data(2));
        // The refused Read must leave the arrays that were set before it in place, which the point
        // count of 3 confirms.
        EXPECT_FALSE(mem.Read("/tmp/whatever.raw"));
        EXPECT_EQ(3, mem.PointCount());
    }
    // still ours, intact (the sanitizer build would flag a free)
    EXPECT_EQ(3.0, x[2]);
    EXPECT_EQ(6.0, a[2]);
    EXPECT_EQ(9.0, b[2]);
    delete[] x;
    delete[] a;
    delete[] b;
}

TEST(WfmFamily, WritersRefuseReadersWithMissingArrays)
{
    double x[2] = {0, 1}, y[2] = {2, 3};
    struct Case {
        const char* name;
        double* axis;
        int points;
        std::vector<double*> columns;
        bool written;
    };
    // A null array matters when there are points to fetch from it. With 2 points a null axis or a
    // null second column makes Write fail, while with 0 points nothing is read and both writers
    // still produce a file.
    const std::vector<Case> cases = {
        {"complete", x, 2, {y}, true},
        {"missing column", x, 2, {y, nullptr}, false},
        {"missing axis", nullptr, 2, {y}, false},
        {"no points needs no arrays", nullptr, 0, {nullptr}, true},
    };
    TCsvWriter csv;
    TRawWriter raw;
    TWaveWriter* const writers[] = {&csv, &raw};
    const char* const files[] = {"w.csv", "w.raw"};
    wfmtest::TempDir dir;
    for (const Case& c : cases) {
        TWfmMemory mem(nullptr);
        mem.SetAxis(c.axis, c.points);
        for (double* column : c.columns)
            mem.AddColumn(column, "v");
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(c.written, writers[k]->Write(&mem, dir.File(files[k])))
                << c.name << ' ' << files[k];
        }
    }
}
