// The field-solver device through its code-model function, with a call record of its own and the
// stand-in solvers: model files and in-memory models, freshness, trace copies, and every way the
// solve can give no model.
#include <gtest/gtest.h>

#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/fsvr/fsdModel.h"
#include "cmlib/util/cmHash.h"
#include "foundation/Digest.h"
#include "foundation/Settings.h"
#include "fsvr/stub/FSvrStubSolvers.h"
#include "fsvr/stub/FSvrTestInputs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ORV;
using orvtest::ListFolder;
using orvtest::ReadFile;
using orvtest::Stamped;
using orvtest::StriplineInput;
using orvtest::TempDir;

namespace {

// Looks the device up by its registered name in the library's own table, so the tests enter it
// through the cm_func pointer held there. Gives null when no entry is called "fsvr".
void (*fsvrFunction())(Mif_Private_t*)
{
    SPICEdev** table = cmDeviceTable();
    for (int i = 0; i < cmDeviceCount(); ++i)
        if (std::strcmp(table[i]->DEVpublic.name, "fsvr") == 0)
            return table[i]->DEVpublic.cm_func;
    return nullptr;
}

// One instance with its four string parameters (null: omitted) and its one instance variable.
class TInstance {
public:
    // Wires the call record to this object's own arrays: mif holds addresses of mParamPtr and
    // mVarPtr, which lead on to mParam, mValue and mDone. A copied or moved instance would still
    // point into the old one, so each test builds its instances in place. The order inp, out, mdl,
    // trc is the parameter order the device sees.
    TInstance(const std::string& inp, const char* out, const char* mdl, const char* trc)
    {
        // mInst is the one record here without an initialiser, so it is zeroed before its name is
        // set.
        std::memset(&mInst, 0, sizeof mInst);
        mInst.MIFname = const_cast<char*>("a1");
        mif.callback = &mInst.callback;
        const char* values[4] = {inp.c_str(), out, mdl, trc};
        for (int i = 0; i < 4; ++i) {
            // The text is copied into the instance first, so that svalue points at storage living
            // as long as the record. An omitted parameter gets both an empty text and is_null; an
            // empty inp is a given parameter with an empty value, which the "no input" case uses.
            mText[i] = values[i] ? values[i] : "";
            mValue[i].svalue = const_cast<char*>(mText[i].c_str());
            mParam[i].is_null = values[i] ? MIF_FALSE : MIF_TRUE;
            mParam[i].size = 1;
            mParam[i].element = &mValue[i];
            mParamPtr[i] = &mParam[i];
        }
        mVar.size = 1;
        mVar.element = &mDone;
        mVarPtr = &mVar;
        mif.num_param = 4;
        mif.param = mParamPtr;
        // The device's single instance variable is mDone. It starts at 0 and keeps its value
        // between calls of Run, as a simulator keeps it for an instance during a run.
        mif.num_inst_var = 1;
        mif.inst_var = &mVarPtr;
    }
    // The simulator's initialisation call, then one later call.
    std::string Run(bool init = true)
    {
        // Only the init flag differs between calls; parameters and the instance variable stay as
        // the previous call left them. What the device prints is returned, so a test can compare
        // it, or expect "" when nothing should happen.
        mif.circuit.init = init ? MIF_TRUE : MIF_FALSE;
        mif.circuit.anal_type = MIF_DC;
        return orvtest::CapturedStdout([&] { fsvrFunction()(&mif); });
    }
    // Tells that the device has had its turn, not that a model exists: the failing solves below
    // expect 1 as well.
    int Done() const { return mDone.ivalue; }

