// The proxy model driven through the real OrvaneAMI.so, delegating to a fake user AMI library
// and to small shell scripts. ctest runs each case in a process of its own, in a fresh directory.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/HostClockArray.h"
#include "common/KeptAmiLibrary.h"
#include "common/TempDir.h"

using orvtest::FileExists;
using orvtest::ReadFile;
using orvtest::WriteFile;
using TTempDir = orvtest::TempDir;

namespace {


// Keys that the proxy also takes from the environment, as KeysFromEnvironmentYieldToParameters
// shows. SetUp clears them all, so a value left in the developer's shell cannot change a case. A
// new proxy key belongs in this list too.
const char* const PROXY_KEYS[] = {
    "ORVANE_PROXY_LIBID", "ORVANE_PROXY_CONFG", "ORVPROXY_FILE_LOGS", "ORVPROXY_LOAD_LIBS",
    "ORVPROXY_INIT_SAVE", "ORVPROXY_INIT_CALL", "ORVPROXY_INIT_LOAD", "ORVPROXY_GWAV_SAVE",
    "ORVPROXY_GWAV_CALL", "ORVPROXY_GWAV_LOAD", "ORVPROXY_FINI_CALL", "ORVPROXY_RSOV_SAVE",
    "ORVPROXY_RSOV_CALL", "ORVPROXY_RSOV_LOAD", "ORVPROXY_RCOL_CALL",
};

// Splits at newlines with getline, so a newline at the end adds no empty entry: "a\nb\n" gives two
// lines. Empty text gives an empty vector, on which front, back or [0] must not be used.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Compares whole lines, not parts of them, so a changed prefix or added text behind the expected
// words makes the check fail. Checks that a text is absent use find on the whole message instead,
// which is the stricter form there.
bool HasLine(const std::string& text, const std::string& line)
{
    for (const std::string& l : Lines(text))
        if (l == line)
            return true;
    return false;
}

// What one AMI_Init call gave back. The texts are copied into strings, so a case can still look at
// them after later calls or after the close. The -1 in rc is neither of the answers 0 and 1 that
// the cases expect.
struct InitResult {
    long rc = -1;
    void* handle = nullptr;
    std::string msg;
    std::string out;
    bool outNull = true;
};

// Gives each case an empty working directory, an environment without proxy keys and the five entry
// points of the library under test. Cases go through Init, GetWave and mClose, then look at three
// things: the returned message, the files in the work directory, and the trace that the fake user
// library appends to.
class ProxyScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come before the case body, since some cases set a few of these keys
        // themselves and expect the proxy to see them.
        for (const char* key : PROXY_KEYS)
            ::unsetenv(key);
        char cwd[4096];
        ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
        mOldCwd = cwd;
        // The work directory is one level below the temporary directory, so a case can also look
        // in the parent for a file written outside the current directory.
        mWork = mDir.File("work");
        ASSERT_EQ(0, ::mkdir(mWork.c_str(), 0700));
        // The parameter strings name files without a directory, such as in.txt, and the scripts do
        // the same. These names resolve against the current directory, so it must be the work
        // directory before the first Init.
        ASSERT_EQ(0, ::chdir(mWork.c_str()));
        // An absolute path, because the fake library opens the file anew for each line it appends
        // and must reach the same file whatever the current directory is.
        mTrace = mWork + "/trace.txt";
        ::setenv("FAKE_AMI_TRACE", mTrace.c_str(), 1);

        const orvtest::TKeptAmiLibrary& lib = orvtest::KeptAmiLibrary(ORV_LIBRARY_PATH);
        ASSERT_TRUE(lib.loaded) << lib.error;
        mInit = lib.library.init;
        mGetWave = lib.library.getWave;
        mClose = lib.library.close;
        mResolve = lib.library.resolve;
        mResolveClose = lib.library.resolveClose;
        // A fatal failure in SetUp keeps googletest from running the case body, so no case calls
        // through a null function pointer.
        ASSERT_TRUE(mInit && mGetWave && mClose && mResolve && mResolveClose);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed. An empty mOldCwd means that getcwd failed
        // and there is nothing to go back to. The directory is left here, before the mDir member
        // is destroyed. The empty body takes up the result of chdir; a failure to go back does not
        // fail the case.
        if (!mOldCwd.empty() && ::chdir(mOldCwd.c_str()) != 0) {
        }
        // The library stays loaded: it holds process-wide state until the process ends.
    }

    // Calls AMI_Init as a host would. The impulse vector is changed in place and must hold rows *
    // (aggressors + 1) values, because the user library walks that many. Pass the handle of an
    // earlier call to initialise the same instance again.
    InitResult Init(const std::string& params, std::vector<double>& impulse, long rows,
                    long aggressors = 0, void* handle = nullptr)
    {
        InitResult r;
        // AMI_Init takes a writable char*, so it gets a copy with its own terminating zero. The
        // copy also allows the check below that the proxy strips its entries from a string of its
        // own and not from the host's.
        std::vector<char> buffer(params.begin(), params.end());
        buffer.push_back('\0');
        char* out = nullptr;
        char* msg = nullptr;
        // The handle argument works in both directions: null asks for a new instance, while the
        // old value tells the library which instance is initialised again.
        r.handle = handle;
        // A sample interval of 1e-12 s and a bit time of 1e-10 s make 100 samples per bit. The
        // expected numbers of clock entries in the cases rest on this ratio, so changing either
        // value changes them.
        r.rc = mInit(impulse.data(), rows, aggressors, 1e-12, 1e-10, buffer.data(), &out,
                     &r.handle, &msg);
        EXPECT_EQ(params, std::string(buffer.data())) << "host parameters were changed";
        if (msg)
            r.msg = msg;
        r.outNull = out == nullptr;
        if (out)
            r.out = out;
        return r;
    }

    // Runs one block; the wave is changed in place. clocks may be null, and if not it needs room
    // for the bits that start in the block plus one. outText may be null too; a null parameter
    // string is reported as "(null)", which keeps it apart from an empty one.
    long GetWave(void* handle, std::vector<double>& wave, double* clocks, std::string* outText)
    {
        char* out = nullptr;
        const long rc = mGetWave(wave.data(), long(wave.size()), clocks, &out, handle);
        if (outText)
            *outText = out ? out : "(null)";
        return rc;
    }

    // Reads the file afresh at each call, so the result holds what the user library has logged up
    // to that moment.
    std::string Trace() const { return ReadFile(mTrace); }
    std::string Work(const std::string& name) const { return mWork + "/" + name; }

    TTempDir mDir;
    std::string mWork;
    std::string mOldCwd;
    std::string mTrace;
    TAmiInitFn mInit = nullptr;
    TAmiGetWaveFn mGetWave = nullptr;
    TAmiCloseFn mClose = nullptr;
    TAmiResolveFn mResolve = nullptr;
    TAmiResolveCloseFn mResolveClose = nullptr;
};

