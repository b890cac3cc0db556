// A host's clock array for one GetWave block, sized as a channel simulator sizes it: one entry
// per bit the block starts plus one, then canaries that stand for the host's other memory. The
// bits are laid out in integers from a ratio of samples per bit given as a fraction (33.4 as
// 167 / 5): bit b starts at the first sample at or after b x num / den.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvtest {

struct TSamplesPerBit {
    int64_t num = 32;
    int64_t den = 1;
    double Value() const { return double(num) / double(den); }
};

// The first sample of bit b: ceil(b num / den).
inline int64_t HostBitStart(int64_t bit, TSamplesPerBit r)
{
    return (bit * r.num + r.den - 1) / r.den;
}

// The bits that start in the samples [before, before + count).
inline int64_t HostBitsStarted(int64_t before, int64_t count, TSamplesPerBit r)
{
    // Bits with a start below m: the b >= 0 with b num <= (m - 1) den.
    auto below = [&](int64_t m) { return m <= 0 ? 0 : ((m - 1) * r.den) / r.num + 1; };
    return below(before + count) - below(before);
}

class THostClockArray {
public:
    static constexpr double kCanary = -4321.25;
    static constexpr double kUnwritten = 7.5;

    THostClockArray(int64_t before, int64_t count, TSamplesPerBit r, std::size_t guard = 64)
        : mEntries(std::size_t(HostBitsStarted(before, count, r)) + 1),
          mMemory(mEntries + guard, kCanary)
    {
        for (std::size_t i = 0; i < mEntries; ++i)
            mMemory[i] = kUnwritten;
    }

    double* Data() { return mMemory.data(); }
    std::size_t Entries() const { return mEntries; }
    double At(std::size_t i) const { return mMemory[i]; }
    // Nothing written behind the array.
    bool CanaryKept() const
    {
        for (std::size_t i = mEntries; i < mMemory.size(); ++i)
            if (mMemory[i] != kCanary)
                return false;
        return true;
    }
    // A -1 within the array ends the clock times.
    bool Terminated() const
    {
        for (std::size_t i = 0; i < mEntries; ++i)
            if (mMemory[i] == -1.0)
                return true;
        return false;
    }
    // The entries before the first -1 (all of them when there is none).
    std::vector<double> Times() const
    {
        std::vector<double> times;
        for (std::size_t i = 0; i < mEntries && mMemory[i] != -1.0; ++i)
            times.push_back(mMemory[i]);
        return times;
    }

private:
    std::size_t mEntries;
    std::vector<double> mMemory;
};

}  // namespace orvtest
