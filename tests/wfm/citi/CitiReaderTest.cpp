// CITIfile network data: entries by their indexes, value forms, impedances and damaged files.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/citi/TCTReader.h"

using namespace ORV;

namespace {

std::string Citi(const std::string& decls, const std::string& list, const std::string& blocks)
{
    return "CITIFILE A.01.00\nNAME AMP\nVAR FREQ MAG 2\n" + decls + "VAR_LIST_BEGIN\n" + list +
           "VAR_LIST_END\n" + blocks;
}

// S[2,1] stands before S[1,2], so a reader that filled the matrix row by row in file order would
// swap the two.
const std::string kDecls2 = "DATA S[1,1] RI\nDATA S[2,1] RI\nDATA S[1,2] RI\nDATA S[2,2] RI\n";
const std::string kList = "1E9\n2E9\n";

}  // namespace

TEST(CTReader, ReadsEntriesByIndex)
{
    const std::string blocks = "BEGIN\n0.1,0.2\n0.3,0.4\nEND\nBEGIN\n1 2\n3 4\nEND\n"
                               "BEGIN\n5,6\n7,8\nEND\nBEGIN\n-1, -2\n-3 ,-4\nEND\n";
    wfmtest::TempDir dir;
    TCTReader r(nullptr);
    ASSERT_TRUE(r.Read(dir.Write("a.cti", Citi(kDecls2, kList, blocks))));
    EXPECT_EQ("AMP", r.ModelName());
    ASSERT_EQ(2, r.PortCount());
    ASSERT_EQ(2, r.PointCount());
    EXPECT_EQ(2e9, r.XData()[1]);
    EXPECT_EQ(TCplx(0.3, 0.4), r.Items()[1][0][0]);
    EXPECT_EQ(TCplx(1, 2), r.Items()[0][1][0]);  // S[2,1]
    EXPECT_EQ(TCplx(7, 8), r.Items()[1][0][1]);  // S[1,2]
    EXPECT_EQ(TCplx(-3, -4), r.Items()[1][1][1]);
}

TEST(CTReader, MagnitudeAngleAndPortImpedances)
{
    // PORTZ is declared first, so the first block gives the impedance and the second the S entry.
    const std::string decls = "DATA PORTZ[1] RI\nDATA S[1,1] MAGANGLE\n";
    const std::string blocks = "BEGIN\n75,0\n75,0\nEND\nBEGIN\n2 90\n1 180\nEND\n";
    wfmtest::TempDir dir;
    TCTReader r(nullptr);
    ASSERT_TRUE(r.Read(dir.Write("b.citi", Citi(decls, kList, blocks))));
    ASSERT_EQ(1, r.PortCount());
    EXPECT_EQ(TSpReader::FMT_MA, r.DataFormat());
    ASSERT_NE(nullptr, r.RefImpedances());
    EXPECT_EQ(75.0, r.RefImpedances()[0]);
    // 2 at 90 degrees is 0 + 2i, and 1 at 180 degrees is -1. The cosine of 90 degrees does not
    // come out as exactly 0 in doubles, hence the tolerance.
    EXPECT_NEAR(0.0, r.Items()[0][0][0].real(), 1e-12);
    EXPECT_NEAR(2.0, r.Items()[0][0][0].imag(), 1e-12);
    EXPECT_NEAR(-1.0, r.Items()[1][0][0].real(), 1e-12);
}

