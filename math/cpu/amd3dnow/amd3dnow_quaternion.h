// The 3DNow! plane, interpolation and quaternion forms and the matrices
// built from them.

// --- Planes (slots 12, 13, 21, 22) -------------------------------------------

Plane* PlaneFromPointNormal(Plane* out, const Vector3* point, const Vector3* normal) {
    const M64 nxy = Load2(normal), nz = Load1(&normal->z);
    const M64 pxy = Load2(point), pz = Load1(&point->z);
    // -(py*ny + pz*nz + px*nx)
    const M64 products = pfmul(pxy, nxy);
    const M64 d = Neg(pfadd(pfadd(SplatHigh(products), pfmul(pz, nz)), SplatLow(products)));
    Store2(out, nxy);
    Store2(&out->c, punpckldq(nz, d));
    femms();
    return out;
}

namespace detail3dnow {
// u x w for (x, y) halves and z singles.
inline void Cross(M64 uxy, M64 uz, M64 wxy, M64 wz, M64* rxy, M64* rz) {
    // (uy*wz - uz*wy, uz*wx - ux*wz), ux*wy - uy*wx
    const M64 ux = SplatLow(uxy), uy = SplatHigh(uxy), wx = SplatLow(wxy), wy = SplatHigh(wxy);
    *rxy = pfsub(pfmul(punpckldq(uy, uz), punpckldq(wz, wx)),
                 pfmul(punpckldq(uz, ux), punpckldq(wy, wz)));
    *rz = pfsub(pfmul(ux, wy), pfmul(uy, wx));
}
}  // namespace detail3dnow

Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2, const Vector3* p3) {
    const M64 axy = Load2(p1), az = Load1(&p1->z);
    const M64 uxy = pfsub(axy, Load2(p2)), uz = pfsub(az, Load1(&p2->z));
    const M64 wxy = pfsub(axy, Load2(p3)), wz = pfsub(az, Load1(&p3->z));
    M64 nxy, nz;
    detail3dnow::Cross(uxy, uz, wxy, wz, &nxy, &nz);
    nz = pand(nz, LowOnlyMask());
    const M64 s = HorizontalSum(pfadd(pfmul(nxy, nxy), pfmul(nz, nz)));
    const M64 k = ReciprocalSqrtLow(s), keep = NonDegenerateMask(s);
    nxy = pand(pfmul(nxy, k), keep);
    nz = pand(pfmul(nz, k), keep);
    // -(c*p1.z + b*p1.y + a*p1.x)
    const M64 products = pfmul(nxy, axy);
    const M64 d = Neg(pfadd(pfadd(pfmul(nz, az), SplatHigh(products)), SplatLow(products)));
    Store2(out, nxy);
    Store2(&out->c, punpckldq(nz, d));
    femms();
    return out;
}

namespace detail3dnow {
inline void NormalizePlane(Plane* out, const Plane* p) {
    const M64 ab = Load2(p), cd = Load2(&p->c);
    const M64 c0 = pand(cd, LowOnlyMask());
    const M64 s = HorizontalSum(pfadd(pfmul(ab, ab), pfmul(c0, c0)));
    const M64 k = ReciprocalSqrtLow(s), keep = NonDegenerateMask(s);
    Store2(out, pand(pfmul(ab, k), keep));
    Store2(&out->c, pand(pfmul(cd, k), keep));
}
}  // namespace detail3dnow

Plane* PlaneNormalize(Plane* out, const Plane* p) {
    detail3dnow::NormalizePlane(out, p);
    femms();
    return out;
}

// Null when the denominator is 0 or when t, as an ordinary single-precision
// quotient, would not be finite (a NaN or infinite input, or a denominator so
// small that the quotient overflows), as the portable form decides; the
// unit's saturated reciprocal would otherwise give a huge finite point.
Vector3* PlaneIntersectLine(Vector3* out, const Plane* p, const Vector3* lineStart,
                            const Vector3* lineEnd) {
    const M64 ab = Load2(p), cd = Load2(&p->c);
    const M64 sxy = Load2(lineStart), sz = Load1(&lineStart->z);
    const M64 exy = Load2(lineEnd), ez = Load1(&lineEnd->z);
    const M64 c = SplatLow(cd);
    const M64 d1 = pfadd(HorizontalSum(pfmul(ab, sxy)), pfmul(c, sz));
    const M64 d2 = pfadd(HorizontalSum(pfmul(ab, exy)), pfmul(c, ez));
    const M64 den = pfsub(d1, d2);
    if (LowBits(pfcmpeq(den, Zero())) != 0) {
        femms();
        return nullptr;
    }
    const M64 numerator = pfadd(d1, SplatHigh(cd));
    if (!std::isfinite(LowFloat(numerator) / LowFloat(den))) {
        femms();
        return nullptr;
    }
    const M64 t = SplatLow(pfmul(numerator, ReciprocalLow(den)));
    const M64 rxy = pfadd(pfmul(pfsub(exy, sxy), t), sxy);
    const M64 rz = pfadd(pfmul(pfsub(ez, sz), t), sz);
    Store2(out, rxy);
    Store1(&out->z, rz);
    femms();
    return out;
}

