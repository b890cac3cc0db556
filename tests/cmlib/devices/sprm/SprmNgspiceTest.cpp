// S-parameter blocks in the real simulator: decks run by the stand-alone program with the library
// named in a ".spiceinit" (inputs written by scikit-rf, scikit-rf's own files, CITIfiles), short
// cards expanded by orv_expand, one session running several circuits, and the block embedded
// through the SPICE stage.

#include <gtest/gtest.h>

#include "cmlib/AmiHost.h"
#include "common/TempDir.h"
#include "wfm/raw/TRawReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::complex<double> C;
using cmhost::kNgspice;

const std::string kSkrfData = "/usr/lib/python3/dist-packages/skrf/";

bool haveSkrf() { return std::system("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") == 0; }

struct TWave {
    std::vector<double> t;
    std::map<std::string, std::vector<double>> v;
    double at(const std::string& name, double x) const
    {
        const std::vector<double>& y = v.at(name);
        auto it = std::lower_bound(t.begin(), t.end(), x);
        if (it == t.begin())
            return y.front();
        if (it == t.end())
            return y.back();
        const size_t b = size_t(it - t.begin());
        return y[b - 1] + (y[b] - y[b - 1]) * (x - t[b - 1]) / (t[b] - t[b - 1]);
    }
    // The first time name rises through level (linear between points); -1 when it does not.
    double crossing(const std::string& name, double level) const
    {
        const std::vector<double>& y = v.at(name);
        for (size_t k = 1; k < t.size(); ++k)
            if (y[k - 1] < level && y[k] >= level)
                return t[k - 1] + (t[k] - t[k - 1]) * (level - y[k - 1]) / (y[k] - y[k - 1]);
        return -1.0;
    }
};

TWave readRaw(const std::string& raw)
{
    TWave w;
    ORV::TRawReader reader(nullptr);
    if (!reader.Read(raw))
        return w;
    w.t.assign(reader.XData(), reader.XData() + reader.PointCount());
    const auto& names = reader.ColumnNames();
    for (size_t c = 0; c < names.size(); ++c)
        w.v[names[c]].assign(reader.Data(int(c)), reader.Data(int(c)) + reader.PointCount());
    return w;
}

// The values of the "print ... >> results.txt" lines of a run, by name in order: "name = re" or
// "name = re,im" (the program's own output interleaves its standard output and error).
std::map<std::string, std::vector<C>> printed(const std::string& file)
{
    std::map<std::string, std::vector<C>> values;
    std::istringstream lines(orvtest::ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            continue;
        std::string rest = line.substr(eq + 3);
        std::replace(rest.begin(), rest.end(), ',', ' ');
        std::istringstream words(rest);
        double re = 0, im = 0;
        words >> re;
        if (!(words >> im))
            im = 0;
        values[line.substr(0, eq)].push_back({re, im});
    }
    return values;
}

class TSprmDeck : public cmhost::TStandAlone {
protected:
    // The programs a test starts (the simulator, scikit-rf's scripts) keep what they write in the
    // test's own folder, with one thread each: tests that run at once share no home, file or
    // folder, and a loaded machine's thread limit stays out of reach.
    const std::vector<std::string> kOwn = {"HOME", "OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"};
    std::vector<std::pair<bool, std::string>> saved;
    void TearDown() override
    {
        for (size_t k = 0; k < saved.size(); ++k)
            saved[k].first ? setenv(kOwn[k].c_str(), saved[k].second.c_str(), 1) : unsetenv(kOwn[k].c_str());
        cmhost::TStandAlone::TearDown();
    }
    void SetUp() override
    {
        cmhost::TStandAlone::SetUp();
        if (IsSkipped())
            return;
        for (const std::string& name : kOwn) {
            const char* v = std::getenv(name.c_str());
            saved.push_back({v != nullptr, v ? v : ""});
        }
        setenv("HOME", tmp.Path().c_str(), 1);
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        setenv("OMP_NUM_THREADS", "1", 1);
        if (!haveSkrf())
            GTEST_SKIP() << "scikit-rf not installed";
        cmhost::TRun r = cmhost::runProgram(
            {"/usr/bin/python3", std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/sprm/make_sparam_inputs.py",
             tmp.Path()});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    // Batch run of the deck in the folder; with wave, the raw file of the run is read into it.
    cmhost::TRun run(const std::string& text, TWave* wave = nullptr)
    {
        const std::string file = tmp.Write("deck.cir", text);
        const std::string raw = dir + "out.raw";
        std::remove(raw.c_str());
        std::remove(results().c_str());
        std::vector<std::string> args{kNgspice, "-b"};
        if (wave)
            args.insert(args.end(), {"-r", raw});
        args.push_back(file);
        cmhost::TRun r = cmhost::runProgram(args, "", tmp.Path());
        if (wave)
            *wave = readRaw(raw);
        return r;
    }
    // Where the decks' "print ... >> results.txt" lines write.
    std::string results() const { return dir + "results.txt"; }
    // Ran to its end (a deck whose analyses are all in a control block ends with status 1).
    static bool ranThrough(const cmhost::TRun& r)
    {
        return (r.status == 0 || r.status == 1) && r.output.find("aborted") == std::string::npos;
    }
    // A copy of a file under a lower-case name in the folder (the simulator lower-cases decks).
    std::string copy(const std::string& from, const std::string& name)
    {
        tmp.Write(name, orvtest::ReadFile(from));
        return dir + name;
    }
};

// Port 1 driven by src through 50 ohm, port 2 loaded with 50 ohm, reference grounded.
std::string twoPortDeck(const std::string& file, const std::string& source, const std::string& extra,
                        const std::string& analysis)
{
    return "two-port\nv1 s 0 " + source + "\nrs s p1 50\na1 p1 0 p2 0 p1 p2 0 0 sm\n.model sm sprm2(file=\"" +
           file + "\")\nrl p2 0 50\n" + extra + analysis + "\n.end\n";
}

const char* const kStep = "dc 0 pwl(0 0 100p 0 150p 1)";

} // namespace

