// The 3DNow! matrix forms: products, transpose, determinant, the shared
// inverse, the elementary builders and the projections.

inline M64 Neg(M64 v) { return pxor(v, SignMask()); }
// (lo, -hi)
inline M64 NegateHigh(M64 v) { return pxor(v, MakeBits(0u, 0x80000000u)); }

namespace detail3dnow {

// The 2x2 minor p.lo * q.hi - p.hi * q.lo of two row halves, in both lanes.
inline M64 Minor2(M64 p, M64 q) { return HorizontalSum(NegateHigh(pfmul(p, SwapLanes(q)))); }
inline M64 LaneOf(M64 v, bool high) { return high ? SplatHigh(v) : SplatLow(v); }

// The shared matrix product a * b into `out` (which may be a or b): each
// output row is (a[i][0]*b0 + a[i][1]*b1) + (a[i][2]*b2 + a[i][3]*b3).
inline void Multiply(Matrix* out, const Matrix* a, const Matrix* b) {
    M64 result[4][2];
    for (int i = 0; i < 4; ++i) {
        const M64 a01 = RowHalf(a, i, 0), a23 = RowHalf(a, i, 1);
        const M64 x = SplatLow(a01), y = SplatHigh(a01), z = SplatLow(a23), w = SplatHigh(a23);
        for (int h = 0; h < 2; ++h) result[i][h] = Combine4(b, h, x, y, z, w);
    }
    for (int i = 0; i < 4; ++i)
        for (int h = 0; h < 2; ++h) Store2(&out->m[i][2 * h], result[i][h]);
}

// The shared inverse: determinant (expansion along the first column),
// full-precision reciprocal, transposed cofactors. Only a determinant that is
// a normal float below 2^126, so that its reciprocal is a normal float too,
// stays here; the unit would take a denormal for 0 and saturate anything
// beyond its range to a huge finite value. Every other matrix (a zero,
// denormal, NaN or overflowing determinant, or one whose reciprocal is
// denormal) goes to the portable form, which works in double precision: the
// true inverse where one fits in floats, null otherwise, and its own
// determinant. The test looks at the exponent bits only, so no floating-point
// instruction of the processor's other unit runs among the 3DNow! ones.
struct BaseLaneOps {
    static M64 Swap(M64 v) { return SwapLanes(v); }
    static M64 Minor(M64 p, M64 q) { return Minor2(p, q); }
};

template <typename Ops>
inline Matrix* InverseWith(Matrix* out, float* determinant, const Matrix* m) {
    M64 lo[4], hi[4];  // columns (0, 1) and (2, 3) of each row
    for (int r = 0; r < 4; ++r) {
        lo[r] = RowHalf(m, r, 0);
        hi[r] = RowHalf(m, r, 1);
    }
    M64 cofactor[4][2];  // [row i] (C[i][0], C[i][1]) and (C[i][2], C[i][3])
    for (int i = 0; i < 4; ++i) {
        int rows[3], k = 0;
        for (int r = 0; r < 4; ++r)
            if (r != i) rows[k++] = r;
        const int a = rows[0], b = rows[1], c = rows[2];
        const M64 sign = (i & 1) ? MakeBits(0x80000000u, 0u) : MakeBits(0u, 0x80000000u);
        // Columns 0 and 1, each 3x3 determinant expanded along the column of
        // the pair that it keeps, times the minors of columns 2 and 3.
        const M64 c01 = pfadd(pfsub(pfmul(Ops::Swap(lo[a]), Ops::Minor(hi[b], hi[c])),
                                    pfmul(Ops::Swap(lo[b]), Ops::Minor(hi[a], hi[c]))),
                              pfmul(Ops::Swap(lo[c]), Ops::Minor(hi[a], hi[b])));
        const M64 c23 = pfadd(pfsub(pfmul(Ops::Swap(hi[a]), Ops::Minor(lo[b], lo[c])),
                                    pfmul(Ops::Swap(hi[b]), Ops::Minor(lo[a], lo[c]))),
                              pfmul(Ops::Swap(hi[c]), Ops::Minor(lo[a], lo[b])));
        cofactor[i][0] = pxor(c01, sign);
        cofactor[i][1] = pxor(c23, sign);
    }
    const M64 det = pfadd(pfadd(pfmul(lo[0], cofactor[0][0]), pfmul(lo[1], cofactor[1][0])),
                          pfadd(pfmul(lo[2], cofactor[2][0]), pfmul(lo[3], cofactor[3][0])));
    const uint32_t exponent = (LowBits(det) >> 23) & 0xFFu;
    if (exponent == 0 || exponent > 252) [[unlikely]] {
        femms();
        return portable::MatrixInverse(out, determinant, m);
    }
    if (determinant != nullptr) *determinant = LowFloat(det);
    const M64 inv = ReciprocalLow(det);
    // out[i][j] = inv * C[j][i].
    M64 result[4][2];
    for (int i = 0; i < 4; ++i) {
        const int h = i / 2;
        const bool high = (i & 1) != 0;
        result[i][0] =
            pfmul(punpckldq(LaneOf(cofactor[0][h], high), LaneOf(cofactor[1][h], high)), inv);
        result[i][1] =
            pfmul(punpckldq(LaneOf(cofactor[2][h], high), LaneOf(cofactor[3][h], high)), inv);
    }
    for (int i = 0; i < 4; ++i) {
        Store2(&out->m[i][0], result[i][0]);
        Store2(&out->m[i][2], result[i][1]);
    }
    return out;
}

inline Matrix* Inverse(Matrix* out, float* determinant, const Matrix* m) {
    return InverseWith<BaseLaneOps>(out, determinant, m);
}

// The combined matrix of the projections: world, view, projection in this
// order, absent ones skipped; false when none is given (identity).
inline bool Combine(Matrix* combined, const Matrix* projection, const Matrix* view,
                    const Matrix* world) {
    const Matrix* parts[3] = {world, view, projection};
    bool any = false;
    for (const Matrix* part : parts) {
        if (part == nullptr) continue;
        if (!any)
            *combined = *part;
        else
            Multiply(combined, combined, part);
        any = true;
    }
    return any;
}

// An unsigned viewport field as a float: PI2FD converts signed integers, so
// values of 2^31 and more are converted in two halves to stay positive.
inline M64 UnsignedToFloat(M64 v) {
    const M64 half = pi2fd(psrld(v, 1));
    return pfadd(pfadd(half, half), pi2fd(pand(v, Bits2(1u))));
}

}  // namespace detail3dnow

Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    detail3dnow::Multiply(out, a, b);
    femms();
    return out;
}

Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
    Matrix product;
    detail3dnow::Multiply(&product, a, b);
    M64 columns[4][2];
    for (int j = 0; j < 4; ++j) {
        columns[j][0] = MakeFloats(product.m[0][j], product.m[1][j]);
        columns[j][1] = MakeFloats(product.m[2][j], product.m[3][j]);
    }
    for (int j = 0; j < 4; ++j) {
        Store2(&out->m[j][0], columns[j][0]);
        Store2(&out->m[j][2], columns[j][1]);
    }
    femms();
    return out;
}