// --- Hermite, Catmull-Rom, barycentric (slots 17, 47-54) ---------------------

namespace detail3dnow {

struct Weights {
    M64 w[4];  // each weight in both lanes
};

inline Weights HermiteWeights(float sf) {
    const M64 s = Splat(sf), one = Bits2(0x3F800000u), two = Bits2(0x40000000u),
              three = Bits2(0x40400000u);
    const M64 s2 = pfmul(s, s), s3 = pfmul(s, s2);
    Weights r;
    r.w[0] = pfadd(pfsub(pfmul(two, s3), pfmul(three, s2)), one);  // 2s3 - 3s2 + 1
    r.w[1] = pfadd(pfsub(s3, pfmul(two, s2)), s);                  // s3 - 2s2 + s
    r.w[2] = pfsub(pfmul(three, s2), pfmul(two, s3));              // 3s2 - 2s3
    r.w[3] = pfsub(s3, s2);                                        // s3 - s2
    return r;
}

// The Catmull-Rom weights with the factor 0.5 applied to the sum later.
inline Weights CatmullRomWeights(float sf) {
    const M64 s = Splat(sf), two = Bits2(0x40000000u), three = Bits2(0x40400000u);
    const M64 s2 = pfmul(s, s), s3 = pfmul(s, s2);
    const M64 twoS2 = pfmul(two, s2), threeS2 = pfmul(three, s2), threeS3 = pfmul(three, s3);
    Weights r;
    r.w[0] = pfsub(pfsub(twoS2, s3), s);                         // 2s2 - s3 - s
    r.w[1] = pfadd(pfsub(threeS3, pfadd(twoS2, threeS2)), two);  // 3s3 - 5s2 + 2
    r.w[2] = pfadd(pfsub(pfadd(twoS2, twoS2), threeS3), s);      // 4s2 - 3s3 + s
    r.w[3] = pfsub(s3, s2);                                      // s3 - s2
    return r;
}

// sum of w[i] * p_i over `floats` components of four records; `half` scales
// the sum by 0.5 (Catmull-Rom).
inline void Blend(float* out, const float* const p[4], const Weights& w, int floats, bool half) {
    M64 result[2];
    int parts = 0;
    for (int f = 0; f < floats; f += 2, ++parts) {
        const bool single = floats - f == 1;
        M64 v[4];
        for (int i = 0; i < 4; ++i) v[i] = single ? Load1(p[i] + f) : Load2(p[i] + f);
        M64 sum = pfadd(pfadd(pfmul(w.w[0], v[0]), pfmul(w.w[1], v[1])),
                        pfadd(pfmul(w.w[2], v[2]), pfmul(w.w[3], v[3])));
        if (half) sum = pfmul(sum, Bits2(0x3F000000u));
        result[parts] = sum;
    }
    for (int f = 0, part = 0; f < floats; f += 2, ++part) {
        if (floats - f == 1)
            Store1(out + f, result[part]);
        else
            Store2(out + f, result[part]);
    }
}

// a + ((b - a)*f + (c - a)*g) over `floats` components.
inline void BaryCentric(float* out, const float* a, const float* b, const float* c, float ff,
                        float gf, int floats) {
    const M64 f = Splat(ff), g = Splat(gf);
    M64 result[2];
    for (int k = 0, part = 0; k < floats; k += 2, ++part) {
        const bool single = floats - k == 1;
        const M64 va = single ? Load1(a + k) : Load2(a + k);
        const M64 vb = single ? Load1(b + k) : Load2(b + k);
        const M64 vc = single ? Load1(c + k) : Load2(c + k);
        result[part] = pfadd(va, pfadd(pfmul(pfsub(vb, va), f), pfmul(pfsub(vc, va), g)));
    }
    for (int k = 0, part = 0; k < floats; k += 2, ++part) {
        if (floats - k == 1)
            Store1(out + k, result[part]);
        else
            Store2(out + k, result[part]);
    }
}

template <typename V>
inline V* Spline(V* out, const V* a, const V* b, const V* c, const V* d, const Weights& w,
                 bool half) {
    const float* p[4] = {&a->x, &b->x, &c->x, &d->x};
    Blend(&out->x, p, w, sizeof(V) / sizeof(float), half);
    femms();
    return out;
}

template <typename V>
inline V* Bary(V* out, const V* a, const V* b, const V* c, float f, float g) {
    BaryCentric(&out->x, &a->x, &b->x, &c->x, f, g, sizeof(V) / sizeof(float));
    femms();
    return out;
}

}  // namespace detail3dnow

