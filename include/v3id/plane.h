/// \file
/// \brief Planes a*x + b*y + c*z + d = 0: normalisation, construction,
/// intersection with a line, transformation.
///
/// (a, b, c) is the normal; with a unit normal, a*x + b*y + c*z + d is the
/// signed distance of (x, y, z). No operation checks its pointers.
#pragma once

#include <cstdint>

#include "export.h"
#include "types.h"

namespace v3id {

/// p scaled so that its normal has unit length (d scaled alike). A squared
/// normal within 2^-23 of 1 copies p; one of at most 1.17549435e-38 (zero,
/// tiny or NaN) gives (0, 0, 0, 0), d included. Works in place.
///
/// Families: the SSE class gives the zero plane below 2^-46 and has no
/// near-unit copy; 3DNow! has no near-unit copy.
V3ID_API Plane* PlaneNormalize(Plane* out, const Plane* p);

/// The point where the infinite line through lineStart and lineEnd meets p
/// (not limited to the segment). Returns null, and leaves out unwritten, when
/// the line is parallel to the plane, the two points are equal, or the
/// intersection lies beyond the float range. p need not be normalised.
V3ID_API Vector3* PlaneIntersectLine(Vector3* out, const Plane* p, const Vector3* lineStart,
                                     const Vector3* lineEnd);

/// The plane through point with the given normal, which is used as it is
/// (not normalised). out may be normal but not point.
V3ID_API Plane* PlaneFromPointNormal(Plane* out, const Vector3* point, const Vector3* normal);

/// The plane through p1, p2, p3 with the unit normal (p2 - p1) x (p3 - p1)
/// (swapping two points flips it). Collinear or coincident points give the zero plane. out must
/// not be p1.
///
/// Families: the SSE class has no zero test: collinear or coincident points
/// give NaN.
V3ID_API Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2,
                                const Vector3* p3);

/// (a, b, c, d) * m. To move a plane by a point transform T pass the inverse
/// transpose of T; the result is not renormalised. Works in place.
V3ID_API Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m);

/// n planes as by PlaneTransform: plane i read at in + i * inStride bytes and
/// written at out + i * outStride bytes, in ascending order; in place with
/// equal strides works. n = 0 writes nothing.
V3ID_API Plane* PlaneTransformArray(Plane* out, uint32_t outStride, const Plane* in,
                                    uint32_t inStride, const Matrix* m, uint32_t n);

}  // namespace v3id

#include "plane_inline.h"