TEST_F(TSprmDeck, OperatingPointsAreExact)
{
    struct Case {
        const char* name;
        std::string file;
        double v1, v2;
    };
    const std::vector<Case> cases = {
        {"series 25 ohm", "r25.s2p", 0.6, 0.4},
        {"matched, S = 0", "match.s2p", 0.5, 0.0},
        // through node: no admittance matrix at DC (I + S0 singular); a near-short between the
        // ports, nothing to ground
        {"shunt capacitor", "shuntc.s2p", 0.5, 0.5},
        // port 1 shorted (S11 = -1), port 2 matched
        {"short at port 1", "short.s2p", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmhost::TRun r = run(twoPortDeck(c.file, "dc 1", "",
                                         ".control\nset numdgt=15\nop\nprint v(p1) v(p2) >> results.txt\n.endc"));
        EXPECT_TRUE(ranThrough(r)) << r.output;
        auto v = printed(results());
        ASSERT_EQ(v["v(p1)"].size(), 1u) << r.output;
        // a through node is a near-short between the ports: 1e-7 of the network is given up
        const double tol = c.v1 == c.v2 ? 1e-6 : 1e-12;
        EXPECT_NEAR(v["v(p1)"][0].real(), c.v1, tol);
        EXPECT_NEAR(v["v(p2)"][0].real(), c.v2, tol);
        EXPECT_EQ(r.output.find("[W"), std::string::npos) << r.output;
    }
    // the transient settles on the same values
    TWave w;
    cmhost::TRun r = run(twoPortDeck("r25.s2p", kStep, "", ".tran 5p 5n"), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(w.t.empty()) << r.output;
    for (double t : {3e-9, 4e-9, 5e-9}) {
        EXPECT_NEAR(w.at("v(p1)", t), 0.6, 1e-5) << t;
        EXPECT_NEAR(w.at("v(p2)", t), 0.4, 1e-5) << t;
    }
}

TEST_F(TSprmDeck, IdealDelayAgainstALosslessLine)
{
    TWave w;
    const std::string line = "v2 s2 0 " + std::string(kStep) + "\nrs2 s2 q1 50\nt1 q1 0 q2 0 z0=50 td=1n\nrl2 q2 0 50\n";
    cmhost::TRun r = run(twoPortDeck("delay.s2p", kStep, line, ".tran 5p 3n"), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(w.t.empty()) << r.output;
    const double line25 = w.crossing("v(q2)", 0.25), block25 = w.crossing("v(p2)", 0.25);
    EXPECT_NEAR(line25, 1.125e-9, 1e-13);
    EXPECT_NEAR(block25, line25, 2e-12);  // one time step would be 25 ps
    double before = 0.0, reflected = 0.0;
    for (size_t k = 0; k < w.t.size(); ++k) {
        if (w.t[k] < 1.05e-9)
            before = std::max(before, std::fabs(w.v["v(p2)"][k]));
        reflected = std::max(reflected, std::fabs(w.v["v(p1)"][k] - w.v["v(q1)"][k]));
    }
    EXPECT_LT(before, 0.01);     // the window's ripple ahead of the edge
    EXPECT_LT(reflected, 1e-6);  // S11 = 0: the near end is the line's
    EXPECT_NEAR(w.at("v(p2)", 3e-9), 0.5, 0.01);
}

// A matched line of 2.25 ns with |S21| = 0.996 given every 100 MHz (its phase turns 81 degrees
// between points) and every 20 MHz, a 3 ns pulse of 1 V through 50 ohm into 50 ohm: the top
// stays within 0.5 % of 0.498 V, nothing above 2 mV follows the pulse up to 30 ns, both steps
// agree within 1 mV and follow numpy's inverse FFT of the line (make_sparam_inputs.py). Data
// interpolated linearly in real and imaginary parts gave a top of 0.420 V and a plateau of
// 36 mV from 8.3 to 11.5 ns. The same line of 6 ns at 100 MHz fits the data's window of 10 ns
// and comes out the same, 3.75 ns later, without a warning; one of 9 ns reaches the window's last
// quarter, where a tail from beyond it would lie: one warning names the file and the step.
TEST_F(TSprmDeck, DelayedLineOnCoarseData)
{
    std::vector<double> refT, refV;
    {
        std::istringstream lines(orvtest::ReadFile(dir + "line_ref.txt"));
        double t = 0, v = 0;
        while (lines >> t >> v) {
            refT.push_back(t);
            refV.push_back(v);
        }
    }
    ASSERT_EQ(refT.size(), 6001u);
    const char* const pulse = "pulse(0 1 0.5n 50p 50p 2.95n 100n)";
    std::map<std::string, TWave> waves;
    for (const char* file : {"line100.s2p", "line20.s2p"}) {
        SCOPED_TRACE(file);
        TWave& w = waves[file];
        cmhost::TRun r = run(twoPortDeck(file, pulse, "", ".tran 5p 30n"), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        EXPECT_EQ(r.output.find("[W"), std::string::npos) << r.output;
        double topLow = 1, topHigh = 0, after = 0, off = 0, rise = -1, refRise = -1;
        for (size_t k = 0; k < refT.size(); ++k) {
            const double t = refT[k], v = w.at("v(p2)", t);
            if (t >= 3.0e-9 && t <= 5.5e-9) {
                topLow = std::min(topLow, v);
                topHigh = std::max(topHigh, v);
            }
            if (t >= 6.0e-9)
                after = std::max(after, std::fabs(v));
            // away from the edges (the block's grid is 25 ps)
            if (std::fabs(t - 2.775e-9) > 0.15e-9 && std::fabs(t - 5.775e-9) > 0.15e-9)
                off = std::max(off, std::fabs(v - refV[k]));
            if (k > 0 && refRise < 0 && refV[k - 1] < 0.249 && refV[k] >= 0.249)
                refRise = refT[k - 1] + 5e-12 * (0.249 - refV[k - 1]) / (refV[k] - refV[k - 1]);
        }
        rise = w.crossing("v(p2)", 0.249);
        EXPECT_NEAR(topLow, 0.498, 0.005 * 0.498);
        EXPECT_NEAR(topHigh, 0.498, 0.005 * 0.498);
        EXPECT_LT(after, 2e-3);
        EXPECT_LT(off, 2e-3);
        EXPECT_NEAR(rise, refRise, 5e-12);
        std::printf("%s: top %.5f .. %.5f V (numpy 0.49800), after the pulse up to %.3g mV, off numpy's "
                    "by up to %.3g mV away from the edges, half height at %.2f ps (numpy %.2f ps)\n",
                    file, topLow, topHigh, after * 1e3, off * 1e3, rise * 1e12, refRise * 1e12);
    }
    double apart = 0;
    for (double t : refT)
        apart = std::max(apart, std::fabs(waves["line100.s2p"].at("v(p2)", t) - waves["line20.s2p"].at("v(p2)", t)));
    EXPECT_LT(apart, 1e-3);
    std::printf("100 MHz and 20 MHz steps apart by up to %.3g mV\n", apart * 1e3);

    TWave six;
    cmhost::TRun r6 = run(twoPortDeck("line6.s2p", pulse, "", ".tran 5p 30n"), &six);
    EXPECT_EQ(r6.status, 0) << r6.output;
    ASSERT_FALSE(six.t.empty()) << r6.output;
    EXPECT_EQ(r6.output.find("[W"), std::string::npos) << r6.output;
    double later = 0;
    for (double t : refT)
        if (t + 3.75e-9 <= 30e-9)
            later = std::max(later, std::fabs(six.at("v(p2)", t + 3.75e-9) - waves["line100.s2p"].at("v(p2)", t)));
    EXPECT_LT(later, 1e-3);
    std::printf("6 ns line: the 2.25 ns line's wave 3.75 ns later within %.3g mV\n", later * 1e3);

    TWave w;
    // Two blocks of the file: one warning.
    cmhost::TRun r = run(twoPortDeck("line9.s2p", pulse, "rq1 q1 0 50\nrq2 q2 0 50\na2 q1 0 q2 0 q1 q2 0 0 sm\n",
                                     ".tran 5p 2n"),
                         &w);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "[W4009] S-parameter file line9.s2p: S12 outlasts the 10 ns window of "
                                        "its 100 MHz step: energy up to 9.03 ns needs a step of 83.1 MHz or less.\n"),
              1)
        << r.output;
}

// Network data as instruments and tools write them, each against a reference in the same deck:
// ngspice's own T line (a 75 ohm line of 2.25 ns, an ideal delay of 3.33 ns off the block's 25 ps
// grid) or the closed form (two paths 0.6 e^(-jw 2.25 ns) + 0.3 e^(-jw 4.25 ns) on a 100 MHz grid:
// 0.45 V while both pass a 3 ns pulse, 0.15 V the second alone, nothing after), and a causal cable
// without its 0 Hz row against the same file with it. Before: two paths gave 0.4305 to 0.4317 V
// and 0.1311 to 0.1397 V with 8.3 mV after the pulse; the 75 ohm line's reflection 0.0714 V for
// 0.0960 V (25.7 mV off, and a false W4009); the 3.33 ns delay's edges 25.5 mV off; the cable
// without 0 Hz settled at 0.027 V for 0.498 V.
TEST_F(TSprmDeck, NetworkDataAsInstrumentsWriteThem)
{
    const char* const pulse = "pulse(0 1 0.5n 50p 50p 2.95n 100n)";
    auto line = [&](const std::string& params) {
        return "v2 s2 0 " + std::string(pulse) + "\nrs2 s2 q1 50\nt1 q1 0 q2 0 " + params + "\nrl2 q2 0 50\n";
    };
    // the largest difference between two nodes over the run, on a 5 ps grid
    auto apart = [](const TWave& w, const std::string& a, const std::string& b) {
        double worst = 0.0;
        for (double t = 0.0; t <= 30e-9; t += 5e-12)
            worst = std::max(worst, std::fabs(w.at(a, t) - w.at(b, t)));
        return worst;
    };
    auto range = [](const TWave& w, double from, double to, double& low, double& high) {
        low = 1e9;
        high = -1e9;
        for (double t = from; t <= to; t += 5e-12) {
            low = std::min(low, w.at("v(p2)", t));
            high = std::max(high, w.at("v(p2)", t));
        }
    };
    struct TLine {
        const char* file;
        std::string params;
    };
    for (const TLine& c : {TLine{"line75.s2p", "z0=75 td=2.25n"}, TLine{"delay333.s2p", "z0=50 td=3.33n"}}) {
        SCOPED_TRACE(c.file);
        TWave w;
        cmhost::TRun r = run(twoPortDeck(c.file, pulse, line(c.params), ".tran 5p 30n"), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        EXPECT_EQ(r.output.find("[W"), std::string::npos) << r.output;
        const double near = apart(w, "v(p1)", "v(q1)"), far = apart(w, "v(p2)", "v(q2)");
        EXPECT_LT(near, 2e-3);
        EXPECT_LT(far, 2e-3);
        std::printf("%s: ports 1 and 2 off ngspice's T line by up to %.3g and %.3g mV; port 1 at 5.5 ns %.5f V "
                    "(T line %.5f V)\n",
                    c.file, near * 1e3, far * 1e3, w.at("v(p1)", 5.5e-9), w.at("v(q1)", 5.5e-9));
    }
    struct TPaths {
        const char* file;
        double both, second;  // expected levels (V)
    };
    for (const TPaths& c : {TPaths{"twopath.s2p", 0.45, 0.15}, TPaths{"path2.s2p", 0.15, 0.15}}) {
        SCOPED_TRACE(c.file);
        TWave w;
        cmhost::TRun r = run(twoPortDeck(c.file, pulse, "", ".tran 5p 30n"), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        EXPECT_EQ(r.output.find("[W"), std::string::npos) << r.output;
        double low = 0, high = 0, low2 = 0, high2 = 0, lowAfter = 0, highAfter = 0;
        range(w, 4.9e-9, 5.6e-9, low, high);      // both paths (4.8 .. 5.75 ns)
        range(w, 5.9e-9, 7.6e-9, low2, high2);    // the second (to 7.75 ns)
        range(w, 7.95e-9, 30e-9, lowAfter, highAfter);
        EXPECT_NEAR(low, c.both, 0.01 * c.both);
        EXPECT_NEAR(high, c.both, 0.01 * c.both);
        EXPECT_NEAR(low2, c.second, 0.01 * c.second);
        EXPECT_NEAR(high2, c.second, 0.01 * c.second);
        EXPECT_LT(std::max(highAfter, -lowAfter), 1e-3);
        std::printf("%s: %.5f .. %.5f V while both pass, %.5f .. %.5f V the second, after it %.3g mV\n", c.file,
                    low, high, low2, high2, std::max(highAfter, -lowAfter) * 1e3);
    }
    // Steps: the files with their 0 Hz row settle on it (0.5 S21(0)); without it on the value the
    // block carries to 0 Hz. For the cable, magnitude and phase carried down from 100 and 200 MHz
    // give S11 0.0162 and S21 0.9942, as scikit-rf's extrapolate_to_dc does (a step settles within
    // 1e-5 of half its S21, 0.18 % below the file with its row): a matrix of gain 1.010 whose
    // reflections the block brings to 0.0058 so that it stays passive. The two paths without their 0
    // Hz row, carried down to S21 0.9483 (+5.4 % of the step), settle at 0.45 V from their late
    // window's estimate, warned.
    struct TStep {
        const char* file;
        double final, tolerance;
    };
    double skrfS11 = 0, skrfS21 = 0;
    std::istringstream(orvtest::ReadFile(dir + "cable_nodc_dc.txt")) >> skrfS11 >> skrfS21;
    EXPECT_NEAR(skrfS11, 0.0162, 1e-4);
    const TStep steps[] = {{"cable.s2p", 0.5 * 0.99601594, 1e-4}, {"twopath.s2p", 0.45, 1e-4},
                           {"cable_nodc.s2p", 0.5 * 0.99601594, 0.005}, {"cable_nodc.s2p", 0.5 * skrfS21, 1e-5},
                           {"twopath_nodc.s2p", 0.45, 1e-4}};
    for (const TStep& c : steps) {
        SCOPED_TRACE(c.file);
        TWave w;
        cmhost::TRun r = run(twoPortDeck(c.file, kStep, "", ".tran 5p 30n"), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        double low = 0, high = 0;
        range(w, 15e-9, 30e-9, low, high);
        if (std::string(c.file) == "twopath_nodc.s2p")
            EXPECT_EQ(cmhost::countOf(r.output, "a1: [W4012] S-parameter file twopath_nodc.s2p starts at 100 MHz: S12 at "
                                                "0 Hz is a guess that may leave a 1 V step an estimated 24.1 mV or more "
                                                "off (give the file its 0 Hz row): 0.9483 carried down, 0.9 from its "
                                                "late window (used).\n"),
                      1)
                << r.output;
        EXPECT_NEAR(low, c.final, c.tolerance * c.final);
        EXPECT_NEAR(high, c.final, c.tolerance * c.final);
        std::printf("%s: a 1 V step settles at %.5f .. %.5f V (expected %.5f V)\n", c.file, low, high,
                    c.final);
    }
}

// A 1 pF shunt written every 1 GHz and every 10 MHz up to 16 GHz (its |S21| still 0.37 there)
// against the capacitor in the same deck: AC between the points and half a step beyond the last
// within 2e-3 (S11 and S21), and a step's level from 0.5 ns after its edge within 0.5 mV over
// the whole run, before and after one window (1 and 100 ns). The grid form that read its window
// as positive time gave S21 1.1070 - 0.0704j at 0.5 GHz for the capacitor's 0.9939 - 0.0781j,
// was 0.3 off near the top on the 10 MHz grid, and its step sat 4 mV low for 100 ns. A 75 ohm
// line of 3.33 ns on a 100 MHz grid, whose echo at 9.99 ns aliases into the window's end, is
// warned naming the time and the step that would hold it.
TEST_F(TSprmDeck, BetweenThePointsAndAcrossTheWindow)
{
    const std::string capacitor = "v2 s2 0 dc 0 ac 1\nrs2 s2 q1 50\nc1 q1 0 1p\nrl2 q1 0 50\n";
    struct Grid {
        const char* file;
        double step;      // Hz
        int points;       // AC points between the data's
        double run;       // s
    };
    for (const Grid& g : {Grid{"c1p_1g.s2p", 1e9, 48, 3e-9}, Grid{"c1p_10m.s2p", 1e7, 300, 120e-9}}) {
        SCOPED_TRACE(g.file);
        std::vector<double> freqs;
        std::string control = ".control\nset numdgt=15\nforeach f";
        for (int k = 0; k < g.points; ++k) {
            // spread over the band, off the data's points
            const double at = g.points == 48 ? (k / 3) * g.step + g.step * (k % 3 == 0 ? 0.25 : k % 3 == 1 ? 0.5 : 0.8)
                                             : 1.234e6 + k * (16e9 - 5e6) / (g.points - 1);
            freqs.push_back(at);
        }
        freqs.push_back(16e9 + 0.5 * g.step);
        for (double f : freqs)
            control += " " + std::to_string(f);
        control += "\nac lin 1 $f $f\nprint v(p1) v(p2) v(q1) >> results.txt\nend\n.endc";
        cmhost::TRun a = run(twoPortDeck(g.file, "dc 0 ac 1", capacitor, control));
        EXPECT_TRUE(ranThrough(a)) << a.output;
        EXPECT_EQ(a.output.find("[W"), std::string::npos) << a.output;
        auto v = printed(results());
        ASSERT_EQ(v["v(p2)"].size(), freqs.size()) << a.output;
        double worst = 0.0;
        for (size_t k = 0; k < freqs.size(); ++k) {
            const C s21 = 2.0 * v["v(p2)"][k], s11 = 2.0 * v["v(p1)"][k] - 1.0;
            const C r21 = 2.0 * v["v(q1)"][k], r11 = r21 - 1.0;
            const double e = std::max(std::abs(s21 - r21), std::abs(s11 - r11));
            EXPECT_LT(e, 2e-3) << freqs[k] << " Hz: S21 " << s21 << " for " << r21;
            worst = std::max(worst, e);
        }
        TWave w;
        std::ostringstream tran;
        tran << ".tran " << (g.run > 10e-9 ? "100p " : "5p ") << g.run;
        const std::string stepped = "v2 s2 0 " + std::string(kStep) + "\nrs2 s2 q1 50\nc1 q1 0 1p\nrl2 q1 0 50\n";
        cmhost::TRun r = run(twoPortDeck(g.file, kStep, stepped, tran.str()), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        const double window = 1.0 / g.step;
        double before = 0.0, after = 0.0;
        for (size_t k = 0; k < w.t.size(); ++k)
            if (w.t[k] >= 0.65e-9)
                (w.t[k] < window ? before : after) =
                    std::max(w.t[k] < window ? before : after, std::fabs(w.v["v(p2)"][k] - w.v["v(q1)"][k]));
        EXPECT_LT(before, 0.5e-3);
        EXPECT_LT(after, 0.5e-3);
        std::printf("%s: AC at %zu points between the data's and beyond within %.3g of the capacitor; a step's "
                    "level within %.3g mV before %g ns and %.3g mV after\n",
                    g.file, freqs.size(), worst, before * 1e3, window * 1e9, after * 1e3);
    }
    TWave w;
    cmhost::TRun r = run(twoPortDeck("line75_333.s2p", kStep, "", ".tran 5p 1n"), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "[W4009] S-parameter file line75_333.s2p: S12 outlasts the 10 ns window of its "
                                        "100 MHz step: energy at -0.01 ns (an echo at 9.99 ns aliased, or data that "
                                        "are not causal) needs a step of 75.1 MHz or less.\n"),
              1)
        << r.output;
}

namespace {

// A grid of the elements' files (make_sparam_inputs.py elements).
struct TElementGrid {
    const char* name;
    double step, top;  // Hz
};

const TElementGrid kElementGrids[] = {{"1g", 1e9, 16e9}, {"100m", 1e8, 20e9}, {"10m", 1e7, 20e9}};

// A block's file beside the ngspice element it was written from (its card between nodes aN, fed
// from the source through 50 ohm, and bN), the times its edges arrive (s) and whether S11 is
// compared.
struct TBeside {
    std::string file, reference;
    std::vector<double> arrivals;
    bool reflects;
};

// How close a block came to its element: AC (the largest of S11 and S21), a step's levels before
// and after one window (and at port 2 alone before it).
struct TCloseness {
    double ac = 0.0, before = 0.0, after = 0.0, port2 = 0.0;
};

// The T line card of impedance z and delay td between aN and bN.
std::string tline(double z, double td)
{
    std::ostringstream o;
    o.precision(17);
    o << "t{n} a{n} 0 b{n} 0 z0=" << z << " td=" << td << "\n";
    return o.str();
}

// The files of make_sparam_inputs.py's mode (its arguments after the folder) in the folder.
void makeInputs(const std::string& folder, const std::vector<std::string>& mode)
{
    std::vector<std::string> args{"/usr/bin/python3",
                                  std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/sprm/make_sparam_inputs.py", folder};
    args.insert(args.end(), mode.begin(), mode.end());
    cmhost::TRun made = cmhost::runProgram(args, "", folder);
    ASSERT_EQ(made.status, 0) << made.output;
}

// Each block of rows (data on a grid of step to top, Hz) beside its element in one deck per
// analysis, run by run: AC at 999 points between and half a step beyond the data's and at the
// data's own (every tenth above 400), and a step's levels over 1.6 windows away from its edges
// (from ahead before each arrival to 0.65 ns after it, and the first 0.65 ns), before and after
// one window. The runs' outputs are added to output.
std::vector<TCloseness> besideNgspice(const std::vector<TBeside>& rows, double step, double top,
                                      std::function<cmhost::TRun(const std::string&, TWave*)> run, std::string& output,
                                      double ahead = 0.0)
{
    std::vector<TCloseness> out(rows.size());
    const double window = 1.0 / step;
    auto text = [&](const std::string& source, const std::string& analysis) {
        std::string t = "rows\nv1 s 0 " + source + "\n";
        for (size_t k = 0; k < rows.size(); ++k) {
            const TBeside& e = rows[k];
            std::string card = "rs{n} s p{n} 50\nx{n} p{n} 0 q{n} 0 p{n} q{n} 0 0 m{n}\n.model m{n} sprm2(file=\"" +
                               e.file + "\")\nrl{n} q{n} 0 50\n";
            card += e.reflects ? "rr{n} s a{n} 50\n" + e.reference + "rrl{n} b{n} 0 50\n" : e.reference;
            for (size_t at = card.find("{n}"); at != std::string::npos; at = card.find("{n}"))
                card.replace(at, 3, std::to_string(k));
            card.replace(card.find("x" + std::to_string(k) + " "), 1, "a");
            t += card;
        }
        return t + analysis + "\n.end\n";
    };
    const int K = int(std::round(top / step)), every = K > 400 ? 10 : 1;
    std::ostringstream between, at;
    between << ".ac lin 999 1.234e6 " << top + 0.5 * step;
    at << ".ac lin " << K / every << " " << every * step << " " << top;
    for (const std::string& analysis : {between.str(), at.str()}) {
        TWave w;
        cmhost::TRun r = run(text("dc 0 ac 1", analysis), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        output += r.output;
        if (w.t.empty()) {
            ADD_FAILURE() << r.output;
            return out;
        }
        auto value = [&](const std::string& node, size_t q) {
            return C(w.v.at("v(" + node + ")_REAL")[q], w.v.at("v(" + node + ")_IMAG")[q]);
        };
        for (size_t k = 0; k < rows.size(); ++k) {
            const std::string n = std::to_string(k);
            for (size_t q = 0; q < w.t.size(); ++q) {
                double e = std::abs(2.0 * value("q" + n, q) - 2.0 * value("b" + n, q));
                if (rows[k].reflects)
                    e = std::max(e, std::abs(2.0 * value("p" + n, q) - 2.0 * value("a" + n, q)));
                out[k].ac = std::max(out[k].ac, e);
            }
        }
    }
    TWave w;
    std::ostringstream tran;
    tran << ".tran " << (window < 20e-9 ? "5p " : "20p ") << std::max(3e-9, 1.6 * window);
    cmhost::TRun r = run(text(kStep, tran.str()), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    output += r.output;
    if (w.t.empty()) {
        ADD_FAILURE() << r.output;
        return out;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string n = std::to_string(k);
        for (size_t q = 0; q < w.t.size(); ++q) {
            const double t = w.t[q];
            bool edge = t < 0.65e-9;
            for (double arrival : rows[k].arrivals)
                edge = edge || (t > arrival - ahead && t < arrival + 0.65e-9);
            if (edge)
                continue;
            double e = std::fabs(w.v.at("v(q" + n + ")")[q] - w.v.at("v(b" + n + ")")[q]);
            if (t < window)
                out[k].port2 = std::max(out[k].port2, e);
            if (rows[k].reflects)
                e = std::max(e, std::fabs(w.v.at("v(p" + n + ")")[q] - w.v.at("v(a" + n + ")")[q]));
            double& level = t < window ? out[k].before : out[k].after;
            level = std::max(level, e);
        }
    }
    return out;
}

// The table of one grid of the elements' files in folder, those of the references named by refs
// ("" for 50 ohm, "_r75", ...): each element beside the ngspice element it was written from
// (besideNgspice), AC within 2e-3 (S11 and S21), a step's levels within 0.5 mV; no warning.
void elementsBesideNgspice(const std::string& folder, const TElementGrid& g, const std::string& refs,
                           std::function<cmhost::TRun(const std::string&, TWave*)> run)
{
    SCOPED_TRACE(std::string(g.name) + (refs.empty() ? " at 50 ohm" : " at" + refs));
    std::map<std::string, std::pair<double, double>> delays;  // on, off per grid (s)
    std::istringstream listing(orvtest::ReadFile(folder + "/elements.txt"));
    std::string name;
    double on = 0, off = 0;
    while (listing >> name >> on >> off)
        delays[name] = {on, off};
    ASSERT_EQ(delays.count(g.name), 1u);
    const double a = delays[g.name].first, b = delays[g.name].second;
    std::vector<double> echoes, echoesOff;
    for (int k = 0; k < 12; ++k) {
        echoes.push_back(k * a / 2);
        echoesOff.push_back(k * b / 2);
    }
    std::ostringstream paths;
    paths.precision(17);
    paths << "ta{n} s 0 pa{n} 0 z0=50 td=" << a << "\nrpa{n} pa{n} 0 50\ntb{n} s 0 pb{n} 0 z0=50 td=" << 2 * b
          << "\nrpb{n} pb{n} 0 50\nec{n} c{n} 0 pa{n} 0 0.3\neb{n} b{n} c{n} pb{n} 0 0.15\n";
    std::vector<TBeside> rows = {
        {"r25", "r{n} a{n} b{n} 25\n", {0.0}, true},
        {"c1p", "c{n} a{n} 0 1p\nrx{n} a{n} b{n} 1e-6\n", {0.0}, true},
        {"l1n", "l{n} a{n} b{n} 1n\n", {0.0}, true},
        {"mon", tline(50, a), {a}, true},
        {"moff", tline(50, b), {b}, true},
        {"z75on", tline(75, a / 2), echoes, true},
        {"z75off", tline(75, b / 2), echoesOff, true},
        {"paths", paths.str(), {a, 2 * b}, false},
    };
    std::vector<std::string> names;
    for (TBeside& e : rows) {
        names.push_back(e.file);
        e.file = "el_" + e.file + "_" + g.name + refs + ".s2p";
    }
    std::string output;
    const std::vector<TCloseness> close = besideNgspice(rows, g.step, g.top, run, output);
    EXPECT_EQ(output.find("[W"), std::string::npos) << output;
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_LT(close[k].ac, 2e-3);
        EXPECT_LT(close[k].before, 0.5e-3);
        EXPECT_LT(close[k].after, 0.5e-3);
        std::printf("%s%s, %s: AC within %.3g; a step's levels within %.3g mV before %g ns and %.3g mV after\n",
                    g.name, refs.c_str(), names[k].c_str(), close[k].ac, close[k].before * 1e3, 1e9 / g.step,
                    close[k].after * 1e3);
    }
}

} // namespace

// Elements written on grids of 1 GHz, 100 MHz and 10 MHz, at 50 ohm: a series 25 ohm, a shunt
// 1 pF, a series 1 nH (whose data do not fall to 0 at the band's top), matched and 75 ohm lines
// whose delays lie on and off the 1 / (2 fmax) samples, and two paths (T lines summed by
// controlled sources), each beside the ngspice element it was written from (elementsBesideNgspice).
TEST_F(TSprmDeck, ElementsOnThreeGrids)
{
    makeInputs(tmp.Path(), {"elements"});
    for (const TElementGrid& g : kElementGrids)
        elementsBesideNgspice(tmp.Path(), g, "", [&](const std::string& t, TWave* w) { return run(t, w); });
}

// The same elements written in the references of 25, 75 and 100 ohm and per port (40 and 60 ohm,
// Touchstone 2 [Reference]), as close to the ngspice elements as at 50 ohm. Before, the block
// convolved in the file's reference, where a port's reflections must cancel in the circuit around
// it against echoes whose delays between the samples each entry rounds in its own way: the matched
// line between the samples written with R 75 on the 100 MHz grid showed 12.1 mV at port 1 at twice
// its delay (ngspice's T line none), with R 25 23 mV, on the 10 MHz grid 79 mV; with R 25 and R 100
// its echoes outlasted the window (warned) and AC was 0.025 off; the two paths written with R 75
// were 0.016 off in AC and 4.0 mV in levels.
TEST_F(TSprmDeck, ElementsInOtherReferences)
{
    makeInputs(tmp.Path(), {"elements", "references"});
    for (const TElementGrid& g : kElementGrids)
        for (const char* refs : {"_r25", "_r75", "_r100", "_r40_60"})
            elementsBesideNgspice(tmp.Path(), g, refs, [&](const std::string& t, TWave* w) { return run(t, w); });
}

// Lossless lines of 1.234 ns every 100 MHz beside the T lines they were written from: a matched
// one written in 50 and 75 ohm, one of 100 ohm in 50, 75, and 40 and 60 ohm. AC within 2e-3, a
// step's levels within 0.5 mV (away from the edges: from 0.2 ns before an edge's start, where the
// data's 20 GHz band rings, to 0.5 ns after its end), at port 2 within 0.2 mV, and nothing warned
// (the responses' gain is brought within the data's interpolation without scaling their levels).
// Before, the 100 ohm line sat 0.72 mV low at port 2 from 4 to 6 ns (every weight scaled by
// 0.99946 in silence), in 40 and 60 ohm 0.59 mV, then (held within 1 between the points too) 0.454
// mV; the matched line in 75 ohm showed a spike of 12.4 mV at port 1 at twice its delay.
TEST_F(TSprmDeck, LosslessLinesKeepTheirLevels)
{
    makeInputs(tmp.Path(), {"lines"});
    std::vector<double> round;
    for (int k = 1; k < 14; ++k)
        round.push_back(k * 1.234e-9);
    const std::vector<TBeside> rows = {
        {"ln_m1234_r50.s2p", tline(50, 1.234e-9), {1.234e-9}, true},
        {"ln_m1234_r75.s2p", tline(50, 1.234e-9), {1.234e-9}, true},
        {"ln_z100_r50.s2p", tline(100, 1.234e-9), round, true},
        {"ln_z100_r75.s2p", tline(100, 1.234e-9), round, true},
        {"ln_z100_r40_60.s2p", tline(100, 1.234e-9), round, true},
    };
    std::string output;
    const std::vector<TCloseness> close =
        besideNgspice(rows, 1e8, 20e9, [&](const std::string& t, TWave* w) { return run(t, w); }, output, 0.1e-9);
    EXPECT_EQ(output.find("[W"), std::string::npos) << output;
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].file);
        EXPECT_LT(close[k].ac, 2e-3);
        EXPECT_LT(close[k].before, 0.5e-3);
        EXPECT_LT(close[k].after, 0.5e-3);
        EXPECT_LT(close[k].port2, 0.2e-3);
        std::printf("%s: AC within %.3g; a step's levels within %.3g mV before 10 ns (port 2 %.3g mV) and %.3g mV "
                    "after\n",
                    rows[k].file.c_str(), close[k].ac, close[k].before * 1e3, close[k].port2 * 1e3, close[k].after * 1e3);
    }
}

// Data on coarse grids, between and beyond their points: a 100 ohm line of 0.05 ns every 1 GHz to
// 20 GHz (its last point on a zero of S11) and to 16 GHz, AC within 2e-3 up to half a step beyond
// the last point and a step's levels within 0.5 mV of the T line; a 5 pF shunt (125 ps through the
// ports) every 1 GHz to 20 GHz, whose response has not died out where its window is split, warned
// once per run with the step that holds it, and every 800 MHz (within that step) within the same
// bounds of the capacitor, not warned. Before, the line's S11 was held at 0 beyond 20 GHz (0.059 off
// at 20.25 GHz) and the shunt's AC between the points was 4.8e-3 off and its level 1.8 mV, silently.
TEST_F(TSprmDeck, CoarseDataBetweenAndBeyondThePoints)
{
    makeInputs(tmp.Path(), {"coarse"});
    std::vector<double> round;  // the echoes down to 1e-5 of the step
    for (int k = 1; k < 6; ++k)
        round.push_back(k * 0.05e-9);
    const std::string shunt = "c{n} a{n} 0 5p\nrx{n} a{n} b{n} 1e-6\n";
    struct Deck {
        double step, top;
        std::vector<TBeside> rows;
        bool warned;  // the first row warned
    };
    const Deck decks[] = {
        {1e9, 20e9, {{"co_shunt5p_1g_20.s2p", shunt, {0.0}, true}, {"co_short_1g_20.s2p", tline(100, 0.05e-9), round, true}}, true},
        {1e9, 16e9, {{"co_short_1g_16.s2p", tline(100, 0.05e-9), round, true}}, false},
        {8e8, 20e9, {{"co_shunt5p_800m_20.s2p", shunt, {0.0}, true}}, false},
    };
    for (const Deck& d : decks) {
        std::string output;
        const std::vector<TCloseness> close =
            besideNgspice(d.rows, d.step, d.top, [&](const std::string& t, TWave* w) { return run(t, w); }, output);
        const std::string warning = "[W4009] S-parameter file " + d.rows[0].file +
                                    ": S11 outlasts the 1 ns window of its 1000 MHz step: its response still falls";
        size_t warnings = 0, found = 0;
        for (size_t at = output.find("[W"); at != std::string::npos; at = output.find("[W", at + 1))
            ++warnings;
        for (size_t at = output.find(warning); at != std::string::npos; at = output.find(warning, at + 1))
            ++found;
        EXPECT_EQ(warnings, d.warned ? 3u : 0u) << output;  // one for each of the three runs
        EXPECT_EQ(found, warnings) << output;
        for (size_t k = 0; k < d.rows.size(); ++k) {
            SCOPED_TRACE(d.rows[k].file);
            if (!(d.warned && k == 0)) {
                EXPECT_LT(close[k].ac, 2e-3);
                EXPECT_LT(close[k].before, 0.5e-3);
                EXPECT_LT(close[k].after, 0.5e-3);
            }
            std::printf("%s: AC within %.3g; a step's levels within %.3g mV before %g ns and %.3g mV after\n",
                        d.rows[k].file.c_str(), close[k].ac, close[k].before * 1e3, 1e9 / d.step, close[k].after * 1e3);
        }
    }
}

// The cable without its 0 Hz row under every "NG_SPARAM_INTERP" setting: AC below the first point
// follows the same file with its row (S21 within 0.005 from 1 to 70 MHz) and a step settles
// within 0.5 % of it. Before, only the first point's real part was held below it: |S21| 0.153 at
// 1 MHz for a line near 0.995, and the step settled at 0.027 V for 0.498 V.
TEST_F(TSprmDeck, DataWithoutTheirZeroHertzRowUnderEveryResampling)
{
    const char* const modes[] = {nullptr, "0", "1", "2"};
    const std::string control = ".control\nset numdgt=15\nforeach f 1e6 1e7 3e7 7e7\nac lin 1 $f $f\n"
                                "print v(p2) >> results.txt\nend\n.endc";
    for (const char* mode : modes) {
        SCOPED_TRACE(mode ? mode : "unset");
        if (mode)
            setenv("NG_SPARAM_INTERP", mode, 1);
        else
            unsetenv("NG_SPARAM_INTERP");
        std::map<std::string, std::vector<C>> ac[2];
        double settled[2] = {0, 0};
        const char* const files[] = {"cable.s2p", "cable_nodc.s2p"};
        for (int k = 0; k < 2; ++k) {
            cmhost::TRun r = run(twoPortDeck(files[k], "dc 0 ac 1", "", control));
            EXPECT_TRUE(ranThrough(r)) << r.output;
            ac[k] = printed(results());
            TWave w;
            r = run(twoPortDeck(files[k], kStep, "", ".tran 5p 30n"), &w);
            EXPECT_EQ(r.status, 0) << r.output;
            ASSERT_FALSE(w.t.empty()) << r.output;
            settled[k] = w.at("v(p2)", 30e-9);
        }
        const std::vector<C>& full = ac[0]["v(p2)"];
        const std::vector<C>& nodc = ac[1]["v(p2)"];
        ASSERT_EQ(full.size(), 4u);
        ASSERT_EQ(nodc.size(), 4u);
        for (size_t q = 0; q < 4; ++q)
            EXPECT_LT(2.0 * std::abs(nodc[q] - full[q]), 0.005) << q << ": " << nodc[q] << " vs " << full[q];
        EXPECT_NEAR(settled[1], settled[0], 0.005 * settled[0]);
        std::printf("NG_SPARAM_INTERP %s: S21 at 1 MHz %.5f (with 0 Hz %.5f), a step settles at %.5f V (%.5f V)\n",
                    mode ? mode : "unset", 2.0 * std::abs(nodc[0]), 2.0 * std::abs(full[0]), settled[1], settled[0]);
    }
    unsetenv("NG_SPARAM_INTERP");
}

// A cable as an analyser measures it, from 100 MHz in 100 MHz steps (0.5 m of lossy coax with its
// connectors, a noise of 3e-4; make_sparam_inputs.py), beside the same file with its 0 Hz row in
// one deck: a 1 V step settles within 1 % of the full file's level (0.5 S21(0) = 0.49975 V) and holds
// it within 0.5 mV before and after one window (10 ns), both waves apart by no more than that
// level's difference after the edge; AC below the first point within 0.005 of the full file's.
// The level settles 1.9 mV low and port 1's 1.95 mV high: one warning says the 0 Hz values are a
// guess that may move a step by some mV, naming S12 (a skin effect the first points' noise hides:
// 1.76 mV; before, nothing was warned: the two estimates of S(0) agreed within 1 %).
TEST_F(TSprmDeck, MeasuredCableFromOneHundredMegahertz)
{
    const std::string both = "rs1 s q1 50\na2 q1 0 q2 0 q1 q2 0 0 sf\n.model sf sprm2(file=\"cable_meas_dc.s2p\")\n"
                             "rl1 q2 0 50\n";
    TWave w;
    cmhost::TRun r = run(twoPortDeck("cable_meas.s2p", kStep, both, ".tran 5p 30n"), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(w.t.empty()) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "[W"), 1) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "a1: [W4012] S-parameter file cable_meas.s2p starts at 100 MHz: S12 at 0 Hz is "
                                        "a guess that may leave a 1 V step an estimated 1.76 mV or more off (give the "
                                        "file its 0 Hz row): 0.99573 carried down (used), 0.99376 from its late "
                                        "window.\n"),
              1)
        << r.output;
    const double full = 0.5 * 0.99950025;
    double lowBefore = 1, highBefore = 0, lowAfter = 1, highAfter = 0, apart = 0, fullAfter = 0;
    for (double t = 3.5e-9; t <= 30e-9; t += 5e-12) {
        const double v = w.at("v(p2)", t), f = w.at("v(q2)", t);
        apart = std::max(apart, std::fabs(v - f));
        if (t >= 5e-9 && t < 10e-9) {
            lowBefore = std::min(lowBefore, v);
            highBefore = std::max(highBefore, v);
        } else if (t >= 10e-9) {
            lowAfter = std::min(lowAfter, v);
            highAfter = std::max(highAfter, v);
            fullAfter = std::max(fullAfter, std::fabs(f - full));
        }
    }
    const double settled = w.at("v(p2)", 30e-9);
    EXPECT_NEAR(settled, full, 0.01 * full);
    EXPECT_LT(fullAfter, 0.5e-3);
    EXPECT_LT(highAfter - lowAfter, 0.5e-3);
    EXPECT_LT(std::fabs(lowAfter - settled), 0.5e-3);
    EXPECT_LT(apart, std::fabs(settled - full) + 0.5e-3);
    std::printf("measured cable from 100 MHz: a 1 V step settles at %.5f V (the file with its 0 Hz row %.5f V), port 1 "
                "at %.5f V (%.5f V); "
                "%.5f .. %.5f V from 5 to 10 ns, %.5f .. %.5f V from 10 to 30 ns; the waves apart by up to %.3g mV "
                "after the edge\n",
                settled, w.at("v(q2)", 30e-9), w.at("v(p1)", 30e-9), w.at("v(q1)", 30e-9), lowBefore, highBefore, lowAfter,
                highAfter, apart * 1e3);

    const std::string control = ".control\nset numdgt=15\nforeach f 1e6 1e7 3e7 7e7\nac lin 1 $f $f\n"
                                "print v(p2) v(q2) >> results.txt\nend\n.endc";
    cmhost::TRun a = run(twoPortDeck("cable_meas.s2p", "dc 0 ac 1", "rs1 s q1 50\na2 q1 0 q2 0 q1 q2 0 0 sf\n"
                                     ".model sf sprm2(file=\"cable_meas_dc.s2p\")\nrl1 q2 0 50\n", control));
    EXPECT_TRUE(ranThrough(a)) << a.output;
    auto v = printed(results());
    ASSERT_EQ(v["v(p2)"].size(), 4u) << a.output;
    ASSERT_EQ(v["v(q2)"].size(), 4u) << a.output;
    double worst = 0;
    for (size_t q = 0; q < 4; ++q)
        worst = std::max(worst, 2.0 * std::abs(v["v(p2)"][q] - v["v(q2)"][q]));
    EXPECT_LT(worst, 0.005);
    std::printf("measured cable from 100 MHz: S21 at 1 MHz %.5f (with its 0 Hz row %.5f), below 100 MHz within %.3g\n",
                2.0 * std::abs(v["v(p2)"][0]), 2.0 * std::abs(v["v(q2)"][0]), worst);
}

// Two series L Cs between the ports that ring past the 1 ns window of a 1 GHz grid (loaded Q 10 at
// 5 GHz, Q 50 at 2 GHz), each beside ngspice's own L and C in the same deck under a 1 V step: both
// files are warned, once each, and their waves lie 10 and 133 mV off at port 2 (the last round:
// the same, unwarned). The same resonators in 10 MHz steps print nothing and lie within 2 mV of
// ngspice's after the edge (what remains, 1.6 mV for Q 10 at 5 GHz, the band's top of 20 GHz).
TEST_F(TSprmDeck, ResonatorsRingingPastTheWindow)
{
    auto deck = [](const std::string& grid) {
        std::string d = "resonators\nv1 s 0 " + std::string(kStep) + "\n";
        const char* const parts[][3] = {{"rlc10_5g", "31.830988618379067n", "0.03183098861837907p"},
                                        {"rlc50_2g", "397.8873577297383n", "0.015915494309189534p"}};
        for (int k = 0; k < 2; ++k) {
            const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
            d += "rs" + a + " s " + a + "1 50\n" + a + " " + a + "1 0 " + a + "2 0 " + a + "1 " + a + "2 0 0 m" + a +
                 "\n.model m" + a + " sprm2(file=\"" + parts[k][0] + grid + ".s2p\")\nrl" + a + " " + a + "2 0 50\n";
            d += "rs" + b + " s " + b + "1 50\nl" + b + " " + b + "1 " + b + "m " + parts[k][1] + "\nc" + b + " " + b +
                 "m " + b + "2 " + parts[k][2] + "\nrl" + b + " " + b + "2 0 50\n";
        }
        return d + ".tran 1p 20n\n.end\n";
    };
    for (const std::string grid : {"", "_10m"}) {
        SCOPED_TRACE(grid.empty() ? "1 GHz steps" : "10 MHz steps");
        TWave w;
        cmhost::TRun r = run(deck(grid), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        double off[2][2] = {{0, 0}, {0, 0}}, whole[2] = {0, 0};  // resonator, port: after the edge; port 2
        for (size_t k = 0; k < w.t.size(); ++k)
            for (int n = 0; n < 2; ++n)
                for (int port = 0; port < 2; ++port) {
                    const std::string at = std::to_string(n) + std::to_string(port + 1) + ")";
                    const double e = std::fabs(w.v["v(a" + at][k] - w.v["v(b" + at][k]);
                    if (w.t[k] > 0.3e-9)
                        off[n][port] = std::max(off[n][port], e);
                    if (port == 1)
                        whole[n] = std::max(whole[n], e);
                }
        if (grid.empty()) {
            EXPECT_EQ(cmhost::countOf(r.output, "[W4009] S-parameter file rlc10_5g.s2p: S12 outlasts the 1 ns window"),
                      1)
                << r.output;
            EXPECT_EQ(cmhost::countOf(r.output, "[W4009] S-parameter file rlc50_2g.s2p: S11 outlasts the 1 ns window"),
                      1)
                << r.output;
            EXPECT_EQ(cmhost::countOf(r.output, "[W"), 2) << r.output;
            EXPECT_GT(std::min(off[0][1], off[1][1]), 5e-3);
        } else {
            EXPECT_EQ(r.output.find("[W"), std::string::npos) << r.output;
            EXPECT_LT(std::max({off[0][0], off[0][1], off[1][0], off[1][1]}), 2e-3);
        }
        std::printf("%s: Q 10 at 5 GHz %.3g and %.3g mV, Q 50 at 2 GHz %.3g and %.3g mV off ngspice's L C at ports 1 "
                    "and 2 after the edge (port 2 over the whole run: %.3g and %.3g mV)\n",
                    grid.empty() ? "1 GHz steps" : "10 MHz steps", off[0][0] * 1e3, off[0][1] * 1e3, off[1][0] * 1e3,
                    off[1][1] * 1e3, whole[0] * 1e3, whole[1] * 1e3);
    }
}

TEST_F(TSprmDeck, ShuntCapacitorAgainstTheSameCircuit)
{
    const std::string rc = "v2 s2 0 " + std::string(kStep) + " ac 1\nrs2 s2 q1 50\nc1 q1 0 10p\nrl2 q1 0 50\n";
    TWave w;
    cmhost::TRun r = run(twoPortDeck("shuntc.s2p", std::string(kStep) + " ac 1", rc, ".tran 5p 4n"), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(w.t.empty()) << r.output;
    double worst = 0.0;
    for (size_t k = 0; k < w.t.size(); ++k)
        worst = std::max(worst, std::fabs(w.v["v(p2)"][k] - w.v["v(q1)"][k]));
    EXPECT_LT(worst, 0.02 * 0.5);  // 2% of the 0.5 V step
    EXPECT_NEAR(w.at("v(p2)", 4e-9), 0.5, 2e-3);

    // AC at frequencies of the data
    std::string control = ".control\nset numdgt=15\nforeach f";
    std::vector<double> freqs;
    for (int k = 1; k <= 400; k += 21) {
        freqs.push_back(k * 50e6);
        control += " " + std::to_string(k * 50e6);
    }
    control += "\nac lin 1 $f $f\nprint v(p2) v(q1) >> results.txt\nend\n.endc";
    cmhost::TRun a = run(twoPortDeck("shuntc.s2p", std::string(kStep) + " ac 1", rc, control));
    EXPECT_TRUE(ranThrough(a)) << a.output;
    auto v = printed(results());
    ASSERT_EQ(v["v(p2)"].size(), freqs.size()) << a.output;
    ASSERT_EQ(v["v(q1)"].size(), freqs.size()) << a.output;
    for (size_t k = 0; k < freqs.size(); ++k)
        EXPECT_LT(std::abs(v["v(p2)"][k] - v["v(q1)"][k]), 1e-6 * std::abs(v["v(q1)"][k])) << freqs[k];
}

namespace {

// scikit-rf's reading of a Touchstone file.
struct TSkrf {
    int ports = 0;
    double z0 = 0;
    std::vector<double> f;
    std::vector<std::vector<C>> s;  // per point, row-major
};

TSkrf skrfRead(const cmhost::LowerCaseTempDir& dir, const std::string& file)
{
    TSkrf t;
    const std::string out = dir.File("skrf.txt");
    cmhost::runProgram({"/usr/bin/python3", std::string(ORV_SOURCE_DIR) + "/tests/common/skrf_dump.py", out, file});
    std::ifstream in(out);
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        w >> word;
        if (word == "ports") {
            int points = 0;
            std::string p, z;
            w >> t.ports >> p >> points >> z >> t.z0;
        } else if (word != "file" && word != "error" && t.ports > 0) {
            t.f.push_back(std::stod(word));
            std::vector<C> m;
            double re = 0, im = 0;
            while (w >> re >> im)
                m.push_back({re, im});
            t.s.push_back(m);
        }
    }
    return t;
}

// n copies of the n-port block, copy j driven at port j by a 1 V source through z0, every other
// port terminated in z0: S_ij = 2 v(cjpi) - [i = j].
std::string measuringDeck(const std::string& file, int n, double z0, const std::string& analysis,
                          const std::string& source = "ac 1")
{
    std::ostringstream d;
    d << "measure " << file << "\n";
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            if (i == j)
                d << "v" << j << " s" << j << " 0 " << source << "\nrs" << j << " s" << j << " c" << j << "p" << i
                  << " " << z0 << "\n";
            else
                d << "r" << j << "_" << i << " c" << j << "p" << i << " 0 " << z0 << "\n";
        }
        d << "a" << j;
        for (int i = 1; i <= n; ++i)
            d << " c" << j << "p" << i << " 0";
        for (int i = 1; i <= n; ++i)
            for (int k = i + 1; k <= n; ++k)
                d << " c" << j << "p" << i << " c" << j << "p" << k;
        d << " 0 0 sm\n";
    }
    d << ".model sm sprm" << n << "(file=\"" << file << "\")\n" << analysis << "\n.end\n";
    return d.str();
}

} // namespace

