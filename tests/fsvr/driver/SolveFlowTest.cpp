// The entry's flow on stand-in solvers: texts, model forms and files, freshness, refusals,
// failures of every kind, and the private run folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/TException.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/driver/FSvrEntry.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/stackup/StackupFiles.h"
#include "fsvr/stub/FSvrStubSolvers.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;
using orvtest::CapturedStdout;
using orvtest::ListFolder;
using orvtest::ReadFile;
using orvtest::Stamped;
using orvtest::StriplineInput;
using orvtest::TempDir;

namespace {

// The row of stars that frames the console text. The tests compare whole outputs, so its length
// matters.
const std::string kBanner(58, '*');

// Runs the entry, capturing its console text.
struct Solve {
    std::string out;
    char* text = nullptr;
    // Starts as Failed, so a call that does not set the outcome cannot pass for a success.
    FSvrOutcome outcome = FSvrOutcome::Failed;
    // The solve runs inside the constructor, so all three members are ready once the object
    // exists. With write set the model goes to a file; otherwise its text comes back in the text
    // member.
    Solve(const std::string& path, const char* kind, int32_t write, const char* name = nullptr)
    {
        out = CapturedStdout([&] { text = fsvrSolveFileOutcome(path.c_str(), kind, name, write, &outcome); });
    }
    // The returned text is the caller's to free. That is why copying is deleted below: two objects
    // would free the same text.
    ~Solve() { std::free(text); }
    Solve(const Solve&) = delete;
};

// Sets access and modification time alike. The assertion returns only from this helper, so the
// calling test goes on after a failure.
void SetModTime(const std::string& path, const struct timespec& t)
{
    const struct timespec times[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Returns the full timespec, because the freshness test tells times apart by a single nanosecond.
struct timespec ModTime(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// The ".fsv" text with a valid stamp in place of its first line.
std::string StampedStackup(const std::string& fsv)
{
    // One line replaces another, so line numbers in messages match the original text. A text
    // without a newline is stamped whole, since npos + 1 is 0.
    return Stamped(fsv.substr(fsv.find('\n') + 1));
}

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    // Sets the variable, or removes it when value is null, until the object goes out of scope.
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        // Copied before the change, because the pointer from getenv may no longer hold the old
        // value after setenv or unsetenv.
        if (mHad) mOld = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv()
    {
        // A variable that did not exist before is removed again rather than set to an empty text.
        // Nested scopes on one name unwind correctly because they end in reverse order.
        if (mHad) setenv(mName.c_str(), mOld.c_str(), 1); else unsetenv(mName.c_str());
    }

private:
    std::string mName, mOld;
    bool mHad = false;
};

}  // namespace

TEST(FsvrSolveFlow, WritesTheModelOfTheKindBesideTheInput)
{
    const struct {
        const char* kind;
        const char* extension;
        const char* marker;  // a text only that form holds
    } cases[] = {{"tab", ".tab", ".MODEL STRIP W MODELTYPE=TABLE N=2\n"},
                 {"", ".tab", "+ LMODEL=ORVL_STRIP CMODEL=ORVC_STRIP \n"},
                 {"xRlCy", ".rlc", "* Number of traces: *\n2\n"}};
    // A new stub and folder for each kind, so that neither a model nor a count from the case
    // before can affect the next.
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        TempDir dir;
        const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
        Solve run(input, c.kind, 1);
        EXPECT_EQ(run.text, nullptr);
        EXPECT_EQ(run.outcome, FSvrOutcome::Solved) << c.kind;
        // The whole console text is compared, so a stray line from any stage of a good solve fails
        // the test.
        EXPECT_EQ(run.out, kBanner + "\n  Orvane Quandor solving: " + input + "...OK.\n" + kBanner + "\n")
            << c.kind;
        const std::string model = ReadFile(dir.File(std::string("line") + c.extension));
        EXPECT_NE(model.find(c.marker), std::string::npos) << c.kind;
        EXPECT_EQ(ListFolder(dir.Path()).size(), 2u) << c.kind;  // the input and its model only
    }
}

TEST(FsvrSolveFlow, WithoutTheWriteFlagTheModelTextIsTheCallers)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    Solve named(input, "TAB", 0);
    ASSERT_NE(named.text, nullptr);
    // Made while the first result is still held, so the two model texts have to live in separate
    // memory.
    Solve renamed(input, "RLC", 0, "OTHER");
    ASSERT_NE(renamed.text, nullptr);
    // The first text is intact after the second call; the name argument replaces NAME.
    EXPECT_NE(std::string(named.text).find(".MODEL STRIP W MODELTYPE=TABLE"), std::string::npos);
    EXPECT_NE(std::string(renamed.text).find("* MODEL: OTHER\n"), std::string::npos);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"line.txt"});
}