Vector2* Vec2Hermite(Vector2* out, const Vector2* p1, const Vector2* t1, const Vector2* p2,
                     const Vector2* t2, float s) {
    return detail3dnow::Spline(out, p1, t1, p2, t2, detail3dnow::HermiteWeights(s), false);
}
Vector3* Vec3Hermite(Vector3* out, const Vector3* p1, const Vector3* t1, const Vector3* p2,
                     const Vector3* t2, float s) {
    return detail3dnow::Spline(out, p1, t1, p2, t2, detail3dnow::HermiteWeights(s), false);
}
Vector4* Vec4Hermite(Vector4* out, const Vector4* p1, const Vector4* t1, const Vector4* p2,
                     const Vector4* t2, float s) {
    return detail3dnow::Spline(out, p1, t1, p2, t2, detail3dnow::HermiteWeights(s), false);
}
Vector2* Vec2CatmullRom(Vector2* out, const Vector2* p0, const Vector2* p1, const Vector2* p2,
                        const Vector2* p3, float s) {
    return detail3dnow::Spline(out, p0, p1, p2, p3, detail3dnow::CatmullRomWeights(s), true);
}
Vector3* Vec3CatmullRom(Vector3* out, const Vector3* p0, const Vector3* p1, const Vector3* p2,
                        const Vector3* p3, float s) {
    return detail3dnow::Spline(out, p0, p1, p2, p3, detail3dnow::CatmullRomWeights(s), true);
}
Vector4* Vec4CatmullRom(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2,
                        const Vector4* p3, float s) {
    return detail3dnow::Spline(out, p0, p1, p2, p3, detail3dnow::CatmullRomWeights(s), true);
}
Vector2* Vec2BaryCentric(Vector2* out, const Vector2* p1, const Vector2* p2, const Vector2* p3,
                         float f, float g) {
    return detail3dnow::Bary(out, p1, p2, p3, f, g);
}
Vector3* Vec3BaryCentric(Vector3* out, const Vector3* p1, const Vector3* p2, const Vector3* p3,
                         float f, float g) {
    return detail3dnow::Bary(out, p1, p2, p3, f, g);
}
Vector4* Vec4BaryCentric(Vector4* out, const Vector4* p1, const Vector4* p2, const Vector4* p3,
                         float f, float g) {
    return detail3dnow::Bary(out, p1, p2, p3, f, g);
}

// --- Quaternions ---------------------------------------------------------------

namespace detail3dnow {
// The rotation q1 followed by q2 (the Hamilton product q2 * q1):
// w2*q1 + x2*(w1, -z1, y1, -x1) + y2*(z1, w1, -x1, -y1) + z2*(-y1, x1, w1, -z1).
inline void QuatMultiply(M64* rlo, M64* rhi, M64 a_xy, M64 a_zw, M64 b_xy, M64 b_zw) {
    const M64 x2 = SplatLow(b_xy), y2 = SplatHigh(b_xy), z2 = SplatLow(b_zw), w2 = SplatHigh(b_zw);
    const M64 x1 = SplatLow(a_xy), y1 = SplatHigh(a_xy), z1 = SplatLow(a_zw), w1 = SplatHigh(a_zw);
    const M64 lo = pfadd(pfadd(pfmul(w2, a_xy), pfmul(x2, NegateHigh(punpckldq(w1, z1)))),
                         pfadd(pfmul(y2, punpckldq(z1, w1)), pfmul(z2, punpckldq(Neg(y1), x1))));
    const M64 hi =
        pfadd(pfadd(pfmul(w2, a_zw), pfmul(x2, NegateHigh(punpckldq(y1, x1)))),
              pfadd(pfmul(y2, Neg(punpckldq(x1, y1))), pfmul(z2, NegateHigh(punpckldq(w1, z1)))));
    *rlo = lo;
    *rhi = hi;
}
}  // namespace detail3dnow

Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2) {
    M64 lo, hi;
    detail3dnow::QuatMultiply(&lo, &hi, Load2(q1), Load2(&q1->z), Load2(q2), Load2(&q2->z));
    Store2(out, lo);
    Store2(&out->z, hi);
    femms();
    return out;
}