// scikit-rf's own measured files: the block's AC response is the data at the data's
// frequencies (the upper triangle serves both halves), and a step comes out no earlier than it
// goes in.
TEST_F(TSprmDeck, ScikitRfFiles)
{
    struct Case {
        std::string source;
        const char* name;
        int stride;  // every stride-th frequency of the file
    };
    // (the first two copied into the tests' data, the third scikit-rf's own)
    const std::string data = std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/sprm/data/";
    const Case cases[] = {
        {data + "ntwk1.s2p", "ntwk1.s2p", 1},
        {data + "agilent_e5071b.s4p", "agilent_e5071b.s4p", 1},
        {kSkrfData + "tests/RS_ZNB8.s4p", "rs_znb8.s4p", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = copy(c.source, c.name);
        const TSkrf data = skrfRead(tmp, file);
        ASSERT_GT(data.ports, 1);
        const int n = data.ports;
        std::vector<size_t> at;
        std::string control = ".control\nset numdgt=15\n";
        for (size_t k = 0; k < data.f.size(); k += size_t(c.stride)) {
            if (at.size() % 50 == 0)
                control += (at.empty() ? "" : "\nac lin 1 $f $f\nprint all >> results.txt\nend\n") +
                           std::string("foreach f");
            at.push_back(k);
            std::ostringstream f;
            f.precision(17);
            f << " " << data.f[k];
            control += f.str();
        }
        control += "\nac lin 1 $f $f\nprint all >> results.txt\nend\n.endc";
        cmhost::TRun r = run(measuringDeck(c.name, n, data.z0, control));
        EXPECT_TRUE(ranThrough(r)) << r.output.substr(0, 2000);
        // Each starts far above 0 Hz (1 GHz, 500 MHz, 40 MHz in 20 kHz steps): the guess at 0 Hz
        // (with the points added below) is warned in one line for the n blocks; the 4-port of
        // segments from 5 to 40 MHz steps also for its S11 between the points 40 MHz apart, at
        // its notch (0.86 to 0.12 to 0.47 from 3.78 to 3.90 GHz, up to 0.022 off the cubic through
        // the points about them), nothing else.
        const std::string named = std::string("S-parameter file ") + c.name + " starts at ";
        EXPECT_EQ(cmhost::countOf(r.output, "[W4012] " + named), 1) << r.output.substr(0, 2000);
        const bool segments = std::string(c.name) == "agilent_e5071b.s4p";
        if (segments)
            EXPECT_EQ(cmhost::countOf(r.output, "[W4009] S-parameter file agilent_e5071b.s4p: S11 changes between its "
                                                "points 40 MHz apart at 3.82 GHz faster than the block interpolates (AC "
                                                "up to 0.022 off)"),
                      1)
                << r.output.substr(0, 2000);
        EXPECT_EQ(cmhost::countOf(r.output, "[W"), segments ? 2 : 1) << r.output.substr(0, 2000);
        auto nodes = printed(results());
        double worst = 0.0;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                const std::vector<C>& v = nodes["c" + std::to_string(j) + "p" + std::to_string(i)];
                ASSERT_EQ(v.size(), at.size()) << i << j;
                for (size_t q = 0; q < at.size(); ++q) {
                    const C s = 2.0 * v[q] - (i == j ? 1.0 : 0.0);
                    const int lo = std::min(i, j) - 1, hi = std::max(i, j) - 1;
                    const double e = std::abs(s - data.s[at[q]][size_t(lo * n + hi)]);
                    if (e > worst && e > 1e-6)
                        ADD_FAILURE() << "S" << i << j << " at " << data.f[at[q]] << ": " << s << " vs "
                                      << data.s[at[q]][size_t(lo * n + hi)];
                    worst = std::max(worst, e);
                }
            }
        EXPECT_LT(worst, 1e-6);

        // a step into port 1 of the first copy at 20 impulse intervals
        const double dt = 1.0 / (2.0 * data.f.back());
        std::ostringstream step, tran;
        step.precision(17);
        step << "dc 0 pwl(0 0 " << 20 * dt << " 0 " << 22 * dt << " 1)";
        tran << ".tran " << dt / 10 << " " << 120 * dt;
        TWave w;
        cmhost::TRun s = run(measuringDeck(c.name, n, data.z0, tran.str(), step.str()), &w);
        EXPECT_EQ(s.status, 0) << s.output.substr(0, 2000);
        ASSERT_FALSE(w.t.empty());
        for (int i = 1; i <= n; ++i) {
            const std::string node = "v(c1p" + std::to_string(i) + ")";
            ASSERT_TRUE(w.v.count(node)) << node;
            double early = 0.0, peak = 0.0;
            for (size_t k = 0; k < w.t.size(); ++k) {
                if (w.t[k] <= 20 * dt)
                    early = std::max(early, std::fabs(w.v[node][k]));
                peak = std::max(peak, std::fabs(w.v[node][k]));
            }
            EXPECT_EQ(early, 0.0) << node;
            EXPECT_LT(peak, 1.0) << node;  // a passive network driven by 1 V through z0
        }
    }
}