TEST(FsvrSolveFlow, AModelNewerThanItsInputIsNotSolvedAgain)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    const std::string model = dir.File("line.tab");
    { Solve first(input, "TAB", 1); ASSERT_EQ(first.outcome, FSvrOutcome::Solved); }
    // The model's times are set relative to the input's own time, which keeps the cases
    // independent of the clock.
    const struct timespec t = ModTime(input);
    const struct {
        const char* name;
        long long nanoseconds;  // the model's time less the input's
        bool solves;
    } cases[] = {{"one nanosecond newer", 1, false}, {"as old", 0, true}, {"older", -1000, true}};
    for (const auto& c : cases) {
        orvtest::WriteFile(model, "old model");
        struct timespec m = t;
        m.tv_nsec += c.nanoseconds;
        // utimensat accepts nanoseconds only from 0 to 999999999, so the sum is carried into
        // seconds. An input at 500 ns less 1000 gives -500, which becomes 999999500 in the second
        // before.
        while (m.tv_nsec < 0) { m.tv_nsec += 1000000000; --m.tv_sec; }
        while (m.tv_nsec >= 1000000000) { m.tv_nsec -= 1000000000; ++m.tv_sec; }
        SetModTime(model, m);
        // The log keeps counting across the cases, so a solve shows up as growth and not as a
        // fixed number.
        const int solvesBefore = stub.Log().finiteSolves;
        Solve run(input, "TAB", 1);
        // A model exactly as old as its input is solved again; it has to be strictly newer to
        // count as up to date.
        EXPECT_EQ(run.outcome, c.solves ? FSvrOutcome::Solved : FSvrOutcome::UpToDate) << c.name;
        EXPECT_EQ(stub.Log().finiteSolves > solvesBefore, c.solves) << c.name;
        EXPECT_EQ(run.out.empty(), !c.solves) << c.name;
        EXPECT_EQ(ReadFile(model) == "old model", !c.solves) << c.name;
    }
    // Without the write flag the model file is not looked at.
    orvtest::StubSolvers again;
    // The last case has just written a new model, which would count as up to date if it were
    // looked at. Getting a text back shows that it was not.
    Solve text(input, "TAB", 0);
    EXPECT_NE(text.text, nullptr);
}

TEST(FsvrSolveFlow, AnInputWhoseStampDoesNotMatchIsNotSolved)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    std::string damaged = Stamped(StriplineInput());
    // Changes a material value after the stamp was made. The text keeps its length and layout, so
    // only its content disagrees with the stamp.
    damaged.replace(damaged.find("E=4.3"), 5, "E=4.4");
    const struct {
        std::string path;
        const char* refusal;
    } refused[] = {{dir.Write("damaged.txt", damaged), " is tampered. Abort!\n"},
                   {dir.Write("unstamped.txt", StriplineInput()), " carries no stamp on its first line. Abort!\n"}};
    for (const auto& r : refused) {
        const std::string& input = r.path;
        Solve run(input, "TAB", 1);
        EXPECT_EQ(run.out, kBanner + "\n  Orvane Quandor: " + input + r.refusal + kBanner + "\n");
        EXPECT_EQ(run.outcome, FSvrOutcome::Failed);
        EXPECT_FALSE(orvtest::FileExists(dir.File("damaged.tab")));
    }
    // A file that cannot be read is not called tampered: the reason is named.
    const struct {
        std::string path;
        // A folder can be named as a path but is not a regular file, so it gets its own reason
        // instead of a system error text.
        const char* reason;
    } unreadable[] = {{dir.File("missing.txt"), "No such file or directory"}, {dir.Path(), "not a regular file"}};
    for (const auto& u : unreadable) {
        Solve run(u.path, "TAB", 1);
        EXPECT_EQ(run.out, kBanner + "\n  Orvane Quandor: " + u.path + " cannot be read (" + u.reason + "). Abort!\n" +
                               kBanner + "\n");
        EXPECT_EQ(run.outcome, FSvrOutcome::Failed);
    }
    // Covers all four runs above: the refusals come before the finite solver is called.
    EXPECT_EQ(stub.Log().finiteSolves, 0);
    EXPECT_EQ(ListFolder(dir.Path()).size(), 2u);
}

