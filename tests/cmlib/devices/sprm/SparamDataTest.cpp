// Network data of the S-parameter block: CITIfile and Touchstone files through the wfm readers,
// what is refused, reference impedances, reciprocity, the resampling grid and the AC
// interpolation.
#include "cmlib/devices/sprm/sparamData.h"
#include "cmlib/devices/sprm/sparamNetwork.h"
#include "cmlib/devices/sprm/sparamSettings.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> C;

// A CITIfile of n ports at the frequencies (Hz), block (i, j) value s(i, j, k) in RI form,
// declared and written in the order given.
std::string citi(int n, const std::vector<double>& freqs, std::function<C(int, int, int)> s,
                 const std::vector<std::pair<int, int>>& order, const std::string& format = "RI",
                 const std::string& tail = "", const std::string& var = "FREQ")
{
    std::ostringstream o;
    o.precision(17);
    o << "CITIFILE A.01.00\nNAME TEST\nVAR " << var << " MAG " << freqs.size() << "\n";
    for (auto [i, j] : order)
        o << "DATA S[" << i + 1 << "," << j + 1 << "] " << format << "\n";
    o << "VAR_LIST_BEGIN\n";
    for (double f : freqs)
        o << f << "\n";
    o << "VAR_LIST_END\n";
    for (auto [i, j] : order) {
        o << "BEGIN\n";
        for (size_t k = 0; k < freqs.size(); ++k) {
            const C v = s(i, j, int(k));
            o << v.real() << "," << v.imag() << "\n";
        }
        o << "END\n";
    }
    o << tail;
    (void)n;
    return o.str();
}

std::vector<std::pair<int, int>> rowMajor(int n)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            v.push_back({i, j});
    return v;
}

// A Touchstone 2-port (order N11 N21 N12 N22 on each line) or larger (row by row).
std::string touchstone(int n, const std::vector<double>& freqs, std::function<C(int, int, int)> s,
                       const std::string& option = "# Hz S RI R 50")
{
    std::ostringstream o;
    o.precision(17);
    o << option << "\n";
    for (size_t k = 0; k < freqs.size(); ++k) {
        o << freqs[k];
        std::vector<std::pair<int, int>> order =
            n == 2 ? std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}} : rowMajor(n);
        for (auto [i, j] : order) {
            const C v = s(i, j, int(k));
            o << " " << v.real() << " " << v.imag();
        }
        o << "\n";
    }
    return o.str();
}

C distinct(int i, int j, int k) { return C(0.1 * (i + 1) + 0.01 * (j + 1), 0.001 * (k + 1)); }
C reciprocal(int i, int j, int k) { return distinct(std::min(i, j), std::max(i, j), k); }

C at(const SparamData& d, int i, int j, int k) { return C(d.re(i, j, k), d.im(i, j, k)); }

struct TRead {
    int rc = -1;
    SparamData data;
    std::vector<SparamNotice> notices;
};

TRead read(const orvtest::TempDir& dir, const std::string& name, const std::string& text)
{
    TRead r;
    const std::string path = dir.Path() + "/" + name;
    orvtest::WriteFile(path, text);
    r.rc = sparamRead(path, r.data, r.notices);
    return r;
}

} // namespace

TEST(SparamData, CitiFileBlocksGoByTheirNames)
{
    orvtest::TempDir dir;
    const std::vector<double> f = {1e9, 2e9, 3e9};
    // declared and written column by column: S11, S21, S12, S22
    const std::vector<std::pair<int, int>> columns = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    TRead r = read(dir, "a.citi", citi(2, f, reciprocal, columns));
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.data.portCount, 2);
    // the points read behind the one carried to 0 Hz
    ASSERT_EQ(r.data.measuredFrom, 1);
    ASSERT_EQ(r.data.pointCount, 4);
    EXPECT_EQ(r.data.freq, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(at(r.data, i, j, k + 1), reciprocal(i, j, k)) << i << j << k;
    EXPECT_TRUE(r.notices.empty());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(r.data.at(i, j).refZ, 50.0);

    // a capitalised extension is a CITIfile too
    TRead upper = read(dir, "b.CITI", citi(2, f, reciprocal, columns));
    EXPECT_EQ(upper.rc, 0);
    // a three-port
    TRead three = read(dir, "c.citi", citi(3, f, reciprocal, rowMajor(3)));
    ASSERT_EQ(three.rc, 0);
    EXPECT_EQ(three.data.portCount, 3);
    EXPECT_EQ(at(three.data, 2, 1, 3), reciprocal(2, 1, 2));
}