// Conjugate times the full-precision reciprocal of the squared length; zero
// when the squared length is not above 1.17549435e-38.
Quaternion* QuaternionInverse(Quaternion* out, const Quaternion* q) {
    const M64 xy = Load2(q), zw = Load2(&q->z);
    const M64 s = HorizontalSum(pfadd(pfmul(xy, xy), pfmul(zw, zw)));
    const M64 k = ReciprocalLow(s), keep = NonDegenerateMask(s);
    Store2(out, pand(pfmul(Neg(xy), k), keep));
    Store2(&out->z, pand(pfmul(NegateHigh(Neg(zw)), k), keep));
    femms();
    return out;
}

void QuaternionToAxisAngle(const Quaternion* q, Vector3* axis, float* angle) {
    const M64 xy = Load2(q), zw = Load2(&q->z);
    if (angle != nullptr) {
        const M64 a = Acos3DNow(SplatHigh(zw));
        *angle = LowFloat(pfadd(a, a));
    }
    if (axis != nullptr) {
        Store2(axis, xy);
        Store1(&axis->z, zw);
    }
    femms();
}

namespace detail3dnow {
// 0.5 * sqrt(v) and 0.25 / (0.5 * sqrt(v)) = 0.5 / sqrt(v), from one
// full-precision reciprocal square root.
inline void HalfRoot(M64 v, M64* root, M64* quarterOver) {
    const M64 r = ReciprocalSqrtLow(v);
    const M64 half = Bits2(0x3F000000u);
    *root = pfmul(pfmul(SplatLow(v), r), half);
    *quarterOver = pfmul(r, half);
}
}  // namespace detail3dnow

// The portable algorithm, its square roots and divisions replaced by the
// full-precision reciprocal square root.
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
    float e[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e[r][c] = m->m[r][c];
    const M64 one = Bits2(0x3F800000u);
    const M64 t = pfadd(pfadd(Splat(e[0][0]), Splat(e[1][1])), Splat(e[2][2]));
    alignas(8) float q[4];
    if (LowBits(pfcmpgt(t, Zero())) != 0) {
        M64 w, k;
        detail3dnow::HalfRoot(pfadd(t, one), &w, &k);
        q[3] = LowFloat(w);
        const M64 xy = pfmul(pfsub(MakeFloats(e[1][2], e[2][0]), MakeFloats(e[2][1], e[0][2])), k);
        const M64 z = pfmul(pfsub(Splat(e[0][1]), Splat(e[1][0])), k);
        q[0] = LowFloat(xy);
        q[1] = HighFloat(xy);
        q[2] = LowFloat(z);
    } else {
        const M64 d0 = pfsub(pfsub(Splat(e[0][0]), Splat(e[1][1])), Splat(e[2][2]));
        const M64 d1 = pfsub(pfsub(Splat(e[1][1]), Splat(e[0][0])), Splat(e[2][2]));
        const M64 d2 = pfsub(Splat(e[2][2]), pfadd(Splat(e[0][0]), Splat(e[1][1])));
        const M64 d[3] = {d0, d1, d2};
        int i = LowBits(pfcmpgt(d1, d0)) != 0 ? 1 : 0;
        if (LowBits(pfcmpgt(d2, d[i])) != 0) i = 2;
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        M64 qi, s;
        detail3dnow::HalfRoot(pfadd(d[i], one), &qi, &s);
        q[i] = LowFloat(qi);
        const M64 jk = pfmul(pfadd(MakeFloats(e[j][i], e[k][i]), MakeFloats(e[i][j], e[i][k])), s);
        q[j] = LowFloat(jk);
        q[k] = HighFloat(jk);
        q[3] = LowFloat(pfmul(pfsub(Splat(e[j][k]), Splat(e[k][j])), s));
    }
    Store2(out, Load2(&q[0]));
    Store2(&out->z, Load2(&q[2]));
    femms();
    return out;
}

