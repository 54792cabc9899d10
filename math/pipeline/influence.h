// The influence stream of the skinning kernels: per vertex a run of floats
// e = 2 * boneIndex + weight, ended by a terminator. Shared by every form of
// the kernel so that all of them read the stream the same way.
#pragma once

#include <cstdint>

namespace v3id::pipeline {

// Per-vertex accumulators held by the skinning kernels. Vertices with more
// direction vectors are skinned in runs of this many.
inline constexpr uint32_t kMaxDirectionsPerPass = 65;

struct Influence {
    uint32_t index;
    float weight;
};

// A negative value ends the vertex's list, and so does a NaN (it fails the
// comparison). -0.0 is not negative here: it is bone 0 with weight -0.0.
static inline bool IsTerminator(float e) { return !(e >= 0.0f); }

// For 0 <= e < 2^32: index = floor(e) / 2, weight = e - 2 * index, exact.
// From 2^32 up (infinity included) floor(e) does not fit in 32 bits: it is
// taken as 0xFFFFFFFF, so the index is 0x7FFFFFFF and the weight e - 2^32.
// Such an index is meaningless and almost surely beyond the caller's
// matrices, which the kernel cannot check; the point is only that the
// decoding itself is defined for every float (a terminator, which callers
// never decode, would give index 0 or 0x7FFFFFFF).
static inline Influence DecodeInfluence(float e) {
    constexpr float kTwoTo32 = 4294967296.0f;
    const uint32_t floored = !(e < kTwoTo32) ? 0xFFFFFFFFu
                             : e > -1.0f     ? static_cast<uint32_t>(e)
                                             : 0u;
    const uint32_t index = floored >> 1;
    // Below 2^24 every float is exact as an integer part plus a fraction;
    // from 2^24 up e is an even integer and 2 * index == e. Either way the
    // subtraction is exact.
    return {index, e - static_cast<float>(index * 2u)};
}

}  // namespace v3id::pipeline