namespace {

// Two instances of each file, under a model card of its own (n ports of z0, port 1 driven by src
// through z0), in one deck.
std::string twoOfEach(const std::vector<std::pair<std::string, int>>& files, double z0, const std::string& src,
                      const std::string& analysis)
{
    std::ostringstream d;
    d << "two of each\nv1 s 0 " << src << "\n";
    int id = 0;
    for (const auto& file : files)
        for (int copy = 0; copy < 2; ++copy, ++id) {
            const int n = file.second;
            auto node = [&](int p) { return "x" + std::to_string(id) + "p" + std::to_string(p); };
            d << "rs" << id << " s " << node(1) << " " << z0 << "\n";
            for (int p = 2; p <= n; ++p)
                d << "r" << id << "_" << p << " " << node(p) << " 0 " << z0 << "\n";
            d << "a" << id;
            for (int p = 1; p <= n; ++p)
                d << " " << node(p) << " 0";
            for (int p = 1; p <= n; ++p)
                for (int q = p + 1; q <= n; ++q)
                    d << " " << node(p) << " " << node(q);
            d << " 0 0 m" << id << "\n.model m" << id << " sprm" << n << "(file=\"" << file.first << "\")\n";
        }
    d << analysis << "\n.end\n";
    return d.str();
}

} // namespace