TEST(SparamData, CitiFileSegmentsAndImpedances)
{
    orvtest::TempDir dir;
    auto file = [](const std::string& tail) {
        return "CITIFILE A.01.00\nNAME SEG\nVAR FREQ MAG 3\nDATA S[1,1] RI\nDATA S[1,2] RI\n"
               "DATA S[2,1] RI\nDATA S[2,2] RI\nSEG_LIST_BEGIN\nSEG 1000000 2000000 3\nSEG_LIST_END\n"
               "BEGIN\n0.1,0\n0.1,0\n0.1,0\nEND\nBEGIN\n0.2,0\n0.2,0\n0.2,0\nEND\n"
               "BEGIN\n0.2,0\n0.2,0\n0.2,0\nEND\nBEGIN\n0.3,0\n0.3,0\n0.3,0\nEND\n" + tail;
    };
    struct Case {
        const char* name;
        std::string tail;
        double z1, z2;
        std::vector<int> replacedPorts;
    };
    const std::vector<Case> cases = {
        {"no trailing block", "", 50, 50, {}},
        {"75 and 75", "BEGIN\n75\n75\nEND\n", 75, 75, {}},
        {"0 and 250 become 50", "BEGIN\n0\n250\nEND\n", 50, 50, {1, 2}},
        {"1 is kept, 200 is not", "BEGIN\n1 200\nEND\n", 1, 50, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRead r = read(dir, "s.citi", file(c.tail));
        ASSERT_EQ(r.rc, 0);
        // two steps of 0.5 MHz from 0 Hz carried below 1 MHz
        ASSERT_EQ(r.data.measuredFrom, 2);
        ASSERT_EQ(r.data.pointCount, 5);
        EXPECT_DOUBLE_EQ(r.data.freq[2], 0.001);
        EXPECT_DOUBLE_EQ(r.data.freq[3], 0.0015);
        EXPECT_DOUBLE_EQ(r.data.freq[4], 0.002);
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(r.data.at(0, j).refZ, c.z1);
            EXPECT_EQ(r.data.at(1, j).refZ, c.z2);
        }
        std::vector<int> replaced;
        for (const SparamNotice& w : r.notices)
            if (w.code == SparamNotice::REF_REPLACED)
                replaced.push_back(w.a);
        EXPECT_EQ(replaced, c.replacedPorts);
    }
}

TEST(SparamData, RefusedFiles)
{
    orvtest::TempDir dir;
    const std::vector<double> f = {1e9, 2e9};
    auto all = rowMajor(2);
    const std::vector<std::pair<int, int>> three = {{0, 0}, {0, 1}, {1, 1}};
    struct Case {
        const char* name;
        const char* file;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"magnitude data", "m.citi", citi(2, f, reciprocal, all, "MAG")},
        {"decibel data", "d.citi", citi(2, f, reciprocal, all, "DB")},
        {"magnitude and angle", "ma.citi", citi(2, f, reciprocal, all, "MAGANGLE")},
        {"three blocks: not a square", "t.citi", citi(2, f, reciprocal, three)},
        {"not a frequency sweep", "v.citi", citi(2, f, reciprocal, all, "RI", "", "TIME")},
        {"no blocks", "n.citi", "CITIFILE A.01.00\nNAME X\nVAR FREQ MAG 2\nVAR_LIST_BEGIN\n1\n2\nVAR_LIST_END\n"},
        // (in a two-port file a falling frequency starts its noise data)
        {"descending frequencies", "desc.s3p", touchstone(3, {2e9, 1e9}, reciprocal)},
        {"one frequency twice", "twice.s2p", touchstone(2, {1e9, 1e9}, reciprocal)},
        {"negative frequency", "neg.s2p", touchstone(2, {-1e9, 1e9}, reciprocal)},
        {"not a number", "nan.s2p", "# Hz S RI R 50\n1e9 nan 0 0 0 0 0 0 0\n"},
        {"a value that does not read", "bad.s2p", "# Hz S RI R 50\n1e9 x 0 0 0 0 0 0 0\n"},
        {"admittance data", "y.s2p", touchstone(2, f, reciprocal, "# Hz Y RI R 50")},
        {"empty", "e.s2p", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRead r = read(dir, c.file, c.text);
        EXPECT_EQ(r.rc, 4003);
        EXPECT_EQ(r.data.portCount, 0);
    }
    SparamData d;
    std::vector<SparamNotice> notes;
    EXPECT_EQ(sparamRead(dir.Path() + "/missing.s2p", d, notes), 4003);
}

// A damaged CITIfile is refused with the reader's own cause: its line and what is wrong there.
TEST(SparamData, CitiRefusalsGiveTheReadersLine)
{
    orvtest::TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        const char* cause;  // the cause begins so
    };
    const std::string head = "CITIFILE A.01.00\nNAME X\nVAR FREQ MAG 2\nDATA S[1,1] RI\n";
    const std::vector<Case> cases = {
        {"a list that ends early", head + "VAR_LIST_BEGIN\n1e9\n", "the frequency list does not end"},
        {"a value that does not read", head + "VAR_LIST_BEGIN\n1e9\n2e9\nVAR_LIST_END\nBEGIN\n0.5,x\n0.5,0\nEND\n",
         "line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + "/d.citi";
        orvtest::WriteFile(path, c.text);
        SparamData d;
        std::vector<SparamNotice> notes;
        std::string cause;
        EXPECT_EQ(sparamRead(path, d, notes, &cause), 4003);
        EXPECT_EQ(cause.rfind(c.cause, 0), 0u) << cause;
        EXPECT_EQ(cause.find(path), std::string::npos) << cause;
    }
}

