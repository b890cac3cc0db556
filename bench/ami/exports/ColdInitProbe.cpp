// One cold measurement in a fresh process, started by ColdInitBench:
//   orv_cold_init_probe init <library> <parameter file> <bit rate> <samples per UI> [<out file>]
//     loads the library, calls AMI_Init once on a unit impulse of 4096 rows and prints
//     "init_s <seconds> load_s <seconds> peak_kb <KB> result <AMI_Init result>"; with an out
//     file, the returned impulse column is written there, one value per line;
//   orv_cold_init_probe fftw <points>
//     plans (FFTW_ESTIMATE) and runs one complex transform of that many points and prints
//     "plan_s <seconds> run_s <seconds> peak_kb <KB>".
// The probe links nothing of the library, so that the load it times is the whole load: it calls
// the system loader itself.
#include <dlfcn.h>
#include <fftw3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "ami/abi/AmiAbi.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int RunInit(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const std::string params = orvbench::ReadParameterFile(argv[3]);
    if (params.find('(') == std::string::npos) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    const double bitTime = 1.0 / std::atof(argv[4]);
    const double dt = bitTime / std::atof(argv[5]);
    const auto t0 = std::chrono::steady_clock::now();
    void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto init = reinterpret_cast<TAmiInitFn>(dlsym(lib, "AMI_Init"));
    auto close = reinterpret_cast<TAmiCloseFn>(dlsym(lib, "AMI_Close"));
    if (!init || !close)
        return 2;
    const long rows = 4096;
    std::vector<double> impulse(rows, 0.0);
    impulse[0] = 1.0;
    std::vector<char> text(params.begin(), params.end());
    text.push_back('\0');
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    const auto t1 = std::chrono::steady_clock::now();
    const long result = init(impulse.data(), rows, 0, dt, bitTime, text.data(), &out, &handle, &msg);
    const auto t2 = std::chrono::steady_clock::now();
    const long peak = PeakKb();
    if (argc > 6) {
        std::ofstream file(argv[6]);
        file.precision(17);
        for (double v : impulse)
            file << v << "\n";
    }
    close(handle);
    std::printf("init_s %.6f load_s %.6f peak_kb %ld result %ld\n", Seconds(t1, t2), Seconds(t0, t1),
                peak, result);
    return 0;
}

int RunFftw(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int n = std::atoi(argv[2]);
    fftw_complex* data = fftw_alloc_complex(std::size_t(n));
    const auto t0 = std::chrono::steady_clock::now();
    fftw_plan plan = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        data[i][0] = 1.0 / (1.0 + i);
        data[i][1] = 0.0;
    }
    const auto t2 = std::chrono::steady_clock::now();
    fftw_execute(plan);
    const auto t3 = std::chrono::steady_clock::now();
    std::printf("plan_s %.6f run_s %.6f peak_kb %ld\n", Seconds(t0, t1), Seconds(t2, t3), PeakKb());
    fftw_destroy_plan(plan);
    fftw_free(data);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "init") == 0)
        return RunInit(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "fftw") == 0)
        return RunFftw(argc, argv);
    std::fprintf(stderr, "usage: init <lib> <params> <bit rate> <spui> [out] | fftw <points>\n");
    return 2;
}
