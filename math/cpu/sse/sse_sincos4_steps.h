// The steps SinCos4Sse and SinCos4Sse2 share: range reduction, the two
// polynomials and the final select-and-sign. Only the quadrant arithmetic
// differs (lane by lane in SSE, packed integers in SSE2).
//
// The steps take and give registers, so a form that calls the kernel inline
// keeps its angles and results out of memory; the pointer entries SinCos4Sse
// and SinCos4Sse2 are these steps with a load and two stores around them.
//
// Internal linkage on purpose: the two files are built with different
// instruction-set flags, and an inline function with external linkage could
// be merged by the linker into the SSE2 build's copy.
#pragma once

#include <xmmintrin.h>

#include "math/cpu/sse/sse_sincos4.h"

namespace v3id::cpu::sse {
namespace {

__m128 Load(const Row& row) { return _mm_load_ps(row.lane); }

struct Reduced {
    __m128 g;          // a*2/pi + 2^23: its low 23 bits are the quadrant count k
    __m128 r;          // the angle's magnitude less k*pi/2, in [-pi/4, pi/4]
    __m128 angleSign;  // the sign bit of each angle
};

// The quadrant of each lane, as masks for Finish.
struct Quadrants {
    __m128 odd;      // all ones where k is odd
    __m128 sinSign;  // the sign bit where the sine of the quadrant is negative
    __m128 cosSign;  // the sign bit where its cosine is negative
};

struct SinCos {
    __m128 sine, cosine;
};

Reduced Reduce(__m128 x, const Constants& k) {
    const __m128 signBit = Load(k.signBit);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 g = _mm_add_ps(_mm_mul_ps(a, Load(k.twoOverPi)), Load(k.shifter));
    const __m128 kf = _mm_sub_ps(g, Load(k.shifter));
    __m128 r = a;
#pragma GCC unroll 4
    for (const Row& part : k.piOver2Parts) r = _mm_sub_ps(r, _mm_mul_ps(kf, Load(part)));
    return {g, r, _mm_and_ps(signBit, x)};
}

// sin r and cos r, each picked for the quadrant and given its sign.
SinCos Finish(const Reduced& reduced, const Quadrants& q, const Constants& k) {
    const __m128 r = reduced.r;
    const __m128 u = _mm_mul_ps(r, r);
    __m128 s = _mm_add_ps(_mm_mul_ps(Load(k.sin[0]), u), Load(k.sin[1]));
    s = _mm_add_ps(_mm_mul_ps(s, u), Load(k.sin[2]));
    s = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, u), Load(k.one)), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(Load(k.cos[0]), u), Load(k.cos[1]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Load(k.cos[2]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Load(k.cos[3]));
    c = _mm_add_ps(_mm_mul_ps(c, u), Load(k.one));

    const __m128 sine = _mm_or_ps(_mm_and_ps(q.odd, c), _mm_andnot_ps(q.odd, s));
    const __m128 cosine = _mm_or_ps(_mm_and_ps(q.odd, s), _mm_andnot_ps(q.odd, c));
    return {_mm_xor_ps(sine, _mm_xor_ps(q.sinSign, reduced.angleSign)),
            _mm_xor_ps(cosine, q.cosSign)};
}

}  // namespace
}  // namespace v3id::cpu::sse
