// SinCos4Sse2 on registers, for the SSE2 forms to call inline: the quadrant
// bits with packed integers, so nothing passes through memory.
#pragma once

#include <emmintrin.h>

#include "math/cpu/sse/sse_sincos4_steps.h"
#include "math/cpu/sse2/sse2_sincos4.h"

namespace v3id::cpu::sse2 {
namespace {

sse::SinCos SinCos4Sse2Lanes(__m128 angles) {
    const sse::Constants& constants = kSinCos4Constants;
    const sse::Reduced reduced = sse::Reduce(angles, constants);
    const __m128i k = _mm_and_si128(_mm_castps_si128(reduced.g), _mm_set1_epi32(0x7FFFFF));
    const __m128i two = _mm_set1_epi32(2);
    const __m128i oddBit = _mm_and_si128(k, _mm_set1_epi32(1));
    const __m128i sinSign = _mm_slli_epi32(_mm_and_si128(_mm_sub_epi32(k, oddBit), two), 30);
    const __m128i cosSign = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(k, oddBit), two), 30);
    const __m128 odd = _mm_castsi128_ps(_mm_sub_epi32(_mm_setzero_si128(), oddBit));
    return sse::Finish(reduced, {odd, _mm_castsi128_ps(sinSign), _mm_castsi128_ps(cosSign)},
                       constants);
}

}  // namespace
}  // namespace v3id::cpu::sse2
