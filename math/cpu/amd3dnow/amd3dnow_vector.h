// The 3DNow! vector forms: transforms, normalisations, the four-dimensional
// cross product, splines and barycentric combinations.
#pragma once

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"

namespace v3id::cpu::amd3dnow {

// --- Matrix rows, read in 8-byte halves --------------------------------------

// Columns 2h and 2h+1 of row r.
template <class Isa>
inline typename Isa::M64 RowHalf(const Matrix* m, int r, int h) {
    // h is 0 for columns 0 and 1 and 1 for columns 2 and 3; each read is one 8-byte load from row
    // r.
    return Isa::Load2(&m->m[r][2 * h]);
}

// x*row0 + y*row1 + z*row2 + w*row3 over the columns of half h, as
// (x*row0 + y*row1) + (z*row2 + w*row3); the lane splats x, y, z, w are given.
template <class Isa>
inline typename Isa::M64 Combine4(const Matrix* m, int h, typename Isa::M64 x, typename Isa::M64 y,
                                  typename Isa::M64 z, typename Isa::M64 w) {
    // The grouping fixes the order of the float additions, so any reordering can change the
    // rounding of the result.
    return Isa::pfadd(
        Isa::pfadd(Isa::pfmul(x, RowHalf<Isa>(m, 0, h)), Isa::pfmul(y, RowHalf<Isa>(m, 1, h))),
        Isa::pfadd(Isa::pfmul(z, RowHalf<Isa>(m, 2, h)), Isa::pfmul(w, RowHalf<Isa>(m, 3, h))));
}
// (x, y, z, 1) * M over half h.
template <class Isa>
inline typename Isa::M64 CombinePoint(const Matrix* m, int h, typename Isa::M64 x,
                                      typename Isa::M64 y, typename Isa::M64 z) {
    // Row 3 is added with weight 1 and no multiply, which applies the translation for w = 1.
    return Isa::pfadd(
        Isa::pfadd(Isa::pfmul(x, RowHalf<Isa>(m, 0, h)), Isa::pfmul(y, RowHalf<Isa>(m, 1, h))),
        Isa::pfadd(Isa::pfmul(z, RowHalf<Isa>(m, 2, h)), RowHalf<Isa>(m, 3, h)));
}
// (x, y, 0, 1) * M over half h.
template <class Isa>
inline typename Isa::M64 CombinePoint2(const Matrix* m, int h, typename Isa::M64 x,
                                       typename Isa::M64 y) {
    // Row 2 is skipped entirely because z = 0.
    return Isa::pfadd(
        Isa::pfadd(Isa::pfmul(x, RowHalf<Isa>(m, 0, h)), Isa::pfmul(y, RowHalf<Isa>(m, 1, h))),
        RowHalf<Isa>(m, 3, h));
}
// (x, y, z, 0) * M over half h.
template <class Isa>
inline typename Isa::M64 CombineNormal(const Matrix* m, int h, typename Isa::M64 x,
                                       typename Isa::M64 y, typename Isa::M64 z) {
    // Row 3 is omitted, so translation has no effect on normals.
    return Isa::pfadd(
        Isa::pfadd(Isa::pfmul(x, RowHalf<Isa>(m, 0, h)), Isa::pfmul(y, RowHalf<Isa>(m, 1, h))),
        Isa::pfmul(z, RowHalf<Isa>(m, 2, h)));
}

// --- Transforms --------------------------------------------------------------

template <class Isa>
Vector4* Forms<Isa>::Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
    using M64 = typename Isa::M64;
    // The result keeps all four components, including w, with no division.
    const M64 xy = Isa::Load2(v);
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy);
    const M64 lo = CombinePoint2<Isa>(m, 0, x, y);
    const M64 hi = CombinePoint2<Isa>(m, 1, x, y);
    Isa::Store2(&out->x, lo);
    Isa::Store2(&out->z, hi);
    Isa::femms();
    return out;
}