TEST(SparamData, TouchstoneOrderImpedanceAndReciprocity)
{
    orvtest::TempDir dir;
    const std::vector<double> f = {0, 1e9, 2e9};
    struct Case {
        const char* name;
        int n;
        std::string option;
        std::function<C(int, int, int)> s;
        double z;
        std::vector<SparamNotice> notices;
    };
    auto nearly = [](int i, int j, int k) { return reciprocal(i, j, k) + (i > j ? C(1e-4, 0) : C()); };
    auto apart = [](int i, int j, int k) { return reciprocal(i, j, k) + (i == 2 && j == 0 ? C(0, 0.1) : C()); };
    const std::vector<Case> cases = {
        {"two-port, 75 ohm", 2, "# Hz S RI R 75", reciprocal, 75, {}},
        {"two-port, lower triangle off by 1e-4", 2, "# Hz S RI R 50", nearly, 50, {}},
        {"three-port, S31 off by 0.1", 3, "# GHz S RI R 50", apart, 50,
         {{SparamNotice::NOT_RECIPROCAL, 1, 3, 0.1}}},
        {"zero reference", 2, "# Hz S RI R 0", reciprocal, 50,
         {{SparamNotice::REF_REPLACED, 1, 0, 0.0}, {SparamNotice::REF_REPLACED, 2, 0, 0.0}}},
        {"a reference above 200 ohm is kept", 2, "# Hz S RI R 300", reciprocal, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRead r = read(dir, "x.s" + std::to_string(c.n) + "p", touchstone(c.n, f, c.s, c.option));
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.data.portCount, c.n);
        const double unit = c.option.find("GHz") != std::string::npos ? 1.0 : 1e-9;
        EXPECT_DOUBLE_EQ(r.data.freq[1], 1e9 * unit);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j) {
                EXPECT_EQ(r.data.at(i, j).refZ, c.z);
                for (int k = 0; k < 3; ++k)  // the upper triangle serves both
                    EXPECT_EQ(at(r.data, i, j, k), c.s(std::min(i, j), std::max(i, j), k)) << i << j << k;
            }
        ASSERT_EQ(r.notices.size(), c.notices.size());
        for (size_t k = 0; k < c.notices.size(); ++k) {
            EXPECT_EQ(r.notices[k].code, c.notices[k].code);
            EXPECT_EQ(r.notices[k].a, c.notices[k].a);
            EXPECT_EQ(r.notices[k].b, c.notices[k].b);
            EXPECT_NEAR(r.notices[k].value, c.notices[k].value, 1e-12);
        }
    }
}

namespace {

// A two-port of chain matrix [[a, b], [c, d]] (reciprocal) between ports of references z1 and z2
// (power waves): entry (i, j).
C fromChain(int i, int j, C a, C b, C c, C d, double z1, double z2)
{
    const C den = a * z2 + b + c * z1 * z2 + d * z1;
    if (i != j)
        return 2.0 * std::sqrt(z1 * z2) / den;
    return i == 0 ? (a * z2 + b - c * z1 * z2 - d * z1) / den : (-a * z2 + b - c * z1 * z2 + d * z1) / den;
}

// A lossless line of impedance z and delay tau (ns) at f GHz between references z1, z2.
C line(int i, int j, double f, double z, double tau, double z1, double z2)
{
    const double t = 2.0 * M_PI * f * tau;
    return fromChain(i, j, std::cos(t), C(0.0, z * std::sin(t)), C(0.0, std::sin(t) / z), std::cos(t), z1, z2);
}

// A Touchstone 2 two-port whose ports have the references z1 and z2 ([Reference]), order 12_21.
std::string touchstone2(const std::vector<double>& freqs, std::function<C(int, int, int)> s, double z1, double z2)
{
    std::ostringstream o;
    o.precision(17);
    o << "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of Frequencies] "
      << freqs.size() << "\n[Reference] " << z1 << " " << z2 << "\n[Network Data]\n";
    for (size_t k = 0; k < freqs.size(); ++k) {
        o << freqs[k];
        for (auto [i, j] : rowMajor(2))
            o << " " << s(i, j, int(k)).real() << " " << s(i, j, int(k)).imag();
        o << "\n";
    }
    return o.str() + "[End]\n";
}

} // namespace