    Mif_Private_t mif{};

private:
    MIFinstance mInst;
    std::string mText[4];
    Mif_Value_t mValue[4]{};
    Mif_Param_Data_t mParam[4]{};
    Mif_Param_Data_t* mParamPtr[4];
    Mif_Value_t mDone{};
    Mif_Inst_Var_Data_t mVar{};
    Mif_Inst_Var_Data_t* mVarPtr;
};

// Finds a model held in memory in the library's context. Null stands for a missing context, a
// missing table or a name not filed, so a test can ask before anything was stored.
const char* modelText(const char* name)
{
    cmContext* ctx = cmGetContext();
    return ctx && ctx->models ? static_cast<const char*>(cmHashFind(ctx->models, name)) : nullptr;
}

// A stack-up of layers only: the traces come from the instance.
std::string StackupWithoutTraces()
{
    return Stamped("UNIT = UM\nMODEL = TL1\nNUM_LAYER = 3\n"
                   "LAYER_0 = 0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL\n"
                   "LAYER_1 = 1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM\n"
                   "LAYER_2 = 2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE\n");
}

// The file's modification time an hour back (a model written right after its input may carry the
// same time: the file system's clock runs in ticks).
void Age(const std::string& path)
{
    struct stat st {};
    // A failed ASSERT returns from the function it stands in, which must therefore return void;
    // the calling test itself runs on.
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // Both entries, access and modification time, start from the modification time, so the shift
    // is exactly 3600 seconds and the fraction of a second is kept.
    struct timespec times[2] = {st.st_mtim, st.st_mtim};
    times[0].tv_sec -= 3600;
    times[1].tv_sec -= 3600;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// TMPDIR pointed at a folder of the test for the scope (the trace copy and the solver's run
// folder go there).
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const std::string& path)
    {
        // mHad tells a TMPDIR that was unset from one set to an empty text, which mOld alone could
        // not. The old value is copied because setenv may invalidate the pointer getenv gave.
        if (const char* old = std::getenv("TMPDIR")) mOld = old, mHad = true;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTmpDir()
    {
        // Unsetting matters when there was no value before: putting back an empty text would leave
        // the variable defined for later tests.
        if (mHad) setenv("TMPDIR", mOld.c_str(), 1); else unsetenv("TMPDIR");
    }

private:
    std::string mOld;
    bool mHad = false;
};

class FsvrDevice : public ::testing::Test {
protected:
    // The pending fatal report is state of the library, not of an instance, and makes it refuse
    // further calls. It is cleared on both sides, so that neither an earlier test's report nor
    // this one's reaches another test.
    void SetUp() override { cmClearFatal(); }
    void TearDown() override { cmClearFatal(); }
    // Stands in for the solvers during one test. Its log adds up over all instances of the test,
    // so an unchanged count proves that a step solved nothing.
    orvtest::StubSolvers stub;
    TempDir dir;
};

} // namespace

// One input goes through three instances: the first solves, the second must find the model up to
// date, and the third asks for another kind. The input is aged first so that the model is clearly
// newer than it.
TEST_F(FsvrDevice, AFileModelIsWrittenOnceBesideTheInput)
{
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    Age(input);
    TInstance a(input, nullptr, "line1", nullptr);
    const std::string out = a.Run();
    EXPECT_EQ(a.Done(), 1);
    EXPECT_FALSE(cmFatalPending()) << out;
    EXPECT_NE(ReadFile(dir.File("line.tab")).find(".MODEL line1 W MODELTYPE=TABLE N=2\n"), std::string::npos);
    // A name without the "0x" prefix goes to a file only; nothing is filed in memory.
    EXPECT_EQ(modelText("line1"), nullptr);
    EXPECT_EQ(stub.Log().finiteSolves, 2);
    // Later calls of the instance, and its initialisation call once more, do nothing.
    a.Run(false);
    a.Run(true);
    EXPECT_EQ(stub.Log().finiteSolves, 2);
    // A second instance (a later deck) finds the model newer than the input: nothing is solved or printed.
    TInstance b(input, "tab", "line1", "NA");
    // "tab" names the kind the first instance got by omitting out, so both look for the same
    // line.tab.
    EXPECT_EQ(b.Run(), "");
    EXPECT_EQ(b.Done(), 1);
    EXPECT_EQ(stub.Log().finiteSolves, 2);
    // The kind decides the file: an RLGC model is a file of its own.
    TInstance c(input, "rlc", "line1", nullptr);
    c.Run();
    EXPECT_NE(ReadFile(dir.File("line.rlc")).find("Number of traces"), std::string::npos);
    // The whole listing is compared, so a stray temporary file would fail the test too.
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"line.rlc", "line.tab", "line.txt"}));
}

