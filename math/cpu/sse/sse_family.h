// The SSE family. Most of its forms are the SSE-class code (sse_lanes.h and
// the subsystem headers beside it) instantiated with the SSE traits; the MMX
// half-float conversion and the two pipeline kernels are its own.
//
// What the SSE-class forms do differently from the portable ones, by design:
//  - divisions and square roots are a hardware estimate (RCPPS, RSQRTSS) plus
//    one Newton-Raphson step, good to a few units in the last place;
//  - the coordinate transforms always divide by w (no near-1 test, no zero
//    test: w = 0 gives infinities or NaN);
//  - Vec3Normalize and PlaneNormalize treat a squared length below 2^-46 (or
//    NaN) as zero and never copy a near-unit input; Vec4Normalize,
//    QuaternionNormalize and QuaternionInverse have no zero test at all (a
//    zero input gives NaN components);
//  - array forms batch four elements at a time above the family's threshold;
//    the batch computes each element exactly as the single form does, so the
//    path an element takes never changes its result.
// No caller record needs any alignment.
//
// The forms of this family alone:
//  - Float16To32Array: groups of eight halves through MMX integer operations
//    (EMMS after them), the last n mod 8 by the scalar rule. Exact for every
//    16-bit pattern.
//  - SkinnedMeshUpdate: transforms inline (no calls through the table). Each
//    position is divided by its w through a refined reciprocal estimate,
//    always, even when w is 1. Direction count 1 runs a loop of its own; two
//    complete paths are chosen by whether both matrix arrays start on a
//    multiple of 16 bytes; all of these give the same results. More than 65
//    direction vectors are skinned in runs of 65, as by the portable form.
//  - NPatchTessellate: four-lane evaluation. The centre control point uses
//    1/6 where the portable form uses 0.166666, so positions differ from it
//    by up to about 5e-7 of the corners' magnitude. Any vertex size is
//    written without a local limit.
// The SSE2 outcome installs the SSE forms the SSE2 family does not replace,
// these very functions.
#pragma once

#include <span>

#include "math/runtime/forms.h"

// The slots the family serves, in slot order.
#define V3ID_SSE_SLOTS(X)             \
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
    X(PlaneFromPoints)                \
    X(Vec4Cross)                      \
    X(Vec2Hermite)                    \
    X(MatrixInverse)                  \
    X(QuaternionMultiply)             \
    X(QuaternionNormalize)            \
    X(PlaneNormalize)                 \
    X(PlaneIntersectLine)             \
    X(QuaternionRotationMatrix)       \
    X(QuaternionRotationYawPitchRoll) \
    X(MatrixShadow)                   \
    X(MatrixReflect)                  \
    X(PlaneTransform)                 \
    X(QuaternionInverse)              \
    X(Vec2CatmullRom)                 \
    X(Vec2BaryCentric)                \
    X(Vec3Hermite)                    \
    X(Vec3CatmullRom)                 \
    X(Vec3BaryCentric)                \
    X(Vec4Hermite)                    \
    X(Vec4CatmullRom)                 \
    X(Vec4BaryCentric)                \
    X(Float16To32Array)               \
    X(Vec2TransformArray)             \
    X(Vec2TransformCoordArray)        \
    X(Vec2TransformNormalArray)       \
    X(Vec3TransformArray)             \
    X(Vec3TransformCoordArray)        \
    X(Vec3TransformNormalArray)       \
    X(Vec4TransformArray)             \
    X(PlaneTransformArray)            \
    X(SkinnedMeshUpdate)              \
    X(NPatchTessellate)

namespace v3id::cpu::sse {

V3ID_CHECK_SLOT_ORDER(V3ID_SSE_SLOTS, "the SSE family");

V3ID_SSE_SLOTS(V3ID_DECLARE_FORM)

std::span<const runtime::FormEntry> FamilyForms();

}  // namespace v3id::cpu::sse
