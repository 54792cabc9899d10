// The 3DNow! and extended 3DNow! families: the slots each one serves and the
// class template that holds its forms over an instruction layer.
//
// Forms<Isa> is written once, split by subsystem (amd3dnow_vector.h,
// amd3dnow_plane.h, amd3dnow_matrix.h, amd3dnow_quaternion.h, amd3dnow_half.h,
// amd3dnow_ext_forms.h), and compiled twice: over EmulatedIsa in
// amd3dnow_emulated.cpp, which runs on any processor, and, where the compiler
// still offers the real instructions, over HardwareIsa in
// amd3dnow_hardware.cpp. amd3dnow_family.cpp hands out the hardware build
// only where the executing processor runs 3DNow!.
#pragma once

#include <span>

#include "math/cpu/amd3dnow/amd3dnow_isa_emulated.h"
#include "math/runtime/forms.h"

// The slots each family serves, in slot order. Its Forms<Isa> declares and
// lists its forms from this, so a form listed without being written, or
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

// The extended 3DNow! forms: the base family's results, with PSWAPD, PFNACC
// and PFPNACC in their instruction sequences.
#define V3ID_3DNOW_EXT_SLOTS(X) \
    X(Vec3Unproject)            \
    X(MatrixInverse)            \
    X(QuaternionRotationMatrix) \
    X(MatrixRotationQuaternion)

// A form as a static member of a family's Forms<Isa>, with its slot's type.
#define V3ID_3DNOW_DECLARE_FORM(Name) static V3ID_DECLARE_FORM(Name)
// The emulated build's form under its slot name.
#define V3ID_3DNOW_EMULATED_FORM(Name) inline constexpr auto& Name = Forms<EmulatedIsa>::Name;

namespace v3id::cpu::amd3dnow {

V3ID_CHECK_SLOT_ORDER(V3ID_3DNOW_SLOTS, "the 3DNow! family");

// The forms over the instruction layer Isa. Every form reads all of its
// inputs before it writes its output, so the output may be any input record,
// and ends the MMX state with femms() before it returns. Records are read and
// written in 8-byte halves (or a 4-byte last component): no caller data needs
// any alignment.
template <class Isa>
struct Forms {
    V3ID_3DNOW_SLOTS(V3ID_3DNOW_DECLARE_FORM)

    // The (slot, form) pairs, in slot order.
    static std::span<const runtime::FormEntry> List() {
        V3ID_LIST_FORMS(V3ID_3DNOW_SLOTS);
        return forms;
    }
};

extern template struct Forms<EmulatedIsa>;

// The emulated build under the slot names. It runs on any processor: the
// tests call it, and so does the AMD SSE family for its single records.
namespace emulated {
V3ID_3DNOW_SLOTS(V3ID_3DNOW_EMULATED_FORM)
inline std::span<const runtime::FormEntry> FamilyForms() { return Forms<EmulatedIsa>::List(); }
}  // namespace emulated

}  // namespace v3id::cpu::amd3dnow

namespace v3id::cpu::amd3dnow_ext {

V3ID_CHECK_SLOT_ORDER(V3ID_3DNOW_EXT_SLOTS, "the extended 3DNow! family");

using amd3dnow::EmulatedIsa;

// The extended forms over the instruction layer Isa, written in
// amd3dnow_ext_forms.h; the same contract as the base family's forms.
template <class Isa>
struct Forms {
    V3ID_3DNOW_EXT_SLOTS(V3ID_3DNOW_DECLARE_FORM)

    // The (slot, form) pairs, in slot order.
    static std::span<const runtime::FormEntry> List() {
        V3ID_LIST_FORMS(V3ID_3DNOW_EXT_SLOTS);
        return forms;
    }
};

extern template struct Forms<EmulatedIsa>;

namespace emulated {
V3ID_3DNOW_EXT_SLOTS(V3ID_3DNOW_EMULATED_FORM)
inline std::span<const runtime::FormEntry> FamilyForms() { return Forms<EmulatedIsa>::List(); }
}  // namespace emulated

}  // namespace v3id::cpu::amd3dnow_ext
