// The refined reciprocal of the SSE-class forms: the RCPPS/RCPSS estimate
// (12 bits) and one Newton-Raphson step, good to a few units in the last
// place.
//
// The step is written two ways, and both are kept on purpose. Expanded,
// q' = (q + q) - x*q*q, it serves the transforms' divide by w, the plane
// intersection and the quaternion inverse (the AVX forms repeat it on eight
// lanes so that they match these bit for bit). Factored, q' = q * (2 - x*q),
// it serves the matrix inverse (and the AMD SSE batched transforms). The two
// round differently, so moving a form from one spelling to the other would
// change its results in the last place; each form keeps the one its results
// are fixed by.
//
// Internal linkage: every family's files are built with their own
// instruction set, and each must get its own copy, never one shared through
// the linker.
#pragma once

#include <xmmintrin.h>

namespace v3id::cpu::sse {

// 1/x in every lane, expanded step.
static inline __m128 RefinedReciprocal(__m128 x) {
    const __m128 q = _mm_rcp_ps(x);
    return _mm_sub_ps(_mm_add_ps(q, q), _mm_mul_ps(_mm_mul_ps(x, q), q));
}

// 1/x for one float, expanded step.
static inline float RefinedReciprocal(float x) {
    const __m128 v = _mm_set_ss(x);
    const __m128 q = _mm_rcp_ss(v);
    return _mm_cvtss_f32(_mm_sub_ss(_mm_add_ss(q, q), _mm_mul_ss(_mm_mul_ss(v, q), q)));
}

// 1/x in every lane, factored step.
static inline __m128 RefinedReciprocalFactored(__m128 x) {
    const __m128 q = _mm_rcp_ps(x);
    return _mm_mul_ps(q, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, q)));
}

}  // namespace v3id::cpu::sse