// Puts a path in quotes so that blanks in it do not split the value. Quotes inside the text are
// not escaped, so the text must not contain any.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

}  // namespace

// Follows one instance through Init, two GetWave calls and Close with a real user library and no
// scripts. No command creates the LOAD files, so the proxy has to fall back to its own record of
// the user's results, whose name is the LOAD name with the call number and "API" behind it.
TEST_F(ProxyScenario, DelegatesToUserLibraryWithRecordsAroundEachCall)
{
    const std::string params = "(prox (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                               Quoted(FAKE_USER_AMI) +
                               ") (ORVPROXY_INIT_SAVE in.txt) (ORVPROXY_INIT_LOAD back.txt)"
                               " (ORVPROXY_GWAV_SAVE gw.txt) (ORVPROXY_GWAV_LOAD gwb.txt) (A 1))";
    // Powers of two double exactly and also survive the decimal text of a record, so the results
    // can be compared with == further down.
    std::vector<double> impulse = {1.0, 0.5, 0.25, 0.125};
    const InitResult init = Init(params, impulse, 4);
    ASSERT_EQ(1, init.rc) << init.msg;
    ASSERT_NE(nullptr, init.handle);

    // The user library saw the parameters without the proxy's entries.
    const std::vector<std::string> trace = Lines(Trace());
    // Stops the case here if the user library logged nothing; trace[0] below would otherwise read
    // past the end of an empty vector.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ("init rows=4 aggressors=0 in=(prox (A 1)) prior=no", trace[0]);

    // Record before the call: the host's impulse response and the stripped parameters.
    const std::string before = ReadFile(Work("in_0.txt"));
    // Looks for the values 1 and 0.5 as the host passed them. Had the record been written after
    // the user's AMI_Init, it would show the doubled values 2 and 1.
    EXPECT_NE(std::string::npos, before.find("# impulse_matrix\n1.000000e+00\n5.000000e-01\n"));
    EXPECT_NE(std::string::npos, before.find("# AMI_parameters_in\n(prox (A 1))\n"));

    // back_0.txt does not exist: the record of the user's results is read instead.
    EXPECT_TRUE(HasLine(init.msg, "E [022]: File back_0.txt does not exist and can't be loaded."))
        << init.msg;
    EXPECT_TRUE(HasLine(init.msg, "I [013]: Re-using data from back_0.txtAPI...")) << init.msg;
    EXPECT_EQ((std::vector<double>{2.0, 1.0, 0.5, 0.25}), impulse);
    EXPECT_EQ("(fake (init_out 1))", init.out);
    for (const char* fn : {"AMI_Init", "AMI_GetWave", "AMI_Fini", "AMI_Resolve",
                           "AMI_Resolve_Close"})
        EXPECT_TRUE(HasLine(init.msg, std::string("I [005]: AMI-API function ") + fn +
                                          " identified? Yes"))
            << fn;
    EXPECT_TRUE(HasLine(init.msg, "W [019]: No functions call are specified for AMI_Init and "
                                  "AMI_GetWave"));

    // Two GetWave calls take call numbers 1 and 2.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        std::vector<double> wave = {0.1, 0.2, 0.3};
        // -1.0 is no clock time the user library writes, so an entry that still holds it was not
        // touched. Block one covers samples 0 to 2 and includes the bit start at 0; block two
        // covers samples 3 to 5, with no multiple of 100 among them.
        std::vector<double> clocks(3, -1.0);
        std::string out;
        ASSERT_EQ(1, GetWave(init.handle, wave, clocks.data(), &out));
        const std::string n = std::to_string(call);
        EXPECT_TRUE(FileExists(Work("gw_" + n + ".txt")));
        EXPECT_TRUE(FileExists(Work("gwb_" + n + ".txtAPI")));
        EXPECT_EQ((std::vector<double>{1.1, 1.2, 1.3}), wave);
        // At 100 samples a bit the first block starts one bit, the second none: the host's array
        // has 2 entries, then 1, and gets no more of the user's three clock times.
        EXPECT_EQ(call == 1 ? (std::vector<double>{0.0, 1e-10, -1.0})
                            : (std::vector<double>{0.0, -1.0, -1.0}),
                  clocks);
        EXPECT_EQ("(fake (getwave " + n + "))", out);
    }
    EXPECT_NE(std::string::npos, ReadFile(Work("gw_1.txt")).find("# wave\n1.000000e-01\n"));

    EXPECT_EQ(1, mClose(init.handle));
    // The fake writes "ok" after finding its own magic number behind the pointer, so this line
    // shows that the proxy passed on the user's handle and not the one it gave to the host.
    EXPECT_EQ("close handle=ok", Lines(Trace()).back());
    // No settings file named: one was written under the model name.
    EXPECT_TRUE(FileExists(Work("prox.cfg")));
}

