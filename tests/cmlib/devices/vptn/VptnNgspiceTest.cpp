// The pattern voltage source in the real simulator: stand-alone runs with the library named in
// a ".spiceinit", and the SPICE stage running it embedded. Levels are read from the simulator's
// raw file.

#include <gtest/gtest.h>

#include "cmlib/AmiHost.h"
#include "wfm/raw/TRawReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cmhost::kNgspice;

struct TWave {
    std::vector<double> t, v;
    // Linear interpolation between the simulator's points; NaN without a wave (a failed run).
    double at(double x) const
    {
        if (t.empty() || v.size() != t.size())
            return NAN;
        auto it = std::lower_bound(t.begin(), t.end(), x);
        if (it == t.begin())
            return v.front();
        if (it == t.end())
            return v.back();
        size_t b = size_t(it - t.begin());
        return v[b - 1] + (v[b] - v[b - 1]) * (x - t[b - 1]) / (t[b] - t[b - 1]);
    }
};

TWave readOut(const std::string& raw)
{
    TWave w;
    ORV::TRawReader reader(nullptr);
    if (!reader.Read(raw))
        return w;
    const auto& names = reader.ColumnNames();
    for (size_t c = 0; c < names.size(); ++c)
        if (names[c] == "v(out)") {
            w.t.assign(reader.XData(), reader.XData() + reader.PointCount());
            w.v.assign(reader.Data(int(c)), reader.Data(int(c)) + reader.PointCount());
        }
    return w;
}

// The level of each bit, read just before the bit ends.
std::string levels(const TWave& w, int bits, double bitTime, double delay, double amplitude)
{
    std::string s;
    for (int k = 0; k < bits; ++k)
        s += w.at(delay + (k + 0.95) * bitTime) > amplitude / 2 ? '1' : '0';
    return s;
}

std::string deck(const std::string& model, const std::string& tran)
{
    return "pattern source\na1 %vd(out 0) pm\n.model pm vptn(" + model + ")\nr1 out 0 1k\n" + tran +
           "\n.end\n";
}

class TVptnDeck : public cmhost::TStandAlone {
protected:
    // Batch run, with the raw file out.raw when a wave is wanted (the deck's .meas cards run
    // only without one).
    cmhost::TRun run(const std::string& text, TWave* wave = nullptr)
    {
        const std::string file = tmp.Write("deck.cir", text);
        std::remove((dir + "out.raw").c_str());
        std::vector<std::string> args{kNgspice, "-b"};
        if (wave)
            args.insert(args.end(), {"-r", dir + "out.raw"});
        args.push_back(file);
        cmhost::TRun r = cmhost::runProgram(args, "", tmp.Path());
        if (wave)
            *wave = readOut(dir + "out.raw");
        return r;
    }
};

} // namespace