template <class Isa>
Vector4* Forms<Isa>::Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    // Load1 gives (z, 0), and SplatLow then puts z into both lanes.
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy), z = SplatLow<Isa>(Isa::Load1(&v->z));
    const M64 lo = CombinePoint<Isa>(m, 0, x, y, z);
    const M64 hi = CombinePoint<Isa>(m, 1, x, y, z);
    Isa::Store2(&out->x, lo);
    Isa::Store2(&out->z, hi);
    Isa::femms();
    return out;
}

// Input and output are x, y, z, w as four contiguous floats. Everything is loaded before the
// stores, so in may equal out.
template <class Isa>
inline void Transform4(void* out, const void* in, const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(in);
    const M64 zw = Isa::Load2(static_cast<const char*>(in) + 8);
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy), z = SplatLow<Isa>(zw),
              w = SplatHigh<Isa>(zw);
    const M64 lo = Combine4<Isa>(m, 0, x, y, z, w);
    const M64 hi = Combine4<Isa>(m, 1, x, y, z, w);
    Isa::Store2(out, lo);
    Isa::Store2(static_cast<char*>(out) + 8, hi);
}

template <class Isa>
Vector4* Forms<Isa>::Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
    Transform4<Isa>(out, v, m);
    Isa::femms();
    return out;
}

template <class Isa>
Vector2* Forms<Isa>::Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    // Only columns 0 and 1 of rows 0 and 1 are read.
    const M64 r = Isa::pfadd(Isa::pfmul(SplatLow<Isa>(xy), RowHalf<Isa>(m, 0, 0)),
                             Isa::pfmul(SplatHigh<Isa>(xy), RowHalf<Isa>(m, 1, 0)));
    Isa::Store2(out, r);
    Isa::femms();
    return out;
}

template <class Isa>
Vector3* Forms<Isa>::Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy), z = SplatLow<Isa>(Isa::Load1(&v->z));
    const M64 lo = CombineNormal<Isa>(m, 0, x, y, z);
    const M64 hi = CombineNormal<Isa>(m, 1, x, y, z);
    Isa::Store2(out, lo);
    // Store1 writes column 2 from hi's low lane; column 3 is dropped.
    Isa::Store1(&out->z, hi);
    Isa::femms();
    return out;
}

// The shared point transform: (x, y, z, 1) * M divided by its w, always
// dividing (no test of w), through the full-precision reciprocal.
template <class Isa>
inline void TransformPoint(Vector3* out, const Vector3* v, const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy), z = SplatLow<Isa>(Isa::Load1(&v->z));
    const M64 lo = CombinePoint<Isa>(m, 0, x, y, z);
    const M64 hi = CombinePoint<Isa>(m, 1, x, y, z);
    // r is the reciprocal of column 3, the transformed w. Example: the identity with m[3][3] = 2
    // gives w = 2 and r = 0.5, so the output is (x/2, y/2, z/2).
    const M64 r = ReciprocalLow<Isa>(SplatHigh<Isa>(hi));
    Isa::Store2(out, Isa::pfmul(lo, r));
    Isa::Store1(&out->z, Isa::pfmul(hi, r));
}

template <class Isa>
Vector2* Forms<Isa>::Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    const M64 x = SplatLow<Isa>(xy), y = SplatHigh<Isa>(xy);
    const M64 lo = CombinePoint2<Isa>(m, 0, x, y);
    const M64 hi = CombinePoint2<Isa>(m, 1, x, y);
    // The w in hi's high lane divides only x and y; z and w are not stored.
    Isa::Store2(out, Isa::pfmul(lo, ReciprocalLow<Isa>(SplatHigh<Isa>(hi))));
    Isa::femms();
    return out;
}

template <class Isa>
Vector3* Forms<Isa>::Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    // Vec3TransformCoord wraps TransformPoint and then ends the MMX state.
    TransformPoint<Isa>(out, v, m);
    Isa::femms();
    return out;
}

// --- Normalisations ----------------------------------------------------------
// Full-precision reciprocal square root; a squared length that is not
// greater than 1.17549435e-38 (NaN included) masks the result to zero. There
// is no copy of near-unit input.

