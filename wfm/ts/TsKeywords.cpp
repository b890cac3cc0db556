/*
 * Applies one bracketed keyword line at a time to the header and the scan state. The scan calls
 * tsApplyKeyword in file order, and the order matters: [Version] switches the collecting of data
 * lines off until [Network Data] turns it on, and several checks look at what earlier keywords
 * left. For most keywords a stored line number above zero doubles as the sign that the keyword was
 * seen.
 */
#include "wfm/ts/TsKeywords.h"

#include <cstdint>
#include <vector>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TsTokens.h"

namespace ORV {

// Values are appended, so impedances spread over several lines collect in port order: "[Reference]
// 50 75" followed by a line "60" leaves 50, 75, 60. Their count is compared with the ports only
// after the scan.
void tsReferenceValues(const std::string& path, long line, const std::string& text, TTsHeader& h)
{
    for (const std::string& t : tsWords(text))
        h.v2Refs.push_back(tsTokenValue(path, line, t.data(), t.data() + t.size(), "[Reference] impedance"));
}

bool tsApplyKeyword(const std::string& path, long line, const char* b, const char* close, const char* e,
                    TTsHeader& h, TTsScan& scan, std::string& refusal)
{
    std::string key(b + 1, close);
    strToUpper(key);
    std::vector<std::string> w = tsWords(std::string(close + 1, e));
    // Messages quote the keyword as the file spells it, while the comparisons use the upper-case
    // key.
    const std::string shown = "[" + std::string(b + 1, close) + "]";
    std::string rest(close + 1, e);
    const std::string value = gQuoteText(strTrim(rest));
    auto refuse = [&](const std::string& cause) {
        refusal = tsRefusalText(path, line, shown + " " + cause);
        return false;
    };
    auto again = [&](long first) {
        return refuse("given again (first on line " + std::to_string(first) + ")");
    };
    if (key == "VERSION") {
        // 2.0 and 2.1 share the grammar read here; another version may not
        double version = 0.0;
        if (h.versionLine > 0)
            return again(h.versionLine);
        if (w.size() != 1 || !gReadReal(w[0], version) || (version != 2.0 && version != 2.1))
            return refuse((w.empty() ? std::string("without a number") : value) +
                          ": this reader knows versions 2.0 and 2.1 (a file without [Version] is version 1)");
        h.v2 = true;
        h.versionLine = line;
        scan.inData = false;
    } else if (key == "BEGIN INFORMATION") {
        // Inside the block only [Version] and the two information keywords still act. The empty
        // branch below swallows the others, [End] included, so an unknown keyword there is not
        // refused.
        scan.inInfo = true;
    } else if (key == "END INFORMATION") {
        scan.inInfo = false;
    } else if (scan.inInfo) {
    } else if (key == "NUMBER OF PORTS") {
        long long v = 0;
        TNumberRead r;
        // A missing value goes to gReadInteger as an empty string, so w[0] is not touched when
        // there are no words.
        if (w.size() > 1 || !(r = gReadInteger(w.empty() ? std::string() : w[0], v, 1, TTSReader::MAX_PORTS)))
            return refuse(w.size() > 1 ? value + " is not one count" : r.cause);
        // A repeat that agrees is accepted: 4 after 4 passes, 2 after 4 is refused. Zero can stand
        // for "not given" because the range starts at 1.
        if (h.v2Ports > 0 && h.v2Ports != int(v))
            return refuse(w[0] + " contradicts the port count " + std::to_string(h.v2Ports) + " of line " +
                          std::to_string(h.portsLine));
        h.v2Ports = int(v);
        h.portsLine = line;
    } else if (key == "TWO-PORT DATA ORDER") {
        if (h.orderLine > 0)
            return again(h.orderLine);
        h.orderLine = line;
        if (w.size() != 1 || (w[0] != "12_21" && w[0] != "21_12"))
            return refuse(value + " is neither 12_21 nor 21_12");
        h.order12 = w[0] == "12_21";
    } else if (key == "NUMBER OF FREQUENCIES") {
        long long v = 0;
        if (h.freqsLine > 0)
            return again(h.freqsLine);
        TNumberRead r;
        // The upper limit keeps the count within the int in which the reader stores its number of
        // points.
        if (w.size() > 1 || !(r = gReadInteger(w.empty() ? std::string() : w[0], v, 1, INT32_MAX)))
            return refuse(w.size() > 1 ? value + " is not one count" : r.cause);
        h.v2Freqs = v;
        h.freqsLine = line;
    } else if (key == "MATRIX FORMAT") {
        // Anything but a single word becomes an empty string, which fails the test below just as
        // an unknown word does.
        std::string f = w.size() == 1 ? w[0] : std::string();
        strToUpper(f);
        if (f != "FULL" && f != "LOWER" && f != "UPPER")
            return refuse(value + " is not Full, Lower or Upper");
        h.matrixForm = f == "LOWER" ? 1 : f == "UPPER" ? 2 : 0;
    } else if (key == "REFERENCE") {
        if (h.refsLine > 0)
            return again(h.refsLine);
        // Plain lines that follow are taken as further impedances until the scan meets the next
        // keyword or option line.
        scan.readingRefs = true;
        h.refsLine = line;
        tsReferenceValues(path, line, std::string(close + 1, e), h);
    } else if (key == "NETWORK DATA") {
        if (h.dataLine > 0)
            return again(h.dataLine);
        if (h.v2 && h.v2Ports == 0)
            return refuse("comes before [Number of Ports], which a version 2 file gives first");
        // orderLine is tested rather than order12, because order12 is false both for 21_12 and for
        // a keyword that was not given.
        if (h.v2 && h.v2Ports == 2 && h.orderLine == 0)
            return refuse("of a two-port comes without [Two-Port Data Order] (12_21 or 21_12), which a version 2 "
                          "two-port file gives before its data");
        scan.inData = true;
        h.dataLine = line;
    } else if (key == "NOISE DATA" || key == "END") {
        if (key == "NOISE DATA") {
            if (h.noiseLine > 0)
                return again(h.noiseLine);
            if (h.v2Ports != 2)
                return refuse("in a file of " + std::to_string(h.v2Ports) + " port" + (h.v2Ports == 1 ? "" : "s") +
                              ": noise data are for 2-ports only");
            h.noiseLine = line;
        }
        // Both keywords stop the collecting of data lines, so version 2 noise lines are not kept.
        // Only [End] also ends the scan loop.
        scan.inData = false;
        scan.ended = key == "END";
    } else if (key == "MIXED-MODE ORDER") {
        return refuse("gives mixed-mode data, which this reader does not read (it reads single-ended data)");
    } else if (key != "NUMBER OF NOISE FREQUENCIES") {
        // a keyword this reader does not know may change what the data mean
        return refuse("is no keyword of Touchstone versions 1 to 2.1");
    }
    // [Number of Noise Frequencies] arrives here as well, accepted without a look at its value.
    return true;
}

}  // namespace ORV
