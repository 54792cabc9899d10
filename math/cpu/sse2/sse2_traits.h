// What the SSE2 family gives the SSE-class code: its batching threshold and
// its sine/cosine kernel.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "math/cpu/sse2/sse2_sincos4_lanes.h"

namespace v3id::cpu::sse2 {

struct Traits {
    // Arrays of more than 10 elements are batched in groups of four.
    static constexpr uint32_t kBatchThreshold = 10;
    // SinCos4Sse2, inline on registers.
    static sse::SinCos SinCos4(__m128 angles) { return SinCos4Sse2Lanes(angles); }
};

}  // namespace v3id::cpu::sse2
