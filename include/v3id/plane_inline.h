// Inline helpers on planes: the plane equation evaluated at a point or a
// direction, and a uniform scale. Plain inline code, never dispatched, in the
// library's calling convention: the output record first and returned, inputs
// as pointers to const records, scalar results returned.
#pragma once

#include "types.h"

namespace v3id {

/// a·v.x + b·v.y + c·v.z + d·v.w, the plane's coefficients dotted with a homogeneous point
/// (w = 1) or direction (w = 0). Single precision, summed in that order.
constexpr float PlaneDot(const Plane* p, const Vector4* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}

/// a·v.x + b·v.y + c·v.z + d, the plane equation at the point v: zero on the plane, positive on
/// the side the normal points to, and the signed distance when the normal has unit length.
constexpr float PlaneDotCoord(const Plane* p, const Vector3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

/// a·v.x + b·v.y + c·v.z, the normal (a, b, c) dotted with the direction v (d is not read).
constexpr float PlaneDotNormal(const Plane* p, const Vector3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

/// All four coefficients multiplied by s: for s ≠ 0 the same plane, with its equation scaled
/// (s < 0 also turns the normal round). out may be p.
constexpr Plane* PlaneScale(Plane* out, const Plane* p, float s) {
    *out = detail::Map(*p, [s](float c) { return c * s; });
    return out;
}

}  // namespace v3id