template <class Isa>
Vector2* Forms<Isa>::Vec2Normalize(Vector2* out, const Vector2* v) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    // Example: (3, 4) gives s = 25 and k = 0.2, so the output is (0.6, 0.8).
    const M64 s = HorizontalSum<Isa>(Isa::pfmul(xy, xy));
    const M64 k = ReciprocalSqrtLow<Isa>(s), keep = NonDegenerateMask<Isa>(s);
    Isa::Store2(out, Isa::pand(Isa::pfmul(xy, k), keep));
    Isa::femms();
    return out;
}

template <class Isa>
Vector3* Forms<Isa>::Vec3Normalize(Vector3* out, const Vector3* v) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(v);
    const M64 z = Isa::Load1(&v->z);  // (z, 0)
    // The high lane of z*z is 0, so s is x*x + y*y + z*z.
    const M64 s = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(xy, xy), Isa::pfmul(z, z)));
    const M64 k = ReciprocalSqrtLow<Isa>(s), keep = NonDegenerateMask<Isa>(s);
    Isa::Store2(out, Isa::pand(Isa::pfmul(xy, k), keep));
    // Only z's low lane is stored, so no fourth float is written.
    Isa::Store1(&out->z, Isa::pand(Isa::pfmul(z, k), keep));
    Isa::femms();
    return out;
}

template <class Isa>
inline void Normalize4(void* out, const void* in) {
    using M64 = typename Isa::M64;
    const M64 xy = Isa::Load2(in);
    const M64 zw = Isa::Load2(static_cast<const char*>(in) + 8);
    const M64 s = HorizontalSum<Isa>(Isa::pfadd(Isa::pfmul(xy, xy), Isa::pfmul(zw, zw)));
    // Example: (0, 0, 0, 2) gives s = 4 and k = 0.5, so the output is (0, 0, 0, 1).
    const M64 k = ReciprocalSqrtLow<Isa>(s), keep = NonDegenerateMask<Isa>(s);
    Isa::Store2(out, Isa::pand(Isa::pfmul(xy, k), keep));
    Isa::Store2(static_cast<char*>(out) + 8, Isa::pand(Isa::pfmul(zw, k), keep));
}

template <class Isa>
Vector4* Forms<Isa>::Vec4Normalize(Vector4* out, const Vector4* v) {
    // The zero mask of a degenerate length applies to all four components.
    Normalize4<Isa>(out, v);
    Isa::femms();
    return out;
}

// --- Vec4Cross ---------------------------------------------------------------

