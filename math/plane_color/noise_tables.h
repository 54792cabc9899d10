// The constant tables of the noise function, built into the library. Both
// repeat their first 258 entries at 256-513, so an index formed as the sum of
// two bytes never needs wrapping.
#pragma once

#include <array>
#include <cstdint>

namespace v3id::noise {

inline constexpr int kTableSize = 514;

struct Gradient {
    float x, y, z;
};

// Hash table: values 0-255 (not a strict permutation: 253 is missing and 0
// occurs twice).
extern const std::array<int32_t, kTableSize> kPermutation;
// Unit gradient directions.
extern const std::array<Gradient, kTableSize> kGradients;

}  // namespace v3id::noise
