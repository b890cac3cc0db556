// Every Touchstone file shipped with scikit-rf, read by our reader and by scikit-rf itself at
// test time, and files we write read back by scikit-rf (LABELS plain; skipped without
// /usr/bin/python3 and python3-scikit-rf).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "common/CodeModelLink.h"
#include "wfm/WfmTestUtil.h"
#include "wfm/net/TSpMemory.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TTSWriter.h"

using namespace ORV;

namespace {

// Checks our Touchstone reader and writer against a second implementation. One test searches this
// directory for files and compares both readers' numbers entry by entry; the other writes matrices
// with TTSWriter and compares what scikit-rf reads from them. Both pass their paths to SkrfRead,
// which runs a Python script once for the whole list and turns its text output into SkrfNet
// records.
const char* const kRoot = "/usr/lib/python3/dist-packages/skrf";

// A missing interpreter and a failing import both give a status other than 0, so either one makes
// the tests skip.
bool HaveSkrf()
{
    return std::system("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") == 0;
}

// Adds to files and descends into subdirectories; a directory that does not open adds nothing.
void Find(const std::string& dir, std::vector<std::string>& files)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Following these two entries would make the recursion go round without end.
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        // A symbolic link to a directory has another type and is not entered, so links cannot lead
        // the search in a circle.
        if (e->d_type == DT_DIR)
            Find(path, files);
        else if (TTSReader(nullptr).Fits(path))
            files.push_back(path);
    }
    closedir(d);
}

// For two ports a row has 1 + 2 * 4 = 9 numbers, and the real part of entry [1][0] is at 1 + 2 *
// (1 * 2 + 0) = 5. The flag ok stays false until a "ports" line arrives.
struct SkrfNet {
    std::string file;
    bool ok = false;
    int ports = 0;
    std::vector<std::vector<double>> rows;  // f, then re im per entry [i][j] row by row
};

// Runs skrf_dump.py over the files (one path per line in a list file).
std::vector<SkrfNet> SkrfRead(const wfmtest::TempDir& dir, const std::vector<std::string>& files)
{
    // The paths go through a file, so the command line does not grow with their number.
    std::string list;
    for (const std::string& f : files)
        list += f + "\n";
    const std::string listPath = dir.Write("list.txt", list);
    const std::string out = dir.File("dump.txt");
    const std::string cmd = "/usr/bin/python3 " +
                            orvtest::ShellQuote(std::string(ORV_SOURCE_DIR) + "/tests/common/skrf_dump.py") + " " +
                            orvtest::ShellQuote(out) + " " + orvtest::ShellQuote("@" + listPath) + " >/dev/null 2>&1";
    std::vector<SkrfNet> nets;
    // A failed script gives an empty list, which the callers notice when they compare its size
    // with the number of files.
    if (std::system(cmd.c_str()) != 0)
        return nets;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // A "file" line opens a new record and the lines after it belong to that record, so it has
        // to come first.
        if (line.rfind("file ", 0) == 0) {
            nets.emplace_back();
            nets.back().file = line.substr(5);
        } else if (line == "error") {
            nets.back().ok = false;
        } else if (line.rfind("ports ", 0) == 0) {
            nets.back().ok = true;
            nets.back().ports = std::atoi(line.c_str() + 6);
        } else if (!nets.empty()) {
            std::istringstream s(line);
            // Keeps the point as decimal sign whatever the global locale is.
            s.imbue(std::locale::classic());
            std::vector<double> row;
            double v;
            // Stops at the first text that is not a number, which leaves a short row for the
            // caller's size check to find.
            while (s >> v)
                row.push_back(v);
            nets.back().rows.push_back(row);
        }
    }
    return nets;
}

}  // namespace

