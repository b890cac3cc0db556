/*
 * Turns the kept data lines into square complex matrices and frequencies in Hz that do not go
 * down. tsReadPoints takes one frequency, then a pair of numbers for each entry in the sequence
 * laid down by entryOrder, and converts each pair with pairValue. A point may span several lines,
 * so the token counts of the lines show where a version 1 point starts and where noise data may
 * begin. tsShapeFromTokens serves a caller without a port count and takes each line for a whole
 * point.
 */
#include "wfm/ts/TsNetworkData.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "wfm/core/WfmText.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TsNoiseData.h"

namespace ORV {

namespace {

const double DEG = 3.14159265358979 / 180.0;

// Entry order of the pairs of one point.
std::vector<std::pair<int, int>> entryOrder(int rows, int cols, const TTsHeader& h)
{
    std::vector<std::pair<int, int>> order;
    if (rows == 2 && cols == 2 && !h.order12)
        return {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < rows; ++i) {
        // j0 and j1 bound the part of row i that the file holds. With three ports the lower form
        // has 1, 2 and 3 entries in its rows, the upper form 3, 2 and 1, and the full form 3 in
        // each.
        const int j0 = h.matrixForm == 2 ? i : 0;
        const int j1 = h.matrixForm == 1 ? i + 1 : cols;
        for (int j = j0; j < j1; ++j)
            order.push_back({i, j});
    }
    return order;
}

// An entry as the format names it: "S21", or "S10,11" when a port number has two digits.
std::string entryName(int matrixType, int i, int j, int rows)
{
    const std::string sep = rows > 9 ? "," : "";
    return TSpReader::MatrixTypeName(matrixType) + std::to_string(i + 1) + sep + std::to_string(j + 1);
}

// One pair of values in the file's format as a complex value.
TCplx pairValue(int format, double a, double b)
{
    if (format == TSpReader::FMT_RI)
        return TCplx(a, b);
    // Decibels become a magnitude first, then share the magnitude and angle path below: "-20 90"
    // gives 10^(-1) = 0.1 at 90 degrees, about 0 + 0.1i.
    if (format == TSpReader::FMT_DB)
        a = std::pow(10.0, a / 20.0);
    return TCplx(a * std::cos(b * DEG), a * std::sin(b * DEG));
}

}  // namespace

void tsTokenRange(const std::vector<TTsLine>& lines, int& maxTokens, int& minTokens)
{
    maxTokens = 0;
    // With no lines the results stay 0 and 2^30, which differ, so tsShapeFromTokens would find no
    // shape.
    minTokens = 1 << 30;
    for (const TTsLine& l : lines) {
        maxTokens = std::max(maxTokens, l.tokens);
        minTokens = std::min(minTokens, l.tokens);
    }
}

bool tsShapeFromTokens(int maxTokens, int minTokens, int& rows, int& cols)
{
    if (maxTokens != minTokens)
        return false;
    // One token is the frequency and the rest are pairs. 9 tokens give h = 4, a 2 by 2 matrix; 7
    // give h = 3, which is no square, so 3 rows in one column. An even count such as 8 also gives
    // 3, and tsReadPoints then refuses the value left over.
    const long long h = (maxTokens - 1) / 2;
    const long long m = (long long)std::sqrt(double(h));
    long long r = m;
    // The root went through a double, so r is adjusted in integers to the largest value whose
    // square does not exceed h.
    if (r * r > h)
        --r;
    while ((r + 1) * (r + 1) <= h)
        ++r;
    // h is 0 when a line has at most two values, too few for a frequency and one pair.
    if (h < 1)
        return false;
    if (r * r == h) {
        rows = cols = int(r);
    } else {
        if (h > TTSReader::MAX_PORTS)
            return false;
        rows = int(h);
        cols = 1;
    }
    return true;
}

// Items and frequencies are appended point by point, so after a refusal or a thrown value both may
// hold part of the file and the caller has to clear them.
bool tsReadPoints(const std::string& path, const std::vector<TTsLine>& lines, const TTsHeader& h, int rows,
                  int cols, TMemMgr* mgr, std::vector<TCplxMatrix>& items, std::vector<double>& freqs,
                  std::string& refusal)
{
    auto refuse = [&](long line, const std::string& cause) {
        refusal = tsRefusalText(path, line, cause);
        return false;
    };
    int maxTokens = 0, minTokens = 0;
    tsTokenRange(lines, maxTokens, minTokens);
    const std::vector<std::pair<int, int>> order = entryOrder(rows, cols, h);
    const bool symmetric = h.matrixForm != 0 && cols == rows;
    const bool twoPort = rows == 2 && cols == 2;
    // When the lines share one length, that length cannot mark the start of a point, so the
    // early-end test below then relies on the lines running out.
    const bool uniform = maxTokens == minTokens;
    TTsTokenStream ts(lines, path);
    std::size_t li = 0;
    while (li < lines.size()) {
        // version 1: a point begins on a line of the most tokens; version 2: on any line
        if (!h.v2 && lines[li].tokens != maxTokens) {
            // a two-port file's noise block: lines of five values from a frequency not above
            // the last network frequency
            if (twoPort && !freqs.empty() && lines[li].tokens == 5) {
                // Only the first value is needed to decide. After a network point at 10 GHz, a
                // five-value line starting with 2 (GHz) opens the noise block, and tsNoiseBlock's
                // result ends the read; one starting with 12 is refused below.
                ts.Seek(li);
                double nf = 0;
                ts.Next(nf);
                if (nf * h.unit <= freqs.back())
                    return tsNoiseBlock(path, lines, li, h.unit, refusal);
            }
            return refuse(lines[li].number, "a line of " + std::to_string(lines[li].tokens) +
                                                " values starts no frequency point (a point's first line has " +
                                                std::to_string(maxTokens) + ")");
        }
        ts.Seek(li);
        double written = 0;
        ts.Next(written);
        const double f = written * h.unit;
        if (!std::isfinite(f))
            return refuse(lines[li].number, "frequency " + wfmTextG(written) + " " + h.unitName +
                                                " is too large for a double in Hz");
        // a frequency repeated is kept (real files have them); one going down is refused
        if (!freqs.empty() && f < freqs.back())
            return refuse(lines[li].number,
                          "frequency " + wfmTextG(f) + " Hz after " + wfmTextG(freqs.back()) +
                              " Hz: network data go up in frequency" +
                              (twoPort && !h.v2 ? " (noise data, which start again lower, have 5 values a line; "
                                                  "this line has " + std::to_string(lines[li].tokens) + ")"
                                                : std::string()));
        // Only the first point can fail here, because a later one is not below a frequency that
        // already passed this test.
        if (f < 0.0)
            return refuse(lines[li].number, "frequency " + wfmTextG(f) + " Hz is negative");
        TCplxMatrix mat = wfmNewCMatrix(mgr, rows, rows);  // column data: first column used
        // The matrix joins the list before its values are read, so a refusal or a thrown value
        // halfway leaves it with the caller instead of losing it.
        items.push_back(mat);
        freqs.push_back(f);
        for (const std::pair<int, int>& ij : order) {
            double a = 0, b = 0;
            for (int part = 0; part < 2; ++part) {
                double& v = part == 0 ? a : b;
                // When a line runs out, the point goes on in the next one. In a version 1 file of
                // uneven lines, a line of the full count belongs to the next point: a three-port
                // has lines of 7, 6 and 6 values, so meeting a 7 after only one line of 6 means
                // the point is short.
                while (!ts.Next(v)) {
                    const std::size_t next = ts.Line() + 1;
                    if (next >= lines.size() ||
                        (!h.v2 && !uniform && lines[next].tokens == maxTokens))
                        return refuse(ts.LineNumber(), "the point of frequency " + wfmTextG(f) +
                                                           " Hz ends before its " + std::to_string(order.size()) +
                                                           " entries");
                    ts.Seek(next);
                }
            }
            const TCplx c = pairValue(h.format, a, b);
            // Finite input can still overflow in the conversion: 7000 dB is 10^350, beyond the
            // double limit of about 1.8e308.
            if (!std::isfinite(c.real()) || !std::isfinite(c.imag()))
                return refuse(ts.LineNumber(), entryName(h.matrixType, ij.first, ij.second, rows) + " at " +
                                                   wfmTextG(f) + " Hz (" + wfmTextG(a) + " " + wfmTextG(b) + " in " +
                                                   TSpReader::DataFormatName(h.format) + ") is too large for a double");
            mat[ij.first][ij.second] = c;
            // The file gives one triangle only, so the entry is mirrored across the diagonal; a
            // diagonal entry is just written twice.
            if (symmetric)
                mat[ij.second][ij.first] = c;
        }
        // The next point is sought at the start of the following line, so without this test extra
        // values on this line would be skipped unnoticed.
        if (!ts.LineDone())
            return refuse(ts.LineNumber(), "values left over behind the point of frequency " + wfmTextG(f) + " Hz");
        li = ts.Line() + 1;
    }
    return true;
}

}  // namespace ORV
