// The call records of a recording model and the exchange files of a proxy hold the entries of the
// host's clock array, the bits the block starts + 1: their writers read no more of it, and the
// proxy loads no more back into it (a canary behind), at whole and fractional samples per bit,
// in both builds. Each case works in a fresh current folder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::ListFolder;
using orvtest::ReadFile;
using orvtest::TempDir;
using orvtest::THostClockArray;
using orvtest::TSamplesPerBit;

const double kDt = 1e-11;

class RecordClockArray : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        mOldCwd = cwd;
        ASSERT_EQ(::chdir(mDir.Path().c_str()), 0);
        // The full build's recording model writes into the folder "rec/".
        ASSERT_EQ(::mkdir("rec", 0700), 0);
    }
    void TearDown() override
    {
        if (::chdir(mOldCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << mOldCwd;
    }
    // The files of the folder and of rec/ that hold a GetWave record.
    std::vector<std::string> GetWaveRecords() const
    {
        std::vector<std::string> found;
        for (const std::string folder : {std::string("."), std::string("rec")})
            for (const std::string& name : ListFolder(folder)) {
                const std::string path = folder + "/" + name;
                struct stat st;
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    ReadFile(path).find("\n# clock_time\n") != std::string::npos)
                    found.push_back(path);
            }
        return found;
    }
    void RemoveGetWaveRecords() const
    {
        for (const std::string& path : GetWaveRecords())
            std::remove(path.c_str());
    }

    TempDir mDir;
    std::string mOldCwd;
};

// The lines of a record's clock-time section.
int64_t ClockLines(const std::string& path)
{
    const std::string text = ReadFile(path);
    const std::size_t at = text.find("\n# clock_time\n");
    const std::size_t end = text.find("\n# AMI_parameters_out\n", at);
    if (at == std::string::npos || end == std::string::npos)
        return -1;
    int64_t lines = 0;
    for (std::size_t i = at + 14; i <= end; ++i)
        lines += text[i] == '\n' ? 1 : 0;
    return lines;
}

struct TRecordingCase {
    const char* name;
    const char* params;
    bool records;  // the build under test writes GetWave records
};

const TRecordingCase kCases[] = {
    {"recording built-in model", "(rx (MDL_SUB_MODS PTH)(MDL_INP_SAVE rec))", true},
    {"proxy exchanging through named files",
     "(rxp (IBISAMI_PROXY_TYPE x)(ORVPROXY_GWAV_SAVE g.txt)(ORVPROXY_GWAV_LOAD g.txt))", true},
    {"proxy with its default exchange files", "(rxp (IBISAMI_PROXY_TYPE x))", ORV::OLDER_BUILD},
};

TEST_F(RecordClockArray, RecordsHoldTheEntriesOfTheHostsArray)
{
    const std::vector<int64_t> blocks = {4096, 1, 333, 1000, 2};
    for (const TRecordingCase& c : kCases)
        for (const TSamplesPerBit ratio : {TSamplesPerBit{32, 1}, TSamplesPerBit{167, 5}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio.Value()) +
                         " samples per bit");
            std::vector<double> ir = UnitImpulse(64);
            TModel model(c.params, ir, kDt, ratio.Value() * kDt);
            ASSERT_EQ(model.InitResult(), 1) << model.Message();
            int64_t before = 0;
            for (const int64_t n : blocks) {
                SCOPED_TRACE("block of " + std::to_string(n) + " after " + std::to_string(before));
                RemoveGetWaveRecords();
                std::vector<double> wave(std::size_t(n), 0.25);
                THostClockArray clocks(before, n, ratio);
                model.GetWave(wave, clocks.Data());
                EXPECT_TRUE(clocks.CanaryKept());
                const std::vector<std::string> records = GetWaveRecords();
                EXPECT_EQ(!records.empty(), c.records);
                for (const std::string& path : records)
                    EXPECT_EQ(ClockLines(path), int64_t(clocks.Entries())) << path;
                before += n;
            }
        }
}

}  // namespace
