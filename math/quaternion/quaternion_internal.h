// Thresholds shared by the portable quaternion forms.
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
// sin x = x + x^3 P(x^2) for |x| <= 1.6, within 2e-18 of it relative: P's
// coefficients, highest power first (fitted on that interval). Slerp's sines.
inline constexpr double kSlerpSine[8] = {
    0x1.893756b8e64d3p-49, -0x1.ae4dbca740e32p-41, 0x1.6123f63c74d81p-33,
    -0x1.ae64557ee2409p-26, 0x1.71de3a541e7f2p-19, -0x1.a01a01a018566p-13,
    0x1.1111111111104p-7,  -0x1.5555555555555p-3};
// The same, each in both lanes of a 16-byte row for two-lane loads. Defined
// in a file of its own: where the compiler sees the values it builds each row
// from one double and a shuffle instead of loading it.
struct alignas(16) SlerpSinePairs {
    double lanes[8][2];
};
extern const SlerpSinePairs kSlerpSinePairs;

inline bool IsNearOne(float a) { return IsNear(a, 1.0f); }
inline bool IsNearZero(float a) { return IsNear(a, 0.0f); }

}  // namespace v3id::quaternion_internal
