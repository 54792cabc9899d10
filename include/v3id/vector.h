/// \file
/// \brief Vectors of 2, 3 and 4 components: normalisation, cross product,
/// splines, transforms by a matrix (single and array) and projection.
///
/// Vectors are row vectors transformed as v * M. Every operation returns out.
/// out may be the same record as any input unless a comment says otherwise;
/// partially overlapping records are not supported. No operation checks its
/// pointers: only those documented as optional may be null.
///
/// **Arrays.** The array forms take (out, outStride, in, inStride, ..., n):
/// element i is read at in + i * inStride bytes and written at
/// out + i * outStride bytes, so strides may exceed the element size to skip
/// interleaved data. Elements are processed in ascending order, each read
/// completely before it is written: a call with out == in and equal strides
/// works in place, provided the stride is at least the size of the output
/// element. n = 0 reads and writes nothing. The matrix must not lie in the
/// output range. Each element's result is that of the single form of the same
/// family (bit for bit in the SSE class), except that the AMD SSE array forms
/// installed beside 3DNow! divide by a refined estimate of 1/w where the
/// 3DNow! single forms use a full-precision reciprocal.
#pragma once

#include <cstdint>

#include "export.h"
#include "types.h"

namespace v3id {

/// \name Normalisation
/// v scaled to unit length: v / |v|, by one square root and one division.
/// A squared length within 2^-23 of 1 copies v unchanged; a squared length
/// of at most 1.17549435e-38 (zero, tiny, or NaN) gives the zero vector.
/// Infinite components follow IEEE arithmetic. Works in place.
/// \{

/// Normalises a 2-component vector. Families: 3DNow! has no near-unit copy.
V3ID_API Vector2* Vec2Normalize(Vector2* out, const Vector2* v);

/// Normalises a 3-component vector.
///
/// Families: x87 (installed in every state) copies v when the squared length
/// is within 1e-5 of 1 and otherwise scales by a table estimate of 1/sqrt
/// (relative error below 1.5e-6); the SSE class gives zero below 2^-46 or
/// NaN and scales by a refined estimate, with no near-unit copy; 3DNow! has
/// no near-unit copy.
V3ID_API Vector3* Vec3Normalize(Vector3* out, const Vector3* v);

/// Normalises a 4-component vector.
///
/// Families: the SSE class has no zero test, so a zero, tiny or NaN squared
/// length gives NaN components, and no near-unit copy; 3DNow! has no
/// near-unit copy.
V3ID_API Vector4* Vec4Normalize(Vector4* out, const Vector4* v);
/// \}

/// The four-dimensional cross product of u, v and w: orthogonal to all three;
/// swapping two inputs negates it. out may be any input.
V3ID_API Vector4* Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w);

/// \name Splines and barycentric combination
/// Component by component; out may be any input. s, f and g are not clamped:
/// values outside [0, 1] extrapolate.
/// \{

/// Hermite spline from p1 (s = 0, tangent t1) to p2 (s = 1, tangent t2).
V3ID_API Vector2* Vec2Hermite(Vector2* out, const Vector2* p1, const Vector2* t1, const Vector2* p2,
                              const Vector2* t2, float s);
/// Hermite spline from p1 (s = 0, tangent t1) to p2 (s = 1, tangent t2).
V3ID_API Vector3* Vec3Hermite(Vector3* out, const Vector3* p1, const Vector3* t1, const Vector3* p2,
                              const Vector3* t2, float s);
/// Hermite spline from p1 (s = 0, tangent t1) to p2 (s = 1, tangent t2).
V3ID_API Vector4* Vec4Hermite(Vector4* out, const Vector4* p1, const Vector4* t1, const Vector4* p2,
                              const Vector4* t2, float s);

/// Catmull-Rom spline through p1 (s = 0) and p2 (s = 1), shaped by p0 and p3:
/// the tangent at p1 is (p2 - p0) / 2, at p2 it is (p3 - p1) / 2.
V3ID_API Vector2* Vec2CatmullRom(Vector2* out, const Vector2* p0, const Vector2* p1,
                                 const Vector2* p2, const Vector2* p3, float s);
/// Catmull-Rom spline through p1 (s = 0) and p2 (s = 1), shaped by p0 and p3.
V3ID_API Vector3* Vec3CatmullRom(Vector3* out, const Vector3* p0, const Vector3* p1,
                                 const Vector3* p2, const Vector3* p3, float s);
/// Catmull-Rom spline through p1 (s = 0) and p2 (s = 1), shaped by p0 and p3.
V3ID_API Vector4* Vec4CatmullRom(Vector4* out, const Vector4* p0, const Vector4* p1,
                                 const Vector4* p2, const Vector4* p3, float s);

/// p1 + f * (p2 - p1) + g * (p3 - p1): p1 at (0, 0), p2 at (1, 0), p3 at (0, 1).
V3ID_API Vector2* Vec2BaryCentric(Vector2* out, const Vector2* p1, const Vector2* p2,
                                  const Vector2* p3, float f, float g);
/// p1 + f * (p2 - p1) + g * (p3 - p1): p1 at (0, 0), p2 at (1, 0), p3 at (0, 1).
V3ID_API Vector3* Vec3BaryCentric(Vector3* out, const Vector3* p1, const Vector3* p2,
                                  const Vector3* p3, float f, float g);