// Damaged files are refused with the file, the line (where one is to blame) and the cause; a value
// that does not read is thrown as it stands, the refusal naming it.
TEST(CTReader, DamagedFilesAreRefusedByLine)
{
    // Each block is 6 + 4 + 4 + 4 = 18 characters long, so blocks4.substr(18) below drops the
    // first block and a case can put a damaged one in its place.
    const std::string blocks4 = "BEGIN\n1,0\n1,0\nEND\nBEGIN\n1,0\n1,0\nEND\n"
                                "BEGIN\n1,0\n1,0\nEND\nBEGIN\n1,0\n1,0\nEND\n";
    const std::string header = "CITIFILE A.01.00\nNAME X\n";
    struct Case {
        const char* what;
        std::string text;
        // true when Read has to throw a std::string, false when it has to return false; Refusal()
        // holds the text in both.
        bool thrown;
        std::string refusal;  // after the path
    };
    const std::vector<Case> cases = {
        {"frequency list longer than VAR", Citi(kDecls2, "1\n2\n3\n", blocks4), false,
         ", line 11: the list holds more values than the VAR count 2"},
        {"frequency list shorter than VAR", Citi(kDecls2, "1\n", blocks4), false,
         ", line 10: the list ends after 1 values, the VAR count is 2"},
        {"block longer than the list", Citi(kDecls2, kList, "BEGIN\n1,0\n1,0\n1,0\nEND\n"), false,
         ", line 15: the block holds more values than the 2 frequencies"},
        {"block shorter than the list", Citi(kDecls2, kList, "BEGIN\n1,0\nEND\n"), false,
         ", line 14: the block ends after 1 values for 2 frequencies"},
        {"more blocks than declarations",
         Citi("DATA S[1,1] RI\n", kList, "BEGIN\n1,0\n1,0\nEND\nBEGIN\n1,0\n1,0\nEND\n"), false,
         ", line 14: a data block beyond the declared ones (one DATA line each)"},
        {"entry beyond the port count",
         Citi("DATA PORTZ[1] RI\nDATA S[2,2] RI\n", kList, "BEGIN\n50\n50\nEND\nBEGIN\n1,0\n1,0\nEND\n"), false,
         ", line 14: the block of entry [2,2] lies beyond the 1 ports"},
        {"no frequency list", header + "VAR FREQ MAG 2\n" + kDecls2, false,
         ": the header ends without VAR_LIST_BEGIN or SEG_LIST_BEGIN"},
        {"no NAME line", "CITIFILE A.01.00\nVAR FREQ MAG 2\n" + kDecls2, false, ": the file has no NAME line"},
        {"a list that does not end", header + "VAR FREQ MAG 2\n" + kDecls2 + "VAR_LIST_BEGIN\n1\n", false,
         ": the frequency list does not end (no VAR_LIST_END)"},
        {"block without END", Citi("DATA S[1,1] RI\n", kList, "BEGIN\n1,0\n1,0\n"), false,
         ", line 9: the block does not end (no END)"},
        {"port count far beyond its entries",
         Citi("DATA PORTZ[1000] RI\nDATA S[1,1] RI\n", kList, "BEGIN\n50\nEND\nBEGIN\n1,0\n1,0\nEND\n"), false,
         ": 1 DATA entries of 1000 ports at 2 frequencies do not fit the file"},
        {"an entry declared twice", Citi("DATA S[1,1] RI\nDATA S[1,1] RI\n", kList, ""), false,
         ", line 5: DATA declares the entry [1,1] again"},
        {"a PORTZ index of 0", Citi("DATA PORTZ[0] RI\nDATA S[1,1] RI\n", kList, ""), false,
         ", line 4: PORTZ index \"0\" is not an integer from 1 to 1024"},
        {"a segment list of one point", header + "VAR FREQ MAG 2\nDATA S[1,1] RI\nSEG_LIST_BEGIN\nSEG 1 2 1\n", false,
         ", line 6: the segment list is not one line SEG <start> <stop> <count> of the VAR count (2), at least 2"},
        {"empty", "", false, ": the file is empty"},
        // the VAR count is a whole integer, not the digits it begins with
        {"VAR count 2e0", header + "VAR FREQ MAG 2e0\n" + kDecls2 + "VAR_LIST_BEGIN\n" + kList + "VAR_LIST_END\n" + blocks4,
         false, ", line 3: VAR count \"2e0\" is not an integer from 1 to 10000000"},
        {"VAR count 2x", header + "VAR FREQ MAG 2x\n" + kDecls2 + "VAR_LIST_BEGIN\n" + kList + "VAR_LIST_END\n" + blocks4,
         false, ", line 3: VAR count \"2x\" is not an integer from 1 to 10000000 (text \"x\" after \"2\")"},
        // a value line of three numbers is thrown, not read as its first two; so is a value or a
        // frequency that is not a finite number
        {"three numbers", Citi(kDecls2, kList, "BEGIN\n1,0,7\n1,0\nEND\n" + blocks4.substr(18)), true,
         ", line 13: value line \"1,0,7\" is not two numbers"},
        {"one number", Citi(kDecls2, kList, "BEGIN\n1,0\n1\nEND\n" + blocks4.substr(18)), true,
         ", line 14: value line \"1\" is not two numbers"},
        {"nan", Citi(kDecls2, kList, "BEGIN\n1,nan\n1,0\nEND\n" + blocks4.substr(18)), true,
         ", line 13: value \"nan\" is not a finite number"},
        {"a frequency of 1e400", Citi(kDecls2, "1E9\n1e400\n", blocks4), true,
         ", line 10: value \"1e400\" is too large for a double"},
    };
    wfmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("d.cti", c.text);
        TCTReader r(nullptr);
        bool thrown = false;
        try {
            // If Read throws, this check is skipped and thrown records it; the comparison with
            // c.thrown below then fails a case that ends in the wrong one of the two ways.
            EXPECT_FALSE(r.Read(path));
        } catch (const std::string&) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(r.Refusal(), path + c.refusal);
        EXPECT_EQ(0, r.PointCount());
        EXPECT_EQ(0, r.ItemCount());
    }
}

