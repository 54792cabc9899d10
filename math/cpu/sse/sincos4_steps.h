// The steps SinCos4Sse and SinCos4Sse2 share: range reduction, the two
// polynomials and the final select-and-sign. Only the quadrant arithmetic
// differs (lane by lane in SSE, packed integers in SSE2).
//
// Internal linkage on purpose: the two files are built with different
// instruction-set flags, and an inline function with external linkage could
// be merged by the linker into the SSE2 build's copy.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

#include "math/cpu/sse/sincos4_sse.h"

namespace v3id::cpu::sincos4 {
namespace {

__m128 Constant(uint32_t bits) { return _mm_set1_ps(std::bit_cast<float>(bits)); }

struct Reduced {
    __m128 g;          // a*2/pi + 2^23: its low 23 bits are the quadrant count k
    __m128 r;          // the angle's magnitude less k*pi/2, in [-pi/4, pi/4]
    __m128 angleSign;  // the sign bit of each angle
};

Reduced Reduce(const float* angles) {
    const __m128 x = _mm_load_ps(angles);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 shifter = Constant(kShifter);
    const __m128 g = _mm_add_ps(_mm_mul_ps(a, Constant(kTwoOverPi)), shifter);
    const __m128 kf = _mm_sub_ps(g, shifter);
    __m128 r = a;
    for (uint32_t part : kPiOver2Parts) r = _mm_sub_ps(r, _mm_mul_ps(kf, Constant(part)));
    return {g, r, _mm_and_ps(signBit, x)};
}

// sin r and cos r, each picked for the quadrant (`odd`: all ones where k is
// odd) and given its sign, then stored.
void Finish(const Reduced& reduced, __m128 odd, __m128 sinSign, __m128 cosSign, float* sinOut,
            float* cosOut) {
    const __m128 r = reduced.r;
    const __m128 u = _mm_mul_ps(r, r);
    __m128 s = _mm_add_ps(_mm_mul_ps(Constant(kSin[0]), u), Constant(kSin[1]));
    s = _mm_add_ps(_mm_mul_ps(s, u), Constant(kSin[2]));
    s = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, u), _mm_set1_ps(1.0f)), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(Constant(kCos[0]), u), Constant(kCos[1]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Constant(kCos[2]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Constant(kCos[3]));
    c = _mm_add_ps(_mm_mul_ps(c, u), _mm_set1_ps(1.0f));

    const __m128 sine = _mm_or_ps(_mm_and_ps(odd, c), _mm_andnot_ps(odd, s));
    const __m128 cosine = _mm_or_ps(_mm_and_ps(odd, s), _mm_andnot_ps(odd, c));
    _mm_store_ps(sinOut, _mm_xor_ps(sine, _mm_xor_ps(sinSign, reduced.angleSign)));
    _mm_store_ps(cosOut, _mm_xor_ps(cosine, cosSign));
}

}  // namespace
}  // namespace v3id::cpu::sincos4
