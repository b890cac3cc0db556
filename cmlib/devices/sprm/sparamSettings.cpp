/*
 * Turns the texts of three environment variables into values for the S-parameter code. Each
 * function first clears the caller's warning, takes a null text as absent without warning, and
 * answers an unreadable text with a fallback and the reader's cause. None keeps state, so the
 * order of calls does not matter.
 */
#include "cmlib/devices/sprm/sparamSettings.h"

#include "cmlib/devices/sprm/sparamData.h"
#include "foundation/Number.h"

#include <algorithm>

namespace ORV {

namespace {

// A setting's warning: "NAME "text" is not ...: what is done."
std::string settingWarning(const char* name, const std::string& cause, const char* done)
{
    return gFormat("%s %s: %s.", name, cause.c_str(), done);
}

} // namespace

int sparamInterpMode(const char* text, std::string* warning)
{
    if (warning)
        warning->clear();
    if (!text)
        return SPARAM_INTERP_NONE;
    long long v = 0;
    const TNumberRead read = gReadInteger(text, v, 0, 2);
    if (read)
        return int(v);
    if (warning)
        *warning = settingWarning("NG_SPARAM_INTERP", read.cause, "the data are not resampled");
    return SPARAM_INTERP_NONE;
}

int sparamDebugElement(const char* text, std::string* warning)
{
    if (warning)
        warning->clear();
    if (!text)
        return -1;
    long long v = 0;
    const TNumberRead read = gReadInteger(text, v);
    // Limited while still a long long, so that 5000000000 gives 1073741824 instead of being cut
    // down to an int.
    if (read)
        return v < 0 ? 0 : int(std::min<long long>(v, 1 << 30));
    if (warning)
        *warning = settingWarning("NG_SPARAM_INTERP_DEBUG", read.cause, "element 0 is written");
    return 0;
}

double sparamFilter(double instanceValue, const char* envText, bool* given, std::string* warning)
{
    if (warning)
        warning->clear();
    double rho = instanceValue;
    bool set = false;
    if (envText) {
        double v = 0.0;
        const TNumberRead read = gReadReal(envText, v, 0.01, 0.99);
        if (read) {
            rho = v;
            set = true;
        } else if (warning) {
            *warning = settingWarning("NG_SPARAM_FILTER", read.cause, "the roll-off is the block's own");
        }
    }
    if (given)
        *given = set;
    // The negated range also catches a NaN, which fails both comparisons and so becomes 0.75 like
    // an instance value of 0.
    if (!(rho >= 0.01 && rho <= 0.99))
        rho = 0.75;
    return rho;
}

} // namespace ORV
