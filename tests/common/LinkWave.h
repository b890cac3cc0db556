// A link as a host drives it and reads it back: symbols of a PRBS held over their bits on the
// host's grid (common/HostClockArray.h), a channel's response to them, and the eye the model's
// output shows at the sampling instants.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/HostClockArray.h"

namespace orvtest {

enum class TSignal { NRZ, PAM4, DUOBINARY };

// The levels of a signal, lowest first: NRZ +-0.5; PAM4 -0.5, -1/6, 1/6, 0.5; duo-binary -0.5, 0,
// 0.5 (the mean of two NRZ bits in a row).
inline std::vector<double> SignalLevels(TSignal signal)
{
    switch (signal) {
    case TSignal::PAM4: return {-0.5, -1.0 / 6.0, 1.0 / 6.0, 0.5};
    case TSignal::DUOBINARY: return {-0.5, 0.0, 0.5};
    default: return {-0.5, 0.5};
    }
}

// count symbols from PRBS15 (x^15 + x^14 + 1, seeded with ones): a bit each for NRZ and
// duo-binary, two bits (Gray-coded) for PAM4.
inline std::vector<double> LinkSymbols(TSignal signal, std::size_t count)
{
    unsigned r = 0x7fff;
    auto bit = [&r]() {
        const unsigned b = ((r >> 14) ^ (r >> 13)) & 1u;
        r = ((r << 1) | b) & 0x7fffu;
        return int(b);
    };
    const std::vector<double> levels = SignalLevels(signal);
    std::vector<double> symbols(count);
    int previous = bit();
    for (double& s : symbols) {
        if (signal == TSignal::PAM4) {
            const int high = bit(), low = bit();
            static const int gray[4] = {0, 1, 3, 2};
            s = levels[std::size_t(gray[2 * high + low])];
        } else if (signal == TSignal::DUOBINARY) {
            const int next = bit();
            s = levels[std::size_t(previous + next)];
            previous = next;
        } else {
            s = levels[std::size_t(bit())];
        }
    }
    return symbols;
}

// The symbols held over their bits: bit b from sample HostBitStart(b) to the next bit's.
inline std::vector<double> HeldSymbols(const std::vector<double>& symbols, TSamplesPerBit ratio)
{
    std::vector<double> wave(std::size_t(HostBitStart(int64_t(symbols.size()), ratio)));
    for (std::size_t b = 0; b < symbols.size(); ++b)
        std::fill(wave.begin() + HostBitStart(int64_t(b), ratio),
                  wave.begin() + HostBitStart(int64_t(b) + 1, ratio), symbols[b]);
    return wave;
}

// A channel of `poles` equal real poles (each the exact sampled form of a first-order low-pass,
// a = exp(-dt / tau)), whose loss at half the bit rate is lossDb: a smooth pulse with the loss
// rising as a line of that many poles.
struct TPoleChannel {
    int poles = 2;
    double a = 0.0;
    // The response to x, sample by sample.
    std::vector<double> Apply(std::vector<double> x) const
    {
        for (int p = 0; p < poles; ++p) {
            double y = 0.0;
            for (double& v : x)
                v = y = a * y + (1.0 - a) * v;
        }
        return x;
    }
    // Its impulse response in 1/s (unit area at dt), up to where all but 1e-9 of it is held.
    std::vector<double> Impulse(double dt) const
    {
        std::size_t n = 16;
        while (n < (std::size_t(1) << 20) && std::pow(a, double(n)) * std::pow(double(n), poles) > 1e-9)
            n *= 2;
        std::vector<double> unit(n, 0.0);
        unit[0] = 1.0 / dt;
        return Apply(unit);
    }
};

inline TPoleChannel PoleChannel(double lossDb, int poles, double bitTime, double dt)
{
    // |H(f)| = (1 + (2 pi f tau)^2)^(-poles / 2) at f = 1 / (2 bit time).
    const double tau =
        bitTime / M_PI * std::sqrt(std::pow(10.0, lossDb / (10.0 * poles)) - 1.0);
    return TPoleChannel{poles, tau > 0.0 ? std::exp(-dt / tau) : 0.0};
}

// The eye of wave (samples dt apart) at the given times, linearly interpolated: each sample is
// the symbol of its bit, the bits counted from the times' mean phase at the lag (in bits) that
// opens the eye most; opening is the least gap between the samples of adjacent levels over the
// mean distance of those levels' samples (1 for a clean eye, negative when closed).
struct TEye {
    double opening = -1e9;
    int lag = 0;
};

inline TEye EyeAt(const std::vector<double>& wave, double dt, double bitTime,
                  const std::vector<double>& times, const std::vector<double>& symbols,
                  const std::vector<double>& levels)
{
    std::vector<double> at, value;
    for (double t : times) {
        const double x = t / dt;
        const double i = std::floor(x);
        if (i < 0.0 || i + 1.0 >= double(wave.size()))
            continue;
        const std::size_t k = std::size_t(i);
        value.push_back(wave[k] + (x - i) * (wave[k + 1] - wave[k]));
        at.push_back(t / bitTime);
    }
    // The times' mean phase within a bit: counting bits from it keeps each time within its own.
    std::complex<double> mean = 0.0;
    for (double u : at)
        mean += std::polar(1.0, 2.0 * M_PI * u);
    const double phase = std::arg(mean) / (2.0 * M_PI);
    TEye best;
    for (int lag = -4; lag <= 12; ++lag) {
        const std::size_t n = levels.size();
        std::vector<double> low(n, 1e300), high(n, -1e300), sum(n, 0.0), count(n, 0.0);
        for (std::size_t k = 0; k < at.size(); ++k) {
            const double bit = std::nearbyint(at[k] - phase) - lag;
            if (bit < 0.0 || bit >= double(symbols.size()))
                continue;
            const double s = symbols[std::size_t(bit)];
            const std::size_t level = std::size_t(
                std::min_element(levels.begin(), levels.end(),
                                 [s](double p, double q) { return std::fabs(p - s) < std::fabs(q - s); }) -
                levels.begin());
            low[level] = std::min(low[level], value[k]);
            high[level] = std::max(high[level], value[k]);
            sum[level] += value[k];
            count[level] += 1.0;
        }
        double gap = 1e300, spacing = 0.0;
        bool every = true;
        for (std::size_t l = 0; l + 1 < n; ++l) {
            every = every && count[l] > 0.0 && count[l + 1] > 0.0;
            gap = std::min(gap, low[l + 1] - high[l]);
        }
        if (!every)
            continue;
        spacing = (sum[n - 1] / count[n - 1] - sum[0] / count[0]) / double(n - 1);
        const double opening = spacing > 0.0 ? gap / spacing : -1e9;
        if (opening > best.opening)
            best = TEye{opening, lag};
    }
    return best;
}

}  // namespace orvtest
