// Inline helpers on the vector records: sums, products, lengths, component-wise
// extremes and the planar and spatial cross products. They are plain inline
// code, never dispatched, in the library's calling convention: the output
// record first and returned, inputs as pointers to const records, scalar
// results returned. Every helper reads all of its inputs before it writes its
// output, so the output may be any of the inputs.
#pragma once

#include <cmath>

#include "types.h"

namespace v3id {

// ---- 2 components ------------------------------------------------------------

/// The dot product a · b, in single precision, summed in the order x, y.
constexpr float Vec2Dot(const Vector2* a, const Vector2* b) { return detail::Dot(*a, *b); }

/// The squared length v · v, in single precision: +inf once it exceeds the float range.
constexpr float Vec2LengthSq(const Vector2* v) { return detail::Dot(*v, *v); }

/// The length of v, summed and rooted in double and rounded once, so that it neither
/// overflows nor underflows for finite components. NaN when a component is NaN, otherwise
/// +inf when one is infinite.
inline float Vec2Length(const Vector2* v) {
    return static_cast<float>(std::sqrt(detail::SumOfSquaresWide(*v)));
}

/// a + s·(b − a) per component: s = 0 gives a exactly, s = 1 gives b up to the rounding of b − a,
/// and s outside [0, 1] extrapolates along the line. out may be a or b.
constexpr Vector2* Vec2Lerp(Vector2* out, const Vector2* a, const Vector2* b, float s) {
    *out = detail::Zip(*a, *b, [s](float p, float q) { return p + s * (q - p); });
    return out;
}

/// a + b per component. out may be a or b.
constexpr Vector2* Vec2Add(Vector2* out, const Vector2* a, const Vector2* b) {
    *out = *a + *b;
    return out;
}

/// a − b per component. out may be a or b.
constexpr Vector2* Vec2Subtract(Vector2* out, const Vector2* a, const Vector2* b) {
    *out = *a - *b;
    return out;
}

/// Every component of v multiplied by s. out may be v.
constexpr Vector2* Vec2Scale(Vector2* out, const Vector2* v, float s) {
    *out = *v * s;
    return out;
}

/// The component-wise minimum: a's component where it is less than b's, otherwise b's
/// (so a NaN in either input yields b's component). out may be a or b.
constexpr Vector2* Vec2Minimize(Vector2* out, const Vector2* a, const Vector2* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p < q ? p : q; });
    return out;
}

/// The component-wise maximum: a's component where it is greater than b's, otherwise b's
/// (so a NaN in either input yields b's component). out may be a or b.
constexpr Vector2* Vec2Maximize(Vector2* out, const Vector2* a, const Vector2* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p > q ? p : q; });
    return out;
}

/// a.x·b.y − a.y·b.x, the z component of the spatial cross product of (a, 0) and (b, 0):
/// positive when b lies counter-clockwise of a (x to the right, y up), negative when
/// clockwise, zero when they are parallel or either is zero.
constexpr float Vec2CCW(const Vector2* a, const Vector2* b) { return a->x * b->y - a->y * b->x; }

// ---- 3 components ------------------------------------------------------------

/// The dot product a · b, in single precision, summed in the order x, y, z.
constexpr float Vec3Dot(const Vector3* a, const Vector3* b) { return detail::Dot(*a, *b); }

/// The squared length v · v, in single precision: +inf once it exceeds the float range.
constexpr float Vec3LengthSq(const Vector3* v) { return detail::Dot(*v, *v); }

/// The length of v, summed and rooted in double and rounded once, so that it neither
/// overflows nor underflows for finite components. NaN when a component is NaN, otherwise
/// +inf when one is infinite.
inline float Vec3Length(const Vector3* v) {
    return static_cast<float>(std::sqrt(detail::SumOfSquaresWide(*v)));
}

/// a + s·(b − a) per component: s = 0 gives a exactly, s = 1 gives b up to the rounding of b − a,
/// and s outside [0, 1] extrapolates along the line. out may be a or b.
constexpr Vector3* Vec3Lerp(Vector3* out, const Vector3* a, const Vector3* b, float s) {
    *out = detail::Zip(*a, *b, [s](float p, float q) { return p + s * (q - p); });
    return out;
}