TEST(FsvrSolveFlow, BadInputsFailWithAMessageAndLeaveNothingBehind)
{
    const struct {
        const char* name;
        std::string input;
        const char* message;
    } cases[] = {
        {"missing LINEARUNITS", "NAME X\nSTACK\nILD1 H=1 E=4\nCONDUCTORS\nSIGNAL a X1=0 X2=1 Z2=1\nEND\n",
         "no LINEARUNITS section before the geometry"},
        {"overlapping conductors",
         StriplineInput("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n"
                        "RETURN b X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n"),
         "line 11 (RETURN b): overlaps SIGNAL a (line 10), 10 UM deep"},
        {"a number that does not read", StriplineInput("SIGNAL a X1=O100 Z1=200 X2=200 Z2=210\n"),
         "/line.txt, line 10 (SIGNAL a): X1 \"O100\" is not a number\n"},
        {"a FREQUENCY line without three fields", StriplineInput("SIGNAL a X1=1 X2=2 Z2=1\n", 4.3, "FREQUENCY 1 2 3\n"),
         "/line.txt, line 12: FREQUENCY needs three fields"},
        {"no conductor", StriplineInput(""), "ORV error: EMPTY_COND"},
        {"no signal conductor", StriplineInput("RETURN a X1=1 X2=2 Z1=1 Z2=2 SIGMA=5.8E7\n"), "ORV error: EMPTY_COND"},
        {"a value out of range", "LINEARUNITS M\nSTACK\nILD1 H=1 E=4\nCONDUCTORS\nSIGNAL a X1=1e308 X2=-1e308 Z2=1\nEND\n",
         "a length or material value is out of range"},
        {"no ANALYSIS section",
         [] {
             // Cuts from ANALYSIS up to but not including END, so the input still closes properly
             // and lacks just that section.
             std::string in = StriplineInput();
             return in.erase(in.find("ANALYSIS\n"), in.find("END\n") - in.find("ANALYSIS\n"));
         }(),
         "Input error: no ANALYSIS section\n\n\nORV error: UNKNOWN_OUTREQCODE\n"},
        {"an Output kind it does not know",
         StriplineInput(orvtest::kStriplineConductors, 4.3, "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nOutput TABLE\n"),
         "Input error: line 14: ANALYSIS Output TABLE is neither TAB nor RLC\n\n\nORV error: UNKNOWN_OUTREQCODE\n"},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        TempDir dir;
        // The file name is fixed because several expected messages contain "/line.txt".
        const std::string input = dir.Write("line.txt", Stamped(c.input));
        Solve run(input, "TAB", 1);
        EXPECT_EQ(run.outcome, FSvrOutcome::Failed) << c.name;
        EXPECT_EQ(run.text, nullptr) << c.name;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ":\n" << run.out;
        EXPECT_NE(run.out.find("FAILED.\n" + kBanner + "\n"), std::string::npos) << c.name;
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"line.txt"}) << c.name;
        // A failed solve must also clear the global record and both solver slots, or the next
        // solve would start with pointers left from this one.
        EXPECT_EQ(sFSvrDat, nullptr) << c.name;
        EXPECT_EQ(SolverTable[FSVR_STATIC_SOLVER], nullptr) << c.name;
        EXPECT_EQ(SolverTable[FSVR_FINITE_SOLVER], nullptr) << c.name;
    }
}

// A unit word the input language does not know keeps metres, with a warning naming it; the
// Output kinds it knows, in any case, are solved as the caller asks.
TEST(FsvrSolveFlow, UnknownUnitWordsAreWarnedAboutAndKnownOutputKindsSolve)
{
    // Unit words are reported in upper case, so "micron" appears as MICRON. The Output rows are
    // run with the kind TAB, including the one whose input says rlc.
    const struct {
        const char* name;
        std::string input;
        const char* warning;  // null: none
    } cases[] = {
        {"MILS", "LINEARUNITS MILS\n" + StriplineInput().substr(StriplineInput().find('\n') + 1),
         "Warning: LINEARUNITS MILS is not a unit of M, CM, MM, UM, INCH, MIL: lengths are read in metres\n"},
        {"micron", "LINEARUNITS micron\n" + StriplineInput().substr(StriplineInput().find('\n') + 1),
         "Warning: LINEARUNITS MICRON is not a unit of"},
        {"Output rlc", StriplineInput(orvtest::kStriplineConductors, 4.3, "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nOutput rlc\n"),
         nullptr},
        {"Output TAB", StriplineInput(orvtest::kStriplineConductors, 4.3, "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nOutput TAB\n"),
         nullptr},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        TempDir dir;
        Solve run(dir.Write("line.txt", Stamped(c.input)), "TAB", 1);
        EXPECT_EQ(run.outcome, FSvrOutcome::Solved) << c.name << ":\n" << run.out;
        // Rows without a warning text must not print the word at all, so an unexpected warning
        // about something else fails them too.
        if (c.warning)
            EXPECT_NE(run.out.find(c.warning), std::string::npos) << c.name << ":\n" << run.out;
        else
            EXPECT_EQ(run.out.find("Warning"), std::string::npos) << c.name << ":\n" << run.out;
    }
}

