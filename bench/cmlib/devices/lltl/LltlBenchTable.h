// The .lcf table of the line benchmarks.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

namespace lltlbench {

// The .lcf text of n lines: uncoupled 50 ohm, 0.5 ns per 10 cm, or coupled (L decaying by 0.3
// per neighbour, C with negative couplings; both positive definite).
inline std::string Table(int n, bool coupled)
{
    std::string t = "MODEL \"BUS\"\n";
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const int d = std::abs(i - j);
            double l = i == j ? 2.5 : 0.0, c = i == j ? 1.0 : 0.0;
            if (coupled) {
                l = 3.5 * std::pow(0.3, d);
                c = i == j ? 1.2 : -0.3 * std::pow(0.3, d - 1);
            }
            t += "L " + std::to_string(i) + "," + std::to_string(j) + " = " + std::to_string(l) + "\n";
            t += "C " + std::to_string(i) + "," + std::to_string(j) + " = " + std::to_string(c) + "\n";
        }
    return t + "END\n";
}

} // namespace lltlbench
