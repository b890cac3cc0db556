// Whole field solves of growing trace counts through field-solver programs (orv_fieldsol), each
// run as a child process: wall time, CPU time (user + system, all threads) and peak resident
// memory from the kernel's accounting, and the largest relative difference of the numbers of the
// written tables between two programs (a build of an earlier commit against this one).
//
//   fsvr_static_scaling [--before PROGRAM] [--after PROGRAM] [--kinds bars,stack,strip2]
//                       [--traces 1,2,4,8,10] [--ghz 1,20] [--repeat N] [--keep DIR]
//
// "--after -" runs the first program only; --keep leaves the inputs and tables in DIR. For each
// kind and frequency the growth exponent of wall and CPU time from the fewest to the most traces
// (log of the time ratio over log of the trace ratio) follows the rows.
// bars: 100 x 35 um copper bars, 250 um pitch, on 200 um of dielectric (er 4) over an 18 um
// copper plane; stack: 100 x 17 um traces, 250 um pitch, between two 200 um dielectric layers
// and two 17 um planes; strip2: the two-line stripline solver input of the flow benchmark (its
// own 20 GHz stop, once). Each case solves from 1 MHz to the stop frequency (static solves at
// 1 Hz and the stop). The best wall time of the repeats is kept, with its CPU time and memory.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fsvr/FSvrBenchInputs.h"

namespace {

// The numbers of a written table, each with the largest magnitude on its line.
struct TableNumbers {
    std::vector<double> values, lineScale;
};

struct Run {
    bool ok = false;
    double wall = 0.0, cpu = 0.0, peakMB = 0.0;
    TableNumbers numbers;  // of the written table
};

std::vector<std::string> splitList(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

std::string frequencies(double ghz)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "FRFREQ = 1E6\nTOFREQ = %gE9\nNUMPTS = 11\n", ghz);
    return buf;
}

std::string traces(int n, const char* width, const char* layer)
{
    std::string t = "NUM_TRACE = " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        t += "TRACE_" + std::to_string(k) + " = " + std::to_string(k) + ", SE, " + width + ", 0, 150, 0, a, b, " +
             layer + "\n";
    return t;
}

std::string bars(int n, double ghz)
{
    return "UNIT = UM\nMODEL = BARS\n" + frequencies(ghz) +
           "NUM_LAYER = 3\n"
           "LAYER_0 = 0, TOP, 35, 5.8e7, x, 1, 0, 0, y, SIGNAL\n"
           "LAYER_1 = 1, DIEL, 200, 0, x, 4.0, 0.02, 0, y, MEDIUM\n"
           "LAYER_2 = 2, GND, 18, 5.8e7, x, 1, 0, 0, y, PLANE\n" +
           traces(n, "100", "TOP");
}

std::string stack(int n, double ghz)
{
    return "UNIT = UM\nMODEL = BUS\n" + frequencies(ghz) +
           "NUM_LAYER = 5\n"
           "LAYER_0 = 0, GT, 17, 5.8e7, x, 1, 0, 0, y, PLANE\n"
           "LAYER_1 = 1, D1, 200, 0, x, 4.0, 0.015, 0, y, MEDIUM\n"
           "LAYER_2 = 2, S1, 17, 5.8e7, x, 4.0, 0.015, 0, y, SIGNAL\n"
           "LAYER_3 = 3, D2, 200, 0, x, 4.0, 0.015, 0, y, MEDIUM\n"
           "LAYER_4 = 4, GB, 17, 5.8e7, x, 1, 0, 0, y, PLANE\n" +
           traces(n, "100", "S1");
}

// Every number of the table written beside the input (all whitespace-separated fields that
// convert as a whole).
TableNumbers tableNumbers(const std::string& path)
{
    TableNumbers out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double scale = 0.0;
        for (std::string word; words >> word;) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end && *end == '\0' && end != word.c_str()) {
                out.values.push_back(v);
                scale = std::max(scale, std::fabs(v));
            }
        }
        out.lineScale.resize(out.values.size(), scale);
    }
    return out;
}

