// The scalar half-float rule of the SSE-class conversions, for the elements
// after the last group of eight. Internal linkage: each family's build has
// its own copy.
#pragma once

#include <bit>
#include <cstdint>

#include "v3id/types.h"

namespace v3id::cpu::sse {

static inline float HalfToFloat(Half h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    uint32_t bits;
    if ((h & 0x7C00u) != 0) {
        bits = sign | (uint32_t(h & 0x7FFFu) << 13);
        bits += 112u << 23;
    } else if ((h & 0x3FFu) != 0) {
        uint32_t m = h & 0x3FFu;
        int32_t e = -14;
        while ((m & 0x400u) == 0) {
            m <<= 1;
            --e;
        }
        bits = sign | ((m & 0x3FFu) << 13) | (uint32_t(e + 127) << 23);
    } else {
        bits = sign;
    }
    return std::bit_cast<float>(bits);
}

}  // namespace v3id::cpu::sse
