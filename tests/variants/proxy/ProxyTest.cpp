// The proxy's differences in the older AMI-only build, through the deliverable library: each case
// gives the older behaviour there and the newer one in the full build. ctest runs every case in a
// process of its own; each works in a fresh current folder.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::FileExists;
using orvtest::ListFolder;
using orvtest::ReadFile;
using orvtest::TempDir;
using orvtest::WriteFile;

const char* const kProxyKeys[] = {
    "ORVANE_PROXY_LIBID", "ORVANE_PROXY_CONFG", "ORVPROXY_FILE_LOGS", "ORVPROXY_LOAD_LIBS",
    "ORVPROXY_INIT_SAVE", "ORVPROXY_INIT_CALL", "ORVPROXY_INIT_LOAD", "ORVPROXY_GWAV_SAVE",
    "ORVPROXY_GWAV_CALL", "ORVPROXY_GWAV_LOAD", "ORVPROXY_FINI_CALL", "ORVPROXY_RSOV_SAVE",
    "ORVPROXY_RSOV_CALL", "ORVPROXY_RSOV_LOAD", "ORVPROXY_RCOL_CALL",
};

bool HasLine(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line)
            return true;
    return false;
}

class OlderProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* key : kProxyKeys)
            ::unsetenv(key);
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        mOldCwd = cwd;
        ASSERT_EQ(::chdir(mDir.Path().c_str()), 0);
        ::setenv("FAKE_AMI_TRACE", mDir.File("trace.txt").c_str(), 1);
    }
    void TearDown() override
    {
        if (::chdir(mOldCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << mOldCwd;
    }
    // The folder's files other than the user library's trace.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const std::string& name : ListFolder(mDir.Path()))
            if (name != "trace.txt")
                files.push_back(name);
        return files;
    }

    TempDir mDir;
    std::string mOldCwd;
};

const std::string kUserLibrary = std::string("(ORVPROXY_LOAD_LIBS \"") + FAKE_USER_AMI + "\")";

TEST_F(OlderProxy, DefaultExchangeFilesAroundEveryCall)
{
    const std::string params = "(rxp (IBISAMI_PROXY_TYPE x)" + kUserLibrary + ")";
    std::vector<double> ir = {1.0, 0.5};
    {
        TModel model(params, ir, 1e-11, 1e-10);
        ASSERT_EQ(model.InitResult(), 1) << model.Message();
        std::vector<double> wave = {0.25, 0.5};
        ASSERT_EQ(model.GetWave(wave), 1);
        // The user library's results reach the host in both builds (in the older one through
        // the records).
        EXPECT_EQ(wave, (std::vector<double>{1.25, 1.5}));
        model.Resolve(1e-10, params);
    }
    EXPECT_EQ(ir, (std::vector<double>{2.0, 1.0}));
    // The older build names the proxy "OrvaneProxy" and gives each call its input file and the
    // record after the user's call (under the output name, with "API" for Init and GetWave, as
    // the full build names it), which is read back.
    const std::vector<std::string> older = {
        "OrvaneProxy.cfg",
        "OrvaneProxy_GetWave_Inp.txt",
        "OrvaneProxy_GetWave_Out.txtAPI",
        "OrvaneProxy_Init_Inp.txt",
        "OrvaneProxy_Init_Out.txtAPI",
        "OrvaneProxy_Resolve_Inp.txt",
        "OrvaneProxy_Resolve_Out.txt",
    };
    EXPECT_EQ(Files(), Expected(older, std::vector<std::string>{"rxp.cfg"}));
    if (ORV::OLDER_BUILD) {
        const std::string settings = ReadFile("OrvaneProxy.cfg");
        EXPECT_TRUE(Contains(settings, "./OrvaneProxy_Init_Inp.txt")) << settings;
        EXPECT_TRUE(Contains(settings, "./OrvaneProxy_Init_Out.txt")) << settings;
        EXPECT_TRUE(Contains(ReadFile("OrvaneProxy_Init_Out.txtAPI"), "# msg\nfake init message"));
    }
}

TEST_F(OlderProxy, SaveNameServesAsLoadName)
{
    // The script doubles the saved wave's 1s; the older build reads g.txt back, the full build
    // saves to a numbered name and reads nothing back.
    WriteFile("edit.sh", "sed -i 's/^1.000000e+00$/7.000000e+00/' g.txt 2>/dev/null\n");
    const std::string params =
        "(rxp (IBISAMI_PROXY_TYPE x)(ORVPROXY_GWAV_SAVE g.txt)(ORVPROXY_GWAV_CALL \"sh edit.sh\"))";
    std::vector<double> ir = {1.0};
    TModel model(params, ir, 1e-11, 1e-10);
    ASSERT_EQ(model.InitResult(), 1) << model.Message();
    std::vector<double> wave = {1.0, 0.5, 1.0};
    model.GetWave(wave);
    const std::vector<double> edited = {7.0, 0.5, 7.0}, unchanged = {1.0, 0.5, 1.0};
    EXPECT_EQ(wave, Expected(edited, unchanged));
    EXPECT_EQ(FileExists("g.txt"), ORV::OLDER_BUILD);
    EXPECT_EQ(FileExists("g_1.txt"), !ORV::OLDER_BUILD);
}

