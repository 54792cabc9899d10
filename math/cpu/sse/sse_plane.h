// The plane forms of the SSE-class families, and the shadow and reflection
// matrices built from a plane. PlaneNormalize treats a squared normal below
// 2^-46 (or NaN) as zero.
#pragma once

#include <xmmintrin.h>

#include <cmath>

#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "v3id/types.h"

namespace v3id::cpu::sse {

template <class Family>
struct PlaneCode {
    // The plane scaled by the refined 1/|normal|, or all zero when the
    // squared normal is below 2^-46 or NaN.
    static __m128 NormalizePlane(__m128 p) {
        const __m128 s = Dot3(p, p);
        if (!(_mm_cvtss_f32(s) >= kZeroThreshold)) return _mm_setzero_ps();
        return _mm_mul_ps(p, ReciprocalSqrt(s));
    }
    static Plane* PlaneNormalize(Plane* out, const Plane* p) {
        Store4(out, NormalizePlane(Load4(p)));
        return out;
    }

    static __m128 Cross3(__m128 u, __m128 w) {
        const __m128 uYzx = Shuffle<1, 2, 0, 3>(u, u);
        const __m128 uZxy = Shuffle<2, 0, 1, 3>(u, u);
        const __m128 wYzx = Shuffle<1, 2, 0, 3>(w, w);
        const __m128 wZxy = Shuffle<2, 0, 1, 3>(w, w);
        return _mm_sub_ps(_mm_mul_ps(uYzx, wZxy), _mm_mul_ps(uZxy, wYzx));
    }
    // Unit normal of (p2 - p1) x (p3 - p1) by the refined estimate, without a
    // zero test (coincident or collinear points give NaN), then d.
    static Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2,
                                  const Vector3* p3) {
        const __m128 a = LoadVec3(p1);
        const __m128 u = _mm_sub_ps(a, LoadVec3(p2));
        const __m128 w = _mm_sub_ps(a, LoadVec3(p3));
        __m128 n = Cross3(u, w);  // (a, b, c, 0)
        n = _mm_mul_ps(n, ReciprocalSqrt(Dot3(n, n)));
        const float d = -_mm_cvtss_f32(Dot3(n, a));
        const __m128 cd = _mm_unpacklo_ps(_mm_movehl_ps(n, n), _mm_set_ss(d));
        Store4(out, _mm_movelh_ps(n, cd));
        return out;
    }

    // Null when the denominator is 0 or NaN, and also when t is not finite
    // (a denominator so small that the line meets the plane beyond the float
    // range): no intersection is then reported as a result.
    static Vector3* PlaneIntersectLine(Vector3* out, const Plane* plane, const Vector3* lineStart,
                                       const Vector3* lineEnd) {
        const __m128 p = Load4(plane);
        const __m128 a = LoadVec3(lineStart);
        const __m128 b = LoadVec3(lineEnd);
        const float d1 = _mm_cvtss_f32(Dot3(p, a));
        const float d2 = _mm_cvtss_f32(Dot3(p, b));
        const float den = d1 - d2;
        if (den == 0.0f || std::isnan(den)) return nullptr;
        const float numerator = d1 + plane->d;
        float t = numerator * RefinedReciprocal(den);
        if (!std::isfinite(t)) {
            t = numerator / den;  // the estimate overflows for tiny denominators
            if (!std::isfinite(t)) return nullptr;
        }
        StoreVec3(out, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t)), a));
        return out;
    }

    // The shadow matrix: dot*I - P^T L with P the plane, normalised by the
    // refined estimate only when its squared normal is not 0.
    static Matrix* MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane) {
        __m128 p = Load4(plane);
        const __m128 s = Dot3(p, p);
        if (_mm_cvtss_f32(s) != 0.0f) p = _mm_mul_ps(p, ReciprocalSqrt(s));
        const __m128 l = Load4(light);
        const __m128 dot = Dot4(p, l);
        const __m128 identity[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0),
                                    _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)};
        const __m128 pSplat[4] = {Splat<0>(p), Splat<1>(p), Splat<2>(p), Splat<3>(p)};
        V3ID_UNROLL for (int i = 0; i < 4; ++i)
            Store4(out->m[i], _mm_sub_ps(_mm_mul_ps(dot, identity[i]), _mm_mul_ps(pSplat[i], l)));
        return out;
    }
    // The reflection I - 2 N^T (a, b, c, 0), N the normalised plane.
    static Matrix* MatrixReflect(Matrix* out, const Plane* plane) {
        const __m128 p = NormalizePlane(Load4(plane));
        const __m128 normal =
            _mm_movelh_ps(p, _mm_unpacklo_ps(_mm_movehl_ps(p, p), _mm_setzero_ps()));
        const __m128 minusTwo = _mm_set1_ps(-2.0f);
        const __m128 identity[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0),
                                    _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)};
        const __m128 scaled = _mm_mul_ps(p, minusTwo);
        const __m128 pSplat[4] = {Splat<0>(scaled), Splat<1>(scaled), Splat<2>(scaled),
                                  Splat<3>(scaled)};
        V3ID_UNROLL for (int i = 0; i < 4; ++i)
            Store4(out->m[i], _mm_add_ps(identity[i], _mm_mul_ps(pSplat[i], normal)));
        return out;
    }
};

}  // namespace v3id::cpu::sse