template <class Isa>
Vector4* Forms<Isa>::Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w) {
    using M64 = typename Isa::M64;
    // ab, cd and ef hold the six 2x2 minors of v and w, two to a register.
    const M64 vxy = Isa::Load2(v), vzw = Isa::Load2(&v->z);
    const M64 wxy = Isa::Load2(w), wzw = Isa::Load2(&w->z);
    const M64 vx = SplatLow<Isa>(vxy), vy = SplatHigh<Isa>(vxy), vz = SplatLow<Isa>(vzw);
    // (a, b) = (vx*wy - vy*wx, vx*wz - vz*wx)
    const M64 ab = Isa::pfsub(Isa::pfmul(vx, Isa::punpckldq(SplatHigh<Isa>(wxy), wzw)),
                              Isa::pfmul(Isa::punpckldq(vy, vz), SplatLow<Isa>(wxy)));
    // (c, d) = (vx*ww - vw*wx, vy*wz - vz*wy)
    const M64 cd =
        Isa::pfsub(Isa::pfmul(Isa::punpckldq(vx, vy), Isa::punpckldq(SplatHigh<Isa>(wzw), wzw)),
                   Isa::pfmul(Isa::punpckldq(SplatHigh<Isa>(vzw), vz),
                              Isa::punpckldq(wxy, SplatHigh<Isa>(wxy))));
    // (e, f) = (vy*ww - vw*wy, vz*ww - vw*wz)
    const M64 ef =
        Isa::pfsub(Isa::pfmul(Isa::punpckldq(vy, vz), SplatHigh<Isa>(wzw)),
                   Isa::pfmul(SplatHigh<Isa>(vzw), Isa::punpckldq(SplatHigh<Isa>(wxy), wzw)));
    // u is read only after the minors are done, and out is stored last, so out may alias any
    // input.
    const M64 uxy = Isa::Load2(u), uzw = Isa::Load2(&u->z);
    const M64 ux = SplatLow<Isa>(uxy), uy = SplatHigh<Isa>(uxy), uz = SplatLow<Isa>(uzw),
              uw = SplatHigh<Isa>(uzw);
    const M64 a = SplatLow<Isa>(ab), b = SplatHigh<Isa>(ab), c = SplatLow<Isa>(cd),
              d = SplatHigh<Isa>(cd);
    const M64 e = SplatLow<Isa>(ef), f = SplatHigh<Isa>(ef);
    // x = f*uy - e*uz + d*uw;  y = -f*ux + c*uz - b*uw
    const M64 xy = Isa::pfadd(Isa::pfsub(Isa::pfmul(Isa::punpckldq(f, c), Isa::punpckldq(uy, uz)),
                                         Isa::pfmul(Isa::punpckldq(e, f), Isa::punpckldq(uz, ux))),
                              Isa::pfmul(Isa::punpckldq(d, Isa::pxor(b, SignMask<Isa>())), uw));
    // z = e*ux - c*uy + a*uw;  w = -d*ux + b*uy - a*uz
    const M64 zw = Isa::pfadd(Isa::pfsub(Isa::pfmul(Isa::punpckldq(e, b), Isa::punpckldq(ux, uy)),
                                         Isa::pfmul(Isa::punpckldq(c, d), Isa::punpckldq(uy, ux))),
                              Isa::pfmul(a, Isa::punpckldq(uw, Isa::pxor(uz, SignMask<Isa>()))));
    // Example: u = (1, 0, 0, 0), v = (0, 1, 0, 0) and w = (0, 0, 1, 0) leave only d = 1, so the
    // result is (0, 0, 0, -1).
    Isa::Store2(out, xy);
    Isa::Store2(&out->z, zw);
    Isa::femms();
    return out;
}

// --- Hermite, Catmull-Rom, barycentric ---------------------------------------

template <class Isa>
struct Weights {
    using M64 = typename Isa::M64;
    // The weights follow the order of the four records passed to Blend.
    M64 w[4];  // each weight in both lanes
};

template <class Isa>
inline Weights<Isa> HermiteWeights(float sf) {
    using M64 = typename Isa::M64;
    // At s = 0 the weights are (1, 0, 0, 0), and at s = 1 they are (0, 0, 1, 0). They apply to p1,
    // t1, p2, t2 in that order.
    const M64 s = Isa::Splat(sf), one = Bits2<Isa>(0x3F800000u), two = Bits2<Isa>(0x40000000u),
              three = Bits2<Isa>(0x40400000u);
    const M64 s2 = Isa::pfmul(s, s), s3 = Isa::pfmul(s, s2);
    Weights<Isa> r;
    r.w[0] =
        Isa::pfadd(Isa::pfsub(Isa::pfmul(two, s3), Isa::pfmul(three, s2)), one);  // 2s3 - 3s2 + 1
    r.w[1] = Isa::pfadd(Isa::pfsub(s3, Isa::pfmul(two, s2)), s);                  // s3 - 2s2 + s
    r.w[2] = Isa::pfsub(Isa::pfmul(three, s2), Isa::pfmul(two, s3));              // 3s2 - 2s3
    r.w[3] = Isa::pfsub(s3, s2);                                                  // s3 - s2
    return r;
}

