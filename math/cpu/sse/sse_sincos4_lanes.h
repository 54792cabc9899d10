// SinCos4Sse on registers, for the SSE forms to call inline: the quadrant
// bits lane by lane in integer registers, through a scratch block (SSE has no
// packed integers and no move from an integer register).
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "math/cpu/sse/sse_sincos4_steps.h"

namespace v3id::cpu::sse {
namespace {

__m128 FromBits(const uint32_t lanes[4]) {
    alignas(16) float f[4];
    std::memcpy(f, lanes, sizeof f);
    return _mm_load_ps(f);
}

SinCos SinCos4SseLanes(__m128 angles) {
    const Constants& k = kSinCos4Constants;
    const Reduced reduced = Reduce(angles, k);
    alignas(16) float quotient[4];
    _mm_store_ps(quotient, reduced.g);
    uint32_t sinSign[4], cosSign[4], oddMask[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t quadrant = std::bit_cast<uint32_t>(quotient[i]) & 0x7FFFFFu;
        const uint32_t odd = quadrant & 1u;
        sinSign[i] = ((quadrant - odd) & 2u) << 30;
        cosSign[i] = ((quadrant + odd) & 2u) << 30;
        oddMask[i] = 0u - odd;
    }
    return Finish(reduced, {FromBits(oddMask), FromBits(sinSign), FromBits(cosSign)}, k);
}

}  // namespace
}  // namespace v3id::cpu::sse
