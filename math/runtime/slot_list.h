// The one list of the dispatched operations, in slot order.
//
// V3ID_DISPATCH_SLOTS(X) expands X(index, Name, Result, (parameters), (arguments))
// once per slot. Everything else about a slot -- the DispatchTable member, the
// portable table entry, the public entry, the InitTrampoline, the SlotId and
// the diagnostic name -- is generated from this line, so adding or checking a
// slot means touching exactly one line here.
#pragma once

#include "v3id/types.h"

// Each X line passes five arguments: the slot index, the name, the result type, the parameter list
// with types, and the same parameters as bare names. Both lists are wrapped in parentheses so
// their inner commas stay inside one macro argument. The bare list lets an expansion forward a
// call unchanged. The indices run from 0 to 72 with none skipped or repeated, so line order is
// slot order. Slots 23, 45, 69 and 70 return void. C++ still accepts return f(args) in a void
// function, so one forwarding form serves every slot.
#define V3ID_DISPATCH_SLOTS(X)                                                                     \
    X(0, Vec2Transform, Vector4*, (Vector4 * out, const Vector2* v, const Matrix* m), (out, v, m)) \
    X(1, Vec3Transform, Vector4*, (Vector4 * out, const Vector3* v, const Matrix* m), (out, v, m)) \
    X(2, Vec4Transform, Vector4*, (Vector4 * out, const Vector4* v, const Matrix* m), (out, v, m)) \
    X(3, MatrixMultiply, Matrix*, (Matrix * out, const Matrix* a, const Matrix* b), (out, a, b))   \
    X(4, MatrixMultiplyTranspose, Matrix*, (Matrix * out, const Matrix* a, const Matrix* b),       \
      (out, a, b))                                                                                 \
    X(5, Vec2TransformNormal, Vector2*, (Vector2 * out, const Vector2* v, const Matrix* m),        \
      (out, v, m))                                                                                 \
    X(6, Vec3TransformNormal, Vector3*, (Vector3 * out, const Vector3* v, const Matrix* m),        \
      (out, v, m))                                                                                 \
    X(7, Vec3Normalize, Vector3*, (Vector3 * out, const Vector3* v), (out, v))                     \
    X(8, Vec4Normalize, Vector4*, (Vector4 * out, const Vector4* v), (out, v))                     \
    X(9, Vec2TransformCoord, Vector2*, (Vector2 * out, const Vector2* v, const Matrix* m),         \
      (out, v, m))                                                                                 \
    X(10, Vec3TransformCoord, Vector3*, (Vector3 * out, const Vector3* v, const Matrix* m),        \
      (out, v, m))                                                                                 \
    X(11, MatrixDeterminant, float, (const Matrix* m), (m))                                        \
    X(12, PlaneFromPointNormal, Plane*,                                                            \
      (Plane * out, const Vector3* point, const Vector3* normal), (out, point, normal))            \
    X(13, PlaneFromPoints, Plane*,                                                                 \
      (Plane * out, const Vector3* p1, const Vector3* p2, const Vector3* p3), (out, p1, p2, p3))   \
    X(14, Vec3Project, Vector3*,                                                                   \
      (Vector3 * out, const Vector3* v, const D3DVIEWPORT9* viewport, const Matrix* projection,    \
       const Matrix* view, const Matrix* world),                                                   \
      (out, v, viewport, projection, view, world))                                                 \
    X(15, Vec3Unproject, Vector3*,                                                                 \
      (Vector3 * out, const Vector3* v, const D3DVIEWPORT9* viewport, const Matrix* projection,    \
       const Matrix* view, const Matrix* world),                                                   \
      (out, v, viewport, projection, view, world))                                                 \
    X(16, Vec4Cross, Vector4*,                                                                     \
      (Vector4 * out, const Vector4* a, const Vector4* b, const Vector4* c), (out, a, b, c))       \
    X(17, Vec2Hermite, Vector2*,                                                                   \
      (Vector2 * out, const Vector2* p1, const Vector2* t1, const Vector2* p2, const Vector2* t2,  \
       float s),                                                                                   \
      (out, p1, t1, p2, t2, s))                                                                    \
    X(18, MatrixInverse, Matrix*, (Matrix * out, float* determinant, const Matrix* m),             \
      (out, determinant, m))                                                                       \
    X(19, QuaternionMultiply, Quaternion*,                                                         \
      (Quaternion * out, const Quaternion* q1, const Quaternion* q2), (out, q1, q2))               \
    X(20, QuaternionNormalize, Quaternion*, (Quaternion * out, const Quaternion* q), (out, q))     \
    X(21, PlaneNormalize, Plane*, (Plane * out, const Plane* p), (out, p))                         \
    X(22, PlaneIntersectLine, Vector3*,                                                            \
      (Vector3 * out, const Plane* p, const Vector3* lineStart, const Vector3* lineEnd),           \
      (out, p, lineStart, lineEnd))                                                                \
    X(23, QuaternionToAxisAngle, void, (const Quaternion* q, Vector3* axis, float* angle),         \
      (q, axis, angle))                                                                            \
    X(24, QuaternionRotationMatrix, Quaternion*, (Quaternion * out, const Matrix* m), (out, m))    \
    X(25, QuaternionRotationYawPitchRoll, Quaternion*,                                             \
      (Quaternion * out, float yaw, float pitch, float roll), (out, yaw, pitch, roll))             \
    X(26, MatrixTranslation, Matrix*, (Matrix * out, float x, float y, float z), (out, x, y, z))   \
    X(27, MatrixShadow, Matrix*, (Matrix * out, const Vector4* light, const Plane* plane),         \
      (out, light, plane))                                                                         \
    X(28, MatrixReflect, Matrix*, (Matrix * out, const Plane* plane), (out, plane))                \
    X(29, QuaternionRotationAxis, Quaternion*,                                                     \
      (Quaternion * out, const Vector3* axis, float angle), (out, axis, angle))                    \
    X(30, MatrixRotationX, Matrix*, (Matrix * out, float angle), (out, angle))                     \
    X(31, MatrixRotationY, Matrix*, (Matrix * out, float angle), (out, angle))                     \
    X(32, MatrixRotationZ, Matrix*, (Matrix * out, float angle), (out, angle))                     \
    X(33, MatrixScaling, Matrix*, (Matrix * out, float sx, float sy, float sz), (out, sx, sy, sz)) \
    X(34, PlaneTransform, Plane*, (Plane * out, const Plane* p, const Matrix* m), (out, p, m))     \
    X(35, QuaternionSlerp, Quaternion*,                                                            \
      (Quaternion * out, const Quaternion* a, const Quaternion* b, float t), (out, a, b, t))       \
    X(36, QuaternionBaryCentric, Quaternion*,                                                      \
      (Quaternion * out, const Quaternion* q1, const Quaternion* q2, const Quaternion* q3,         \
       float f, float g),                                                                          \
      (out, q1, q2, q3, f, g))                                                                     \
    X(37, MatrixTranspose, Matrix*, (Matrix * out, const Matrix* m), (out, m))                     \
    X(38, MatrixRotationQuaternion, Matrix*, (Matrix * out, const Quaternion* q), (out, q))        \
    X(39, MatrixTransformation, Matrix*,                                                           \
      (Matrix * out, const Vector3* scalingCenter, const Quaternion* scalingRotation,              \
       const Vector3* scaling, const Vector3* rotationCenter, const Quaternion* rotation,          \
       const Vector3* translation),                                                                \
      (out, scalingCenter, scalingRotation, scaling, rotationCenter, rotation, translation))       \
    X(40, MatrixRotationYawPitchRoll, Matrix*, (Matrix * out, float yaw, float pitch, float roll), \
      (out, yaw, pitch, roll))                                                                     \
    X(41, MatrixAffineTransformation, Matrix*,                                                     \
      (Matrix * out, float scaling, const Vector3* rotationCenter, const Quaternion* rotation,     \
       const Vector3* translation),                                                                \
      (out, scaling, rotationCenter, rotation, translation))                                       \
    X(42, MatrixRotationAxis, Matrix*, (Matrix * out, const Vector3* axis, float angle),           \
      (out, axis, angle))                                                                          \
    X(43, QuaternionSquad, Quaternion*,                                                            \
      (Quaternion * out, const Quaternion* q1, const Quaternion* a, const Quaternion* b,           \
       const Quaternion* c, float t),                                                              \
      (out, q1, a, b, c, t))                                                                       \
    X(44, QuaternionInverse, Quaternion*, (Quaternion * out, const Quaternion* q), (out, q))       \
    X(45, QuaternionSquadSetup, void,                                                              \
      (Quaternion * aOut, Quaternion * bOut, Quaternion * cOut, const Quaternion* q0,              \
       const Quaternion* q1, const Quaternion* q2, const Quaternion* q3),                          \
      (aOut, bOut, cOut, q0, q1, q2, q3))                                                          \
    X(46, Vec2Normalize, Vector2*, (Vector2 * out, const Vector2* v), (out, v))                    \
    X(47, Vec2CatmullRom, Vector2*,                                                                \
      (Vector2 * out, const Vector2* p0, const Vector2* p1, const Vector2* p2, const Vector2* p3,  \
       float s),                                                                                   \
      (out, p0, p1, p2, p3, s))                                                                    \
    X(48, Vec2BaryCentric, Vector2*,                                                               \
      (Vector2 * out, const Vector2* p1, const Vector2* p2, const Vector2* p3, float f, float g),  \
      (out, p1, p2, p3, f, g))                                                                     \
    X(49, Vec3Hermite, Vector3*,                                                                   \
      (Vector3 * out, const Vector3* p1, const Vector3* t1, const Vector3* p2, const Vector3* t2,  \
       float s),                                                                                   \
      (out, p1, t1, p2, t2, s))                                                                    \
    X(50, Vec3CatmullRom, Vector3*,                                                                \
      (Vector3 * out, const Vector3* p0, const Vector3* p1, const Vector3* p2, const Vector3* p3,  \
       float s),                                                                                   \
      (out, p0, p1, p2, p3, s))                                                                    \
    X(51, Vec3BaryCentric, Vector3*,                                                               \
      (Vector3 * out, const Vector3* p1, const Vector3* p2, const Vector3* p3, float f, float g),  \
      (out, p1, p2, p3, f, g))                                                                     \
    X(52, Vec4Hermite, Vector4*,                                                                   \
      (Vector4 * out, const Vector4* p1, const Vector4* t1, const Vector4* p2, const Vector4* t2,  \
       float s),                                                                                   \
      (out, p1, t1, p2, t2, s))                                                                    \
    X(53, Vec4CatmullRom, Vector4*,                                                                \
      (Vector4 * out, const Vector4* p0, const Vector4* p1, const Vector4* p2, const Vector4* p3,  \
       float s),                                                                                   \
      (out, p0, p1, p2, p3, s))                                                                    \
    X(54, Vec4BaryCentric, Vector4*,                                                               \
      (Vector4 * out, const Vector4* p1, const Vector4* p2, const Vector4* p3, float f, float g),  \
      (out, p1, p2, p3, f, g))                                                                     \
    X(55, QuaternionLn, Quaternion*, (Quaternion * out, const Quaternion* q), (out, q))            \
    X(56, QuaternionExp, Quaternion*, (Quaternion * out, const Quaternion* q), (out, q))           \
    X(57, Float32To16Array, Half*, (Half * out, const float* in, uint32_t n), (out, in, n))        \
    X(58, Float16To32Array, float*, (float* out, const Half* in, uint32_t n), (out, in, n))        \
    X(59, Vec2TransformArray, Vector4*,                                                            \
      (Vector4 * out, uint32_t outStride, const Vector2* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(60, Vec2TransformCoordArray, Vector2*,                                                       \
      (Vector2 * out, uint32_t outStride, const Vector2* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(61, Vec2TransformNormalArray, Vector2*,                                                      \
      (Vector2 * out, uint32_t outStride, const Vector2* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(62, Vec3TransformArray, Vector4*,                                                            \
      (Vector4 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(63, Vec3TransformCoordArray, Vector3*,                                                       \
      (Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(64, Vec3TransformNormalArray, Vector3*,                                                      \
      (Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(65, Vec4TransformArray, Vector4*,                                                            \
      (Vector4 * out, uint32_t outStride, const Vector4* in, uint32_t inStride, const Matrix* m,   \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(66, Vec3ProjectArray, Vector3*,                                                              \
      (Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride,                    \
       const D3DVIEWPORT9* viewport, const Matrix* projection, const Matrix* view,                 \
       const Matrix* world, uint32_t n),                                                           \
      (out, outStride, in, inStride, viewport, projection, view, world, n))                        \
    X(67, Vec3UnprojectArray, Vector3*,                                                            \
      (Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride,                    \
       const D3DVIEWPORT9* viewport, const Matrix* projection, const Matrix* view,                 \
       const Matrix* world, uint32_t n),                                                           \
      (out, outStride, in, inStride, viewport, projection, view, world, n))                        \
    X(68, PlaneTransformArray, Plane*,                                                             \
      (Plane * out, uint32_t outStride, const Plane* in, uint32_t inStride, const Matrix* m,       \
       uint32_t n),                                                                                \
      (out, outStride, in, inStride, m, n))                                                        \
    X(69, SkinnedMeshUpdate, void,                                                                 \
      (const Matrix* positionMatrices, const Matrix* directionMatrices, const void* source,        \
       void* destination, uint32_t vertexCount, uint32_t stride, const Vector3** sourceDirections, \
       Vector3** destinationDirections, uint32_t directionCount, uint32_t copyOffset,              \
       const float* influences, int32_t copyTailFirst),                                            \
      (positionMatrices, directionMatrices, source, destination, vertexCount, stride,              \
       sourceDirections, destinationDirections, directionCount, copyOffset, influences,            \
       copyTailFirst))                                                                             \
    X(70, NPatchTessellate, void,                                                                  \
      (const Vector3* cornerNormals, const Vector2* samples, uint32_t sampleCount, float* out,     \
       const float* corner1, const float* corner2, const float* corner3, uint32_t vertexSize),     \
      (cornerNormals, samples, sampleCount, out, corner1, corner2, corner3, vertexSize))           \
    X(71, MatrixTransformation2D, Matrix*,                                                         \
      (Matrix * out, const Vector2* scalingCenter, float scalingRotation, const Vector2* scaling,  \
       const Vector2* rotationCenter, float rotation, const Vector2* translation),                 \
      (out, scalingCenter, scalingRotation, scaling, rotationCenter, rotation, translation))       \
    X(72, MatrixAffineTransformation2D, Matrix*,                                                   \
      (Matrix * out, float scaling, const Vector2* rotationCenter, float rotation,                 \
       const Vector2* translation),                                                                \
      (out, scaling, rotationCenter, rotation, translation))

// This count is written out, not computed from the list. It equals the number of X lines: 73, one
// more than the last index, 72. Adding a slot therefore means raising this figure along with the
// new line. Anything sized by this count matches the indices only while the two agree.
#define V3ID_SLOT_COUNT 73
