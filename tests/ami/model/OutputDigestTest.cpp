// GetWave's outputs and clock times, bit for bit, for the example chains (builtin.ami and the
// chains orvane_rx.ami offers, empty_chain.ami) and a chain of each kind of stage (CTLE + DFE in
// NRZ, PAM4 and duo-binary, at 32 and 33.4 samples a bit; the DFE's bit pattern; an FFE; AGC +
// VCO; a chain of filters), at every block cut a host uses, against the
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
#include "common/HostClockArray.h"
#include "tools/orvhost/HostFiles.h"
#include "tools/orvhost/Prbs.h"
#include "variants/OlderBuild.h"

namespace ORV {
namespace {

const double kUI = 100e-12;
const int kSamples = 70000;
// Block cuts; 0 is the whole wave in one block.
const int kCuts[] = {1, 7, 1000, 8192, 65536, 0};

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

enum EWave { WAVE_NRZ, WAVE_PAM4, WAVE_DUO };

struct TChain {
    const char* id;
    std::string params;
    EWave wave;
    orvtest::TSamplesPerBit ratio;
};

std::string readExample(const std::string& name)
{
    std::string text, error;
    orvhost::ReadParameterFile(std::string(ORV_SOURCE_DIR) + "/examples/" + name, text, error);
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

// PRBS7 symbols on the host's grid through the shipped channel (its taps taken per sample).
std::vector<double> makeWave(EWave kind, orvtest::TSamplesPerBit ratio)
{
    const std::vector<int> bits = orvhost::GeneratePrbs(7, std::size_t(2 * kSamples / 30 + 8));
    std::vector<double> levels(kSamples);
    int64_t bit = 0;
    double previous = 0.0;
    for (int64_t i = 0; i < kSamples; ++i) {
        while (orvtest::HostBitStart(bit + 1, ratio) <= i)
            ++bit;
        const std::size_t b = std::size_t(bit);
        double level = bits[b] ? 0.5 : -0.5;
        if (kind == WAVE_PAM4)
            level = ((bits[2 * b] ? 2 : 0) + (bits[2 * b + 1] ? 1 : 0) - 1.5) / 3.0;
        if (kind == WAVE_DUO) {
            if (b > 0)
                previous = bits[b - 1] ? 0.5 : -0.5;
            level = (level + previous) / 2.0;
        }
        levels[std::size_t(i)] = level;
    }
    orvhost::TImpulseTable table;
    std::string error;
    EXPECT_TRUE(orvhost::ReadImpulseFile(std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv",
                                         table, error))
        << error;
    const std::vector<double>& taps = table.columns.at(0);
    std::vector<double> wave(kSamples, 0.0);
    for (std::size_t j = 0; j < taps.size(); ++j)
        for (std::size_t k = j; k < wave.size(); ++k)
            wave[k] += taps[j] * table.sampleInterval * levels[k - j];
    return wave;
}

// Init on an impulse response, then the wave in blocks of cut samples (0: one block), each with
// the clock array a host gives it: the digest of Init's result and equalised impulse response,
// and of each block's result, samples and clock entries up to the -1.
std::string runDigest(const TChain& chain, const std::vector<double>& input, int cut)
{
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
    const int block = cut > 0 ? cut : kSamples;
    for (int off = 0; off < kSamples; off += block) {
        const int n = std::min(block, kSamples - off);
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

std::vector<TChain> chains()
{
    const std::string builtin = readExample("builtin.ami");
    const std::string nrz = "(MDL_MOD_TYPE MOD_TYPE_NRZ)";
    const std::string chain = "(MDL_SUB_MODS \"CTLE DFE\")";
    const std::string ctle =
        " (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC) (CTLE_PARM_PEAK 5)"
        " (CTLE_PARM_BW 10) (CTLE_PARM_BOOST 6)";
    const std::string dfe =
        " (DFE_PARM_GAIN 1e-4) (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL 0.5) (DFE_PARM_NAVE 16)"
        " (CDR_PARM_DELTA 0.5) (CDR_PARM_ALPHA 1) (CDR_PARM_LOCK 64) (CDR_PARM_LOCTOL 2)"
        " (CDR_PARM_LOCLEN 8)";
    // Every tap given: the older build takes no FFE without all five.
    const std::string ffe = " (FFE_PARM_PRE1 -0.1) (FFE_PARM_MAIN 0.9) (FFE_PARM_POS1 -0.2)"
                            " (FFE_PARM_POS2 0.05) (FFE_PARM_POS3 -0.02)";
    const orvtest::TSamplesPerBit r32{32, 1}, r334{167, 5};
    return {
        {"builtin", builtin, WAVE_NRZ, r32},
        {"builtin_33.4", builtin, WAVE_NRZ, r334},
        // The other chains examples/orvane_rx.ami offers.
        {"builtin_ctle", replaced(builtin, chain, "(MDL_SUB_MODS CTLE)"), WAVE_NRZ, r32},
        {"builtin_dfe", replaced(builtin, chain, "(MDL_SUB_MODS DFE)"), WAVE_NRZ, r32},
        {"empty_chain", readExample("empty_chain.ami"), WAVE_NRZ, r32},
        {"ctle_dfe_pam4", replaced(builtin, nrz, "(MDL_MOD_TYPE MOD_TYPE_PAM4)"), WAVE_PAM4, r32},
        {"ctle_dfe_duobinary", replaced(builtin, nrz, "(MDL_MOD_TYPE MOD_TYPE_DUO_BINARY)"),
         WAVE_DUO, r32},
        {"dfe_bit_pattern",
         "(m (MDL_SUB_MODS DFE) (MDL_MOD_TYPE MOD_TYPE_PAM4) (DFE_PARM_BOPT T)" + dfe + ")",
         WAVE_PAM4, r32},
        {"ffe", "(m (MDL_SUB_MODS FFE)" + ffe + ")", WAVE_NRZ, r32},
        {"ffe_ctle_dfe_33.4",
         "(m (MDL_SUB_MODS \"FFE CTLE DFE\") (MDL_MOD_TYPE MOD_TYPE_NRZ)" + ffe + ctle +
             dfe + ")",
         WAVE_NRZ, r334},
        {"agc_vco",
         "(m (MDL_SUB_MODS \"AGC VCO\") (AGC_PARM_ATKR 1e-3) (AGC_PARM_DECR 1e-4)"
         " (VCO_PARM_KVAL 1e9) (VCO_PARM_FREQ 5e9))",
         WAVE_NRZ, r32},
        {"afe_dsp_ffe_ctle",
         "(m (MDL_SUB_MODS \"AFE DSP FFE CTLE\") (AMI_AFE_MTYPE AFE_TYPE_RX) (AMI_AFE_CCOMP 1e-12)"
         " (AMI_AFE_IMPED 50) (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 3) (AMI_DSP_FC 2e10)"
         + ffe + ctle + ")",
         WAVE_NRZ, r32},
    };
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
    for (const TChain& chain : chains()) {
        SCOPED_TRACE(chain.id);
        ASSERT_FALSE(chain.params.empty());
        const std::string waveKey = std::to_string(chain.wave) + "/" +
                                    std::to_string(chain.ratio.num);
        if (!waves.count(waveKey))
            waves[waveKey] = makeWave(chain.wave, chain.ratio);
        const std::vector<double>& input = waves[waveKey];
        for (int cut : kCuts) {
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
