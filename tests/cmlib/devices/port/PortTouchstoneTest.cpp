// The extraction port's conversion of AC results into a Touchstone file, on small raw files
// written here (no simulator).

#include "cmlib/devices/port/portTouchstone.h"
#include "wfm/wfm.h"

#include <gtest/gtest.h>

#include "PortTestUtil.h"
#include "common/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// Short name for the S values and phasors; the tables below build them as C(re, im).
typedef std::complex<double> C;

// One AC sweep as it goes into the raw file. names and values run in parallel, and each column of
// values must hold as many entries as freqs, because writeRaw indexes all columns by the
// frequency's position. A test that shortens freqs has to shorten the columns with it.
struct TPlot {
    std::vector<double> freqs;
    std::vector<std::string> names;            // variables after the scale
    std::vector<std::vector<C>> values;        // per variable, one value per frequency
};

// A binary complex raw file of the simulator's layout, one block per plot.
void writeRaw(const std::string& path, const std::vector<TPlot>& plots)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper alone, which therefore has to be void; the calling
    // test is marked failed but runs on.
    ASSERT_NE(f, nullptr);
    for (const TPlot& p : plots) {
        std::string h = "Title: test\nDate: today\nPlotname: AC Analysis\nFlags: complex\n";
        // The frequency scale counts as variable 0, hence the + 1 here and in the numbering below.
        // Two ports give four names, so the header says 5 variables.
        h += "No. Variables: " + std::to_string(p.names.size() + 1) + "\n";
        h += "No. Points: " + std::to_string(p.freqs.size()) + "\nVariables:\n";
        h += "\t0\tfrequency\tfrequency grid=3\n";
        for (size_t v = 0; v < p.names.size(); ++v)
            h += "\t" + std::to_string(v + 1) + "\t" + p.names[v] + "\tvoltage\n";
        h += "Binary:\n";
        std::fwrite(h.data(), 1, h.size(), f);
        // The data go point by point, not column by column: the scale first, then each variable at
        // that frequency. With the complex flag every number is a pair of doubles, so the real
        // frequency carries a zero imaginary part. Four variables make 5 * 16 = 80 bytes per
        // point.
        for (size_t k = 0; k < p.freqs.size(); ++k) {
            double x[2] = {p.freqs[k], 0.0};
            std::fwrite(x, sizeof(double), 2, f);
            for (const std::vector<C>& col : p.values) {
                double v[2] = {col[k].real(), col[k].imag()};
                std::fwrite(v, sizeof(double), 2, f);
            }
        }
    }
    std::fclose(f);
}

// The plots a simulator would leave for a network of known S (sources of value vs, every port
// with its own source node "s<l>" and port node "p<l>"): with port l driven, V_i = vs (S_il +
// [i = l]) / 2.
std::vector<TPlot> plotsFor(const std::vector<std::vector<C>>& s, C vs, const std::vector<double>& freqs)
{
    const size_t n = s.size();
    std::vector<TPlot> plots;
    // Plot l is the run with port l + 1 driven, so the order of the plots is what ties a result to
    // its column of S.
    for (size_t l = 0; l < n; ++l) {
        TPlot p;
        p.freqs = freqs;
        // Each port adds its source and then its node, so values[2 * i] is v(s) and values[2 * i +
        // 1] is v(p) of port i + 1. The tests that damage a plot pick their column by this order.
        for (size_t i = 0; i < n; ++i) {
            p.names.push_back("v(s" + std::to_string(i + 1) + ")");
            p.names.push_back("v(p" + std::to_string(i + 1) + ")");
            // Undriven sources stay at zero. For vs = 1, S11 = 0 and S21 = -0.5 with port 1
            // driven, v(p1) is 0.5 and v(p2) is -0.25.
            std::vector<C> src(freqs.size(), i == l ? vs : C()), node(freqs.size());
            for (size_t k = 0; k < freqs.size(); ++k)
                node[k] = vs * (s[i][l] + (i == l ? 1.0 : 0.0)) / 2.0;
            p.values.push_back(src);
            p.values.push_back(node);
        }
        plots.push_back(p);
    }
    return plots;
}