TEST(CTReader, FromColumns)
{
    // Three columns of two values make three ports at two points. The second column is {3, 4}, so
    // its second value appears at point 1, row 0, column 1 as 4 + 0i.
    TCTColumns t{"cols", {1e9, 2e9}, {{1, 2}, {3, 4}, {5, 6}}};
    std::unique_ptr<TCTReader> r(TCTReader::FromColumns(t));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("cols", r->FileName());
    EXPECT_EQ(3, r->PortCount());
    ASSERT_EQ(2, r->PointCount());
    EXPECT_EQ(TCplx(4, 0), r->Items()[1][0][1]);
    TCTColumns bad{"bad", {1e9, 2e9}, {{1, 2}, {3}}};
    EXPECT_EQ(nullptr, TCTReader::FromColumns(bad));
}

TEST(CTReader, SegmentListsTrailingImpedancesAndFormatWords)
{
    // Here S[1,2] comes before S[2,1], unlike in kDecls2, so the second block belongs to S[1,2].
    // The format words differ, but with a second number of 0 the MAG entry gives 3 + 0i, as a
    // plain pair would.
    const std::string decls = "DATA S[1,1] RI\nDATA S[1,2] RI\nDATA S[2,1] MAG\nDATA S[2,2] DB\n";
    const std::string blocks3 = "BEGIN\n1,0\n1,0\n1,0\nEND\nBEGIN\n2,0\n2,0\n2,0\nEND\n"
                                "BEGIN\n3,0\n3,0\n3,0\nEND\nBEGIN\n4,0\n4,0\n4,0\nEND\n";
    // freqs brings its own opening and closing lines, so a case can use a segment or a list; tail
    // goes after the four declared blocks, where impedances may follow.
    auto file = [&](const std::string& freqs, const std::string& tail) {
        return "CITIFILE A.01.00\nNAME TWO\nVAR FREQ MAG 3\n" + decls + freqs + blocks3 + tail;
    };
    // Three points from 1e6 to 2e6 lie (2e6 - 1e6) / (3 - 1) = 5e5 apart: 1e6, 1.5e6, 2e6.
    const std::string seg = "SEG_LIST_BEGIN\nSEG 1000000 2000000 3\nSEG_LIST_END\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> freqs;
        std::vector<double> refZ;  // empty: none given
    };
    // A fifth block, beyond the four declared, is read as port impedances. A single value is
    // repeated for the second port (60 gives 60, 60), an unreadable one takes the value before it
    // (80 x gives 80, 80), and with none before it the value is 50.
    const std::vector<Case> cases = {
        {"segment", file(seg, ""), {1e6, 1.5e6, 2e6}, {}},
        {"list, several numbers a line", file("VAR_LIST_BEGIN\n1e6 1.5e6\n2e6\nVAR_LIST_END\n", ""),
         {1e6, 1.5e6, 2e6}, {}},
        {"trailing impedances", file(seg, "BEGIN\n75\n75\nEND\n"), {1e6, 1.5e6, 2e6}, {75, 75}},
        {"impedances on one line", file(seg, "BEGIN\n0 250\nEND\n"), {1e6, 1.5e6, 2e6}, {0, 250}},
        {"one impedance given: repeated", file(seg, "BEGIN\n60\nEND\n"), {1e6, 1.5e6, 2e6}, {60, 60}},
        {"unreadable value repeats the one before", file(seg, "BEGIN\n80 x\nEND\n"), {1e6, 1.5e6, 2e6},
         {80, 80}},
        {"no digit first: 50", file(seg, "BEGIN\nZ0\nEND\n"), {1e6, 1.5e6, 2e6}, {50, 50}},
    };
    wfmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCTReader r(nullptr);
        ASSERT_TRUE(r.Read(dir.Write("s.citi", c.text)));
        EXPECT_EQ("FREQ", r.VarName());
        EXPECT_EQ((std::vector<std::string>{"RI", "RI", "MAG", "DB"}), r.EntryFormats());
        ASSERT_EQ(2, r.PortCount());
        ASSERT_EQ(3, r.PointCount());
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(c.freqs[size_t(k)], r.XData()[k]);
        EXPECT_EQ(TCplx(2, 0), r.Items()[2][0][1]);  // S[1,2]
        EXPECT_EQ(TCplx(3, 0), r.Items()[2][1][0]);  // S[2,1]
        if (c.refZ.empty()) {
            // Without a trailing block the pointer must be null, not point to a default of 50, so
            // a caller can tell the two apart.
            EXPECT_EQ(nullptr, r.RefImpedances());
        } else {
            ASSERT_NE(nullptr, r.RefImpedances());
            EXPECT_EQ(c.refZ[0], r.RefImpedances()[0]);
            EXPECT_EQ(c.refZ[1], r.RefImpedances()[1]);
        }
    }
    // freqs and refZ stay empty, since the read has to fail before they matter. The one-point
    // segment is refused although VAR also says 1. The entry declared twice still makes four DATA
    // lines, which by number alone would pass for a two-port, but S[2,1] is absent.
    const std::vector<Case> bad = {
        {"segment count differs from VAR", file("SEG_LIST_BEGIN\nSEG 1 2 4\nSEG_LIST_END\n", ""), {}, {}},
        {"segment of one point",
         "CITIFILE A.01.00\nNAME ONE\nVAR FREQ MAG 1\nDATA S[1,1] RI\nSEG_LIST_BEGIN\nSEG 1 1 1\n"
         "SEG_LIST_END\nBEGIN\n1,0\nEND\n",
         {}, {}},
        {"two segments", file("SEG_LIST_BEGIN\nSEG 1 2 3\nSEG 3 4 3\nSEG_LIST_END\n", ""), {}, {}},
        {"segment list without end", file("SEG_LIST_BEGIN\nSEG 1 2 3\n", ""), {}, {}},
        {"two trailing blocks", file(seg, "BEGIN\n75\n75\nEND\nBEGIN\n75\n75\nEND\n"), {}, {}},
        {"trailing block without END", file(seg, "BEGIN\n75\n75\n"), {}, {}},
        {"entry declared twice",
         "CITIFILE A.01.00\nNAME TWO\nVAR FREQ MAG 3\nDATA S[1,1] RI\nDATA S[1,2] RI\nDATA S[1,2] RI\n"
         "DATA S[2,2] RI\n" + seg + blocks3,
         {}, {}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        TCTReader r(nullptr);
        // No try here: these files have to be refused by the return value, and an exception would
        // fail the test.
        EXPECT_FALSE(r.Read(dir.Write("s.citi", c.text)));
        EXPECT_EQ(0, r.PointCount());
    }
}

