// The matrix forms of the SSE-class families, and the four-dimensional cross
// product, whose cofactors the determinant shares.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "math/runtime/dispatch.h"
#include "v3id/types.h"

namespace v3id::cpu::sse {

template <class Family>
struct MatrixCode {
    // All of b in registers, each row of a broadcast element by element; every
    // store after every load, so out may be a, b or both.
    static void Product(const Matrix* a, const Matrix* b, __m128 rows[4]) {
        __m128 bRows[4], aRows[4];
        LoadRows(b, bRows);
        LoadRows(a, aRows);
        V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] =
            Combine<4, Kind::kFull>(Splat<0>(aRows[i]), Splat<1>(aRows[i]), Splat<2>(aRows[i]),
                                    Splat<3>(aRows[i]), bRows[0], bRows[1], bRows[2], bRows[3]);
    }
    static Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
        __m128 rows[4];
        Product(a, b, rows);
        V3ID_UNROLL for (int i = 0; i < 4; ++i) Store4(out->m[i], rows[i]);
        return out;
    }
    static Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
        __m128 rows[4];
        Product(a, b, rows);
        _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
        V3ID_UNROLL for (int i = 0; i < 4; ++i) Store4(out->m[i], rows[i]);
        return out;
    }

    // The six 2x2 minors of two rows v, w, arranged for Cross below:
    // m1 = (f, f, e, d), m2 = (e, c, c, b), m3 = (d, b, a, a) with
    // a = vx*wy - vy*wx, b = vx*wz - vz*wx, c = vx*ww - vw*wx,
    // d = vy*wz - vz*wy, e = vy*ww - vw*wy, f = vz*ww - vw*wz.
    struct Minors {
        __m128 m1, m2, m3;
    };
    static Minors MinorsOf(__m128 v, __m128 w) {
        const __m128 vYxxx = Shuffle<1, 0, 0, 0>(v, v);
        const __m128 vZzyy = Shuffle<2, 2, 1, 1>(v, v);
        const __m128 vWwwz = Shuffle<3, 3, 3, 2>(v, v);
        const __m128 wYxxx = Shuffle<1, 0, 0, 0>(w, w);
        const __m128 wZzyy = Shuffle<2, 2, 1, 1>(w, w);
        const __m128 wWwwz = Shuffle<3, 3, 3, 2>(w, w);
        return {_mm_sub_ps(_mm_mul_ps(vZzyy, wWwwz), _mm_mul_ps(vWwwz, wZzyy)),
                _mm_sub_ps(_mm_mul_ps(vYxxx, wWwwz), _mm_mul_ps(vWwwz, wYxxx)),
                _mm_sub_ps(_mm_mul_ps(vYxxx, wZzyy), _mm_mul_ps(vZzyy, wYxxx))};
    }
    // The four-dimensional cross product of u with the two rows behind
    // `minors`: the cofactors of the first row of the matrix [e; u; v; w].
    static __m128 Cross(__m128 u, const Minors& minors) {
        const __m128 t1 = _mm_mul_ps(Shuffle<1, 0, 0, 0>(u, u), minors.m1);
        const __m128 t2 = _mm_mul_ps(Shuffle<2, 2, 1, 1>(u, u), minors.m2);
        const __m128 t3 = _mm_mul_ps(Shuffle<3, 3, 3, 2>(u, u), minors.m3);
        return _mm_xor_ps(_mm_add_ps(_mm_sub_ps(t1, t2), t3), SignMask(false, true, false, true));
    }

    static Vector4* Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w) {
        Store4(out, Cross(Load4(u), MinorsOf(Load4(v), Load4(w))));
        return out;
    }

    static float MatrixDeterminant(const Matrix* m) {
        __m128 r[4];
        LoadRowsAlignmentTested(m, r);
        return _mm_cvtss_f32(Dot4(r[0], Cross(r[1], MinorsOf(r[2], r[3]))));
    }

    // Adjugate over the determinant, worked on the columns a, b, c, d of m.
    // The cofactors of column x, one row per lane, are row x of the adjugate,
    // so nothing is transposed at the end. Lane j expands its 3x3 cofactor
    // along row j^1 (j xor 1), so it needs the 2x2 minors of the other
    // columns over rows j^2 and j^3 only. With x' = (x1, x0, x3, x2) and, for
    // a pair of columns x, y,
    //   t = (x2, x3, x0, x1) * (y3, y2, y1, y0),   M_xy = t - (t1, t0, t3, t2),
    // lane j of M_xy is that minor, and none of the four expansions carries a
    // sign of its own, so the cofactors of column a are
    //   b'*M_cd - c'*M_bd + d'*M_bc
    // and likewise for b, c and d: six minors, each used twice.
    //
    // One test keeps the common case here: the refined estimate of 1/det is
    // a normal float exactly when the determinant is one and its reciprocal
    // too (the estimate takes a denormal for 0, and is 0 above 2^126). Any
    // other matrix (a zero, denormal, NaN or overflowing determinant, or a
    // reciprocal that is denormal or 0) goes to the portable form, which
    // works in double precision: it gives the true inverse where one fits in
    // floats, null otherwise, and stores its own determinant.
    static Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
        const __m128 r0 = _mm_loadu_ps(m->m[0]), r1 = _mm_loadu_ps(m->m[1]);
        const __m128 r2 = _mm_loadu_ps(m->m[2]), r3 = _mm_loadu_ps(m->m[3]);
        const __m128 ab01 = _mm_unpacklo_ps(r0, r1);  // a0 a1 b0 b1
        const __m128 cd01 = _mm_unpackhi_ps(r0, r1);  // c0 c1 d0 d1
        const __m128 ab23 = _mm_unpacklo_ps(r2, r3);  // a2 a3 b2 b3
        const __m128 cd23 = _mm_unpackhi_ps(r2, r3);  // c2 c3 d2 d3

        const __m128 aSwap = Shuffle<1, 0, 1, 0>(ab01, ab23);
        const __m128 bSwap = Shuffle<3, 2, 3, 2>(ab01, ab23);
        const __m128 cSwap = Shuffle<1, 0, 1, 0>(cd01, cd23);
        const __m128 dSwap = Shuffle<3, 2, 3, 2>(cd01, cd23);
        const __m128 aHalves = Shuffle<0, 1, 0, 1>(ab23, ab01);
        const __m128 bHalves = Shuffle<2, 3, 2, 3>(ab23, ab01);
        const __m128 cHalves = Shuffle<0, 1, 0, 1>(cd23, cd01);
        const __m128 bReversed = Shuffle<3, 2, 3, 2>(ab23, ab01);
        const __m128 cReversed = Shuffle<1, 0, 1, 0>(cd23, cd01);
        const __m128 dReversed = Shuffle<3, 2, 3, 2>(cd23, cd01);

        const auto minor = [](__m128 xHalves, __m128 yReversed) {
            const __m128 t = _mm_mul_ps(xHalves, yReversed);
            return _mm_sub_ps(t, Shuffle<1, 0, 3, 2>(t, t));
        };
        const __m128 mAB = minor(aHalves, bReversed), mAC = minor(aHalves, cReversed);
        const __m128 mAD = minor(aHalves, dReversed), mBC = minor(bHalves, cReversed);
        const __m128 mBD = minor(bHalves, dReversed), mCD = minor(cHalves, dReversed);

        const __m128 ka = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(bSwap, mCD), _mm_mul_ps(cSwap, mBD)),
                                     _mm_mul_ps(dSwap, mBC));
        const __m128 kb = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(cSwap, mAD), _mm_mul_ps(aSwap, mCD)),
                                     _mm_mul_ps(dSwap, mAC));
        const __m128 kc = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(aSwap, mBD), _mm_mul_ps(bSwap, mAD)),
                                     _mm_mul_ps(dSwap, mAB));
        const __m128 kd = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(bSwap, mAC), _mm_mul_ps(aSwap, mBC)),
                                     _mm_mul_ps(cSwap, mAB));

        // det = a . (cofactors of a), the first-column expansion, in every lane.
        __m128 det = _mm_mul_ps(_mm_movelh_ps(ab01, ab23), ka);
        det = _mm_add_ps(det, Shuffle<2, 3, 0, 1>(det, det));
        det = _mm_add_ps(det, Shuffle<1, 0, 3, 2>(det, det));

        const __m128 inv = RefinedReciprocalFactored(det);
        const float estimate = std::fabs(_mm_cvtss_f32(inv));
        if (!(estimate >= std::numeric_limits<float>::min() &&
              estimate <= std::numeric_limits<float>::max())) [[unlikely]]
            return portable::MatrixInverse(out, determinant, m);
        if (determinant != nullptr) _mm_store_ss(determinant, det);
        Store4(out->m[0], _mm_mul_ps(ka, inv));
        Store4(out->m[1], _mm_mul_ps(kb, inv));
        Store4(out->m[2], _mm_mul_ps(kc, inv));
        Store4(out->m[3], _mm_mul_ps(kd, inv));
        return out;
    }
};

}  // namespace v3id::cpu::sse
