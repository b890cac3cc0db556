// Stack-up files of the tests.
#pragma once

#include <string>
#include <vector>

namespace orvtest {

// A ".fsv" text from layer and trace entries and further settings lines.
inline std::string StackupText(const std::vector<std::string>& layers,
                               const std::vector<std::string>& traces,
                               const std::string& settings = "UNIT = UM\nMODEL = TL1\n")
{
    std::string t = "0123456789ABCDEF0123456789ABCDEFOrvStmp\n" + settings;
    t += "NUM_LAYER = " + std::to_string(layers.size()) + "\n";
    for (std::size_t i = 0; i < layers.size(); ++i)
        t += "LAYER_" + std::to_string(i) + " = " + layers[i] + "\n";
    t += "NUM_TRACE = " + std::to_string(traces.size()) + "\n";
    for (std::size_t i = 0; i < traces.size(); ++i)
        t += "TRACE_" + std::to_string(i) + " = " + traces[i] + "\n";
    return t;
}

// The example of one single-ended trace on a signal layer over a dielectric and a plane.
inline std::string MicrostripStackup()
{
    return StackupText({"0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL",
                        "1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM",
                        "2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE"},
                       {"0, SE, 5, 0.5, 10, 0, a, b, TOP"});
}

}  // namespace orvtest
