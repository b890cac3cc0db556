// Settings that are not wholly numbers of their kind, counts beyond their bounds and curves no
// causal stable filter has, through the deliverable library of the build under test as a host
// drives it: AMI_Init refuses them naming the setting (once), and every AMI_GetWave after it
// returns 0 with the reason and leaves the block alone. Each case runs in a child process, whose
// standard output holds the log lines of both builds (the older build hands back no log).
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/SettingsOverride.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::TempDir;

// Builds AMI parameter strings, gives them to the model library and checks what AMI_Init and
// AMI_GetWave return and log. For refusals, Drive runs one string in a child, which sends its
// numbers and message back in a report file while its standard output carries the log; TRun joins
// the two. The mark is printed between Init and the first GetWave, so that Drive can cut the
// output into two parts. Accepted spellings are tried in the test process itself.
const char* const kGetWaveMark = "---- GetWave ----";

// A DFE with its clock recovery; the settings given replace those of the same names.
std::string Dfe(const std::string& front)
{
    return orvtest::WithSettings(
        "(rx (MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)"
        "(DFE_PARM_GAIN 1e-4)(DFE_PARM_NTAP 5)(DFE_PARM_LEVEL 0.5)(DFE_PARM_NAVE 16)"
        "(DFE_PARM_BOPT F)(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)"
        "(CDR_PARM_LOCTOL 2)(CDR_PARM_LOCLEN 8))",
        front);
}

std::string Peaking(const std::string& front)
{
    return orvtest::WithSettings(
        "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
        "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6))",
        front);
}

std::string Chain(std::size_t names)
{
    std::string list;
    for (std::size_t i = 0; i < names; ++i)
        list += i ? " CTLE" : "CTLE";
    return "(rx (MDL_SUB_MODS \"" + list + "\")(CTLE_PARM_TYPE CTLE_DATA_PARM)"
           "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6))";
}

// The -1 defaults match no expected result, so a child that dies before it writes its report fails
// the check on init instead of passing as a refusal.
struct TRun {
    long init = -1;
    bool handle = false;
    long wave[2] = {-1, -1};
    bool unchanged = false;
    double clock0 = 0.0;
    std::string message;  // AMI_Init's message
    std::string initLog;  // standard output up to the first GetWave
    std::string waveLog;  // standard output of the GetWave calls
};

