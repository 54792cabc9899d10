// The SSE family's Float16To32Array: MMX integer operations build each
// float's bit pattern; an SSE subtraction finishes the exponent-0 lanes.
//
// For an exponent code e > 0 the pattern is sign | ((h & 0x7FFF) << 13) +
// (112 << 23). For e = 0 the same shift with 113 << 23 gives the float
// 2^-14 * (1 + m/1024); subtracting 2^-14 leaves m * 2^-24 exactly (0 for
// m = 0), and the sign is put back afterwards.
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "math/cpu/sse/sse_family.h"
#include "math/cpu/sse/sse_half.h"

namespace v3id::cpu::sse {

namespace {

__m64 Pair(uint32_t value) { return _mm_set1_pi32(static_cast<int>(value)); }

// Two halves, zero-extended to 32-bit lanes, to two magnitude patterns, two
// adjustments (2^-14 on the exponent-0 lanes) and two sign words.
void ConvertPair(__m64 h, __m64* bits, __m64* adjust, __m64* sign) {
    const __m64 exponentZero = _mm_cmpeq_pi32(_mm_and_si64(h, Pair(0x7C00)), _mm_setzero_si64());
    const __m64 magnitude = _mm_slli_pi32(_mm_and_si64(h, Pair(0x7FFF)), 13);
    const __m64 bias = _mm_add_pi32(Pair(112u << 23), _mm_and_si64(exponentZero, Pair(1u << 23)));
    *bits = _mm_add_pi32(magnitude, bias);
    *adjust = _mm_and_si64(exponentZero, Pair(0x38800000));
    *sign = _mm_slli_pi32(_mm_and_si64(h, Pair(0x8000)), 16);
}

__m128 Join(const __m64* low, const __m64* high) {
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), low), high);
}

}  // namespace

float* Float16To32Array(float* out, const Half* in, uint32_t n) {
    const uint32_t groups = n / 8;
    const __m64 zero = _mm_setzero_si64();
    for (uint32_t g = 0; g < groups; ++g) {
        __m64 halves[2];
        std::memcpy(halves, in + 8 * size_t(g), sizeof halves);
        __m64 bits[4], adjust[4], sign[4];
        for (int i = 0; i < 2; ++i) {
            ConvertPair(_mm_unpacklo_pi16(halves[i], zero), &bits[2 * i], &adjust[2 * i],
                        &sign[2 * i]);
            ConvertPair(_mm_unpackhi_pi16(halves[i], zero), &bits[2 * i + 1], &adjust[2 * i + 1],
                        &sign[2 * i + 1]);
        }
        for (int i = 0; i < 2; ++i) {
            const __m128 magnitude = _mm_sub_ps(Join(&bits[2 * i], &bits[2 * i + 1]),
                                                Join(&adjust[2 * i], &adjust[2 * i + 1]));
            _mm_storeu_ps(out + 8 * size_t(g) + 4 * i,
                          _mm_or_ps(magnitude, Join(&sign[2 * i], &sign[2 * i + 1])));
        }
    }
    _mm_empty();
    for (uint32_t i = groups * 8; i < n; ++i) out[i] = HalfToFloat(in[i]);
    return out;
}

}  // namespace v3id::cpu::sse