// Without a user library all results come from the scripts, so this case shows the order of steps:
// the SAVE file is there before the command runs, and the LOAD file is read after it has ended.
TEST_F(ProxyScenario, ScriptsRunBetweenSaveAndLoad)
{
    // The grep ends the script with status 9 if the record is missing or lacks its heading. In
    // that case out_0.txt is not written and the values 7 and 8 expected below cannot appear.
    WriteFile(Work("init.sh"),
              "grep -q '^# impulse_matrix$' rec_0.txt || exit 9\n"
              "printf '# impulse_matrix\\n7\\n8\\n# AMI_parameters_out\\n(from script)\\n' "
              "> out_0.txt\n");
    // The pattern is anchored at both ends, so of the wave 1, 2, 3 just the line holding 2 becomes
    // 9. The file names carry the number 1 because Init took call number 0.
    WriteFile(Work("gw.sh"), "sed 's/^2.000000e+00$/9.000000e+00/' gw_1.txt > gwo_1.txt\n");
    WriteFile(Work("fini.sh"), "echo done > fini.flag\n");
    const std::string params =
        "(scr (IBISAMI_PROXY_TYPE x) (ORVPROXY_FILE_LOGS proxy.log)"
        " (ORVPROXY_INIT_SAVE rec.txt) (ORVPROXY_INIT_CALL \"sh init.sh\")"
        " (ORVPROXY_INIT_LOAD out.txt) (ORVPROXY_GWAV_SAVE gw.txt)"
        " (ORVPROXY_GWAV_CALL \"sh gw.sh\") (ORVPROXY_GWAV_LOAD gwo.txt)"
        " (ORVPROXY_FINI_CALL \"sh fini.sh\"))";
    std::vector<double> impulse = {1.0, 2.0};
    const InitResult init = Init(params, impulse, 2);
    ASSERT_EQ(1, init.rc) << init.msg;
    EXPECT_TRUE(HasLine(init.msg, "I [010]: Calling command sh init.sh ...")) << init.msg;
    // The warning that no command is given for AMI_Init and AMI_GetWave must not appear here, as
    // both have one.
    EXPECT_EQ(std::string::npos, init.msg.find("W [019]"));
    EXPECT_EQ((std::vector<double>{7.0, 8.0}), impulse);
    EXPECT_EQ("(from script)", init.out);
    EXPECT_TRUE(HasLine(ReadFile(Work("proxy.log")), "I [010]: Calling command sh init.sh ..."));

    std::vector<double> wave = {1.0, 2.0, 3.0};
    std::string out;
    ASSERT_EQ(1, GetWave(init.handle, wave, nullptr, &out));
    EXPECT_EQ((std::vector<double>{1.0, 9.0, 3.0}), wave);
    EXPECT_NE(std::string::npos, ReadFile(Work("gw_1.txt")).find("# clock_time\nNULL\n"));

    // Checked before and after the close, so the case would notice a FINI command that ran too
    // early as well as one that did not run.
    EXPECT_FALSE(FileExists(Work("fini.flag")));
    EXPECT_EQ(1, mClose(init.handle));
    EXPECT_TRUE(FileExists(Work("fini.flag")));
}

// The logged line names the command, the key it came from and its exit status. The instance can
// still be closed after the failed command.
TEST_F(ProxyScenario, FailingScriptIsLoggedAsError)
{
    WriteFile(Work("fail.sh"), "exit 3\n");
    const std::string params =
        "(scr (IBISAMI_PROXY_TYPE x) (ORVPROXY_INIT_CALL \"sh fail.sh\"))";
    std::vector<double> impulse = {1.0};
    const InitResult init = Init(params, impulse, 1);
    EXPECT_TRUE(HasLine(init.msg,
                        "E [000]: Command sh fail.sh (ORVPROXY_INIT_CALL) ended with exit status 3"))
        << init.msg;
    EXPECT_EQ(1, mClose(init.handle));
}