/// p1 + f * (p2 - p1) + g * (p3 - p1): p1 at (0, 0), p2 at (1, 0), p3 at (0, 1).
V3ID_API Vector4* Vec4BaryCentric(Vector4* out, const Vector4* p1, const Vector4* p2,
                                  const Vector4* p3, float f, float g);
/// \}

/// \name Transforms by a matrix
/// Transform: the homogeneous result (x, y, [z,] 1) * M, all four components.
/// Coord: a point, (x, y, [z,] 1) * M divided by its w. The division is
/// skipped when w is within 2^-23 of 1; w = 0 gives infinite components (NaN
/// where the component is 0). Normal: a direction, (x, y, [z,] 0) * M, which
/// ignores the translation row (and column 4). Works in place.
///
/// Families (Coord forms): the SSE class always multiplies by a refined
/// estimate of 1/w (last-bit differences at w = 1; NaN for |w| below about
/// 2^-128); 3DNow! always divides and gives large finite values for w = 0.
/// \{

/// (x, y, 0, 1) * m; row 3 of m is not used.
V3ID_API Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m);
/// (x, y, z, 1) * m.
V3ID_API Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m);
/// (x, y, z, w) * m.
V3ID_API Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m);
/// The point (x, y) transformed by m and divided by w.
V3ID_API Vector2* Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m);
/// The point (x, y, z) transformed by m and divided by w.
V3ID_API Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m);
/// The direction (x, y) transformed by the upper 2 x 2 block of m.
V3ID_API Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m);
/// The direction (x, y, z) transformed by the upper 3 x 3 block of m. For
/// surface normals pass the inverse transpose of a non-uniform transform;
/// the result is not renormalised.
V3ID_API Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m);
/// \}

/// \name Array transforms
/// n elements as by the single form named; see "Arrays" in this file's
/// description for strides and in-place use. A Vector4 output written over
/// Vector2 or Vector3 input in place needs strides of at least 16 bytes.
/// \{

/// n elements as by Vec2Transform.
V3ID_API Vector4* Vec2TransformArray(Vector4* out, uint32_t outStride, const Vector2* in,
                                     uint32_t inStride, const Matrix* m, uint32_t n);
/// n elements as by Vec2TransformCoord.
V3ID_API Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                          uint32_t inStride, const Matrix* m, uint32_t n);
/// n elements as by Vec2TransformNormal.
V3ID_API Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                           uint32_t inStride, const Matrix* m, uint32_t n);
/// n elements as by Vec3Transform.
V3ID_API Vector4* Vec3TransformArray(Vector4* out, uint32_t outStride, const Vector3* in,
                                     uint32_t inStride, const Matrix* m, uint32_t n);
/// n elements as by Vec3TransformCoord.
V3ID_API Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                          uint32_t inStride, const Matrix* m, uint32_t n);
/// n elements as by Vec3TransformNormal.
V3ID_API Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                           uint32_t inStride, const Matrix* m, uint32_t n);
/// n elements as by Vec4Transform.
V3ID_API Vector4* Vec4TransformArray(Vector4* out, uint32_t outStride, const Vector4* in,
                                     uint32_t inStride, const Matrix* m, uint32_t n);
/// \}

/// \name Projection
/// The matrices are combined as world * view * projection; each of the three
/// and the viewport is optional (null skips it; no matrix at all is the
/// identity). The caller's matrices are never written. The viewport maps
/// normalised device coordinates (x, y in [-1, 1], y up; z in [0, 1]) to
/// pixels, y down from Y, and z to [MinZ, MaxZ]; its integer fields count as
/// unsigned. Width or Height 0, or MinZ = MaxZ, give infinite or NaN results.
/// The division by w is that of Vec3TransformCoord (see its families).
/// \{

/// The object-space point v in screen coordinates (or in normalised device
/// coordinates without a viewport).
V3ID_API Vector3* Vec3Project(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                              const Matrix* projection, const Matrix* view, const Matrix* world);

/// The screen point v (x, y in pixels, z depth in [MinZ, MaxZ]) back in object
/// space: the inverse of Vec3Project. When the combined matrix cannot be
/// inverted (see MatrixInverse), every component of out is NaN.
V3ID_API Vector3* Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                                const Matrix* projection, const Matrix* view, const Matrix* world);

/// n points as by Vec3Project, with the viewport folded into the matrix (the
/// results equal Vec3Project's up to rounding). Strides as for the array
/// transforms.
V3ID_API Vector3* Vec3ProjectArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                   uint32_t inStride, const D3DVIEWPORT9* viewport,
                                   const Matrix* projection, const Matrix* view,
                                   const Matrix* world, uint32_t n);

/// n points as by Vec3Unproject (equal up to rounding); every component of
/// every element is NaN when the combined matrix cannot be inverted.
V3ID_API Vector3* Vec3UnprojectArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                     uint32_t inStride, const D3DVIEWPORT9* viewport,
                                     const Matrix* projection, const Matrix* view,
                                     const Matrix* world, uint32_t n);
/// \}

}  // namespace v3id

#include "vector_inline.h"
