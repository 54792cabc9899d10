// The SSE family's forms: the SSE-class bodies instantiated with the SSE
// traits, and the family's list.
#include "math/cpu/sse/sse_family.h"

#include <cstdint>

#include "math/cpu/families.h"
#include "math/cpu/sse/sse_array_transforms.h"
#include "math/cpu/sse/sse_matrix.h"
#include "math/cpu/sse/sse_plane.h"
#include "math/cpu/sse/sse_quaternion.h"
#include "math/cpu/sse/sse_traits.h"
#include "math/cpu/sse/sse_vector.h"
#include "math/cpu/sse/sse_vector_transforms.h"

namespace v3id::cpu::sse {

namespace {
using Transforms = TransformCode<Traits>;
using Arrays = ArrayCode<Traits>;
using Matrices = MatrixCode<Traits>;
using Vectors = VectorCode<Traits>;
using Quaternions = QuaternionCode<Traits>;
using Planes = PlaneCode<Traits>;
}  // namespace

// Every wrapper in this file passes its arguments unchanged to a member of the SSE-class template
// instantiated with this family's Traits, and returns that member's result. The functions differ
// only in which template and which member they reach.
Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
    return Transforms::Vec2Transform(out, v, m);
}
Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
    return Transforms::Vec3Transform(out, v, m);
}
Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
    return Transforms::Vec4Transform(out, v, m);
}
// Product loads every row of a and b before any store, so out may be a, b or both. Row i is
// a[i][0]*b0 + a[i][1]*b1 + (a[i][2]*b2 + a[i][3]*b3), in the association Combine<4> uses.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    return Matrices::MatrixMultiply(out, a, b);
}
// This is the same product as MatrixMultiply, transposed in registers before the four stores, so
// out = (a*b)^T. Because the loads still all come before the stores, out may alias a or b here
// too.
Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
    return Matrices::MatrixMultiplyTranspose(out, a, b);
}
Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
    return Transforms::Vec2TransformNormal(out, v, m);
}
Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
    return Transforms::Vec3TransformNormal(out, v, m);
}
Vector3* Vec3Normalize(Vector3* out, const Vector3* v) { return Vectors::Vec3Normalize(out, v); }
Vector4* Vec4Normalize(Vector4* out, const Vector4* v) { return Vectors::Vec4Normalize(out, v); }
Vector2* Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m) {
    return Transforms::Vec2TransformCoord(out, v, m);
}
Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
    return Transforms::Vec3TransformCoord(out, v, m);
}
// The determinant is expanded along row 0. Dot4 multiplies row 0 by the four-dimensional cross
// product of rows 1 to 3 and returns lane 0. For the identity, the minors of rows 2 and 3 are m1 =
// (1,1,0,0), m2 = m3 = 0. Crossing row 1 = (0,1,0,0) gives (1,-0,0,-0), and its dot with row 0 =
// (1,0,0,0) is 1. The alignment test only picks the load instruction.
float MatrixDeterminant(const Matrix* m) { return Matrices::MatrixDeterminant(m); }
Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2, const Vector3* p3) {
    return Planes::PlaneFromPoints(out, p1, p2, p3);
}
// Cross negates lanes 1 and 3 through the sign mask, which gives the alternating cofactor signs.
// With u = (0,1,0,0), v = (0,0,1,0) and w = (0,0,0,1) the result is (1,0,0,0).
Vector4* Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w) {
    return Matrices::Vec4Cross(out, u, v, w);
}
Vector2* Vec2Hermite(Vector2* out, const Vector2* p1, const Vector2* t1, const Vector2* p2,
                     const Vector2* t2, float s) {
    // Hermite is one VectorCode name for Vec2, Vec3 and Vec4 alike. The pointer types of the
    // arguments select which body runs; CatmullRom and BaryCentric below work the same way.
    return Vectors::Hermite(out, p1, t1, p2, t2, s);
}
// The fast path runs only when |refined 1/det| lies in [FLT_MIN, FLT_MAX]. The test is written as
// a negation, so a NaN estimate fails both comparisons and also goes to the portable form. For det
// = 2 the estimate is about 0.5, and each adjugate row is scaled by it. For det = 0 the portable
// form decides both the result and what is stored through determinant. On the fast path
// determinant is written only when it is not null.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
    return Matrices::MatrixInverse(out, determinant, m);
}
Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2) {
    return Quaternions::QuaternionMultiply(out, q1, q2);
}
// QuaternionNormalize and, further down, QuaternionInverse reach QuaternionCode. The return value
// is that code's pointer, not necessarily out.
Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q) {
    return Quaternions::QuaternionNormalize(out, q);
}
Plane* PlaneNormalize(Plane* out, const Plane* p) { return Planes::PlaneNormalize(out, p); }
Vector3* PlaneIntersectLine(Vector3* out, const Plane* plane, const Vector3* lineStart,
                            const Vector3* lineEnd) {
    return Planes::PlaneIntersectLine(out, plane, lineStart, lineEnd);
}
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
    return Quaternions::QuaternionRotationMatrix(out, m);
}
Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll) {
    return Quaternions::QuaternionRotationYawPitchRoll(out, yaw, pitch, roll);
}
Matrix* MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane) {
    return Planes::MatrixShadow(out, light, plane);
}
Matrix* MatrixReflect(Matrix* out, const Plane* plane) { return Planes::MatrixReflect(out, plane); }
Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
    return Transforms::PlaneTransform(out, p, m);
}
Quaternion* QuaternionInverse(Quaternion* out, const Quaternion* q) {
    return Quaternions::QuaternionInverse(out, q);
}
Vector2* Vec2CatmullRom(Vector2* out, const Vector2* p0, const Vector2* p1, const Vector2* p2,
                        const Vector2* p3, float s) {
    return Vectors::CatmullRom(out, p0, p1, p2, p3, s);
}
Vector2* Vec2BaryCentric(Vector2* out, const Vector2* p1, const Vector2* p2, const Vector2* p3,
                         float f, float g) {
    return Vectors::BaryCentric(out, p1, p2, p3, f, g);
}
Vector3* Vec3Hermite(Vector3* out, const Vector3* p1, const Vector3* t1, const Vector3* p2,
                     const Vector3* t2, float s) {
    return Vectors::Hermite(out, p1, t1, p2, t2, s);
}
Vector3* Vec3CatmullRom(Vector3* out, const Vector3* p0, const Vector3* p1, const Vector3* p2,
                        const Vector3* p3, float s) {
    return Vectors::CatmullRom(out, p0, p1, p2, p3, s);
}
Vector3* Vec3BaryCentric(Vector3* out, const Vector3* p1, const Vector3* p2, const Vector3* p3,
                         float f, float g) {
    return Vectors::BaryCentric(out, p1, p2, p3, f, g);
}
Vector4* Vec4Hermite(Vector4* out, const Vector4* p1, const Vector4* t1, const Vector4* p2,
                     const Vector4* t2, float s) {
    return Vectors::Hermite(out, p1, t1, p2, t2, s);
}
Vector4* Vec4CatmullRom(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2,
                        const Vector4* p3, float s) {
    return Vectors::CatmullRom(out, p0, p1, p2, p3, s);
}
Vector4* Vec4BaryCentric(Vector4* out, const Vector4* p1, const Vector4* p2, const Vector4* p3,
                         float f, float g) {
    return Vectors::BaryCentric(out, p1, p2, p3, f, g);
}
// The array wrappers pass both strides and the count n through untouched. Any batching into groups
// of four, and what n = 0 does, belong to ArrayCode<Traits>.
Vector4* Vec2TransformArray(Vector4* out, uint32_t outStride, const Vector2* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return Arrays::Vec2TransformArray(out, outStride, in, inStride, m, n);
}
Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n) {
    return Arrays::Vec2TransformCoordArray(out, outStride, in, inStride, m, n);
}
Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    return Arrays::Vec2TransformNormalArray(out, outStride, in, inStride, m, n);
}
Vector4* Vec3TransformArray(Vector4* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return Arrays::Vec3TransformArray(out, outStride, in, inStride, m, n);
}
Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n) {
    return Arrays::Vec3TransformCoordArray(out, outStride, in, inStride, m, n);
}
Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    return Arrays::Vec3TransformNormalArray(out, outStride, in, inStride, m, n);
}
Vector4* Vec4TransformArray(Vector4* out, uint32_t outStride, const Vector4* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return Arrays::Vec4TransformArray(out, outStride, in, inStride, m, n);
}
// Planes go through the same array code as the vectors, under the PlaneTransformArray member.
Plane* PlaneTransformArray(Plane* out, uint32_t outStride, const Plane* in, uint32_t inStride,
                           const Matrix* m, uint32_t n) {
    return Arrays::PlaneTransformArray(out, outStride, in, inStride, m, n);
}

// The (slot, form) pairs of the family, in slot order.
std::span<const runtime::FormEntry> FamilyForms() {
    // The macro expands the same X-macro slot list the header declares its forms from, into the
    // table named forms. Because both come from one list, the (slot, form) pairs follow the
    // header's slot order and name exactly the functions defined above.
    V3ID_LIST_FORMS(V3ID_SSE_SLOTS);
    // The span views forms directly and copies no entries.
    return forms;
}

}  // namespace v3id::cpu::sse

namespace v3id::cpu {

// This exposes the family's list in v3id::cpu under its own name. It returns the same span as
// sse::FamilyForms, with nothing added or filtered.
std::span<const runtime::FormEntry> SseForms() { return sse::FamilyForms(); }

}  // namespace v3id::cpu