// A script's command line as the command processor reads it: pipes, redirection and quotes,
// with its exit status, a command that is not found and a script ended by a signal logged.
TEST_F(ProxyScenario, ScriptCommandLinesAsTheCommandProcessorReadsThem)
{
    // The first command keeps both blanks of 'a  b' and gives "c  b", so the quoting reaches the
    // shell intact. The second has parentheses inside the quoted value and writes 6 * 7 = 42
    // before it ends with status 3. The last one has the shell send SIGTERM, number 15, to itself.
    const struct {
        const char* command;
        const char* logged;  // the error line, or "" for none
        const char* file;    // a file the command writes, with its text
        const char* text;
    } cases[] = {
        {"echo 'a  b' | tr a c > piped.txt; test -s piped.txt", "", "piped.txt", "c  b\n"},
        {"echo $((6 * 7)) > sum.txt; exit 3", "ended with exit status 3", "sum.txt", "42\n"},
        {"no_such_command_here", "could not be run (exit status 127)", nullptr, nullptr},
        {"kill -TERM $$", "was stopped by signal 15", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string params =
            std::string("(scr (IBISAMI_PROXY_TYPE x) (ORVPROXY_INIT_CALL \"") + c.command + "\"))";
        std::vector<double> impulse = {1.0};
        const InitResult init = Init(params, impulse, 1);
        const std::string error =
            std::string("E [000]: Command ") + c.command + " (ORVPROXY_INIT_CALL) " + c.logged;
        EXPECT_EQ(*c.logged != '\0', HasLine(init.msg, error)) << init.msg;
        // For the command without an error, the line built above would end in an empty text and
        // could not match a real error. This second check therefore looks for the start of a
        // command error, whatever text follows.
        EXPECT_EQ(*c.logged != '\0', init.msg.find("E [000]: Command ") != std::string::npos);
        if (c.file)
            EXPECT_EQ(c.text, ReadFile(Work(c.file)));
        EXPECT_EQ(1, mClose(init.handle));
    }
}

namespace {

// Does nothing; its address serves as the mark by which the case recognises the host's handler.
void HostInterrupt(int)
{
}

}  // namespace

// While a script runs, another thread of the host finds its own handlers of SIGINT and SIGQUIT
// in place (the command processor call of the C library ignores both in the whole process).
TEST_F(ProxyScenario, ScriptLeavesTheHostsSignalHandlersInPlace)
{
    struct sigaction mine = {}, before[2] = {};
    mine.sa_handler = HostInterrupt;
    sigemptyset(&mine.sa_mask);
    const int signals[2] = {SIGINT, SIGQUIT};
    // Installs the handler for both signals and keeps the old actions in before, which the last
    // loop puts back.
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(0, ::sigaction(signals[k], &mine, &before[k]));
    // The script creates "inside" to show that it is running, then waits for "go". It gives up
    // after 600 rounds of 0.1 s, about a minute, so a failure in the other thread cannot hang the
    // case.
    WriteFile(Work("gate.sh"), ": > inside\n"
                               "i=0\n"
                               "while [ ! -e go ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n");
    bool seen = false;
    void (*during[2])(int) = {nullptr, nullptr};
    // Init does not return until the script has ended, so the look at the handlers has to come
    // from a second thread. It waits at most 6000 times 10 ms for the script, also about a minute.
    std::thread other([&] {
        for (int i = 0; i < 6000 && !FileExists(Work("inside")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop ends either on the file or on the time limit; this second look tells which it
        // was.
        seen = FileExists(Work("inside"));
        for (int k = 0; k < 2; ++k) {
            // With a null new action, sigaction changes nothing and just reports the action in
            // force.
            struct sigaction now = {};
            ::sigaction(signals[k], nullptr, &now);
            during[k] = now.sa_handler;
        }
        // Written even when the script was not seen, so that a script that starts late does not
        // wait out its full time.
        WriteFile(Work("go"), "");
    });
    std::vector<double> impulse = {1.0};
    const InitResult init = Init("(scr (IBISAMI_PROXY_TYPE x) (ORVPROXY_INIT_CALL \"sh gate.sh\"))",
                                 impulse, 1);
    // The thread writes seen and during through references. They may be read here only after the
    // join, which also has to come before these locals go out of scope.
    other.join();
    EXPECT_TRUE(seen);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(&HostInterrupt, during[k]) << "signal " << signals[k];
        ::sigaction(signals[k], &before[k], nullptr);
    }
    EXPECT_EQ(1, mClose(init.handle));
}

// Two lanes' proxies naming one log file: the second does not empty it, and the lines of both
// lanes are there, in order.
TEST_F(ProxyScenario, ProxiesNamingOneLogKeepEachOthersLines)
{
    const std::string params = "(lane (IBISAMI_PROXY_TYPE x) (ORVPROXY_FILE_LOGS lanes.log))";
    std::vector<double> impulse = {1.0};
    const InitResult first = Init(params, impulse, 1);
    const InitResult second = Init(params, impulse, 1);
    std::vector<double> wave = {0.5};
    GetWave(first.handle, wave, nullptr, nullptr);
    EXPECT_EQ(1, mClose(first.handle));
    EXPECT_EQ(1, mClose(second.handle));
    // Keeps just the stage lines, each cut down to what follows "stage: " (7 characters). Their
    // order has to match the calls above: two Inits, one GetWave, two Closes. Had the second proxy
    // emptied the file, the first AMI_Init line would be gone.
    std::vector<std::string> stages;
    for (const std::string& line : Lines(ReadFile(Work("lanes.log"))))
        if (line.find("Entering AMI-API stage") != std::string::npos)
            stages.push_back(line.substr(line.find("stage: ") + 7));
    EXPECT_EQ((std::vector<std::string>{"AMI_Init ********", "AMI_Init ********",
                                        "AMI_GetWave ********", "AMI_Close ********",
                                        "AMI_Close ********"}),
              stages);
}

TEST_F(ProxyScenario, LibraryRecordOnlyUnderASetName)
{
    // No CALL and no LOAD key: the record of the user's results has no name and is not written.
    const std::string params = "(lib (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                               Quoted(FAKE_USER_AMI) + ") (ORVPROXY_INIT_SAVE s.txt))";
    std::vector<double> impulse = {1.0};
    const InitResult init = Init(params, impulse, 1);
    ASSERT_EQ(1, init.rc) << init.msg;
    EXPECT_TRUE(FileExists(Work("s_0.txt")));
    // "API" is what an empty name plus the suffix would give, and s_0.txtAPI is what the SAVE name
    // plus the suffix would give. Neither may turn up.
    EXPECT_FALSE(FileExists(Work("API")));
    EXPECT_FALSE(FileExists(Work("s_0.txtAPI")));
    EXPECT_EQ((std::vector<double>{2.0}), impulse);  // the user's result reaches the host
    EXPECT_EQ(1, mClose(init.handle));
}

