// Boost's multiprecision numbers, included under a suppression of -Wmaybe-uninitialized: GCC 12
// at -O2 warns that a limb of a cpp_int (in a cpp_rational's normalisation or a conversion to
// cpp_bin_float) "may be used uninitialized" inside Boost's own headers, a false positive of
// inlining reported at the headers' lines.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
