// Sine and cosine of four angles at once, for the SSE2 forms: SinCos4Sse
// (math/cpu/sse/sincos4_sse.h) with the quadrant arithmetic in packed
// integers. Same contract, range and alignment, and bit for bit the same
// results.
#pragma once

namespace v3id::cpu {

void SinCos4Sse2(const float* angles, float* sinOut, float* cosOut);

}  // namespace v3id::cpu
