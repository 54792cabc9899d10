#include "math/cpu/x87/x87_inv_sqrt.h"

#include <bit>
#include <cmath>

namespace v3id::cpu::x87 {
namespace {

// Each step of the table is rounded to single precision on purpose; a
// volatile store forces the rounding even where the compiler would keep
// float expressions in wider registers (x87 code on i386).
float Round(long double value) {
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

// 1/sqrt(x) correctly rounded to single precision, for x in [0.5, 2] with at
// most ten significant bits (the table's segment ends). The candidate from
// extended precision is checked against the exact rounding boundaries: for a
// candidate y with half-step h the midpoint test (y +- h)^2 * x vs 1 is exact
// in the 64-bit mantissa, because (y +- h) has 25 bits and x has 10.
float CorrectlyRoundedInvSqrt(long double x) {
    float y = Round(1.0L / std::sqrt(x));
    for (int pass = 0; pass < 2; ++pass) {
        const long double up = std::nextafter(y, 2.0f);
        const long double down = std::nextafter(y, 0.0f);
        const long double upper = (static_cast<long double>(y) + up) / 2;
        const long double lower = (static_cast<long double>(y) + down) / 2;
        if (upper * upper * x < 1.0L)
            y = static_cast<float>(up);  // the true value lies above
        else if (lower * lower * x > 1.0L)
            y = static_cast<float>(down);  // ... or below
        else
            break;
    }
    return y;
}

InvSqrtTableType BuildTable() {
    InvSqrtTableType table{};
    for (int i = 0; i < 512; ++i) {
        const long double lo = i < 256 ? 0.5L + i / 512.0L : 1.0L + (i - 256) / 256.0L;
        const long double hi = i < 256 ? 0.5L + (i + 1) / 512.0L : 1.0L + (i - 255) / 256.0L;
        const float ylo = CorrectlyRoundedInvSqrt(lo);
        const float yhi = CorrectlyRoundedInvSqrt(hi);
        const float width = Round(hi - lo);  // a power of two: the division is exact
        const float slope = Round(Round(static_cast<long double>(yhi) - ylo) / width);
        const float product = Round(static_cast<long double>(slope) * lo);
        table[static_cast<size_t>(i)] = {slope, Round(static_cast<long double>(ylo) - product)};
    }
    return table;
}

}  // namespace

const InvSqrtTableType& InvSqrtTable() {
    static const InvSqrtTableType table = BuildTable();
    return table;
}

long double InvSqrtLookupExtended(float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    // The lowest exponent bit and the top eight fraction bits pick the
    // segment; m keeps the fraction and the exponent's parity, so m lies in
    // [0.5, 1) or [1, 2) and x = m * 4^k.
    const uint32_t index = (b >> 15) & 0x1FF;
    const float m = std::bit_cast<float>((b & 0x00FFFFFF) | 0x3F000000);
    // 2^-k: only sign and exponent of this pattern survive.
    const float scale = std::bit_cast<float>(((0xBEFFFFFFu - b) >> 1) & 0xFF800000u);
    const InvSqrtSegment& segment = InvSqrtTable()[index];
    const long double y = static_cast<long double>(m) * segment.slope + segment.intercept;
    return y * scale;
}

float InvSqrtLookup(float x) { return static_cast<float>(InvSqrtLookupExtended(x)); }

}  // namespace v3id::cpu::x87
