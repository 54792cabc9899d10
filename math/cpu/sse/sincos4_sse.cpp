// SinCos4Sse: the four-lane sine and cosine with the quadrant arithmetic done
// lane by lane in integer registers (SSE has no packed integers).
#include <xmmintrin.h>

#include <bit>
#include <cstring>

#include "math/cpu/sse/sincos4_sse.h"
#include "math/cpu/sse/sincos4_steps.h"

namespace v3id::cpu {

namespace {

__m128 FromBits(const uint32_t lanes[4]) {
    alignas(16) float f[4];
    std::memcpy(f, lanes, sizeof f);
    return _mm_load_ps(f);
}

}  // namespace

void SinCos4Sse(const float* angles, float* sinOut, float* cosOut) {
    const sincos4::Reduced reduced = sincos4::Reduce(angles);

    // Quadrant bits, one lane at a time, through a scratch block.
    alignas(16) float quotient[4];
    _mm_store_ps(quotient, reduced.g);
    uint32_t sinSign[4], cosSign[4], oddMask[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t k = std::bit_cast<uint32_t>(quotient[i]) & 0x7FFFFFu;
        const uint32_t odd = k & 1u;
        sinSign[i] = ((k - odd) & 2u) << 30;
        cosSign[i] = ((k + odd) & 2u) << 30;
        oddMask[i] = 0u - odd;
    }
    sincos4::Finish(reduced, FromBits(oddMask), FromBits(sinSign), FromBits(cosSign), sinOut,
                    cosOut);
}

}  // namespace v3id::cpu
