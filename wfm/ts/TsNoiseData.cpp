/*
 * Walks the noise lines from li to the last and stops at the first that breaks a rule. A wrong
 * count or order returns false with refusal set, while a token that is no finite number leaves as
 * the string thrown by tsTokenValue, so a caller has to handle both.
 */
#include "wfm/ts/TsNoiseData.h"

#include <cmath>

#include "wfm/core/WfmText.h"

namespace ORV {

bool tsNoiseBlock(const std::string& path, const std::vector<TTsLine>& lines, std::size_t li, double unit,
                  std::string& refusal)
{
    // Lies below every finite value, so the first frequency passes the order check.
    double last = -HUGE_VAL;
    for (; li < lines.size(); ++li) {
        const TTsLine& l = lines[li];
        if (l.tokens != 5) {
            refusal = tsRefusalText(path, l.number, "a noise data line has 5 values, this one " +
                                                        std::to_string(l.tokens));
            return false;
        }
        const char* p = l.b;
        double f = 0.0;
        for (int k = 0; k < 5; ++k) {
            while (p < l.e && tsIsBlank(*p))
                ++p;
            const char* t = p;
            while (p < l.e && !tsIsBlank(*p))
                ++p;
            const double v = tsTokenValue(path, l.number, t, p, "noise value");
            if (k == 0)
                f = v * unit;
        }
        // A finite token can still overflow here: 1e300 times 1e9.
        if (!std::isfinite(f)) {
            refusal = tsRefusalText(path, l.number, "noise frequency is too large for a double in Hz");
            return false;
        }
        // Strict, so a repeated frequency is refused too.
        if (!(f > last)) {
            refusal = tsRefusalText(path, l.number, "noise frequency " + wfmTextG(f) + " Hz after " +
                                                        wfmTextG(last) + " Hz: noise data go up in frequency");
            return false;
        }
        last = f;
    }
    return true;
}

}  // namespace ORV
