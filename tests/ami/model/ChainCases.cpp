/*
 * Supplies model tests with chains as parameter texts and synthesises the waves to drive them.
 * Each case carries the symbol kind and samples-per-bit ratio that its caller hands on to build
 * the matching input. The texts come from the example files, some with one item swapped, or are
 * put together from shared fragments. The wave is a PRBS laid out as levels on the host's bit grid
 * and then convolved with the shipped channel. Nothing is kept between calls, so each one reads
 * its files again.
 */
#include "ChainCases.h"

#include <gtest/gtest.h>

#include "tools/orvhost/HostFiles.h"
#include "tools/orvhost/Prbs.h"

namespace orvtest {

namespace {

std::string readExample(const std::string& name)
{
    std::string text, error;
    orvhost::ReadParameterFile(std::string(ORV_SOURCE_DIR) + "/examples/" + name, text, error);
    return text;
}

// Swaps the first match only. Without a match it gives an empty text, so a reworded example file
// cannot pass off the unchanged chain as the variant.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

}  // namespace

std::vector<double> ChainWave(EChainWave kind, TSamplesPerBit ratio, int count)
{
    // Two bits per symbol, as PAM4 needs, for symbols of at least 30 samples, plus a few spare.
    // For 12000 samples that is 808 bits; at 32 samples a symbol the last PAM4 symbol, 374, reads
    // bits 748 and 749. A much smaller ratio would read past the end.
    const std::vector<int> bits = orvhost::GeneratePrbs(7, std::size_t(2 * count / 30 + 8));
    std::vector<double> levels(count);
    int64_t bit = 0;
    double previous = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        // Steps to the symbol that holds sample i. At 33.4 samples a bit the symbols are 33 or 34
        // samples long, so dividing by a whole number would drift.
        while (HostBitStart(bit + 1, ratio) <= i)
            ++bit;
        const std::size_t b = std::size_t(bit);
        double level = bits[b] ? 0.5 : -0.5;
        // The first bit of a pair weighs 2: 11, 10, 01 and 00 give 0.5, 1/6, -1/6 and -0.5.
        if (kind == WAVE_PAM4)
            level = ((bits[2 * b] ? 2 : 0) + (bits[2 * b + 1] ? 1 : 0) - 1.5) / 3.0;
        // The mean of this bit and the one before gives -0.5, 0 or 0.5. The first symbol has 0
        // before it, so it is 0.25 or -0.25.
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
    std::vector<double> wave(count, 0.0);
    // Direct convolution: k starts at j, so the line counts as 0 before the first sample. The
    // interval that scales the taps is the table's own, whatever the ratio.
    for (std::size_t j = 0; j < taps.size(); ++j)
        for (std::size_t k = j; k < wave.size(); ++k)
            wave[k] += taps[j] * table.sampleInterval * levels[k - j];
    return wave;
}

std::vector<TChainCase> ChainCases()
{
    const std::string builtin = readExample("builtin.ami");
    // This text and the next must stand in builtin.ami character for character for replaced to
    // find them.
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
    // Kept as fractions: 167 samples are exactly 5 bits, which 33.4 as a double would only
    // approximate.
    const TSamplesPerBit r32{32, 1}, r334{167, 5};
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
        // A clock recovery whose histories and averages are no powers of two.
        {"dfe_lock50_nave5",
         "(m (MDL_SUB_MODS DFE) (MDL_MOD_TYPE MOD_TYPE_NRZ) (DFE_PARM_GAIN 1e-3) (DFE_PARM_NTAP 3)"
         " (DFE_PARM_LEVEL 0.5) (DFE_PARM_NAVE 5) (CDR_PARM_DELTA 0.3) (CDR_PARM_ALPHA 2)"
         " (CDR_PARM_LOCK 50) (CDR_PARM_LOCTOL 1) (CDR_PARM_LOCLEN 10))",
         WAVE_NRZ, r334},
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

}  // namespace orvtest