TEST(TouchstoneWithScikitRf, EveryShippedFileAgrees)
{
    if (!HaveSkrf())
        GTEST_SKIP() << "/usr/bin/python3 with python3-scikit-rf is not available";
    std::vector<std::string> files;
    Find(kRoot, files);
    // Without a lower bound, a search that finds nothing would let the test pass with nothing
    // compared.
    ASSERT_GT(files.size(), 50u);
    wfmtest::TempDir dir;
    const std::vector<SkrfNet> nets = SkrfRead(dir, files);
    ASSERT_EQ(files.size(), nets.size());
    int compared = 0;
    for (const SkrfNet& net : nets) {
        if (!net.ok)
            continue;  // files scikit-rf itself does not read
        TTSReader r(nullptr);
        bool read = false;
        // The reader throws a string for a value it cannot read. Only texts with a parenthesis are
        // accepted here, and such files do not count as compared.
        try {
            read = r.Read(net.file);
        } catch (const std::string& text) {
            // a complex reference impedance ("R (50+50j)") is not a number for us
            EXPECT_NE(std::string::npos, text.find('(')) << net.file << ": " << text;
            continue;
        }
        ASSERT_TRUE(read) << net.file;
        ASSERT_EQ(net.ports, r.PortCount()) << net.file;
        ASSERT_EQ(int(net.rows.size()), r.PointCount()) << net.file;
        const int n = net.ports;
        for (int k = 0; k < r.PointCount(); ++k) {
            const std::vector<double>& row = net.rows[std::size_t(k)];
            ASSERT_EQ(std::size_t(1 + 2 * n * n), row.size()) << net.file;
            EXPECT_NEAR(row[0], r.XData()[k], 1e-9 * std::max(1.0, row[0])) << net.file;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const TCplx got = r.Items()[std::size_t(k)][i][j];
                    const double re = row[std::size_t(1 + 2 * (i * n + j))];
                    const double im = row[std::size_t(2 + 2 * (i * n + j))];
                    // Relative to the size of the entry, with a floor: below a magnitude of 1e-3
                    // the tolerance stays at 1e-15, so entries near zero are not held to an
                    // impossible limit.
                    const double tol = 1e-12 * std::max(1e-3, std::hypot(re, im));
                    ASSERT_NEAR(re, got.real(), tol) << net.file << " " << k << " " << i << j;
                    ASSERT_NEAR(im, got.imag(), tol) << net.file << " " << k << " " << i << j;
                }
        }
        ++compared;
    }
    // Files may be passed over for two reasons above, so this makes sure that enough were really
    // compared.
    EXPECT_GT(compared, 50);
}

TEST(TouchstoneWithScikitRf, WrittenFilesReadBack)
{
    if (!HaveSkrf())
        GTEST_SKIP() << "/usr/bin/python3 with python3-scikit-rf is not available";
    wfmtest::TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::vector<TCplxMatrix>> written;
    const double freqs[3] = {1e8, 5e8, 2.5e9};
    // Two ports are a case of their own, because Touchstone version 1 stores S21 before S12 there,
    // while larger matrices go row by row. With five ports a matrix row no longer fits the four
    // pairs allowed on a line.
    for (int n : {1, 2, 3, 5}) {
        TSpMemory sp(nullptr);
        sp.SetPortCount(n);
        sp.SetModelName("rt");
        const std::vector<double> z(std::size_t(n), 75.0);
        sp.SetRefImpedances(z.data(), n);
        std::vector<TCplxMatrix> ms;
        for (int k = 0; k < 3; ++k) {
            TCplxMatrix m = wfmNewCMatrix(nullptr, n, n);
            // No entry equals its mirror image: at k = 0 the real part of [0][1] is 0.02 and that
            // of [1][0] is 0.11, so swapped indices show. Adding k keeps the three points apart.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    m[i][j] = TCplx(0.01 * (10 * i + j + 1) + k, -0.001 * (i + 1) * (j + 2));
            ms.push_back(m);
        }
        sp.Fill(freqs, ms, 0);
        const std::string path = dir.File("rt" + std::to_string(n) + ".s" + std::to_string(n) + "p");
        ASSERT_TRUE(TTSWriter().Write(&sp, path));
        paths.push_back(path);
        // The matrices are kept for the comparison below and freed only after it.
        written.push_back(ms);
    }
    const std::vector<SkrfNet> nets = SkrfRead(dir, paths);
    ASSERT_EQ(paths.size(), nets.size());
    for (std::size_t f = 0; f < nets.size(); ++f) {
        const SkrfNet& net = nets[f];
        ASSERT_TRUE(net.ok) << net.file;
        const int n = net.ports;
        ASSERT_EQ(3u, net.rows.size());
        for (int k = 0; k < 3; ++k) {
            // The frequency tolerance is relative, while the entries below are compared with an
            // absolute 1e-6.
            EXPECT_NEAR(freqs[k], net.rows[std::size_t(k)][0], 1e-6 * freqs[k]);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const TCplx want = written[f][std::size_t(k)][i][j];
                    EXPECT_NEAR(want.real(), net.rows[std::size_t(k)][std::size_t(1 + 2 * (i * n + j))], 1e-6)
                        << net.file << " S" << i + 1 << j + 1;
                    EXPECT_NEAR(want.imag(), net.rows[std::size_t(k)][std::size_t(2 + 2 * (i * n + j))], 1e-6)
                        << net.file << " S" << i + 1 << j + 1;
                }
        }
        for (TCplxMatrix m : written[f])
            wfmFreeCMatrix(nullptr, m);
    }
}
