// Placeholders until the portable forms of this folder are written.
#include <cstdlib>

#include "math/runtime/dispatch.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id::portable {

// Every function in this namespace block calls std::abort as its whole body: it returns to no
// caller, reads no parameter and writes nothing through out, which is why the unused-parameter
// warning is switched off above.
Vector4* Vec2Transform(Vector4 * out, const Vector2* v, const Matrix* m) { std::abort(); }
Vector4* Vec3Transform(Vector4 * out, const Vector3* v, const Matrix* m) { std::abort(); }
Vector4* Vec4Transform(Vector4 * out, const Vector4* v, const Matrix* m) { std::abort(); }
// The normal forms take the same three pointers as the plain transforms and abort the same way;
// neither pointer is dereferenced, so a null v or m changes nothing.
Vector2* Vec2TransformNormal(Vector2 * out, const Vector2* v, const Matrix* m) { std::abort(); }
Vector3* Vec3TransformNormal(Vector3 * out, const Vector3* v, const Matrix* m) { std::abort(); }
// The normalising forms abort for every input, a zero-length vector included.
Vector3* Vec3Normalize(Vector3 * out, const Vector3* v) { std::abort(); }
Vector4* Vec4Normalize(Vector4 * out, const Vector4* v) { std::abort(); }
Vector2* Vec2TransformCoord(Vector2 * out, const Vector2* v, const Matrix* m) { std::abort(); }
Vector3* Vec3TransformCoord(Vector3 * out, const Vector3* v, const Matrix* m) { std::abort(); }
// The viewport and the projection, view and world matrices are accepted only to match the
// signature; the call ends the process before any of them, null or not, is examined.
Vector3* Vec3Project(Vector3 * out, const Vector3* v, const D3DVIEWPORT9* viewport, const Matrix* projection, const Matrix* view, const Matrix* world) { std::abort(); }
Vector3* Vec3Unproject(Vector3 * out, const Vector3* v, const D3DVIEWPORT9* viewport, const Matrix* projection, const Matrix* view, const Matrix* world) { std::abort(); }
// Takes three operand vectors besides out and, like its neighbours, aborts before reading them.
Vector4* Vec4Cross(Vector4 * out, const Vector4* a, const Vector4* b, const Vector4* c) { std::abort(); }
// The curve and barycentric forms abort for any weight, so no value of s, f or g, not even 0 or 1,
// yields an endpoint.
Vector2* Vec2Hermite(Vector2 * out, const Vector2* p1, const Vector2* t1, const Vector2* p2, const Vector2* t2, float s) { std::abort(); }
Vector2* Vec2Normalize(Vector2 * out, const Vector2* v) { std::abort(); }
Vector2* Vec2CatmullRom(Vector2 * out, const Vector2* p0, const Vector2* p1, const Vector2* p2, const Vector2* p3, float s) { std::abort(); }
Vector2* Vec2BaryCentric(Vector2 * out, const Vector2* p1, const Vector2* p2, const Vector2* p3, float f, float g) { std::abort(); }
Vector3* Vec3Hermite(Vector3 * out, const Vector3* p1, const Vector3* t1, const Vector3* p2, const Vector3* t2, float s) { std::abort(); }
Vector3* Vec3CatmullRom(Vector3 * out, const Vector3* p0, const Vector3* p1, const Vector3* p2, const Vector3* p3, float s) { std::abort(); }
Vector3* Vec3BaryCentric(Vector3 * out, const Vector3* p1, const Vector3* p2, const Vector3* p3, float f, float g) { std::abort(); }
Vector4* Vec4Hermite(Vector4 * out, const Vector4* p1, const Vector4* t1, const Vector4* p2, const Vector4* t2, float s) { std::abort(); }
Vector4* Vec4CatmullRom(Vector4 * out, const Vector4* p0, const Vector4* p1, const Vector4* p2, const Vector4* p3, float s) { std::abort(); }
Vector4* Vec4BaryCentric(Vector4 * out, const Vector4* p1, const Vector4* p2, const Vector4* p3, float f, float g) { std::abort(); }
// The half-precision conversions abort even when n is 0, so a caller cannot use them as a no-op on
// an empty range.
Half* Float32To16Array(Half * out, const float* in, uint32_t n) { std::abort(); }
float* Float16To32Array(float* out, const Half* in, uint32_t n) { std::abort(); }
// The strided array forms abort before n or either stride is looked at; unlike a loop that would
// simply run zero times, an empty array still ends the process.
Vector4* Vec2TransformArray(Vector4 * out, uint32_t outStride, const Vector2* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
Vector2* Vec2TransformCoordArray(Vector2 * out, uint32_t outStride, const Vector2* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
Vector2* Vec2TransformNormalArray(Vector2 * out, uint32_t outStride, const Vector2* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
Vector4* Vec3TransformArray(Vector4 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
Vector3* Vec3TransformCoordArray(Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
Vector3* Vec3TransformNormalArray(Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
Vector4* Vec4TransformArray(Vector4 * out, uint32_t outStride, const Vector4* in, uint32_t inStride, const Matrix* m, uint32_t n) { std::abort(); }
// The projection array forms take n last, after the viewport and matrices, and abort on every call
// like the single forms.
Vector3* Vec3ProjectArray(Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const D3DVIEWPORT9* viewport, const Matrix* projection, const Matrix* view, const Matrix* world, uint32_t n) { std::abort(); }
Vector3* Vec3UnprojectArray(Vector3 * out, uint32_t outStride, const Vector3* in, uint32_t inStride, const D3DVIEWPORT9* viewport, const Matrix* projection, const Matrix* view, const Matrix* world, uint32_t n) { std::abort(); }

}  // namespace v3id::portable
