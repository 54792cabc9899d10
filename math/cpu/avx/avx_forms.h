// The AVX forms: eight-lane versions of SSE2 family forms that give their
// results bit for bit. They are installed over the SSE or SSE2 family when
// the processor has AVX and the operating system saves the YMM state.
//
// Why the bits cannot differ: each element goes through the same IEEE
// single-precision operations in the same association as in the SSE2 form
// (multiplications and additions rounded one by one; this folder is built
// without FMA, whose single rounding would change results), and VRCPPS is
// the same estimate as RCPPS on any one processor. Only the width and the
// shuffles that move data differ. The array forms batch exactly the elements
// the SSE2 form batches (above 10 elements, n & ~3 of them) and hand the
// rest to the same single forms. One freedom stays with the compiler, here
// as between the SSE and SSE2 builds of the same code: where two NaNs meet
// in an addition or a multiplication, which one's payload and sign survive
// depends on the operand order it picks. A NaN result is a NaN in both.
#pragma once

#include <cstdint>

#include "v3id/types.h"

namespace v3id::cpu::avx {

Vector4* Vec2TransformArray(Vector4* out, uint32_t outStride, const Vector2* in, uint32_t inStride,
                            const Matrix* m, uint32_t n);
Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n);
Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n);
Vector4* Vec3TransformArray(Vector4* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                            const Matrix* m, uint32_t n);
Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n);
Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n);
Vector4* Vec4TransformArray(Vector4* out, uint32_t outStride, const Vector4* in, uint32_t inStride,
                            const Matrix* m, uint32_t n);
Plane* PlaneTransformArray(Plane* out, uint32_t outStride, const Plane* in, uint32_t inStride,
                           const Matrix* m, uint32_t n);

// Two rows of the product per YMM register.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);
Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b);

}  // namespace v3id::cpu::avx
