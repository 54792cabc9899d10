// The SSE2 family: the SSE-class code (math/cpu/sse) built again with SSE2,
// batching above 10 elements and with SinCos4Sse2, plus a half-float
// conversion of its own: groups of eight halves in XMM registers with SSE2
// integer operations, the last n mod 8 by the scalar rule, exact for every
// 16-bit pattern. For the slots it does not list, the SSE2 outcome takes the
// SSE family's very functions (the selection table says which).
#pragma once

#include <span>

#include "math/runtime/forms.h"

// The slots the family serves with forms of its own, in slot order.
#define V3ID_SSE2_SLOTS(X)            \
    X(Vec3Transform)                  \
    X(Vec4Transform)                  \
    X(MatrixMultiply)                 \
    X(MatrixMultiplyTranspose)        \
    X(Vec3TransformNormal)            \
    X(Vec3Normalize)                  \
    X(Vec3TransformCoord)             \
    X(MatrixDeterminant)              \
    X(PlaneFromPoints)                \
    X(Vec4Cross)                      \
    X(MatrixInverse)                  \
    X(PlaneNormalize)                 \
    X(QuaternionRotationMatrix)       \
    X(QuaternionRotationYawPitchRoll) \
    X(MatrixShadow)                   \
    X(MatrixReflect)                  \
    X(PlaneTransform)                 \
    X(Float16To32Array)               \
    X(Vec2TransformArray)             \
    X(Vec2TransformCoordArray)        \
    X(Vec2TransformNormalArray)       \
    X(Vec3TransformArray)             \
    X(Vec3TransformCoordArray)        \
    X(Vec3TransformNormalArray)       \
    X(Vec4TransformArray)             \
    X(PlaneTransformArray)

namespace v3id::cpu::sse2 {

V3ID_CHECK_SLOT_ORDER(V3ID_SSE2_SLOTS, "the SSE2 family");

V3ID_SSE2_SLOTS(V3ID_DECLARE_FORM)

std::span<const runtime::FormEntry> FamilyForms();

}  // namespace v3id::cpu::sse2
