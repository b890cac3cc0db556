// Small IBIS files for the buffer device's tests, and a working directory of their own (the
// import writes its check log there).
#pragma once

#include "common/TempDir.h"

#include <string>
#include <unistd.h>

namespace ibisfix {

// Linear 50 ohm push-pull buffer on 3.3 V, ramp 0.99 V / 0.5 ns into R_load, and a receiver.
inline std::string Linear(const std::string& rampLoad = "R_load = 50", const std::string& extra = "")
{
    return "[IBIS Ver] 3.2\n[File Name] lin50.ibs\n[Component] LIN\n[Manufacturer] Fixture\n"
           "[Package]\nR_pkg 0 NA NA\nL_pkg 0 NA NA\nC_pkg 0 NA NA\n"
           "[Pin] signal_name model_name\n1 out LIN50\n2 in RCV\n"
           "[Model] LIN50\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 3.0 3.6\n"
           "[Pullup]\n| Vcc-V I(typ) I(min) I(max)\n-3.3 66m NA NA\n0 0 NA NA\n6.6 -132m NA NA\n"
           "[Pulldown]\n-3.3 -66m NA NA\n0 0 NA NA\n6.6 132m NA NA\n"
           "[Ramp]\ndV/dt_r 0.99/0.5n NA NA\ndV/dt_f 0.99/0.5n NA NA\n" +
           rampLoad + "\n" + extra +
           "[Model] RCV\nModel_type Input\nVinl = 0.8\nVinh = 2.0\nC_comp 1p NA NA\n"
           "[Voltage Range] 3.3 NA NA\n[End]\n";
}

// A [Pin] keyword with one row for each [Model] of the text.
inline std::string PinsFor(const std::string& models)
{
    std::string pins = "[Pin] signal_name model_name\n";
    int n = 0;
    for (size_t at = models.find("[Model] "); at != std::string::npos; at = models.find("[Model] ", at + 1)) {
        const size_t from = at + 8, to = models.find_first_of(" \t\r\n|", from);
        const std::string k = std::to_string(++n);
        pins += k + " s" + k + " " + models.substr(from, to - from) + "\n";
    }
    return pins;
}

// A model section of its own, with the file's header.
inline std::string WithModels(const std::string& models)
{
    return "[IBIS Ver] 4.2\n[Component] C\n[Manufacturer] Fixture\n[Package]\nR_pkg 0 NA NA\n"
           "L_pkg 0 NA NA\nC_pkg 0 NA NA\n" + PinsFor(models) + models + "[End]\n";
}

// The linear tables of LIN50 as a model body.
inline std::string LinearTables()
{
    return "[Pullup]\n-3.3 66m NA NA\n0 0 NA NA\n6.6 -132m NA NA\n"
           "[Pulldown]\n-3.3 -66m NA NA\n0 0 NA NA\n6.6 132m NA NA\n";
}

class TWorkDir {
public:
    TWorkDir()
    {
        char buf[4096];
        mOld = getcwd(buf, sizeof buf) ? buf : "/";
        if (chdir(mDir.Path().c_str()) != 0)
            mOld.clear();
    }
    ~TWorkDir()
    {
        if (!mOld.empty() && chdir(mOld.c_str()) != 0)
            mOld.clear();
    }
    std::string Write(const std::string& name, const std::string& text) { return mDir.Write(name, text); }
    const std::string& Path() const { return mDir.Path(); }

private:
    orvtest::TempDir mDir;
    std::string mOld;
};

} // namespace ibisfix