// AMI_Init (dt 10 ps, bit time 100 ps), then two GetWave blocks when it made an instance.
TRun Drive(const std::string& params)
{
    Library();  // loaded once, before the child is made
    TempDir dir;
    // The lambda runs in the child, so what it changes in memory is not seen here; the results
    // come back as text in the file at reportPath.
    const orvtest::TChildResult child = orvtest::RunChild(dir, [&](const std::string& reportPath) {
        std::vector<double> ir = UnitImpulse(256);
        TModel model(params, ir, 1e-11, 1e-10);
        std::printf("%s\n", kGetWaveMark);
        // Flushed at once, since output that is not a terminal is held in a buffer and the mark
        // could otherwise come out after GetWave lines written by another way.
        std::fflush(stdout);
        std::ostringstream report;
        report << model.InitResult() << ' ' << (model.Handle() ? 1 : 0);
        if (model.Handle()) {
            // 200 samples of 10 ps are 20 bits. The clocks start at 5.0, so a -1 found later in
            // clocks[0] must have been written by the library.
            std::vector<double> wave(200), clocks(201, 5.0);
            // Samples 0 to 9 are -0.5, 10 to 29 are 0.5, 30 to 39 are -0.5 again; a change could
            // hide in a constant wave.
            for (std::size_t i = 0; i < wave.size(); ++i)
                wave[i] = (i / 10) % 3 ? 0.5 : -0.5;
            const std::vector<double> before = wave;
            const long first = model.GetWave(wave, clocks.data());
            // The same buffer goes in twice, so the comparison below covers both calls and the
            // second result shows that the refusal lasts.
            const long second = model.GetWave(wave, clocks.data());
            report << ' ' << first << ' ' << second << ' ' << (wave == before ? 1 : 0) << ' '
                   << clocks[0];
        } else {
            // Fills the places of the two results, the unchanged flag and the clock, so the
            // message starts at the same place in both kinds of report.
            report << " -1 -1 0 0";
        }
        report << '\n' << model.Message();
        orvtest::WriteFile(reportPath, report.str());
        return 0;
    });
    TRun run;
    // EXPECT rather than ASSERT: ASSERT returns without a value, which a function returning TRun
    // cannot do.
    EXPECT_TRUE(child.exited && child.status == 0) << child.out;
    std::istringstream in(child.report);
    in >> run.init >> run.handle >> run.wave[0] >> run.wave[1] >> run.unchanged >> run.clock0;
    in.get();
    run.message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // With no mark, as when the child dies inside Init, find gives npos: initLog then takes the
    // whole output and waveLog stays empty.
    const std::size_t mark = child.out.find(kGetWaveMark);
    run.initLog = child.out.substr(0, mark);
    if (mark != std::string::npos)
        run.waveLog = child.out.substr(mark);
    return run;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct TCase {
    const char* name;
    std::string params;
    std::string newer;  // the refusal in the full build
    std::string older;  // in the older build; empty: as in the full build
};

TEST(SettingRefusal, InitRefusesNamingTheSettingAndGetWaveFollows)
{
    TempDir files;
    // A response table one byte beyond the table bound (sparse: nothing of it is read).
    const std::string table = files.File("ctle.csv");
    orvtest::WriteFile(table, "f,re,im\n0,1,0\n1e9,1,0\n");
    // Grown to 2^26 + 1 = 67108865 bytes, one above the bound of 67108864. The rows at the front
    // are well formed, so the size alone is the reason to refuse.
    ASSERT_EQ(truncate(table.c_str(), (off_t(1) << 26) + 1), 0);
    // Left without its closing bracket: the cases add their pole and zero lists and then close it.
    const std::string poleZero = "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)";
    // Refusals quote the setting as it was written, 1e300 or 5x, not a converted number. The FFE
    // case comes from 1e-10 / 3.33e-16 = 300300 samples per bit; 5 bits of these are 1501500
    // samples, above 1048576. The older build reads pole lists in Hz and the full one in GHz, so a
    // lone pole of 2e9 fails on the number of poles in the first and on the upper limit of 1000
    // GHz in the second.
    const std::vector<TCase> cases = {
        {"tap count far beyond its bound", Dfe("(DFE_PARM_NTAP 100000000)"),
         "DFE: DFE_PARM_NTAP \"100000000\" is not an integer from 0 to 65536"},
        {"tap count beyond int", Dfe("(DFE_PARM_NTAP 2000000000)"),
         "DFE: DFE_PARM_NTAP \"2000000000\" is not an integer from 0 to 65536"},
        {"tap count with a tail", Dfe("(DFE_PARM_NTAP 5x)"), "DFE: DFE_PARM_NTAP \"5x\" is not a number"},
        {"tap count that is a word", Dfe("(DFE_PARM_NTAP abc)"),
         "DFE: DFE_PARM_NTAP \"abc\" is not a number"},
        {"lock length beyond int", Dfe("(CDR_PARM_LOCK 1e300)"),
         "CDR: CDR_PARM_LOCK \"1e300\" is not an integer from 1 to 65536"},
        {"lock length of 0", Dfe("(CDR_PARM_LOCK 0e300)"),
         "CDR: CDR_PARM_LOCK \"0e300\" is not an integer from 1 to 65536"},
        {"adaptation gain with a unit", Dfe("(DFE_PARM_GAIN 1e-4mu)"),
         "DFE: DFE_PARM_GAIN \"1e-4mu\" is not a number"},
        {"FFE tap that is no number", "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 x))",
         "FFE: FFE_PARM_PRE1 \"x\" is not a number"},
        {"FFE longer than an impulse response holds",
         "(rx (MDL_SUB_MODS FFE)(MDL_SAMP_INT 3.33e-16)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 0)"
         "(FFE_PARM_POS2 0)(FFE_PARM_POS3 0))",
         "FFE: its impulse response of 5 bits at 300300 samples per bit (MDL_BIT_TIME 1e-10 over "
         "MDL_SAMP_INT 3.33e-16) would be longer than 1048576 samples"},
        {"a setting given twice with two values",
         "(rx (MDL_SUB_MODS DFE)(DFE_PARM_NTAP 5)(CDR_PARM_LOCK 64)(dfe (DFE_PARM_NTAP abc)))",
         "DFE_PARM_NTAP is given twice, as \"5\" and as \"abc\""},
        {"AFE rail with a unit", "(rx (MDL_SUB_MODS AFE)(AMI_AFE_VOLTH 1.2V))",
         "AFE: AMI_AFE_VOLTH \"1.2V\" is not a number"},
        {"PTH gain with a tail", "(rx (MDL_SUB_MODS PTH)(PTH_PARM_GAIN 2x))",
         "PTH: PTH_PARM_GAIN \"2x\" is not a number"},
        {"AGC rate with a tail", "(rx (MDL_SUB_MODS AGC)(AGC_PARM_ATKR 1e-5abc))",
         "AGC: AGC_PARM_ATKR \"1e-5abc\" is not a number"},
        {"VCO frequency with a unit", "(rx (MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)(VCO_PARM_FREQ 1e9Hz))",
         "VCO: VCO_PARM_FREQ \"1e9Hz\" is not a number"},
        {"DSP order far beyond 50",
         "(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BUTTER)(AMI_DSP_ORDER 1e9)(AMI_DSP_FC 1e9))",
         "DSP: AMI_DSP_ORDER \"1e9\" is not an integer from 1 to 50"},
        {"optimiser tap count beyond its bound",
         "(rx (MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN pulse.csv)(AMI_FFEO_NPRE 50000)(AMI_FFEO_NPOS 1))",
         "FFEOPT: AMI_FFEO_NPRE \"50000\" is not an integer from 0 to 255"},
        {"CTLE without a data type", "(rx (MDL_SUB_MODS CTLE))", "CTLE: CTLE_PARM_TYPE is absent"},
        {"peaking curve with a negative peak", Peaking("(CTLE_PARM_PEAK -5)"),
         "CTLE: CTLE_PARM_PEAK \"-5\" is not above 0 GHz: the peaking curve has no causal stable "
         "filter with a pole there"},
        {"pole-zero curve with more zeros than poles",
         poleZero + "(CTLE_PARM_POLE 10)(CTLE_PARM_ZERO \"1 3\"))",
         "CTLE: CTLE_PARM_ZERO \"1 3\" gives 2 zeros and CTLE_PARM_POLE \"10\" 1 pole: a curve with "
         "more zeros than poles grows without bound and has no causal stable filter",
         "CTLE: CTLE_PARM_ZERO \"1 3\" is not a list of numbers"},
        {"pole-zero curve of a lone zero", poleZero + "(CTLE_PARM_ZERO 2))",
         "CTLE: CTLE_PARM_ZERO \"2\" gives 1 zero and CTLE_PARM_POLE \"\" 0 poles: a curve with more "
         "zeros than poles grows without bound and has no causal stable filter",
         "CTLE: CTLE_PARM_POLE \"\" holds 0 values; the CTLE takes exactly 3 poles"},
        {"pole at 0", poleZero + "(CTLE_PARM_POLE \"0,2e9,3e9\")(CTLE_PARM_ZERO \"5e8,6e8\"))",
         "CTLE: CTLE_PARM_POLE \"0,2e9,3e9\" holds 0: a pole at 0 GHz has no causal stable filter",
         "CTLE: CTLE_PARM_POLE \"0,2e9,3e9\" holds 0: a pole at 0 Hz or below has no causal stable "
         "filter"},
        {"pole beyond a CTLE's range",
         poleZero + "(CTLE_PARM_POLE \"" + Expected<std::string>("2e9,3e9,1e308", "2 3 1e308") +
             "\")(CTLE_PARM_ZERO \"" + Expected<std::string>("5e8,6e8", "0.5 0.6") + "\"))",
         "CTLE: CTLE_PARM_POLE \"2 3 1e308\" holds 1e308: a pole lies between 0.001 and 1000 GHz "
         "(a CTLE's poles and zeros lie between 1 MHz and 1 THz)",
         "CTLE: CTLE_PARM_POLE \"2e9,3e9,1e308\" holds 1e308: a pole lies between 1e6 and 1e12 Hz "
         "(a CTLE's poles and zeros lie between 1 MHz and 1 THz)"},
        {"one pole of three", poleZero + "(CTLE_PARM_POLE 2e9)(CTLE_PARM_ZERO \"5e8,6e8\"))",
         "CTLE: CTLE_PARM_POLE \"2e9\" holds 2e9: a pole lies between 0.001 and 1000 GHz (a CTLE's "
         "poles and zeros lie between 1 MHz and 1 THz)",
         "CTLE: CTLE_PARM_POLE \"2e9\" holds 1 value; the CTLE takes exactly 3 poles"},
        {"response table beyond the table bound",
         "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_FILE \"" + table +
             "\")(CTLE_PARM_INDX 1))",
         "CTLE: CTLE_PARM_FILE " + table + " is 67108865 bytes; a table holds at most 67108864"},
        {"response table that is no file",
         "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)(CTLE_PARM_FILE \"" +
             files.File("none.csv") + "\"))",
         "CTLE: CTLE_PARM_FILE \"" + files.File("none.csv") + "\" names no file that can be read"},
        {"response table not given",
         "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1))",
         "CTLE: CTLE_PARM_FILE is absent: CTLE_DATA_FILE reads the response from a table"},
        {"sample interval with a unit", "(rx (MDL_SUB_MODS FFE)(MDL_SAMP_INT 1e-12s))",
         "Sample interval \"1e-12s\" (MDL_SAMP_INT) is not a positive number of seconds."},
        {"a chain of 200,000 stages", Chain(200000),
         "MDL_SUB_MODS names 200000 stages; a chain holds at most 64"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal = Expected(c.older.empty() ? c.newer : c.older, c.newer);
        // A child for each case: a crash ends that child and is reported there, and the remaining
        // cases still run.
        const TRun run = Drive(c.params);
        EXPECT_EQ(run.init, 0);
        // Refused once, by name, and (for a setting) as the reason Init failed.
        EXPECT_EQ(Count(run.initLog, refusal), 1u) << run.initLog;
        // rfind with position 0 tests how the text begins. The FFE refusal that mentions
        // MDL_SAMP_INT further on is therefore still checked for its Init line.
        if (refusal.rfind("Sample interval", 0) != 0)
            EXPECT_EQ(Count(run.initLog, "E AMI_Init failed: " + refusal + "\n"), 1u) << run.initLog;
        if (!ORV::OLDER_BUILD)
            EXPECT_EQ(Count(run.message, refusal), 1u) << run.message;
        // A chain refused before it is built leaves no instance.
        if (!run.handle) {
            // Two kinds of refusal may leave no handle: a chain that is too long and a setting
            // given twice. With another refusal a missing handle is a failure, since GetWave would
            // have no instance to give the reason from.
            EXPECT_TRUE(refusal.find("MDL_SUB_MODS") != std::string::npos ||
                        refusal.find("is given twice") != std::string::npos)
                << refusal;
            continue;
        }
        EXPECT_EQ(run.wave[0], 0);
        EXPECT_EQ(run.wave[1], 0);
        EXPECT_TRUE(run.unchanged);
        // A -1 in the first place ends the list of clock times at once, so the host gets no clock
        // from a refused block.
        EXPECT_EQ(run.clock0, -1.0);
        // Two, one for each GetWave call: the reason is logged again at the second call, not just
        // at the first.
        EXPECT_EQ(Count(run.waveLog, "E AMI_GetWave refused: AMI_Init failed: " + refusal + "\n"), 2u)
            << run.waveLog;
    }
}

// Numbers written in any decimal way are taken, whole texts only; an empty value keeps the
// setting's default; a chain at its bound is built.
TEST(SettingRefusal, EveryDecimalSpellingIsTaken)
{
    // Integer settings accept 4.0, 1e1 and 8. because their values are whole: 4, 10 and 8. Blanks
    // around a number and a leading plus sign are allowed, as in " +1E-4 ", while the test above
    // has 5x refused for its tail. Chain(64) is the longest chain that is still built.
    const std::vector<std::string> cases = {
        Dfe("(DFE_PARM_NTAP 4.0)(CDR_PARM_LOCK 1e1)(DFE_PARM_GAIN \" +1E-4 \")(DFE_PARM_LEVEL .5)"
            "(CDR_PARM_LOCLEN 8.)(DFE_PARM_BAND 12)"),
        Peaking("(CTLE_PARM_PEAK \" 5 \")(CTLE_PARM_BOOST 6e0)"),
        "(rx (MDL_SUB_MODS \"AFE FFE\")(AMI_AFE_MTYPE AFE_TYPE_RX)(AMI_AFE_CCOMP 1e-13)"
        "(AMI_AFE_IMPED 50.)(AMI_AFE_TX_RJ \"\")(FFE_PARM_PRE1 -1e-1)(FFE_PARM_POS1 -.2)"
        "(FFE_PARM_POS2 0)(FFE_PARM_POS3 0))",
        Chain(64),
    };
    for (const std::string& params : cases) {
        // Cut to 200 characters, since the list of Chain(64) alone takes 64 * 5 - 1 = 319.
        SCOPED_TRACE(params.substr(0, 200));
        // A fresh impulse for each case, because Init writes its result into the block it is
        // given.
        std::vector<double> ir = UnitImpulse(256);
        TModel model(params, ir, 1e-11, 1e-10);
        EXPECT_EQ(model.InitResult(), 1) << model.Message();
        std::vector<double> wave(200, 0.5), clocks(201, 0.0);
        EXPECT_EQ(model.GetWave(wave, clocks.data()), 1);
    }
}

}  // namespace