TEST_F(OlderProxy, SingleCallRecords)
{
    const std::string params =
        "(rxp (IBISAMI_PROXY_TYPE x)(ORVPROXY_INIT_SAVE i.txt)(ORVPROXY_GWAV_SAVE w.txt))";
    std::vector<double> ir = {1.0};
    TModel model(params, ir, 1e-11, 1e-10);
    ASSERT_EQ(model.InitResult(), 1) << model.Message();
    std::vector<double> first = {0.25}, second = {0.75};
    model.GetWave(first);
    model.GetWave(second);
    const std::vector<std::string> older = {"OrvaneProxy.cfg", "i.txt", "w.txt"};
    const std::vector<std::string> newer = {"i_0.txt", "rxp.cfg", "w_1.txt", "w_2.txt"};
    EXPECT_EQ(Files(), Expected(older, newer));
    if (ORV::OLDER_BUILD)
        EXPECT_TRUE(Contains(ReadFile("w.txt"), "# wave\n7.500000e-01\n"));
}

TEST_F(OlderProxy, InitMessageIsTheUserLibrarys)
{
    const std::string params = "(rxp (IBISAMI_PROXY_TYPE x)" + kUserLibrary + ")";
    std::vector<double> ir = {1.0};
    TModel model(params, ir, 1e-11, 1e-10);
    ASSERT_EQ(model.InitResult(), 1);
    if (ORV::OLDER_BUILD) {
        EXPECT_EQ(model.Message(), "fake init message");
    } else {
        // The captured log of the creation, then the user's message.
        EXPECT_TRUE(HasLine(model.Message(),
                            "I [007]: ******** Entering AMI-API stage: AMI_Init ********"))
            << model.Message();
        EXPECT_TRUE(HasLine(model.Message(), "fake init message")) << model.Message();
    }
}

// Log lines of one proxy session (ORVPROXY_FILE_LOGS): the same events under the older numbers.
TEST_F(OlderProxy, MessagesUnderTheOlderNumbers)
{
    const std::string params = "(rxp (IBISAMI_PROXY_TYPE x)(ORVPROXY_FILE_LOGS log.txt)" +
                               kUserLibrary +
                               "(ORVPROXY_GWAV_SAVE g.txt)(ORVPROXY_GWAV_LOAD missing.txt))";
    std::vector<double> ir = {1.0};
    {
        TModel model(params, ir, 1e-11, 1e-10);
        ASSERT_EQ(model.InitResult(), 1);
        std::vector<double> wave = {0.5};
        model.GetWave(wave);
    }
    const std::string log = ReadFile("log.txt");
    const std::string lib = FAKE_USER_AMI;
    struct TLine {
        std::string older, newer;
    };
    const TLine lines[] = {
        {"I [006]: ******** Entering AMI-API stage: AMI_Init ********",
         "I [007]: ******** Entering AMI-API stage: AMI_Init ********"},
        {"I [003]: Loading AMI library file " + lib + "...",
         "I [004]: Loading AMI library file " + lib + "..."},
        {"I [004]: AMI-API function AMI_GetWave identified? Yes",
         "I [005]: AMI-API function AMI_GetWave identified? Yes"},
        {"W [014]: No functions call are specified for AMI_Init and AMI_GetWave",
         "W [019]: No functions call are specified for AMI_Init and AMI_GetWave"},
        {"I [007]: Calling DLL's AMI API function AMI_Init ...",
         "I [009]: Calling DLL's AMI API function AMI_Init ..."},
        {"I [009]: Saving data to g.txt...", "I [011]: Saving data to g_1.txt..."},
        {"E [015]: File missing.txt does not exist and can't be loaded.",
         "E [022]: File missing_1.txt does not exist and can't be loaded."},
        {"I [011]: Re-using data from missing.txtAPI...",
         "I [013]: Re-using data from missing_1.txtAPI..."},
        {"I [010]: Loading data from missing.txtAPI...",
         "I [012]: Loading data from missing_1.txtAPI..."},
    };
    for (const TLine& line : lines)
        EXPECT_TRUE(HasLine(log, Expected(line.older, line.newer))) << line.older << "\n" << log;
}

}  // namespace