// Files as network analysers write them, two instances of each (under two model cards) in one
// deck: measured networks made from closed forms with an analyser's noise (a cable from 10 MHz and
// with its 0 Hz row, a board trace, a coupled pair as a 4-port and its differential mode, a
// microstrip thru from 300 kHz: noise of RMS 1e-3 to 3e-3, gains to 1.005, S_ij and S_ji apart up
// to 0.03) and two of scikit-rf's measured files (from 1 GHz and from 500 MHz, in 75 ohm). Only the
// 0 Hz guesses of the files that start above 0 Hz (and the 4-port's S11 between its points 40 MHz
// apart, see ScikitRfFiles) are warned, each in one line; the noise prints nothing. (The last round printed 24 lines for these two decks: [W4008] for every instance of
// every measured file, S_ij and S_ji 0.017 to 0.029 apart, [W4010] for gains of 1.004 to 1.006,
// [W4011] beside [W4012], and nothing for the cable from 10 MHz.)
TEST_F(TSprmDeck, MeasuredFilesTwoInstancesEach)
{
    cmhost::TRun made = cmhost::runProgram(
        {"/usr/bin/python3", std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/sprm/make_sparam_inputs.py", tmp.Path(),
         "measured"});
    ASSERT_EQ(made.status, 0) << made.output;
    std::istringstream listing(orvtest::ReadFile(dir + "measured.txt"));
    std::string name;
    double gain = 0, apart = 0, mostGain = 0, mostApart = 0;
    while (listing >> name >> gain >> apart) {
        mostGain = std::max(mostGain, gain);
        mostApart = std::max(mostApart, apart);
    }
    EXPECT_GT(mostGain, 1.004);
    EXPECT_GT(mostApart, 0.025);
    const std::string data = std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/sprm/data/";
    copy(data + "ntwk1.s2p", "ntwk1.s2p");
    copy(data + "agilent_e5071b.s4p", "agilent_e5071b.s4p");
    const std::string analysis = ".tran 10p 2n";
    TWave w, v;
    cmhost::TRun r = run(twoOfEach({{"m_cable.s2p", 2}, {"m_cable_dc.s2p", 2}, {"m_trace.s2p", 2}, {"m_pair.s4p", 4},
                                    {"m_sdd.s2p", 2}, {"m_thru.s2p", 2}, {"ntwk1.s2p", 2}},
                                   50.0, kStep, analysis),
                         &w);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(w.t.empty()) << r.output;
    for (const char* file : {"m_cable.s2p starts at 10 MHz", "ntwk1.s2p starts at 1000 MHz"})
        EXPECT_EQ(cmhost::countOf(r.output, std::string("[W4012] S-parameter file ") + file), 1) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "[W"), 2) << r.output;
    // the 4-port named through a long folder, as a bench keeps its files
    const std::string deep = "a_folder_of_measured_files_kept_as_the_bench_wrote_them_for_every_board";
    ASSERT_EQ(::mkdir((dir + deep).c_str(), 0700), 0);
    copy(data + "agilent_e5071b.s4p", deep + "/agilent_e5071b.s4p");
    cmhost::TRun a = run(twoOfEach({{deep + "/agilent_e5071b.s4p", 4}}, 75.0, kStep, analysis), &v);
    EXPECT_EQ(a.status, 0) << a.output;
    EXPECT_FALSE(v.t.empty()) << a.output;
    EXPECT_EQ(cmhost::countOf(a.output, "[W4012] S-parameter file .../agilent_e5071b.s4p starts at 500 MHz"), 1)
        << a.output;
    EXPECT_EQ(cmhost::countOf(a.output, "[W4009] S-parameter file .../agilent_e5071b.s4p: S11 changes between"), 1)
        << a.output;
    EXPECT_EQ(cmhost::countOf(a.output, "[W"), 2) << a.output;
    // each warning whole within a report line (a long path is shortened, the figures and advice kept)
    for (const std::string* out : {&r.output, &a.output}) {
        std::istringstream lines(*out);
        for (std::string line; std::getline(lines, line);)
            if (line.find("[W40") != std::string::npos)
                EXPECT_EQ(line.back(), '.') << line;
    }
    // the cable's guess against its 0 Hz row: the levels a step settles at after the cable's window
    // of 100 ns (a change at 0 Hz moves the response evenly over the window: at 40 ns, 0.4 of it),
    // within the bound the warning names and no more than twice as far inside it (the noise of its
    // first points, sigma 1.1e-3 on S12, leaves the value carried down sqrt(5) sigma uncertain where
    // a 0 Hz row would be sigma: the bound is the 2 sigma the carrying adds; before, it was the first
    // point's miss alone, 2.47 mV on S22)
    TWave c;
    cmhost::TRun g = run(twoPortDeck("m_cable.s2p", kStep,
                                     "rs1 s q1 50\na2 q1 0 q2 0 q1 q2 0 0 sf\n.model sf sprm2(file=\"m_cable_dc.s2p\")\n"
                                     "rl1 q2 0 50\n",
                                     ".tran 5p 110n"),
                         &c);
    ASSERT_FALSE(c.t.empty()) << g.output;
    EXPECT_NE(g.output.find("S12 at 0 Hz is a guess that may leave a 1 V step an estimated 1.08 mV or more off (give the "
                            "file its 0 Hz row): 1.0007 carried down (used), 1.0042 from its late window."),
              std::string::npos)
        << g.output;
    const double port1 = c.at("v(p1)", 110e-9) - c.at("v(q1)", 110e-9),
                 port2 = c.at("v(p2)", 110e-9) - c.at("v(q2)", 110e-9);
    EXPECT_LT(std::max(std::fabs(port1), std::fabs(port2)), 1.08e-3);
    EXPECT_GT(std::max(std::fabs(port1), std::fabs(port2)), 0.5 * 1.08e-3);
    std::printf("measured files: gains up to %.5f, S_ij and S_ji apart by up to %.4f; the cable from 10 MHz settles "
                "%.3g mV (port 1) and %.3g mV (port 2) from the file with its 0 Hz row\n",
                mostGain, mostApart, port1 * 1e3, port2 * 1e3);
    for (const std::string& out : {r.output, a.output}) {
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
            if (line.find("[W") != std::string::npos)
                std::printf("%s\n", line.c_str());
    }
}

