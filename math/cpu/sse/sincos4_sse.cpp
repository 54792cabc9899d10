// SinCos4Sse: the four-lane sine and cosine with the quadrant arithmetic done
// lane by lane in integer registers (SSE has no packed integers).
#include <xmmintrin.h>

#include "math/cpu/sse/sincos4_sse.h"
#include "math/cpu/sse/sincos4_sse_lanes.h"

namespace v3id::cpu {

void SinCos4Sse(const float* angles, float* sinOut, float* cosOut) {
    const sincos4::SinCos result = sincos4::SinCos4SseLanes(_mm_load_ps(angles));
    _mm_store_ps(sinOut, result.sine);
    _mm_store_ps(cosOut, result.cosine);
}

}  // namespace v3id::cpu
