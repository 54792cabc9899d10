// The SSE2 family: the SSE code built again with SSE2, batching above 10
// elements, SinCos4Sse2 and an SSE2 integer half-float conversion. The
// selection takes its other 18 forms from the SSE family itself.
#pragma once

#include <cstdint>

#include "math/cpu/sse/sse_code.h"
#include "math/cpu/sse2/sincos4_sse2_lanes.h"

namespace v3id::sse2 {

struct Traits {
    // Arrays of more than 10 elements are batched in groups of four.
    static constexpr uint32_t kBatchThreshold = 10;
    // SinCos4Sse2, inline on registers.
    static cpu::sincos4::SinCos SinCos4(__m128 angles) {
        return cpu::sincos4::SinCos4Sse2Lanes(angles);
    }
};

using Forms = cpu::SseCode<Traits>;

// Groups of eight halves in XMM registers with SSE2 integer operations, the
// last n mod 8 by the scalar rule. Exact for every 16-bit pattern.
float* Float16To32Array(float* out, const Half* in, uint32_t n);

}  // namespace v3id::sse2
