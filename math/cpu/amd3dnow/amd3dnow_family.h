// The 3DNow! and extended 3DNow! forms, and the kernels they are built on.
//
// v3id::amd3dnow holds the family built over the emulated instruction layer;
// it runs on any processor. Where the compiler still offers the real
// instructions, amd3dnow_hardware.cpp builds the same code a second time
// (v3id::amd3dnow_hw), and Amd3DNowForms() hands out that build only when
// the executing processor reports 3DNow!.
#pragma once

#include <span>

#include "math/cpu/amd3dnow/amd3dnow_isa_emulated.h"
#include "math/runtime/forms.h"

// The slots the family serves, in slot order. Both builds declare their
// forms and list them from this, so a form listed without being written, or
// written for a slot the family does not serve, fails to compile or link.
#define V3ID_3DNOW_SLOTS(X)           \
    X(Vec2Transform)                  \
    X(Vec3Transform)                  \
    X(Vec4Transform)                  \
    X(MatrixMultiply)                 \
    X(MatrixMultiplyTranspose)        \
    X(Vec2TransformNormal)            \
    X(Vec3TransformNormal)            \
    X(Vec3Normalize)                  \
    X(Vec4Normalize)                  \
    X(Vec2TransformCoord)             \
    X(Vec3TransformCoord)             \
    X(MatrixDeterminant)              \
    X(PlaneFromPointNormal)           \
    X(PlaneFromPoints)                \
    X(Vec3Project)                    \
    X(Vec3Unproject)                  \
    X(Vec4Cross)                      \
    X(Vec2Hermite)                    \
    X(MatrixInverse)                  \
    X(QuaternionMultiply)             \
    X(QuaternionNormalize)            \
    X(PlaneNormalize)                 \
    X(PlaneIntersectLine)             \
    X(QuaternionToAxisAngle)          \
    X(QuaternionRotationMatrix)       \
    X(QuaternionRotationYawPitchRoll) \
    X(MatrixTranslation)              \
    X(MatrixShadow)                   \
    X(MatrixReflect)                  \
    X(QuaternionRotationAxis)         \
    X(MatrixRotationX)                \
    X(MatrixRotationY)                \
    X(MatrixRotationZ)                \
    X(MatrixScaling)                  \
    X(PlaneTransform)                 \
    X(QuaternionSlerp)                \
    X(QuaternionBaryCentric)          \
    X(MatrixTranspose)                \
    X(MatrixRotationQuaternion)       \
    X(MatrixRotationYawPitchRoll)     \
    X(MatrixAffineTransformation)     \
    X(MatrixRotationAxis)             \
    X(QuaternionSquad)                \
    X(QuaternionInverse)              \
    X(QuaternionSquadSetup)           \
    X(Vec2Normalize)                  \
    X(Vec2CatmullRom)                 \
    X(Vec2BaryCentric)                \
    X(Vec3Hermite)                    \
    X(Vec3CatmullRom)                 \
    X(Vec3BaryCentric)                \
    X(Vec4Hermite)                    \
    X(Vec4CatmullRom)                 \
    X(Vec4BaryCentric)                \
    X(QuaternionLn)                   \
    X(QuaternionExp)                  \
    X(Float32To16Array)               \
    X(Float16To32Array)

namespace v3id::amd3dnow {

V3ID_CHECK_SLOT_ORDER(V3ID_3DNOW_SLOTS, "the 3DNow! family");

V3ID_3DNOW_SLOTS(V3ID_DECLARE_FORM)

std::span<const runtime::FormEntry> FamilyForms();

// The kernels, over the emulated layer. Each reads the low lane of its
// arguments; Atan2_3DNow takes x first, then y.
using isa3dnow::emulated::M64;
M64 Acos3DNow(M64 x);           // acos x, in both lanes
M64 SinCos3DNow(M64 x);         // (cos x, sin x)
M64 Sin3DNow(M64 x);            // sin x, in both lanes
M64 Atan2_3DNow(M64 x, M64 y);  // atan2(y, x), in both lanes

}  // namespace v3id::amd3dnow

namespace v3id::amd3dnow_ext {

Vector3* Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                       const Matrix* projection, const Matrix* view, const Matrix* world);
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m);
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m);
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q);

std::span<const runtime::FormEntry> FamilyForms();

}  // namespace v3id::amd3dnow_ext