Matrix* MatrixTranspose(Matrix* out, const Matrix* m) {
    M64 rows[4][2];
    for (int r = 0; r < 4; ++r) {
        rows[r][0] = RowHalf(m, r, 0);
        rows[r][1] = RowHalf(m, r, 1);
    }
    for (int h = 0; h < 2; ++h) {
        // Output rows 2h and 2h+1 come from columns 2h and 2h+1.
        Store2(&out->m[2 * h][0], punpckldq(rows[0][h], rows[1][h]));
        Store2(&out->m[2 * h][2], punpckldq(rows[2][h], rows[3][h]));
        Store2(&out->m[2 * h + 1][0], punpckhdq(rows[0][h], rows[1][h]));
        Store2(&out->m[2 * h + 1][2], punpckhdq(rows[2][h], rows[3][h]));
    }
    femms();
    return out;
}

// Expansion along the first row, as the portable form.
float MatrixDeterminant(const Matrix* m) {
    const M64 r1lo = RowHalf(m, 1, 0), r1hi = RowHalf(m, 1, 1);
    const M64 r2lo = RowHalf(m, 2, 0), r2hi = RowHalf(m, 2, 1);
    const M64 r3lo = RowHalf(m, 3, 0), r3hi = RowHalf(m, 3, 1);
    const M64 m20 = SplatLow(r2lo), m21 = SplatHigh(r2lo), m22 = SplatLow(r2hi),
              m23 = SplatHigh(r2hi);
    const M64 m30 = SplatLow(r3lo), m31 = SplatHigh(r3lo), m32 = SplatLow(r3hi),
              m33 = SplatHigh(r3hi);
    // Minors of rows 2 and 3: (d01, d02), (d03, d12), (d13, d23).
    const M64 d01_02 = pfsub(pfmul(m20, punpckldq(m31, m32)), pfmul(punpckldq(m21, m22), m30));
    const M64 d03_12 = pfsub(pfmul(punpckldq(m20, m21), punpckldq(m33, m32)),
                             pfmul(punpckldq(m23, m22), punpckldq(m30, m31)));
    const M64 d13_23 = pfsub(pfmul(punpckldq(m21, m22), m33), pfmul(m23, punpckldq(m31, m32)));
    const M64 m10 = SplatLow(r1lo), m11 = SplatHigh(r1lo), m12 = SplatLow(r1hi),
              m13 = SplatHigh(r1hi);
    const M64 d01 = SplatLow(d01_02), d02 = SplatHigh(d01_02), d03 = SplatLow(d03_12);
    const M64 d12 = SplatHigh(d03_12), d13 = SplatLow(d13_23), d23 = SplatHigh(d13_23);
    // (M1, M2) and (M3, M4), the 3x3 minors of rows 1-3.
    const M64 m1_2 = pfadd(pfsub(pfmul(punpckldq(m11, m10), d23), pfmul(m12, punpckldq(d13, d03))),
                           pfmul(m13, punpckldq(d12, d02)));
    const M64 m3_4 = pfadd(pfsub(pfmul(m10, punpckldq(d13, d12)), pfmul(m11, punpckldq(d03, d02))),
                           pfmul(punpckldq(m13, m12), d01));
    const M64 t =
        pfadd(NegateHigh(pfmul(RowHalf(m, 0, 0), m1_2)), NegateHigh(pfmul(RowHalf(m, 0, 1), m3_4)));
    const float det = LowFloat(HorizontalSum(t));
    femms();
    return det;
}

Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
    Matrix* result = detail3dnow::Inverse(out, determinant, m);
    femms();
    return result;
}

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z) {
    const M64 one0 = MakeFloats(1.0f, 0.0f), zero = Zero();
    Store2(&out->m[0][0], one0);
    Store2(&out->m[0][2], zero);
    Store2(&out->m[1][0], SwapLanes(one0));
    Store2(&out->m[1][2], zero);
    Store2(&out->m[2][0], zero);
    Store2(&out->m[2][2], one0);
    Store2(&out->m[3][0], MakeFloats(x, y));
    Store2(&out->m[3][2], MakeFloats(z, 1.0f));
    femms();
    return out;
}

Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz) {
    const M64 zero = Zero();
    Store2(&out->m[0][0], MakeFloats(sx, 0.0f));
    Store2(&out->m[0][2], zero);
    Store2(&out->m[1][0], MakeFloats(0.0f, sy));
    Store2(&out->m[1][2], zero);
    Store2(&out->m[2][0], zero);
    Store2(&out->m[2][2], MakeFloats(sz, 0.0f));
    Store2(&out->m[3][0], zero);
    Store2(&out->m[3][2], MakeFloats(0.0f, 1.0f));
    femms();
    return out;
}