namespace detail3dnow {
// The quaternion of yaw, pitch and roll from three SinCos3DNow calls on the
// half angles.
inline void YawPitchRoll(M64* lo, M64* hi, float yaw, float pitch, float roll) {
    const M64 half = Bits2(0x3F000000u);
    const M64 r = SinCos3DNow(pfmul(Splat(roll), half));
    const M64 p = SinCos3DNow(pfmul(Splat(pitch), half));
    const M64 y = SinCos3DNow(pfmul(Splat(yaw), half));
    const M64 cr = SplatLow(r), sr = SplatHigh(r), cp = SplatLow(p), sp = SplatHigh(p);
    const M64 cy = SplatLow(y), sy = SplatHigh(y);
    // x = cy*sp*cr + sy*cp*sr;  y = sy*cp*cr - cy*sp*sr
    const M64 ycPair = punpckldq(cy, sy), ysPair = punpckldq(sy, cy);
    const M64 xyFirst = pfmul(pfmul(ycPair, punpckldq(sp, cp)), cr);
    const M64 xySecond = pfmul(pfmul(ysPair, punpckldq(cp, sp)), sr);
    *lo = pfadd(xyFirst, NegateHigh(xySecond));
    // z = cy*cp*sr - sy*sp*cr;  w = cy*cp*cr + sy*sp*sr
    const M64 cycp = pfmul(cy, cp), sysp = pfmul(sy, sp);
    *hi = pfadd(pfmul(cycp, punpckldq(sr, cr)), NegateHigh(Neg(pfmul(sysp, punpckldq(cr, sr)))));
}
}  // namespace detail3dnow

Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll) {
    M64 lo, hi;
    detail3dnow::YawPitchRoll(&lo, &hi, yaw, pitch, roll);
    Store2(out, lo);
    Store2(&out->z, hi);
    femms();
    return out;
}

namespace detail3dnow {
inline void RotationFromQuaternion(Matrix* out, M64 xy, M64 zw) {
    const M64 x = SplatLow(xy), y = SplatHigh(xy), z = SplatLow(zw), w = SplatHigh(zw);
    const M64 x2 = pfadd(x, x), y2 = pfadd(y, y), z2 = pfadd(z, z);
    const M64 xx = pfmul(x, x2), yy = pfmul(y, y2), zz = pfmul(z, z2);
    const M64 xy2 = pfmul(x, y2), xz2 = pfmul(x, z2), yz2 = pfmul(y, z2);
    const M64 wx2 = pfmul(w, x2), wy2 = pfmul(w, y2), wz2 = pfmul(w, z2);
    const M64 one = Bits2(0x3F800000u);
    const M64 zero = Zero();
    const M64 r0 = punpckldq(pfsub(pfsub(one, yy), zz), pfadd(xy2, wz2));
    const M64 r0b = punpckldq(pfsub(xz2, wy2), zero);
    const M64 r1 = punpckldq(pfsub(xy2, wz2), pfsub(pfsub(one, xx), zz));
    const M64 r1b = punpckldq(pfadd(yz2, wx2), zero);
    const M64 r2 = punpckldq(pfadd(xz2, wy2), pfsub(yz2, wx2));
    const M64 r2b = punpckldq(pfsub(pfsub(one, xx), yy), zero);
    Store2(&out->m[0][0], r0);
    Store2(&out->m[0][2], r0b);
    Store2(&out->m[1][0], r1);
    Store2(&out->m[1][2], r1b);
    Store2(&out->m[2][0], r2);
    Store2(&out->m[2][2], r2b);
    Store2(&out->m[3][0], zero);
    Store2(&out->m[3][2], punpckldq(zero, one));
}
}  // namespace detail3dnow

Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q) {
    detail3dnow::RotationFromQuaternion(out, Load2(q), Load2(&q->z));
    femms();
    return out;
}

Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll) {
    M64 lo, hi;
    detail3dnow::YawPitchRoll(&lo, &hi, yaw, pitch, roll);
    detail3dnow::RotationFromQuaternion(out, lo, hi);
    femms();
    return out;
}

