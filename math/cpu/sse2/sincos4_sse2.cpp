/*
 * Wraps the register kernel for memory operands: four angles in, four sines and cosines out, each
 * array 16-byte aligned.
 */
#include "math/cpu/sse2/sincos4_sse2.h"

#include <emmintrin.h>

#include "math/cpu/sse2/sincos4_sse2_lanes.h"

namespace v3id::cpu {

void SinCos4Sse2(const float* angles, float* sinOut, float* cosOut) {
    const sincos4::SinCos result = sincos4::SinCos4Sse2Lanes(_mm_load_ps(angles));
    _mm_store_ps(sinOut, result.sine);
    _mm_store_ps(cosOut, result.cosine);
}

}  // namespace v3id::cpu