namespace detail3dnow {
// Rows (1,0,0,0), (0,1,0,0), (0,0,1,0), (0,0,0,1) with the rotation block of
// the plane (p, q) set from (cos, sin): m[p][p] = c, m[p][q] = s,
// m[q][p] = -s, m[q][q] = c.
inline void AxisRotation(Matrix* out, int p, int q, M64 cs) {
    alignas(8) float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float c = LowFloat(cs), s = HighFloat(cs);
    m[p][p] = c;
    m[p][q] = s;
    m[q][p] = LowFloat(Neg(SplatHigh(cs)));
    m[q][q] = c;
    for (int r = 0; r < 4; ++r) {
        Store2(&out->m[r][0], Load2(&m[r][0]));
        Store2(&out->m[r][2], Load2(&m[r][2]));
    }
}
}  // namespace detail3dnow

Matrix* MatrixRotationX(Matrix* out, float angle) {
    detail3dnow::AxisRotation(out, 1, 2, SinCos3DNow(Splat(angle)));
    femms();
    return out;
}

Matrix* MatrixRotationY(Matrix* out, float angle) {
    // Rows (c, 0, -s, 0) and (s, 0, c, 0): the plane (2, 0).
    detail3dnow::AxisRotation(out, 2, 0, SinCos3DNow(Splat(angle)));
    femms();
    return out;
}

