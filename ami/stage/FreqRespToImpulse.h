// Conversion of a sampled frequency response into an impulse response at a sample interval.
#pragma once

#include <vector>

namespace ORV {

// response holds 3c doubles: c frequencies in Hz (strictly increasing, the last one positive),
// then c complex values (real, imaginary) of the response at those frequencies. The response is
// taken as the positive-frequency half of a real system (its negative half is the conjugate), so
// the result is the real impulse response, one value per sample interval dt, scaled so that it
// sums to the response at 0 Hz (a response of 1 at 0 Hz gives taps summing to 1). Its tail is cut
// behind the last tap whose magnitude exceeds threshold. Runs in O(M log M) for M = the period of
// the frequency grid in samples, whatever M is. Returns false (and an empty impulse) for bad input
// or when nothing remains.
bool FreqRespToImpulse(const std::vector<double>& response, std::vector<double>& impulse,
                       double dt, double threshold);

}  // namespace ORV
