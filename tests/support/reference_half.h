// The 16-bit float format as the library defines it, for the conversions'
// references: 1 sign bit, 5 exponent bits with bias 15, 10 mantissa bits,
// and exponent code 31 an ordinary number (no infinities, no NaN). Values
// come from the format itself, not from a conversion's bit arithmetic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/ulp.h"
#include "v3id/types.h"

namespace v3id::test {

// The magnitude of a 16-bit pattern (sign ignored).
inline double HalfMagnitude(uint32_t h) {
    const int exponent = static_cast<int>((h >> 10) & 0x1F);
    const int mantissa = static_cast<int>(h & 0x3FF);
    if (exponent == 0) return std::ldexp(mantissa, -24);
    return std::ldexp(1024 + mantissa, exponent - 25);
}

// The value of a 16-bit pattern, exactly, as a float.
inline float HalfValue(uint32_t h) {
    const double magnitude = HalfMagnitude(h);
    return static_cast<float>((h & 0x8000) ? -magnitude : magnitude);
}

// threshold[k] is the smallest float magnitude pattern that converts to k + 1
// or more. Between two neighbours the midpoint decides, ties to the even
// neighbour. Below 2^-14 the conversion first drops every bit of the value
// finer than 2^-37 (its mantissa is shifted to that grid and what falls off is
// not kept for rounding), so there a value just above a midpoint that rounds
// down still rounds down unless it exceeds the midpoint by 2^-37. Magnitudes
// from the last threshold on (infinities and NaN included) saturate.
inline std::vector<uint32_t> RoundingThresholds() {
    std::vector<uint32_t> thresholds;
    for (uint32_t k = 0; k < 0x7FFF; ++k) {
        const double mid = (HalfMagnitude(k) + HalfMagnitude(k + 1)) / 2;
        const bool tieRoundsUp = (k & 1) != 0;
        uint32_t threshold;
        if (tieRoundsUp) {
            threshold = Bits(static_cast<float>(mid));
        } else if (mid < 0x1p-14) {
            threshold = Bits(static_cast<float>(mid + 0x1p-37));
        } else {
            threshold = Bits(static_cast<float>(mid)) + 1;
        }
        thresholds.push_back(threshold);
    }
    return thresholds;
}

// The 16-bit pattern a float narrows to, by the thresholds.
inline Half ReferenceToHalf(float f, const std::vector<uint32_t>& thresholds) {
    const uint32_t bits = Bits(f);
    const auto k = std::upper_bound(thresholds.begin(), thresholds.end(), bits & 0x7FFFFFFFu) -
                   thresholds.begin();
    return static_cast<Half>(((bits >> 16) & 0x8000u) | static_cast<uint32_t>(k));
}

}  // namespace v3id::test