TEST_F(TVptnDeck, PlaysPatterns)
{
    tmp.Write("p.txt", "1100\n");
    struct Case {
        const char* name;
        std::string model;
        double delay;
        std::string bits;
    };
    const std::vector<Case> cases = {
        {"text", "pat=\"1100\" nr=0", 0.0, "1100"},
        {"one repeat", "pat=\"10\" nr=1", 0.0, "1010"},
        {"default: one repeat", "pat=\"0111\"", 0.0, "01110111"},
        {"repeat group", "pat=\"/10x3/1\" nr=0", 0.0, "1010101"},
        // the file's line end is a fifth, low bit
        {"file", "pat=\"" + dir + "p.txt\" nr=1", 0.0, "1100011000"},
        {"delay", "pat=\"01\" nr=0 dly=2e-9", 2e-9, "01"},
        {"amplitude and slow edges", "pat=\"0110\" nr=0 v=2.5 rt=5e-11 ft=8e-11", 0.0, "0110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWave w;
        std::ostringstream tran;
        tran << ".tran 1p " << c.delay + 1.2e-9;
        cmhost::TRun r = run(deck(c.model + " bt=1e-10", tran.str()), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        const double amp = c.model.find("v=2.5") != std::string::npos ? 2.5 : 1.0;
        EXPECT_EQ(levels(w, int(c.bits.size()), 1e-10, c.delay, amp), c.bits);
        if (c.delay > 0)  // the first bit's level is held through the delay
            EXPECT_EQ(w.at(c.delay / 2), c.bits[0] == '1' ? amp : 0.0);
    }
}

// pat 1100, bt 1e-10, rt = ft 1e-11: the waveform's values, and the simulator lands on every
// corner of it.
TEST_F(TVptnDeck, ValuesAndCornersOfAFourBitPattern)
{
    const std::string model = "pat=\"1100\" nr=0 v=0.8 bt=1e-10 rt=1e-11 ft=1e-11";
    cmhost::TRun m = run(deck(model, ".tran 1p 0.5n\n.meas tran va find v(out) at=0.05n\n"
                                      ".meas tran vb find v(out) at=0.205n\n"
                                      ".meas tran vc find v(out) at=0.35n"));
    EXPECT_EQ(m.status, 0) << m.output;
    EXPECT_NE(m.output.find("va                  =  8.000000e-01"), std::string::npos) << m.output;
    EXPECT_NE(m.output.find("vb                  =  4.000000e-01"), std::string::npos) << m.output;
    EXPECT_NE(m.output.find("vc                  =  0.000000e+00"), std::string::npos) << m.output;

    TWave w;
    cmhost::TRun r = run(deck(model, ".tran 10p 0.5n"), &w);
    ASSERT_FALSE(w.t.empty()) << r.output;
    for (double corner : {1e-11, 1e-10, 1.1e-10, 2e-10, 2.1e-10, 3e-10, 3.1e-10, 4e-10}) {
        auto it = std::lower_bound(w.t.begin(), w.t.end(), corner - 1e-16);
        ASSERT_NE(it, w.t.end());
        EXPECT_NEAR(*it, corner, 1e-16) << "no time point at " << corner;
    }
    EXPECT_NEAR(w.at(0.205e-9), 0.4, 1e-9);
}

TEST_F(TVptnDeck, PrbsWithASeedRepeatsAndHasItsPeriod)
{
    const std::string model = "pat=\"PRBS7_254\" seed=5 nr=0 bt=1e-10 rt=1e-11 ft=1e-11";
    std::string first;
    for (int runNo = 0; runNo < 2; ++runNo) {
        TWave w;
        cmhost::TRun r = run(deck(model, ".tran 10p 25.5n"), &w);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_FALSE(w.t.empty()) << r.output;
        const std::string bits = levels(w, 254, 1e-10, 0.0, 1.0);
        if (runNo == 0) {
            first = bits;
            EXPECT_EQ(bits.substr(0, 127), bits.substr(127));
            for (int shorter : {1, 7, 9, 21, 63, 126})  // no shorter period
                EXPECT_NE(bits.substr(0, 127), bits.substr(size_t(shorter), 127)) << shorter;
            EXPECT_EQ(std::count(bits.begin(), bits.begin() + 127, '1'), 64);
        } else {
            EXPECT_EQ(bits, first);
        }
    }
}

// A transient run without an operating point still plays the pattern.
TEST_F(TVptnDeck, PlaysWithoutAnOperatingPoint)
{
    TWave w;
    cmhost::TRun r = run(deck("pat=\"0110\" nr=0", ".tran 1p 0.5n uic"), &w);
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(w.t.empty()) << r.output;
    EXPECT_EQ(levels(w, 4, 1e-10, 0.0, 1.0), "0110");
}

// Patterns and timings the source cannot play: a clear report, the run stops, the simulator
// ends normally.
TEST_F(TVptnDeck, BadSettings)
{
    struct Case {
        std::string model;
        std::string report;
    };
    const std::string folder = dir.substr(0, dir.size() - 1);
    const std::vector<Case> cases = {
        // No bit text: the file's read error is the cause.
        {"pat=\"" + dir + "missing.txt\"", "a1: [F5005] Voltage source pattern " + dir +
         "missing.txt is no bit text, and as a file it cannot be opened: No such file or directory."},
        {"pat=\"" + folder + "\"", "a1: [F5005] Voltage source pattern " + folder +
         " is no bit text, and as a file it is not a regular file (a directory)."},
        {"pat=\"10a1\"", "a1: [F5005] Voltage source pattern 10a1 is no bit text, and as a file it cannot be opened: "
         "No such file or directory."},
        {"pat=\"1021\"", "a1: [F5002] Voltage source pattern 1021 holds characters other than 0 and 1."},
        {"pat=\"prbs2_10\"", "a1: [F5001] Voltage source pattern prbs2_10 can't be expanded correctly."},
        {"pat=\"/1x99999999999/\"", "[F5001]"},
        {"pat=\"10\" bt=-1e-10", "a1: [F5003] Bit time -1e-10 must be above 0 and not below rise time"},
        {"pat=\"10\" bt=1e-11 rt=2e-11", "a1: [F5003] Bit time 1e-11 must be above 0"},
        {"pat=\"10\" nr=-2", "a1: [F5004] Repeat count -2 must not be negative."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TWave w;
        cmhost::TRun r = run(deck(c.model, ".tran 1p 0.3n"), &w);
        // The fatal report ends the batch run at once: no raw file of it.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("simulation(s) aborted"), std::string::npos) << r.output;
        EXPECT_FALSE(cmhost::exists(dir + "out.raw")) << r.output;
    }
}

namespace {

// The source's waveform worked out bit by bit: each bit starts with a linear transition from
// the previous level.
double expected(const std::string& bits, double amp, double bt, double rt, double ft, double t)
{
    if (t <= 0)
        return bits[0] == '1' ? amp : 0.0;
    size_t k = size_t(t / bt);
    if (k >= bits.size())
        return bits.back() == '1' ? amp : 0.0;
    double level = bits[k] == '1' ? amp : 0.0;
    double before = k == 0 ? (bits[0] == '1' ? amp : 0.0) : (bits[k - 1] == '1' ? amp : 0.0);
    double edge = bits[k] == '1' ? rt : ft;
    double tau = t - double(k) * bt;
    return tau >= edge ? level : before + (level - before) * tau / edge;
}

} // namespace

// Embedded through the SPICE stage: the block becomes the pattern sampled on its grid; a deck
// whose source reports fatal fails its block, and the next deck runs.
TEST_F(TVptnDeck, EmbeddedThroughTheSpiceStage)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    auto sub = [&](const std::string& folder, const std::string& model) {
        ::mkdir((dir + folder).c_str(), 0755);
        return tmp.Write(folder + "/pat.sp", ".subckt PAT inp inn outp outn\na1 %vd(outp outn) pm\n"
                                             ".model pm vptn(" + model + ")\n.ends\n");
    };
    const std::string good = sub("good", "pat=\"1100101\" nr=0 v=0.9 bt=1e-10 rt=2e-11 ft=3e-11");
    const std::string bad = sub("bad", "pat=\"1102\"");
    auto params = [](const std::string& ckt) {
        return "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME PAT))";
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            cmhost::TAmiModel failing(lib, params(bad));
            ASSERT_NE(failing.handle, nullptr);
            EXPECT_NE(failing.message.find("[F5002]"), std::string::npos) << failing.message;
            std::vector<double> in = cmhost::testBlock(64, 0.0), x = in;
            EXPECT_EQ(failing.getWave(x), 0);
            EXPECT_EQ(x, in);
        }
        cmhost::TAmiModel model(lib, params(good));
        EXPECT_EQ(model.initResult, 1) << model.message;
        std::vector<double> x = cmhost::testBlock(80, 0.0);
        ASSERT_EQ(model.getWave(x), 1);
        for (size_t i = 1; i < x.size(); ++i)
            EXPECT_NEAR(x[i], expected("1100101", 0.9, 1e-10, 2e-11, 3e-11, double(i) * 1e-11), 1e-6) << i;
    }
}