TEST_F(FsvrDevice, AnInMemoryModelIsFiledByNameAndTheLaterOneStays)
{
    const std::string first = dir.Write("first.txt", Stamped(StriplineInput()));
    // One conductor here against two in the first input: N=1 or N=2 in the model text then shows
    // which input it came from.
    const std::string second = dir.Write("second.txt", Stamped(StriplineInput(
        "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n")));
    // Either case of the prefix selects memory, and the name is kept as written, both as the key
    // and in the .MODEL line.
    for (const char* name : {"0xline1", "0Xline1"}) {
        TInstance a(first, nullptr, name, nullptr);
        a.Run();
        ASSERT_NE(modelText(name), nullptr) << name;
        EXPECT_NE(std::string(modelText(name)).find(std::string(".MODEL ") + name + " W MODELTYPE=TABLE N=2\n"),
                  std::string::npos);
    }
    // Filing under a name already in use replaces the entry: "0xline1" held N=2 from the loop and
    // must now read N=1.
    TInstance later(second, nullptr, "0xline1", nullptr);
    later.Run();
    EXPECT_NE(std::string(modelText("0xline1")).find(".MODEL 0xline1 W MODELTYPE=TABLE N=1\n"), std::string::npos);
    EXPECT_FALSE(cmFatalPending());
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"first.txt", "second.txt"}));
}

TEST_F(FsvrDevice, TheTraceCopyListsThePiecesAndKeepsAnIntactStamp)
{
    const std::string marker = gDigestMarker();
    const struct {
        const char* name;
        std::string input;
        const char* traces;
        std::string added;
        bool stamped;
    } cases[] = {
        {"three pieces", Stamped("A\nB\n"), "A!B!C", "TRACE_0=A\nTRACE_1=B\nTRACE_2=C\nNUM_TRACE=3\n", true},
        {"empty pieces are skipped", Stamped("A\nB\n"), "!0, se, 5!!", "TRACE_0=0, se, 5\nNUM_TRACE=1\n", true},
        {"no final line feed", Stamped("A\nB"), "x", "\nTRACE_0=x\nNUM_TRACE=1\n", true},
        {"a tampered input stays refused", "0123\nA\nB\n", "x", "TRACE_0=x\nNUM_TRACE=1\n", false},
    };
    // Pieces are split at "!" and numbered by those kept: "!0, se, 5!!" has one piece that is not
    // empty, so it becomes TRACE_0 and NUM_TRACE is 1. Where the input lacks a final line feed,
    // one is added first, or TRACE_0 would run on from the last line.
    for (const auto& c : cases) {
        const std::string input = dir.Write("in.fsv", c.input);
        std::string error;
        ASSERT_TRUE(fsdWriteTraceCopy(input, c.traces, dir.File("copy.fsv"), error)) << c.name << error;
        const std::string copy = ReadFile(dir.File("copy.fsv"));
        // Both texts are compared from their first line feed on, leaving out the stamp line, which
        // has to change when lines are added to a stamped input.
        const std::string body = c.input.substr(c.input.find('\n'));
        EXPECT_EQ(copy.substr(copy.find('\n')), body + c.added) << c.name;
        // The copy gets a valid stamp only if the input had one. Otherwise copying would turn a
        // refused input into an accepted one; here the wrong first line "0123" is carried over
        // unchanged.
        EXPECT_EQ(gCheckFileDigest(dir.File("copy.fsv"), marker), c.stamped) << c.name;
        if (!c.stamped)
            EXPECT_EQ(copy.substr(0, 5), "0123\n");
    }
    std::string error;
    EXPECT_FALSE(fsdWriteTraceCopy(dir.File("none.fsv"), "x", dir.File("copy2.fsv"), error));
    EXPECT_NE(error.find("cannot read the input file"), std::string::npos) << error;
    EXPECT_FALSE(orvtest::FileExists(dir.File("copy2.fsv")));
}

