// The extraction port in the real simulator: decks of short cards expanded by orv_expand and run
// by the stand-alone program with the library named in a ".spiceinit", and the same measurement
// run embedded through the SPICE stage. scikit-rf reads every file written.

#include <gtest/gtest.h>

#include "PortTestUtil.h"
#include "cmlib/AmiHost.h"
#include "common/TempDir.h"  // ReadFile, FileExists

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::complex<double> C;
using cmhost::kNgspice;

bool haveSkrf() { return std::system("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") == 0; }

// scikit-rf's reading of a Touchstone file: [k][i][j] = S_ij.
std::vector<orvtest::TSMatrix> skrfRead(const cmhost::LowerCaseTempDir& dir, const std::string& file)
{
    const std::string out = dir.File("skrf.txt");
    std::remove(out.c_str());
    cmhost::TRun r = cmhost::runProgram(
        {"/usr/bin/python3", std::string(ORV_SOURCE_DIR) + "/tests/common/skrf_dump.py", out, file});
    std::vector<orvtest::TSMatrix> s;
    std::ifstream in(out);
    std::string line;
    int ports = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "ports") {
            words >> ports;
        } else if (ports > 0 && first != "file" && first != "error") {
            orvtest::TSMatrix m(static_cast<size_t>(ports), std::vector<C>(static_cast<size_t>(ports)));
            for (auto& row : m)
                for (C& v : row) {
                    double re = 0, im = 0;
                    words >> re >> im;
                    v = C(re, im);
                }
            s.push_back(m);
        }
    }
    return s;
}

class TPortDeck : public cmhost::TStandAlone {
protected:
    // Expands the deck's short cards and runs it in batch mode with its raw file at raw.
    cmhost::TRun run(const std::string& name, const std::string& deck, const std::string& raw)
    {
        const std::string shortDeck = tmp.Write(name + ".cir", deck);
        const std::string full = dir + name + ".full.cir";
        cmhost::TRun expand = cmhost::runProgram({ORV_EXPAND_TOOL, shortDeck, full});
        EXPECT_EQ(expand.status, 0) << expand.output;
        return cmhost::runProgram({kNgspice, "-b", "-r", raw, full}, "", tmp.Path());
    }

    // Checks the file against the expected matrix and against scikit-rf's reading of it.
    void expectFile(const std::string& path, const orvtest::TSMatrix& expected)
    {
        orvtest::TTouchstone t = orvtest::ReadTouchstone(path);
        ASSERT_TRUE(t.ok) << path;
        const size_t n = expected.size();
        ASSERT_EQ(t.ports, int(n));
        EXPECT_EQ(t.freqs, (std::vector<double>{1e6, 5.005e8, 1e9}));
        for (size_t k = 0; k < t.s.size(); ++k)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j) {
                    EXPECT_NEAR(t.s[k][i][j].real(), expected[i][j].real(), 1e-6) << "S" << i + 1 << j + 1;
                    EXPECT_NEAR(t.s[k][i][j].imag(), expected[i][j].imag(), 1e-6) << "S" << i + 1 << j + 1;
                }
        if (!haveSkrf())
            return;
        std::vector<orvtest::TSMatrix> sk = skrfRead(tmp, path);
        ASSERT_EQ(sk.size(), t.s.size()) << "scikit-rf did not read " << path;
        for (size_t k = 0; k < sk.size(); ++k)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    EXPECT_LT(std::abs(sk[k][i][j] - t.s[k][i][j]), 1e-9) << "S" << i + 1 << j + 1;
    }
};

// Ports on nodes p1 .. pN, each with its own source; the control card names the raw file.
std::string portDeck(const std::string& title, int ports, const std::string& network,
                     const std::string& raw, const std::string& sourceAc = "AC 1",
                     int controlCount = -1)
{
    std::ostringstream d;
    d << title << "\n" << network;
    for (int k = 1; k <= ports; ++k)
        d << "V" << k << " s" << k << " 0 " << sourceAc << "\n"
          << "APX" << k << " s" << k << " p" << k << " 0 P" << k << "\n"
          << ".model P" << k << " port(z0=50 port=" << k << " name=\"port" << k << "\")\n";
    d << "APXC [" << (controlCount < 0 ? ports : controlCount) << "] PM\n"
      << ".model PM port(name=\"" << raw << "\")\n"
      << ".ac lin 3 1e6 1e9\n.end\n";
    return d.str();
}

const std::string kSeries = "R1 p1 p2 50\n";
const std::string kShunt = "R1 p1 0 25\nVJOIN p1 p2 0\n";  // both ports on one node
const std::string kOneWay = "R1 p1 0 50\nG1 p2 0 p1 0 0.02\nR2 p2 0 50\n";

} // namespace