// The block works at 50 ohm, where the data of a network matched to 50 ohm hold one path per
// entry, unless the data reflect less in the file's own references (a network matched to them)
// or cannot be carried (an active port whose I - R S is singular). Each file is written from a
// chain matrix in its references; what the block holds is that chain matrix in the references it
// keeps, and its AC admittance at the points the network's own whatever the file's references.
TEST(SparamData, DataWorkInTheReferenceTheyAreMatchedTo)
{
    orvtest::TempDir dir;
    std::vector<double> f;
    for (int k = 0; k <= 20; ++k)
        f.push_back(1e9 * k);
    struct Case {
        const char* name;
        std::string file, text;
        std::function<C(int, int, double, double, double)> s;  // (i, j, f GHz, z1, z2)
        double kept1, kept2;                                    // the references the block works in
    };
    auto written = [&](std::function<C(int, int, double, double, double)> s, double z1, double z2) {
        return [=](int i, int j, int k) { return s(i, j, f[size_t(k)] * 1e-9, z1, z2); };
    };
    auto matched = [](int i, int j, double x, double z1, double z2) { return line(i, j, x, 50.0, 1.234, z1, z2); };
    auto line75 = [](int i, int j, double x, double z1, double z2) { return line(i, j, x, 75.0, 0.1, z1, z2); };
    auto series25 = [](int i, int j, double, double z1, double z2) { return fromChain(i, j, 1.0, 25.0, 0.0, 1.0, z1, z2); };
    auto option = [](double z) { return "# Hz S RI R " + std::to_string(int(z)); };
    std::vector<Case> cases = {
        {"a 50 ohm line written with R 75", "a.s2p", touchstone(2, f, written(matched, 75, 75), option(75)), matched, 50,
         50},
        {"a 50 ohm line written with R 25", "b.s2p", touchstone(2, f, written(matched, 25, 25), option(25)), matched, 50,
         50},
        {"a 50 ohm line with [Reference] 40 60", "c.s2p", touchstone2(f, written(matched, 40, 60), 40, 60), matched, 50, 50},
        {"a 50 ohm line in a CITIfile of 75 ohm ports", "d.citi",
         citi(2, f, written(matched, 75, 75), rowMajor(2), "RI", "BEGIN\n75\n75\nEND\n"), matched, 50, 50},
        {"a 75 ohm line written with R 75", "e.s2p", touchstone(2, f, written(line75, 75, 75), option(75)), line75, 75, 75},
        {"a 75 ohm line written with R 100", "f.s2p", touchstone(2, f, written(line75, 100, 100), option(100)), line75,
         100, 100},
        {"a series 25 ohm written with R 75", "g.s2p", touchstone(2, f, written(series25, 75, 75), option(75)), series25,
         75, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRead r = read(dir, c.file, c.text);
        ASSERT_EQ(r.rc, 0);
        for (const SparamNotice& w : r.notices)
            ADD_FAILURE() << w.text;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_EQ(r.data.at(i, j).refZ, i == 0 ? c.kept1 : c.kept2);
                for (size_t k = 0; k < f.size(); ++k)
                    EXPECT_LT(std::abs(at(r.data, i, j, int(k)) - c.s(i, j, f[k] * 1e-9, c.kept1, c.kept2)), 1e-12)
                        << i << j << " at " << f[k];
            }
        // Y = Z^-1/2 (I + S)^-1 (I - S) Z^-1/2 is the network's, in any reference
        for (double x : {3.0, 11.0}) {
            std::vector<C> Y, Y50;
            sparamAdmittanceAC(r.data, x, Y);
            SparamData fifty;
            fifty.portCount = 2;
            fifty.pointCount = 1;
            fifty.freq = {x};
            fifty.elements.resize(4);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    const C v = c.s(i, j, x, 50.0, 50.0);
                    fifty.at(i, j).points = {v.real(), v.imag()};
                }
            sparamAdmittanceAC(fifty, x, Y50);
            for (size_t e = 0; e < 4; ++e)
                EXPECT_LT(std::abs(Y[e] - Y50[e]), 1e-12) << e << " at " << x << " GHz";
        }
    }
    // An active port (S = -5 at 75 ohm, which 50 ohm would make infinite) stays as read.
    TRead r = read(dir, "h.s1p", touchstone(1, f, [](int, int, int) { return C(-5.0, 0.0); }, option(75)));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.data.at(0, 0).refZ, 75.0);
    EXPECT_EQ(at(r.data, 0, 0, 3), C(-5.0, 0.0));
}

namespace {

// One-port data on the grid, value s(f) at f GHz.
SparamData onePort(const std::vector<double>& f, std::function<C(double)> s)
{
    SparamData d;
    d.portCount = 1;
    d.pointCount = int(f.size());
    d.freq = f;
    d.elements.resize(1);
    for (double x : f) {
        d.elements[0].points.push_back(s(x).real());
        d.elements[0].points.push_back(s(x).imag());
    }
    return d;
}

std::vector<double> linearGrid(double a, double b, int n)
{
    std::vector<double> g;
    for (int k = 0; k < n; ++k)
        g.push_back(a + (b - a) * k / (n - 1));
    return g;
}

std::vector<double> geometricGrid(double a, double b, int n)
{
    std::vector<double> g;
    for (int k = 0; k < n; ++k)
        g.push_back(a * std::pow(b / a, double(k) / (n - 1)));
    return g;
}

// 0 Hz, then n - 1 points from a to b in a geometric progression.
std::vector<double> zeroAndGeometric(double a, double b, int n)
{
    std::vector<double> g = geometricGrid(a, b, n - 1);
    g.insert(g.begin(), 0.0);
    return g;
}

} // namespace