TEST_F(FsvrDevice, WithTracesTheModelLandsBesideTheInputAndTheCopyIsRemoved)
{
    TempDir scratch;
    // Declared after scratch, so it is destroyed first and TMPDIR is restored while the folder
    // still exists.
    const ScopedTmpDir tmp(scratch.Path());
    const std::string input = dir.Write("board.fsv", StackupWithoutTraces());
    Age(input);
    TInstance a(input, nullptr, "pair1", "0, SE, 5, 0.5, 10, 0, a, b, TOP!1, SE, 5, 0.5, 10, 0, c, d, TOP");
    const std::string out = a.Run();
    EXPECT_FALSE(cmFatalPending()) << out << cmFatalText();
    // The model takes its name from the instance's input, not from the temporary copy that was
    // solved.
    EXPECT_NE(ReadFile(dir.File("board.tab")).find(".MODEL pair1 W MODELTYPE=TABLE N=2\n"), std::string::npos)
        << out;
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"board.fsv", "board.tab"}));
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());
    // Up to date: the second instance neither copies nor solves.
    const int solves = stub.Log().finiteSolves;
    // This instance lists one trace where the model on disk has two, and still nothing runs: an
    // up-to-date file is accepted without comparing the traces.
    TInstance b(input, nullptr, "pair1", "0, SE, 5, 0.5, 10, 0, a, b, TOP");
    EXPECT_EQ(b.Run(), "");
    EXPECT_EQ(stub.Log().finiteSolves, solves);
    // In memory, with traces: the text is filed and no file is written.
    TInstance c(input, nullptr, "0xpair", "0, SE, 5, 0.5, 10, 0, a, b, TOP");
    c.Run();
    ASSERT_NE(modelText("0xpair"), nullptr);
    EXPECT_NE(std::string(modelText("0xpair")).find("N=1\n"), std::string::npos);
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"board.fsv", "board.tab"}));
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());
}

TEST_F(FsvrDevice, ASolveWithoutAModelStopsTheRun)
{
    const std::string good = dir.Write("line.txt", Stamped(StriplineInput()));
    const std::string tampered = dir.Write("tampered.txt", "0123\n" + StriplineInput());
    const std::string board = dir.Write("board.fsv", StackupWithoutTraces());
    ASSERT_EQ(mkdir(dir.File("blocked").c_str(), 0755), 0);
    const std::string blocked = dir.Write("blocked/line.txt", Stamped(StriplineInput()));
    // A folder of that name makes the write fail for any user, whereas permission bits would not
    // stop a run as root.
    ASSERT_EQ(mkdir(dir.File("blocked/line.tab").c_str(), 0755), 0);  // a folder where the model goes
    const struct {
        const char* name;
        std::string inp;
        const char* mdl;
        const char* trc;
        int finiteCode;  // the stand-in's result
        std::string report;
    } cases[] = {
        {"missing file", dir.File("none.txt"), "line1", nullptr, 0,
         "field solve of " + dir.File("none.txt") + " failed: cannot be read (No such file or directory). Abort."},
        {"missing file with traces", dir.File("none.fsv"), "line1", "x", 0,
         "cannot read the input file " + dir.File("none.fsv") + "."},
        {"tampered input", tampered, "line1", nullptr, 0,
         "field solve of " + tampered + " failed: carries no stamp on its first line. Abort."},
        {"tampered input in memory", tampered, "0xtampered", nullptr, 0,
         "field solve of " + tampered + " failed: carries no stamp on its first line. Abort."},
        {"solver failure", good, "line1", nullptr, 33, "field solve of " + good + " failed: ORV error: RLGCMAT_SPACE_ERR."},
        {"solver failure in memory", good, "0xbad", nullptr, 33,
         "field solve of " + good + " failed: ORV error: RLGCMAT_SPACE_ERR."},
        {"trace on no layer", board, "line1", "0, SE, 5, 0.5, 10, 0, a, b, MID", 0,
         "field solve of " + board +
             " failed: in its copy with trc's pieces as TRACE_0 on, line 8: TRACE_0 names no layer of the stack-up (\"MID\")."},
        {"unwritable model file", blocked, "line1", nullptr, 0,
         "field solve of " + blocked + " failed: Cannot write the model file " + dir.File("blocked/line.tab") + "."},
        {"unwritable model file with traces", blocked, "line1", "x", 0,
         "cannot write the model file " + dir.File("blocked/line.tab") + "."},
        {"no input", "", "line1", nullptr, 0, "no field-solver input file given."},
    };
    for (const auto& c : cases) {
        cmClearFatal();
        stub.Config().finiteSolve = c.finiteCode;
        TInstance a(c.inp, nullptr, c.mdl, c.trc);
        const std::string out = a.Run();
        EXPECT_EQ(a.Done(), 1) << c.name;
        ASSERT_TRUE(cmFatalPending()) << c.name << "\n" << out;
        // The whole text is compared, prefix included: instance name, report code, then the cause.
        // The same text must also be printed as a line of its own.
        EXPECT_EQ(std::string(cmFatalText()), "a1: [F0000] " + c.report) << c.name;
        EXPECT_NE(out.find("a1: [F0000] " + c.report + "\n"), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(modelText(c.mdl), nullptr) << c.name;
        // The run stops: the instance's next call is refused.
        a.Run(false);
        EXPECT_TRUE(cmFatalPending()) << c.name;
    }
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"blocked", "board.fsv", "line.txt", "tampered.txt"}));
    // line.tab is the folder made above, so the failed write left nothing beside it.
    EXPECT_EQ(ListFolder(dir.File("blocked")), (std::vector<std::string>{"line.tab", "line.txt"}));
}

