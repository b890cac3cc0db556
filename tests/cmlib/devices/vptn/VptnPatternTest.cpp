// Bit texts, PRBS sequences and the waveform of the pattern voltage source (no simulator).

#include "cmlib/devices/vptn/vpsPattern.h"
#include "foundation/BitPattern.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// The waveform's value at t by the plain rule: the first pair of neighbouring points (a, b), from
// the first point on, with (Ta - t)(Tb - t) <= 0, interpolated linearly (Vb when Ta = Tb), the
// fraction of the way from a to b held within [0, 1].
double firstPairValue(const vpsWave& w, double t)
{
    if (t == w.Time(0))
        return w.Value(0);
    for (int64_t a = 0; a + 1 < w.PointCount(); ++a) {
        const double ta = w.Time(a), tb = w.Time(a + 1);
        if ((ta - t) * (tb - t) <= 0.0) {
            if (ta == tb)
                return w.Value(a + 1);
            const double f = std::min(std::max((t - ta) / (tb - ta), 0.0), 1.0);
            return w.Value(a) + (w.Value(a + 1) - w.Value(a)) * f;
        }
    }
    return w.Value(w.PointCount() - 1);
}

// The level of every bit, read at the end of each bit.
std::string played(vpsWave& w, int64_t bits, double bitTime, double delay = 0.0)
{
    std::string s;
    double next = 0.0;
    for (int64_t k = 0; k < bits; ++k)
        s += w.Evaluate(delay + (double(k) + 0.95) * bitTime, next) > 0.5 ? '1' : '0';
    return s;
}

} // namespace

TEST(VptnWave, PointListOfAFourBitPattern)
{
    vpsWave w("1100", 0, 0.8, 1e-10, 1e-11, 1e-11, 0.0);
    const double v = 0.8;
    const std::vector<std::pair<double, double>> expected = {
        {0, v},        {1e-11, v},     {1e-10, v}, {1.1e-10, v}, {2e-10, v},
        {2.1e-10, 0},  {3e-10, 0},     {3.1e-10, 0}, {4e-10, 0}, {100, 0}};
    ASSERT_EQ(w.PointCount(), int64_t(expected.size()));
    for (size_t p = 0; p < expected.size(); ++p) {
        EXPECT_NEAR(w.Time(int64_t(p)), expected[p].first, 1e-22) << p;
        EXPECT_EQ(w.Value(int64_t(p)), expected[p].second) << p;
    }
    double next = 0.0;
    EXPECT_DOUBLE_EQ(w.Evaluate(0.05e-9, next), v);
    EXPECT_DOUBLE_EQ(next, 1e-10);
    EXPECT_NEAR(w.Evaluate(0.205e-9, next), v / 2, 1e-12);
    EXPECT_DOUBLE_EQ(next, 2.1e-10);
    EXPECT_EQ(w.Evaluate(0.35e-9, next), 0.0);
    EXPECT_EQ(w.Evaluate(150.0, next), 0.0);  // beyond the last point: held
    EXPECT_LT(next, 0.0);
}

TEST(VptnWave, PointCountsAndDelay)
{
    struct Case {
        const char* bits;
        long long repeats;
        double delay;
        int64_t points;
    };
    const Case cases[] = {
        {"1100", 0, 0.0, 10}, {"10", 1, 0.0, 10}, {"1", 0, 2e-9, 5}, {"0110", 3, 1e-9, 35},
        // repeats cost no memory: a billion passes of four bits
        {"1010", 999999999, 0.0, 2 + 2 * 4 * 1000000000LL},
    };
    for (const Case& c : cases) {
        vpsWave w(c.bits, c.repeats, 1.0, 1e-10, 1e-11, 2e-11, c.delay);
        EXPECT_EQ(w.PointCount(), c.points) << c.bits << " nr " << c.repeats;
    }
    // With a delay the first bit's level is held from 0 to the delay.
    vpsWave w("10", 0, 1.0, 1e-10, 1e-11, 1e-11, 2e-9);
    double next = 0.0;
    for (double t : {0.0, 1e-9, 2e-9})
        EXPECT_EQ(w.Evaluate(t, next), 1.0) << t;
    EXPECT_EQ(played(w, 2, 1e-10, 2e-9), "10");
}

TEST(VptnWave, RepeatsPlayTheBitsAgain)
{
    vpsWave w("10", 1, 1.0, 1e-10, 1e-11, 1e-11, 0.0);
    EXPECT_EQ(played(w, 4, 1e-10), "1010");
    vpsWave x("0111", 2, 1.0, 1e-10, 0.0, 0.0, 0.0);
    EXPECT_EQ(played(x, 12, 1e-10), "011101110111");
}