namespace {

// A CITIfile two-port, S = 0, frequencies as a segment, with a trailing block when given.
std::string citiMatch(const std::string& format, const std::string& tail)
{
    std::string blocks;
    for (int e = 0; e < 4; ++e)
        blocks += "BEGIN\n0,0\n0,0\n0,0\nEND\n";
    return "CITIFILE A.01.00\nNAME MATCH\nVAR FREQ MAG 3\nDATA S[1,1] " + format + "\nDATA S[1,2] " + format +
           "\nDATA S[2,1] " + format + "\nDATA S[2,2] " + format +
           "\nSEG_LIST_BEGIN\nSEG 1000000 2000000 3\nSEG_LIST_END\n" + blocks + tail;
}

} // namespace

// Files and decks the block reports on: a warning and the run goes on, or a fatal report and the
// run stops, the simulator ending normally.
TEST_F(TSprmDeck, Reports)
{
    tmp.Write("z75.citi", citiMatch("RI", "BEGIN\n75\n75\nEND\n"));
    tmp.Write("z0250.citi", citiMatch("RI", "BEGIN\n0\n250\nEND\n"));
    tmp.Write("mag.citi", citiMatch("MAG", ""));
    tmp.Write("onesided.s2p", "# GHz S RI R 50\n0 0 0 0.5 0 0 0 0 0\n20 0 0 0.5 0 0 0 0 0\n");
    tmp.Write("nan.s2p", "# GHz S RI R 50\n0 0 0 nan 0 0 0 0 0\n");
    tmp.Write("huge.s2p", "# GHz S RI R 50\n0 0 0 1e300 0 1e300 0 0 0\n1 0 0 0.5 0 0.5 0 0 0\n");
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> reports;
        bool stops;
        double v1;  // port 1's voltage when the run goes on
    };
    const std::vector<Case> cases = {
        // two steps of 0.5 MHz up, the rule carrying the flat data down exactly
        {"CITIfile at 75 ohm", "z75.citi",
         {"a1: [W4011] S-parameter file z75.citi starts at 1 MHz: the block adds 2 points below it (0 Hz and every "
          "0.5 MHz), carried down from the first points (a file with its rows from 0 Hz keeps its own)."},
         false, 0.6},
        {"CITIfile at 0 and 250 ohm", "z0250.citi",
         {"a1: [W4007] S-parameter file z0250.citi: the reference impedance 0 ohm of port 1 cannot be used (a "
          "CITIfile's are 1 to 200 ohm): 50 ohm is used.",
          "a1: [W4007] S-parameter file z0250.citi: the reference impedance 250 ohm of port 2 cannot be used (a "
          "CITIfile's are 1 to 200 ohm): 50 ohm is used.",
          "a1: [W4011] S-parameter file z0250.citi starts at 1 MHz: the block adds 2 points below it (0 Hz and "
          "every 0.5 MHz), carried down from the first points (a file with its rows from 0 Hz keeps its own)."},
         false, 0.5},
        {"non-reciprocal data", "onesided.s2p",
         {"a1: [W4008] S-parameter file onesided.s2p: S21 and S12 differ by up to 0.5 at 0 GHz, more than a "
          "measurement's noise (0.05): the block is reciprocal and uses S12 for both."},
         false, 0.5},
        {"magnitude data", "mag.citi",
         {"a1: [F4003] S-parameter file mag.citi can't be parsed properly: a data block in MAG format (the block "
          "reads RI only)."},
         true, 0},
        {"not a number", "nan.s2p",
         {"a1: [F4003] S-parameter file nan.s2p can't be parsed properly: line 2: value \"nan\" is not a finite "
          "number."},
         true, 0},
        {"missing file", "none.s2p", {"a1: [F4003] S-parameter file none.s2p can't be parsed properly: no such file."},
         true, 0},
        {"an entry of 1e300", "huge.s2p",
         {"a1: [F4003] S-parameter file huge.s2p can't be parsed properly: |S12| = 1e+300 at 0 Hz is not the value "
          "of a network (above 1e+06)."},
         true, 0},
        {"three-port data in a two-port block", "diag3.s3p",
         {"a1: [F4002] number of port 2 is valid. S-parameter file diag3.s3p holds 3 ports for a 2-port block."},
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmhost::TRun r = run(twoPortDeck(c.file, "dc 1", "",
                                         ".control\nset numdgt=15\nop\nprint v(p1) >> results.txt\n.endc"));
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.output;
        for (const std::string& report : c.reports)
            EXPECT_EQ(cmhost::countOf(r.output, report + "\n"), 1) << r.output;
        auto v = printed(results());
        if (c.stops) {
            EXPECT_TRUE(v["v(p1)"].empty()) << r.output;
            continue;
        }
        EXPECT_EQ(cmhost::countOf(r.output, "[W"), int(c.reports.size())) << r.output;
        ASSERT_EQ(v["v(p1)"].size(), 1u) << r.output;
        EXPECT_NEAR(v["v(p1)"][0].real(), c.v1, 1e-12);
    }
    // A three-port whose S12 is 200: an amplifier's data, kept as they are (a 1 V step through 50
    // ohm gives 100 V at port 2) and named: the gain a reciprocal block cannot model, and the gain.
    TWave w;
    cmhost::TRun r = run("active\nv1 s 0 " + std::string(kStep) +
                             "\nrs s p1 50\na1 p1 0 p2 0 p3 0 p1 p2 p1 p3 p2 p3 0 0 sm\n.model sm sprm3(file=\"gain200.s3p\")\n"
                             "rl2 p2 0 50\nrl3 p3 0 50\n.tran 5p 2n\n.end\n",
                         &w);
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(w.t.empty()) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "a1: [W4008] S-parameter file gain200.s3p: |S21| 0 and |S12| 200 at 0 GHz: an "
                                        "amplifier's gain, which a reciprocal block cannot model: it uses S12 for both "
                                        "(model the gain with a controlled source).\n"),
              1)
        << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "a1: [W4010] S-parameter file gain200.s3p is not passive: its gain reaches 200 at "
                                        "0 GHz, beyond a measurement's 1.01; the block keeps that gain (AC as the "
                                        "data, the transient held within it).\n"),
              1)
        << r.output;
    EXPECT_NEAR(w.at("v(p2)", 2e-9), 100.0, 0.5);
    EXPECT_NEAR(w.at("v(p1)", 2e-9), 0.5, 1e-3);
}

