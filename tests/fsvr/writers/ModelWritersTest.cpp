/*
 * Checks the text that the table and RLGC model writers produce, and the date in their header. A
 * case makes a Points, fills its matrices in per-centimetre units and hands the writer the record
 * pointers with the matching frequencies. The resulting string, in per-metre units, is compared
 * whole once MaskDate has replaced the time stamp, searched block by block, or read back through
 * wfmTabOpen. The read-back case has to call wfmTabClose after its last use of the arrays it was
 * given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/writers/FSvrModelWriters.h"
#include "fsvr/writers/FSvrWriterText.h"
#include "wfm/wfm.h"

using namespace ORV;

namespace {

// Records of k points, released afterwards; matrix entries filled by the caller.
struct Points {
    // Parallel to freqs: sets[k] holds the matrices at freqs[k], and the writers receive both as
    // plain arrays, so their order must stay the same.
    std::vector<FSvrRlgc*> sets;
    std::vector<double> freqs;
    Points(int32_t n, std::vector<double> f) : freqs(std::move(f))
    {
        for (std::size_t k = 0; k < freqs.size(); ++k) {
            FSvrRlgc* s = nullptr;
            // EXPECT and not ASSERT, since a failing ASSERT returns from its function with a
            // value-less return that a constructor does not permit.
            EXPECT_EQ(fsvrNewRlgc(n, &s), 0);
            sets.push_back(s);
        }
    }
    // Releasing here also covers a test that a failed ASSERT leaves early.
    ~Points()
    {
        for (FSvrRlgc* s : sets) fsvrFreeRlgc(s);
    }
    // A symmetric filling that differs by point, matrix and entry.
    void FillDistinct()
    {
        for (std::size_t k = 0; k < sets.size(); ++k) {
            FSvrRlgc* s = sets[k];
            for (int32_t i = 0; i < s->n; ++i)
                for (int32_t j = 0; j < s->n; ++j) {
                    // Point 1, entry (0,1) gives 1 + 0.1 + 0.01 = 1.11 and point 0, entry (1,1)
                    // gives 1 + 0.2 + 1 = 2.2, so a mixed-up entry, point or matrix shows in the
                    // printed digits.
                    const double e = 1.0 + 0.1 * (i + j) + (i == j ? 1.0 : 0.0) + 0.01 * k;
                    s->R[i][j] = 0.05 * e;
                    s->L[i][j] = 3.0 * e;
                    s->G[i][j] = 1e-12 * e;
                    s->C[i][j] = 1.2 * e;
                }
        }
    }
};

const std::regex kDate("\\* GENERATED on [0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n");

std::string MaskDate(const std::string& text)
{
    // The pattern takes in the line end, so the replacement puts it back. A date of another form
    // is left as it is and then fails the comparison with kHeader.
    return std::regex_replace(text, kDate, "* GENERATED on <date>\n");
}

// Ends where the two writers part: the table text closes the banner with a row of stars at once,
// the RLGC text first adds the model name and the number of traces.
const std::string kHeader = "******************************************************\n"
                            "*\n* T-LINE MODEL BY Orvane's Quandor VER.2016.01\n*\n"
                            "* GENERATED on <date>\n*\n";

}  // namespace

TEST(FsvrTableWriter, OnePointTextIsExact)
{
    Points p(1, {1e9});
    p.sets[0]->R[0][0] = 0.05;
    p.sets[0]->L[0][0] = 3.0;
    p.sets[0]->G[0][0] = 1e-12;
    p.sets[0]->C[0][0] = 1.2;
    std::string text;
    // One point serves twice, as the DC block and as the only data row, and no INFINITY block is
    // written.
    ASSERT_TRUE(fsvrWriteTableModel(text, 1, p.sets.data(), p.freqs.data(), "TL1"));
    ASSERT_TRUE(std::regex_search(text, kDate));
    const std::string spacing =
        "+ SPACING=POI MATRIX=SYMMETRIC INTERPOLATION=LINEAR EXTRAPOLATION=STEP\n";
    // Per centimetre to per metre: R 0.05 * 100 = 5, L 3.0 * 1e-7 = 3e-7, C 1.2 * 1e-10 = 1.2e-10.
    // G is held per hertz: the DC block has 1e-12 * 100 = 1e-10, the data row multiplies that by
    // 1e9 Hz and has 0.1.
    const std::string expected =
        kHeader + "******************************************************\n\n\n"
        ".MODEL TL1 W MODELTYPE=TABLE N=1\n"
        "+ LMODEL=ORVL_TL1 CMODEL=ORVC_TL1 \n"
        "+ RMODEL=ORVR_TL1 GMODEL=ORVG_TL1\n"
        "\n.MODEL ORVL_TL1 SP N=1 VALTYPE=REAL\n" + spacing +
        "+ DC= \n+    3.00000000e-07 \n+ DATA=1\n+ 1.000000e+09 \n+    3.00000000e-07 \n"
        "\n.MODEL ORVC_TL1 SP N=1 VALTYPE=REAL\n" + spacing +
        "+ DC= \n+    1.20000000e-10 \n+ DATA=1\n+ 1.000000e+09 \n+    1.20000000e-10 \n"
        "\n.MODEL ORVR_TL1 SP N=1 VALTYPE=REAL\n" + spacing +
        "+ DC= \n+    5.00000000e+00 \n+ DATA=1\n+ 1.000000e+09 \n+    5.00000000e+00 \n"
        "\n.MODEL ORVG_TL1 SP N=1 VALTYPE=REAL\n" + spacing +
        "+ DC= \n+    1.00000000e-10 \n+ DATA=1\n+ 1.000000e+09 \n+    1.00000000e-01 \n"
        "\n";
    EXPECT_EQ(MaskDate(text), expected);
}

TEST(FsvrTableWriter, ThreePointsCarryInfinityOnlyForInductanceAndCapacitance)
{
    Points p(2, {1.0, 1e8, 1e10});
    p.FillDistinct();
    std::string text;
    ASSERT_TRUE(fsvrWriteTableModel(text, 3, p.sets.data(), p.freqs.data(), "my line", true));
    // Blanks of the name become "_" on the cards.
    EXPECT_NE(text.find(".MODEL my_line W MODELTYPE=TABLE N=2\n"), std::string::npos);
    // Per table: the block between its card and the next card.
    const auto table = [&](char letter) {
        // The leading line end and ".MODEL" keep the search off the first card, which names the
        // same tables as LMODEL=, CMODEL= and so on.
        const std::string card = std::string("\n.MODEL ORV") + letter + "_my_line SP N=2 VALTYPE=REAL\n";
        const std::size_t at = text.find(card);
        EXPECT_NE(at, std::string::npos) << letter;
        // Starts one past the card, which would otherwise match itself. The last table has no card
        // after it and runs to the end of the text.
        const std::size_t end = text.find("\n.MODEL", at + 1);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    for (char letter : {'L', 'C', 'R', 'G'}) {
        const std::string t = table(letter);
        const bool infinity = letter == 'L' || letter == 'C';
        // Compared as booleans, so that a block missing from L or C fails as well as one too many
        // in R or G.
        EXPECT_EQ(t.find("+ INFINITY= \n") != std::string::npos, infinity) << letter;
        EXPECT_NE(t.find("+ DATA=2\n+ 1.000000e+08 \n"), std::string::npos) << letter;
        EXPECT_NE(t.find("+ 1.000000e+10 \n"), std::string::npos) << letter;
        EXPECT_EQ(t.find("+ 1.000000e+00 \n"), std::string::npos) << letter;  // point 0 is DC only
    }
    // n = 2: blocks of one and two values; the zero DC conductance flag zeroes the G DC block only.
    EXPECT_NE(table('G').find("+ DC= \n+    0.00000000e+00 \n+    0.00000000e+00    0.00000000e+00 \n"),
              std::string::npos);
    // The first G value at 1e8 Hz is 2.01e-12 * 1e8 * 100 = 2.01e-2, so a zero here would mean
    // that the flag reached the data rows.
    EXPECT_EQ(table('G').find("+ 1.000000e+08 \n+    0.00000000e+00 \n"), std::string::npos);
}

TEST(FsvrTableWriter, RoundTripsThroughTheTableReader)
{
    Points p(3, {1.0, 2.5e8, 1e10});
    p.FillDistinct();
    std::string text;
    ASSERT_TRUE(fsvrWriteTableModel(text, 3, p.sets.data(), p.freqs.data(), "TRIPLE"));
    char* name = nullptr;
    int lines = 0, nfreq = 0;
    double* freqs = nullptr;
    double**** sets = nullptr;
    ASSERT_NE(wfmTabOpen(text.c_str(), &name, &lines, &nfreq, &freqs, &sets, 0), nullptr);
    EXPECT_STREQ(name, "TRIPLE");
    ASSERT_EQ(lines, 3);
    // DC (0 Hz), the two data points and the reader's infinity point.
    ASSERT_EQ(nfreq, 4);
    EXPECT_EQ(freqs[0], 0.0);
    EXPECT_NEAR(freqs[1], 2.5e8, 1e-6);
    EXPECT_NEAR(freqs[2], 1e10, 1e-4);
    // Values are printed with 8 decimals, so rounding is off by at most 0.5e-8 on a mantissa of at
    // least 1.
    const double rel = 5e-9;  // 9 significant digits
    for (int point : {0, 1, 2}) {
        const FSvrRlgc* s = p.sets[static_cast<std::size_t>(point)];
        const double f = point == 0 ? 0.0 : p.freqs[static_cast<std::size_t>(point)];
        // The reader's matrices come in the order R, L, G, C, unlike the L, C, R, G order of the
        // tables in the text.
        double*** m = sets[point];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(m[0][i][j], s->R[i][j] * 100, rel * s->R[i][j] * 100);
                EXPECT_NEAR(m[1][i][j], s->L[i][j] * 1e-7, rel * s->L[i][j] * 1e-7);
                EXPECT_NEAR(m[3][i][j], s->C[i][j] * 1e-10, rel * s->C[i][j] * 1e-10);
                // Entry (0,1) at 2.5e8 Hz: 1.11e-12 * 2.5e8 * 100 = 2.775e-2. The DC entry carries
                // no frequency factor.
                const double g = point == 0 ? s->G[i][j] * 100 : s->G[i][j] * f * 100;
                EXPECT_NEAR(m[2][i][j], g, rel * g);
                // Exact equality holds because the text has only the lower triangle, so both
                // entries come from one printed number.
                EXPECT_EQ(m[1][i][j], m[1][j][i]);
            }
    }
    wfmTabClose();
}

TEST(FsvrTableWriter, RefusesMissingOrMismatchedPoints)
{
    Points a(2, {1.0, 1e9});
    Points b(3, {1e9});
    // Starts non-empty so that the check below shows that a refused call clears the text.
    std::string text = "old";
    // The first record has two lines and the second three; one model needs the same count at all
    // its points.
    FSvrRlgc* mixed[] = {a.sets[0], b.sets[0]};
    const double f[] = {1.0, 1e9};
    EXPECT_FALSE(fsvrWriteTableModel(text, 2, mixed, f, "X"));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(fsvrWriteTableModel(text, 0, a.sets.data(), f, "X"));
    EXPECT_FALSE(fsvrWriteTableModel(text, 2, a.sets.data(), nullptr, "X"));
    FSvrRlgc* holes[] = {a.sets[0], nullptr};
    EXPECT_FALSE(fsvrWriteTableModel(text, 2, holes, f, "X"));
}

TEST(FsvrRlgcWriter, OneLineTextIsExact)
{
    Points p(1, {1.0, 1e9});
    FSvrRlgc* low = p.sets[0];
    FSvrRlgc* high = p.sets[1];
    low->R[0][0] = 0.05;
    low->C[0][0] = 1.2;
    low->G[0][0] = 1e-12;
    low->L[0][0] = 99.0;  // not written: Lo comes from the high set
    high->L[0][0] = 3.2;
    high->R[0][0] = 1.0;
    // A marker like the 99 above: taken from the high set, Co would read 7.7e-09.
    high->C[0][0] = 77.0;
    std::string text;
    ASSERT_TRUE(fsvrWriteRlgcModel(text, 1e9, low, high, "TL1"));
    // Ro, Co and Gd come from the low set, Lo and Rs from the high one. Rs is 1.0 * 100 /
    // sqrt(1e9) = 3.16227766e-03. The conductance appears as Gd, per hertz, while Go stays zero.
    const std::string expected = kHeader +
                                 "* MODEL: TL1\n*\n* Number of traces: *\n1\n*\n"
                                 "******************************************************\n\n"
                                 "* Lo (H/m) \n  3.20000000e-07 \n\n"
                                 "* Co (F/m) \n  1.20000000e-10 \n\n"
                                 "* Ro (ohms/m) \n  5.00000000e+00 \n\n"
                                 "* Go (simens/m) \n  0.00000000e+00 \n\n"
                                 "* Rs (ohms/m/Hz^0.5) \n  3.16227766e-03 \n\n"
                                 "* Gd (siemens/m/Hz) \n  1.00000000e-10 \n";
    EXPECT_EQ(MaskDate(text), expected);
}

TEST(FsvrRlgcWriter, BlocksHoldLowerTrianglesAndGoIsZero)
{
    Points p(3, {1.0, 1e9});
    p.FillDistinct();
    p.sets[0]->R[2][0] = p.sets[0]->R[0][2] = std::numeric_limits<double>::infinity();  // Go stays zero whatever R holds
    std::string text;
    ASSERT_TRUE(fsvrWriteRlgcModel(text, 1e9, p.sets[0], p.sets[1], "T3"));
    const std::vector<std::string> titles = {"* Lo (H/m) ", "* Co (F/m) ", "* Ro (ohms/m) ",
                                             "* Go (simens/m) ", "* Rs (ohms/m/Hz^0.5) ",
                                             "* Gd (siemens/m/Hz) "};
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size());  // the text ends with a line end
    std::size_t t = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Titles count only in the listed order: a missing or misplaced one stops t, and the check
        // after the loop fails.
        if (t >= titles.size() || lines[k] != titles[t]) continue;
        for (int row = 0; row < 3; ++row) {
            const std::string& l = lines.at(k + 1 + static_cast<std::size_t>(row));
            // A number takes 17 characters with its blanks, so row 0 has 17, row 1 has 34 and row
            // 2 has 51. The Ro row holding infinity must keep that width too.
            EXPECT_EQ(l.size(), 17u * static_cast<std::size_t>(row + 1)) << titles[t] << " row " << row;
            // Zero prints as 0.00000000e+00, which uses only these characters; another digit, a
            // minus sign, "inf" or "nan" is found.
            if (t == 3) EXPECT_EQ(l.find_first_not_of(" 0.e+"), std::string::npos) << l;
        }
        ++t;
    }
    EXPECT_EQ(t, titles.size());
    // 13 lines of banner, six blocks of a title and three rows, and the 5 blank lines between the
    // blocks: 42 in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13 + 6 * (1 + 3) + 5);
    // Rs divides by the root of the frequency, so zero has to be refused.
    EXPECT_FALSE(fsvrWriteRlgcModel(text, 0.0, p.sets[0], p.sets[1], "T3"));
    EXPECT_FALSE(fsvrWriteRlgcModel(text, 1e9, p.sets[0], nullptr, "T3"));
}

TEST(FsvrModelHeader, TimeIsOnTheTwentyFourHourClock)
{
    // Local times at both sides of noon and midnight: a 12-hour clock without AM or PM would write
    // 13:05 as 01:05 and 00:30 as 12:30.
    const struct {
        int day, month, year, hour, minute, second;
        const char* text;
    } cases[] = {
        {5, 3, 2024, 0, 30, 1, "05-03-2024 00:30:01"},  {5, 3, 2024, 1, 5, 0, "05-03-2024 01:05:00"},
        {5, 3, 2024, 11, 59, 59, "05-03-2024 11:59:59"}, {5, 3, 2024, 12, 0, 0, "05-03-2024 12:00:00"},
        {5, 3, 2024, 13, 5, 0, "05-03-2024 13:05:00"},  {31, 12, 2024, 23, 59, 58, "31-12-2024 23:59:58"},
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_mday = c.day;
        // std::tm counts months from 0 and years from 1900: March 2024 is 2 and 124.
        local.tm_mon = c.month - 1;
        local.tm_year = c.year - 1900;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Leaves it to mktime to find whether daylight saving time applies on that day.
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        EXPECT_EQ(fsvrGeneratedDate(when), c.text);
    }
    // The header of a model holds the date and time of now in that form.
    const std::string header = fsvrModelHeader();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(header, m, std::regex("GENERATED on ([0-9-]{10} [0-9]{2}):")));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_TRUE(localtime_r(&now, &local));
    // Skips the ten characters of the date and the blank, which leaves the two digits of the hour.
    const int hour = std::stoi(m[1].str().substr(11));
    // The header was made before now was read, so the hour may have turned in between; the
    // remainder lets 23 be followed by 0.
    EXPECT_TRUE(hour == local.tm_hour || (hour + 1) % 24 == local.tm_hour) << header;
}
