// Cold AMI_Init of examples/builtin.ami at 32 samples per UI in a fresh process per iteration
// (orv_cold_init_probe), beside one cold FFTW_ESTIMATE transform of the 825,001 points of the
// CTLE's grid at 25.78125 Gb/s, run in its own fresh process in the same iteration. The time is
// AMI_Init's own; the counters give the peak memory of each process and the ratio of the times.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the probe with the arguments and returns the "name value" pairs of its figures line.
std::map<std::string, double> Probe(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string probe = ORV_PROBE_PATH;
    argv.push_back(&probe[0]);
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int fds[2];
    std::map<std::string, double> figures;
    if (pipe(fds) != 0)
        return figures;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, std::size_t(got));
    close(fds[0]);
    if (spawned != 0)
        return figures;
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("init_s", 0) != 0 && line.rfind("plan_s", 0) != 0)
            continue;
        std::istringstream words(line);
        std::string name;
        double value;
        while (words >> name >> value)
            figures[name] = value;
    }
    return figures;
}

void BM_ColdInit(benchmark::State& state)
{
    const std::string rate = state.range(0) ? "25.78125e9" : "10e9";
    const std::string params = std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami";
    double init = 0, fftw = 0, peak = 0, fftwPeak = 0;
    for (auto _ : state) {
        auto reference = Probe({"fftw", "825001"});
        auto run = Probe({"init", ORV_LIBRARY_PATH, params, rate, "32"});
        if (run.count("init_s") == 0 || reference.count("plan_s") == 0 || run["result"] != 1) {
            state.SkipWithError("probe failed");
            return;
        }
        state.SetIterationTime(run["init_s"]);
        init += run["init_s"];
        fftw += reference["plan_s"] + reference["run_s"];
        peak = std::max(peak, run["peak_kb"]);
        fftwPeak = std::max(fftwPeak, reference["peak_kb"]);
    }
    const double n = double(state.iterations());
    state.counters["init_ms"] = 1e3 * init / n;
    state.counters["fftw_825001_ms"] = 1e3 * fftw / n;
    state.counters["init_over_fftw"] = init / fftw;
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["fftw_peak_MB"] = fftwPeak / 1024.0;
}
BENCHMARK(BM_ColdInit)->Arg(0)->Arg(1)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