// Three and sixteen ports written as short cards and expanded by orv_expand: every port is its
// own termination, 50 (1 + s) / (1 - s) ohm with s = 0.01 i. (The stand-alone program of ngspice
// 39.3 fails in its command loop once a deck holds an instance of some 170 connections, sprm18 and
// sprm20; sixteen ports already overrun its card table and run by chance: orv_expand warns.)
TEST_F(TSprmDeck, ShortCardsOfThreeAndSixteenPorts)
{
    for (int n : {3, 16}) {
        SCOPED_TRACE(n);
        std::ostringstream d;
        d << "ports\n";
        std::string nodes;
        for (int i = 1; i <= n; ++i) {
            d << "v" << i << " s" << i << " 0 dc 1\nr" << i << " s" << i << " p" << i << " 50\n";
            nodes += " p" + std::to_string(i);
        }
        d << "ASX1" << nodes << " 0 sm\n.model sm sprm" << n << "(file=\"diag" << n << ".s" << n << "p\")\n"
          << ".control\nset numdgt=15\nop\nprint all >> results.txt\n.endc\n.end\n";
        const std::string shortDeck = tmp.Write("short.cir", d.str());
        cmhost::TRun e = cmhost::runProgram({ORV_EXPAND_TOOL, shortDeck, dir + "deck.full"});
        ASSERT_EQ(e.status, 0) << e.output;
        std::remove(results().c_str());
        cmhost::TRun r = cmhost::runProgram({kNgspice, "-b", dir + "deck.full"}, "", tmp.Path());
        EXPECT_TRUE(ranThrough(r)) << r.output;
        auto v = printed(results());
        for (int i = 1; i <= n; ++i) {
            const std::vector<C>& x = v["p" + std::to_string(i)];
            ASSERT_EQ(x.size(), 1u) << i << r.output;
            EXPECT_NEAR(x[0].real(), (1.0 + 0.01 * i) / 2.0, 1e-9) << i;
        }
    }
}

