// The records of one solver input, filled by the input language and released with the object.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/input/FSvrInput.h"

namespace orvtest {

// The text's lines, each trimmed at both ends as the solver's line reader gives them (a final line
// feed gives a last empty line).
inline std::vector<std::string> TrimmedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at;; start = at + 1) {
        at = text.find('\n', start);
        std::string l = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        const std::size_t b = l.find_first_not_of(" \t\r\n");
        const std::size_t e = l.find_last_not_of(" \t\r\n");
        lines.push_back(b == std::string::npos ? std::string() : l.substr(b, e - b + 1));
        if (at == std::string::npos) break;
    }
    return lines;
}

struct ParsedInput {
    ORV::FSvrData root{};
    ORV::FSvrSettings settings{};
    ORV::FSvrStack* stack = static_cast<ORV::FSvrStack*>(std::calloc(1, sizeof(ORV::FSvrStack)));
    std::vector<ORV::FSvrConductor*> conductors;
    ORV::FSvrInputOrigins origins;

    ParsedInput()
    {
        ORV::fsvrInitSettings(&settings);
        root.settings = &settings;
    }
    ~ParsedInput()
    {
        ORV::fsvrFreeStack(stack);
        for (ORV::FSvrConductor* c : conductors) ORV::fsvrFreeConductor(c);
    }
    ParsedInput(const ParsedInput&) = delete;
    ParsedInput& operator=(const ParsedInput&) = delete;

    // Applies the lines (fsvrApplyInput: may throw).
    void Apply(const std::vector<std::string>& lines)
    {
        ORV::FSvrInputRecords records{&root, &settings, stack, &conductors, &origins};
        ORV::fsvrApplyInput(lines, records);
    }
    // Checks what was applied (fsvrCheckInput: may throw).
    void Check()
    {
        ORV::FSvrInputRecords records{&root, &settings, stack, &conductors, &origins};
        ORV::fsvrCheckInput(records);
    }
    // Applies the lines and checks them as the driver does, keeping what was applied before an
    // input error.
    void ApplyQuietly(const std::vector<std::string>& lines)
    {
        try {
            Apply(lines);
            Check();
        } catch (const ORV::FSvrInputError&) {
        } catch (const std::string&) {
        }
    }
};

}  // namespace orvtest