// Exports of older network analysers close the frequency list with END instead of
// VAR_LIST_END, and Windows editors put a byte-order mark before the first line: both read as
// the plain file does. A list closed by END early, or not closed, still fails.
TEST(CTReader, ListClosedByEndAndByteOrderMark)
{
    const std::string blocks = "BEGIN\n0.1,0.2\n0.3,0.4\nEND\nBEGIN\n1,2\n3,4\nEND\n"
                               "BEGIN\n5,6\n7,8\nEND\nBEGIN\n-1,-2\n-3,-4\nEND\n";
    // Ends with VAR_LIST_BEGIN, so the cases built on it add the values and their own closing
    // line. The #NA lines, one of them between NAME and VAR, have to be passed over.
    const std::string header = "CITIFILE A.01.00\n#NA VERSION HP8510B.05.00\nNAME DATA\n"
                               "#NA REGISTER 1\nVAR FREQ MAG 2\n" + kDecls2 + "VAR_LIST_BEGIN\n";
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    // The closing word is taken in small letters and after blanks as well. An END after one value
    // leaves the list short of the VAR count 2, and without an end the list runs into BEGIN. The
    // byte-order mark is the three bytes EF BB BF, set before the text that Citi gives.
    const std::vector<Case> cases = {
        {"VAR_LIST_END", header + kList + "VAR_LIST_END\n" + blocks, true},
        {"END", header + kList + "END\n" + blocks, true},
        {"end on one line with the values", header + "1E9 2E9\n  end\n" + blocks, true},
        {"byte-order mark", "\xEF\xBB\xBF" + Citi(kDecls2, kList, blocks), true},
        {"END before the last point", header + "1E9\nEND\n2E9\n" + blocks, false},
        {"no end of the list", header + kList + blocks, false},
    };
    wfmtest::TempDir dir;
    for (const Case& c : cases) {
        TCTReader r(nullptr);
        // Stays false when Read throws, so both ways of failing count as not read.
        bool read = false;
        try {
            read = r.Read(dir.Write("hp.citi", c.text));
        } catch (const std::string&) {  // a value that is no number
        }
        ASSERT_EQ(c.reads, read) << c.what;
        if (!c.reads)
            continue;
        ASSERT_EQ(2, r.PortCount()) << c.what;
        ASSERT_EQ(2, r.PointCount()) << c.what;
        EXPECT_EQ(2e9, r.XData()[1]) << c.what;
        EXPECT_EQ(TCplx(1, 2), r.Items()[0][1][0]) << c.what;
        EXPECT_EQ(TCplx(-3, -4), r.Items()[1][1][1]) << c.what;
    }
}