// Three instances in turn: one that writes its settings, one that reads them back, and one that
// names a file which is not there.
TEST_F(ProxyScenario, SettingsFileWrittenAndReadBack)
{
    std::vector<double> impulse = {1.0};
    // First instance: keys from the parameters, written to <model>.cfg.
    InitResult first = Init("(mymodel (IBISAMI_PROXY_TYPE x) (ORVPROXY_INIT_SAVE first.txt))",
                            impulse, 1);
    ASSERT_EQ(1, first.rc) << first.msg;
    EXPECT_EQ(1, mClose(first.handle));
    const std::string cfg = ReadFile(Work("mymodel.cfg"));
    EXPECT_NE(std::string::npos, cfg.find("ORVPROXY_INIT_SAVE")) << cfg;
    EXPECT_NE(std::string::npos, cfg.find("first.txt")) << cfg;
    // The second instance also starts at call number 0 and writes the same name. Without removing
    // the file, the check below would find the one left by the first instance.
    ASSERT_EQ(0, std::remove(Work("first_0.txt").c_str()));

    // Second instance names that file: its keys replace those of the parameters.
    InitResult second = Init("(other (IBISAMI_PROXY_TYPE x) (ORVANE_PROXY_CONFG mymodel.cfg) "
                             "(ORVPROXY_INIT_SAVE ignored.txt))",
                             impulse, 1);
    ASSERT_EQ(1, second.rc) << second.msg;
    EXPECT_TRUE(FileExists(Work("first_0.txt")));
    EXPECT_FALSE(FileExists(Work("ignored_0.txt")));
    EXPECT_FALSE(FileExists(Work("other.cfg")));
    EXPECT_EQ(1, mClose(second.handle));

    // A named settings file that does not open is an error; nothing else is written.
    InitResult third = Init("(third (IBISAMI_PROXY_TYPE x) (ORVANE_PROXY_CONFG missing.cfg))",
                            impulse, 1);
    EXPECT_TRUE(HasLine(third.msg, "E [022]: File missing.cfg does not exist and can't be loaded."))
        << third.msg;
    EXPECT_FALSE(FileExists(Work("missing.cfg")));
    EXPECT_EQ(1, mClose(third.handle));
}

// Each character of "../" and the colon becomes an underscore, so "../evil:x" gives ___evil_x.cfg.
// Taken as a path, the name would have led to evil:x.cfg in the parent of the work directory,
// which is the place the last check looks at.
TEST_F(ProxyScenario, SettingsFileNameFromModelNameStaysInCurrentDirectory)
{
    std::vector<double> impulse = {1.0};
    InitResult r = Init("(../evil:x (IBISAMI_PROXY_TYPE x))", impulse, 1);
    EXPECT_EQ(1, mClose(r.handle));
    EXPECT_TRUE(FileExists(Work("___evil_x.cfg")));
    EXPECT_FALSE(FileExists(mDir.File("evil:x.cfg")));
}

// The three keys cover three situations: INIT_SAVE is in both places and the parameter wins,
// INIT_LOAD is overridden by an empty value, and GWAV_SAVE is in the environment alone and is
// therefore used.
TEST_F(ProxyScenario, KeysFromEnvironmentYieldToParameters)
{
    ::setenv("ORVPROXY_INIT_SAVE", "env.txt", 1);
    ::setenv("ORVPROXY_GWAV_SAVE", "envgw.txt", 1);
    ::setenv("ORVPROXY_INIT_LOAD", "envload.txt", 1);
    std::vector<double> impulse = {1.0};
    // A parameter wins, also with an empty value.
    InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_INIT_SAVE param.txt) "
                        "(ORVPROXY_INIT_LOAD \"\"))",
                        impulse, 1);
    ASSERT_EQ(1, r.rc) << r.msg;
    EXPECT_TRUE(FileExists(Work("param_0.txt")));
    EXPECT_FALSE(FileExists(Work("env_0.txt")));
    EXPECT_EQ(std::string::npos, r.msg.find("envload")) << r.msg;
    std::vector<double> wave = {1.0};
    EXPECT_EQ(1, GetWave(r.handle, wave, nullptr, nullptr));
    EXPECT_TRUE(FileExists(Work("envgw_1.txt")));
    EXPECT_EQ(1, mClose(r.handle));
}

// Covers a missing file, a file that is no library, and a directory. In each case AMI_Init answers
// 0 but still hands out a handle, so the host can go on to call GetWave, which fails and leaves
// the wave as it was, and then close.
TEST_F(ProxyScenario, LibraryThatDoesNotLoadFailsWithLoaderText)
{
    WriteFile(Work("bad.so"), "not a shared library\n");
    ASSERT_EQ(0, ::mkdir(Work("lib.so").c_str(), 0700));
    struct Case {
        std::string library;
        std::string errorPart;  // expected in the loader line
    };
    const std::vector<Case> cases = {
        {Work("none.so"), Work("none.so") + ": file not found"},
        {"bad.so", "./bad.so"},  // a bare name is loaded from the current directory
        {Work("lib.so"), Work("lib.so") + " is not a regular file (a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // Each round writes the same record name. Removing the file first makes sure that the one
        // found below comes from this round.
        std::remove(Work("s_0.txt").c_str());
        std::vector<double> impulse = {1.0};
        InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                                Quoted(c.library) + ") (ORVPROXY_INIT_SAVE s.txt))",
                            impulse, 1);
        EXPECT_EQ(0, r.rc);
        EXPECT_TRUE(HasLine(r.msg, "E [004]: Loading AMI library file FAILED...")) << r.msg;
        bool loaderLine = false;
        // rfind with position 0 tests whether the line starts with the prefix. Just a part of the
        // rest is compared, as the loader words its own message.
        for (const std::string& line : Lines(r.msg))
            loaderLine = loaderLine || (line.rfind("E [000]: ", 0) == 0 &&
                                        line.find(c.errorPart) != std::string::npos);
        EXPECT_TRUE(loaderLine) << r.msg;
        EXPECT_TRUE(HasLine(r.msg, "I [005]: AMI-API function AMI_Init identified? No"));
        EXPECT_TRUE(FileExists(Work("s_0.txt")));  // records still run
        ASSERT_NE(nullptr, r.handle);
        std::vector<double> wave = {1.0};
        EXPECT_EQ(0, GetWave(r.handle, wave, nullptr, nullptr));
        EXPECT_EQ((std::vector<double>{1.0}), wave);
        EXPECT_EQ(1, mClose(r.handle));
    }
}

