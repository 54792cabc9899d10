// Inline helpers on colours. Components are not clamped: they may leave
// [0, 1] on input and on output. Plain inline code, never dispatched, in the
// library's calling convention: the output record first and returned, inputs
// as pointers to const records. Every helper reads all of its inputs before it
// writes its output, so the output may be any of the inputs.
#pragma once

#include "types.h"

namespace v3id {

/// a + b per component, alpha included.
constexpr Color* ColorAdd(Color* out, const Color* a, const Color* b) {
    *out = *a + *b;
    return out;
}

/// a − b per component, alpha included.
constexpr Color* ColorSubtract(Color* out, const Color* a, const Color* b) {
    *out = *a - *b;
    return out;
}

/// Every component of c, alpha included, multiplied by s.
constexpr Color* ColorScale(Color* out, const Color* c, float s) {
    *out = *c * s;
    return out;
}

/// The component-wise product a·b, alpha included: one colour filtered through the other.
constexpr Color* ColorModulate(Color* out, const Color* a, const Color* b) {
    *out = detail::Zip(*a, *b, [](float p, float q) { return p * q; });
    return out;
}

/// a + s·(b − a) per component, alpha included: s = 0 gives a exactly, s = 1 gives b up to the
/// rounding of b − a, and s outside [0, 1] extrapolates.
constexpr Color* ColorLerp(Color* out, const Color* a, const Color* b, float s) {
    *out = detail::Zip(*a, *b, [s](float p, float q) { return p + s * (q - p); });
    return out;
}

/// The complementary colour (1 − r, 1 − g, 1 − b) with alpha kept.
constexpr Color* ColorNegative(Color* out, const Color* c) {
    *out = Color(1.0f - c->r, 1.0f - c->g, 1.0f - c->b, c->a);
    return out;
}

}  // namespace v3id