// The new points lie on the data's curve at the new frequencies, whatever the grids. The log mode
// gives data from 0 Hz (as all are once carried down to it) a geometric grid from their first
// frequency above 0 Hz, the 0 Hz point kept; before, its grid was linear for them.
TEST(SparamData, ResamplingFollowsTheFrequencies)
{
    auto line = [](double f) { return C(0.9 - 0.02 * f, 0.01 * f); };  // a spline keeps a line
    struct Case {
        const char* name;
        int mode;
        std::vector<double> grid;
        int points;       // after resampling
        bool linearOut;   // the new grid's kind
        int needed = 0;   // what sparamResample returns: the points a grid beyond the bound needs
    };
    const std::vector<Case> cases = {
        {"auto, even grid of 100 points", SPARAM_INTERP_AUTO, linearGrid(0.01, 20, 100), 400, true},
        {"auto, even grid of 2000 points: enough", SPARAM_INTERP_AUTO, linearGrid(0.01, 20, 2000), 2000, true},
        {"log mode on an even grid", SPARAM_INTERP_LOG, linearGrid(0.2, 20, 100), 400, false},
        {"auto on a geometric grid", SPARAM_INTERP_AUTO, geometricGrid(0.2, 20, 50), 400, false},
        {"log mode from 0 Hz: 0 Hz and a geometric grid", SPARAM_INTERP_LOG, linearGrid(0.0, 20, 100), 400, false},
        {"log mode from 0 Hz on a geometric grid", SPARAM_INTERP_LOG, zeroAndGeometric(0.01, 20, 100), 400, false},
        {"auto from 0 Hz, even grid", SPARAM_INTERP_AUTO, linearGrid(0.0, 20, 100), 400, true},
        {"no resampling", SPARAM_INTERP_NONE, linearGrid(0.2, 20, 100), 100, true},
        // 20 points per GHz up to 819.225 GHz: the bound itself
        {"auto, at the bound of points", SPARAM_INTERP_AUTO, linearGrid(0.0, 819.225, 200),
         SPARAM_MAX_RESAMPLED_POINTS, true},
        // a file up to 29.2 THz (a fuzzer's) took 29 s to resample onto 584000 points
        {"auto, beyond the bound: as read", SPARAM_INTERP_AUTO, linearGrid(0.0, 29200, 200), 200, true, 584000},
        {"log mode, beyond the bound: as read", SPARAM_INTERP_LOG, geometricGrid(1, 820.025, 50), 50, false, 16400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = onePort(c.grid, line);
        ASSERT_EQ(sparamResample(d, c.mode), c.needed);
        ASSERT_EQ(d.pointCount, c.points);
        ASSERT_EQ(d.freq.size(), size_t(c.points));
        EXPECT_DOUBLE_EQ(d.freq.front(), c.grid.front());
        EXPECT_DOUBLE_EQ(d.freq.back(), c.grid.back());
        if (c.points > int(c.grid.size())) {
            const double r = d.freq[2] - d.freq[1], q = d.freq[2] / d.freq[1];
            if (c.grid.front() == 0.0 && !c.linearOut)
                EXPECT_DOUBLE_EQ(d.freq[1], c.grid[1]);  // geometric from the first above 0 Hz
            if (c.linearOut)
                EXPECT_NEAR(d.freq[c.points / 2 + 1] - d.freq[c.points / 2], r, 1e-9);
            else
                EXPECT_NEAR(d.freq[c.points / 2 + 1] / d.freq[c.points / 2], q, 1e-9);
        }
        for (int k = 0; k < d.pointCount; ++k) {
            ASSERT_TRUE(std::isfinite(d.re(0, 0, k)));
            EXPECT_NEAR(d.re(0, 0, k), line(d.freq[size_t(k)]).real(), 1e-9) << d.freq[size_t(k)];
            EXPECT_NEAR(d.im(0, 0, k), line(d.freq[size_t(k)]).imag(), 1e-9) << d.freq[size_t(k)];
        }
    }
    // a curve: the spline between the points, close to it (the end slopes are the end
    // intervals' own)
    auto curve = [](double f) { return std::exp(C(-0.05 * f, -0.3 * f)); };
    SparamData d = onePort(geometricGrid(0.1, 20, 150), curve);
    sparamResample(d, SPARAM_INTERP_AUTO);
    ASSERT_EQ(d.pointCount, 400);
    for (int k = 0; k < d.pointCount; ++k)
        EXPECT_LT(std::abs(at(d, 0, 0, k) - curve(d.freq[size_t(k)])), 2e-3) << d.freq[size_t(k)];
    // an irregular grid stays as read in the automatic mode
    std::vector<double> irregular = linearGrid(0.01, 10, 30);  // then steps three times as long
    for (double x : linearGrid(11, 20, 10))
        irregular.push_back(x);
    SparamData ir = onePort(irregular, line);
    sparamResample(ir, SPARAM_INTERP_AUTO);
    EXPECT_EQ(ir.freq, irregular);
}

// The points of all entries together are bounded too: a 167-port file of two points (a fuzzer's)
// took 124 s and 2.1 GB to resample onto 1300 points for each of its 27889 entries.
TEST(SparamData, ResampledPointsOfAllEntriesAreBounded)
{
    struct Case {
        int ports;
        double top;  // GHz
        int points;  // after resampling
        int needed;  // what sparamResample returns
    };
    const Case cases[] = {{1, 819.225, 16384, 0}, {2, 819.225, 16384, 0}, {4, 204.825, 4096, 0},
                          {4, 205.025, 50, 4100},  {8, 51.225, 1024, 0},    {8, 51.275, 50, 1025},
                          {167, 65, 50, 1300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ports) + " ports to " + std::to_string(c.top) + " GHz");
        SparamData d = onePort(linearGrid(0.0, c.top, 50), [](double f) { return C(0.5, -0.001 * f); });
        d.portCount = c.ports;
        d.elements.assign(size_t(c.ports) * size_t(c.ports), d.elements[0]);
        EXPECT_EQ(sparamResample(d, SPARAM_INTERP_AUTO), c.needed);
        EXPECT_EQ(d.pointCount, c.points);
        EXPECT_EQ(d.elements.back().points.size(), 2 * size_t(c.points));
    }
}

