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
//
// The matrix products hold two rows of the product per YMM register.
//
// The F16C forms, installed over the AVX forms when the processor also has
// F16C, are the library's half-float conversions through the processor's
// converters, eight elements at a time. The converters implement IEEE half,
// which differs from the library's format at the top of the range (IEEE has
// infinity and NaN where the library has ordinary numbers up to 131008) and,
// when narrowing, in the last bit of some denormals; a block where that can
// matter is converted again exactly. Every result is bit for bit the
// portable form's, on arrays of any length and overlap: Float32To16Array may
// run in place (out == in), as the portable form; Float16To32Array must not,
// and overlapping arrays give the portable form's results.
//
// Callers must have checked that the processor has AVX (and F16C for the
// F16C forms) and that the operating system saves the YMM registers.
#pragma once

#include <span>

#include "math/runtime/forms.h"

// The slots the AVX forms serve, in slot order.
#define V3ID_AVX_SLOTS(X)       \
    X(MatrixMultiply)           \
    X(MatrixMultiplyTranspose)  \
    X(Vec2TransformArray)       \
    X(Vec2TransformCoordArray)  \
    X(Vec2TransformNormalArray) \
    X(Vec3TransformArray)       \
    X(Vec3TransformCoordArray)  \
    X(Vec3TransformNormalArray) \
    X(Vec4TransformArray)       \
    X(PlaneTransformArray)

// The slots the F16C forms serve, in slot order.
#define V3ID_AVX_F16C_SLOTS(X) \
    X(Float32To16Array)        \
    X(Float16To32Array)

namespace v3id::cpu::avx {

V3ID_CHECK_SLOT_ORDER(V3ID_AVX_SLOTS, "the AVX family");
V3ID_CHECK_SLOT_ORDER(V3ID_AVX_F16C_SLOTS, "the AVX F16C family");

V3ID_AVX_SLOTS(V3ID_DECLARE_FORM)
V3ID_AVX_F16C_SLOTS(V3ID_DECLARE_FORM)

std::span<const runtime::FormEntry> FamilyForms();
std::span<const runtime::FormEntry> F16cFamilyForms();

}  // namespace v3id::cpu::avx
