// The SPICE stage on a circuit with memory (an RC low-pass) through the deliverable library: one
// wave gives the same output whether GetWave sees it whole or cut into blocks, in the embedded
// simulator (one run going on across blocks) and with the ngspice program (each block behind
// its input history); the output follows the RC's exact response; a second Init starts from
// rest; two models that take turns on the one embedded simulator still go on; long runs keep
// memory and files flat.

#include "cmlib/AmiHost.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace cmhost;

namespace {

const double kDt = 2.5e-12;
const double kUI = 1e-10;
const double kTau = 50 * 0.4e-12;  // R1 C1 below

const char* const kRcSubckt =
    "* RC low-pass with a buffered output\n"
    ".subckt RCLP inp inn outp outn\n"
    "R1 inp mid 50\n"
    "C1 mid inn 0.4p\n"
    "E1 outp outn mid inn 1\n"
    ".ends\n";

std::vector<double> randomWave(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> w(n);
    for (double& v : w)
        v = u(gen);
    return w;
}

// The RC's response to the wave taken linear between samples, from rest at the first sample.
std::vector<double> exactResponse(const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    const double a = std::exp(-kDt / kTau);
    y[0] = x[0];
    for (size_t k = 0; k + 1 < x.size(); ++k) {
        const double s = (x[k + 1] - x[k]) / kDt;
        y[k + 1] = x[k + 1] - s * kTau + (y[k] - x[k] + s * kTau) * a;
    }
    return y;
}

double maxDiff(const std::vector<double>& a, const std::vector<double>& b, size_t from = 0)
{
    double m = 0.0;
    for (size_t i = from; i < std::min(a.size(), b.size()); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return a.size() == b.size() ? m : INFINITY;
}

class TSpiceRun : public TNgspiceTest {
protected:
    std::string ckt;
    void SetUp() override
    {
        TNgspiceTest::SetUp();
        ckt = write("rc.sp", kRcSubckt);
    }
    std::string params(bool outside, const std::string& extra = "") const
    {
        std::string p = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME RCLP)";
        if (outside)
            p += std::string("(SPC_EXE_FILE \"") + kNgspice + "\")";
        return p + extra + ")";
    }
};

// The wave through the model in blocks of blockSize; empty when a block failed.
std::vector<double> runBlocks(TAmiModel& model, const std::vector<double>& wave, size_t blockSize)
{
    std::vector<double> out;
    for (size_t off = 0; off < wave.size(); off += blockSize) {
        std::vector<double> block(wave.begin() + std::ptrdiff_t(off),
                                  wave.begin() + std::ptrdiff_t(std::min(wave.size(), off + blockSize)));
        if (model.getWave(block) != 1)
            return {};
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

long residentKiB()
{
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

// Cut into blocks of 1, 7, 333 and 4096 samples, the output is that of one block. Embedded, the
// run's state goes on in the simulator: the cuts differ only by the rounding of the steps that
// follow a stop. The program re-simulates the input history before each block; 64 bit times
// (320 time constants) leave nothing of the dropped part, but each deck starts its own steps,
// so the simulator's step control (RELTOL 0.01 in the deck) sets that tolerance: a few parts in
// a thousand, as between either output and the exact response.
TEST_F(TSpiceRun, BlockCutsLeaveTheOutputAsItIs)
{
    struct Case {
        bool outside;
        size_t samples;
        std::vector<size_t> blocks;
        double cutTolerance;
    };
    const std::vector<Case> cases = {
        {false, 9000, {1, 7, 333, 4096}, 1e-12},
        {true, 1200, {7, 333}, 1e-2},
        {true, 90, {1}, 1e-2},
    };
    for (const Case& c : cases) {
        const std::vector<double> wave = randomWave(c.samples, 11u);
        TAmiModel whole(deliverableLib(), params(c.outside), kDt, kUI);
        ASSERT_EQ(whole.initResult, 1) << whole.message;
        const std::vector<double> one = runBlocks(whole, wave, wave.size());
        ASSERT_EQ(one.size(), wave.size()) << whole.message;
        // The simulated response is the RC's own, sample for sample (a shift of one sample or a
        // restart from rest would be off by tenths).
        EXPECT_LT(maxDiff(one, exactResponse(wave)), 0.02) << (c.outside ? "outside" : "embedded");
        for (size_t blockSize : c.blocks) {
            SCOPED_TRACE((c.outside ? "outside, blocks of " : "embedded, blocks of ") +
                         std::to_string(blockSize));
            TAmiModel cut(deliverableLib(), params(c.outside), kDt, kUI);
            ASSERT_EQ(cut.initResult, 1) << cut.message;
            EXPECT_LE(maxDiff(runBlocks(cut, wave, blockSize), one), c.cutTolerance);
        }
    }
}

// A second Init of the same model ends its run: the next wave is simulated from rest, as by a
// model that never saw the first one.
TEST_F(TSpiceRun, SecondInitStartsFromRest)
{
    const std::vector<double> first = randomWave(700, 3u), second = randomWave(500, 4u);
    TAmiModel fresh(deliverableLib(), params(false), kDt, kUI);
    const std::vector<double> expected = runBlocks(fresh, second, 128);
    ASSERT_EQ(expected.size(), second.size());

    TAmiModel model(deliverableLib(), params(false), kDt, kUI);
    ASSERT_EQ(runBlocks(model, first, 100).size(), first.size());
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    std::string p = params(false);
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = model.handle;
    ASSERT_EQ(model.lib.init(impulse.data(), 64, 0, kDt, kUI, &p[0], &out, &handle, &msg), 1);
    ASSERT_EQ(handle, model.handle);
    EXPECT_LE(maxDiff(runBlocks(model, second, 128), expected), 1e-10);
}

// Two models take turns on the one embedded simulator, which keeps one run in progress: each
// turn ends the other's run, which then starts again behind its input history. Their outputs
// are those of each model alone.
TEST_F(TSpiceRun, ModelsTakingTurnsGoOn)
{
    const std::vector<double> a = randomWave(1500, 5u), b = randomWave(1500, 6u);
    std::vector<double> aloneA, aloneB;
    {
        TAmiModel m(deliverableLib(), params(false), kDt, kUI);
        aloneA = runBlocks(m, a, a.size());
    }
    {
        TAmiModel m(deliverableLib(), params(false), kDt, kUI);
        aloneB = runBlocks(m, b, b.size());
    }
    ASSERT_EQ(aloneA.size(), a.size());
    TAmiModel ma(deliverableLib(), params(false), kDt, kUI), mb(deliverableLib(), params(false), kDt, kUI);
    std::vector<double> outA, outB;
    const size_t block = 250;
    for (size_t off = 0; off < a.size(); off += block) {
        std::vector<double> xa(a.begin() + std::ptrdiff_t(off), a.begin() + std::ptrdiff_t(off + block));
        std::vector<double> xb(b.begin() + std::ptrdiff_t(off), b.begin() + std::ptrdiff_t(off + block));
        ASSERT_EQ(ma.getWave(xa), 1);
        ASSERT_EQ(mb.getWave(xb), 1);
        outA.insert(outA.end(), xa.begin(), xa.end());
        outB.insert(outB.end(), xb.begin(), xb.end());
    }
    // Each restart begins its own steps (the simulator's step control sets the tolerance).
    EXPECT_LE(maxDiff(outA, aloneA), 2e-3);
    EXPECT_LE(maxDiff(outB, aloneB), 2e-3);
}

// Hundreds of blocks of one run: the output is that of the whole wave in one block, resident
// memory stays flat and the result file stays bounded (it is emptied as it is read).
TEST_F(TSpiceRun, LongRunKeepsMemoryAndFilesFlat)
{
    const std::vector<size_t> sizes = {333, 1, 64, 7, 1024};
    const int blocks = 700;
    std::vector<size_t> cuts;
    for (int b = 0; b < blocks; ++b)
        cuts.push_back(sizes[size_t(b) % sizes.size()]);
    size_t total = 0;
    for (size_t c : cuts)
        total += c;
    const std::vector<double> wave = randomWave(total, 12u);
    std::vector<double> whole;
    {
        TAmiModel one(deliverableLib(), params(false), kDt, kUI);
        whole = runBlocks(one, wave, wave.size());
        ASSERT_EQ(whole.size(), wave.size()) << one.message;
    }
    TAmiModel model(deliverableLib(), params(false), kDt, kUI);
    ASSERT_EQ(model.initResult, 1) << model.message;
    size_t off = 0;
    long early = 0;
    double worst = 0.0;
    for (int b = 0; b < blocks; ++b) {
        std::vector<double> x(wave.begin() + std::ptrdiff_t(off),
                              wave.begin() + std::ptrdiff_t(off + cuts[size_t(b)]));
        ASSERT_EQ(model.getWave(x), 1) << "block " << b;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::fabs(x[i] - whole[off + i]));
        off += x.size();
        if (b == 100)
            early = residentKiB();
    }
    // About 200,000 samples and 900,000 time points: kept in memory they would take tens of
    // megabytes.
    EXPECT_LT(residentKiB() - early, 2048) << "KiB";
    EXPECT_LE(worst, 1e-11);
    const std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    int folders = 0;
    for (const std::string& f : orvtest::ListFolder(base)) {
        if (f.compare(0, 9, "orvspice-") != 0)
            continue;
        const std::string raw = base + "/" + f + "/ORVAMISPC.raw";
        struct stat st {};
        if (::stat(raw.c_str(), &st) == 0) {
            ++folders;
            EXPECT_LT(st.st_size, 8 << 20) << raw;
        }
    }
    EXPECT_GE(folders, 1);
}