TEST(SparamData, ResamplingModesAndItsDebugFile)
{
    // a setting that is not wholly 0, 1 or 2 resamples nothing and is named in a warning
    struct Case {
        const char* text;
        int mode;
        bool warned;
    };
    const Case cases[] = {{nullptr, 0, false}, {"1", 1, false}, {"2", 2, false}, {" 2 ", 2, false},
                          {"3", 0, true},      {"0", 0, false}, {"-1", 0, true}, {"x", 0, true},
                          {"2abc", 0, true},   {"", 0, true},   {"1.5", 0, true}};
    for (const Case& c : cases) {
        std::string warning;
        EXPECT_EQ(sparamInterpMode(c.text, &warning), c.mode) << (c.text ? c.text : "absent");
        EXPECT_EQ(warning.empty(), !c.warned) << warning;
        if (c.warned)
            EXPECT_EQ(warning.find(std::string("NG_SPARAM_INTERP \"") + c.text + "\""), 0u) << warning;
    }
    // the debug element: a whole number, negative counting as 0
    struct Element {
        const char* text;
        int element;
        bool warned;
    };
    for (const Element& c : {Element{nullptr, -1, false}, Element{"3", 3, false}, Element{"-2", 0, false},
                             Element{"3x", 0, true}, Element{"", 0, true}}) {
        std::string warning;
        EXPECT_EQ(sparamDebugElement(c.text, &warning), c.element) << (c.text ? c.text : "absent");
        EXPECT_EQ(warning.empty(), !c.warned) << warning;
    }

    orvtest::TempDir dir;
    SparamData d = onePort(linearGrid(0.01, 20, 100), [](double f) { return C(0.5, -0.01 * f); });
    const std::string file = dir.Path() + "/interp.dat";
    sparamResample(d, SPARAM_INTERP_AUTO, 0, file.c_str());
    std::istringstream text(orvtest::ReadFile(file));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "Frequency \t S11_re   \t\t S11_im");
    int rows = 0;
    double fHz = 0, re = 0, im = 0;
    while (text >> fHz >> re >> im)
        ++rows;
    EXPECT_EQ(rows, 400);
    EXPECT_NEAR(fHz, 20e9, 1e3);
    EXPECT_NEAR(im, -0.2, 1e-6);
}

TEST(SparamData, ValuesBetweenAndBeyondThePoints)
{
    SparamData d = onePort({1.0, 2.0, 4.0}, [](double f) { return C(f, 10.0 * f); });
    struct Case {
        double f;
        C expected;
    };
    // below the first point: from the value carried to 0 Hz (0 for this line through the origin)
    const Case cases[] = {{0.0, {0.0, 0.0}},  {0.5, {0.5, 5.0}},   {1.0, {1.0, 10.0}},
                          {1.5, {1.5, 15.0}}, {3.0, {3.0, 30.0}},  {4.0, {4.0, 40.0}},
                          {9.0, {4.0, 40.0}}};
    for (const Case& c : cases) {
        double re = 0, im = 0;
        sparamValueAt(d, 0, 0, c.f, re, im);
        EXPECT_NEAR(re, c.expected.real(), 1e-12) << c.f;
        EXPECT_NEAR(im, c.expected.imag(), 1e-12) << c.f;
    }
}