Quaternion* QuaternionRotationAxis(Quaternion* out, const Vector3* axis, float angle) {
    Vector3 n;
    family::Vec3Normalize(&n, axis);
    const M64 cs = SinCos3DNow(pfmul(Splat(angle), Bits2(0x3F000000u)));
    const M64 s = SplatHigh(cs);
    Store2(out, pfmul(Load2(&n), s));
    Store2(&out->z, punpckldq(pfmul(Load1(&n.z), s), cs));
    femms();
    return out;
}

Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle) {
    Vector3 n;
    family::Vec3Normalize(&n, axis);
    const M64 cs = SinCos3DNow(Splat(angle));
    const M64 c = SplatLow(cs), s = SplatHigh(cs);
    const M64 t = pfsub(Bits2(0x3F800000u), c);
    const M64 x = Splat(n.x), y = Splat(n.y), z = Splat(n.z);
    const M64 zero = Zero();
    const M64 tx = pfmul(t, x), ty = pfmul(t, y), tz = pfmul(t, z);
    const M64 xs = pfmul(x, s), ys = pfmul(y, s), zs = pfmul(z, s);
    // (t*x*x + c, t*x*y + z*s, t*x*z - y*s, 0)
    Store2(&out->m[0][0], punpckldq(pfadd(pfmul(tx, x), c), pfadd(pfmul(tx, y), zs)));
    Store2(&out->m[0][2], punpckldq(pfsub(pfmul(tx, z), ys), zero));
    // (t*x*y - z*s, t*y*y + c, t*y*z + x*s, 0)
    Store2(&out->m[1][0], punpckldq(pfsub(pfmul(tx, y), zs), pfadd(pfmul(ty, y), c)));
    Store2(&out->m[1][2], punpckldq(pfadd(pfmul(ty, z), xs), zero));
    // (t*x*z + y*s, t*y*z - x*s, t*z*z + c, 0)
    Store2(&out->m[2][0], punpckldq(pfadd(pfmul(tx, z), ys), pfsub(pfmul(ty, z), xs)));
    Store2(&out->m[2][2], punpckldq(pfadd(pfmul(tz, z), c), zero));
    Store2(&out->m[3][0], zero);
    Store2(&out->m[3][2], punpckldq(zero, Bits2(0x3F800000u)));
    femms();
    return out;
}

Matrix* MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane) {
    Plane p;
    family::PlaneNormalize(&p, plane);
    const M64 lxy = Load2(light), lzw = Load2(&light->z);
    const M64 pab = Load2(&p), pcd = Load2(&p.c);
    const M64 dot = HorizontalSum(pfadd(pfmul(pab, lxy), pfmul(pcd, lzw)));
    const float coefficient[4] = {LowFloat(pab), HighFloat(pab), LowFloat(pcd), HighFloat(pcd)};
    M64 rows[4][2];
    for (int i = 0; i < 4; ++i) {
        const M64 pi = Splat(coefficient[i]);
        // dot * delta(i, j) - P[i] * L[j]
        const M64 diagonalLo = i == 0 ? MakeBits(~0u, 0u) : i == 1 ? MakeBits(0u, ~0u) : Zero();
        const M64 diagonalHi = i == 2 ? MakeBits(~0u, 0u) : i == 3 ? MakeBits(0u, ~0u) : Zero();
        rows[i][0] = pfsub(pand(dot, diagonalLo), pfmul(pi, lxy));
        rows[i][1] = pfsub(pand(dot, diagonalHi), pfmul(pi, lzw));
    }
    for (int i = 0; i < 4; ++i) {
        Store2(&out->m[i][0], rows[i][0]);
        Store2(&out->m[i][2], rows[i][1]);
    }
    femms();
    return out;
}

Matrix* MatrixReflect(Matrix* out, const Plane* plane) {
    Plane p;
    family::PlaneNormalize(&p, plane);
    const M64 ab = Load2(&p), cd = Load2(&p.c);
    const M64 minusTwo = Bits2(0xC0000000u);
    // Row i: -2 * P[i] * (a, b, c) plus the identity, row 4 with d.
    const M64 ab2 = pfmul(ab, minusTwo), c2 = pfmul(pand(cd, LowOnlyMask()), minusTwo);
    const float coefficient[4] = {LowFloat(ab), HighFloat(ab), LowFloat(cd), HighFloat(cd)};
    const M64 one = Bits2(0x3F800000u);
    for (int i = 0; i < 4; ++i) {
        const M64 pi = Splat(coefficient[i]);
        M64 lo = pfmul(ab2, pi),
            hi = pand(pfmul(c2, pi), LowOnlyMask());  // (-2a*P, -2b*P), (-2c*P, 0)
        if (i == 0) lo = pfadd(lo, pand(one, MakeBits(~0u, 0u)));
        if (i == 1) lo = pfadd(lo, pand(one, MakeBits(0u, ~0u)));
        if (i == 2) hi = pfadd(hi, pand(one, MakeBits(~0u, 0u)));
        if (i == 3) hi = pfadd(hi, pand(one, MakeBits(0u, ~0u)));
        Store2(&out->m[i][0], lo);
        Store2(&out->m[i][2], hi);
    }
    femms();
    return out;
}

