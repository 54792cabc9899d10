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
inline bool IsNearOne(float a) { return IsNear(a, 1.0f); }
inline bool IsNearZero(float a) { return IsNear(a, 0.0f); }

}  // namespace v3id::quaternion_internal