// The library has a close function but no AMI_Init, so there is no user instance to close. The log
// calls that function AMI_Fini although the fake exports it as AMI_Close.
TEST_F(ProxyScenario, UserCloseNotCalledWithoutUserInit)
{
    std::vector<double> impulse = {1.0};
    InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                            Quoted(FAKE_USER_AMI_NOINIT) + "))",
                        impulse, 1);
    EXPECT_TRUE(HasLine(r.msg, "I [005]: AMI-API function AMI_Init identified? No")) << r.msg;
    EXPECT_TRUE(HasLine(r.msg, "I [005]: AMI-API function AMI_Fini identified? Yes")) << r.msg;
    EXPECT_EQ(1, mClose(r.handle));
    // The fake logs a close even for a handle it rejects, so the absence of the word shows that
    // the function was not called at all.
    EXPECT_EQ(std::string::npos, Trace().find("close")) << Trace();
}

// Without AMI_Init both calls answer 0. Without AMI_GetWave the Init succeeds and only the block
// fails.
TEST_F(ProxyScenario, LibraryWithoutTheCallsFunctionFailsThatCall)
{
    struct TCase {
        const char* library;
        const char* missing;
        long initRc;
        long getWaveRc;
    };
    const TCase cases[] = {
        {FAKE_USER_AMI_NOINIT, "AMI_Init", 0, 0},
        {FAKE_USER_AMI_NOGETWAVE, "AMI_GetWave", 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.missing);
        // A log file of its own for each round, because a later proxy adds to an existing log; a
        // line from the first round could otherwise satisfy the second.
        const std::string log = Work(std::string(c.missing) + ".log");
        std::vector<double> impulse = {1.0};
        InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_FILE_LOGS " + Quoted(log) +
                                ") (ORVPROXY_LOAD_LIBS " + Quoted(c.library) + "))",
                            impulse, 1);
        EXPECT_EQ(c.initRc, r.rc) << r.msg;
        std::vector<double> wave = {0.5};
        EXPECT_EQ(c.getWaveRc, GetWave(r.handle, wave, nullptr, nullptr));
        EXPECT_EQ(1, mClose(r.handle));
        const std::string line = std::string("E [000]: AMI library ") + c.library +
                                 " does not export " + c.missing + "; the call fails";
        EXPECT_TRUE(HasLine(ReadFile(log), line)) << ReadFile(log);
        // The line can reach the host's message only when Init is the failing call. AMI_GetWave
        // has no message argument, so for that case the log file is the place to look.
        if (c.initRc == 0)
            EXPECT_TRUE(HasLine(r.msg, line)) << r.msg;
    }
}

TEST_F(ProxyScenario, UserMessageFollowsTheCapturedLog)
{
    // The user's own message, set by its AMI_Init or read back from the record of its results.
    const std::string lib = "(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " + Quoted(FAKE_USER_AMI) + ")";
    for (const std::string& params : {lib + ")", lib + " (ORVPROXY_INIT_LOAD back.txt))"}) {
        SCOPED_TRACE(params);
        std::vector<double> impulse = {1.0};
        InitResult r = Init(params, impulse, 1);
        EXPECT_EQ(1, r.rc) << r.msg;
        const std::vector<std::string> lines = Lines(r.msg);
        ASSERT_GE(lines.size(), 2u) << r.msg;
        // Position 0 means that the captured log opens the message; the check on lines.back()
        // below then puts the user's text at its end.
        EXPECT_EQ(0u, r.msg.find("I [004]: Loading AMI library file ")) << r.msg;
        EXPECT_TRUE(HasLine(r.msg, "I [009]: Calling DLL's AMI API function AMI_Init ...")) << r.msg;
        EXPECT_EQ("fake init message", lines.back()) << r.msg;
        EXPECT_EQ(1, mClose(r.handle));
    }
}

// AMI_Resolve takes no handle, and the string passed to it holds no proxy keys. The RSOV settings
// must therefore come from the Init before it, so that call cannot be left out or moved behind it.
TEST_F(ProxyScenario, ResolveCloseHandsUserItsOwnText)
{
    const std::string params = "(res (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                               Quoted(FAKE_USER_AMI) +
                               ") (ORVPROXY_RSOV_SAVE rs.txt) (ORVPROXY_RSOV_LOAD rsl.txt))";
    std::vector<double> impulse = {1.0};
    InitResult r = Init(params, impulse, 1);
    ASSERT_EQ(1, r.rc) << r.msg;

    char in[] = "(res (Q 1))";
    char* out = nullptr;
    mResolve(1e-10, in, &out);
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("(fake (resolved 1))", out);
    // Without a Resolve command the user's results are written to the LOAD file itself.
    EXPECT_NE(std::string::npos, ReadFile(Work("rsl.txt")).find("(fake (resolved 1))"));
    EXPECT_NE(std::string::npos, ReadFile(Work("rs.txt")).find("# bit_time\n1e-10\n"));
    EXPECT_TRUE(HasLine(Trace(), "resolve bit=1e-10 in=(res (Q 1))"));

    // The fake answers own=yes only for the very pointer it handed out last, so equal text at
    // another address would show up as own=no.
    mResolveClose(out);
    EXPECT_EQ("resolve_close own=yes", Lines(Trace()).back());
    EXPECT_EQ(1, mClose(r.handle));
}