Matrix* MatrixAffineTransformation(Matrix* out, float scaling, const Vector3* rotationCenter,
                                   const Quaternion* rotation, const Vector3* translation) {
    Matrix result;
    family::MatrixScaling(&result, scaling, scaling, scaling);
    if (rotation != nullptr) {
        Matrix r;
        detail3dnow::RotationFromQuaternion(&r, Load2(rotation), Load2(&rotation->z));
        if (rotationCenter != nullptr) {
            const M64 cxy = Load2(rotationCenter), cz = Load1(&rotationCenter->z);
            Store2(&result.m[3][0], pfsub(RowHalf(&result, 3, 0), cxy));
            Store1(&result.m[3][2], pfsub(Load1(&result.m[3][2]), cz));
            detail3dnow::Multiply(&result, &result, &r);
            Store2(&result.m[3][0], pfadd(RowHalf(&result, 3, 0), cxy));
            Store1(&result.m[3][2], pfadd(Load1(&result.m[3][2]), cz));
        } else {
            detail3dnow::Multiply(&result, &result, &r);
        }
    }
    if (translation != nullptr) {
        Store2(&result.m[3][0], pfadd(RowHalf(&result, 3, 0), Load2(translation)));
        Store1(&result.m[3][2], pfadd(Load1(&result.m[3][2]), Load1(&translation->z)));
    }
    *out = result;
    femms();
    return out;
}

// --- Slerp and its compositions (slots 35, 36, 43) -----------------------------

// c = a . b; for c <= 0 the sign of c and of b's weight are flipped (the
// shorter arc). Above 0.99999, or for a NaN c, the weights are 1 - t and t;
// otherwise sin(theta) = sqrt(1 - c^2) from the full-precision reciprocal
// square root, theta = Atan2_3DNow(c, sin(theta)) and the weights are
// sin((1 - t) theta) / sin(theta) and sin(t theta) / sin(theta).
Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
    const M64 axy = Load2(a), azw = Load2(&a->z), bxy = Load2(b), bzw = Load2(&b->z);
    const M64 one = Bits2(0x3F800000u);
    const M64 tt = Splat(t);
    M64 c = HorizontalSum(pfadd(pfmul(axy, bxy), pfmul(azw, bzw)));
    const M64 flip = pand(pcmpeqd(pfcmpgt(c, Zero()), Zero()), SignMask());  // c <= 0
    c = pxor(c, flip);
    M64 k0 = pfsub(one, tt), k1 = tt;
    const bool linear = LowBits(pfcmpgt(c, Bits2(0x3F7FFF58u))) != 0 || std::isnan(LowFloat(c));
    if (!linear) {
        const M64 s2 = pfsub(one, pfmul(c, c));
        const M64 sinTheta = pfmul(s2, ReciprocalSqrtLow(s2));
        const M64 theta = Atan2_3DNow(c, sinTheta);
        const M64 r = ReciprocalLow(sinTheta);
        k0 = pfmul(Sin3DNow(pfmul(k0, theta)), r);
        k1 = pfmul(Sin3DNow(pfmul(k1, theta)), r);
    }
    k1 = pxor(k1, flip);
    Store2(out, pfadd(pfmul(k0, axy), pfmul(k1, bxy)));
    Store2(&out->z, pfadd(pfmul(k0, azw), pfmul(k1, bzw)));
    femms();
    return out;
}

Quaternion* QuaternionSquad(Quaternion* out, const Quaternion* q1, const Quaternion* a,
                            const Quaternion* b, const Quaternion* c, float t) {
    Quaternion u, v;
    family::QuaternionSlerp(&u, q1, c, t);
    family::QuaternionSlerp(&v, a, b, t);
    const M64 tt = Splat(t);
    const M64 w = pfmul(pfsub(Bits2(0x3F800000u), tt), tt);
    family::QuaternionSlerp(out, &u, &v, LowFloat(pfadd(w, w)));
    femms();
    return out;
}

Quaternion* QuaternionBaryCentric(Quaternion* out, const Quaternion* q1, const Quaternion* q2,
                                  const Quaternion* q3, float f, float g) {
    const M64 s = pfadd(Splat(f), Splat(g));
    const float sf = LowFloat(s);
    // s near-equal to 0: q1 itself.
    if (sf >= -1.1920929e-07f && sf <= 1.1920929e-07f) {
        if (out != q1) *out = *q1;
        femms();
        return out;
    }
    Quaternion u, v;
    family::QuaternionSlerp(&u, q1, q2, sf);
    family::QuaternionSlerp(&v, q1, q3, sf);
    family::QuaternionSlerp(out, &u, &v, LowFloat(pfmul(Splat(g), ReciprocalLow(s))));
    femms();
    return out;
}

// --- Logarithm, exponential and the squad set-up (slots 55, 56, 45) ------------

