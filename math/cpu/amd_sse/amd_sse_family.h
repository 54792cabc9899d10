// The AMD SSE family: the strided array transforms that the selection
// installs beside the 3DNow! family on processors that also report SSE.
//
// Vec2TransformArray, Vec2TransformCoordArray, Vec2TransformNormalArray,
// Vec3TransformCoordArray and Vec3TransformNormalArray take the count as a
// signed number. Below four elements each element goes through the 3DNow!
// single form. Otherwise the matrix is broadcast once into four-lane vectors
// on the stack and the elements are transformed four at a time (gathered into
// structure-of-arrays form and scattered back with unaligned stores); a
// remainder of one to three elements is handled by stepping both pointers
// back so that one more group of four ends at the last element, computing up
// to three elements a second time.
//
// That step back would read inputs that an overlapping (in-place) call has
// already overwritten. When output and input overlap, the tail is instead
// finished as a short group of just the remaining elements, with the very same
// lane arithmetic, so an in-place call gives exactly what a call into a
// separate array gives. Overlaps other than "same start, same stride, no
// element larger than the stride" are done one element at a time (again with
// the group arithmetic), which reproduces element-by-element order.
//
// Vec3TransformArray, Vec4TransformArray and PlaneTransformArray run one simple
// loop instead: matrix rows in registers, each element broadcast component by
// component, one unaligned 16-byte store per element.
#pragma once

#include <span>

#include "math/runtime/forms.h"

// The slots the family serves, in slot order.
#define V3ID_AMD_SSE_SLOTS(X)   \
    X(Vec2TransformArray)       \
    X(Vec2TransformCoordArray)  \
    X(Vec2TransformNormalArray) \
    X(Vec3TransformArray)       \
    X(Vec3TransformCoordArray)  \
    X(Vec3TransformNormalArray) \
    X(Vec4TransformArray)       \
    X(PlaneTransformArray)

namespace v3id::cpu::amd_sse {

V3ID_CHECK_SLOT_ORDER(V3ID_AMD_SSE_SLOTS, "the AMD SSE family");

V3ID_AMD_SSE_SLOTS(V3ID_DECLARE_FORM)

std::span<const runtime::FormEntry> FamilyForms();

}  // namespace v3id::cpu::amd_sse