// Probes for the names that plotsFor writes, numbered from 1; a change of naming in one must be
// made in the other. All ports get the same z0, and a test wanting a mix edits the result.
std::vector<portProbe> probes(int n, double z0 = 50.0)
{
    std::vector<portProbe> p;
    for (int i = 1; i <= n; ++i)
        p.push_back({"P" + std::to_string(i), "v(s" + std::to_string(i) + ")", "v(p" + std::to_string(i) + ")", z0});
    return p;
}

// Conversion with its progress lines captured.
struct TConversion {
    bool written = false;
    std::string lines;
};

TConversion convert(const std::string& raw, const std::vector<portProbe>& ports)
{
    TConversion c;
    // An unnamed temporary file takes the progress lines, so nothing is added to the test's
    // folder, and it is gone once closed.
    std::FILE* out = std::tmpfile();
    c.written = portConvert(raw, ports, out, 0);
    // After the conversion the position stands at the end of the text. C also requires a
    // repositioning between writing and reading the same stream.
    std::rewind(out);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
        c.lines.append(buf, n);
    std::fclose(out);
    return c;
}

// Strictly rising, and three long, so index 2 is the last point, which the damage tests below
// alter.
const std::vector<double> kFreqs = {1e6, 5e8, 1e9};

} // namespace

