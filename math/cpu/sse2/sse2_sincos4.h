// Sine and cosine of four angles at once, for the SSE2 forms: SinCos4Sse
// (math/cpu/sse/sse_sincos4.h) with the quadrant arithmetic in packed
// integers. Same contract, range and alignment, and bit for bit the same
// results.
#pragma once

#include "math/cpu/sse/sse_sincos4.h"

namespace v3id::cpu::sse2 {

void SinCos4Sse2(const float* angles, float* sinOut, float* cosOut);

// The SSE2 family's copy of the constants (sse2_sincos4_constants.cpp).
extern const sse::Constants kSinCos4Constants;

}  // namespace v3id::cpu::sse2
