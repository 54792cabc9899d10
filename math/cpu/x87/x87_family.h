// The x87 family: forms that keep every product and sum on the x87 register
// stack in extended precision (long double, with a 64-bit mantissa) and
// round to single precision once, at the store of each output component.
// Installed on every x86 processor before any other family.
#pragma once

#include <span>

#include "math/runtime/forms.h"

// The slots the family serves, in slot order.
#define V3ID_X87_SLOTS(X)      \
    X(Vec2Transform)           \
    X(Vec3Transform)           \
    X(Vec4Transform)           \
    X(MatrixMultiply)          \
    X(MatrixMultiplyTranspose) \
    X(Vec2TransformNormal)     \
    X(Vec3TransformNormal)     \
    X(Vec3Normalize)           \
    X(PlaneTransform)

namespace v3id::cpu::x87 {

V3ID_CHECK_SLOT_ORDER(V3ID_X87_SLOTS, "the x87 family");

// What the forms promise beyond their slots' contracts:
//  - MatrixMultiply: each element is (a[i][0]*b[0][j] + a[i][2]*b[2][j]) +
//    (a[i][1]*b[1][j] + a[i][3]*b[3][j]). The output may be a, b or both:
//    aliasing is handled by the order of iteration (rows when b is not the
//    output, columns when only b is), with a copy of b only when both inputs
//    are the output. MatrixMultiplyTranspose writes the same product
//    transposed.
//  - PlaneTransform: the coefficients with Vec4Transform's arithmetic.
//  - Vec3Normalize: s = x^2 + y^2 + z^2 rounded to single precision. s = 0
//    gives (0, 0, 0); |s - 1| <= 9.99999975e-6 copies the input unchanged;
//    otherwise the input times the table lookup of 1/sqrt(s), with no
//    refinement step (relative error below 1.5e-6 besides the near-unit
//    band). A squared length below the smallest normal float or NaN gives
//    (0, 0, 0) as the portable form does, and an infinite one scales by
//    1/sqrt(s) = 0: the lookup is not defined there.
V3ID_X87_SLOTS(V3ID_DECLARE_FORM)

std::span<const runtime::FormEntry> FamilyForms();

}  // namespace v3id::cpu::x87
