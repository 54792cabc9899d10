// The 3DNow! forms, in two-lane arithmetic. Included by the translation units
// of the family (see kernels.inc); `family::` names the sibling forms of the
// same build. Every form reads all of its inputs before it writes its output,
// so the output may be any input record, and ends the MMX state with femms()
// before it returns. Records are read and written in 8-byte halves (or a
// 4-byte last component): no caller data needs any alignment.

// --- Record access -------------------------------------------------------------

// Columns 2h and 2h+1 of row r.
inline M64 RowHalf(const Matrix* m, int r, int h) { return Load2(&m->m[r][2 * h]); }

// x*row0 + y*row1 + z*row2 + w*row3 over the columns of half h, as
// (x*row0 + y*row1) + (z*row2 + w*row3); the lane splats x, y, z, w are given.
inline M64 Combine4(const Matrix* m, int h, M64 x, M64 y, M64 z, M64 w) {
    return pfadd(pfadd(pfmul(x, RowHalf(m, 0, h)), pfmul(y, RowHalf(m, 1, h))),
                 pfadd(pfmul(z, RowHalf(m, 2, h)), pfmul(w, RowHalf(m, 3, h))));
}
// (x, y, z, 1) * M over half h.
inline M64 CombinePoint(const Matrix* m, int h, M64 x, M64 y, M64 z) {
    return pfadd(pfadd(pfmul(x, RowHalf(m, 0, h)), pfmul(y, RowHalf(m, 1, h))),
                 pfadd(pfmul(z, RowHalf(m, 2, h)), RowHalf(m, 3, h)));
}
// (x, y, 0, 1) * M over half h.
inline M64 CombinePoint2(const Matrix* m, int h, M64 x, M64 y) {
    return pfadd(pfadd(pfmul(x, RowHalf(m, 0, h)), pfmul(y, RowHalf(m, 1, h))), RowHalf(m, 3, h));
}
// (x, y, z, 0) * M over half h.
inline M64 CombineNormal(const Matrix* m, int h, M64 x, M64 y, M64 z) {
    return pfadd(pfadd(pfmul(x, RowHalf(m, 0, h)), pfmul(y, RowHalf(m, 1, h))),
                 pfmul(z, RowHalf(m, 2, h)));
}

// --- Transforms (slots 0-2, 5, 6, 9, 10, 34) -------------------------------------

Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
    const M64 xy = Load2(v);
    const M64 x = SplatLow(xy), y = SplatHigh(xy);
    const M64 lo = CombinePoint2(m, 0, x, y);
    const M64 hi = CombinePoint2(m, 1, x, y);
    Store2(&out->x, lo);
    Store2(&out->z, hi);
    femms();
    return out;
}

Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
    const M64 xy = Load2(v);
    const M64 x = SplatLow(xy), y = SplatHigh(xy), z = SplatLow(Load1(&v->z));
    const M64 lo = CombinePoint(m, 0, x, y, z);
    const M64 hi = CombinePoint(m, 1, x, y, z);
    Store2(&out->x, lo);
    Store2(&out->z, hi);
    femms();
    return out;
}

namespace detail3dnow {
inline void Transform4(void* out, const void* in, const Matrix* m) {
    const M64 xy = Load2(in);
    const M64 zw = Load2(static_cast<const char*>(in) + 8);
    const M64 x = SplatLow(xy), y = SplatHigh(xy), z = SplatLow(zw), w = SplatHigh(zw);
    const M64 lo = Combine4(m, 0, x, y, z, w);
    const M64 hi = Combine4(m, 1, x, y, z, w);
    Store2(out, lo);
    Store2(static_cast<char*>(out) + 8, hi);
}
}  // namespace detail3dnow

Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
    detail3dnow::Transform4(out, v, m);
    femms();
    return out;
}

// A form of its own, computing what Vec4Transform computes on (a, b, c, d).
Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
    detail3dnow::Transform4(out, p, m);
    femms();
    return out;
}

Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
    const M64 xy = Load2(v);
    const M64 r =
        pfadd(pfmul(SplatLow(xy), RowHalf(m, 0, 0)), pfmul(SplatHigh(xy), RowHalf(m, 1, 0)));
    Store2(out, r);
    femms();
    return out;
}

Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    const M64 xy = Load2(v);
    const M64 x = SplatLow(xy), y = SplatHigh(xy), z = SplatLow(Load1(&v->z));
    const M64 lo = CombineNormal(m, 0, x, y, z);
    const M64 hi = CombineNormal(m, 1, x, y, z);
    Store2(out, lo);
    Store1(&out->z, hi);
    femms();
    return out;
}

namespace detail3dnow {
// The shared point transform: (x, y, z, 1) * M divided by its w, always
// dividing (no test of w), through the full-precision reciprocal.
inline void TransformPoint(Vector3* out, const Vector3* v, const Matrix* m) {
    const M64 xy = Load2(v);
    const M64 x = SplatLow(xy), y = SplatHigh(xy), z = SplatLow(Load1(&v->z));
    const M64 lo = CombinePoint(m, 0, x, y, z);
    const M64 hi = CombinePoint(m, 1, x, y, z);
    const M64 r = ReciprocalLow(SplatHigh(hi));
    Store2(out, pfmul(lo, r));
    Store1(&out->z, pfmul(hi, r));
}
}  // namespace detail3dnow

