/*
 * Turns the host's arguments into THostOptions, one option and its value at a time. A number's
 * outcome is kept in read, which one check at the end of the loop body turns into a refusal.
 * Parsing stops at the first refusal, with the options before it already stored. The required
 * options are checked after the loop, so their order is free.
 */
#include "tools/orvhost/HostOptions.h"

#include "foundation/Number.h"

namespace orvhost {

namespace {

std::string Refusal(const std::string& option, const ORV::TNumberRead& read)
{
    return option + " " + read.cause;
}

}  // namespace

THostArgs ParseHostOptions(const std::vector<std::string>& args, THostOptions& options,
                           std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help")
            return THostArgs::Help;
        // The name is checked before the value, so an unknown option at the end is reported as
        // unknown and not as lacking a value.
        const bool known = arg == "--lib" || arg == "--ir" || arg == "--params" ||
                           arg == "--out" || arg == "--bits" || arg == "--block" ||
                           arg == "--samples-per-bit" || arg == "--bit-time" || arg == "--dt" ||
                           arg == "--prbs";
        if (!known) {
            error = "unknown option " + ORV::gQuoteText(arg);
            return THostArgs::Refused;
        }
        if (i + 1 >= args.size()) {
            error = arg + " takes a value";
            return THostArgs::Refused;
        }
        // The next argument is taken as the value whatever it looks like: "--out --bits" sets the
        // output directory to "--bits".
        const std::string& value = args[++i];
        // The text options leave read as constructed, so they rely on a default TNumberRead
        // counting as success in the check below.
        ORV::TNumberRead read;
        long long count = 0;
        if (arg == "--lib") {
            options.library = value;
        } else if (arg == "--ir") {
            options.impulse = value;
        } else if (arg == "--params") {
            options.parameters = value;
        } else if (arg == "--out") {
            options.outDir = value;
        } else if (arg == "--bits") {
            // The assignment inside the condition keeps the refusal for the shared check and
            // stores the count just on success.
            if ((read = ORV::gReadInteger(value, count, 1, MAX_HOST_BITS)))
                options.bits = std::size_t(count);
        } else if (arg == "--block") {
            if ((read = ORV::gReadInteger(value, count, 1, MAX_HOST_BLOCK)))
                options.blockSize = std::size_t(count);
        } else if (arg == "--samples-per-bit") {
            read = ORV::gReadReal(value, options.samplesPerBit, 1.0, 1048576.0);
        } else if (arg == "--bit-time" || arg == "--dt") {
            double seconds = 0.0;
            // A text that is no number falls through to the shared check; a number outside the
            // range is refused here with its own message.
            if ((read = ORV::gReadReal(value, seconds)) && !(seconds > 0.0 && seconds <= 1.0)) {
                error = arg + " " + ORV::gQuoteText(value) + " is not a time above 0 and up to 1 s";
                return THostArgs::Refused;
            }
            if (read)
                (arg == "--dt" ? options.sampleInterval : options.bitTime) = seconds;
        } else {
            int order = 0;
            // The range comes first, then the list: 40 fails the reader, while 8 passes it and is
            // refused by the list.
            if ((read = ORV::gReadInt(value, order, 7, 31))) {
                bool generated = false;
                for (int o : HOST_PRBS_ORDERS)
                    generated = generated || o == order;
                if (!generated) {
                    error = "--prbs " + ORV::gQuoteText(value) +
                            " is no PRBS order the host generates (7, 9, 11, 15, 23 or 31)";
                    return THostArgs::Refused;
                }
                options.prbsOrder = order;
            }
        }
        if (!read) {
            error = Refusal(arg, read);
            return THostArgs::Refused;
        }
    }
    // An option given with an empty value counts as missing too.
    if (options.library.empty() || options.impulse.empty() || options.parameters.empty()) {
        error = "--lib, --ir and --params are required";
        return THostArgs::Refused;
    }
    return THostArgs::Run;
}

}  // namespace orvhost