TEST(FsvrSolveFlow, WhateverASolverThrowsEndsAsAFailedSolve)
{
    const struct {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. TException is
        // thrown as a pointer, so a handler for the object type alone would miss it and the case
        // would end as "unknown error".
        void (*raise)();
        const char* message;
    } cases[] = {
        {"a TException", [] { throw new TException("mesh broke", "TFSvrFinite", 12); }, "mesh broke"},
        {"a standard exception", [] { throw std::runtime_error("vector too long"); }, "vector too long"},
        {"exhausted memory", [] { throw std::bad_alloc(); }, "Cannot allocate memory"},
        {"a text", [] { throw std::string("7x"); }, "\"7x\" does not read"},
        {"anything else", [] { throw 42; }, "unknown error"},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        // The hook throws in the middle of a solve, while the record and run state exist. The null
        // sFSvrDat checked below therefore shows that the clean-up also runs when an exception
        // passes through.
        stub.Config().onFiniteSolve = c.raise;
        TempDir dir;
        const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
        Solve run(input, "TAB", 1);
        EXPECT_EQ(run.outcome, FSvrOutcome::Failed) << c.name;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ":\n" << run.out;
        EXPECT_NE(run.out.find("FAILED.\n" + kBanner + "\n"), std::string::npos) << c.name;
        EXPECT_EQ(sFSvrDat, nullptr) << c.name;
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"line.txt"}) << c.name;
    }
}

TEST(FsvrSolveFlow, AModelThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    // A folder in the way blocks the write even for a privileged user, which removing write
    // permission would not. Although made after the input, it must not be taken for an up-to-date
    // model.
    ASSERT_EQ(mkdir(dir.File("line.tab").c_str(), 0755), 0);  // a folder where the model goes
    Solve run(input, "TAB", 1);
    EXPECT_EQ(run.outcome, FSvrOutcome::Failed);
    EXPECT_NE(run.out.find("Cannot write the model file " + dir.File("line.tab") + "\nFAILED.\n"),
              std::string::npos)
        << run.out;
    // Only the folder and the input remain, so no partly written file is left beside them; the
    // next check looks inside the folder as well.
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"line.tab", "line.txt"}));
    EXPECT_TRUE(ListFolder(dir.File("line.tab")).empty());
}

TEST(FsvrSolveFlow, RunFilesLiveInAPrivateFolderThatIsRemoved)
{
    TempDir tmp;
    // Points the temporary folder at one this test owns, so the run folder can be recognised by
    // its path prefix.
    ScopedEnv tmpdir("TMPDIR", tmp.Path().c_str());
    // Clears a setting that may come from the environment the tests run in; the loop then sets its
    // own value for each pass.
    ScopedEnv keep("ORV_KEEP_TEMPORARY_FILES", nullptr);
    TempDir dir;
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Listed before and after, because run files written by relative name would land in the
    // working folder.
    const std::vector<std::string> cwdBefore = ListFolder(cwd);
    for (bool kept : {false, true}) {
        ScopedEnv keepFiles("ORV_KEEP_TEMPORARY_FILES", kept ? "" : nullptr);
        orvtest::StubSolvers stub;
        std::string folder;
        // The run folder is known only through sFSvrDat during the solve, so the hook copies its
        // name out. It also writes two files, giving the clean-up something to remove.
        stub.Config().onFiniteSolve = [&folder] {
            folder = sFSvrDat->runFolder;
            orvtest::WriteFile(folder + "/ses.run", "run");
            orvtest::WriteFile(folder + "/mesh.log", "log");
        };
        Solve run(input, "TAB", 0);
        ASSERT_NE(run.text, nullptr);
        // rfind with position 0 tests for a prefix; the rest of the name is chosen by the run.
        EXPECT_EQ(folder.rfind(tmp.Path() + "/orv-fsvr-", 0), 0u) << folder;
        // One check serves both passes: the folder is gone after the first and still there after
        // the second.
        EXPECT_EQ(orvtest::FileExists(folder), kept);
        if (kept) {
            // The engine's clean-up is skipped too; the folder is named on the console.
            EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"mesh.log", "ses.run"}));
            EXPECT_NE(run.out.find("Run files kept in " + folder + "\n"), std::string::npos);
        }
    }
    EXPECT_EQ(ListFolder(cwd), cwdBefore);
}

