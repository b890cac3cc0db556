// Where the SPICE stage keeps its deck and result, how it finds a sub-circuit given by a
// relative path, and long runs, through the deliverable library with the embedded simulator
// and with the ngspice program.

#include "cmlib/AmiHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace cmhost;

namespace {

// Sets an environment variable for the life of the object, then restores it.
class TEnv {
public:
    TEnv(const char* name, const char* value) : mName(name)
    {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (old)
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TEnv()
    {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName, mOld;
    bool mHad = false;
};

class TSpiceFiles : public TNgspiceTest {
protected:
    std::string temp;
    std::unique_ptr<TEnv> tmpdir;
    void SetUp() override
    {
        TNgspiceTest::SetUp();
        temp = dir + "tmp/";
        ::mkdir(temp.c_str(), 0755);
        tmpdir.reset(new TEnv("TMPDIR", temp.c_str()));
    }
    void TearDown() override { tmpdir.reset(); }
    std::string params(const std::string& ckt, bool outside, const std::string& exe = kNgspice)
    {
        std::string p = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
                        "\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL GAIN=2)";
        if (outside)
            p += "(SPC_EXE_FILE \"" + exe + "\")";
        return p + ")";
    }
};

// The block doubled by the gain sub-circuit.
::testing::AssertionResult doubled(TAmiModel& model, size_t n, double phase)
{
    std::vector<double> in = testBlock(n, phase), x = in;
    if (model.getWave(x) != 1)
        return ::testing::AssertionFailure() << "GetWave failed for " << n << " samples";
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(x[i] - 2.0 * in[i]) > 1e-9)
            return ::testing::AssertionFailure() << "sample " << i << " of " << n << ": " << x[i];
    return ::testing::AssertionSuccess();
}

int openFiles() { return int(orvtest::ListFolder("/proc/self/fd").size()); }

} // namespace

// "ckt/gain.sub" relative to the current folder, itself including a file beside it.
TEST_F(TSpiceFiles, RelativeSubcircuitPathWithAFolderPart)
{
    ::mkdir((dir + "ckt").c_str(), 0755);
    ::mkdir((dir + "ckt/parts").c_str(), 0755);
    write("ckt/gain.sub", "* gain\n.include parts/e.inc\n");
    write("ckt/parts/e.inc",
          ".subckt GAIN2 inp inn outp outn GAIN=1\nE1 outp outn inp inn {GAIN}\n.ends\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside program" : "embedded");
        TAmiModel model(deliverableLib(), params("ckt/gain.sub", outside));
        EXPECT_EQ(model.initResult, 1) << model.message;
        EXPECT_TRUE(doubled(model, 200, 0.0));
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

// A user's files of the stage's file names beside the sub-circuit stay as they are; two models
// on one sub-circuit folder each have a folder of their own under $TMPDIR, gone at AMI_Close.
// With ORVANE_SPICEAMI_KEEPSPC the deck and result are written beside the sub-circuit and stay.
TEST_F(TSpiceFiles, DeckAndResultLiveInAPrivateFolder)
{
    const std::string ckt = write("gain.sp", kGainSubckt);
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside program" : "embedded");
        write("ORVAMISPC.sp", "user deck\n");
        write("ORVAMISPC.raw", "user result\n");
        {
            TAmiModel a(deliverableLib(), params(ckt, outside));
            TAmiModel b(deliverableLib(), params(ckt, outside));
            EXPECT_TRUE(doubled(a, 100, 0.0));
            EXPECT_TRUE(doubled(b, 100, 0.5));
            EXPECT_TRUE(doubled(a, 100, 1.0));
            const std::vector<std::string> folders = orvtest::ListFolder(temp);
            ASSERT_EQ(folders.size(), 2u);
            for (const std::string& f : folders) {
                EXPECT_EQ(f.compare(0, 9, "orvspice-"), 0) << f;
                EXPECT_EQ(orvtest::ListFolder(temp + f), (std::vector<std::string>{"ORVAMISPC.raw", "ORVAMISPC.sp"}))
                    << f;
            }
            EXPECT_EQ(orvtest::ReadFile(dir + "ORVAMISPC.sp"), "user deck\n");
            EXPECT_EQ(orvtest::ReadFile(dir + "ORVAMISPC.raw"), "user result\n");
        }
        EXPECT_TRUE(orvtest::ListFolder(temp).empty());
        EXPECT_EQ(orvtest::ReadFile(dir + "ORVAMISPC.sp"), "user deck\n");

        TEnv keep("ORVANE_SPICEAMI_KEEPSPC", "");
        {
            TAmiModel kept(deliverableLib(), params(ckt, outside));
            EXPECT_TRUE(doubled(kept, 100, 0.0));
        }
        EXPECT_TRUE(orvtest::ListFolder(temp).empty());
        EXPECT_NE(orvtest::ReadFile(dir + "ORVAMISPC.sp").find("XAMI INPP INPN OUTP OUTN GAIN2"),
                  std::string::npos);
        EXPECT_TRUE(exists(dir + "ORVAMISPC.raw"));
    }
}

TEST_F(TSpiceFiles, MissingSimulatorProgramFallsBackToTheEmbeddedOne)
{
    const std::string ckt = write("gain.sp", kGainSubckt);
    const std::string missing = dir + "bin/ngspice";
    TAmiModel model(deliverableLib(), params(ckt, true, missing));
    EXPECT_EQ(model.initResult, 1) << model.message;
    EXPECT_NE(model.message.find("W SPICE stage: SPC_EXE_FILE " + missing +
                                 " is no executable file; the embedded simulator runs the deck"),
              std::string::npos)
        << model.message;
    EXPECT_TRUE(doubled(model, 100, 0.0));
}

// Hundreds of blocks of every size: every block right, one folder holding the deck and the
// result throughout, no file left open, nothing left behind.
TEST_F(TSpiceFiles, LongRunsLeaveNoFiles)
{
    const std::string ckt = write("gain.sp", kGainSubckt);
    const std::vector<size_t> sizes = {1, 2, 7, 333, 1024, 64, 5};
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside program" : "embedded");
        const int blocks = outside ? 40 : 400;
        {
            TAmiModel model(deliverableLib(), params(ckt, outside));
            ASSERT_TRUE(doubled(model, 4096, 0.0));
            const int files = openFiles();
            for (int b = 0; b < blocks; ++b) {
                ASSERT_TRUE(doubled(model, sizes[size_t(b) % sizes.size()], 0.01 * b)) << "block " << b;
                if (b % 50 == 0) {
                    ASSERT_EQ(orvtest::ListFolder(temp).size(), 1u) << "block " << b;
                    ASSERT_EQ(orvtest::ListFolder(temp + orvtest::ListFolder(temp)[0]).size(), 2u) << "block " << b;
                    ASSERT_EQ(openFiles(), files) << "block " << b;
                }
            }
        }
        EXPECT_TRUE(orvtest::ListFolder(temp).empty());
        EXPECT_EQ(orvtest::ListFolder(dir), (std::vector<std::string>{"gain.sp", "tmp"}));
    }
}
