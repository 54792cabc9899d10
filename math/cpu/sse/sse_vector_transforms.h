// The single-vector transforms of the SSE-class forms. The coordinate
// transforms always divide by w through the refined reciprocal (no near-1
// test, no zero test: w = 0 gives infinities or NaN).
#pragma once

#include <xmmintrin.h>

#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "v3id/types.h"

namespace v3id::cpu::sse {

template <class Family>
struct TransformCode {
    template <int dim, Kind kind>
    static __m128 TransformOne(__m128 v, const __m128 rows[4]) {
        return Combine<dim, kind>(Splat<0>(v), Splat<1>(v), Splat<2>(v), Splat<3>(v), rows[0],
                                  rows[1], rows[2], rows[3]);
    }
    // Multiplies every lane by the refined reciprocal of lane 3.
    static __m128 DivideByW(__m128 r) { return _mm_mul_ps(r, RefinedReciprocal(Splat<3>(r))); }

    static Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
        __m128 rows[4];
        LoadRows(m, rows);
        Store4(out, TransformOne<2, Kind::kFull>(LoadVec2(v), rows));
        return out;
    }
    static Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
        __m128 rows[4];
        LoadRows(m, rows);
        StoreVec2(out, TransformOne<2, Kind::kNormal>(LoadVec2(v), rows));
        return out;
    }
    static Vector2* Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m) {
        __m128 rows[4];
        LoadRows(m, rows);
        StoreVec2(out, DivideByW(TransformOne<2, Kind::kFull>(LoadVec2(v), rows)));
        return out;
    }
    static Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        Store4(out, TransformOne<3, Kind::kFull>(LoadVec3(v), rows));
        return out;
    }
    static Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        StoreVec3(out, TransformOne<3, Kind::kNormal>(LoadVec3(v), rows));
        return out;
    }
    static Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        StoreVec3(out, DivideByW(TransformOne<3, Kind::kFull>(LoadVec3(v), rows)));
        return out;
    }
    // A plane transforms as the four-vector of its coefficients: one body for
    // both records, each slot with a function of its own type.
    template <class Four>
    static Four* Transform4(Four* out, const Four* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        Store4(out, TransformOne<4, Kind::kFull>(Load4(v), rows));
        return out;
    }
    static Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
        return Transform4(out, v, m);
    }
    static Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
        return Transform4(out, p, m);
    }
};

}  // namespace v3id::cpu::sse
