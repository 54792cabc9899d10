// The SSE2 family: the SSE code built again with SSE2, batching above 10
// elements, SinCos4Sse2 and an SSE2 integer half-float conversion. The
// selection takes its other 18 forms from the SSE family itself.
#pragma once

#include <cstdint>

#include "math/cpu/sse/sincos4_sse.h"
#include "math/cpu/sse/sse_code.h"

namespace v3id::sse2 {

struct Traits {
    // Arrays of more than 10 elements are batched in groups of four.
    static constexpr uint32_t kBatchThreshold = 10;
    static void SinCos4(const float* angles, float* sinOut, float* cosOut) {
        cpu::SinCos4Sse2(angles, sinOut, cosOut);
    }
};

using Forms = cpu::SseCode<Traits>;

// Groups of eight halves in XMM registers with SSE2 integer operations, the
// last n mod 8 by the scalar rule. Exact for every 16-bit pattern.
float* Float16To32Array(float* out, const Half* in, uint32_t n);

}  // namespace v3id::sse2