// The Catmull-Rom weights with the factor 0.5 applied to the sum later.
template <class Isa>
inline Weights<Isa> CatmullRomWeights(float sf) {
    using M64 = typename Isa::M64;
    // These weights are twice the Catmull-Rom ones. At s = 0 they are (0, 2, 0, 0), which the
    // later halving turns into p1.
    const M64 s = Isa::Splat(sf), two = Bits2<Isa>(0x40000000u), three = Bits2<Isa>(0x40400000u);
    const M64 s2 = Isa::pfmul(s, s), s3 = Isa::pfmul(s, s2);
    const M64 twoS2 = Isa::pfmul(two, s2), threeS2 = Isa::pfmul(three, s2),
              threeS3 = Isa::pfmul(three, s3);
    Weights<Isa> r;
    r.w[0] = Isa::pfsub(Isa::pfsub(twoS2, s3), s);                              // 2s2 - s3 - s
    r.w[1] = Isa::pfadd(Isa::pfsub(threeS3, Isa::pfadd(twoS2, threeS2)), two);  // 3s3 - 5s2 + 2
    r.w[2] = Isa::pfadd(Isa::pfsub(Isa::pfadd(twoS2, twoS2), threeS3), s);      // 4s2 - 3s3 + s
    r.w[3] = Isa::pfsub(s3, s2);                                                // s3 - s2
    return r;
}

// sum of w[i] * p_i over `floats` components of four records; `half` scales
// the sum by 0.5 (Catmull-Rom).
template <class Isa>
inline void Blend(float* out, const float* const p[4], const Weights<Isa>& w, int floats,
                  bool half) {
    using M64 = typename Isa::M64;
    // At most two lane pairs are needed, because records hold up to four floats.
    M64 result[2];
    int parts = 0;
    for (int f = 0; f < floats; f += 2, ++parts) {
        // An odd last component, such as a Vector3's z, is read with Load1 so that no float past
        // the record is touched.
        const bool single = floats - f == 1;
        M64 v[4];
        for (int i = 0; i < 4; ++i) v[i] = single ? Isa::Load1(p[i] + f) : Isa::Load2(p[i] + f);
        M64 sum = Isa::pfadd(Isa::pfadd(Isa::pfmul(w.w[0], v[0]), Isa::pfmul(w.w[1], v[1])),
                             Isa::pfadd(Isa::pfmul(w.w[2], v[2]), Isa::pfmul(w.w[3], v[3])));
        if (half) sum = Isa::pfmul(sum, Bits2<Isa>(0x3F000000u));
        result[parts] = sum;
    }
    // All results are computed before any store, so out may alias an input record.
    for (int f = 0, part = 0; f < floats; f += 2, ++part) {
        if (floats - f == 1)
            Isa::Store1(out + f, result[part]);
        else
            Isa::Store2(out + f, result[part]);
    }
}

// a + ((b - a)*f + (c - a)*g) over `floats` components.
template <class Isa>
inline void BaryCentric(float* out, const float* a, const float* b, const float* c, float ff,
                        float gf, int floats) {
    using M64 = typename Isa::M64;
    // Example: components a = 0, b = 1, c = 2 with f = 0.5 and g = 0.25 give 0 + 0.5 + 0.5 = 1.
    const M64 f = Isa::Splat(ff), g = Isa::Splat(gf);
    M64 result[2];
    for (int k = 0, part = 0; k < floats; k += 2, ++part) {
        const bool single = floats - k == 1;
        const M64 va = single ? Isa::Load1(a + k) : Isa::Load2(a + k);
        const M64 vb = single ? Isa::Load1(b + k) : Isa::Load2(b + k);
        const M64 vc = single ? Isa::Load1(c + k) : Isa::Load2(c + k);
        result[part] = Isa::pfadd(
            va, Isa::pfadd(Isa::pfmul(Isa::pfsub(vb, va), f), Isa::pfmul(Isa::pfsub(vc, va), g)));
    }
    // The stores run in a separate loop after all loads, so out may alias a, b or c.
    for (int k = 0, part = 0; k < floats; k += 2, ++part) {
        if (floats - k == 1)
            Isa::Store1(out + k, result[part]);
        else
            Isa::Store2(out + k, result[part]);
    }
}

