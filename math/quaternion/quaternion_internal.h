// Thresholds shared by the portable quaternion forms, and the pieces of slerp
// kept in more than one file (its sine coefficients) or tested on their own
// (its angle).
#pragma once

#include <bit>
#include <cstdint>

namespace v3id::quaternion_internal {

// 2^-23: the widest difference two floats may have and still count as equal.
inline constexpr double kNearTolerance = 0x1p-23;
// The smallest normal float (bits 0x00800000): normalisation's zero threshold.
inline constexpr float kSmallestNormal = std::bit_cast<float>(uint32_t{0x00800000});
// 2^-63 (bits 0x20000000): the inverse's zero threshold.
inline constexpr float kInverseZeroThreshold = std::bit_cast<float>(uint32_t{0x20000000});

// a - b formed in double, so a NaN on either side is never near.
inline bool IsNear(float a, float b) {
    const double d = double(a) - double(b);
    return d >= -kNearTolerance && d <= kNearTolerance;
}
inline bool IsNearOne(float a) { return IsNear(a, 1.0f); }
inline bool IsNearZero(float a) { return IsNear(a, 0.0f); }

// The slerp's angle: atan2(s, c rounded to float), rounded to float, for c
// in [0, 1 - 2^-23) and s = sqrt(1 - c^2) (quaternion_interpolation.cpp).
float SlerpAngle(double c, double s);

// sin x = x + x^3 P(x^2) for |x| <= 1.5708, within 2.4e-11 of it relative
// (a four-thousandth of a float's unit in the last place, so the blend's
// weights round to float as from the exact sine but in about one case in a
// few thousand): P's coefficients, highest power first, fitted on that
// interval for the least largest relative error. Slerp's sines, whose
// arguments lie in [0, pi/2] for t in [0, 1].
// Five terms: slerp's evaluation is written out for exactly these.
inline constexpr int kSlerpSineTerms = 5;
inline constexpr double kSlerpSine[kSlerpSineTerms] = {
    -0x1.9a6887bb5111ep-26, 0x1.717080244ba2bp-19, -0x1.a017d9a042fe9p-13, 0x1.11110c4a00f69p-7,
    -0x1.5555554769666p-3};
// The same, each in both lanes of a 16-byte row for two-lane loads. Defined
// in a file of its own: where the compiler sees the values it builds each row
// from one double and a shuffle instead of loading it.
struct alignas(16) SlerpSinePairs {
    double lanes[kSlerpSineTerms][2];
};
// Hidden, so that code in the library addresses it directly, not through
// the table of global addresses.
[[gnu::visibility("hidden")]] extern const SlerpSinePairs kSlerpSinePairs;

}  // namespace v3id::quaternion_internal
