// Sse2Forms(): the SSE2 family's own functions only. In slots 0, 5, 8, 9,
// 17, 19, 20, 22, 47 to 54, 69 and 70 the SSE2 class uses the SSE forms
// themselves (the selection takes them from SseForms()), and slot 44 keeps
// its portable form there.
#include "math/cpu/sse2/sse2_forms.h"

#include "math/cpu/families.h"

namespace v3id::cpu {

namespace {

using runtime::FormEntry;
using runtime::SlotId;
using F = sse2::Forms;
}  // namespace

// A function-local list: the pointers in it are not constant expressions,
// and a selection run from another file's static initialiser must not find
// the list still unfilled.
std::span<const runtime::FormEntry> Sse2Forms() {
    static const FormEntry forms[] = {
        V3ID_FORM(Vec3Transform, &F::Vec3Transform),
        V3ID_FORM(Vec4Transform, &F::Vec4Transform),
        V3ID_FORM(MatrixMultiply, &F::MatrixMultiply),
        V3ID_FORM(MatrixMultiplyTranspose, &F::MatrixMultiplyTranspose),
        V3ID_FORM(Vec3TransformNormal, &F::Vec3TransformNormal),
        V3ID_FORM(Vec3Normalize, &F::Vec3Normalize),
        V3ID_FORM(Vec3TransformCoord, &F::Vec3TransformCoord),
        V3ID_FORM(MatrixDeterminant, &F::MatrixDeterminant),
        V3ID_FORM(PlaneFromPoints, &F::PlaneFromPoints),
        V3ID_FORM(Vec4Cross, &F::Vec4Cross),
        V3ID_FORM(MatrixInverse, &F::MatrixInverse),
        V3ID_FORM(PlaneNormalize, &F::PlaneNormalize),
        V3ID_FORM(QuaternionRotationMatrix, &F::QuaternionRotationMatrix),
        V3ID_FORM(QuaternionRotationYawPitchRoll, &F::QuaternionRotationYawPitchRoll),
        V3ID_FORM(MatrixShadow, &F::MatrixShadow),
        V3ID_FORM(MatrixReflect, &F::MatrixReflect),
        V3ID_FORM(PlaneTransform, &F::PlaneTransform),
        V3ID_FORM(Float16To32Array, &sse2::Float16To32Array),
        V3ID_FORM(Vec2TransformArray, &F::Vec2TransformArray),
        V3ID_FORM(Vec2TransformCoordArray, &F::Vec2TransformCoordArray),
        V3ID_FORM(Vec2TransformNormalArray, &F::Vec2TransformNormalArray),
        V3ID_FORM(Vec3TransformArray, &F::Vec3TransformArray),
        V3ID_FORM(Vec3TransformCoordArray, &F::Vec3TransformCoordArray),
        V3ID_FORM(Vec3TransformNormalArray, &F::Vec3TransformNormalArray),
        V3ID_FORM(Vec4TransformArray, &F::Vec4TransformArray),
        V3ID_FORM(PlaneTransformArray, &F::PlaneTransformArray),
    };
    return forms;
}

}  // namespace v3id::cpu
