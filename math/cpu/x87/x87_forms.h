// The x87 family: nine forms (slots 0 to 7, and slot 34, the plane
// transform with Vec4Transform's arithmetic) that keep every product and sum on the x87 register
// stack in extended precision (long double, with a 64-bit mantissa) and
// round to single precision once, at the store of each output component.
// Installed on every x86 processor before any other family.
#pragma once

#include "v3id/types.h"

namespace v3id::cpu::x87 {

Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m);
Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m);
Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m);
Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m);

// Each element is (a[i][0]*b[0][j] + a[i][2]*b[2][j]) + (a[i][1]*b[1][j] +
// a[i][3]*b[3][j]). The output may be a, b or both: aliasing is handled by
// the order of iteration (rows when b is not the output, columns when only b
// is), with a copy of b only when both inputs are the output.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);
// The same product, written transposed.
Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b);

Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m);
Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m);

// s = x^2 + y^2 + z^2 rounded to single precision. s = 0 gives (0, 0, 0);
// |s - 1| <= 9.99999975e-6 copies the input unchanged; otherwise the input
// times the table lookup of 1/sqrt(s), with no refinement step (relative
// error below 1.5e-6 besides the near-unit band). A squared length below the
// smallest normal float or NaN gives (0, 0, 0) as the portable form does,
// and an infinite one scales by 1/sqrt(s) = 0: the lookup is not defined
// there.
Vector3* Vec3Normalize(Vector3* out, const Vector3* v);

}  // namespace v3id::cpu::x87