// Inputs no board's cross-section is: the run stops before any solve, the report naming the file,
// the line, the entry or keyword and the value.
TEST_F(FsvrDevice, ValuesABoardDoesNotHoldStopTheRunWithTheirCause)
{
    TempDir scratch;
    const ScopedTmpDir tmp(scratch.Path());
    std::string many = "0, SE, 5, 0.5, 10, 0, a, b, TOP";
    for (int k = 1; k < 33; ++k) many += "!0, SE, 5, 0.5, 10, 0, a, b, TOP";
    const std::string board = dir.Write("board.fsv", StackupWithoutTraces());
    std::string crowded = StackupWithoutTraces() + "NUM_TRACE = 10000\n";
    for (int k = 0; k < 10000; ++k) crowded += "TRACE_" + std::to_string(k) + " = 0, SE, 5, 0.5, 10, 0, a, b, TOP\n";
    // The old stamp line is cut off and a new one made over the longer text; otherwise the input
    // would be refused for its stamp before its trace count was looked at.
    const std::string bus = dir.Write("bus.fsv", Stamped(crowded.substr(crowded.find('\n') + 1)));
    auto line = [&](const char* name, const std::string& conductors, const std::string& frequency) {
        return dir.Write(name, Stamped(StriplineInput(conductors, 4.3, frequency)));
    };
    const std::string plain = "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\n";
    const std::string conductor = "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n";
    // The conductor ends at 1e12 UM and the smallest feature is 10 UM, which gives the ratio 1e+11
    // in the expected report.
    const std::string wide = line("wide.txt", "SIGNAL a X1=0 Z1=200 X2=1e12 Z2=210 SIGMA=5.8E7\n", plain);
    const std::string begin = line("begin.txt", conductor, "FREQUENCY BEGIN=-1E6 END=1E10 POINTS=5\n");
    const std::string points = line("points.txt", conductor, "FREQUENCY BEGIN=1E6 END=1E10 POINTS=0\n");
    // With trc the line numbers count in the copy, since the trace lines are not in the user's
    // file; the report has to say so.
    const std::string copy = "in its copy with trc's pieces as TRACE_0 on, ";
    const struct {
        const char* name;
        std::string inp;
        const char* trc;
        std::string cause;
    } cases[] = {
        {"10000 traces in the file", bus, nullptr, "line 8: NUM_TRACE \"10000\" is not an integer from 0 to 32."},
        {"33 traces from the deck", board, many.c_str(), copy + "line 41: NUM_TRACE \"33\" is not an integer from 0 to 32."},
        {"a width that is no number", board, "0, SE, nan, 0.5, 10, 0, a, b, TOP",
         copy + "line 8: TRACE_0's WIDTH (field 3) \"nan\" is not a finite number."},
        {"a conductor 1e12 um wide", wide, nullptr,
         "line 10 (SIGNAL a): reaches 1e+12 UM from the origin, 1e+11 times the cross-section's smallest feature "
         "(the 10 UM thickness of TOPPLANE, line 5; at"},
        {"a negative start", begin, nullptr, "line 12 (FREQUENCY): BEGIN \"-1E6\" is not a frequency above 0 Hz and at most 1e+12 Hz."},
        {"no points", points, nullptr, "line 12 (FREQUENCY): POINTS \"0\" is not an integer from 1 to 10000."},
    };
    for (const auto& c : cases) {
        cmClearFatal();
        TInstance a(c.inp, nullptr, "line1", c.trc);
        const std::string out = a.Run();
        ASSERT_TRUE(cmFatalPending()) << c.name << "\n" << out;
        // the input named in full, or as ".../<name>" where its folders would cut the cause short
        const std::string fatal = cmFatalText(), name = c.inp.substr(c.inp.rfind('/') + 1);
        // rfind with position 0 tests for a prefix, so the expected cause may stop early, as the
        // one for the wide conductor does.
        EXPECT_TRUE(fatal.rfind("a1: [F0000] field solve of " + c.inp + " failed: " + c.cause, 0) == 0 ||
                    fatal.rfind("a1: [F0000] field solve of .../" + name + " failed: " + c.cause, 0) == 0)
            << c.name << "\n" << fatal;
    }
    // Checked once after the loop: the count covers all cases, so each was refused before the
    // solver was called.
    EXPECT_EQ(stub.Log().finiteSolves, 0);
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());
}

