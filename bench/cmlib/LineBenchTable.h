// The .lcf table of the line benchmarks.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

namespace linebench {

// The .lcf text of n lines: uncoupled 50 ohm, 0.5 ns per 10 cm, or coupled (L decaying by 0.3
// per neighbour, C with negative couplings; both positive definite). A resistance (ohm/cm) above
// zero makes them lossy, with the frequency of the values given.
inline std::string Table(int n, bool coupled, double resistance = 0.0)
{
    std::string t = "MODEL \"BUS\"\n";
    if (resistance > 0.0)
        t += "FREQ = 1e9\n";
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const int d = std::abs(i - j);
            double l = i == j ? 2.5 : 0.0, c = i == j ? 1.0 : 0.0;
            if (coupled) {
                l = 3.5 * std::pow(0.3, d);
                c = i == j ? 1.2 : -0.3 * std::pow(0.3, d - 1);
            }
            const std::string at = " " + std::to_string(i) + "," + std::to_string(j) + " = ";
            t += "L" + at + std::to_string(l) + "\nC" + at + std::to_string(c) + "\n";
            if (i == j && resistance > 0.0)
                t += "R" + at + std::to_string(resistance) + "\n";
        }
    return t + "END\n";
}

} // namespace linebench