// The port count goes into the new extension, and a name with no extension gets one appended. Both
// kinds of slash end the folder part.
TEST(PortTouchstone, OutputPathReplacesTheFileNamesExtension)
{
    struct Case {
        const char* raw;
        int ports;
        const char* out;
    };
    const Case cases[] = {
        {"C:/w/run.raw", 2, "C:/w/run.s2p"},
        {"run", 2, "run.s2p"},
        {"/data/a.b.raw", 3, "/data/a.b.s3p"},
        {"dir\\x.raw", 4, "dir\\x.s4p"},
        // a "." in a folder name stays: the file lands beside the raw file
        {"C:/w.1/run", 2, "C:/w.1/run.s2p"},
        {"/tmp/v.2\\run", 2, "/tmp/v.2\\run.s2p"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portOutputPath(c.raw, c.ports), c.out) << c.raw;
}

// Matrices as the measurement sees them, S_il the response of port i to the excitation of port
// l, through sources of any phase: the file holds them in the standard order.
TEST(PortTouchstone, ResponsesLandInTheirRowAndColumn)
{
    orvtest::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::vector<C>> s;  // [i][l]
        C vs;
    };
    // The one-way networks have S21 = -0.5 and S12 = 0, so a transposed matrix cannot pass. The
    // last case gives each of its nine entries a different value, which shows up any misplaced
    // one. A complex vs makes the result depend on dividing by the source's phasor; dividing by
    // its magnitude would leave a rotated S.
    const std::vector<Case> cases = {
        {"one-way two-port", {{C(0), C(0)}, {C(-0.5), C(0)}}, C(1)},
        {"one-way, phased source", {{C(0), C(0)}, {C(-0.5), C(0)}}, C(0, 1)},
        {"lossy line, source at 30 degrees",
         {{C(0.1, -0.2), C(0.7, 0.1)}, {C(0.6, 0.3), C(-0.05, 0.02)}}, std::polar(2.0, 0.5236)},
        {"three ports, one-way 1 to 2",
         {{C(0), C(0), C(0)}, {C(-0.5), C(0), C(0)}, {C(0), C(0), C(0)}}, C(1)},
        {"three ports, all different",
         {{C(0.1), C(0.2, 0.1), C(0.3)}, {C(0.4), C(0.5), C(0.6, -0.2)}, {C(0.7), C(0.8), C(0.9)}},
         C(0, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.s.size());
        const std::string raw = dir.File("run.raw");
        writeRaw(raw, plotsFor(c.s, c.vs, kFreqs));
        TConversion conv = convert(raw, probes(n));
        ASSERT_TRUE(conv.written) << conv.lines;
        const std::string out = portOutputPath(raw, n);
        EXPECT_NE(conv.lines.find("Generate " + out + " status: OK\n"), std::string::npos);
        orvtest::TTouchstone back = orvtest::ReadTouchstone(out);
        // The sizes are asserted, not just expected, because the loops below index by them.
        ASSERT_EQ(back.s.size(), kFreqs.size());
        ASSERT_EQ(back.ports, n);
        EXPECT_EQ(back.z0, 50.0);
        for (size_t k = 0; k < back.s.size(); ++k)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_LT(std::abs(back.s[k][size_t(i)][size_t(j)] - c.s[size_t(i)][size_t(j)]), 2e-6)
                        << "S" << i + 1 << j + 1 << " at " << kFreqs[k];
        // the option line carries the ports' reference impedance
        const std::string text = orvtest::ReadFile(out);
        EXPECT_NE(text.find("\n# Hz S RI R 50\n"), std::string::npos) << text;
        // The cases share one raw name, so those of equal port count share an output name too.
        // Without the removal a later case could read its predecessor's file.
        std::remove(out.c_str());
    }
}

TEST(PortTouchstone, LinesOfAConversion)
{
    orvtest::TempDir dir;
    const std::string raw = dir.File("lines.raw");
    writeRaw(raw, plotsFor({{C(0.2), C(0.3)}, {C(0.3), C(0.2)}}, C(1), kFreqs));
    TConversion conv = convert(raw, probes(2));
    EXPECT_TRUE(conv.written);
    // The whole text is compared, so an extra line, a missing one or a changed order fails here;
    // the other tests of successful conversions search for single lines.
    EXPECT_EQ(conv.lines, "Start post-processing raw " + raw + "...\n"
                          "Processing data for port 1: P1...\n"
                          "Processing data for port 2: P2...\n"
                          "Generate " + dir.File("lines.s2p") + " status: OK\n");
}

TEST(PortTouchstone, DifferentReferenceImpedancesAreWarnedAbout)
{
    orvtest::TempDir dir;
    const std::string raw = dir.File("z.raw");
    writeRaw(raw, plotsFor({{C(0.2), C(0.3)}, {C(0.3), C(0.2)}}, C(1), kFreqs));
    // The same voltages serve for any z0, since plotsFor works from S and the source alone.
    std::vector<portProbe> ports = probes(2, 75.0);
    TConversion same = convert(raw, ports);
    ASSERT_TRUE(same.written);
    EXPECT_EQ(same.lines.find("Warning"), std::string::npos);
    EXPECT_NE(orvtest::ReadFile(dir.File("z.s2p")).find("\n# Hz S RI R 75\n"), std::string::npos);
    // Port 2 alone changes, so port 1's 75 ohm is still the value the option line is to give.
    ports[1].z0 = 50.0;
    TConversion differ = convert(raw, ports);
    // Differing references bring a warning but do not stop the file from being written.
    ASSERT_TRUE(differ.written);
    EXPECT_NE(differ.lines.find("Warning: the ports' reference impedances differ; the option line "
                                "gives port 1's 75 ohm...\n"),
              std::string::npos)
        << differ.lines;
}

// Results that cannot make a whole file write none, and leave an older one as it was.
TEST(PortTouchstone, IncompleteResultsWriteNoFile)
{
    orvtest::TempDir dir;
    const std::vector<std::vector<C>> s = {{C(0.2), C(0.3)}, {C(0.3), C(0.2)}};
    std::vector<TPlot> onePlot = plotsFor(s, C(1), kFreqs);
    // The run with port 2 driven is dropped; port 1's is whole, so the error must name P2.
    onePlot.pop_back();
    std::vector<TPlot> shorter = plotsFor(s, C(1), kFreqs);
    // Frequencies and columns are cut together, which leaves a well-formed plot of two points
    // against the first plot's three.
    shorter[1].freqs.pop_back();
    for (auto& col : shorter[1].values)
        col.pop_back();
    std::vector<TPlot> otherFreqs = plotsFor(s, C(1), kFreqs);
    // The count stays at three and the frequencies still rise, so only a comparison of the values
    // themselves can tell the plots apart.
    otherFreqs[1].freqs[2] = 2e9;
    std::vector<TPlot> zeroSource = plotsFor(s, C(1), kFreqs);
    zeroSource[1].values[2] = std::vector<C>(kFreqs.size());  // v(s2) of the second excitation
    std::vector<TPlot> missingProbe = plotsFor(s, C(1), kFreqs);
    // names[3] is v(p2). It is missing from the first plot, so the error names P1, the port driven
    // there, and not the port whose probe is absent.
    missingProbe[0].names[3] = "v(q2)";
    std::vector<TPlot> nanValue = plotsFor(s, C(1), kFreqs);
    // Column 1 is v(p1) and index 2 is the third point, which is what the reader's message below
    // spells out.
    nanValue[0].values[1][2] = C(std::nan(""), 0.0);
    std::vector<TPlot> noPoints = plotsFor(s, C(1), {});

    // Empty plots mean that no raw file is written; such a case also leaves line empty, which
    // selects the exact comparison of the whole output.
    struct Case {
        const char* name;
        std::vector<TPlot> plots;
        std::string line;  // empty: the file is missing
    };
    const std::vector<Case> cases = {
        {"one plot for two ports", onePlot, "Error processing data for port P2...\n"},
        {"fewer points in the second plot", shorter, "Error processing data for port P2...\n"},
        {"other frequencies in the second plot", otherFreqs, "Error processing data for port P2...\n"},
        {"source voltage zero", zeroSource, "Error processing data for port P2...\n"},
        {"a probe not in the file", missingProbe, "Error processing data for port P1...\n"},
        // a file the reader refuses: its cause, as it gives it
        {"a value that is not a number", nanValue,
         " is not found for processing...\n" + dir.File("bad.raw") +
             ": the value of v(p1)_REAL at point 3 is not a finite number (nan)\n"},
        {"a plot of no points", noPoints,
         " is not found for processing...\n" + dir.File("bad.raw") + ": its first plot holds no points\n"},
        {"no file", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = dir.File("bad.raw");
        // Clears the raw file of the case before, which the "no file" case would otherwise
        // convert.
        std::remove(raw.c_str());
        if (!c.plots.empty())
            writeRaw(raw, c.plots);
        const std::string out = dir.File("bad.s2p");
        orvtest::WriteFile(out, "older file\n");
        TConversion conv = convert(raw, probes(2));
        EXPECT_FALSE(conv.written);
        if (!c.line.empty()) {
            EXPECT_NE(conv.lines.find(c.line), std::string::npos) << conv.lines;
            EXPECT_NE(conv.lines.find("Generate " + out + " status: FAILED\n"), std::string::npos)
                << conv.lines;
        } else {
            EXPECT_EQ(conv.lines, "Start post-processing raw " + raw + "...\nGenerate " + raw +
                                      " is not found for processing...\nGenerate " + out +
                                      " status: FAILED\n");
        }
        // Fails if the conversion truncates, replaces or deletes the output before it knows that
        // its results are complete.
        EXPECT_EQ(orvtest::ReadFile(out), "older file\n");
    }
}

TEST(PortTouchstone, UnwritableOutputLeavesNoFile)
{
    orvtest::TempDir dir;
    const std::string raw = dir.File("run.raw");
    writeRaw(raw, plotsFor({{C(0.2), C(0.3)}, {C(0.3), C(0.2)}}, C(1), kFreqs));
    // a folder where the file would go
    ASSERT_EQ(::mkdir(dir.File("run.s2p").c_str(), 0755), 0);
    // The raw data are good, so the failure can come only from the output. A folder of that name
    // blocks the file even for a user whom permissions would not stop.
    TConversion conv = convert(raw, probes(2));
    EXPECT_FALSE(conv.written);
    EXPECT_NE(conv.lines.find("status: FAILED\n"), std::string::npos);
    // nothing left beside it
    EXPECT_EQ(orvtest::ListFolder(dir.Path()), (std::vector<std::string>{"run.raw", "run.s2p"}));
}
