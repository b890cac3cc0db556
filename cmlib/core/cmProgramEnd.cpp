#include "cmlib/core/cmProgramEnd.h"

#include "cmlib/abi/cmNgspice.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ORV {

namespace {

struct TLongOption {
    const char* name;
    char letter;
    bool argument;
};

// The simulator program's options (those that take an argument, and the ones that matter here).
const TLongOption kLongOptions[] = {
    {"define", 'D', true},       {"help", 'h', false},        {"version", 'v', false},
    {"batch", 'b', false},       {"autorun", 'a', false},     {"circuitfile", 'c', true},
    {"interactive", 'i', false}, {"no-spiceinit", 'n', false}, {"output", 'o', true},
    {"pipe", 'p', false},        {"completion", 'q', false},  {"rawfile", 'r', true},
    {"server", 's', false},      {"terminal", 't', true},     {"soa-log", '\0', true},
};
const char kShortWithArgument[] = "Dcort";

// The long option a word names (exactly, or by a prefix of one option only); null when none.
const TLongOption* longOption(const std::string& word)
{
    const TLongOption* found = nullptr;
    int prefixes = 0;
    for (const TLongOption& o : kLongOptions) {
        if (word == o.name)
            return &o;
        if (std::strncmp(o.name, word.c_str(), word.size()) == 0) {
            found = &o;
            ++prefixes;
        }
    }
    return prefixes == 1 ? found : nullptr;
}

struct TSegments {
    uintptr_t address;
    bool inMain;
};

int findInMain(struct dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<TSegments*>(data);
    // The first object listed is the main program.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (s->address >= start && s->address < start + ph.p_memsz)
            s->inMain = true;
    }
    return 1;
}

bool inMainProgram(const void* address)
{
    TSegments s{reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(findInMain, &s);
    return s.inMain;
}

const char* const kProgramName = "ngspice";

// The base name of the process's program file.
std::string programFileName()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string file(path, size_t(n));
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::vector<std::string> ownArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t p = 0; p < all.size();) {
        const size_t end = all.find('\0', p);
        args.push_back(all.substr(p, end == std::string::npos ? std::string::npos : end - p));
        if (end == std::string::npos)
            break;
        p = end + 1;
    }
    return args;
}

// True when one of the process's open descriptors is the file at path.
bool heldOpen(const std::string& path)
{
    struct stat file {};
    if (path.empty() || ::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            return true;
    }
    return false;
}

} // namespace

cmProgramRun cmReadProgramArguments(const std::vector<std::string>& args, bool stdinIsTerminal)
{
    cmProgramRun run;
    bool batch = false, server = false, interactive = false, terminal = stdinIsTerminal;
    auto take = [&](char letter, const std::string& value) {
        switch (letter) {
        case 'b': batch = true; break;
        case 's': server = true; break;
        case 'i': interactive = true; break;
        case 'p': interactive = terminal = true; break;
        case 'c': terminal = false; break;
        case 'r': run.rawFile = value; break;
        default: break;
        }
    };
    for (size_t k = 1; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--")
            break;
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const size_t eq = a.find('=');
            const TLongOption* o = longOption(a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
            if (!o)
                continue;
            std::string value;
            if (o->argument) {
                if (eq != std::string::npos)
                    value = a.substr(eq + 1);
                else if (k + 1 < args.size())
                    value = args[++k];
            }
            take(o->letter, value);
            continue;
        }
        if (a.size() < 2 || a[0] != '-')
            continue;  // a deck file (the program's options may follow it)
        for (size_t i = 1; i < a.size(); ++i) {
            const char letter = a[i];
            if (std::strchr(kShortWithArgument, letter)) {
                std::string value = a.substr(i + 1);
                if (value.empty() && k + 1 < args.size())
                    value = args[++k];
                take(letter, value);
                break;
            }
            take(letter, "");
        }
    }
    run.batch = batch || server || (!interactive && !terminal);
    return run;
}

bool cmInSimulatorProgram()
{
    // Loaded by the simulator's code-model command, whose core interface lives in the program.
    const coreInfo_t* core = cmCore();
    if (!core || !inMainProgram(core))
        return false;
    // The program is the simulator's own, not one that links the simulator in: its file is named
    // as the simulator program is, and it carries no shared interface of the simulator (a host
    // that embeds the simulator drives it through ngSpice_Init and its kin).
    if (programFileName() != kProgramName)
        return false;
    const void* shared = dlsym(RTLD_DEFAULT, "ngSpice_Init");
    return !(shared && inMainProgram(shared));
}

bool cmFatalEndsProgram()
{
    return cmInSimulatorProgram() && cmReadProgramArguments(ownArguments(), ::isatty(0) != 0).batch;
}

void cmEndProgramRun()
{
    std::fflush(nullptr);
    const std::string raw = cmReadProgramArguments(ownArguments(), ::isatty(0) != 0).rawFile;
    if (heldOpen(raw))
        ::unlink(raw.c_str());
    ::_exit(1);
}

} // namespace ORV