// Reading a key ignores its case, while stripping compares names exactly. The entry therefore
// takes effect and yet stays in the string that is recorded.
TEST_F(ProxyScenario, LowerCaseKeyIsUsedButStaysInParameters)
{
    std::vector<double> impulse = {1.0};
    InitResult r =
        Init("(m (IBISAMI_PROXY_TYPE x) (orvproxy_init_save low.txt) (B 2))", impulse, 1);
    ASSERT_EQ(1, r.rc) << r.msg;
    EXPECT_NE(std::string::npos, ReadFile(Work("low_0.txt"))
                                     .find("# AMI_parameters_in\n"
                                           "(m (orvproxy_init_save low.txt) (B 2))\n"));
    EXPECT_EQ(std::string::npos, r.msg.find("Stripping")) << r.msg;
    EXPECT_EQ(1, mClose(r.handle));
}

// The first AMI_Init fails but still leaves a handle, and the second call reuses it. The file
// names in_0.txt and in_1.txt show that the call number carries on in the same instance.
TEST_F(ProxyScenario, ReInitAndUserFailure)
{
    const std::string params = "(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                               Quoted(FAKE_USER_AMI) +
                               ") (ORVPROXY_INIT_SAVE in.txt) (fake_fail 1))";
    std::vector<double> impulse = {1.0};
    InitResult first = Init(params, impulse, 1);
    EXPECT_EQ(0, first.rc);  // the user's AMI_Init answered 0
    ASSERT_NE(nullptr, first.handle);
    // Init again on the same handle: the next call number, the user sees its own instance.
    InitResult second = Init(params, impulse, 1, 0, first.handle);
    EXPECT_EQ(first.handle, second.handle);
    EXPECT_TRUE(FileExists(Work("in_0.txt")));
    EXPECT_TRUE(FileExists(Work("in_1.txt")));
    const std::vector<std::string> trace = Lines(Trace());
    ASSERT_EQ(2u, trace.size());
    // "prior=yes" means that the user library found a non-null handle of its own, so the proxy
    // kept it even though the first call answered 0.
    EXPECT_NE(std::string::npos, trace[1].find("prior=yes"));
    EXPECT_EQ(1, mClose(first.handle));
    EXPECT_EQ("close handle=ok", Lines(Trace()).back());
}

// With a Resolve command set, the library's results go to rs.txtAPI, the SAVE name with the
// suffix, and the script turns them into the LOAD file. These names carry no call number, unlike
// those of Init and GetWave.
TEST_F(ProxyScenario, ResolveScriptsWorkOnTheLibraryRecord)
{
    WriteFile(Work("rsov.sh"), "sed 's/resolved 1/resolved 2/' rs.txtAPI > rsl.txt\n");
    WriteFile(Work("rcol.sh"), "echo closed > rcol.flag\n");
    const std::string params = "(res (IBISAMI_PROXY_TYPE x) (ORVPROXY_LOAD_LIBS " +
                               Quoted(FAKE_USER_AMI) +
                               ") (ORVPROXY_RSOV_SAVE rs.txt) (ORVPROXY_RSOV_CALL \"sh rsov.sh\")"
                               " (ORVPROXY_RSOV_LOAD rsl.txt) (ORVPROXY_RCOL_CALL \"sh rcol.sh\"))";
    std::vector<double> impulse = {1.0};
    InitResult r = Init(params, impulse, 1);
    ASSERT_EQ(1, r.rc) << r.msg;

    char in[] = "(res (Q 1))";
    char* out = nullptr;
    mResolve(2.5e-11, in, &out);
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("(fake (resolved 2))", out);
    mResolveClose(out);
    // The host holds "resolved 2", which the fake did not write, and still the fake must get its
    // own pointer back. The close runs both the user's function and the RCOL command.
    EXPECT_EQ("resolve_close own=yes", Lines(Trace()).back());
    EXPECT_TRUE(FileExists(Work("rcol.flag")));
    EXPECT_EQ(1, mClose(r.handle));
}

