// SinCos4Sse2: SinCos4Sse with the quadrant arithmetic in packed integers.
#include <emmintrin.h>

#include <bit>

#include "math/cpu/sse/sincos4_sse.h"

namespace v3id::cpu {

namespace {

__m128 Constant(uint32_t bits) { return _mm_set1_ps(std::bit_cast<float>(bits)); }

}  // namespace

void SinCos4Sse2(const float* angles, float* sinOut, float* cosOut) {
    using namespace sincos4;
    const __m128 x = _mm_load_ps(angles);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 angleSign = _mm_and_ps(signBit, x);

    const __m128 shifter = Constant(kShifter);
    const __m128 g = _mm_add_ps(_mm_mul_ps(a, Constant(kTwoOverPi)), shifter);
    const __m128 kf = _mm_sub_ps(g, shifter);
    __m128 r = a;
    for (uint32_t part : kPiOver2Parts) r = _mm_sub_ps(r, _mm_mul_ps(kf, Constant(part)));
    const __m128 u = _mm_mul_ps(r, r);

    const __m128i k = _mm_and_si128(_mm_castps_si128(g), _mm_set1_epi32(0x7FFFFF));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i two = _mm_set1_epi32(2);
    const __m128i oddBit = _mm_and_si128(k, one);
    const __m128i sinSign = _mm_slli_epi32(_mm_and_si128(_mm_sub_epi32(k, oddBit), two), 30);
    const __m128i cosSign = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(k, oddBit), two), 30);
    const __m128 odd = _mm_castsi128_ps(_mm_sub_epi32(_mm_setzero_si128(), oddBit));

    __m128 s = _mm_add_ps(_mm_mul_ps(Constant(kSin[0]), u), Constant(kSin[1]));
    s = _mm_add_ps(_mm_mul_ps(s, u), Constant(kSin[2]));
    s = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, u), _mm_set1_ps(1.0f)), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(Constant(kCos[0]), u), Constant(kCos[1]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Constant(kCos[2]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Constant(kCos[3]));
    c = _mm_add_ps(_mm_mul_ps(c, u), _mm_set1_ps(1.0f));

    const __m128 sine = _mm_or_ps(_mm_and_ps(odd, c), _mm_andnot_ps(odd, s));
    const __m128 cosine = _mm_or_ps(_mm_and_ps(odd, s), _mm_andnot_ps(odd, c));
    _mm_store_ps(sinOut, _mm_xor_ps(sine, _mm_xor_ps(_mm_castsi128_ps(sinSign), angleSign)));
    _mm_store_ps(cosOut, _mm_xor_ps(cosine, _mm_castsi128_ps(cosSign)));
}

}  // namespace v3id::cpu
