// SinCos4Sse: the four-lane sine and cosine with the quadrant arithmetic done
// lane by lane in integer registers (SSE has no packed integers).
#include "math/cpu/sse/sincos4_sse.h"

#include <xmmintrin.h>

#include <bit>
#include <cstring>

namespace v3id::cpu {

namespace {

__m128 Constant(uint32_t bits) { return _mm_set1_ps(std::bit_cast<float>(bits)); }

__m128 FromBits(const uint32_t lanes[4]) {
    alignas(16) float f[4];
    std::memcpy(f, lanes, sizeof f);
    return _mm_load_ps(f);
}

}  // namespace

void SinCos4Sse(const float* angles, float* sinOut, float* cosOut) {
    using namespace sincos4;
    const __m128 x = _mm_load_ps(angles);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 angleSign = _mm_and_ps(signBit, x);

    // a*2/pi + 2^23 rounds to 2^23 + k; k is the low 23 bits of its pattern.
    const __m128 shifter = Constant(kShifter);
    const __m128 g = _mm_add_ps(_mm_mul_ps(a, Constant(kTwoOverPi)), shifter);
    const __m128 kf = _mm_sub_ps(g, shifter);
    __m128 r = a;
    for (uint32_t part : kPiOver2Parts) r = _mm_sub_ps(r, _mm_mul_ps(kf, Constant(part)));
    const __m128 u = _mm_mul_ps(r, r);

    // Quadrant bits, one lane at a time, through a scratch block.
    alignas(16) float quotient[4];
    _mm_store_ps(quotient, g);
    uint32_t sinSign[4], cosSign[4], oddMask[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t k = std::bit_cast<uint32_t>(quotient[i]) & 0x7FFFFFu;
        const uint32_t odd = k & 1u;
        sinSign[i] = ((k - odd) & 2u) << 30;
        cosSign[i] = ((k + odd) & 2u) << 30;
        oddMask[i] = 0u - odd;
    }

    __m128 s = _mm_add_ps(_mm_mul_ps(Constant(kSin[0]), u), Constant(kSin[1]));
    s = _mm_add_ps(_mm_mul_ps(s, u), Constant(kSin[2]));
    s = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, u), _mm_set1_ps(1.0f)), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(Constant(kCos[0]), u), Constant(kCos[1]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Constant(kCos[2]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Constant(kCos[3]));
    c = _mm_add_ps(_mm_mul_ps(c, u), _mm_set1_ps(1.0f));

    const __m128 odd = FromBits(oddMask);
    const __m128 sine = _mm_or_ps(_mm_and_ps(odd, c), _mm_andnot_ps(odd, s));
    const __m128 cosine = _mm_or_ps(_mm_and_ps(odd, s), _mm_andnot_ps(odd, c));
    _mm_store_ps(sinOut, _mm_xor_ps(sine, _mm_xor_ps(FromBits(sinSign), angleSign)));
    _mm_store_ps(cosOut, _mm_xor_ps(cosine, FromBits(cosSign)));
}

}  // namespace v3id::cpu