// For w < 1: theta = Acos3DNow(w), s = Sin3DNow(theta); unless s is within
// 1.1920929e-7 of 0 the vector part is scaled by theta / s. w = 0.
Quaternion* QuaternionLn(Quaternion* out, const Quaternion* q) {
    M64 xy = Load2(q), zw = Load2(&q->z);
    const M64 w = SplatHigh(zw);
    if (LowBits(pfcmpgt(Bits2(0x3F800000u), w)) != 0) {
        const M64 theta = Acos3DNow(w);
        const M64 s = Sin3DNow(theta);
        const M64 tolerance = Bits2(0x34000000u);
        if (LowBits(pfcmpgt(pand(s, AbsMask()), tolerance)) != 0) {
            const M64 k = pfmul(theta, ReciprocalLow(s));
            xy = pfmul(xy, k);
            zw = pfmul(zw, k);
        }
    }
    Store2(out, xy);
    Store2(&out->z, pand(zw, LowOnlyMask()));
    femms();
    return out;
}

// theta = |v| (z * rsqrt(z), 0 for v = 0); w = cos theta; unless sin theta is
// within 1.1920929e-7 of 0 the vector part is scaled by sin theta / theta.
Quaternion* QuaternionExp(Quaternion* out, const Quaternion* q) {
    M64 xy = Load2(q);
    M64 z = Load1(&q->z);
    const M64 lengthSquared = HorizontalSum(pfadd(pfmul(xy, xy), pfmul(z, z)));
    const M64 theta = pfmul(lengthSquared, ReciprocalSqrtLow(lengthSquared));
    const M64 cs = SinCos3DNow(theta);
    const M64 s = SplatHigh(cs);
    if (LowBits(pfcmpgt(pand(s, AbsMask()), Bits2(0x34000000u))) != 0) {
        const M64 k = pfmul(s, ReciprocalLow(theta));
        xy = pfmul(xy, k);
        z = pfmul(z, k);
    }
    Store2(out, xy);
    Store2(&out->z, punpckldq(z, cs));
    femms();
    return out;
}

namespace detail3dnow {
// |a - b|^2 > |a + b|^2
inline bool FartherThanNegated(const Quaternion& a, const Quaternion& b) {
    const M64 axy = Load2(&a), azw = Load2(&a.z), bxy = Load2(&b), bzw = Load2(&b.z);
    const M64 dxy = pfsub(axy, bxy), dzw = pfsub(azw, bzw);
    const M64 sxy = pfadd(axy, bxy), szw = pfadd(azw, bzw);
    const M64 difference = HorizontalSum(pfadd(pfmul(dxy, dxy), pfmul(dzw, dzw)));
    const M64 sum = HorizontalSum(pfadd(pfmul(sxy, sxy), pfmul(szw, szw)));
    return LowBits(pfcmpgt(difference, sum)) != 0;
}
inline void Negate(Quaternion* q) {
    Store2(q, Neg(Load2(q)));
    Store2(&q->z, Neg(Load2(&q->z)));
}
// exp(-0.25 * (ln(p * before) + ln(p * after))), p = inverse of the key, then
// key * that.
inline void ControlPoint(Quaternion* out, const Quaternion& key, const Quaternion& before,
                         const Quaternion& after) {
    Quaternion p, l1, l2, e;
    family::QuaternionInverse(&p, &key);
    family::QuaternionMultiply(&l1, &p, &before);
    family::QuaternionLn(&l1, &l1);
    family::QuaternionMultiply(&l2, &p, &after);
    family::QuaternionLn(&l2, &l2);
    const M64 quarter = Bits2(0xBE800000u);
    Store2(&e, pfmul(pfadd(Load2(&l1), Load2(&l2)), quarter));
    Store2(&e.z, pfmul(pfadd(Load2(&l1.z), Load2(&l2.z)), quarter));
    family::QuaternionExp(&e, &e);
    family::QuaternionMultiply(out, &key, &e);
}
}  // namespace detail3dnow

void QuaternionSquadSetup(Quaternion* aOut, Quaternion* bOut, Quaternion* cOut,
                          const Quaternion* q0, const Quaternion* q1, const Quaternion* q2,
                          const Quaternion* q3) {
    Quaternion k0 = *q0, k1 = *q1, k2 = *q2, k3 = *q3;
    if (detail3dnow::FartherThanNegated(k0, k1)) detail3dnow::Negate(&k0);
    if (detail3dnow::FartherThanNegated(k1, k2)) detail3dnow::Negate(&k2);
    if (detail3dnow::FartherThanNegated(k2, k3)) detail3dnow::Negate(&k3);
    detail3dnow::ControlPoint(aOut, k1, k0, k2);
    detail3dnow::ControlPoint(bOut, k2, k1, k3);
    *cOut = k2;
    femms();
}
