// The SSE family: SseCode instantiated with the SSE traits, plus the forms
// only this family has (the MMX half-float conversion).
#pragma once

#include <cstdint>

#include "math/cpu/sse/sincos4_sse_lanes.h"
#include "math/cpu/sse/sse_code.h"

namespace v3id::sse {

struct Traits {
    // Arrays of more than 12 elements are batched in groups of four.
    static constexpr uint32_t kBatchThreshold = 12;
    // SinCos4Sse, inline on registers.
    static cpu::sincos4::SinCos SinCos4(__m128 angles) {
        return cpu::sincos4::SinCos4SseLanes(angles);
    }
};

using Forms = cpu::SseCode<Traits>;

// Groups of eight halves through MMX integer operations (EMMS after them),
// the last n mod 8 by the scalar rule. Exact for every 16-bit pattern.
float* Float16To32Array(float* out, const Half* in, uint32_t n);

}  // namespace v3id::sse