Vector2* Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m) {
    const M64 xy = Load2(v);
    const M64 x = SplatLow(xy), y = SplatHigh(xy);
    const M64 lo = CombinePoint2(m, 0, x, y);
    const M64 hi = CombinePoint2(m, 1, x, y);
    Store2(out, pfmul(lo, ReciprocalLow(SplatHigh(hi))));
    femms();
    return out;
}

Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    detail3dnow::TransformPoint(out, v, m);
    femms();
    return out;
}

// --- Normalisations (slots 7, 8, 46) -------------------------------------------
// Full-precision reciprocal square root; a squared length that is not
// greater than 1.17549435e-38 (NaN included) masks the result to zero. There
// is no copy of near-unit input.

Vector2* Vec2Normalize(Vector2* out, const Vector2* v) {
    const M64 xy = Load2(v);
    const M64 s = HorizontalSum(pfmul(xy, xy));
    const M64 k = ReciprocalSqrtLow(s), keep = NonDegenerateMask(s);
    Store2(out, pand(pfmul(xy, k), keep));
    femms();
    return out;
}

Vector3* Vec3Normalize(Vector3* out, const Vector3* v) {
    const M64 xy = Load2(v);
    const M64 z = Load1(&v->z);  // (z, 0)
    const M64 s = HorizontalSum(pfadd(pfmul(xy, xy), pfmul(z, z)));
    const M64 k = ReciprocalSqrtLow(s), keep = NonDegenerateMask(s);
    Store2(out, pand(pfmul(xy, k), keep));
    Store1(&out->z, pand(pfmul(z, k), keep));
    femms();
    return out;
}

namespace detail3dnow {
inline void Normalize4(void* out, const void* in) {
    const M64 xy = Load2(in);
    const M64 zw = Load2(static_cast<const char*>(in) + 8);
    const M64 s = HorizontalSum(pfadd(pfmul(xy, xy), pfmul(zw, zw)));
    const M64 k = ReciprocalSqrtLow(s), keep = NonDegenerateMask(s);
    Store2(out, pand(pfmul(xy, k), keep));
    Store2(static_cast<char*>(out) + 8, pand(pfmul(zw, k), keep));
}
}  // namespace detail3dnow

Vector4* Vec4Normalize(Vector4* out, const Vector4* v) {
    detail3dnow::Normalize4(out, v);
    femms();
    return out;
}

Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q) {
    detail3dnow::Normalize4(out, q);
    femms();
    return out;
}

// --- Vec4Cross (slot 16) --------------------------------------------------------

Vector4* Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w) {
    const M64 vxy = Load2(v), vzw = Load2(&v->z);
    const M64 wxy = Load2(w), wzw = Load2(&w->z);
    const M64 vx = SplatLow(vxy), vy = SplatHigh(vxy), vz = SplatLow(vzw);
    // (a, b) = (vx*wy - vy*wx, vx*wz - vz*wx)
    const M64 ab =
        pfsub(pfmul(vx, punpckldq(SplatHigh(wxy), wzw)), pfmul(punpckldq(vy, vz), SplatLow(wxy)));
    // (c, d) = (vx*ww - vw*wx, vy*wz - vz*wy)
    const M64 cd = pfsub(pfmul(punpckldq(vx, vy), punpckldq(SplatHigh(wzw), wzw)),
                         pfmul(punpckldq(SplatHigh(vzw), vz), punpckldq(wxy, SplatHigh(wxy))));
    // (e, f) = (vy*ww - vw*wy, vz*ww - vw*wz)
    const M64 ef = pfsub(pfmul(punpckldq(vy, vz), SplatHigh(wzw)),
                         pfmul(SplatHigh(vzw), punpckldq(SplatHigh(wxy), wzw)));
    const M64 uxy = Load2(u), uzw = Load2(&u->z);
    const M64 ux = SplatLow(uxy), uy = SplatHigh(uxy), uz = SplatLow(uzw), uw = SplatHigh(uzw);
    const M64 a = SplatLow(ab), b = SplatHigh(ab), c = SplatLow(cd), d = SplatHigh(cd);
    const M64 e = SplatLow(ef), f = SplatHigh(ef);
    // x = f*uy - e*uz + d*uw;  y = -f*ux + c*uz - b*uw
    const M64 xy = pfadd(
        pfsub(pfmul(punpckldq(f, c), punpckldq(uy, uz)), pfmul(punpckldq(e, f), punpckldq(uz, ux))),
        pfmul(punpckldq(d, pxor(b, SignMask())), uw));
    // z = e*ux - c*uy + a*uw;  w = -d*ux + b*uy - a*uz
    const M64 zw = pfadd(
        pfsub(pfmul(punpckldq(e, b), punpckldq(ux, uy)), pfmul(punpckldq(c, d), punpckldq(uy, ux))),
        pfmul(a, punpckldq(uw, pxor(uz, SignMask()))));
    Store2(out, xy);
    Store2(&out->z, zw);
    femms();
    return out;
}