template <class Isa, typename V>
inline V* Spline(V* out, const V* a, const V* b, const V* c, const V* d, const Weights<Isa>& w,
                 bool half) {
    // The component count comes from sizeof(V), so V must be contiguous floats starting at x.
    const float* p[4] = {&a->x, &b->x, &c->x, &d->x};
    Blend<Isa>(&out->x, p, w, sizeof(V) / sizeof(float), half);
    Isa::femms();
    return out;
}

template <class Isa, typename V>
inline V* Bary(V* out, const V* a, const V* b, const V* c, float f, float g) {
    // f and g are splatted once and shared by every component pair.
    BaryCentric<Isa>(&out->x, &a->x, &b->x, &c->x, f, g, sizeof(V) / sizeof(float));
    Isa::femms();
    return out;
}

template <class Isa>
Vector2* Forms<Isa>::Vec2Hermite(Vector2* out, const Vector2* p1, const Vector2* t1,
                                 const Vector2* p2, const Vector2* t2, float s) {
    // The arguments line up with HermiteWeights: p1, t1, p2, t2 take w[0] to w[3].
    return Spline<Isa>(out, p1, t1, p2, t2, HermiteWeights<Isa>(s), false);
}
template <class Isa>
Vector3* Forms<Isa>::Vec3Hermite(Vector3* out, const Vector3* p1, const Vector3* t1,
                                 const Vector3* p2, const Vector3* t2, float s) {
    return Spline<Isa>(out, p1, t1, p2, t2, HermiteWeights<Isa>(s), false);
}
template <class Isa>
Vector4* Forms<Isa>::Vec4Hermite(Vector4* out, const Vector4* p1, const Vector4* t1,
                                 const Vector4* p2, const Vector4* t2, float s) {
    return Spline<Isa>(out, p1, t1, p2, t2, HermiteWeights<Isa>(s), false);
}
template <class Isa>
Vector2* Forms<Isa>::Vec2CatmullRom(Vector2* out, const Vector2* p0, const Vector2* p1,
                                    const Vector2* p2, const Vector2* p3, float s) {
    // half is true to undo the doubled Catmull-Rom weights.
    return Spline<Isa>(out, p0, p1, p2, p3, CatmullRomWeights<Isa>(s), true);
}
template <class Isa>
Vector3* Forms<Isa>::Vec3CatmullRom(Vector3* out, const Vector3* p0, const Vector3* p1,
                                    const Vector3* p2, const Vector3* p3, float s) {
    return Spline<Isa>(out, p0, p1, p2, p3, CatmullRomWeights<Isa>(s), true);
}
template <class Isa>
Vector4* Forms<Isa>::Vec4CatmullRom(Vector4* out, const Vector4* p0, const Vector4* p1,
                                    const Vector4* p2, const Vector4* p3, float s) {
    return Spline<Isa>(out, p0, p1, p2, p3, CatmullRomWeights<Isa>(s), true);
}
template <class Isa>
Vector2* Forms<Isa>::Vec2BaryCentric(Vector2* out, const Vector2* p1, const Vector2* p2,
                                     const Vector2* p3, float f, float g) {
    // The result is p1 + f(p2 - p1) + g(p3 - p1).
    return Bary<Isa>(out, p1, p2, p3, f, g);
}
template <class Isa>
Vector3* Forms<Isa>::Vec3BaryCentric(Vector3* out, const Vector3* p1, const Vector3* p2,
                                     const Vector3* p3, float f, float g) {
    return Bary<Isa>(out, p1, p2, p3, f, g);
}
template <class Isa>
Vector4* Forms<Isa>::Vec4BaryCentric(Vector4* out, const Vector4* p1, const Vector4* p2,
                                     const Vector4* p3, float f, float g) {
    return Bary<Isa>(out, p1, p2, p3, f, g);
}

}  // namespace v3id::cpu::amd3dnow
