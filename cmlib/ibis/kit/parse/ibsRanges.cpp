/*
 * Maps a table keyword to the limits and names of its columns: voltage and current for I-V tables,
 * time and voltage for waveform and pulse tables.
 */
#include "cmlib/ibis/kit/parse/ibsRanges.h"

namespace ORV {

TIbsColumns ibsColumnsOf(const std::string& tableKey)
{
    if (tableKey == "pullup" || tableKey == "pulldown" || tableKey == "power clamp" || tableKey == "gnd clamp")
        return {&kIbsVoltage, "voltage", &kIbsCurrent, "current"};
    if (tableKey == "power pulse table" || tableKey == "gnd pulse table" || tableKey == "rising waveform" ||
        tableKey == "falling waveform")
        return {&kIbsTime, "time", &kIbsVoltage, "voltage"};
    // TIbsParser::InRange takes a null range as no limit.
    return {nullptr, "", nullptr, ""};
}

} // namespace ORV
