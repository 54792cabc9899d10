// SinCos4Sse: the four-lane sine and cosine with the quadrant arithmetic done
// lane by lane in integer registers (SSE has no packed integers).
#include <xmmintrin.h>

#include "math/cpu/sse/sse_sincos4.h"
#include "math/cpu/sse/sse_sincos4_lanes.h"

namespace v3id::cpu::sse {

void SinCos4Sse(const float* angles, float* sinOut, float* cosOut) {
    const SinCos result = SinCos4SseLanes(_mm_load_ps(angles));
    _mm_store_ps(sinOut, result.sine);
    _mm_store_ps(cosOut, result.cosine);
}

}  // namespace v3id::cpu::sse
