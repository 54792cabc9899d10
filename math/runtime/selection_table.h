// Which form each outcome of the variant selection leaves in each slot: the
// one place that says so. The installation routines read this table and
// take each slot's function from the named family's list
// (math/cpu/families.h); a family whose list has no form for a slot writes
// nothing there, and the slot keeps its previous form. Over the SSE and SSE2
// outcomes the AVX forms may then replace some of these (math/cpu/avx): they
// give the replaced forms' results bit for bit, so the table still says what
// each slot computes.
#pragma once

#include <array>
#include <cstdint>

#include "math/runtime/dispatch.h"

namespace v3id::runtime {

enum class FormSource : uint8_t {
    Portable,          // not written: the portable form copied before selection stays
    X87,               // the x87 family
    Sse,               // the SSE family (the SSE2 outcome reuses these very functions)
    Sse2,              // the SSE2 family
    Amd3DNow,          // the 3DNow! family, when the processor has MMX and 3DNow!
    Amd3DNowOrExt,     // as Amd3DNow, then the extended 3DNow! form when it also
                       // has both extension flags
    AmdSseOrPortable,  // the AMD SSE array form when the processor has SSE
};

// The outcomes, in the order of the table's columns.
enum class Outcome : uint8_t { Base, Amd3DNow, Sse2, Sse };

struct SlotSelection {
    SlotId slot;
    FormSource base;      // kStateBase; also what the x87 installation writes
    FormSource amd3DNow;  // kState3DNow
    FormSource sse2;      // kStateSse2
    FormSource sse;       // kStateSse