// One session, several circuits: what a block asked of the step control ends with its circuit,
// and a file read in one run is read again when it changes.
TEST_F(TSprmDeck, CircuitsOfOneSession)
{
    // a pattern source alone; its time points when it runs first, and after a block whose
    // impulse interval is 2 ps
    tmp.Write("pattern.cir", "pattern\na1 %vd(out 0) pm\n.model pm vptn(pat=\"10\" nr=0 bt=1e-9 rt=1e-10 ft=1e-10)\n"
                             "r1 out 0 1k\n.end\n");
    tmp.Write("fine.cir", twoPortDeck("match250.s2p", kStep, "", ""));
    tmp.Write("r25.cir", twoPortDeck("r25.s2p", "dc 1", "", ""));
    auto count = [&](const std::string& control) {
        std::remove(results().c_str());
        cmhost::TRun r = run("session\nv0 x 0 dc 0\nr0 x 0 1\n.control\nset numdgt=15\n" + control + ".endc\n.end\n");
        EXPECT_TRUE(ranThrough(r)) << r.output;
        return printed(results());
    };
    auto alone = count("source pattern.cir\ntran 10p 2n\nlet n = length(time)\nprint n >> results.txt\n");
    auto after = count("source fine.cir\ntran 1p 100p\nsource pattern.cir\ntran 10p 2n\nlet n = length(time)\n"
                       "print n >> results.txt\n");
    ASSERT_EQ(alone["n"].size(), 1u);
    ASSERT_EQ(after["n"].size(), 1u);
    EXPECT_EQ(after["n"][0], alone["n"][0]);
    EXPECT_LT(alone["n"][0].real(), 1000);  // not one point every picosecond

    auto twice = count("source r25.cir\nop\nprint v(p1) >> results.txt\nshell cp match.s2p r25.s2p\n"
                       "source r25.cir\nop\nprint v(p1) >> results.txt\nop\nprint v(p1) >> results.txt\n");
    ASSERT_EQ(twice["v(p1)"].size(), 3u);
    EXPECT_NEAR(twice["v(p1)"][0].real(), 0.6, 1e-12);
    EXPECT_NEAR(twice["v(p1)"][1].real(), 0.5, 1e-12);
    EXPECT_NEAR(twice["v(p1)"][2].real(), 0.5, 1e-12);
}

// Embedded through the SPICE stage: a sub-circuit with a short card around the 1 ns delay; the
// block's output is its input 1 ns later, in two instances one after the other.
TEST_F(TSprmDeck, EmbeddedThroughTheSpiceStage)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    const std::string sub = tmp.Write("dly.sp", ".subckt DLY inp inn outp outn\nrs inp p1 50\nASX1 p1 p2 inn sm\n"
                                                "rl p2 inn 50\ne1 outp outn p2 inn 2\n.model sm sprm2(file=\"" +
                                                    dir + "delay.s2p\")\n.ends\n");
    const std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + sub + "\")(SPC_SUB_NAME DLY))";
    const double dt = 2.5e-11;
    auto input = [](double t) { return std::min(1.0, std::max(0.0, (t - 0.5e-9) / 0.1e-9)); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cmhost::TAmiModel model(lib, params, dt, 1e-10);
        ASSERT_EQ(model.initResult, 1) << model.message;
        std::vector<double> x(160);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = input(double(i) * dt);
        ASSERT_EQ(model.getWave(x), 1);
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], input(double(i) * dt - 1e-9), 0.03) << i;
    }
}

// Many ports embedded: each port driven from the input through 50 ohm, the last port's voltage,
// 50 (1 + s) / (1 - s) ohm against 50 ohm: (1 + s) / 2 of the input. Twelve ports are the largest
// block whose card fits the simulator's card table (5 C + 4 entries for C connections); the card
// of twenty takes 1059 and the deck is refused before the simulator reads it.
TEST_F(TSprmDeck, ManyPortsEmbedded)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    for (int n : {12, 20}) {
        SCOPED_TRACE(n);
        std::ostringstream sub;
        sub << ".subckt PORTS inp inn outp outn\n";
        std::string nodes;
        for (int i = 1; i <= n; ++i) {
            sub << "r" << i << " inp p" << i << " 50\n";
            nodes += " p" + std::to_string(i);
        }
        sub << "ASX1" << nodes << " inn sm\ne1 outp outn p" << n << " inn 1\n.model sm sprm" << n << "(file=\""
            << dir << "diag" << n << ".s" << n << "p\")\n.ends\n";
        const std::string file = tmp.Write("ports" + std::to_string(n) + ".sp", sub.str());
        cmhost::TAmiModel model(lib, "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + file + "\")(SPC_SUB_NAME PORTS))",
                                1e-11, 1e-10);
        std::vector<double> x = cmhost::testBlock(64, 0.0), in = x;
        if (n == 20) {
            EXPECT_EQ(model.initResult, 0);
            EXPECT_NE(model.message.find("card ASX1 takes 1059 entries of the simulator's card table of 512"),
                      std::string::npos)
                << model.message;
            EXPECT_EQ(model.getWave(x), 0);
            continue;
        }
        ASSERT_EQ(model.initResult, 1) << model.message;
        ASSERT_EQ(model.getWave(x), 1);
        for (size_t i = 1; i < x.size(); ++i)
            EXPECT_NEAR(x[i], (1.0 + 0.01 * n) / 2.0 * in[i], 1e-3) << i;
    }
}
