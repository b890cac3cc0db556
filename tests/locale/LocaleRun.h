// Readers and writers under the host's locale: a table of rows, each a reader or writer run on
// its inputs, whose result (the numbers read, the files written) is text. The table runs in two
// fresh child processes, one whose locale is "C" and one whose host set a decimal-comma locale
// (setlocale(LC_ALL, "") with LC_ALL=de_DE.UTF-8, and the C++ global locale from it), each in
// folders of its own; every row must give the same text in both.
#pragma once

#include <gtest/gtest.h>

#include "common/ChildProcess.h"
#include "common/TempDir.h"

#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace orvlocale {

// Shortest text that reads back as the same double, in no locale.
inline std::string Num(double v)
{
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

inline std::string Nums(const double* v, long n)
{
    std::string s;
    for (long i = 0; v && i < n; ++i)
        s += (i ? " " : "") + Num(v[i]);
    return s;
}

inline std::string Nums(const std::vector<double>& v) { return Nums(v.data(), long(v.size())); }

// The files of a seed folder of the fuzz targets (sorted), as paths.
inline std::vector<std::string> Seeds(const std::string& area, const std::string& name)
{
    const std::string folder = std::string(ORV_SOURCE_DIR) + "/tests/fuzz/" + area + "/seeds/" + name;
    std::vector<std::string> paths;
    for (const std::string& f : orvtest::ListFolder(folder))
        paths.push_back(folder + "/" + f);
    return paths;
}

inline std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct TRow {
    const char* name;
    // Runs in an empty current folder of its own; returns the text to compare.
    std::function<std::string()> run;
    // A known difference that another change mends (who, where): reported, not failed, until
    // then; once the row agrees, the test says so and the mark goes.
    const char* pending = nullptr;
};

// A folder under the build tree holding the decimal-comma locale "de_DE.UTF-8" (made once with
// localedef from the locale sources); empty, with the reason, when it cannot be made here.
inline std::string DecimalCommaLocale(std::string& why)
{
    const std::string root = std::string(ORV_BINARY_DIR) + "/locales";
    const std::string made = root + "/de_DE.UTF-8";
    if (orvtest::FileExists(made + "/LC_NUMERIC"))
        return root;
    std::string localedef;
    for (const char* p : {"/usr/bin/localedef", "/usr/sbin/localedef", "/bin/localedef"})
        if (::access(p, X_OK) == 0)
            localedef = p;
    if (localedef.empty()) {
        why = "localedef is missing: no decimal-comma locale can be made";
        return std::string();
    }
    if (!orvtest::FileExists("/usr/share/i18n/locales/de_DE")) {
        why = "the locale sources (/usr/share/i18n/locales/de_DE) are missing";
        return std::string();
    }
    ::mkdir(root.c_str(), 0755);
    // Made aside and moved in whole: test programs running at once never see half of it.
    const std::string aside = root + "/making-" + std::to_string(long(getpid()));
    std::vector<std::string> args{localedef, "-i", "de_DE", "-f", "UTF-8", aside};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, localedef.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    if (!orvtest::FileExists(aside + "/LC_NUMERIC")) {
        why = "localedef made no de_DE.UTF-8 locale (status " + std::to_string(status) + ")";
        return std::string();
    }
    if (std::rename(aside.c_str(), made.c_str()) != 0) {
        // Another program moved its copy in first.
        nftw(aside.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); },
             16, FTW_DEPTH | FTW_PHYS);
    }
    return orvtest::FileExists(made + "/LC_NUMERIC") ? root : std::string();
}

// Sets this process's locale as a host does: LC_ALL from the environment for the C library, and
// the C++ global locale. For the decimal-comma locale, checks that numbers are then written
// with a comma (otherwise the run proves nothing). False with the reason when it cannot.
inline bool EnterLocale(const std::string& locpath, const char* name, std::string& why)
{
    if (!locpath.empty())
        ::setenv("LOCPATH", locpath.c_str(), 1);
    ::setenv("LC_ALL", name, 1);
    if (!std::setlocale(LC_ALL, "")) {
        why = std::string("setlocale(LC_ALL, \"\") refused ") + name;
        return false;
    }
    try {
        std::locale::global(std::locale(""));
    } catch (const std::exception& e) {
        why = std::string("std::locale(\"\") refused ") + name + ": " + e.what();
        return false;
    }
    char c[32];
    std::snprintf(c, sizeof c, "%g", 1.5);
    std::ostringstream cpp;
    cpp << 1.5;
    const bool comma = std::string(c) == "1,5" && cpp.str() == "1,5";
    if (!locpath.empty() && !comma) {
        why = std::string("the locale ") + name + " writes 1.5 as " + c + " and " + cpp.str();
        return false;
    }
    return true;
}