    constexpr FormSource In(Outcome outcome) const {
        switch (outcome) {
            case Outcome::Base:
                return base;
            case Outcome::Amd3DNow:
                return amd3DNow;
            case Outcome::Sse2:
                return sse2;
            case Outcome::Sse:
                return sse;
        }
        return FormSource::Portable;
    }
};

namespace selection_table {
using enum FormSource;
// clang-format off
inline constexpr SlotSelection kTable[] = {
    {SlotId::Vec2Transform,                  X87, Amd3DNow, Sse, Sse},
    {SlotId::Vec3Transform,                  X87, Amd3DNow, Sse2, Sse},
    {SlotId::Vec4Transform,                  X87, Amd3DNow, Sse2, Sse},
    {SlotId::MatrixMultiply,                 X87, Amd3DNow, Sse2, Sse},
    {SlotId::MatrixMultiplyTranspose,        X87, Amd3DNow, Sse2, Sse},
    {SlotId::Vec2TransformNormal,            X87, Amd3DNow, Sse, Sse},
    {SlotId::Vec3TransformNormal,            X87, Amd3DNow, Sse2, Sse},
    {SlotId::Vec3Normalize,                  X87, Amd3DNow, Sse2, Sse},
    {SlotId::Vec4Normalize,                  Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec2TransformCoord,             Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec3TransformCoord,             Portable, Amd3DNow, Sse2, Sse},
    {SlotId::MatrixDeterminant,              Portable, Amd3DNow, Sse2, Sse},
    {SlotId::PlaneFromPointNormal,           Portable, Amd3DNow, Portable, Portable},
    {SlotId::PlaneFromPoints,                Portable, Amd3DNow, Sse2, Sse},
    {SlotId::Vec3Project,                    Portable, Amd3DNow, Portable, Portable},
    {SlotId::Vec3Unproject,                  Portable, Amd3DNowOrExt, Portable, Portable},
    {SlotId::Vec4Cross,                      Portable, Amd3DNow, Sse2, Sse},
    {SlotId::Vec2Hermite,                    Portable, Amd3DNow, Sse, Sse},
    {SlotId::MatrixInverse,                  Portable, Amd3DNowOrExt, Sse2, Sse},
    {SlotId::QuaternionMultiply,             Portable, Amd3DNow, Sse, Sse},
    {SlotId::QuaternionNormalize,            Portable, Amd3DNow, Sse, Sse},
    {SlotId::PlaneNormalize,                 Portable, Amd3DNow, Sse2, Sse},
    {SlotId::PlaneIntersectLine,             Portable, Amd3DNow, Sse, Sse},
    {SlotId::QuaternionToAxisAngle,          Portable, Amd3DNow, Portable, Portable},
    {SlotId::QuaternionRotationMatrix,       Portable, Amd3DNowOrExt, Sse2, Sse},
    {SlotId::QuaternionRotationYawPitchRoll, Portable, Amd3DNow, Sse2, Sse},
    {SlotId::MatrixTranslation,              Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixShadow,                   Portable, Amd3DNow, Sse2, Sse},
    {SlotId::MatrixReflect,                  Portable, Amd3DNow, Sse2, Sse},
    {SlotId::QuaternionRotationAxis,         Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixRotationX,                Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixRotationY,                Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixRotationZ,                Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixScaling,                  Portable, Amd3DNow, Portable, Portable},
    {SlotId::PlaneTransform,                 X87, Amd3DNow, Sse2, Sse},
    {SlotId::QuaternionSlerp,                Portable, Amd3DNow, Portable, Portable},
    {SlotId::QuaternionBaryCentric,          Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixTranspose,                Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixRotationQuaternion,       Portable, Amd3DNowOrExt, Portable, Portable},
    {SlotId::MatrixTransformation,           Portable, Portable, Portable, Portable},
    {SlotId::MatrixRotationYawPitchRoll,     Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixAffineTransformation,     Portable, Amd3DNow, Portable, Portable},
    {SlotId::MatrixRotationAxis,             Portable, Amd3DNow, Portable, Portable},
    {SlotId::QuaternionSquad,                Portable, Amd3DNow, Portable, Portable},
    {SlotId::QuaternionInverse,              Portable, Amd3DNow, Portable, Sse},
    {SlotId::QuaternionSquadSetup,           Portable, Amd3DNow, Portable, Portable},
    {SlotId::Vec2Normalize,                  Portable, Amd3DNow, Portable, Portable},
    {SlotId::Vec2CatmullRom,                 Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec2BaryCentric,                Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec3Hermite,                    Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec3CatmullRom,                 Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec3BaryCentric,                Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec4Hermite,                    Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec4CatmullRom,                 Portable, Amd3DNow, Sse, Sse},
    {SlotId::Vec4BaryCentric,                Portable, Amd3DNow, Sse, Sse},
    {SlotId::QuaternionLn,                   Portable, Amd3DNow, Portable, Portable},
    {SlotId::QuaternionExp,                  Portable, Amd3DNow, Portable, Portable},
    {SlotId::Float32To16Array,               Portable, Amd3DNow, Portable, Portable},
    {SlotId::Float16To32Array,               Portable, Amd3DNow, Sse2, Sse},
    {SlotId::Vec2TransformArray,             Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec2TransformCoordArray,        Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec2TransformNormalArray,       Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec3TransformArray,             Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec3TransformCoordArray,        Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec3TransformNormalArray,       Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec4TransformArray,             Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::Vec3ProjectArray,               Portable, Portable, Portable, Portable},
    {SlotId::Vec3UnprojectArray,             Portable, Portable, Portable, Portable},
    {SlotId::PlaneTransformArray,            Portable, AmdSseOrPortable, Sse2, Sse},
    {SlotId::SkinnedMeshUpdate,              Portable, Portable, Sse, Sse},
    {SlotId::NPatchTessellate,               Portable, Portable, Sse, Sse},
    {SlotId::MatrixTransformation2D,         Portable, Portable, Portable, Portable},
    {SlotId::MatrixAffineTransformation2D,   Portable, Portable, Portable, Portable},
};
// clang-format on
}  // namespace selection_table

inline constexpr const SlotSelection (&kSelectionTable)[kSlotCount] = selection_table::kTable;

namespace selection_table {
constexpr bool InSlotOrder() {
    for (uint32_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<uint32_t>(kTable[i].slot) != i) return false;
    return true;
}
}  // namespace selection_table
static_assert(std::size(selection_table::kTable) == kSlotCount);
static_assert(selection_table::InSlotOrder(), "row i of the selection table must be slot i");

}  // namespace v3id::runtime
