// Reproducible random test data.
#pragma once

#include <random>
#include <vector>

namespace orvtest {

// n values uniform in [-1, 1) from a Mersenne twister seeded with seed.
inline std::vector<double> RandomVector(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(gen);
    return v;
}

}  // namespace orvtest