// The search that starts from the previous segment gives the plain rule's value at any time, in
// any order of times (the simulator steps back after a rejected step).
TEST(VptnWave, EvaluationAgreesWithTheFirstPairRule)
{
    struct Case {
        const char* bits;
        long long repeats;
        double rise, fall, delay;
    };
    const Case cases[] = {
        {"1100101", 1, 1e-11, 2e-11, 0.0},
        {"0011", 2, 0.0, 0.0, 3e-10},     // vertical steps
        {"1", 4, 1e-10, 1e-10, 0.0},      // transitions as long as the bit
        {"0110", 0, 3e-11, 0.0, 1e-12},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        vpsWave w(c.bits, c.repeats, 1.3, 1e-10, c.rise, c.fall, c.delay);
        const double end = w.Time(w.PointCount() - 2) + 2e-10;
        std::vector<double> times;
        for (int64_t p = 0; p + 1 < w.PointCount(); ++p)
            times.push_back(w.Time(p));  // every corner
        std::uniform_real_distribution<double> any(0.0, end);
        for (int i = 0; i < 400; ++i)
            times.push_back(any(rng));
        std::shuffle(times.begin(), times.end(), rng);
        // forward runs with small steps back, as a transient run goes
        double t = 0.0;
        for (int i = 0; i < 400; ++i) {
            t += (i % 7 == 6) ? -0.3e-11 : 0.7e-11;
            times.push_back(std::max(0.0, t));
        }
        for (double at : times) {
            double next = 0.0;
            ASSERT_DOUBLE_EQ(w.Evaluate(at, next), firstPairValue(w, at)) << c.bits << " at " << at;
            if (next >= 0.0)
                ASSERT_GT(next, at);
        }
    }
}

TEST(VptnBits, PatternTexts)
{
    orvtest::TempDir dir;
    const std::string file = dir.Write("p.txt", "1100\n");
    const std::string groups = dir.Write("g.txt", "/10x3/1");
    const std::string nul = dir.Write("nul.txt", std::string("11/0X1/1\0" "01", 11));
    struct Case {
        std::string pat;
        vpsStatus status;
        std::string bits;
    };
    const std::vector<Case> cases = {
        {"1100", VPS_OK, "1100"},
        {"/10x3/1", VPS_OK, "1010101"},
        {"1/01X2/0", VPS_OK, "101010"},
        {file, VPS_OK, "11000"},  // the line end of the file is one more low bit
        {groups, VPS_OK, "1010101"},
        {nul, VPS_BAD_CHAR, ""},            // nothing after a NUL is dropped unread
        {"10a1", VPS_UNREADABLE, ""},      // no bit text, no file either
        {"1021", VPS_BAD_CHAR, ""},
        {"1100 0011", VPS_BAD_CHAR, ""},
        {"/10x3", VPS_BAD_CHAR, ""},        // no closing "/": no group
        {dir.File("missing.txt"), VPS_UNREADABLE, ""},
        {dir.Path(), VPS_UNREADABLE, ""},  // a folder is no pattern file
        {"11\n00", VPS_BAD_CHAR, ""},       // line ends only in files
        {"", VPS_EMPTY, ""},
        {"/10x99999999999/", VPS_BAD_GROUP, ""},
        {"/1x70000000/", VPS_BAD_GROUP, ""},
        {"PRBS7x", VPS_BAD_PRBS, ""},
        {"PRBS2_10", VPS_BAD_PRBS, ""},
        {"PRBS33_10", VPS_BAD_PRBS, ""},
        {"PRBS7_0", VPS_BAD_PRBS, ""},
        {"PRBS7_", VPS_BAD_PRBS, ""},
        {"PRBS0x10", VPS_BAD_PRBS, ""},
        {"prbs7_100000000", VPS_BAD_PRBS, ""},
    };
    for (const Case& c : cases) {
        std::string bits;
        EXPECT_EQ(vpsBitText(c.pat, 1, bits), c.status) << c.pat;
        if (c.status == VPS_OK)
            EXPECT_EQ(bits, c.bits) << c.pat;
    }
}