/// a + b per component. out may be a or b.
constexpr Vector3* Vec3Add(Vector3* out, const Vector3* a, const Vector3* b) {
    *out = *a + *b;
    return out;
}

/// a − b per component. out may be a or b.
constexpr Vector3* Vec3Subtract(Vector3* out, const Vector3* a, const Vector3* b) {
    *out = *a - *b;
    return out;
}

/// Every component of v multiplied by s. out may be v.
constexpr Vector3* Vec3Scale(Vector3* out, const Vector3* v, float s) {
    *out = *v * s;
    return out;
}

/// The component-wise minimum: a's component where it is less than b's, otherwise b's
/// (so a NaN in either input yields b's component). out may be a or b.
constexpr Vector3* Vec3Minimize(Vector3* out, const Vector3* a, const Vector3* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p < q ? p : q; });
    return out;
}

/// The component-wise maximum: a's component where it is greater than b's, otherwise b's
/// (so a NaN in either input yields b's component). out may be a or b.
constexpr Vector3* Vec3Maximize(Vector3* out, const Vector3* a, const Vector3* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p > q ? p : q; });
    return out;
}

/// The cross product a × b = (a.y·b.z − a.z·b.y, a.z·b.x − a.x·b.z, a.x·b.y − a.y·b.x),
/// perpendicular to both; zero when they are parallel. Computed before out is written, so
/// out may be a or b.
constexpr Vector3* Vec3Cross(Vector3* out, const Vector3* a, const Vector3* b) {
    *out = Vector3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}

// ---- 4 components ------------------------------------------------------------

/// The dot product a · b, in single precision, summed in the order x, y, z, w.
constexpr float Vec4Dot(const Vector4* a, const Vector4* b) { return detail::Dot(*a, *b); }

/// The squared length v · v, in single precision: +inf once it exceeds the float range.
constexpr float Vec4LengthSq(const Vector4* v) { return detail::Dot(*v, *v); }

/// The length of v, summed and rooted in double and rounded once, so that it neither
/// overflows nor underflows for finite components. NaN when a component is NaN, otherwise
/// +inf when one is infinite.
inline float Vec4Length(const Vector4* v) {
    return static_cast<float>(std::sqrt(detail::SumOfSquaresWide(*v)));
}

/// a + s·(b − a) per component: s = 0 gives a exactly, s = 1 gives b up to the rounding of b − a,
/// and s outside [0, 1] extrapolates along the line. out may be a or b.
constexpr Vector4* Vec4Lerp(Vector4* out, const Vector4* a, const Vector4* b, float s) {
    *out = detail::Zip(*a, *b, [s](float p, float q) { return p + s * (q - p); });
    return out;
}

/// a + b per component. out may be a or b.
constexpr Vector4* Vec4Add(Vector4* out, const Vector4* a, const Vector4* b) {
    *out = *a + *b;
    return out;
}

/// a − b per component. out may be a or b.
constexpr Vector4* Vec4Subtract(Vector4* out, const Vector4* a, const Vector4* b) {
    *out = *a - *b;
    return out;
}

/// Every component of v multiplied by s. out may be v.
constexpr Vector4* Vec4Scale(Vector4* out, const Vector4* v, float s) {
    *out = *v * s;
    return out;
}

/// The component-wise minimum: a's component where it is less than b's, otherwise b's
/// (so a NaN in either input yields b's component). out may be a or b.
constexpr Vector4* Vec4Minimize(Vector4* out, const Vector4* a, const Vector4* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p < q ? p : q; });
    return out;
}

/// The component-wise maximum: a's component where it is greater than b's, otherwise b's
/// (so a NaN in either input yields b's component). out may be a or b.
constexpr Vector4* Vec4Maximize(Vector4* out, const Vector4* a, const Vector4* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p > q ? p : q; });
    return out;
}

}  // namespace v3id