#ifdef ORV_FSVR_SOLVERS
// With both solvers: the traces of the instance on a stack-up solve as the same stack-up with
// the traces in it, and the model lands beside the stack-up.
TEST(FsvrDeviceSolvers, TracesSolveAsTheStackupHoldingThem)
{
    cmClearFatal();
    TempDir dir;
    TempDir scratch;
    // The same text serves as the trc parameter and as the TRACE_0 line of the whole stack-up, so
    // the two inputs describe one cross-section.
    const std::string entries = "0, SE, 180, 0, 10, 0, a, b, TOP";
    const std::string board = dir.Write("board.fsv", StackupWithoutTraces());
    const std::string whole = dir.Write("whole.fsv", Stamped(
        "UNIT = UM\nMODEL = TL1\nNUM_LAYER = 3\nLAYER_0 = 0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL\n"
        "LAYER_1 = 1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM\nLAYER_2 = 2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE\n"
        "NUM_TRACE = 1\nTRACE_0 = " + entries + "\n"));
    {
        const ScopedTmpDir tmp(scratch.Path());
        TInstance a(board, nullptr, "ms", entries.c_str());
        const std::string out = a.Run();
        EXPECT_FALSE(cmFatalPending()) << out;
        TInstance b(whole, nullptr, "ms", nullptr);
        b.Run();
    }
    const std::string model = ReadFile(dir.File("board.tab"));
    EXPECT_NE(model.find(".MODEL ms W MODELTYPE=TABLE N=1\n"), std::string::npos) << model;
    // Past the date header the two models agree byte for byte.
    const std::string same = ReadFile(dir.File("whole.tab"));
    // Both instances use the model name "ms", so nothing from .MODEL on may differ.
    EXPECT_EQ(model.substr(model.find(".MODEL")), same.substr(same.find(".MODEL")));
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());
}
#endif
