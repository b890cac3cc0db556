/*
 * Compares the timing the stages run at with the timing the host passed to AMI_Init and puts the
 * consequences into one warning. WarnOfOwnTiming reads the two settings, pairs each with the
 * host's argument and logs what gOwnTimingWarning returns; an empty text means nothing to say. The
 * text grows in a fixed order: which values differ, samples per bit on both sides, the frequency
 * shift, the decision rate, the remedy.
 */
#include "ami/model/OwnTiming.h"

#include <algorithm>
#include <cmath>

#include "ami/model/TAMIModel.h"
#include "ami/stage/TSubStage.h"
#include "foundation/Number.h"
#include "foundation/TLogger.h"
#include "variants/model/OlderClockTimes.h"

namespace ORV {

bool gTimingDiffers(double a, double b)
{
    // The limit scales with the larger value, so it works for picoseconds as for seconds: 1e-12
    // and 1.000004e-12 count as equal, 1e-12 and 1.00002e-12 differ.
    return std::fabs(a - b) > 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

std::string gOwnTimingWarning(const TTimingPair& sampleInterval, const TTimingPair& bitTime,
                              bool modelWritesClocks)
{
    const bool dtDiffers = gTimingDiffers(sampleInterval.model, sampleInterval.host);
    const bool bitDiffers = gTimingDiffers(bitTime.model, bitTime.host);
    if (!dtDiffers && !bitDiffers)
        return std::string();
    auto usable = [](double seconds) { return std::isfinite(seconds) && seconds > 0.0; };
    // Returns before the ratios below, which would divide by a host interval of zero. When both
    // host values are unusable, the sample interval is the one named.
    if (!usable(sampleInterval.host) || !usable(bitTime.host)) {
        // The host's own timing is none: the settings stand in for it.
        const bool dt = !usable(sampleInterval.host);
        return gFormat("%s %g s stands in for AMI_Init's %s %g, which is none: the stages run at "
                       "it, and the host lays its bits and clock arrays by its own",
                       dt ? "MDL_SAMP_INT" : "MDL_BIT_TIME",
                       dt ? sampleInterval.model : bitTime.model,
                       dt ? "sample_interval" : "bit_time",
                       dt ? sampleInterval.host : bitTime.host);
    }
    std::string text;
    if (dtDiffers)
        text = gFormat("MDL_SAMP_INT %g s is not AMI_Init's sample_interval %g s",
                       sampleInterval.model, sampleInterval.host);
    if (bitDiffers)
        text += gFormat("%sMDL_BIT_TIME %g s is not AMI_Init's bit_time %g s",
                        text.empty() ? "" : " and ", bitTime.model, bitTime.host);
    // With a model interval of 1e-12 s, a host interval of 2e-12 s and a bit of 1e-10 s on both
    // sides, this gives 100 samples per bit against the host's 50.
    const double modelPerBit = bitTime.model / sampleInterval.model;
    const double hostPerBit = bitTime.host / sampleInterval.host;
    text += gFormat(": the stages take a sample every %g s and a bit every %g s (%.6g samples per "
                    "bit; the host lays its bits and clock arrays at %.6g)",
                    sampleInterval.model, bitTime.model, modelPerBit, hostPerBit);
    if (dtDiffers) {
        // A stage counts time in samples of its own interval.
        const double scale = sampleInterval.model / sampleInterval.host;
        // In that example scale is 0.5, so a 1 GHz setting acts at 0.5 GHz. The temporary behind
        // c_str() lives until this whole statement ends, which is long enough for the outer
        // gFormat.
        text += gFormat(". On the host's time axis every frequency of the chain acts at %.6g times "
                        "its value (1 GHz at %.6g GHz)%s",
                        scale, scale,
                        modelWritesClocks ? ""
                                          : gFormat(" and a DFE's clock times count %.6g s for "
                                                    "each %.6g s of the host's",
                                                    sampleInterval.model, sampleInterval.host)
                                                .c_str());
    }
    // Compares the ratios, not the times: if both settings are twice the host's values, the
    // samples per bit agree and this part is left out, though the frequency part above stays.
    if (gTimingDiffers(modelPerBit, hostPerBit)) {
        // A stage counts 100 samples to a decision while a host bit spans 50, so the example gives
        // 0.5 decisions per host bit.
        const double perHostBit = hostPerBit / modelPerBit;
        text += gFormat(". A DFE decides %.6g times per bit of the host", perHostBit);
        if (modelWritesClocks)
            text += "; the model writes the clock times at the host's bits";
        else if (perHostBit > 1.0)
            text += "; the clock times without room in the host's arrays (a block's bits + 1) "
                    "are dropped";
        else
            text += "; the host receives fewer clock times than bits";
    }
    text += ". Leave ";
    text += dtDiffers && bitDiffers ? "MDL_SAMP_INT and MDL_BIT_TIME"
                                    : (dtDiffers ? "MDL_SAMP_INT" : "MDL_BIT_TIME");
    text += " out to run at the host's timing.";
    return text;
}

void TAMIModel::WarnOfOwnTiming(double sampleInterval, double bitTime) const
{
    // Both texts read as positive numbers (TimingUsable).
    TTimingPair dt{0.0, sampleInterval}, bit{0.0, bitTime};
    // Without a number for both settings there is nothing to compare, and no warning is logged.
    if (!gReadSettingNumber(Value(ENTRY_SAMP_INT), dt.model) ||
        !gReadSettingNumber(Value(ENTRY_BIT_TIME), bit.model))
        return;
    const std::string warning = gOwnTimingWarning(dt, bit, OLDER_MODEL_CLOCK_TIMES);
    if (!warning.empty())
        TLogger::Instance().Log(LOG_WARNING, "%s", warning.c_str());
}

}  // namespace ORV
