/*
 * Loads four aligned angles, evaluates the SSE2 register kernel, and stores the sines and cosines
 * to aligned arrays.
 */
#include "math/cpu/sse2/sse2_sincos4.h"

#include <emmintrin.h>

#include "math/cpu/sse2/sse2_sincos4_lanes.h"

namespace v3id::cpu::sse2 {

void SinCos4Sse2(const float* angles, float* sinOut, float* cosOut) {
    const sse::SinCos result = SinCos4Sse2Lanes(_mm_load_ps(angles));
    _mm_store_ps(sinOut, result.sine);
    _mm_store_ps(cosOut, result.cosine);
}

}  // namespace v3id::cpu::sse2
