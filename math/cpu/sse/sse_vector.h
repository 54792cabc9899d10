// Vector normalisation and interpolation of the SSE-class families.
// Vec3Normalize treats a squared length below 2^-46 (or NaN) as zero and never
// copies a near-unit input; Vec4Normalize has no zero test at all (a zero
// input gives NaN components).
#pragma once

#include <xmmintrin.h>

#include "math/cpu/sse/sse_lanes.h"
#include "v3id/types.h"

namespace v3id::cpu::sse {

template <class Family>
struct VectorCode {
    // Any of the three vector records, by size.
    template <class Record>
    static __m128 LoadRecord(const Record* r) {
        if constexpr (sizeof(Record) == 8)
            return LoadPair(reinterpret_cast<const float*>(r));
        else if constexpr (sizeof(Record) == 12)
            return LoadVec3(reinterpret_cast<const Vector3*>(r));
        else
            return Load4(r);
    }
    template <class Record>
    static void StoreRecord(Record* r, __m128 v) {
        if constexpr (sizeof(Record) == 8)
            StoreVec2(reinterpret_cast<Vector2*>(r), v);
        else if constexpr (sizeof(Record) == 12)
            StoreVec3(reinterpret_cast<Vector3*>(r), v);
        else
            Store4(r, v);
    }

    static Vector3* Vec3Normalize(Vector3* out, const Vector3* v) {
        const __m128 in = LoadVec3(v);
        const __m128 s = Dot3(in, in);
        const float length2 = _mm_cvtss_f32(s);
        if (!(length2 >= kZeroThreshold)) {
            StoreVec3(out, _mm_setzero_ps());
            return out;
        }
        StoreVec3(out, _mm_mul_ps(in, ReciprocalSqrt(s)));
        return out;
    }
    static Vector4* Vec4Normalize(Vector4* out, const Vector4* v) {
        Store4(out, Normalize4(Load4(v)));
        return out;
    }

    // Weights (s^3, s^2, s, 1) times a basis, then the weighted sum of the
    // four records, each component on its own lane.
    static __m128 Weights(float s, const float basis[4][4]) {
        const float s2 = s * s;
        const float s3 = s2 * s;
        return _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s3), _mm_loadu_ps(basis[0])),
                       _mm_mul_ps(_mm_set1_ps(s2), _mm_loadu_ps(basis[1]))),
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s), _mm_loadu_ps(basis[2])), _mm_loadu_ps(basis[3])));
    }
    static __m128 WeightedSum(__m128 w, __m128 a, __m128 b, __m128 c, __m128 d) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat<0>(w), a), _mm_mul_ps(Splat<1>(w), b)),
                          _mm_add_ps(_mm_mul_ps(Splat<2>(w), c), _mm_mul_ps(Splat<3>(w), d)));
    }
    static constexpr float kHermite[4][4] = {
        {2, 1, -2, 1}, {-3, -2, 3, -1}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    static constexpr float kCatmullRom[4][4] = {
        {-0.5f, 1.5f, -1.5f, 0.5f}, {1, -2.5f, 2, -0.5f}, {-0.5f, 0, 0.5f, 0}, {0, 1, 0, 0}};

    template <class V>
    static V* Hermite(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
        StoreRecord(out, WeightedSum(Weights(s, kHermite), LoadRecord(p1), LoadRecord(t1),
                                     LoadRecord(p2), LoadRecord(t2)));
        return out;
    }
    template <class V>
    static V* CatmullRom(V* out, const V* p0, const V* p1, const V* p2, const V* p3, float s) {
        StoreRecord(out, WeightedSum(Weights(s, kCatmullRom), LoadRecord(p0), LoadRecord(p1),
                                     LoadRecord(p2), LoadRecord(p3)));
        return out;
    }
    // p1 + ((p2 - p1)*f + (p3 - p1)*g)
    template <class V>
    static V* BaryCentric(V* out, const V* p1, const V* p2, const V* p3, float f, float g) {
        const __m128 a = LoadRecord(p1);
        const __m128 ab = _mm_mul_ps(_mm_sub_ps(LoadRecord(p2), a), _mm_set1_ps(f));
        const __m128 ac = _mm_mul_ps(_mm_sub_ps(LoadRecord(p3), a), _mm_set1_ps(g));
        StoreRecord(out, _mm_add_ps(a, _mm_add_ps(ab, ac)));
        return out;
    }
};

}  // namespace v3id::cpu::sse
