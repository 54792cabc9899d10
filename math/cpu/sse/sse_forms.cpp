// SseForms(): every function the SSE class installs, 45 slots.
#include "math/cpu/sse/sse_forms.h"

#include "math/cpu/families.h"
#include "math/cpu/sse/pipeline_sse.h"

namespace v3id::cpu {

namespace {

using runtime::FormEntry;
using runtime::SlotId;
using F = sse::Forms;
}  // namespace

// A function-local list: the pointers in it are not constant expressions,
// and a selection run from another file's static initialiser must not find
// the list still unfilled.
std::span<const runtime::FormEntry> SseForms() {
    static const FormEntry forms[] = {
        V3ID_FORM(Vec2Transform, &F::Vec2Transform),
        V3ID_FORM(Vec3Transform, &F::Vec3Transform),
        V3ID_FORM(Vec4Transform, &F::Vec4Transform),
        V3ID_FORM(MatrixMultiply, &F::MatrixMultiply),
        V3ID_FORM(MatrixMultiplyTranspose, &F::MatrixMultiplyTranspose),
        V3ID_FORM(Vec2TransformNormal, &F::Vec2TransformNormal),
        V3ID_FORM(Vec3TransformNormal, &F::Vec3TransformNormal),
        V3ID_FORM(Vec3Normalize, &F::Vec3Normalize),
        V3ID_FORM(Vec4Normalize, &F::Vec4Normalize),
        V3ID_FORM(Vec2TransformCoord, &F::Vec2TransformCoord),
        V3ID_FORM(Vec3TransformCoord, &F::Vec3TransformCoord),
        V3ID_FORM(MatrixDeterminant, &F::MatrixDeterminant),
        V3ID_FORM(PlaneFromPoints, &F::PlaneFromPoints),
        V3ID_FORM(Vec4Cross, &F::Vec4Cross),
        V3ID_FORM(Vec2Hermite, &F::Hermite<Vector2>),
        V3ID_FORM(MatrixInverse, &F::MatrixInverse),
        V3ID_FORM(QuaternionMultiply, &F::QuaternionMultiply),
        V3ID_FORM(QuaternionNormalize, &F::QuaternionNormalize),
        V3ID_FORM(PlaneNormalize, &F::PlaneNormalize),
        V3ID_FORM(PlaneIntersectLine, &F::PlaneIntersectLine),
        V3ID_FORM(QuaternionRotationMatrix, &F::QuaternionRotationMatrix),
        V3ID_FORM(QuaternionRotationYawPitchRoll, &F::QuaternionRotationYawPitchRoll),
        V3ID_FORM(MatrixShadow, &F::MatrixShadow),
        V3ID_FORM(MatrixReflect, &F::MatrixReflect),
        V3ID_FORM(PlaneTransform, &F::PlaneTransform),
        V3ID_FORM(QuaternionInverse, &F::QuaternionInverse),
        V3ID_FORM(Vec2CatmullRom, &F::CatmullRom<Vector2>),
        V3ID_FORM(Vec2BaryCentric, &F::BaryCentric<Vector2>),
        V3ID_FORM(Vec3Hermite, &F::Hermite<Vector3>),
        V3ID_FORM(Vec3CatmullRom, &F::CatmullRom<Vector3>),
        V3ID_FORM(Vec3BaryCentric, &F::BaryCentric<Vector3>),
        V3ID_FORM(Vec4Hermite, &F::Hermite<Vector4>),
        V3ID_FORM(Vec4CatmullRom, &F::CatmullRom<Vector4>),
        V3ID_FORM(Vec4BaryCentric, &F::BaryCentric<Vector4>),
        V3ID_FORM(Float16To32Array, &sse::Float16To32Array),
        V3ID_FORM(Vec2TransformArray, &F::Vec2TransformArray),
        V3ID_FORM(Vec2TransformCoordArray, &F::Vec2TransformCoordArray),
        V3ID_FORM(Vec2TransformNormalArray, &F::Vec2TransformNormalArray),
        V3ID_FORM(Vec3TransformArray, &F::Vec3TransformArray),
        V3ID_FORM(Vec3TransformCoordArray, &F::Vec3TransformCoordArray),
        V3ID_FORM(Vec3TransformNormalArray, &F::Vec3TransformNormalArray),
        V3ID_FORM(Vec4TransformArray, &F::Vec4TransformArray),
        V3ID_FORM(PlaneTransformArray, &F::PlaneTransformArray),
        V3ID_FORM(SkinnedMeshUpdate, &sse::SkinnedMeshUpdate),
        V3ID_FORM(NPatchTessellate, &sse::NPatchTessellate),
    };
    return forms;
}

}  // namespace v3id::cpu
