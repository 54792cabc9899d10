// Portable plane operations. A plane (a, b, c, d) is a*x + b*y + c*z + d = 0.
//
// Sums of products are carried in double and rounded once when stored. Every
// operation copies what it reads before it writes, so its output may share
// storage with any of its inputs.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::portable {

namespace {

constexpr float kSmallestNormal = std::bit_cast<float>(uint32_t{0x00800000});

// s within 2^-23 of 1, the difference formed in double (NaN is never near).
bool IsNearOne(float s) {
    const double d = double(s) - 1.0;
    return d >= -0x1p-23 && d <= 0x1p-23;
}

Plane Transformed(const Plane& p, const Matrix& m) {
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = static_cast<float>(double(p.a) * m.m[0][c] + double(p.b) * m.m[1][c] +
                                  double(p.c) * m.m[2][c] + double(p.d) * m.m[3][c]);
    return {r[0], r[1], r[2], r[3]};
}

}  // namespace

// Scales the plane so its normal has unit length. A normal already within
// 2^-23 of unit length leaves the plane as it is; a normal whose squared
// length is not above the smallest normal float (or NaN) gives (0, 0, 0, 0).
Plane* PlaneNormalize(Plane* out, const Plane* p) {
    const Plane in = *p;
    const float s =
        static_cast<float>(double(in.a) * in.a + double(in.b) * in.b + double(in.c) * in.c);
    if (IsNearOne(s)) {
        if (out != p) *out = in;
        return out;
    }
    if (!(s > kSmallestNormal)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    const double k = 1.0 / std::sqrt(double(s));
    *out = {static_cast<float>(in.a * k), static_cast<float>(in.b * k),
            static_cast<float>(in.c * k), static_cast<float>(in.d * k)};
    return out;
}

// The point where the infinite line through p1 and p2 meets the plane. Null,
// with out untouched, when the line runs parallel to the plane (or p1 = p2)
// or when the line parameter is not finite.
Vector3* PlaneIntersectLine(Vector3* out, const Plane* p, const Vector3* lineStart,
                            const Vector3* lineEnd) {
    const Plane plane = *p;
    const Vector3 p1 = *lineStart, p2 = *lineEnd;
    const double d1 = double(plane.a) * p1.x + double(plane.b) * p1.y + double(plane.c) * p1.z;
    const double d2 = double(plane.a) * p2.x + double(plane.b) * p2.y + double(plane.c) * p2.z;
    const double den = d1 - d2;
    if (den == 0.0) return nullptr;
    const float t = static_cast<float>((d1 + plane.d) / den);
    if (!std::isfinite(t)) return nullptr;
    *out = {static_cast<float>((double(p2.x) - p1.x) * t + p1.x),
            static_cast<float>((double(p2.y) - p1.y) * t + p1.y),
            static_cast<float>((double(p2.z) - p1.z) * t + p1.z)};
    return out;
}

// The plane through point with the given normal, used as it is.
Plane* PlaneFromPointNormal(Plane* out, const Vector3* point, const Vector3* normal) {
    const Vector3 n = *normal, q = *point;
    const float d =
        static_cast<float>(-(double(q.y) * n.y + double(q.z) * n.z + double(q.x) * n.x));
    *out = {n.x, n.y, n.z, d};
    return out;
}

// The plane through three points with (p2 - p1) x (p3 - p1) as its unit
// normal, normalised through the public Vec3Normalize. Collinear or
// coincident points give a zero normal and d = 0 (of either sign).
Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2, const Vector3* p3) {
    const Vector3 a = *p1, b = *p2, c = *p3;
    const Vector3 u{a.x - b.x, a.y - b.y, a.z - b.z};
    const Vector3 w{a.x - c.x, a.y - c.y, a.z - c.z};
    Vector3 n{static_cast<float>(double(u.y) * w.z - double(u.z) * w.y),
              static_cast<float>(double(u.z) * w.x - double(u.x) * w.z),
              static_cast<float>(double(u.x) * w.y - double(u.y) * w.x)};
    v3id::Vec3Normalize(&n, &n);
    const float d =
        static_cast<float>(-(double(n.z) * a.z + double(n.y) * a.y + double(n.x) * a.x));
    *out = {n.x, n.y, n.z, d};
    return out;
}

// (a, b, c, d) * M. To move a plane by a point transform T, pass the inverse
// transpose of T; the result's normal is not renormalised.
Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
    *out = Transformed(*p, *m);
    return out;
}

// PlaneTransform over n planes at byte strides, in ascending order; each
// plane is read completely before its result is written, so equal strides
// over the same buffer transform in place.
Plane* PlaneTransformArray(Plane* out, uint32_t outStride, const Plane* in, uint32_t inStride,
                           const Matrix* m, uint32_t n) {
    auto* dst = reinterpret_cast<unsigned char*>(out);
    const auto* src = reinterpret_cast<const unsigned char*>(in);
    for (uint32_t i = 0; i < n; ++i) {
        Plane plane;
        std::memcpy(&plane, src + std::size_t{i} * inStride, sizeof plane);
        const Plane result = Transformed(plane, *m);
        std::memcpy(dst + std::size_t{i} * outStride, &result, sizeof result);
    }
    return out;
}

}  // namespace v3id::portable