// A pattern that is no bit text and no file that reads says why the file does not read; a bit
// text with a wrong character stays a bit text (the device reports its characters).
TEST(VptnBits, UnreadablePatternFilesGiveTheirCause)
{
    orvtest::TempDir dir;
    const std::string fifo = dir.File("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Longer than the largest pattern (sparse: nothing is written).
    const std::string big = dir.Write("big.txt", "");
    ASSERT_EQ(::truncate(big.c_str(), off_t(MAX_BIT_PATTERN) + 1), 0);
    ::mkdir(dir.File("1100").c_str(), 0755);
    struct Case {
        std::string pat;
        vpsStatus status;
        std::string cause;  // the whole cause
    };
    const std::vector<Case> cases = {
        {dir.File("patern.txt"), VPS_UNREADABLE, dir.File("patern.txt") + " cannot be opened: No such file or directory"},
        {"patern.txt", VPS_UNREADABLE, "patern.txt cannot be opened: No such file or directory"},
        {dir.Path(), VPS_UNREADABLE, dir.Path() + " is not a regular file (a directory)"},
        {fifo, VPS_UNREADABLE, fifo + " is not a regular file (a FIFO)"},
        {big, VPS_UNREADABLE, big + " is larger than " + std::to_string(MAX_BIT_PATTERN) + " bytes"},
        {dir.File("none") + "/p.txt", VPS_UNREADABLE,
         dir.File("none") + "/p.txt cannot be opened: No such file or directory"},
        // Bit texts: no file was meant.
        {"1102", VPS_BAD_CHAR, ""},
        {"/10x3", VPS_BAD_CHAR, ""},
        {"", VPS_EMPTY, ""},
    };
    for (const Case& c : cases) {
        std::string bits, cause = "untouched";
        EXPECT_EQ(vpsBitText(c.pat, 1, bits, &cause), c.status) << c.pat;
        EXPECT_EQ(cause, c.status == VPS_UNREADABLE ? c.cause : "untouched") << c.pat;
    }
    // A folder named as a bit text leaves the text its bits.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    std::string bits;
    const vpsStatus status = vpsBitText("1100", 1, bits);
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(status, VPS_OK);
    EXPECT_EQ(bits, "1100");
}

TEST(VptnBits, PrbsRequests)
{
    struct Case {
        const char* pat;
        int order;
        long long length;
    };
    const Case cases[] = {
        {"PRBS", 13, 8192},   {"PRBS100", 13, 100},    {"prbs7_100", 7, 100},
        {"PRBS-1_50", 13, 50}, {"PRBS7.9_100.5", 7, 100}, {" PRBS 15_64 ", 15, 64},
    };
    for (const Case& c : cases) {
        std::string pat = c.pat;
        size_t at = pat.find_first_not_of(' ');
        ASSERT_TRUE(vpsIsPrbs(pat.substr(at))) << c.pat;
        int order = 0;
        long long length = 0;
        ASSERT_TRUE(vpsParsePrbs(pat.substr(at + 4), order, length)) << c.pat;
        EXPECT_EQ(order, c.order) << c.pat;
        EXPECT_EQ(length, c.length) << c.pat;
        std::string bits;
        ASSERT_EQ(vpsBitText(pat.substr(at), 5, bits), VPS_OK) << c.pat;
        EXPECT_EQ(bits, vpsPrbs(c.order, c.length, 5)) << c.pat;
    }
}

// Every order gives a maximal-length sequence: period 2^N - 1 and no shorter one, for any seed.
TEST(VptnBits, PrbsHasThePeriodOfItsOrder)
{
    auto primeFactors = [](long long m) {
        std::vector<long long> f;
        for (long long d = 2; d * d <= m; ++d)
            if (m % d == 0) {
                f.push_back(d);
                while (m % d == 0)
                    m /= d;
            }
        if (m > 1)
            f.push_back(m);
        return f;
    };
    for (int order = VPS_PRBS_MIN_ORDER; order <= 20; ++order) {
        const long long period = (1LL << order) - 1;
        for (unsigned seed : {1u, 12345u}) {
            const std::string s = vpsPrbs(order, 2 * period, seed);
            ASSERT_EQ(s.size(), size_t(2 * period));
            EXPECT_EQ(s.substr(0, size_t(period)), s.substr(size_t(period))) << "order " << order;
            for (long long q : primeFactors(period)) {
                const long long shorter = period / q;
                EXPECT_NE(s.substr(0, size_t(period)), s.substr(size_t(shorter), size_t(period)))
                    << "order " << order << " repeats after " << shorter;
            }
            // a maximal-length sequence holds 2^(N-1) ones per period
            EXPECT_EQ(std::count(s.begin(), s.begin() + period, '1'), 1LL << (order - 1)) << order;
        }
    }
    // The same seed gives the same bits; the seed sets where the register starts.
    EXPECT_EQ(vpsPrbs(13, 500, 99), vpsPrbs(13, 500, 99));
    EXPECT_NE(vpsPrbs(13, 500, 99), vpsPrbs(13, 500, 100));
    // Orders up to the largest run (spot check of the top order).
    const std::string top = vpsPrbs(VPS_PRBS_MAX_ORDER, 1000, 3);
    EXPECT_EQ(top.size(), 1000u);
    EXPECT_NE(top.find('1'), std::string::npos);
}

// Between two corners the source goes from one level to the other and never beyond either, also
// where rounding puts the quotient of the interpolation a little above 1 (a fall as long as the bit).
TEST(VptnWave, ValuesStayWithinTheLevels)
{
    struct Case {
        const char* bits;
        long long repeats;
        double bitTime, rise, fall, amplitude;
    };
    const Case cases[] = {
        {"1101", 2, 5e-11, 5e-11 * 3 / 16, 5e-11, 1.5},
        {"0110", 3, 7e-11, 7e-11, 7e-11 / 16, 0.8},
        {"10", 9, 1.3e-10, 1.3e-10 / 3, 1.3e-10 / 7, 3.3},
    };
    for (const Case& c : cases) {
        vpsWave w(c.bits, c.repeats, c.amplitude, c.bitTime, c.rise, c.fall, 0.0);
        const double end = w.Time(w.PointCount() - 2);
        for (int k = 0; k <= 2000; ++k) {
            const double t = end * double(k) / 2000.0;
            double next = 0.0;
            const double v = w.Evaluate(t, next);
            ASSERT_GE(v, 0.0) << c.bits << " at " << t;
            ASSERT_LE(v, c.amplitude) << c.bits << " at " << t;
        }
    }
}