TEST(FsvrSolveFlow, SolvesComeOneAtATime)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    const std::string inner = dir.Write("inner.txt", Stamped(StriplineInput()));
    const std::string outer = dir.Write("outer.txt", Stamped(StriplineInput()));
    // The value 1 marks that the inner solve has not been tried yet, since null is the result
    // expected from it. It also limits the hook to one attempt if the outer solve calls it again.
    char* innerText = reinterpret_cast<char*>(1);
    stub.Config().onFiniteSolve = [&] {
        if (innerText == reinterpret_cast<char*>(1)) innerText = fsvrSolveFile(inner.c_str(), "TAB", nullptr, 0);
    };
    Solve run(outer, "TAB", 0);
    EXPECT_NE(run.text, nullptr);
    EXPECT_EQ(innerText, nullptr);
    EXPECT_NE(run.out.find("A field solve is already running"), std::string::npos);
    // The output must end with "OK.\n", the banner and a newline: 4 + 1 characters besides the
    // banner, hence the 5. The outer solve thus finishes normally after the inner one was turned
    // away.
    EXPECT_EQ(run.out.rfind("OK.\n" + kBanner + "\n"), run.out.size() - kBanner.size() - 5);
}

TEST(FsvrSolveFlow, ABuildWithoutASolverFails)
{
    orvtest::StubSolvers stub;
    FSvrSolverMaker previous = nullptr;
    // Replaces the registered maker with none and keeps the old one in previous.
    fsvrRegisterSolver(FSVR_FINITE_SOLVER, nullptr, &previous);
    TempDir dir;
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    Solve run(input, "TAB", 1);
    // Put back before the checks, so the table is whole again whatever they find.
    fsvrRegisterSolver(FSVR_FINITE_SOLVER, previous);
    EXPECT_EQ(run.outcome, FSvrOutcome::Failed);
    EXPECT_NE(run.out.find("built without its finite-element solver"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SOLVER_INCONSISTENT"), std::string::npos);
}

TEST(FsvrSolveFlow, AStackupIsSolvedLikeTheInputItStandsFor)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    const std::string input = dir.Write("board.fsv", StampedStackup(orvtest::MicrostripStackup()));
    Solve run(input, "TAB", 1);
    EXPECT_EQ(run.outcome, FSvrOutcome::Solved) << run.out;
    const std::string model = ReadFile(dir.File("board.tab"));
    EXPECT_NE(model.find(".MODEL TL1 W MODELTYPE=TABLE N=1\n"), std::string::npos);
    EXPECT_NE(model.find("+ DATA=46\n"), std::string::npos);  // 47 points of the stack-up's sweep
    // The static solver got the settings while the solver name read INDUCT:CUBE.
    EXPECT_EQ(stub.Log().solverNameAtStaticSettings, "INDUCT:CUBE");

    // The layers run plane G, plane G2, dielectric D. G2 is neither first nor last, so it cannot
    // serve as an outer plane and the stack-up is refused by that layer's name.
    const std::string bad = dir.Write(
        "bad.fsv", StampedStackup(orvtest::StackupText({"0, G, 1, 5e7, x, 1, 0, 0, y, PLANE",
                                                        "1, G2, 1, 5e7, x, 1, 0, 0, y, PLANE",
                                                        "2, D, 1, 0, x, 4, 0, 0, y, MEDIUM"},
                                                       {})));
    Solve refused(bad, "TAB", 1);
    EXPECT_EQ(refused.outcome, FSvrOutcome::Failed);
    EXPECT_NE(refused.out.find("Stack-up " + bad + ": plane layer G2 lies between other layers"),
              std::string::npos)
        << refused.out;
    EXPECT_FALSE(orvtest::FileExists(dir.File("bad.tab")));

    // Counts beyond their bound are refused naming the setting, the bound, the file and the line,
    // and nothing goes to standard error.
    const struct {
        const char* name;
        std::string from, to, message;
    } counts[] = {
        {"traces", "NUM_TRACE = 1", "NUM_TRACE = 1000001", ", line 8: NUM_TRACE \"1000001\" is not an integer from 0 to 32"},
        {"negative layers", "NUM_LAYER = 3", "NUM_LAYER = -3", ", line 4: NUM_LAYER \"-3\" is not an integer from 0 to 200"},
        {"huge layers", "NUM_LAYER = 3", "NUM_LAYER = 2000000000",
         ", line 4: NUM_LAYER \"2000000000\" is not an integer from 0 to 200"},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.name);
        std::string fsv = orvtest::MicrostripStackup();
        // Only the count changes and the layer or trace lines stay, so the file now announces a
        // number it does not hold. The refusal must come from the bound on the count itself.
        fsv.replace(fsv.find(c.from), c.from.size(), c.to);
        const std::string path = dir.Write("count.fsv", StampedStackup(fsv));
        std::string err;
        {
            // Started before the solve and read back right after it, so the text covers this run
            // alone. Solve captures standard output separately.
            testing::internal::CaptureStderr();
            Solve run(path, "TAB", 1);
            err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(run.outcome, FSvrOutcome::Failed);
            EXPECT_NE(run.out.find("\nStack-up " + path + c.message + "\n"), std::string::npos) << run.out;
        }
        EXPECT_EQ(err, "");
    }

    // A UNIT word the solver does not know: metres, with the warning naming it.
    std::string mils = orvtest::MicrostripStackup();
    // 9 is the length of "UNIT = UM", so the unit word is replaced and the line break after it
    // stays.
    mils.replace(mils.find("UNIT = UM"), 9, "UNIT = MICRON");
    Solve warned(dir.Write("mils.fsv", StampedStackup(mils)), "TAB", 1);
    EXPECT_NE(warned.out.find("Warning: LINEARUNITS MICRON is not a unit of M, CM, MM, UM, INCH, MIL: lengths are "
                              "read in metres\n"),
              std::string::npos)
        << warned.out;
}

