// Decks of the coupled-line devices in the stand-alone simulator: the long instance card from
// the short form, waves read back from the raw file, and values the simulator printed.
#pragma once

#include "cmlib/AmiHost.h"
#include "cmlib/expand/cmCardExpand.h"
#include "wfm/raw/TRawReader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace linefix {

// The instance card with every connection, written from the short form (near ends, near
// reference, far ends, far reference).
std::string lineCard(const std::string& name, const std::vector<std::string>& nearEnds, const std::string& nr,
                     const std::vector<std::string>& farEnds, const std::string& fr, const std::string& model)
{
    std::vector<std::string> t{name};
    t.insert(t.end(), nearEnds.begin(), nearEnds.end());
    t.push_back(nr);
    t.insert(t.end(), farEnds.begin(), farEnds.end());
    t.push_back(fr);
    t.push_back(model);
    return ORV::cmExpandLineCard(t) + "\n";
}

struct TWaves {
    std::vector<double> t;
    std::map<std::string, std::vector<double>> v;
    const std::vector<double>& operator[](const std::string& name) const
    {
        static const std::vector<double> none;
        auto it = v.find(name);
        return it == v.end() ? none : it->second;
    }
    double at(const std::string& name, double x) const
    {
        const std::vector<double>& y = (*this)[name];
        if (y.empty())
            return NAN;
        auto it = std::lower_bound(t.begin(), t.end(), x);
        if (it == t.begin())
            return y.front();
        if (it == t.end())
            return y.back();
        size_t b = size_t(it - t.begin());
        return y[b - 1] + (y[b] - y[b - 1]) * (x - t[b - 1]) / (t[b] - t[b - 1]);
    }
    // First time the wave crosses level upwards (linear between points), or NaN.
    double rise(const std::string& name, double level) const
    {
        const std::vector<double>& y = (*this)[name];
        for (size_t k = 1; k < y.size(); ++k)
            if (y[k - 1] < level && y[k] >= level)
                return t[k - 1] + (level - y[k - 1]) / (y[k] - y[k - 1]) * (t[k] - t[k - 1]);
        return NAN;
    }
    double maxDiff(const std::string& a, const std::string& b) const
    {
        double m = 0.0;
        for (size_t k = 0; k < t.size(); ++k)
            m = std::max(m, std::fabs((*this)[a][k] - (*this)[b][k]));
        return m;
    }
};

// A fresh lower-case folder whose ".spiceinit" loads the deliverable, and batch runs in it.
class TLineDeck : public cmhost::TStandAlone {
protected:
    // Batch run with every node voltage written to a raw file.
    cmhost::TRun run(const std::string& text, TWaves* waves = nullptr)
    {
        const std::string file = tmp.Write("deck.cir", text);
        std::remove((dir + "out.raw").c_str());
        std::vector<std::string> args{cmhost::kNgspice, "-b"};
        if (waves)
            args.insert(args.end(), {"-r", dir + "out.raw"});
        args.push_back(file);
        cmhost::TRun r = cmhost::runProgram(args, "", tmp.Path());
        if (waves) {
            ORV::TRawReader reader(nullptr);
            if (reader.Read(dir + "out.raw")) {
                waves->t.assign(reader.XData(), reader.XData() + reader.PointCount());
                const auto& names = reader.ColumnNames();
                for (size_t c = 0; c < names.size(); ++c)
                    waves->v[names[c]].assign(reader.Data(int(c)), reader.Data(int(c)) + reader.PointCount());
            }
        }
        return r;
    }
    // The model of the SPICE stage of the deliverable over a sub-circuit LINE: 50 ohm into the
    // short card of a one-line device (".model" parameters as given), 50 ohm load, the far end
    // doubled. Null when the deliverable cannot be loaded.
    std::unique_ptr<cmhost::TAmiModel> embeddedLine(const std::string& device, const std::string& params)
    {
        cmhost::TAmiLib& lib = cmhost::deliverableLib();
        if (!lib.ok())
            return nullptr;
        const std::string ckt = tmp.Write(
            "line.sp", ".subckt LINE inp inn outp outn\nrs inp n0 50\nATX1 n0 inn f0 inn mline\nrl f0 inn 50\n"
                       "e1 outp outn f0 inn 2\n.model mline " + device + "(" + params + ")\n.ends\n");
        return std::make_unique<cmhost::TAmiModel>(
            lib, "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME LINE))");
    }
    // The value printed for name by ".meas" or "print" (name = value), or NaN.
    static double printed(const std::string& out, const std::string& name)
    {
        size_t p = out.find("\n" + name + " ");
        if (p == std::string::npos)
            return NAN;
        p = out.find('=', p);
        return p == std::string::npos ? NAN : std::strtod(out.c_str() + p + 1, nullptr);
    }
};

} // namespace linefix
