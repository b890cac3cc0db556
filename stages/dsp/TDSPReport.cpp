// The filter stage's design report ("DSP FILTER INFO") and its magnitude-response raw file.
#include <cmath>
#include <fstream>
#include <locale>
#include <vector>

#include "foundation/FileNameLock.h"
#include "foundation/StrUtil.h"
#include "stages/dsp/TDSP.h"
#include "stages/dsp/kit/Filter.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/raw/TRawWriter.h"

namespace ORV {

namespace {
// The grid is fixed whatever the sample rate: 0 to 99.999 GHz in 1 MHz steps. A digital response
// repeats with the sample rate, so at 50 GHz the points above 25 GHz mirror and repeat those
// below.
constexpr int kResponsePoints = 100000;
constexpr double kResponseStep = 1e6;  // Hz

// WriteFilterInfo pairs these with values by index, so the order must match its four output lines.
const char* const kListedKeys[] = {"AMI_DSP_FTNAME", "AMI_DSP_FTTYPE", "AMI_DSP_FTFORM",
                                   "AMI_DSP_SMOOTH"};
}  // namespace

std::string TDSP::ResponseFileName(const std::string& reportName)
{
    const size_t slash = reportName.find_last_of("/\\");
    const size_t start = (slash == std::string::npos) ? 0 : slash + 1;
    const size_t dot = reportName.rfind('.');
    // A dot before the last separator belongs to a directory: "out.d/report" becomes
    // "out.d/report.raw", while "run/a.b.txt" becomes "run/a.b.raw".
    if (dot == std::string::npos || dot < start)
        return reportName + ".raw";
    return reportName.substr(0, dot) + ".raw";
}

void TDSP::WriteFilterInfo()
{
    const std::string& reportName = Value(KEY_FILE);
    // Setup calls this for each new design; a blank report name is what turns the output off.
    if (reportName.empty() || !mDesign)
        return;
    const std::string rawName = ResponseFileName(reportName);
    const Dsp::Filter& f = *mDesign;

    std::vector<double> freq(kResponsePoints), mag(kResponsePoints);
    const double fs = mSettings[KEY_SRATE];
    for (int i = 0; i < kResponsePoints; ++i) {
        freq[i] = i * kResponseStep;
        // The response is asked for at a fraction of the sample rate. The tiny offset keeps the
        // logarithm finite: an exact zero gives -400 dB instead of minus infinity.
        mag[i] = 20.0 * std::log10(std::abs(f.Response(freq[i] / fs)) + 1e-20);
    }

    // Lanes of one model write one report: one writer of the pair at a time.
    const TFileNameLock named(std::vector<std::string>{reportName, rawName});
    std::ofstream out(reportName.c_str(), std::ios::out | std::ios::trunc);
    // Keeps the decimal point a point, whatever global locale the host program has set.
    out.imbue(std::locale::classic());
    out << "******** DSP FILTER INFO: [By: Orvane] ********\n";
    out << "\n";
    out << kListedKeys[0] << ": " << Value(KEY_FTNAME) << "\n";
    out << kListedKeys[1] << ": " << Value(KEY_FTTYPE) << "\n";
    out << kListedKeys[2] << ": " << Value(KEY_FTFORM) << "\n";
    out << kListedKeys[3] << ": " << Value(KEY_SMOOTH) << "\n";
    out << "\n";
    out << f.Name() << ": \n";
    for (int i = 0; i < f.NumParams(); ++i)
        out << f.ParamNameAt(i) << ": " << f.GetParams()[i] << "\n";
    const std::vector<Dsp::PoleZeroPair> pairs = f.PoleZeros();
    for (size_t i = 0; i < pairs.size(); ++i) {
        out << "P[" << i << "]: " << pairs[i].poles[0] << ", " << pairs[i].poles[1] << "\n";
        out << "Z[" << i << "]: " << pairs[i].zeros[0] << ", " << pairs[i].zeros[1] << "\n";
    }
    out << "\n";
    Dsp::BiquadCoefficients c;
    // The family is tested first, so c is read only when RawCoefficients was called and reported
    // success.
    if (int(mSettings[KEY_FTNAME]) == FAM_BIQUAD && f.RawCoefficients(c)) {
        out << "A0: " << c.a0 << "\n";
        out << "A1: " << c.a1 << "\n";
        out << "A2: " << c.a2 << "\n";
        out << "B1: " << c.b1 << "\n";
        out << "B2: " << c.b2 << "\n";
        out << "\n";
    } else if (int(mSettings[KEY_FTNAME]) == FAM_CUSTOM) {
        out << "Based on customized parameters!\n";
    }
    out << "Freq. Resp: Please see " << rawName << "\n";
    out << "******** END OF DATA ********\n";
    // The report is complete on disk before the raw file is begun; the name lock is held until the
    // function returns and so covers both files.
    out.close();

    TWfmMemory memory(nullptr);
    memory.SetAxis(freq.data(), kResponsePoints);
    memory.AddColumn(mag.data(), "Mag_dB");
    TRawWriter writer;
    writer.Write(&memory, rawName);
}

}  // namespace ORV
