// The SSE-class code, written once for the SSE and SSE2 families and the
// AVX forms that match them, one header per subsystem: single transforms
// (sse_vector_transforms.h), array transforms (sse_array_transforms.h),
// matrices (sse_matrix.h), vectors (sse_vector.h), quaternions
// (sse_quaternion.h) and planes (sse_plane.h). Each holds one class template
// over a family's traits (its batching threshold and its sine/cosine
// kernel). Every family instantiates them with its own traits, so the SSE
// and SSE2 builds are distinct sets of functions, each compiled with its own
// instruction set; the family's forms call them.
//
// This header holds the register helpers they share: record loads and
// stores, shuffles, the refined square-root estimate, dot products and the
// row combination every transform is built on. Internal linkage: every
// family's files are built with their own instruction set, and each must get
// its own copy, never one shared through the linker.
//
// No caller record needs any alignment. Where a helper looks at the
// alignment of a matrix it only picks the load instruction; both paths give
// identical bits.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

#include "math/cpu/sse/sse_reciprocal.h"
#include "v3id/types.h"

// The fixed loops of four (rows, lanes, records) are unrolled: at -O2 GCC
// keeps them rolled, and the __m128 arrays they fill then live in memory, a
// store and a reload on every step of a form that should stay in registers.
#define V3ID_UNROLL _Pragma("GCC unroll 4")

namespace v3id::cpu::sse {

// _mm_shuffle_ps with its selector written in lane order: Shuffle<a, b, c, d>
// (x, y) puts lane a of x in lane 0, b in lane 1, and lanes c and d of y in
// lanes 2 and 3. The lanes are template arguments so that the selector is an
// immediate in every build: without optimisation GCC folds a constant
// variable into the instruction, but not a call of a constexpr function nor
// a function parameter.
template <int a, int b, int c, int d>
static inline __m128 Shuffle(__m128 x, __m128 y) {
    static_assert(0 <= a && a < 4 && 0 <= b && b < 4 && 0 <= c && c < 4 && 0 <= d && d < 4);
    constexpr int kSelector = a | (b << 2) | (c << 4) | (d << 6);
    return _mm_shuffle_ps(x, y, kSelector);
}

// The constants each family reads (each build has its own copies).
constexpr float kThree = 3.0f;
constexpr float kHalf = 0.5f;
constexpr float kZeroThreshold = std::bit_cast<float>(0x28800000u);  // 2^-46

// Record loads and stores: no alignment, nothing outside the record.
static inline __m128 LoadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}
static inline __m128 LoadVec2(const Vector2* v) { return LoadPair(&v->x); }
static inline __m128 LoadVec3(const Vector3* v) {
    return _mm_movelh_ps(LoadPair(&v->x), _mm_load_ss(&v->z));
}
static inline __m128 Load4(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }

static inline void StoreVec2(Vector2* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
}
static inline void StoreVec3(Vector3* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
    _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}
static inline void Store4(void* p, __m128 v) { _mm_storeu_ps(static_cast<float*>(p), v); }

// Matrix rows. The aligned path and the two-halves path load the same
// sixteen floats; only the instructions differ.
static inline void LoadRowsAlignmentTested(const Matrix* m, __m128 rows[4]) {
    const float* p = &m->m[0][0];
    if ((reinterpret_cast<uintptr_t>(p) & 15) == 0) {
        V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] = _mm_load_ps(p + 4 * i);
    } else {
        V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] =
            _mm_loadh_pi(LoadPair(p + 4 * i), reinterpret_cast<const __m64*>(p + 4 * i + 2));
    }
}
static inline void LoadRows(const Matrix* m, __m128 rows[4]) {
    V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] = _mm_loadu_ps(m->m[i]);
}

template <int lane>
static inline __m128 Splat(__m128 v) {
    return Shuffle<lane, lane, lane, lane>(v, v);
}
static inline __m128 SignMask(bool x, bool y, bool z, bool w) {
    return _mm_setr_ps(x ? -0.0f : 0.0f, y ? -0.0f : 0.0f, z ? -0.0f : 0.0f, w ? -0.0f : 0.0f);
}

// (1/x is RefinedReciprocal, in sse_reciprocal.h.)
// 1/sqrt(s): RSQRTSS, then q' = (3 - s*q*q) * (0.5*q).
static inline __m128 ReciprocalSqrt(__m128 s) {
    const __m128 q = _mm_rsqrt_ss(s);
    const __m128 refined =
        _mm_mul_ss(_mm_sub_ss(_mm_set_ss(kThree), _mm_mul_ss(_mm_mul_ss(s, q), q)),
                   _mm_mul_ss(_mm_set_ss(kHalf), q));
    return Splat<0>(refined);
}

// (x*x + y*y) + (z*z + w*w) in every lane.
static inline __m128 Dot4(__m128 a, __m128 b) {
    __m128 t = _mm_mul_ps(a, b);
    t = _mm_add_ps(t, Shuffle<1, 0, 3, 2>(t, t));
    return _mm_add_ps(t, Shuffle<2, 3, 0, 1>(t, t));
}
// (x*x + y*y) + z*z in lane 0.
static inline __m128 Dot3(__m128 a, __m128 b) {
    const __m128 t = _mm_mul_ps(a, b);
    return _mm_add_ss(_mm_add_ss(t, Shuffle<1, 1, 1, 1>(t, t)), _mm_movehl_ps(t, t));
}

// One output vector from the input lanes x, y, z, w and the matrix rows
// (single forms: broadcast components and rows; batched array forms:
// four elements' components and one splatted column). The same
// association in both, so a batched element equals its single result.
enum class Kind { kFull, kNormal };
template <int dim, Kind kind>
static inline __m128 Combine(__m128 x, __m128 y, __m128 z, __m128 w, __m128 r0, __m128 r1,
                             __m128 r2, __m128 r3) {
    const __m128 xy = _mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1));
    if constexpr (dim == 2) {
        return kind == Kind::kNormal ? xy : _mm_add_ps(xy, r3);
    } else if constexpr (dim == 3) {
        if constexpr (kind == Kind::kNormal)
            return _mm_add_ps(xy, _mm_mul_ps(z, r2));
        else
            return _mm_add_ps(xy, _mm_add_ps(_mm_mul_ps(z, r2), r3));
    } else {
        return _mm_add_ps(xy, _mm_add_ps(_mm_mul_ps(z, r2), _mm_mul_ps(w, r3)));
    }
}

// v times the refined 1/|v| over all four lanes; no zero test.
static inline __m128 Normalize4(__m128 v) { return _mm_mul_ps(v, ReciprocalSqrt(Dot4(v, v))); }

}  // namespace v3id::cpu::sse