// No sample that is not a finite number reaches the host, from the user's library or a call
// record: the call fails naming where it came from and hands back zeros.
TEST_F(ProxyScenario, NonFiniteSamplesFailTheCallNamingWhereTheyCameFrom)
{
    // The first value of the record is not a number and the second is 2. The case expects zeros
    // for both, so the good value may not be kept either.
    WriteFile(Work("nan.sh"), "printf '# impulse_matrix\\nnan\\n2\\n' > out_0.txt\n");
    const std::string lib = "(ORVPROXY_LOAD_LIBS " + Quoted(FAKE_USER_AMI) + ")";
    const std::string libName = std::string("the AMI library ") + FAKE_USER_AMI;
    struct TCase {
        std::string params;
        std::vector<double> impulse;
        std::string error;  // the line in the message
    };
    const std::vector<TCase> cases = {
        {lib + " (fake_nan_init 1)", {1.0, 0.5, 0.25, 0.125},
         "E " + libName + " gave nan at sample 1 of 4 of impulse-response column 0; the column "
         "is handed back as zeros"},
        {"(ORVPROXY_INIT_CALL \"sh nan.sh\") (ORVPROXY_INIT_LOAD out.txt)", {1.0, 2.0},
         "E the call record out_0.txt gave nan at sample 0 of 2 of impulse-response column 0; "
         "the column is handed back as zeros"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.params);
        std::vector<double> impulse = c.impulse;
        InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) " + c.params + ")", impulse, long(impulse.size()));
        EXPECT_EQ(0, r.rc);
        EXPECT_TRUE(HasLine(r.msg, c.error)) << r.msg;
        EXPECT_EQ(std::vector<double>(impulse.size(), 0.0), impulse);
        EXPECT_EQ(1, mClose(r.handle));
    }

    // The wave after the user's AMI_GetWave.
    const std::string log = Work("wave.log");
    // The fake spoils just the wave here, so Init succeeds. Its NaN goes into the last sample,
    // which is sample 2 of 3 in the expected line.
    std::vector<double> impulse = {1.0, 1.0};
    InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_FILE_LOGS " + Quoted(log) + ") " + lib +
                            " (fake_nan_wave 1))",
                        impulse, 2);
    ASSERT_EQ(1, r.rc) << r.msg;
    std::vector<double> wave = {0.1, 0.2, 0.3};
    EXPECT_EQ(0, GetWave(r.handle, wave, nullptr, nullptr));
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0}), wave);
    EXPECT_TRUE(HasLine(ReadFile(log), "E " + libName + " gave nan at sample 2 of 3; the block is "
                                       "handed back as zeros"))
        << ReadFile(log);
    EXPECT_EQ(1, mClose(r.handle));
}

// The user's AMI_GetWave writes a clock array of its own, as large as the block, with a guard
// behind it: the host's array (the bits its block starts + 1) gets its entries and never more,
// and a write into the guard fails the call naming the library, block after block.
TEST_F(ProxyScenario, UserLibraryWritesAClockArrayOfItsOwn)
{
    const std::string libName = std::string("the AMI library ") + FAKE_USER_AMI;
    // 100 samples per bit, the same ratio that Init passes. The two have to agree, or the host
    // array built here would have a different number of entries from what the proxy counts.
    const orvtest::TSamplesPerBit perBit{100, 1};  // 1e-10 s over 1e-12 s
    struct TCase {
        long block;
        long written;       // clock times the user writes
        long rc;
        std::string logged;  // a line of the log ("" none of the user's clock times)
    };
    // Bits start at samples 0, 100, up to 8100, which makes 82, and one more entry gives 83. The
    // user's own array has 8192 + 1 = 8193 entries. Writing 83 fits both arrays, 8193 fills the
    // user's but exceeds the host's, and 10000 runs into the guard.
    const std::vector<TCase> cases = {
        // 82 bits start in 8192 samples: the host's array has 83 entries.
        {8192, 83, 1, ""},
        {8192, 8193, 1,
         "W " + libName + " wrote more clock times for a block of 8192 samples than the 83 "
         "entries that the host's clock_times holds (the bits the block starts + 1): the first 83 "
         "go to the host, the others are dropped (the library decides more often than bit_time; "
         "warned once per AMI_Init)"},
        {8192, 10000, 0,
         "E " + libName + " wrote behind the 8193 entries of its clock_times array (at entry "
         "8193); AMI_GetWave fails and hands back no clock times"},
        // The whole guard of a small block.
        {64, 65 + 4096, 0,
         "E " + libName + " wrote behind the 65 entries of its clock_times array (at entry 65); "
         "AMI_GetWave fails and hands back no clock times"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string log = Work("clocks" + std::to_string(c.written) + ".log");
        std::vector<double> impulse = {1.0};
        InitResult r = Init("(m (IBISAMI_PROXY_TYPE x) (ORVPROXY_FILE_LOGS " + Quoted(log) +
                                ") (ORVPROXY_LOAD_LIBS " + Quoted(FAKE_USER_AMI) +
                                ") (fake_clocks " + std::to_string(c.written) + "))",
                            impulse, 1);
        ASSERT_EQ(1, r.rc) << r.msg;
        // Counts the samples of the earlier blocks. The host array needs it to find which bits
        // start in this block, so it must grow by the block size after each call. The second block
        // of 8192 also starts 82 bits, at 8200 to 16300.
        long before = 0;
        for (int block = 0; block < 2; ++block) {
            SCOPED_TRACE(block);
            orvtest::THostClockArray clocks(before, c.block, perBit);
            std::vector<double> wave(std::size_t(c.block), 0.0);
            EXPECT_EQ(c.rc, GetWave(r.handle, wave, clocks.Data(), nullptr));
            EXPECT_TRUE(clocks.CanaryKept());
            if (c.rc == 1) {
                // The fake writes k * 1e-10 at entry k, so the same formula checks that the host
                // got the first entries in order and with none left out.
                for (std::size_t k = 0; k < clocks.Entries(); ++k)
                    EXPECT_EQ(double(k) * 1e-10, clocks.At(k)) << k;
            } else {
                // After a failed call the host's array must still read -1.0, which shows that no
                // clock times were handed over.
                EXPECT_EQ(-1.0, clocks.At(0));
            }
            before += c.block;
        }
        EXPECT_EQ(1, mClose(r.handle));
        const std::string text = ReadFile(log);
        // Counts the log lines that name both the library and a clock. Each must equal the
        // expected text, so for a case with none expected a single such line already fails.
        int seen = 0;
        for (const std::string& line : Lines(text)) {
            if (line.find(" clock") == std::string::npos || line.find(libName) == std::string::npos)
                continue;
            EXPECT_EQ(c.logged, line);
            ++seen;
        }
        // A write behind the array every block; dropped clock times once per AMI_Init.
        EXPECT_EQ(c.logged.empty() ? 0 : (c.rc == 0 ? 2 : 1), seen) << text;
    }
}