TEST_F(TPortDeck, SParametersOfSmallNetworks)
{
    const C third(1.0 / 3.0), twoThirds(2.0 / 3.0), h(0.5), z(0.0);
    struct Case {
        const char* name;
        int ports;
        std::string network;
        std::string sourceAc;
        orvtest::TSMatrix s;
    };
    const std::vector<Case> cases = {
        {"series 50 ohm", 2, kSeries, "AC 1", {{third, twoThirds}, {twoThirds, third}}},
        {"shunt 25 ohm", 2, kShunt, "AC 1", {{-h, h}, {h, -h}}},
        {"one-way 1 to 2", 2, kOneWay, "AC 1", {{z, z}, {-h, z}}},
        {"one-way with an isolated third port", 3, kOneWay + "R3 p3 0 50\n", "AC 1",
         {{z, z, z}, {-h, z, z}, {z, z, z}}},
        {"series 50 ohm, sources at 90 degrees", 2, kSeries, "AC 1 90",
         {{third, twoThirds}, {twoThirds, third}}},
        {"one-way, sources at -45 degrees, amplitude 2", 2, kOneWay, "AC 2 -45", {{z, z}, {-h, z}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = dir + "run.raw";
        const std::string out = dir + "run.s" + std::to_string(c.ports) + "p";
        std::remove(out.c_str());
        cmhost::TRun r = run("deck", portDeck(c.name, c.ports, c.network, raw, c.sourceAc), raw);
        EXPECT_EQ(r.status, 0) << r.output;
        for (int k = 1; k <= c.ports; ++k)
            EXPECT_EQ(cmhost::countOf(r.output, "apxc: [I6001] Excite port " + std::to_string(k) + "...\n"), 1)
                << r.output;
        EXPECT_NE(r.output.find("Start post-processing raw " + raw + "...\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Generate " + out + " status: OK\n"), std::string::npos) << r.output;
        EXPECT_EQ(cmhost::countOf(r.output, "Warning"), 0) << r.output;
        expectFile(out, c.s);
        const std::string text = orvtest::ReadFile(out);
        EXPECT_NE(text.find("\n# Hz S RI R 50\n"), std::string::npos) << text;
        if (c.ports == 3) {
            // row by row: the fourth pair of a line is row 2, column 1
            std::istringstream lines(text);
            std::string line;
            int rows = 0;
            while (std::getline(lines, line)) {
                if (line.empty() || line[0] == '!' || line[0] == '#')
                    continue;
                std::istringstream words(line);
                std::vector<double> v{std::istream_iterator<double>(words), std::istream_iterator<double>()};
                ASSERT_EQ(v.size(), 19u) << line;
                EXPECT_NEAR(v[1 + 2 * 3], -0.5, 1e-6) << line;
                ++rows;
            }
            EXPECT_EQ(rows, 3);
        }
    }
}

// Decks that cannot be measured: a clear report, the run stops or the conversion writes no
// file, and the simulator ends normally.
TEST_F(TPortDeck, BadDecks)
{
    const std::string raw = dir + "bad.raw";
    auto deck = [&](const std::string& extra, int controlCount = -1, int ports = 2,
                    const std::string& network = kSeries) {
        return portDeck("bad deck", ports, network + extra, raw, "AC 1", controlCount);
    };
    std::string noControl = deck("");
    noControl.replace(noControl.find("APXC"), noControl.find(".ac") - noControl.find("APXC"), "");
    std::string twice = deck("");
    twice.replace(twice.find("port=2"), 6, "port=1");
    std::string onlyZ0 = deck("");
    onlyZ0.replace(onlyZ0.find(" port=2"), 7, "");
    std::string zeroZ0 = deck("");
    zeroZ0.replace(zeroZ0.find("z0=50 port=2"), 5, "z0=0");
    struct Case {
        const char* name;
        std::string deck;
        const char* report;  // in the output
        bool fileWritten;
    };
    const std::vector<Case> cases = {
        {"control card counts more ports than there are", deck("", 3),
         "apxc: [W6008] Excitation 3 drives no port: the deck has 2 ports.", true},
        {"control card counts fewer ports than there are", deck("R3 p3 0 50\n", 2, 3),
         "Error processing data for port port3...\n", false},
        {"no control instance", noControl,
         "[F6010] Port instances need one control instance (no z0, no port).", false},
        {"two ports numbered 1", twice, "[F6009] Port numbers must run from 1 to 2, each used once.", false},
        {"z0 without port", onlyZ0, "apx2: [F6011] A port model must give both z0 and port, or neither.", false},
        {"z0 of 0 ohm", zeroZ0, "[F6012] Reference impedance 0 of port 2 must be above 0.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(raw.c_str());
        for (const char* f : {"bad.s2p", "bad.s3p"})
            std::remove((dir + f).c_str());
        cmhost::TRun r = run("bad", c.deck, raw);
        // A fatal report or an extraction that wrote nothing ends the program with status 1.
        EXPECT_EQ(r.status, c.fileWritten ? 0 : 1) << r.output;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
        const bool written = orvtest::FileExists(dir + "bad.s2p") || orvtest::FileExists(dir + "bad.s3p");
        EXPECT_EQ(written, c.fileWritten) << r.output;
        if (!c.fileWritten)
            EXPECT_EQ(r.output.find("status: OK"), std::string::npos) << r.output;
    }
}

TEST_F(TPortDeck, UnwritableOutput)
{
    // The raw file in a folder that does not exist: the simulator refuses to run.
    const std::string lost = dir + "missing/run.raw";
    cmhost::TRun r = run("lost", portDeck("lost", 2, kSeries, lost), lost);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.output;
    EXPECT_NE(r.output.find(lost + ": No such file or directory"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Generate"), std::string::npos) << r.output;
    // A folder where the Touchstone file would go.
    ASSERT_EQ(::mkdir((dir + "run.s2p").c_str(), 0755), 0);
    const std::string raw = dir + "run.raw";
    r = run("blocked", portDeck("blocked", 2, kSeries, raw), raw);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Generate " + dir + "run.s2p status: FAILED\n"), std::string::npos) << r.output;
}

namespace {

// A SPICE stage sub-circuit file that passes the block through and, beside it, measures a
// network with ports (the stage's deck includes the file).
std::string stageFile(const std::string& portCards)
{
    return ".subckt PASS inp inn outp outn\nE1 outp outn inp inn 1\n.ends\n" + portCards;
}

} // namespace

// The same measurement embedded, through the SPICE stage and the library's runner; a deck that
// stops with a fatal report fails its block, and the next deck runs.
TEST_F(TPortDeck, EmbeddedThroughTheSpiceStage)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    ::mkdir((dir + "good").c_str(), 0755);
    ::mkdir((dir + "bad").c_str(), 0755);
    auto cards = [&](const std::string& raw) {
        std::string d = portDeck("", 2, kOneWay, raw);
        return d.substr(1, d.find(".end") - 1);  // no title, no ".end"
    };
    const std::string raw = dir + "good/meas.raw";
    const std::string good = tmp.Write("good/pass.sp", stageFile(cards(raw)));
    std::string badCards = cards(dir + "bad/meas.raw");
    badCards.replace(badCards.find("port=2"), 6, "port=1");
    const std::string bad = tmp.Write("bad/pass.sp", stageFile(badCards));
    auto params = [](const std::string& ckt) {
        return "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME PASS))";
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::remove((dir + "good/meas.s2p").c_str());
        {
            cmhost::TAmiModel failing(lib, params(bad));
            ASSERT_NE(failing.handle, nullptr);
            EXPECT_EQ(failing.initResult, 0);
            EXPECT_NE(failing.message.find("[F6009]"), std::string::npos) << failing.message;
            std::vector<double> in = cmhost::testBlock(64, 0.0), x = in;
            EXPECT_EQ(failing.getWave(x), 0);
            EXPECT_EQ(x, in);
            EXPECT_FALSE(orvtest::FileExists(dir + "bad/meas.s2p"));
        }
        cmhost::TAmiModel model(lib, params(good));
        EXPECT_EQ(model.initResult, 1) << model.message;
        std::vector<double> in = cmhost::testBlock(64, 0.2), x = in;
        ASSERT_EQ(model.getWave(x), 1);
        for (size_t i = 1; i < x.size(); ++i)
            ASSERT_NEAR(x[i], in[i], 1e-9) << i;
        EXPECT_TRUE(orvtest::FileExists(raw));
        expectFile(dir + "good/meas.s2p", {{C(0), C(0)}, {C(-0.5), C(0)}});
    }
    // Results for a folder that does not exist: nothing is written, and the extraction that
    // wrote nothing fails the stage; the next deck runs.
    ::mkdir((dir + "lost").c_str(), 0755);
    const std::string lost = tmp.Write("lost/pass.sp", stageFile(cards(dir + "lost/no/meas.raw")));
    {
        cmhost::TAmiModel model(lib, params(lost));
        EXPECT_EQ(model.initResult, 0) << model.message;
        EXPECT_NE(model.message.find("[F6006] Generate " + dir + "lost/no/meas.s2p status: FAILED"),
                  std::string::npos) << model.message;
        std::vector<double> in = cmhost::testBlock(64, 0.2), x = in;
        EXPECT_EQ(model.getWave(x), 0);
        EXPECT_FALSE(orvtest::FileExists(dir + "lost/no"));
    }
    std::remove((dir + "good/meas.s2p").c_str());
    cmhost::TAmiModel model(lib, params(good));
    EXPECT_EQ(model.initResult, 1) << model.message;
    std::vector<double> in = cmhost::testBlock(64, 0.2), x = in;
    EXPECT_EQ(model.getWave(x), 1);
    EXPECT_TRUE(orvtest::FileExists(dir + "good/meas.s2p"));
}
