// The 3DNow! matrix forms: products, transpose, determinant, the shared
// inverse, the elementary builders, the rotations and the projections.
#pragma once

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"
#include "math/cpu/amd3dnow/amd3dnow_quaternion.h"
#include "math/cpu/amd3dnow/amd3dnow_trig.h"
#include "math/cpu/amd3dnow/amd3dnow_vector.h"
#include "math/runtime/dispatch.h"

namespace v3id::cpu::amd3dnow {

// The 2x2 minor p.lo * q.hi - p.hi * q.lo of two row halves, in both lanes.
template <class Isa>
inline typename Isa::M64 Minor2(typename Isa::M64 p, typename Isa::M64 q) {
    return HorizontalSum<Isa>(NegateHigh<Isa>(Isa::pfmul(p, SwapLanes<Isa>(q))));
}
template <class Isa>
inline typename Isa::M64 LaneOf(typename Isa::M64 v, bool high) {
    return high ? SplatHigh<Isa>(v) : SplatLow<Isa>(v);
}

// The shared matrix product a * b into `out` (which may be a or b): each
// output row is (a[i][0]*b0 + a[i][1]*b1) + (a[i][2]*b2 + a[i][3]*b3).
template <class Isa>
inline void Multiply(Matrix* out, const Matrix* a, const Matrix* b) {
    using M64 = typename Isa::M64;
    M64 result[4][2];
    for (int i = 0; i < 4; ++i) {
        const M64 a01 = RowHalf<Isa>(a, i, 0), a23 = RowHalf<Isa>(a, i, 1);
        const M64 x = SplatLow<Isa>(a01), y = SplatHigh<Isa>(a01), z = SplatLow<Isa>(a23),
                  w = SplatHigh<Isa>(a23);
        for (int h = 0; h < 2; ++h) result[i][h] = Combine4<Isa>(b, h, x, y, z, w);
    }
    for (int i = 0; i < 4; ++i)
        for (int h = 0; h < 2; ++h) Isa::Store2(&out->m[i][2 * h], result[i][h]);
}

// The lane steps of the shared inverse, by base 3DNow! instructions.
template <class Isa>
struct BaseLaneOps {
    using M64 = typename Isa::M64;
    static M64 Swap(M64 v) { return SwapLanes<Isa>(v); }
    static M64 Minor(M64 p, M64 q) { return Minor2<Isa>(p, q); }
};

// The shared inverse, with the lane steps Ops: determinant (expansion along
// the first column), full-precision reciprocal, transposed cofactors. Only a
// determinant that is a normal float below 2^126, so that its reciprocal is a
// normal float too, stays here; the unit would take a denormal for 0 and
// saturate anything beyond its range to a huge finite value. Every other
// matrix (a zero, denormal, NaN or overflowing determinant, or one whose
// reciprocal is denormal) goes to the portable form, which works in double
// precision: the true inverse where one fits in floats, null otherwise, and
// its own determinant. The test looks at the exponent bits only, so no
// floating-point instruction of the processor's other unit runs among the
// 3DNow! ones.
template <class Isa, typename Ops>
inline Matrix* InverseWith(Matrix* out, float* determinant, const Matrix* m) {
    using M64 = typename Isa::M64;
    M64 lo[4], hi[4];  // columns (0, 1) and (2, 3) of each row
    for (int r = 0; r < 4; ++r) {
        lo[r] = RowHalf<Isa>(m, r, 0);
        hi[r] = RowHalf<Isa>(m, r, 1);
    }
    M64 cofactor[4][2];  // [row i] (C[i][0], C[i][1]) and (C[i][2], C[i][3])
    for (int i = 0; i < 4; ++i) {
        int rows[3], k = 0;
        for (int r = 0; r < 4; ++r)
            if (r != i) rows[k++] = r;
        const int a = rows[0], b = rows[1], c = rows[2];
        const M64 sign = (i & 1) ? Isa::MakeBits(0x80000000u, 0u) : Isa::MakeBits(0u, 0x80000000u);
        // Columns 0 and 1, each 3x3 determinant expanded along the column of
        // the pair that it keeps, times the minors of columns 2 and 3.
        const M64 c01 =
            Isa::pfadd(Isa::pfsub(Isa::pfmul(Ops::Swap(lo[a]), Ops::Minor(hi[b], hi[c])),
                                  Isa::pfmul(Ops::Swap(lo[b]), Ops::Minor(hi[a], hi[c]))),
                       Isa::pfmul(Ops::Swap(lo[c]), Ops::Minor(hi[a], hi[b])));
        const M64 c23 =
            Isa::pfadd(Isa::pfsub(Isa::pfmul(Ops::Swap(hi[a]), Ops::Minor(lo[b], lo[c])),
                                  Isa::pfmul(Ops::Swap(hi[b]), Ops::Minor(lo[a], lo[c]))),
                       Isa::pfmul(Ops::Swap(hi[c]), Ops::Minor(lo[a], lo[b])));
        cofactor[i][0] = Isa::pxor(c01, sign);
        cofactor[i][1] = Isa::pxor(c23, sign);
    }
    const M64 det = Isa::pfadd(
        Isa::pfadd(Isa::pfmul(lo[0], cofactor[0][0]), Isa::pfmul(lo[1], cofactor[1][0])),
        Isa::pfadd(Isa::pfmul(lo[2], cofactor[2][0]), Isa::pfmul(lo[3], cofactor[3][0])));
    const uint32_t exponent = (Isa::LowBits(det) >> 23) & 0xFFu;
    if (exponent == 0 || exponent > 252) [[unlikely]] {
        Isa::femms();
        return portable::MatrixInverse(out, determinant, m);
    }
    if (determinant != nullptr) *determinant = Isa::LowFloat(det);
    const M64 inv = ReciprocalLow<Isa>(det);
    // out[i][j] = inv * C[j][i].
    M64 result[4][2];
    for (int i = 0; i < 4; ++i) {
        const int h = i / 2;
        const bool high = (i & 1) != 0;
        result[i][0] = Isa::pfmul(
            Isa::punpckldq(LaneOf<Isa>(cofactor[0][h], high), LaneOf<Isa>(cofactor[1][h], high)),
            inv);
        result[i][1] = Isa::pfmul(
            Isa::punpckldq(LaneOf<Isa>(cofactor[2][h], high), LaneOf<Isa>(cofactor[3][h], high)),
            inv);
    }
    for (int i = 0; i < 4; ++i) {
        Isa::Store2(&out->m[i][0], result[i][0]);
        Isa::Store2(&out->m[i][2], result[i][1]);
    }
    return out;
}

// The combined matrix of the projections: world, view, projection in this
// order, absent ones skipped; false when none is given (identity).
template <class Isa>
inline bool Combine(Matrix* combined, const Matrix* projection, const Matrix* view,
                    const Matrix* world) {
    const Matrix* parts[3] = {world, view, projection};
    bool any = false;
    for (const Matrix* part : parts) {
        if (part == nullptr) continue;
        if (!any)
            *combined = *part;
        else
            Multiply<Isa>(combined, combined, part);
        any = true;
    }
    return any;
}

// An unsigned viewport field as a float: PI2FD converts signed integers, so
// values of 2^31 and more are converted in two halves to stay positive.
template <class Isa>
inline typename Isa::M64 UnsignedToFloat(typename Isa::M64 v) {
    using M64 = typename Isa::M64;
    const M64 half = Isa::pi2fd(Isa::psrld(v, 1));
    return Isa::pfadd(Isa::pfadd(half, half), Isa::pi2fd(Isa::pand(v, Bits2<Isa>(1u))));
}

template <class Isa>
Matrix* Forms<Isa>::MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    Multiply<Isa>(out, a, b);
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
    using M64 = typename Isa::M64;
    Matrix product;
    Multiply<Isa>(&product, a, b);
    M64 columns[4][2];
    for (int j = 0; j < 4; ++j) {
        columns[j][0] = Isa::MakeFloats(product.m[0][j], product.m[1][j]);
        columns[j][1] = Isa::MakeFloats(product.m[2][j], product.m[3][j]);
    }
    for (int j = 0; j < 4; ++j) {
        Isa::Store2(&out->m[j][0], columns[j][0]);
        Isa::Store2(&out->m[j][2], columns[j][1]);
    }
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixTranspose(Matrix* out, const Matrix* m) {
    using M64 = typename Isa::M64;
    M64 rows[4][2];
    for (int r = 0; r < 4; ++r) {
        rows[r][0] = RowHalf<Isa>(m, r, 0);
        rows[r][1] = RowHalf<Isa>(m, r, 1);
    }
    for (int h = 0; h < 2; ++h) {
        // Output rows 2h and 2h+1 come from columns 2h and 2h+1.
        Isa::Store2(&out->m[2 * h][0], Isa::punpckldq(rows[0][h], rows[1][h]));
        Isa::Store2(&out->m[2 * h][2], Isa::punpckldq(rows[2][h], rows[3][h]));
        Isa::Store2(&out->m[2 * h + 1][0], Isa::punpckhdq(rows[0][h], rows[1][h]));
        Isa::Store2(&out->m[2 * h + 1][2], Isa::punpckhdq(rows[2][h], rows[3][h]));
    }
    Isa::femms();
    return out;
}

// Expansion along the first row, as the portable form.
template <class Isa>
float Forms<Isa>::MatrixDeterminant(const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 r1lo = RowHalf<Isa>(m, 1, 0), r1hi = RowHalf<Isa>(m, 1, 1);
    const M64 r2lo = RowHalf<Isa>(m, 2, 0), r2hi = RowHalf<Isa>(m, 2, 1);
    const M64 r3lo = RowHalf<Isa>(m, 3, 0), r3hi = RowHalf<Isa>(m, 3, 1);
    const M64 m20 = SplatLow<Isa>(r2lo), m21 = SplatHigh<Isa>(r2lo), m22 = SplatLow<Isa>(r2hi),
              m23 = SplatHigh<Isa>(r2hi);
    const M64 m30 = SplatLow<Isa>(r3lo), m31 = SplatHigh<Isa>(r3lo), m32 = SplatLow<Isa>(r3hi),
              m33 = SplatHigh<Isa>(r3hi);
    // Minors of rows 2 and 3: (d01, d02), (d03, d12), (d13, d23).
    const M64 d01_02 = Isa::pfsub(Isa::pfmul(m20, Isa::punpckldq(m31, m32)),
                                  Isa::pfmul(Isa::punpckldq(m21, m22), m30));
    const M64 d03_12 = Isa::pfsub(Isa::pfmul(Isa::punpckldq(m20, m21), Isa::punpckldq(m33, m32)),
                                  Isa::pfmul(Isa::punpckldq(m23, m22), Isa::punpckldq(m30, m31)));
    const M64 d13_23 = Isa::pfsub(Isa::pfmul(Isa::punpckldq(m21, m22), m33),
                                  Isa::pfmul(m23, Isa::punpckldq(m31, m32)));
    const M64 m10 = SplatLow<Isa>(r1lo), m11 = SplatHigh<Isa>(r1lo), m12 = SplatLow<Isa>(r1hi),
              m13 = SplatHigh<Isa>(r1hi);
    const M64 d01 = SplatLow<Isa>(d01_02), d02 = SplatHigh<Isa>(d01_02),
              d03 = SplatLow<Isa>(d03_12);
    const M64 d12 = SplatHigh<Isa>(d03_12), d13 = SplatLow<Isa>(d13_23),
              d23 = SplatHigh<Isa>(d13_23);
    // (M1, M2) and (M3, M4), the 3x3 minors of rows 1-3.
    const M64 m1_2 = Isa::pfadd(Isa::pfsub(Isa::pfmul(Isa::punpckldq(m11, m10), d23),
                                           Isa::pfmul(m12, Isa::punpckldq(d13, d03))),
                                Isa::pfmul(m13, Isa::punpckldq(d12, d02)));
    const M64 m3_4 = Isa::pfadd(Isa::pfsub(Isa::pfmul(m10, Isa::punpckldq(d13, d12)),
                                           Isa::pfmul(m11, Isa::punpckldq(d03, d02))),
                                Isa::pfmul(Isa::punpckldq(m13, m12), d01));
    const M64 t = Isa::pfadd(NegateHigh<Isa>(Isa::pfmul(RowHalf<Isa>(m, 0, 0), m1_2)),
                             NegateHigh<Isa>(Isa::pfmul(RowHalf<Isa>(m, 0, 1), m3_4)));
    const float det = Isa::LowFloat(HorizontalSum<Isa>(t));
    Isa::femms();
    return det;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
    Matrix* result = InverseWith<Isa, BaseLaneOps<Isa>>(out, determinant, m);
    Isa::femms();
    return result;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixTranslation(Matrix* out, float x, float y, float z) {
    using M64 = typename Isa::M64;
    const M64 one0 = Isa::MakeFloats(1.0f, 0.0f), zero = Isa::Zero();
    Isa::Store2(&out->m[0][0], one0);
    Isa::Store2(&out->m[0][2], zero);
    Isa::Store2(&out->m[1][0], SwapLanes<Isa>(one0));
    Isa::Store2(&out->m[1][2], zero);
    Isa::Store2(&out->m[2][0], zero);
    Isa::Store2(&out->m[2][2], one0);
    Isa::Store2(&out->m[3][0], Isa::MakeFloats(x, y));
    Isa::Store2(&out->m[3][2], Isa::MakeFloats(z, 1.0f));
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixScaling(Matrix* out, float sx, float sy, float sz) {
    using M64 = typename Isa::M64;
    const M64 zero = Isa::Zero();
    Isa::Store2(&out->m[0][0], Isa::MakeFloats(sx, 0.0f));
    Isa::Store2(&out->m[0][2], zero);
    Isa::Store2(&out->m[1][0], Isa::MakeFloats(0.0f, sy));
    Isa::Store2(&out->m[1][2], zero);
    Isa::Store2(&out->m[2][0], zero);
    Isa::Store2(&out->m[2][2], Isa::MakeFloats(sz, 0.0f));
    Isa::Store2(&out->m[3][0], zero);
    Isa::Store2(&out->m[3][2], Isa::MakeFloats(0.0f, 1.0f));
    Isa::femms();
    return out;
}

// Rows (1,0,0,0), (0,1,0,0), (0,0,1,0), (0,0,0,1) with the rotation block of
// the plane (p, q) set from (cos, sin): m[p][p] = c, m[p][q] = s,
// m[q][p] = -s, m[q][q] = c.
template <class Isa>
inline void AxisRotation(Matrix* out, int p, int q, typename Isa::M64 cs) {
    alignas(8) float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float c = Isa::LowFloat(cs), s = Isa::HighFloat(cs);
    m[p][p] = c;
    m[p][q] = s;
    m[q][p] = Isa::LowFloat(Neg<Isa>(SplatHigh<Isa>(cs)));
    m[q][q] = c;
    for (int r = 0; r < 4; ++r) {
        Isa::Store2(&out->m[r][0], Isa::Load2(&m[r][0]));
        Isa::Store2(&out->m[r][2], Isa::Load2(&m[r][2]));
    }
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationX(Matrix* out, float angle) {
    AxisRotation<Isa>(out, 1, 2, SinCos3DNow<Isa>(Isa::Splat(angle)));
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationY(Matrix* out, float angle) {
    // Rows (c, 0, -s, 0) and (s, 0, c, 0): the plane (2, 0).
    AxisRotation<Isa>(out, 2, 0, SinCos3DNow<Isa>(Isa::Splat(angle)));
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationZ(Matrix* out, float angle) {
    AxisRotation<Isa>(out, 0, 1, SinCos3DNow<Isa>(Isa::Splat(angle)));
    Isa::femms();
    return out;
}

template <class Isa>
Vector3* Forms<Isa>::Vec3Project(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                                 const Matrix* projection, const Matrix* view,
                                 const Matrix* world) {
    using M64 = typename Isa::M64;
    Matrix combined;
    if (!Combine<Isa>(&combined, projection, view, world)) {
        const M64 one0 = Isa::MakeFloats(1.0f, 0.0f), zero = Isa::Zero();
        Isa::Store2(&combined.m[0][0], one0);
        Isa::Store2(&combined.m[0][2], zero);
        Isa::Store2(&combined.m[1][0], SwapLanes<Isa>(one0));
        Isa::Store2(&combined.m[1][2], zero);
        Isa::Store2(&combined.m[2][0], zero);
        Isa::Store2(&combined.m[2][2], one0);
        Isa::Store2(&combined.m[3][0], zero);
        Isa::Store2(&combined.m[3][2], SwapLanes<Isa>(one0));
    }
    Vector3 p;
    TransformPoint<Isa>(&p, v, &combined);
    if (viewport != nullptr) {
        const M64 xy = UnsignedToFloat<Isa>(Isa::Load2(&viewport->X));
        const M64 wh = UnsignedToFloat<Isa>(Isa::Load2(&viewport->Width));
        const M64 depth = Isa::Load2(&viewport->MinZ);  // (MinZ, MaxZ)
        const M64 one = Bits2<Isa>(0x3F800000u);
        // ((x + 1) * W) * 0.5 + X and ((1 - y) * H) * 0.5 + Y
        const M64 pxy = Isa::Load2(&p);
        const M64 ndc = Isa::pfadd(NegateHigh<Isa>(pxy), one);
        const M64 screen = Isa::pfadd(Isa::pfmul(Isa::pfmul(ndc, wh), Bits2<Isa>(0x3F000000u)), xy);
        // (MaxZ - MinZ) * z + MinZ
        const M64 range = Isa::pfsub(SplatHigh<Isa>(depth), depth);
        const M64 z = Isa::pfadd(Isa::pfmul(range, Isa::Load1(&p.z)), depth);
        Isa::Store2(&p, screen);
        Isa::Store1(&p.z, z);
    }
    *out = p;
    Isa::femms();
    return out;
}

// Full-precision reciprocal of both lanes.
template <class Isa>
inline typename Isa::M64 Reciprocal2(typename Isa::M64 b) {
    using M64 = typename Isa::M64;
    const M64 x0 = Isa::punpckldq(Isa::pfrcp(b), Isa::pfrcp(SplatHigh<Isa>(b)));
    return Isa::pfrcpit2(Isa::pfrcpit1(b, x0), x0);
}

// The unprojection with a given inverse routine (the base or the extended
// one): when the combined matrix cannot be inverted every component is NaN,
// rather than a transform by an undefined or uninverted matrix.
template <class Isa, typename InverseFn>
inline Vector3* Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                          const Matrix* projection, const Matrix* view, const Matrix* world,
                          InverseFn inverse) {
    using M64 = typename Isa::M64;
    Matrix combined;
    const bool any = Combine<Isa>(&combined, projection, view, world);
    if (any && inverse(&combined, nullptr, &combined) == nullptr) {
        const M64 nan = Bits2<Isa>(0x7FC00000u);
        Isa::Store2(out, nan);
        Isa::Store1(&out->z, nan);
        return out;
    }
    Vector3 p = *v;
    if (viewport != nullptr) {
        const M64 xy = UnsignedToFloat<Isa>(Isa::Load2(&viewport->X));
        const M64 wh = UnsignedToFloat<Isa>(Isa::Load2(&viewport->Width));
        const M64 depth = Isa::Load2(&viewport->MinZ);  // (MinZ, MaxZ)
        const M64 one = Bits2<Isa>(0x3F800000u);
        const M64 inverseWh = Reciprocal2<Isa>(wh);
        // ((x - X) / W) * 2 - 1 and -(((y - Y) / H) * 2 - 1)
        const M64 scaled = Isa::pfmul(Isa::pfsub(Isa::Load2(v), xy), inverseWh);
        const M64 ndc = NegateHigh<Isa>(Isa::pfsub(Isa::pfadd(scaled, scaled), one));
        // (z - MinZ) / (MaxZ - MinZ)
        const M64 range = Isa::pfsub(SplatHigh<Isa>(depth), depth);
        const M64 z = Isa::pfmul(Isa::pfsub(Isa::Load1(&v->z), depth), ReciprocalLow<Isa>(range));
        Isa::Store2(&p, ndc);
        Isa::Store1(&p.z, z);
    }
    if (any) TransformPoint<Isa>(&p, &p, &combined);
    *out = p;
    return out;
}

template <class Isa>
Vector3* Forms<Isa>::Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                                   const Matrix* projection, const Matrix* view,
                                   const Matrix* world) {
    Unproject<Isa>(out, v, viewport, projection, view, world, &InverseWith<Isa, BaseLaneOps<Isa>>);
    Isa::femms();
    return out;
}

// The rotation matrix of the unit quaternion given as its (x, y) and (z, w)
// halves.
template <class Isa>
inline void RotationFromQuaternion(Matrix* out, typename Isa::M64 xy, typename Isa::M64 zw) {
    using M64 = typename Isa::M64;
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy), z = SplatLow<Isa>(zw),
              w = SplatHigh<Isa>(zw);
    const M64 x2 = Isa::pfadd(x, x), y2 = Isa::pfadd(y, y), z2 = Isa::pfadd(z, z);
    const M64 xx = Isa::pfmul(x, x2), yy = Isa::pfmul(y, y2), zz = Isa::pfmul(z, z2);
    const M64 xy2 = Isa::pfmul(x, y2), xz2 = Isa::pfmul(x, z2), yz2 = Isa::pfmul(y, z2);
    const M64 wx2 = Isa::pfmul(w, x2), wy2 = Isa::pfmul(w, y2), wz2 = Isa::pfmul(w, z2);
    const M64 one = Bits2<Isa>(0x3F800000u);
    const M64 zero = Isa::Zero();
    const M64 r0 = Isa::punpckldq(Isa::pfsub(Isa::pfsub(one, yy), zz), Isa::pfadd(xy2, wz2));
    const M64 r0b = Isa::punpckldq(Isa::pfsub(xz2, wy2), zero);
    const M64 r1 = Isa::punpckldq(Isa::pfsub(xy2, wz2), Isa::pfsub(Isa::pfsub(one, xx), zz));
    const M64 r1b = Isa::punpckldq(Isa::pfadd(yz2, wx2), zero);
    const M64 r2 = Isa::punpckldq(Isa::pfadd(xz2, wy2), Isa::pfsub(yz2, wx2));
    const M64 r2b = Isa::punpckldq(Isa::pfsub(Isa::pfsub(one, xx), yy), zero);
    Isa::Store2(&out->m[0][0], r0);
    Isa::Store2(&out->m[0][2], r0b);
    Isa::Store2(&out->m[1][0], r1);
    Isa::Store2(&out->m[1][2], r1b);
    Isa::Store2(&out->m[2][0], r2);
    Isa::Store2(&out->m[2][2], r2b);
    Isa::Store2(&out->m[3][0], zero);
    Isa::Store2(&out->m[3][2], Isa::punpckldq(zero, one));
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationQuaternion(Matrix* out, const Quaternion* q) {
    RotationFromQuaternion<Isa>(out, Isa::Load2(q), Isa::Load2(&q->z));
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll) {
    using M64 = typename Isa::M64;
    M64 lo, hi;
    YawPitchRoll<Isa>(&lo, &hi, yaw, pitch, roll);
    RotationFromQuaternion<Isa>(out, lo, hi);
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle) {
    using M64 = typename Isa::M64;
    Vector3 n;
    Vec3Normalize(&n, axis);
    const M64 cs = SinCos3DNow<Isa>(Isa::Splat(angle));
    const M64 c = SplatLow<Isa>(cs), s = SplatHigh<Isa>(cs);
    const M64 t = Isa::pfsub(Bits2<Isa>(0x3F800000u), c);
    const M64 x = Isa::Splat(n.x), y = Isa::Splat(n.y), z = Isa::Splat(n.z);
    const M64 zero = Isa::Zero();
    const M64 tx = Isa::pfmul(t, x), ty = Isa::pfmul(t, y), tz = Isa::pfmul(t, z);
    const M64 xs = Isa::pfmul(x, s), ys = Isa::pfmul(y, s), zs = Isa::pfmul(z, s);
    // (t*x*x + c, t*x*y + z*s, t*x*z - y*s, 0)
    Isa::Store2(&out->m[0][0], Isa::punpckldq(Isa::pfadd(Isa::pfmul(tx, x), c),
                                              Isa::pfadd(Isa::pfmul(tx, y), zs)));
    Isa::Store2(&out->m[0][2], Isa::punpckldq(Isa::pfsub(Isa::pfmul(tx, z), ys), zero));
    // (t*x*y - z*s, t*y*y + c, t*y*z + x*s, 0)
    Isa::Store2(&out->m[1][0], Isa::punpckldq(Isa::pfsub(Isa::pfmul(tx, y), zs),
                                              Isa::pfadd(Isa::pfmul(ty, y), c)));
    Isa::Store2(&out->m[1][2], Isa::punpckldq(Isa::pfadd(Isa::pfmul(ty, z), xs), zero));
    // (t*x*z + y*s, t*y*z - x*s, t*z*z + c, 0)
    Isa::Store2(&out->m[2][0], Isa::punpckldq(Isa::pfadd(Isa::pfmul(tx, z), ys),
                                              Isa::pfsub(Isa::pfmul(ty, z), xs)));
    Isa::Store2(&out->m[2][2], Isa::punpckldq(Isa::pfadd(Isa::pfmul(tz, z), c), zero));
    Isa::Store2(&out->m[3][0], zero);
    Isa::Store2(&out->m[3][2], Isa::punpckldq(zero, Bits2<Isa>(0x3F800000u)));
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane) {
    using M64 = typename Isa::M64;
    Plane p;
    PlaneNormalize(&p, plane);
    const M64 lxy = Isa::Load2(light), lzw = Isa::Load2(&light->z);
    const M64 pab = Isa::Load2(&p), pcd = Isa::Load2(&p.c);
    const M64 dot = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(pab, lxy), Isa::pfmul(pcd, lzw)));
    const float coefficient[4] = {Isa::LowFloat(pab), Isa::HighFloat(pab), Isa::LowFloat(pcd),
                                  Isa::HighFloat(pcd)};
    M64 rows[4][2];
    for (int i = 0; i < 4; ++i) {
        const M64 pi = Isa::Splat(coefficient[i]);
        // dot * delta(i, j) - P[i] * L[j]
        const M64 diagonalLo = i == 0   ? Isa::MakeBits(~0u, 0u)
                               : i == 1 ? Isa::MakeBits(0u, ~0u)
                                        : Isa::Zero();
        const M64 diagonalHi = i == 2   ? Isa::MakeBits(~0u, 0u)
                               : i == 3 ? Isa::MakeBits(0u, ~0u)
                                        : Isa::Zero();
        rows[i][0] = Isa::pfsub(Isa::pand(dot, diagonalLo), Isa::pfmul(pi, lxy));
        rows[i][1] = Isa::pfsub(Isa::pand(dot, diagonalHi), Isa::pfmul(pi, lzw));
    }
    for (int i = 0; i < 4; ++i) {
        Isa::Store2(&out->m[i][0], rows[i][0]);
        Isa::Store2(&out->m[i][2], rows[i][1]);
    }
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixReflect(Matrix* out, const Plane* plane) {
    using M64 = typename Isa::M64;
    Plane p;
    PlaneNormalize(&p, plane);
    const M64 ab = Isa::Load2(&p), cd = Isa::Load2(&p.c);
    const M64 minusTwo = Bits2<Isa>(0xC0000000u);
    // Row i: -2 * P[i] * (a, b, c) plus the identity, row 4 with d.
    const M64 ab2 = Isa::pfmul(ab, minusTwo),
              c2 = Isa::pfmul(Isa::pand(cd, LowOnlyMask<Isa>()), minusTwo);
    const float coefficient[4] = {Isa::LowFloat(ab), Isa::HighFloat(ab), Isa::LowFloat(cd),
                                  Isa::HighFloat(cd)};
    const M64 one = Bits2<Isa>(0x3F800000u);
    for (int i = 0; i < 4; ++i) {
        const M64 pi = Isa::Splat(coefficient[i]);
        M64 lo = Isa::pfmul(ab2, pi),
            hi = Isa::pand(Isa::pfmul(c2, pi), LowOnlyMask<Isa>());  // (-2a*P, -2b*P), (-2c*P, 0)
        if (i == 0) lo = Isa::pfadd(lo, Isa::pand(one, Isa::MakeBits(~0u, 0u)));
        if (i == 1) lo = Isa::pfadd(lo, Isa::pand(one, Isa::MakeBits(0u, ~0u)));
        if (i == 2) hi = Isa::pfadd(hi, Isa::pand(one, Isa::MakeBits(~0u, 0u)));
        if (i == 3) hi = Isa::pfadd(hi, Isa::pand(one, Isa::MakeBits(0u, ~0u)));
        Isa::Store2(&out->m[i][0], lo);
        Isa::Store2(&out->m[i][2], hi);
    }
    Isa::femms();
    return out;
}

template <class Isa>
Matrix* Forms<Isa>::MatrixAffineTransformation(Matrix* out, float scaling,
                                               const Vector3* rotationCenter,
                                               const Quaternion* rotation,
                                               const Vector3* translation) {
    using M64 = typename Isa::M64;
    Matrix result;
    MatrixScaling(&result, scaling, scaling, scaling);
    if (rotation != nullptr) {
        Matrix r;
        RotationFromQuaternion<Isa>(&r, Isa::Load2(rotation), Isa::Load2(&rotation->z));
        if (rotationCenter != nullptr) {
            const M64 cxy = Isa::Load2(rotationCenter), cz = Isa::Load1(&rotationCenter->z);
            Isa::Store2(&result.m[3][0], Isa::pfsub(RowHalf<Isa>(&result, 3, 0), cxy));
            Isa::Store1(&result.m[3][2], Isa::pfsub(Isa::Load1(&result.m[3][2]), cz));
            Multiply<Isa>(&result, &result, &r);
            Isa::Store2(&result.m[3][0], Isa::pfadd(RowHalf<Isa>(&result, 3, 0), cxy));
            Isa::Store1(&result.m[3][2], Isa::pfadd(Isa::Load1(&result.m[3][2]), cz));
        } else {
            Multiply<Isa>(&result, &result, &r);
        }
    }
    if (translation != nullptr) {
        Isa::Store2(&result.m[3][0],
                    Isa::pfadd(RowHalf<Isa>(&result, 3, 0), Isa::Load2(translation)));
        Isa::Store1(&result.m[3][2],
                    Isa::pfadd(Isa::Load1(&result.m[3][2]), Isa::Load1(&translation->z)));
    }
    *out = result;
    Isa::femms();
    return out;
}

}  // namespace v3id::cpu::amd3dnow