Matrix* MatrixRotationZ(Matrix* out, float angle) {
    detail3dnow::AxisRotation(out, 0, 1, SinCos3DNow(Splat(angle)));
    femms();
    return out;
}

Vector3* Vec3Project(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                     const Matrix* projection, const Matrix* view, const Matrix* world) {
    Matrix combined;
    if (!detail3dnow::Combine(&combined, projection, view, world)) {
        const M64 one0 = MakeFloats(1.0f, 0.0f), zero = Zero();
        Store2(&combined.m[0][0], one0);
        Store2(&combined.m[0][2], zero);
        Store2(&combined.m[1][0], SwapLanes(one0));
        Store2(&combined.m[1][2], zero);
        Store2(&combined.m[2][0], zero);
        Store2(&combined.m[2][2], one0);
        Store2(&combined.m[3][0], zero);
        Store2(&combined.m[3][2], SwapLanes(one0));
    }
    Vector3 p;
    detail3dnow::TransformPoint(&p, v, &combined);
    if (viewport != nullptr) {
        const M64 xy = detail3dnow::UnsignedToFloat(Load2(&viewport->X));
        const M64 wh = detail3dnow::UnsignedToFloat(Load2(&viewport->Width));
        const M64 depth = Load2(&viewport->MinZ);  // (MinZ, MaxZ)
        const M64 one = Bits2(0x3F800000u);
        // ((x + 1) * W) * 0.5 + X and ((1 - y) * H) * 0.5 + Y
        const M64 pxy = Load2(&p);
        const M64 ndc = pfadd(NegateHigh(pxy), one);
        const M64 screen = pfadd(pfmul(pfmul(ndc, wh), Bits2(0x3F000000u)), xy);
        // (MaxZ - MinZ) * z + MinZ
        const M64 range = pfsub(SplatHigh(depth), depth);
        const M64 z = pfadd(pfmul(range, Load1(&p.z)), depth);
        Store2(&p, screen);
        Store1(&p.z, z);
    }
    *out = p;
    femms();
    return out;
}

namespace detail3dnow {
// The unprojection with a given inverse routine (the base or the extended
// one): when the combined matrix cannot be inverted every component is NaN,
// rather than a transform by an undefined or uninverted matrix.
template <typename InverseFn>
inline Vector3* Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                          const Matrix* projection, const Matrix* view, const Matrix* world,
                          InverseFn inverse) {
    Matrix combined;
    const bool any = Combine(&combined, projection, view, world);
    if (any && inverse(&combined, nullptr, &combined) == nullptr) {
        const M64 nan = Bits2(0x7FC00000u);
        Store2(out, nan);
        Store1(&out->z, nan);
        return out;
    }
    Vector3 p = *v;
    if (viewport != nullptr) {
        const M64 xy = UnsignedToFloat(Load2(&viewport->X));
        const M64 wh = UnsignedToFloat(Load2(&viewport->Width));
        const M64 depth = Load2(&viewport->MinZ);  // (MinZ, MaxZ)
        const M64 one = Bits2(0x3F800000u);
        const M64 inverseWh = Reciprocal2(wh);
        // ((x - X) / W) * 2 - 1 and -(((y - Y) / H) * 2 - 1)
        const M64 scaled = pfmul(pfsub(Load2(v), xy), inverseWh);
        const M64 ndc = NegateHigh(pfsub(pfadd(scaled, scaled), one));
        // (z - MinZ) / (MaxZ - MinZ)
        const M64 range = pfsub(SplatHigh(depth), depth);
        const M64 z = pfmul(pfsub(Load1(&v->z), depth), ReciprocalLow(range));
        Store2(&p, ndc);
        Store1(&p.z, z);
    }
    if (any) TransformPoint(&p, &p, &combined);
    *out = p;
    return out;
}
}  // namespace detail3dnow

Vector3* Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                       const Matrix* projection, const Matrix* view, const Matrix* world) {
    detail3dnow::Unproject(out, v, viewport, projection, view, world, &detail3dnow::Inverse);
    femms();
    return out;
}
