// Reading speed of large Touchstone and raw files (bytes processed per second), and of a small
// raw file, as a simulation of a few points writes one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "foundation/FileUtil.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/net/TSpMemory.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/raw/TRawWriter.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TTSWriter.h"

using namespace ORV;

namespace {

// Files made once per process in a fresh temporary directory, removed at exit.
struct Files {
    std::string dir;
    std::string touchstone;
    std::string raw;
    std::string smallRaw;

    // The directory has to exist before the writers run, and the paths are set first because the
    // destructor and the benchmarks use them too. A failure aborts the process, since no benchmark
    // could run without its file.
    Files()
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char templ[] = "/tmp/orv-wfm-bench-XXXXXX";
        if (!mkdtemp(templ))
            std::abort();
        dir = templ;
        touchstone = dir + "/big.s16p";
        raw = dir + "/big.raw";
        smallRaw = dir + "/small.raw";
        MakeTouchstone();
        // A row is the axis and five columns, 6 doubles or 48 bytes: 50e6 / 48 gives 1041666, and
        // one more row brings the values to 50000016 bytes, just over 50 MB.
        MakeRaw(raw, int(50e6 / (8.0 * (5 + 1))) + 1);
        MakeRaw(smallRaw, 21);
    }
    // rmdir removes only an empty directory, so the files go first. A benchmark that writes
    // another file there must remove it itself.
    ~Files()
    {
        std::remove(touchstone.c_str());
        std::remove(raw.c_str());
        std::remove(smallRaw.c_str());
        rmdir(dir.c_str());
    }

    // 10000 frequencies of 16 x 16 entries make 2.56 million complex values. They vary with row,
    // column and frequency, so the numbers in the text are not all alike.
    void MakeTouchstone()
    {
        const int n = 16, count = 10000;
        std::vector<double> f(count);
        std::vector<TCplxMatrix> ms;
        for (int k = 0; k < count; ++k) {
            f[std::size_t(k)] = 1e7 * (k + 1);
            TCplxMatrix m = wfmNewCMatrix(nullptr, n, n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    m[i][j] = TCplx(0.001 * (i + 1) - 1e-6 * k, -0.002 * (j + 1) + 1e-7 * k);
            ms.push_back(m);
        }
        TSpMemory sp(nullptr);
        sp.SetPortCount(n);
        sp.Fill(f.data(), ms, 0);
        // Each matrix is released once, with the same null first argument it was made with; they
        // are needed only until Fill has run.
        for (TCplxMatrix m : ms)
            wfmFreeCMatrix(nullptr, m);
        if (!TTSWriter().Write(&sp, touchstone))
            std::abort();
    }

    // Five columns of points values each.
    void MakeRaw(const std::string& path, int points)
    {
        const int cols = 5;
        std::vector<double> x(static_cast<std::size_t>(points));
        std::vector<std::vector<double>> c(cols, std::vector<double>(static_cast<std::size_t>(points)));
        for (int i = 0; i < points; ++i) {
            x[std::size_t(i)] = 1e-12 * i;
            for (int k = 0; k < cols; ++k)
                c[std::size_t(k)][std::size_t(i)] = 0.5 * k + 1e-6 * i;
        }
        TWfmMemory mem(nullptr);
        mem.SetAxis(x.data(), points);
        for (int k = 0; k < cols; ++k)
            mem.AddColumn(c[std::size_t(k)].data(), "v(n" + std::to_string(k) + ")");
        if (!TRawWriter().Write(&mem, path))
            std::abort();
    }
};

// The files are made at the first call and removed when the static is destroyed at exit.
// Benchmarks call this before their timed loop, otherwise the first one would be charged for
// writing them.
Files& TheFiles()
{
    static Files files;
    return files;
}

void BM_ReadTouchstone16Port10kPoints(benchmark::State& state)
{
    const std::string& path = TheFiles().touchstone;
    const int64_t size = gFileSize(path);
    for (auto _ : state) {
        TTSReader r(nullptr);
        // 10000 is the count in MakeTouchstone; the two have to change together.
        if (!r.Read(path) || r.PointCount() != 10000)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r.Items().data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadTouchstone16Port10kPoints)->Unit(benchmark::kMillisecond);

void BM_ReadRaw50MB(benchmark::State& state)
{
    const std::string& path = TheFiles().raw;
    const int64_t size = gFileSize(path);
    for (auto _ : state) {
        TRawReader r(nullptr);
        // The axis is not among the items, so the five columns of MakeRaw are expected here.
        if (!r.Read(path) || r.ItemCount() != 5)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r.XData());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadRaw50MB)->Unit(benchmark::kMillisecond);

// The 21 rows hold only 1008 bytes of values, so the fixed cost of opening and parsing a file
// weighs heavily; the result is left as time per read, with no byte rate.
void BM_ReadRawSmall(benchmark::State& state)
{
    const std::string& path = TheFiles().smallRaw;
    for (auto _ : state) {
        TRawReader r(nullptr);
        if (!r.Read(path) || r.PointCount() != 21)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r.XData());
    }
}
BENCHMARK(BM_ReadRawSmall)->Unit(benchmark::kMicrosecond);

void BM_WriteTouchstone16Port10kPoints(benchmark::State& state)
{
    // The data is read once, outside the timed loop, and the reader itself then serves as the
    // writer's source.
    TTSReader r(nullptr);
    if (!r.Read(TheFiles().touchstone))
        state.SkipWithError("read failed");
    const std::string out = TheFiles().dir + "/out.s16p";
    for (auto _ : state)
        if (!TTSWriter().Write(&r, out))
            state.SkipWithError("write failed");
    // The size can be taken only now that the file has been written. It is removed afterwards so
    // that the directory is empty when Files calls rmdir.
    state.SetBytesProcessed(state.iterations() * gFileSize(out));
    std::remove(out.c_str());
}
BENCHMARK(BM_WriteTouchstone16Port10kPoints)->Unit(benchmark::kMillisecond);

}  // namespace
