// The device "ibis" in the real ngspice: the stand-alone program with "codemodel" in a
// .spiceinit, and embedded through the library's deck runner (the SPICE stage of a model).

#include <gtest/gtest.h>

#include "common/CodeModelLink.h"
#include "IbisFixtures.h"
#include "common/KeptAmiLibrary.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* kNgspice = "/usr/bin/ngspice";

// Runs ngspice -b on the deck in the working directory; its output goes to a file.
int runNgspice(const std::string& deck, std::string& output)
{
    const std::string log = deck + ".log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::string prog = kNgspice, batch = "-b", d = deck;
    char* argv[] = {&prog[0], &batch[0], &d[0], nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, kNgspice, &fa, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    output = orvtest::ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "name = value" lines of .meas and print output.
std::map<std::string, double> values(const std::string& output)
{
    std::map<std::string, double> v;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string name, eq;
        double x;
        if (l >> name >> eq >> x && eq == "=")
            v[name] = x;
    }
    return v;
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// An instance card with every connection; pin and input nodes given.
std::string buffer(const std::string& name, const std::string& in, const std::string& pin,
                   const std::string& enb, const std::string& model)
{
    const std::string n = name;
    return name + " " + in + " " + pin + " " + enb + " " + n + "c " + n + "pu " + n + "pd " + n + "pc " + n +
           "gc " + pin + " " + n + "pu " + pin + " " + n + "pd " + pin + " " + n + "pc " + pin + " " + n +
           "gc " + model + "\n";
}

class TIbisNgspice : public ::testing::Test {
protected:
    ibisfix::TWorkDir dir;
    void SetUp() override
    {
        if (!orvtest::FileExists(kNgspice))
            GTEST_SKIP() << "ngspice program not installed";
        dir.Write(".spiceinit", orvtest::CodeModelLine(dir.Path(), ORV_LIBRARY_PATH));
        dir.Write("lin50.ibs", ibisfix::Linear());
    }
    // Writes the deck as name, runs it and gives the "name = value" lines of its output.
    std::map<std::string, double> Run(const std::string& name, const std::string& deck, std::string& out)
    {
        dir.Write(name, deck);
        runNgspice(name, out);
        return values(out);
    }
};

} // namespace

TEST_F(TIbisNgspice, LinearBufferDcLevels)
{
    const std::string deck =
        "linear buffer dc\n"
        "vhi hi 0 1\nvlo lo 0 0\nven en 0 1\nvoff off 0 0\nvcc vcc 0 3.3\n" +
        buffer("a1", "hi", "o1", "en", "buf") + "r1 o1 0 50\n" +
        buffer("a2", "lo", "o2", "en", "buf") + "r2 o2 vcc 50\n" +
        buffer("a3", "hi", "o3", "off", "buf") + "r3 o3 0 50\n" +
        buffer("a4", "lo", "o4", "off", "buf") + "r4 o4 vcc 50\n" +
        ".model buf ibis(file=\"lin50.ibs\" model=\"lin50\")\n"
        ".control\nop\nprint v(o1) v(o2) v(o3) v(o4)\n.endc\n.end\n";
    std::string out;
    std::map<std::string, double> v = Run("dc.cir", deck, out);
    ASSERT_EQ(v.count("v(o4)"), 1u) << out;
    EXPECT_NEAR(v["v(o1)"], 1.650, 1e-3) << "high into 50 ohm to ground";
    EXPECT_NEAR(v["v(o2)"], 1.650, 1e-3) << "low into 50 ohm to 3.3 V";
    EXPECT_NEAR(v["v(o3)"], 0.0, 1e-6) << "disabled: no drive";
    EXPECT_NEAR(v["v(o4)"], 3.3, 1e-6) << "disabled: no drive";
}

TEST_F(TIbisNgspice, RampOnlyTransitionTakesItsSlewRate)
{
    // 20 % to 80 % of the 1.65 V swing into 50 ohm: 0.99 V at 0.99 V / 0.5 ns.
    const std::string deck =
        "linear buffer ramp\n"
        "vin in 0 pwl(0 0 1n 0 1.01n 1 6n 1 6.01n 0)\nven en 0 1\n" +
        buffer("a1", "in", "out", "en", "buf") + "rload out 0 50\n" +
        buffer("a2", "in", "out2", "en", "buf") + "rload2 out2 vcc 50\nvcc vcc 0 3.3\n" +
        ".model buf ibis(file=\"lin50.ibs\" model=\"lin50\")\n"
        ".tran 1p 12n\n"
        ".meas tran r20 when v(out)=0.33 rise=1\n.meas tran r80 when v(out)=1.32 rise=1\n"
        ".meas tran f80 when v(out)=1.32 fall=1\n.meas tran f20 when v(out)=0.33 fall=1\n"
        ".meas tran s20 when v(out2)=1.98 rise=1\n.meas tran s80 when v(out2)=2.97 rise=1\n"
        ".meas tran vend find v(out) at=5.9n\n.meas tran vlow find v(out) at=11.9n\n"
        ".end\n";
    dir.Write("ramp.cir", deck);
    std::string out;
    EXPECT_EQ(runNgspice("ramp.cir", out), 0) << out;
    std::map<std::string, double> v = values(out);
    ASSERT_TRUE(v.count("r20") && v.count("r80") && v.count("f20") && v.count("f80")) << out;
    EXPECT_NEAR(v["r80"] - v["r20"], 0.5e-9, 0.015e-9);
    EXPECT_NEAR(v["f20"] - v["f80"], 0.5e-9, 0.015e-9);
    // Into a load to 3.3 V the rising edge also swings 1.65 V.
    ASSERT_TRUE(v.count("s20") && v.count("s80")) << out;
    EXPECT_NEAR(v["s80"] - v["s20"], 0.5e-9, 0.015e-9);
    EXPECT_NEAR(v["vend"], 1.65, 1e-3);
    EXPECT_NEAR(v["vlow"], 0.0, 1e-3);
    // The edge starts where the input crosses 0.8 V (1.008 ns).
    EXPECT_NEAR(v["r20"], 1.008e-9 + 0.75e-9 / 18 + 0.75e-9 / 6, 5e-12);
}

TEST_F(TIbisNgspice, ReceiverShowsHysteresis)
{
    const std::string deck = "receiver\nvpin pin 0 pwl(0 0 5n 3.3 10n 0 15n 1.5 20n 1.5)\nvin in 0 0\n" +
                             buffer("a1", "in", "pin", "0", "rcv") +
                             ".model rcv ibis(file=\"lin50.ibs\" model=\"rcv\")\n.tran 1p 20n\n"
                             ".meas tran vup find v(pin) when v(a1c)=0.5 rise=1\n"
                             ".meas tran vdown find v(pin) when v(a1c)=0.5 fall=1\n"
                             ".meas tran late find v(a1c) at=19n\n.end\n";
    dir.Write("rcv.cir", deck);
    std::string out;
    EXPECT_EQ(runNgspice("rcv.cir", out), 0) << out;
    std::map<std::string, double> v = values(out);
    ASSERT_TRUE(v.count("vup") && v.count("vdown")) << out;
    EXPECT_NEAR(v["vup"], 2.0, 0.01);
    EXPECT_NEAR(v["vdown"], 0.8, 0.01);
    EXPECT_EQ(v["late"], 0.0);  // 1.5 V between the thresholds keeps the low state
}

TEST_F(TIbisNgspice, ModelAbsentFromTheFileStopsTheRun)
{
    const std::string deck = "missing model\nvin in 0 1\n" + buffer("a1", "in", "out", "0", "buf") +
                             "r1 out 0 50\n.model buf ibis(file=\"lin50.ibs\" model=\"nope\")\n"
                             ".tran 1p 1n\n.print tran v(out)\n.end\n";
    dir.Write("miss.cir", deck);
    std::string out;
    EXPECT_NE(runNgspice("miss.cir", out), 0) << out;
    EXPECT_EQ(count(out, "a1: [F3001] model name lin50.ibs : NOPE is not found in the ibis file."), 1) << out;
    EXPECT_EQ(count(out, "[F"), 1) << out;
}

// A [Pulldown] without rows drove the pin to about -1e305 V until ngspice stopped with "Timestep
// too small" and nothing else; the model's build now refuses it, the report naming the model and
// the cause.
TEST_F(TIbisNgspice, BrokenModelStopsTheRunNamingTheCause)
{
    std::string file = ibisfix::WithModels("[Model] BUF\nModel_type Output\nC_comp 1p NA NA\n"
                                           "[Voltage Range] 3.3 NA NA\n" + ibisfix::LinearTables() +
                                           "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n");
    const std::string rows = "-3.3 -66m NA NA\n0 0 NA NA\n6.6 132m NA NA\n";
    file.erase(file.find(rows, file.find("[Pulldown]")), rows.size());
    dir.Write("empty.ibs", file);
    const std::string deck = "empty pull-down\nvin in 0 pulse(0 1 1n 0.1n 0.1n 2n 4n)\nvcc vcc 0 3.3\n" +
                             buffer("a1", "in", "out", "vcc", "buf") +
                             "r1 out 0 50\n.model buf ibis(file=\"empty.ibs\" model=\"buf\")\n"
                             ".tran 10p 10n\n.print tran v(out)\n.end\n";
    dir.Write("empty.cir", deck);
    std::string out;
    runNgspice("empty.cir", out);
    EXPECT_NE(out.find("a1: [F0001] Device status error. model BUF: ERROR (empty.ibs, line 18) - "
                       "[Model] BUF: [Pulldown] has no rows"),
              std::string::npos)
        << out;
}

// The [Rising Waveform] and [Falling Waveform] tables of a model: V_fixture and the (time, typ)
// rows, read from the text as it stands (numbers in the form 1.23E-9).
struct VtTable {
    bool rising = false;
    double vFixture = 0.0;
    std::vector<std::pair<double, double>> rows;
};

std::vector<VtTable> vtTables(const std::string& text, const std::string& model)
{
    std::vector<VtTable> tables;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    VtTable* table = nullptr;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('|'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        if (first[0] == '[') {
            table = nullptr;
            if (first == "[Model]") {
                std::string name;
                words >> name;
                inside = name == model;
            } else if (inside && (line.find("[Rising Waveform]") == 0 || line.find("[Falling Waveform]") == 0)) {
                tables.emplace_back();
                table = &tables.back();
                table->rising = line[1] == 'R';
            }
            continue;
        }
        if (!table)
            continue;
        if (first == "V_fixture") {
            std::string eq;
            words >> eq >> table->vFixture;
            continue;
        }
        char* end = nullptr;
        const double time = std::strtod(first.c_str(), &end);
        double typ = 0.0;
        if (*end == '\0' && (words >> typ))
            table->rows.push_back({time, typ});
    }
    return tables;
}

// A DDR2 memory's file in a vendor's form (four models and a [Model Selector]; the receiver
// NF_IN_800 has six [GND Clamp] rows without a typ value, which the check reports as errors): its
// full-strength DQ driver drives the DC levels of its own I-V tables into 50 ohm and follows its
// own V-T tables into their fixtures; the receiver builds too, the typ corner skipping those six
// rows with a warning each. The levels are the closed-form intersections of the tables and the load line
// (tests/cmlib/devices/ibis/data/ibs_dc_levels.py: high 1.306047 V into 50 ohm to ground, low
// 0.493953 V into 50 ohm to 1.8 V).
TEST_F(TIbisNgspice, VendorDdr2DriverKeepsItsLevelsBesideAnotherModelsFaults)
{
    dir.Write("ddr2_x8_800.ibs",
              orvtest::ReadFile(std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/ibis/data/ddr2_x8_800.ibs"));
    const std::string models = ".model dq ibis(file=\"ddr2_x8_800.ibs\" model=\"DQ_FULL_800\")\n"
                               ".model in ibis(file=\"ddr2_x8_800.ibs\" model=\"NF_IN_800\")\n";
    const std::string dc = "ddr2 dc\nvhi hi 0 1\nvlo lo 0 0\nven en 0 1\nvdd vdd 0 1.8\n" +
                           buffer("a1", "hi", "o1", "en", "dq") + "r1 o1 0 50\n" +
                           buffer("a2", "lo", "o2", "en", "dq") + "r2 o2 vdd 50\n" +
                           buffer("a3", "lo", "o3", "0", "in") + "v3 o3 0 0.9\n" + models +
                           ".control\nop\nprint v(o1) v(o2)\n.endc\n.end\n";
    std::string out;
    std::map<std::string, double> v = Run("dc.cir", dc, out);
    ASSERT_EQ(v.count("v(o2)"), 1u) << out;
    EXPECT_NEAR(v["v(o1)"], 1.306047, 1e-3) << "high into 50 ohm to ground";
    EXPECT_NEAR(v["v(o2)"], 0.493953, 1e-3) << "low into 50 ohm to 1.8 V";
    for (int line = 710; line <= 715; ++line)
        EXPECT_EQ(count(out, "a3: [W0000] model NF_IN_800: WARNING (ddr2_x8_800.ibs, line " + std::to_string(line) +
                                 ") - [Model] NF_IN_800: [GND Clamp] row of "),
                  1)
            << line << "\n" << out;
    EXPECT_EQ(count(out, "[W0000]"), 6) << out;
    EXPECT_EQ(count(out, "[F"), 0) << out;

    // A rising and a falling edge into each waveform's fixture (50 ohm to ground, 50 ohm to
    // 1.8 V), against the typ column of the file's V-T tables from where the input crosses its
    // threshold (0.8 V rising at 1.0008 ns, 0.2 V falling at 4.0008 ns).
    const std::string tran = "ddr2 edges\nvin in 0 pwl(0 0 1n 0 1.001n 1 4n 1 4.001n 0)\nven en 0 1\nvdd vdd 0 1.8\n" +
                             buffer("a1", "in", "o1", "en", "dq") + "r1 o1 0 50\n" +
                             buffer("a2", "in", "o2", "en", "dq") + "r2 o2 vdd 50\n" + models +
                             ".tran 1p 8n\n.control\nrun\nwrdata edges.txt v(o1) v(o2)\n.endc\n.end\n";
    dir.Write("edges.cir", tran);
    runNgspice("edges.cir", out);
    std::vector<double> t, gnd, vdd;
    {
        std::istringstream in(orvtest::ReadFile(dir.Path() + "/edges.txt"));
        double a, b, c, d;
        while (in >> a >> b >> c >> d) {
            t.push_back(a);
            gnd.push_back(b);
            vdd.push_back(d);
        }
    }
    ASSERT_GT(t.size(), 100u) << out;
    auto at = [&](const std::vector<double>& v, double x) {
        size_t i = size_t(std::lower_bound(t.begin(), t.end(), x) - t.begin());
        i = std::min(std::max(i, size_t(1)), t.size() - 1);
        return v[i - 1] + (v[i] - v[i - 1]) * (x - t[i - 1]) / (t[i] - t[i - 1]);
    };
    int compared = 0;
    for (const VtTable& w : vtTables(orvtest::ReadFile(dir.Path() + "/ddr2_x8_800.ibs"), "DQ_FULL_800")) {
        const double start = w.rising ? 1.0008e-9 : 4.0008e-9;
        const std::vector<double>& pin = w.vFixture > 0.9 ? vdd : gnd;
        for (const auto& row : w.rows) {
            EXPECT_NEAR(at(pin, start + row.first), row.second, 3e-3)
                << (w.rising ? "rising" : "falling") << " into " << w.vFixture << " V at " << row.first;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 4 * 41);
}

namespace {

// The AMI exports of the deliverable, loaded into this process.
struct TAmi {
    TAmiInitFn init = nullptr;
    TAmiGetWaveFn wave = nullptr;
    TAmiCloseFn close = nullptr;
    TAmi()
    {
        const ORV::TAmiLibrary& library = orvtest::KeptAmiLibrary(ORV_LIBRARY_PATH).library;
        init = library.init;
        wave = library.getWave;
        close = library.close;
    }
    static TAmi& Get()
    {
        static TAmi lib;
        return lib;
    }
};

// Runs a block through a model whose SPICE stage holds the buffer sub-circuit; the block after.
long spiceBlock(const std::string& subckt, std::vector<double>& block, std::string& message)
{
    TAmi& lib = TAmi::Get();
    std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + subckt + "\")(SPC_SUB_NAME IBISDRV))";
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    lib.init(impulse.data(), long(impulse.size()), 0, 1e-11, 1e-9, &params[0], &out, &handle, &msg);
    message = msg ? msg : "";
    std::vector<double> clocks(block.size() + 1, 0.0);
    const long rc = lib.wave(block.data(), long(block.size()), clocks.data(), &out, handle);
    lib.close(handle);
    return rc;
}

} // namespace

TEST_F(TIbisNgspice, EmbeddedThroughTheSpiceStage)
{
    ASSERT_NE(TAmi::Get().init, nullptr) << ORV_LIBRARY_PATH;
    // Relative to the host's working directory: the simulator lower-cases the card's texts.
    const std::string file = "lin50.ibs";
    auto subckt = [&](const char* model) {
        return ".subckt IBISDRV inp inn outp outn\nven en 0 1\n" + buffer("a1", "%vd(inp inn)", "outp", "en", "buf") +
               "rload outp outn 50\nvn outn 0 0\n.model buf ibis(file=\"" + file + "\" model=\"" + model +
               "\")\n.ends\n";
    };
    const std::string good = dir.Write("good.sp", subckt("lin50"));
    const std::string bad = dir.Write("bad.sp", subckt("nope"));
    // 10 ps samples: low for 1 ns, then high.
    std::vector<double> in(400, 0.0);
    for (size_t i = 100; i < in.size(); ++i)
        in[i] = 1.0;
    std::string message;
    std::vector<double> x = in;
    ASSERT_EQ(spiceBlock(good, x, message), 1) << message;
    EXPECT_NEAR(x[50], 0.0, 1e-3);
    EXPECT_NEAR(x[399], 1.65, 1e-3);
    // The model absent from the file fails that block with the report; the host lives on and the
    // next deck runs.
    x = in;
    EXPECT_EQ(spiceBlock(bad, x, message), 0);
    EXPECT_NE(message.find("[F3001] model name " + file + " : NOPE is not found in the ibis file."),
              std::string::npos)
        << message;
    EXPECT_EQ(x, in);
    x = in;
    ASSERT_EQ(spiceBlock(good, x, message), 1) << message;
    EXPECT_NEAR(x[399], 1.65, 1e-3);
    // Other block sizes: every sample between the rails, a long block settled at its end.
    for (size_t n : {size_t(2), size_t(37), size_t(3000)}) {
        std::vector<double> y(n, 1.0);
        ASSERT_EQ(spiceBlock(good, y, message), 1) << n << message;
        for (double v : y)
            EXPECT_TRUE(v > -0.01 && v < 1.66) << n << ": " << v;
        if (n == 3000)
            EXPECT_NEAR(y.back(), 1.65, 1e-3);
    }
}

namespace {

// The linear buffer's file with from replaced by to.
std::string linearWith(const std::string& from, const std::string& to)
{
    std::string text = ibisfix::Linear();
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// Files with values no buffer has, or a name or table given twice: the program and the SPICE
// stage refuse the model before the simulation runs, naming the file, the line, the model and the
// value, where they drove the pin to 1e192 V, stopped with "Timestep too small" alone, gave 0 V or
// took the first of two models.
TEST_F(TIbisNgspice, HostileFilesAreRefusedNamingFileLineModelAndValue)
{
    const std::string second = "[Model] lin50\nModel_type Input\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n[End]";
    // A selector whose first model, the receiver, has a Vinh of 20 kV.
    std::string faultyDefault = linearWith("[Model] LIN50", "[Model Selector] SEL\nRCV\nLIN50\n[Model] LIN50");
    faultyDefault.replace(faultyDefault.find("Vinh = 2.0"), 10, "Vinh = 20k");
    struct Case {
        const char* name;
        std::string text;
        const char* model;
        const char* refusal;  // after "model <MODEL>: "
    };
    const Case cases[] = {
        {"C_comp -1p", linearWith("C_comp 1p NA NA\n[Voltage Range] 3.3", "C_comp -1p NA NA\n[Voltage Range] 3.3"),
         "lin50", "ERROR (h.ibs, line 14) - [Model] LIN50: C_comp typ \"-1p\" must be from 0 F to 1e-6 F"},
        {"C_comp 1e300", linearWith("C_comp 1p NA NA\n[Voltage Range] 3.3", "C_comp 1p NA 1e300\n[Voltage Range] 3.3"),
         "lin50", "ERROR (h.ibs, line 14) - [Model] LIN50: C_comp max \"1e300\" must be from 0 F to 1e-6 F"},
        {"I-V current 1e308", linearWith("-3.3 66m NA NA", "-3.3 1e308 NA NA"), "lin50",
         "ERROR (h.ibs, line 18) - [Model] LIN50: [Pullup] typ current \"1e308\" must be from -1e6 A to 1e6 A"},
        {"I-V step of 1e306 S", linearWith("6.6 -132m NA NA", "1e-300 -1M NA NA"), "lin50",
         "ERROR (h.ibs, line 20) - [Model] LIN50: [Pullup] typ current changes by -1e+06 A over 1e-300 V from the "
         "row of 0 V: 1e+306 S, at most 1e+09 S"},
        {"ramp in 0 s", linearWith("dV/dt_r 0.99/0.5n", "dV/dt_r 0.99/0"), "lin50",
         "ERROR (h.ibs, line 26) - [Model] LIN50: [Ramp] dV/dt_r typ dt \"0\" must be above 0 s and at most 1 s"},
        {"R_load 0", linearWith("R_load = 50", "R_load = 0"), "lin50",
         "ERROR (h.ibs, line 28) - [Model] LIN50: R_load \"0\" must be from 0.001 ohm to 1e9 ohm"},
        {"two [Model] of one name", linearWith("[End]", second), "lin50",
         "ERROR (h.ibs, line 35) - [Model] lin50 is defined twice (line 12)"},
        {"[Pullup] twice", linearWith("[Pulldown]", "[Pullup]\n0 0 NA NA\n[Pulldown]"), "lin50",
         "ERROR (h.ibs, line 21) - [Model] LIN50: [Pullup] given twice (first at line 16)"},
        {"a selector whose default is faulty", faultyDefault, "sel",
         "ERROR (h.ibs, line 35) - [Model] RCV: Vinh \"20k\" must be from -1000 V to 1000 V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("h.ibs", c.text);
        std::string model = c.model;
        for (char& ch : model)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const std::string expected = "[F0001] Device status error. model " + model + ": " + c.refusal;
        // The program: the report is its one fatal line, and it stops.
        const std::string deck = "hostile\nvin in 0 pwl(0 0 1n 0 1.01n 1)\nven en 0 1\n" +
                                 buffer("a1", "in", "out", "en", "buf") + "r1 out 0 50\n.model buf ibis(file=\"h.ibs\" model=\"" +
                                 c.model + "\")\n.tran 1p 3n\n.print tran v(out)\n.end\n";
        dir.Write("h.cir", deck);
        std::string out;
        EXPECT_NE(runNgspice("h.cir", out), 0) << out;
        EXPECT_EQ(count(out, "a1: " + expected), 1) << out;
        EXPECT_EQ(count(out, "[F"), 1) << out;
        // The SPICE stage: the block fails with the report, untouched.
        const std::string subckt = dir.Write("h.sp", ".subckt IBISDRV inp inn outp outn\nven en 0 1\n" +
                                                         buffer("a1", "%vd(inp inn)", "outp", "en", "buf") +
                                                         "rload outp outn 50\nvn outn 0 0\n.model buf ibis(file=\"h.ibs\" "
                                                         "model=\"" + c.model + "\")\n.ends\n");
        std::vector<double> in(64, 1.0), x = in;
        std::string message;
        EXPECT_EQ(spiceBlock(subckt, x, message), 0);
        EXPECT_NE(message.find(expected), std::string::npos) << message;
        EXPECT_EQ(x, in);
    }
}

// Values at the ends of their ranges, a selector given as the model and a submodel named in
// another case simulate as their references: DC levels where the load line meets the buffer's own
// linear tables (a 50 ohm buffer into 50 ohm: half the supply; a 1 mohm one at 1e6 A: the supply
// times 50 / 50.001), and C_comp as ngspice's own capacitor behind the buffer's 50 ohm.
TEST_F(TIbisNgspice, ValuesAtTheEndsOfTheirRangesSimulateAsTheirReferences)
{
    const std::string lin = ibisfix::Linear();
    const std::string linTables = "-3.3 66m NA NA\n0 0 NA NA\n6.6 -132m NA NA\n[Pulldown]\n-3.3 -66m NA NA\n0 0 NA NA\n"
                                  "6.6 132m NA NA\n";
    std::string withHold = linearWith("[Model] RCV", "[Add Submodel]\nhold Non-Driving\n[Model] RCV");
    withHold.replace(withHold.find("[End]"), 5,
                     "[Submodel] HOLD\nSubmodel_type Bus_hold\n[Pullup]\n-1 1m NA NA\n1 -1m NA NA\n[Pulldown]\n"
                     "-1 -1m NA NA\n1 1m NA NA\n[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n[Submodel Spec]\n"
                     "V_trigger_r 2.0 NA NA\nV_trigger_f 0.8 NA NA\n[End]");
    struct Case {
        const char* name;
        std::string text;
        const char* model;
        double high, low;  // into 50 ohm to ground, into 50 ohm to the supply
        double supply;
    };
    const Case cases[] = {
        {"the linear buffer", lin, "lin50", 1.65, 1.65, 3.3},
        {"currents of 1e6 A", linearWith(linTables, "-1000 1M NA NA\n1000 -1M NA NA\n[Pulldown]\n-1000 -1M NA NA\n"
                                                    "1000 1M NA NA\n"),
         "lin50", 3.3 * 50 / 50.001, 3.3 * 0.001 / 50.001, 3.3},
        {"a supply of 1000 V",
         linearWith("[Voltage Range] 3.3 3.0 3.6\n[Pullup]\n| Vcc-V I(typ) I(min) I(max)\n" + linTables,
                    "[Voltage Range] 1000 NA NA\n[Pullup]\n-1000 20 NA NA\n1000 -20 NA NA\n[Pulldown]\n"
                    "-1000 -20 NA NA\n1000 20 NA NA\n"),
         "lin50", 500.0, 500.0, 1000.0},
        {"C_comp of 0 and 1e-6 F", linearWith("C_comp 1p NA NA", "C_comp 0 1u NA"), "lin50", 1.65, 1.65, 3.3},
        {"a selector as the model", linearWith("[Model] LIN50", "[Model Selector] SEL\nLIN50\nRCV\n[Model] LIN50"),
         "sel", 1.65, 1.65, 3.3},
        {"a submodel named in another case", withHold, "lin50", 1.65, 1.65, 3.3},
    };
    const std::vector<Case> table(std::begin(cases), std::end(cases));
    std::string deck = "ends of ranges\nvhi hi 0 1\nvlo lo 0 0\nven en 0 1\n";
    std::string print;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string k = std::to_string(i), file = "e" + k + ".ibs";
        dir.Write(file, table[i].text);
        deck += "vs" + k + " s" + k + " 0 " + std::to_string(table[i].supply) + "\n" +
                buffer("ah" + k, "hi", "h" + k, "en", "m" + k) + "rh" + k + " h" + k + " 0 50\n" +
                buffer("al" + k, "lo", "l" + k, "en", "m" + k) + "rl" + k + " l" + k + " s" + k + " 50\n" +
                ".model m" + k + " ibis(file=\"" + file + "\" model=\"" + table[i].model + "\")\n";
        print += " v(h" + k + ") v(l" + k + ")";
    }
    std::string out;
    std::map<std::string, double> v = Run("ends.cir", deck + ".control\nop\nprint" + print + "\n.endc\n.end\n", out);
    EXPECT_EQ(count(out, "[F"), 0) << out;
    // The selector's default named twice, for its two instances.
    EXPECT_EQ(count(out, "[W0000] model SEL is a [Model Selector] of e4.ibs: its first model, LIN50, the default, is "
                         "driven"),
              2)
        << out;
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        const std::string k = std::to_string(i);
        ASSERT_EQ(v.count("v(h" + k + ")"), 1u) << out;
        EXPECT_NEAR(v["v(h" + k + ")"], table[i].high, 1e-6 * table[i].supply);
        EXPECT_NEAR(v["v(l" + k + ")"], table[i].low, 1e-6 * table[i].supply);
    }

    // The SPICE stage drives the selector's default as the program does.
    const std::string subckt = dir.Write("sel.sp", ".subckt IBISDRV inp inn outp outn\nven en 0 1\n" +
                                                       buffer("a1", "%vd(inp inn)", "outp", "en", "buf") +
                                                       "rload outp outn 50\nvn outn 0 0\n.model buf ibis(file=\"e4.ibs\" "
                                                       "model=\"sel\")\n.ends\n");
    std::vector<double> block(400, 1.0);
    std::string message;
    ASSERT_EQ(spiceBlock(subckt, block, message), 1) << message;
    EXPECT_NEAR(block.back(), 1.65, 1e-3);

    // C_comp behind the buffer held high (50 ohm to 3.3 V) and a capacitor of ngspice behind 50 ohm,
    // each stepped by 1 V through 50 ohm: within 1 % of the 0.5 V step, at 1 pF and at the range's
    // end of 1e-6 F (a time constant of 25 us).
    struct Cap {
        const char* value;
        double duration;
    };
    for (const Cap& c : {Cap{"1p", 2e-9}, Cap{"1u", 1e-3}}) {
        SCOPED_TRACE(c.value);
        dir.Write("c.ibs", linearWith("C_comp 1p NA NA", std::string("C_comp ") + c.value + " NA NA"));
        char tran[64], end[32];
        std::snprintf(tran, sizeof tran, ".tran %g %g\n", c.duration / 2000, c.duration);
        std::snprintf(end, sizeof end, "%g", c.duration);
        const std::string rc = "c_comp\nvhi hi 0 1\nven en 0 1\nvcc vcc 0 3.3\nvp p 0 pulse(0 1 0 1p 1p 1 2)\n" +
                               buffer("a1", "hi", "out", "en", "buf") + "rl out p 50\n.model buf ibis(file=\"c.ibs\" "
                               "model=\"lin50\")\nrr vcc ref 50\ncr ref 0 " + c.value + "\nrm ref p 50\n" + tran +
                               ".control\nrun\nlet d = v(out) - v(ref)\nmeas tran dmax max d\nmeas tran dmin min d\n"
                               "meas tran vend find v(out) at=" + end + "\n.endc\n.end\n";
        v = Run("c.cir", rc, out);
        ASSERT_TRUE(v.count("dmax") && v.count("dmin") && v.count("vend")) << out;
        EXPECT_LT(std::max(v["dmax"], -v["dmin"]), 0.005) << out;
        EXPECT_NEAR(v["vend"], 2.15, 1e-3);
    }
}