// A matched line (S21 = a e^{-j 2 pi f delay}) read from Touchstone: the bulk delay is the
// line's (half of it from each port), values at the points are the data's, and between points (81 degrees apart for 2.25 ns
// every 100 MHz) the line keeps its magnitude and phase; linear real and imaginary parts shrank
// |S21| by 24 % at mid-interval. An element whose phase rises (no causal delay) keeps the linear
// rule.
TEST(SparamData, BulkDelayKeepsADelayedResponseBetweenPoints)
{
    orvtest::TempDir dir;
    struct Case {
        const char* name;
        double delay, step, loss;  // ns, GHz; loss in dB / GHz on S21
        double fitted;            // bulk delay found, ns
    };
    const Case cases[] = {
        {"2.25 ns every 100 MHz", 2.25, 0.1, 0.0, 2.25},
        {"2.25 ns every 20 MHz", 2.25, 0.02, 0.0, 2.25},
        {"0.4 ns every 1 GHz, lossy", 0.4, 1.0, 0.1, 0.4},
        {"advance of 1 ns", -1.0, 0.1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s21 = [&](double fGHz) {
            return 0.996 * std::pow(10.0, -c.loss * fGHz / 20) * std::polar(1.0, -2 * M_PI * fGHz * c.delay);
        };
        std::vector<double> grid;
        for (int k = 0; k * c.step <= 20 + 1e-9; ++k)
            grid.push_back(k * c.step * 1e9);
        TRead r = read(dir, "line.s2p", touchstone(2, grid, [&](int i, int j, int k) {
                           return i == j ? C(0, 0) : s21(grid[size_t(k)] * 1e-9);
                       }));
        ASSERT_EQ(r.rc, 0);
        // The ports share the line's delay (S11 = 0 leaves the split open: half each).
        EXPECT_NEAR(r.data.at(0, 1).delay, c.fitted, 1e-6);
        EXPECT_EQ(r.data.at(1, 0).delay, r.data.at(0, 1).delay);
        EXPECT_NEAR(r.data.at(0, 0).delay, r.data.at(0, 1).delay, 1e-6);
        EXPECT_NEAR(r.data.at(1, 1).delay, r.data.at(0, 1).delay, 1e-6);
        double worst = 0;
        for (size_t k = 0; k + 1 < grid.size(); ++k) {
            for (double w : {0.0, 0.25, 0.5}) {
                const double f = (grid[k] + w * (grid[k + 1] - grid[k])) * 1e-9;
                double re = 0, im = 0;
                sparamValueAt(r.data, 0, 1, f, re, im);
                if (w == 0.0) {
                    EXPECT_NEAR(re, r.data.re(0, 1, int(k)), 1e-12);
                    EXPECT_NEAR(im, r.data.im(0, 1, int(k)), 1e-12);
                }
                worst = std::max(worst, std::abs(C(re, im) - s21(f)));
            }
        }
        // (data on a grid from 0 Hz interpolate band-limited: the lossy line's response, spread
        // over more than its 1 ns window, comes back within 3e-3)
        if (c.fitted > 0)
            EXPECT_LT(worst, c.loss > 0 ? 3e-3 : 1e-9);
        else
            EXPECT_GT(worst, 1e-3);  // linear chords of a turning phase
    }
}

// Between two points each entry is interpolated in the frame (delay) of least curvature of the
// four points about them, not in its ports' a_i + a_j: scikit-rf's E5071B 4-port, whose S11 turns
// at 0.85 ns near 3.5 GHz where the ports give it 1.99 ns, between its 40 MHz points against
// scipy's cubic spline through them (CubicSpline, not-a-knot, on the real and imaginary parts);
// and a matched line of 2.25 ns on 201 points from 10 MHz to 20 GHz (log-spaced, its phase
// unwrapped short of its delay) against the line below 9 GHz, where its steps turn it by less than
// half a turn from the delay fitted (0.736 ns). Before: S11 0.0102 off at 3.52 GHz, S22 0.0037 at
// 3.72 GHz, the line up to 0.97 off from 0.36 GHz on.
TEST(SparamData, EntriesBetweenThePointsFollowTheirOwnPhase)
{
    SparamData board;
    std::vector<SparamNotice> notes;
    ASSERT_EQ(sparamRead(std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/sprm/data/agilent_e5071b.s4p", board,
                         notes),
              0);
    const struct {
        int i, j;
        double f;
        C spline;
    } splines[] = {{0, 0, 3.52, {-0.5166552585, -0.6696469161}}, {1, 1, 3.72, {-0.6174331946, -0.6548207423}}};
    for (const auto& c : splines) {
        double re = 0, im = 0;
        sparamValueAt(board, c.i, c.j, c.f, re, im);
        EXPECT_LT(std::abs(C(re, im) - c.spline), 2e-3) << "S" << c.i + 1 << c.j + 1 << " at " << c.f << " GHz";
    }

    SparamData line;
    line.portCount = 2;
    line.elements.resize(4);
    for (int k = 0; k < 201; ++k) {
        const double f = 0.01 * std::pow(2000.0, k / 200.0);
        line.freq.push_back(f);
        for (int e = 0; e < 4; ++e) {
            const C v = e == 0 || e == 3 ? C() : std::polar(1.0, -2 * M_PI * f * 2.25);
            line.elements[size_t(e)].points.push_back(v.real());
            line.elements[size_t(e)].points.push_back(v.imag());
        }
    }
    line.pointCount = 201;
    sparamExtendToDc(line);
    sparamBulkDelays(line);
    double worst = 0.0;
    for (int k = line.measuredFrom; line.freq[size_t(k) + 1] < 9.0; ++k)
        for (double w : {0.25, 0.5, 0.75}) {
            const double f = line.freq[size_t(k)] + w * (line.freq[size_t(k) + 1] - line.freq[size_t(k)]);
            double re = 0, im = 0;
            sparamValueAt(line, 0, 1, f, re, im);
            worst = std::max(worst, std::abs(C(re, im) - std::polar(1.0, -2 * M_PI * f * 2.25)));
        }
    EXPECT_LT(worst, 1e-6);
}

// The window of the data's step must hold the responses: a line of 9 ns every 100 MHz (window
// 10 ns), whose response reaches the window's last quarter where a wrapped tail would lie, or a
// slow resonance does not fit and gives one notice naming the element and the step; lines that
// fit (6 ns of 10 included), a 75 ohm line whose echoes die out, two paths, data without their
// 0 Hz point, matched data and tiny elements give none.
TEST(SparamData, CoarseStepForTheResponseGivesANotice)
{
    orvtest::TempDir dir;
    struct Case {
        const char* name;
        double step;  // GHz
        std::function<C(int, int, double)> s;
        bool notice;
        bool reflects = false;  // the case gives S11 and S22 (else a small steady 0.01)
    };
    auto line = [](double delay, double a) {
        return [=](int i, int j, double f) { return i == j ? C(0, 0) : a * std::polar(1.0, -2 * M_PI * f * delay); };
    };
    // One pole at 0.05 GHz: a response of some 3 ns decay time, against windows of 10 and 50 ns.
    auto slow = [](int, int, double f) { return C(0.5, 0) / C(1.0, f / 0.05); };
    const std::vector<Case> cases = {
        {"2.25 ns every 100 MHz", 0.1, line(2.25, 0.996), false},
        {"6 ns every 100 MHz", 0.1, line(6.0, 0.996), false},
        {"9 ns every 100 MHz", 0.1, line(9.0, 0.996), true},
        {"9 ns every 20 MHz", 0.02, line(9.0, 0.996), false},
        {"two paths of 2.25 and 4.25 ns", 0.1,
         [](int i, int j, double f) {
             return i == j ? C(0, 0) : 0.6 * std::polar(1.0, -2 * M_PI * f * 2.25) + 0.3 * std::polar(1.0, -2 * M_PI * f * 4.25);
         }, false},
        {"a 75 ohm line of 2.25 ns", 0.1,
         [](int i, int j, double f) {
             const C e = std::polar(1.0, -2 * M_PI * f * 2.25);
             return i == j ? 0.2 * (1.0 - e * e) / (1.0 - 0.04 * e * e) : 0.96 * e / (1.0 - 0.04 * e * e);
         }, false, true},
        {"matched, nothing through", 0.1, [](int, int, double) { return C(0, 0); }, false},
        {"9 ns at 1e-6", 0.1, line(9.0, 1e-6), false},
        {"slow pole every 100 MHz", 0.1, slow, true},
        {"slow pole every 10 MHz", 0.01, slow, false},
    };
    for (const Case& c : cases)
        for (int from : {0, 1}) {  // the 0 Hz row and without it
        SCOPED_TRACE(c.name + std::string(from ? ", from the first step" : ""));
        std::vector<double> grid;
        for (int k = from; k * c.step <= 20 + 1e-9; ++k)
            grid.push_back(k * c.step * 1e9);
        TRead r = read(dir, "n.s2p", touchstone(2, grid, [&](int i, int j, int k) {
                           // S11 small and steady so that the through element decides
                           return i == j && !c.reflects ? C(0.01, 0) : c.s(i, j, grid[size_t(k)] * 1e-9);
                       }));
        ASSERT_EQ(r.rc, 0);
        int notices = 0;
        for (const SparamNotice& n : r.notices)
            if (n.code == SparamNotice::WINDOW_SHORT) {
                ++notices;
                EXPECT_EQ(n.a, 1);
                EXPECT_EQ(n.b, 2);
                EXPECT_NEAR(n.value, c.step, 1e-9);
            }
        EXPECT_EQ(notices, c.notice ? 1 : 0) << (r.notices.empty() ? std::string() : r.notices.back().text);
        }
}