struct TLocaleResults {
    bool ok = false;
    std::string failure;  // why the child did not run the table
    std::vector<std::string> texts;  // one per row
};

// The table in a fresh child process under the locale; each row in a folder of its own below
// dir. A row that throws gives the exception's text.
inline TLocaleResults RunRows(const std::vector<TRow>& rows, const std::string& locpath,
                              const char* locale, const orvtest::TempDir& dir, int timeoutSeconds)
{
    TLocaleResults results;
    const std::string base = dir.File(locale);
    ::mkdir(base.c_str(), 0755);
    const orvtest::TChildResult child = orvtest::RunChild(
        dir,
        [&](const std::string& report) {
            std::string why;
            if (!EnterLocale(locpath, locale, why)) {
                orvtest::WriteFile(report, why);
                return 3;
            }
            for (size_t k = 0; k < rows.size(); ++k) {
                const std::string folder = base + "/" + std::to_string(k);
                ::mkdir(folder.c_str(), 0755);
                if (::chdir(folder.c_str()) != 0)
                    return 4;
                std::string text;
                try {
                    text = rows[k].run();
                } catch (const std::exception& e) {
                    text = std::string("exception: ") + e.what();
                } catch (const std::string& s) {
                    text = "thrown text: " + s;
                } catch (...) {
                    text = "exception";
                }
                orvtest::WriteFile(base + "/" + std::to_string(k) + ".txt", text);
            }
            return 0;
        },
        timeoutSeconds);
    if (!child.exited || child.status != 0) {
        results.failure = "the child under " + std::string(locale) +
                          (child.timedOut ? " timed out" : child.signal ? " died of signal " + std::to_string(child.signal)
                                                                       : " ended with status " + std::to_string(child.status)) +
                          ": " + child.report + "\n" + child.out;
        return results;
    }
    for (size_t k = 0; k < rows.size(); ++k)
        results.texts.push_back(orvtest::ReadFile(base + "/" + std::to_string(k) + ".txt"));
    results.ok = true;
    return results;
}

// The first line where two texts differ, both sides.
inline std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ea = !std::getline(ia, la), eb = !std::getline(ib, lb);
        if (ea && eb)
            return "no line differs (line ends?)";
        if (ea || eb || la != lb)
            return "line " + std::to_string(line) + ":\n  C:      " + (ea ? "<end>" : la) +
                   "\n  de_DE:  " + (eb ? "<end>" : lb);
    }
}

// Runs the table under "C" and under the decimal-comma locale and compares row by row.
inline void ExpectSameUnderDecimalComma(const std::vector<TRow>& rows, int timeoutSeconds = 600)
{
    std::string why;
    const std::string locpath = DecimalCommaLocale(why);
    if (locpath.empty())
        GTEST_SKIP() << why;
    orvtest::TempDir dir;
    const TLocaleResults c = RunRows(rows, std::string(), "C", dir, timeoutSeconds);
    ASSERT_TRUE(c.ok) << c.failure;
    const TLocaleResults comma = RunRows(rows, locpath, "de_DE.UTF-8", dir, timeoutSeconds);
    ASSERT_TRUE(comma.ok) << comma.failure;
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_FALSE(c.texts[k].empty()) << rows[k].name << ": no result under C";
        const bool same = c.texts[k] == comma.texts[k];
        if (rows[k].pending) {
            std::cout << "[ PENDING  ] " << rows[k].name << " (" << rows[k].pending << "): "
                      << (same ? "agrees now, drop the mark" : "differs, " + FirstDifference(c.texts[k], comma.texts[k]))
                      << std::endl;
            continue;
        }
        EXPECT_TRUE(same) << rows[k].name << " differs under a decimal-comma locale, "
                          << FirstDifference(c.texts[k], comma.texts[k]);
    }
}

} // namespace orvlocale
