// The SSE2 family's Float16To32Array: the patterns are built in XMM integer
// lanes (see the SSE form for the exponent-0 subtraction), no MMX.
#include <emmintrin.h>

#include "math/cpu/sse/sse_half.h"
#include "math/cpu/sse2/sse2_family.h"

namespace v3id::cpu::sse2 {

namespace {

// Lanes hold one half each in their low 16 bits; exponent and fraction shift up 13 bits and the
// exponent gains 112 (127 - 15).
__m128 Convert(__m128i h) {
    const __m128i exponentZero =
        _mm_cmpeq_epi32(_mm_and_si128(h, _mm_set1_epi32(0x7C00)), _mm_setzero_si128());
    const __m128i magnitude = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x7FFF)), 13);
    // Exponent-0 halves get one more exponent step, then 2^-14 is subtracted: half 0x0001 gives
    // 0x38802000 minus 2^-14, exactly 2^-24.
    const __m128i bias = _mm_add_epi32(_mm_set1_epi32(112 << 23),
                                       _mm_and_si128(exponentZero, _mm_set1_epi32(1 << 23)));
    const __m128i adjust = _mm_and_si128(exponentZero, _mm_set1_epi32(0x38800000));
    // Bit 15 moves to bit 31, ORed in last so zero keeps its sign.
    const __m128i sign = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16);
    const __m128 value =
        _mm_sub_ps(_mm_castsi128_ps(_mm_add_epi32(magnitude, bias)), _mm_castsi128_ps(adjust));
    return _mm_or_ps(value, _mm_castsi128_ps(sign));
}

}  // namespace

float* Float16To32Array(float* out, const Half* in, uint32_t n) {
    const uint32_t groups = n / 8;
    for (uint32_t g = 0; g < groups; ++g) {
        const __m128i halves =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * size_t(g)));
        const __m128i zero = _mm_setzero_si128();
        // Widening against zero gives each half its own 32-bit lane.
        _mm_storeu_ps(out + 8 * size_t(g), Convert(_mm_unpacklo_epi16(halves, zero)));
        _mm_storeu_ps(out + 8 * size_t(g) + 4, Convert(_mm_unpackhi_epi16(halves, zero)));
    }
    // The last n mod 8 halves.
    for (uint32_t i = groups * 8; i < n; ++i) out[i] = sse::HalfToFloat(in[i]);
    return out;
}

}  // namespace v3id::cpu::sse2