Run solve(const std::string& program, const std::string& dir, const std::string& file, const std::string& text)
{
    Run run;
    mkdir(dir.c_str(), 0755);
    const std::string input = dir + "/" + file;
    const std::string table = input.substr(0, input.rfind('.')) + ".tab";
    std::remove(table.c_str());
    std::ofstream(input) << orvbench::stamped(text);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(program.c_str(), program.c_str(), "-f", input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
              1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    run.peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (run.ok) run.numbers = tableNumbers(table);
    return run;
}

Run best(const std::string& program, const std::string& dir, const std::string& file, const std::string& text,
         int repeat)
{
    Run kept;
    for (int r = 0; r < repeat; ++r) {
        Run run = solve(program, dir, file, text);
        if (!run.ok) return run;
        if (r == 0 || run.wall < kept.wall) kept = run;
    }
    return kept;
}

// Largest relative difference of corresponding table numbers (-1 when the tables differ in
// length). Numbers below 1e-9 of the largest magnitude on their line count as zero (a matrix row
// is compared at its own scale, not at a frequency's).
double tableDifference(const TableNumbers& a, const TableNumbers& b)
{
    if (a.values.size() != b.values.size() || a.values.empty()) return -1.0;
    double worst = 0.0;
    for (std::size_t k = 0; k < a.values.size(); ++k) {
        const double m = std::max(std::fabs(a.values[k]), std::fabs(b.values[k]));
        if (m <= 1e-9 * std::max(a.lineScale[k], b.lineScale[k])) continue;
        worst = std::max(worst, std::fabs(a.values[k] - b.values[k]) / m);
    }
    return worst;
}

void printRun(const Run& r)
{
    if (!r.ok)
        std::printf(" %27s", "failed");
    else
        std::printf(" %8.2f %8.2f %9.0f", r.wall, r.cpu, r.peakMB);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string before, after = ORV_FIELDSOL_PROGRAM, keep;
    std::vector<std::string> kinds{"bars", "stack"}, counts{"1", "2", "4", "8", "10"}, ghz{"1", "20"};
    int repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], val = argv[i + 1];
        if (opt == "--before") before = val;
        else if (opt == "--after") after = val;
        else if (opt == "--kinds") kinds = splitList(val);
        else if (opt == "--traces") counts = splitList(val);
        else if (opt == "--ghz") ghz = splitList(val);
        else if (opt == "--repeat") repeat = std::max(1, std::atoi(val.c_str()));
        else if (opt == "--keep") keep = val;
        else {
            std::fprintf(stderr, "fsvr_static_scaling: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    char tmpl[] = "/tmp/fsvr_scaling_XXXXXX";
    const std::string root = keep.empty() ? std::string(mkdtemp(tmpl)) : keep;
    mkdir(root.c_str(), 0755);
    const char* omp = std::getenv("OMP_NUM_THREADS");
    std::printf("cores online %ld, OMP_NUM_THREADS %s\n", sysconf(_SC_NPROCESSORS_ONLN), omp ? omp : "(unset)");
    std::printf("%-14s %27s %27s %8s %8s %9s\n", "", "before: wall s  cpu s  peak MB", "after: wall s  cpu s  peak MB",
                "wall x", "cpu x", "max diff");
    struct Case {
        std::string name, file, text;
        std::string group;  // kind and frequency
        int traces = 0;
    };
    std::vector<Case> cases;
    for (const std::string& kind : kinds) {
        if (kind == "strip2") {
            cases.push_back({"strip2 20GHz", "strip.txt", orvbench::kStripline});
            continue;
        }
        for (const std::string& g : ghz)
            for (const std::string& n : counts) {
                const int traces = std::atoi(n.c_str());
                const double f = std::atof(g.c_str());
                cases.push_back({kind + " " + n + " " + g + "GHz", kind + n + "_" + g + ".fsv",
                                 kind == "bars" ? bars(traces, f) : stack(traces, f), kind + " " + g + "GHz",
                                 traces});
            }
    }
    // Per group: the runs of its fewest and most traces.
    struct Ends {
        int lo = 0, hi = 0;
        Run bLo, bHi, aLo, aHi;
    };
    std::vector<std::pair<std::string, Ends>> ends;
    auto endsOf = [&](const std::string& group) -> Ends& {
        for (auto& e : ends)
            if (e.first == group) return e.second;
        ends.push_back({group, Ends{}});
        return ends.back().second;
    };
    for (const Case& c : cases) {
        std::printf("%-14s", c.name.c_str());
        std::fflush(stdout);
        Run b, a;
        if (!before.empty()) {
            b = best(before, root + "/before", c.file, c.text, repeat);
            printRun(b);
        } else {
            std::printf(" %27s", "-");
        }
        std::fflush(stdout);
        if (after != "-") {
            a = best(after, root + "/after", c.file, c.text, repeat);
            printRun(a);
        }
        if (b.ok && a.ok)
            std::printf(" %8.1f %8.1f %9.2e\n", b.wall / a.wall, b.cpu / a.cpu, tableDifference(b.numbers, a.numbers));
        else
            std::printf("\n");
        std::fflush(stdout);
        if (c.group.empty()) continue;
        Ends& e = endsOf(c.group);
        if (e.lo == 0 || c.traces < e.lo) {
            e.lo = c.traces;
            e.bLo = b;
            e.aLo = a;
        }
        if (c.traces > e.hi) {
            e.hi = c.traces;
            e.bHi = b;
            e.aHi = a;
        }
    }
    auto exponent = [](double t0, double t1, int n0, int n1) {
        return std::log(t1 / t0) / std::log(static_cast<double>(n1) / n0);
    };
    for (const auto& [group, e] : ends) {
        if (e.hi <= e.lo) continue;
        std::printf("growth %s, %d to %d traces:", group.c_str(), e.lo, e.hi);
        if (e.bLo.ok && e.bHi.ok)
            std::printf(" before wall N^%.2f cpu N^%.2f", exponent(e.bLo.wall, e.bHi.wall, e.lo, e.hi),
                        exponent(e.bLo.cpu, e.bHi.cpu, e.lo, e.hi));
        if (e.aLo.ok && e.aHi.ok)
            std::printf(" after wall N^%.2f cpu N^%.2f", exponent(e.aLo.wall, e.aHi.wall, e.lo, e.hi),
                        exponent(e.aLo.cpu, e.aHi.cpu, e.lo, e.hi));
        std::printf("\n");
    }
    return 0;
}
