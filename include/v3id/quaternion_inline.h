// Inline helpers on quaternions: the identity, the conjugate, the dot product
// and the length. Plain inline code, never dispatched, in the library's
// calling convention: the output record first and returned, inputs as
// pointers to const records, scalar results returned. Every helper reads its
// input before it writes its output, so the output may be the input.
#pragma once

#include <cmath>

#include "types.h"

namespace v3id {

/// Sets out to the identity rotation (0, 0, 0, 1).
constexpr Quaternion* QuaternionIdentity(Quaternion* out) {
    *out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

/// True when q is exactly (0, 0, 0, 1), a zero of either sign counting as 0. Neither (0, 0, 0, -1),
/// the same rotation, nor a quaternion that is merely close to the identity counts; NaN never does.
constexpr bool QuaternionIsIdentity(const Quaternion* q) {
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f;
}

/// The conjugate (-x, -y, -z, w): the inverse rotation when q has unit length. out may be q.
constexpr Quaternion* QuaternionConjugate(Quaternion* out, const Quaternion* q) {
    *out = Quaternion(-q->x, -q->y, -q->z, q->w);
    return out;
}

/// The four-component dot product a · b in single precision, summed in the order x, y, z, w.
/// For unit quaternions it is the cosine of half the angle between the two rotations.
constexpr float QuaternionDot(const Quaternion* a, const Quaternion* b) {
    return detail::Dot(*a, *b);
}

/// The squared length q · q, in single precision: +inf once it exceeds the float range.
constexpr float QuaternionLengthSq(const Quaternion* q) { return detail::Dot(*q, *q); }

/// The length of q, summed and rooted in double and rounded once, so that it neither overflows
/// nor underflows for finite components. NaN when a component is NaN, otherwise +inf when one
/// is infinite.
inline float QuaternionLength(const Quaternion* q) {
    return static_cast<float>(std::sqrt(detail::SumOfSquaresWide(*q)));
}

}  // namespace v3id
