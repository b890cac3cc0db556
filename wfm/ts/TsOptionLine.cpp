/*
 * Turns the words of an option line into fields of the TTsHeader. Each word is sorted into one of
 * four kinds, refused if its kind was already given, and then stored at once. A refusal can
 * therefore leave the header partly filled, and a kind the line does not name keeps the value the
 * header came with.
 */
#include "wfm/ts/TsOptionLine.h"

#include <vector>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "wfm/ts/TsTokens.h"

namespace ORV {

bool tsApplyOptionLine(const std::string& path, long line, const char* b, const char* e, TTsHeader& h,
                       std::string& refusal)
{
    // A later option line is not even split into words, so a malformed one passes as well.
    if (h.optionSeen)
        return true;
    // Set before the words are checked, so a line that is then refused still counts as seen.
    h.optionSeen = true;
    h.optionLine = line;
    // b + 1 skips the leading '#', so the range must hold at least that character.
    std::vector<std::string> w = tsWords(std::string(b + 1, e));
    // the word that set each kind: unit, parameter, format, impedance
    std::string given[4];
    for (std::size_t i = 0; i < w.size(); ++i) {
        // The upper-case copy is for comparing only; messages and unitName keep the spelling of
        // the file.
        std::string t = w[i];
        strToUpper(t);
        // The number indexes both given and kinds. The length test keeps out a word such as "SY",
        // which find alone would match inside the string.
        const int kind = (t == "HZ" || t == "KHZ" || t == "MHZ" || t == "GHZ")  ? 0
                         : (t == "RI" || t == "DB" || t == "MA")                 ? 2
                         : t == "R"                                               ? 3
                         : (t.size() == 1 && std::string("SYZTAGH").find(t) != std::string::npos) ? 1
                                                                                   : -1;
        if (kind < 0) {
            refusal = tsRefusalText(path, line, "option line word " + gQuoteText(w[i]) +
                                                    " is no frequency unit (Hz, kHz, MHz, GHz), parameter "
                                                    "(S, Y, Z, H, G, T, A), format (DB, MA, RI) or R");
            return false;
        }
        static const char* const kinds[] = {"frequency unit", "parameter", "format", "R"};
        // Catches different words of one kind as well: "MHz GHz" is refused at GHz.
        if (!given[kind].empty()) {
            refusal = tsRefusalText(path, line, "option line gives the " + std::string(kinds[kind]) +
                                                    " twice (" + given[kind] + ", " + w[i] + ")");
            return false;
        }
        given[kind] = w[i];
        if (kind == 0)
            h.unitName = w[i];
        if (t == "HZ")
            h.unit = 1.0;
        else if (t == "KHZ")
            h.unit = 1e3;
        else if (t == "MHZ")
            h.unit = 1e6;
        else if (t == "GHZ")
            h.unit = 1e9;
        else if (t == "RI")
            h.format = TSpReader::FMT_RI;
        else if (t == "DB")
            h.format = TSpReader::FMT_DB;
        else if (t == "MA")
            h.format = TSpReader::FMT_MA;
        else if (t == "R") {
            if (i + 1 >= w.size()) {
                refusal = tsRefusalText(path, line, "option line R without a reference impedance");
                return false;
            }
            // Stepping i here consumes the impedance, so in "R 50" the 50 is never sorted as a
            // word of its own. A value that is no number is thrown by tsTokenValue, not returned
            // as false.
            const std::string& z = w[++i];
            h.refZ = tsTokenValue(path, line, z.data(), z.data() + z.size(), "reference impedance");
        } else if (t == "S")
            h.matrixType = TSpReader::MTX_S;
        else if (t == "Y")
            h.matrixType = TSpReader::MTX_Y;
        else if (t == "Z")
            h.matrixType = TSpReader::MTX_Z;
        else if (t == "T")
            h.matrixType = TSpReader::MTX_T;
        else if (t == "A")
            h.matrixType = TSpReader::MTX_A;
        else if (t == "G")
            h.matrixType = TSpReader::MTX_G;
        else if (t == "H")
            h.matrixType = TSpReader::MTX_H;
    }
    return true;
}

}  // namespace ORV