TEST(FsvrSolveFlow, ARunThatCannotStartFailsTheSolve)
{
    orvtest::StubSolvers stub;
    // Makes the stub's static solver report that it cannot start.
    stub.Config().staticStart = -1;
    TempDir dir;
    const std::string input = dir.Write("line.txt", Stamped(StriplineInput()));
    Solve run(input, "TAB", 1);
    EXPECT_EQ(run.outcome, FSvrOutcome::Failed);
    EXPECT_NE(run.out.find("FAILED.\n"), std::string::npos) << run.out;
    // The solve has to stop at the failed start, before any conductor is handed over.
    EXPECT_EQ(stub.Log().conductorsAdded, 0);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"line.txt"});
}

TEST(FsvrSolveFlow, AnRlgcModelNeedsTwoPoints)
{
    orvtest::StubSolvers stub;
    TORVFSvr driver;
    FSvrRlgc* point = nullptr;
    ASSERT_EQ(fsvrNewRlgc(1, &point), 0);
    // The arrays of points and frequencies are locals and only the point is on the heap. The
    // result must therefore not go through fsvrClearResult; the point alone is freed at the end.
    FSvrRlgc* points[] = {point};
    double freqs[] = {1e9};
    const FSvrResult one{1, points, freqs};
    // Holds a text beforehand, so the empty result below shows that a refused call clears what it
    // was given.
    std::string text = "old";
    const std::string out = CapturedStdout([&] { EXPECT_FALSE(driver.FormatModel(&one, "X", FSVR_FORM_RLGC, text)); });
    EXPECT_TRUE(text.empty());
    EXPECT_NE(out.find("An RLGC model needs two frequency points, the result has 1"), std::string::npos);
    // The same single point is enough for the table form, while an unknown form number such as -1
    // is refused.
    EXPECT_TRUE(driver.FormatModel(&one, "X", FSVR_FORM_TABLE, text));
    EXPECT_FALSE(driver.FormatModel(&one, "X", -1, text));
    fsvrFreeRlgc(point);
}

TEST(FsvrSolveFlow, PathsAreShownAsTheyAre)
{
    orvtest::StubSolvers stub;
    TempDir dir;
    // The file name contains printf conversions. Were the path used as part of a format, the
    // printed name would differ from the one compared below. The missing stamp brings the run to
    // its message without a solve.
    const std::string input = dir.Write("a%s%d%n.txt", StriplineInput());  // not stamped
    Solve run(input, "TAB", 1);
    EXPECT_EQ(run.out, kBanner + "\n  Orvane Quandor: " + input + " carries no stamp on its first line. Abort!\n" + kBanner + "\n");
}
