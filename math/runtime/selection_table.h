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

const char* FormSourceName(FormSource source);

// The outcomes, in the order of the table's columns.
enum class Outcome : uint8_t { Base, Amd3DNow, Sse2, Sse };

struct SlotSelection {
    FormSource base;      // state 0; also what the x87 installation writes
    FormSource amd3DNow;  // state 1
    FormSource sse2;      // state 2
    FormSource sse;       // state 3

    constexpr FormSource In(Outcome outcome) const {
        switch (outcome) {
            case Outcome::Base: return base;
            case Outcome::Amd3DNow: return amd3DNow;
            case Outcome::Sse2: return sse2;
            case Outcome::Sse: return sse;
        }
        return FormSource::Portable;
    }
};

namespace selection_table {
using enum FormSource;
// clang-format off
inline constexpr SlotSelection kTable[] = {
    /*  0 Vec2Transform                */ {X87, Amd3DNow, Sse, Sse},
    /*  1 Vec3Transform                */ {X87, Amd3DNow, Sse2, Sse},
    /*  2 Vec4Transform                */ {X87, Amd3DNow, Sse2, Sse},
    /*  3 MatrixMultiply               */ {X87, Amd3DNow, Sse2, Sse},
    /*  4 MatrixMultiplyTranspose      */ {X87, Amd3DNow, Sse2, Sse},
    /*  5 Vec2TransformNormal          */ {X87, Amd3DNow, Sse, Sse},
    /*  6 Vec3TransformNormal          */ {X87, Amd3DNow, Sse2, Sse},
    /*  7 Vec3Normalize                */ {X87, Amd3DNow, Sse2, Sse},
    /*  8 Vec4Normalize                */ {Portable, Amd3DNow, Sse, Sse},
    /*  9 Vec2TransformCoord           */ {Portable, Amd3DNow, Sse, Sse},
    /* 10 Vec3TransformCoord           */ {Portable, Amd3DNow, Sse2, Sse},
    /* 11 MatrixDeterminant            */ {Portable, Amd3DNow, Sse2, Sse},
    /* 12 PlaneFromPointNormal         */ {Portable, Amd3DNow, Portable, Portable},
    /* 13 PlaneFromPoints              */ {Portable, Amd3DNow, Sse2, Sse},
    /* 14 Vec3Project                  */ {Portable, Amd3DNow, Portable, Portable},
    /* 15 Vec3Unproject                */ {Portable, Amd3DNowOrExt, Portable, Portable},
    /* 16 Vec4Cross                    */ {Portable, Amd3DNow, Sse2, Sse},
    /* 17 Vec2Hermite                  */ {Portable, Amd3DNow, Sse, Sse},
    /* 18 MatrixInverse                */ {Portable, Amd3DNowOrExt, Sse2, Sse},
    /* 19 QuaternionMultiply           */ {Portable, Amd3DNow, Sse, Sse},
    /* 20 QuaternionNormalize          */ {Portable, Amd3DNow, Sse, Sse},
    /* 21 PlaneNormalize               */ {Portable, Amd3DNow, Sse2, Sse},
    /* 22 PlaneIntersectLine           */ {Portable, Amd3DNow, Sse, Sse},
    /* 23 QuaternionToAxisAngle        */ {Portable, Amd3DNow, Portable, Portable},
    /* 24 QuaternionRotationMatrix     */ {Portable, Amd3DNowOrExt, Sse2, Sse},
    /* 25 QuaternionRotationYawPitchRoll */ {Portable, Amd3DNow, Sse2, Sse},
    /* 26 MatrixTranslation            */ {Portable, Amd3DNow, Portable, Portable},
    /* 27 MatrixShadow                 */ {Portable, Amd3DNow, Sse2, Sse},
    /* 28 MatrixReflect                */ {Portable, Amd3DNow, Sse2, Sse},
    /* 29 QuaternionRotationAxis       */ {Portable, Amd3DNow, Portable, Portable},
    /* 30 MatrixRotationX              */ {Portable, Amd3DNow, Portable, Portable},
    /* 31 MatrixRotationY              */ {Portable, Amd3DNow, Portable, Portable},
    /* 32 MatrixRotationZ              */ {Portable, Amd3DNow, Portable, Portable},
    /* 33 MatrixScaling                */ {Portable, Amd3DNow, Portable, Portable},
    /* 34 PlaneTransform               */ {X87, Amd3DNow, Sse2, Sse},
    /* 35 QuaternionSlerp              */ {Portable, Amd3DNow, Portable, Portable},
    /* 36 QuaternionBaryCentric        */ {Portable, Amd3DNow, Portable, Portable},
    /* 37 MatrixTranspose              */ {Portable, Amd3DNow, Portable, Portable},
    /* 38 MatrixRotationQuaternion     */ {Portable, Amd3DNowOrExt, Portable, Portable},
    /* 39 MatrixTransformation         */ {Portable, Portable, Portable, Portable},
    /* 40 MatrixRotationYawPitchRoll   */ {Portable, Amd3DNow, Portable, Portable},
    /* 41 MatrixAffineTransformation   */ {Portable, Amd3DNow, Portable, Portable},
    /* 42 MatrixRotationAxis           */ {Portable, Amd3DNow, Portable, Portable},
    /* 43 QuaternionSquad              */ {Portable, Amd3DNow, Portable, Portable},
    /* 44 QuaternionInverse            */ {Portable, Amd3DNow, Portable, Sse},
    /* 45 QuaternionSquadSetup         */ {Portable, Amd3DNow, Portable, Portable},
    /* 46 Vec2Normalize                */ {Portable, Amd3DNow, Portable, Portable},
    /* 47 Vec2CatmullRom               */ {Portable, Amd3DNow, Sse, Sse},
    /* 48 Vec2BaryCentric              */ {Portable, Amd3DNow, Sse, Sse},
    /* 49 Vec3Hermite                  */ {Portable, Amd3DNow, Sse, Sse},
    /* 50 Vec3CatmullRom               */ {Portable, Amd3DNow, Sse, Sse},
    /* 51 Vec3BaryCentric              */ {Portable, Amd3DNow, Sse, Sse},
    /* 52 Vec4Hermite                  */ {Portable, Amd3DNow, Sse, Sse},
    /* 53 Vec4CatmullRom               */ {Portable, Amd3DNow, Sse, Sse},
    /* 54 Vec4BaryCentric              */ {Portable, Amd3DNow, Sse, Sse},
    /* 55 QuaternionLn                 */ {Portable, Amd3DNow, Portable, Portable},
    /* 56 QuaternionExp                */ {Portable, Amd3DNow, Portable, Portable},
    /* 57 Float32To16Array             */ {Portable, Amd3DNow, Portable, Portable},
    /* 58 Float16To32Array             */ {Portable, Amd3DNow, Sse2, Sse},
    /* 59 Vec2TransformArray           */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 60 Vec2TransformCoordArray      */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 61 Vec2TransformNormalArray     */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 62 Vec3TransformArray           */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 63 Vec3TransformCoordArray      */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 64 Vec3TransformNormalArray     */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 65 Vec4TransformArray           */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 66 Vec3ProjectArray             */ {Portable, Portable, Portable, Portable},
    /* 67 Vec3UnprojectArray           */ {Portable, Portable, Portable, Portable},
    /* 68 PlaneTransformArray          */ {Portable, AmdSseOrPortable, Sse2, Sse},
    /* 69 SkinnedMeshUpdate            */ {Portable, Portable, Sse, Sse},
    /* 70 NPatchTessellate             */ {Portable, Portable, Sse, Sse},
    /* 71 MatrixTransformation2D       */ {Portable, Portable, Portable, Portable},
    /* 72 MatrixAffineTransformation2D */ {Portable, Portable, Portable, Portable},
};
// clang-format on
}  // namespace selection_table

inline constexpr const SlotSelection (&kSelectionTable)[kSlotCount] = selection_table::kTable;
static_assert(std::size(selection_table::kTable) == kSlotCount);

}  // namespace v3id::runtime
