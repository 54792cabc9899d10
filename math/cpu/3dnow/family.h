// The 3DNow! and extended 3DNow! forms, and the kernels they are built on.
//
// v3id::amd3dnow holds the family built over the emulated instruction layer;
// it runs on any processor. Where the compiler still offers the real
// instructions, amd3dnow_hardware.cpp builds the same code a second time
// (v3id::amd3dnow_hw), and Amd3DNowForms() hands out that build only when
// the executing processor reports 3DNow!.
#pragma once

#include <span>

#include "math/cpu/3dnow/isa_emulated.h"
#include "math/runtime/forms.h"

namespace v3id::amd3dnow {

// The family's form of each slot it serves (58 slots: 0-38, 40-58), with the
// slot's signature. Declared for every slot; slots 39 and 59-72 have none.
#define V3ID_DECLARE_3DNOW_FORM(index, Name, Result, Params, Args) Result Name Params;
V3ID_DISPATCH_SLOTS(V3ID_DECLARE_3DNOW_FORM)
#undef V3ID_DECLARE_3DNOW_FORM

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
