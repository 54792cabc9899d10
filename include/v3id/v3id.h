// V3ID: the single-precision 3D math library. This umbrella header declares
// every public operation.
//
// Seventy-three operations (the list in math/runtime/slot_list.h, in slot
// order) are dispatched: each public entry calls through one slot of a
// process-wide table of function pointers. The table fills itself on the
// first such call with the fastest forms this processor supports, so the
// first call anywhere in the process pays for detection once and every later
// call is one indirect call.
//
// An operation may be called with its output equal to one of its inputs
// unless its own comment says otherwise; partially overlapping records are
// not supported. Array forms take (out, outStride, in, inStride, ..., n) with
// strides in bytes; n = 0 does nothing and returns out.
#pragma once

#include <cstdint>

#include "export.h"
#include "math/runtime/slot_list.h"
#include "types.h"

namespace v3id {

// ---- Dispatched operations ------------------------------------------------
#define V3ID_DECLARE_PUBLIC_ENTRY(index, Name, Result, Params, Args) V3ID_API Result Name Params;
V3ID_DISPATCH_SLOTS(V3ID_DECLARE_PUBLIC_ENTRY)
#undef V3ID_DECLARE_PUBLIC_ENTRY

// ---- Dispatch control -----------------------------------------------------
// Values of the dispatch state word (DispatchInitialize's answer).
inline constexpr uint32_t kStateUninitialised = 0xFFFF;
inline constexpr uint32_t kStateBase = 0;    // portable forms with the x87 forms
inline constexpr uint32_t kState3DNow = 1;   // the 3DNow! family is installed
inline constexpr uint32_t kStateSse2 = 2;    // the SSE2 family is installed
inline constexpr uint32_t kStateSse = 3;     // the SSE family is installed

// mode != 0: initialise the table once (later calls change nothing);
// mode == 0: put the portable form in every slot and forget the selection.
// Returns the dispatch state after the call.
V3ID_API uint32_t DispatchInitialize(uint32_t mode);

// Asks the Direct3D runtime's debug output to be silenced (non-zero) or
// restored (zero), unless the "V3IDDoNotMute" switch forbids muting.
V3ID_API void DebugMute(uint32_t mute);

// ---- Plain matrix builders (never dispatched) -----------------------------
V3ID_API Matrix* MatrixIdentity(Matrix* out);

// ---- View and projection (never dispatched) -------------------------------
V3ID_API Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
V3ID_API Matrix* MatrixLookAtRH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
V3ID_API Matrix* MatrixPerspectiveLH(Matrix* out, float w, float h, float zn, float zf);
V3ID_API Matrix* MatrixPerspectiveRH(Matrix* out, float w, float h, float zn, float zf);
V3ID_API Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovy, float aspect, float zn, float zf);
V3ID_API Matrix* MatrixPerspectiveFovRH(Matrix* out, float fovy, float aspect, float zn, float zf);
V3ID_API Matrix* MatrixPerspectiveOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn,
                                              float zf);
V3ID_API Matrix* MatrixPerspectiveOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn,
                                              float zf);
V3ID_API Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf);
V3ID_API Matrix* MatrixOrthoRH(Matrix* out, float w, float h, float zn, float zf);
V3ID_API Matrix* MatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn, float zf);
V3ID_API Matrix* MatrixOrthoOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn, float zf);

// ---- Colour, Fresnel and noise (never dispatched) -------------------------
V3ID_API Color* ColorAdjustSaturation(Color* out, const Color* c, float s);
V3ID_API Color* ColorAdjustContrast(Color* out, const Color* c, float k);
V3ID_API float FresnelTerm(float cosTheta, float refractionIndex);
V3ID_API float PerlinNoise(const Vector3* p);

// ---- Product operators ----------------------------------------------------
// a * b through the public MatrixMultiply (a applied first).
inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix product;
    MatrixMultiply(&product, &a, &b);
    return product;
}

// The rotation a followed by the rotation b, through the public QuaternionMultiply.
inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    Quaternion product;
    QuaternionMultiply(&product, &a, &b);
    return product;
}

}  // namespace v3id
