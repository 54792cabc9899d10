// The two tests every normalisation and coordinate transform of the library
// shares (vectors, quaternions, planes): "is this value already 1" and "is
// this squared length too small to divide by". Library-internal.
#pragma once

#include <cmath>

namespace v3id::detail {

// 2^-23 (bits 0x34000000): the widest gap at which two floats still count as
// equal.
inline constexpr double kNearlyEqualBound = 0x1p-23;

// The smallest normal float, 1.17549435e-38 (bits 0x00800000). A squared
// length at or below it -- or a NaN one -- normalises to the zero record.
inline constexpr float kZeroLengthThreshold = 0x1p-126f;

// True when a - b lies in [-2^-23, +2^-23]. The difference is taken in double
// so that the rounding of a single-precision subtraction cannot decide the
// answer; a NaN on either side (or inf - inf) is never nearly equal.
inline bool FloatNearlyEqual(float a, float b) {
    const double difference = static_cast<double>(a) - static_cast<double>(b);
    return difference >= -kNearlyEqualBound && difference <= kNearlyEqualBound;
}

// What a normalisation does with the squared length s (already rounded to
// single precision).
enum class LengthClass {
    kUnit,   // s is nearly 1: copy the input unchanged
    kZero,   // s <= kZeroLengthThreshold or NaN: write the zero record
    kScale,  // multiply every component by InverseLength(s)
};

inline LengthClass ClassifySquaredLength(float s) {
    if (FloatNearlyEqual(s, 1.0f)) return LengthClass::kUnit;
    if (!(s > kZeroLengthThreshold)) return LengthClass::kZero;
    return LengthClass::kScale;
}

// 1 / sqrt(s): the square root first, then one division, carried in double so
// that each component is rounded once, at its store.
inline double InverseLength(float s) { return 1.0 / std::sqrt(static_cast<double>(s)); }

}  // namespace v3id::detail
