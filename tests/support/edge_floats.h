// Floats where a wrong lane, a lost sign or another rounding would show:
// zeros of both signs, infinities, NaNs with two payloads, denormals, the
// extremes of the range and values whose products round.
#pragma once

#include <bit>
#include <limits>

namespace v3id::test {

inline const float kEdgeFloats[] = {
    0.0f,
    -0.0f,
    1.0f,
    -1.0f,
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    std::bit_cast<float>(0xFFC12345u),  // a negative NaN with a payload
    std::numeric_limits<float>::denorm_min(),
    -1.5e-39f,
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    3.0e38f,
    1.0e-30f,
    0.1f,
    1.0f / 3.0f,
};

}  // namespace v3id::test
