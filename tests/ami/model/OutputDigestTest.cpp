// GetWave's outputs and clock times, bit for bit, for the chains of ChainCases.h at every block
// cut a host uses, against the
// digests of GetWaveDigests.txt. Faster code must give the same bits: the equaliser and its
// clock recovery act on signs, so a rounding changed anywhere ahead of them changes their course.
//
// The digests hold for one build (full or AMI-only) and one vector instruction set of the block
// convolver (the transforms and tiles round by it); for another the test says so and skips.
// ORV_WRITE_GETWAVE_DIGESTS=PATH writes this build's digests to PATH (from code known to be right).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/DirectTiles.h"
#include "ChainCases.h"
#include "common/HostClockArray.h"
#include "variants/OlderBuild.h"

namespace ORV {
namespace {

const double kUI = orvtest::kChainUI;
const int kSamples = 70000;
// Block cuts; 0 is the whole wave in one block.
const int kCuts[] = {1, 7, 1000, 8192, 65536, 0};
// Blocks longer than a cache holds, over a longer wave: an odd cut, 1 Mi and 4 Mi samples (the
// last block of each shorter).
const int kLongSamples = (1 << 22) + 4321;
const int kLongCuts[] = {300001, 1 << 20, 1 << 22};

// 64-bit FNV-1a over the bytes given.
class TDigest {
public:
    void Add(const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            mHash = (mHash ^ p[i]) * 0x100000001b3ULL;
    }
    void Add(double v) { Add(&v, sizeof v); }
    void Add(int v) { Add(&v, sizeof v); }
    std::string Hex() const
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(mHash));
        return text;
    }

private:
    uint64_t mHash = 0xcbf29ce484222325ULL;
};

// Init on an impulse response, then the wave in blocks of cut samples (0: one block), each with
// the clock array a host gives it: the digest of Init's result and equalised impulse response,
// and of each block's result, samples and clock entries up to the -1.
std::string runDigest(const orvtest::TChainCase& chain, const std::vector<double>& input, int cut)
{
    const int samples = int(input.size());
    const double dt = kUI / chain.ratio.Value();
    TAMIParam tree;
    tree.Parse(chain.params);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "digest", dt, kUI));
    TDigest digest;
    std::vector<double> impulse(256, 0.0);
    impulse[3] = 0.25 / dt;
    impulse[4] = 0.75 / dt;
    std::string in = chain.params;
    char* paramsOut = nullptr;
    char* msg = nullptr;
    const int init =
        model->Init(impulse.data(), int(impulse.size()), 0, dt, kUI, &in[0], &paramsOut, &msg);
    EXPECT_EQ(init, 1) << chain.id;
    digest.Add(init);
    digest.Add(impulse.data(), impulse.size() * sizeof(double));
    std::vector<double> wave = input;
    const int block = cut > 0 ? cut : samples;
    for (int off = 0; off < samples; off += block) {
        const int n = std::min(block, samples - off);
        orvtest::THostClockArray clock(off, n, chain.ratio);
        const int result = model->GetWave(wave.data() + off, n, clock.Data(), nullptr);
        EXPECT_EQ(result, 1) << chain.id << " cut " << cut << " at " << off;
        digest.Add(result);
        EXPECT_TRUE(clock.CanaryKept()) << chain.id << " cut " << cut << " at " << off;
        for (std::size_t i = 0; i < clock.Entries(); ++i) {
            digest.Add(clock.At(i));
            if (clock.At(i) == -1.0)
                break;
        }
    }
    digest.Add(wave.data(), wave.size() * sizeof(double));
    return digest.Hex();
}

std::string buildKey()
{
    return std::string(OLDER_BUILD ? "ami-only" : "full") + " " + gDirectTileIsa();
}

TEST(OutputDigest, EveryChainAndBlockCutGivesTheKeptBits)
{
    const std::string key = buildKey();
    // "<build> <instruction set> <chain> <cut> <digest>" lines.
    std::map<std::string, std::string> kept;
    std::ifstream file(std::string(ORV_SOURCE_DIR) + "/tests/ami/model/GetWaveDigests.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream cells(line);
        std::string build, isa, id, cut, digest;
        if (line.empty() || line[0] == '#' || !(cells >> build >> isa >> id >> cut >> digest))
            continue;
        kept[build + " " + isa + " " + id + " " + cut] = digest;
    }
    const char* writeTo = std::getenv("ORV_WRITE_GETWAVE_DIGESTS");
    const bool writing = writeTo && *writeTo;
    bool keptHere = false;
    for (const auto& entry : kept)
        keptHere = keptHere || entry.first.compare(0, key.size() + 1, key + " ") == 0;
    if (!keptHere && !writing)
        GTEST_SKIP() << "GetWaveDigests.txt holds no digests of the " << key
                     << " build (they depend on the build and the convolver's vector "
                        "instructions)";
    std::ostringstream written;
    std::map<std::string, std::vector<double>> waves;
    std::vector<std::pair<int, bool>> cuts;
    for (int cut : kCuts)
        cuts.emplace_back(cut, false);
    for (int cut : kLongCuts)
        cuts.emplace_back(cut, true);
    for (const orvtest::TChainCase& chain : orvtest::ChainCases()) {
        SCOPED_TRACE(chain.id);
        ASSERT_FALSE(chain.params.empty());
        for (const auto& [cut, longWave] : cuts) {
            const int samples = longWave ? kLongSamples : kSamples;
            const std::string waveKey = std::to_string(chain.wave) + "/" +
                                        std::to_string(chain.ratio.num) + "/" +
                                        std::to_string(samples);
            if (!waves.count(waveKey))
                waves[waveKey] = orvtest::ChainWave(chain.wave, chain.ratio, samples);
            const std::vector<double>& input = waves[waveKey];
            const std::string name = key + " " + chain.id + " " + std::to_string(cut);
            std::string digest;
            try {
                digest = runDigest(chain, input, cut);
            } catch (const std::string& text) {
                FAIL() << "refused: " << text;
            }
            written << name << " " << digest << "\n";
            if (writing)
                continue;
            const auto it = kept.find(name);
            ASSERT_TRUE(it != kept.end()) << "no digest kept for " << name;
            EXPECT_EQ(digest, it->second) << chain.id << ", blocks of " << cut << " samples";
        }
    }
    if (writing)
        std::ofstream(writeTo, std::ios::app) << written.str();
}

}  // namespace
}  // namespace ORV
