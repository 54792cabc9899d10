// What the SSE family gives the SSE-class code: its batching threshold and
// its sine/cosine kernel.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "math/cpu/sse/sse_sincos4_lanes.h"

namespace v3id::cpu::sse {

struct Traits {
    // Arrays of more than 12 elements are batched in groups of four.
    static constexpr uint32_t kBatchThreshold = 12;
    // SinCos4Sse, inline on registers.
    static SinCos SinCos4(__m128 angles) { return SinCos4SseLanes(angles); }
};

}  // namespace v3id::cpu::sse
