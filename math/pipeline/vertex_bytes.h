// Byte-level access to the untyped vertex buffers of the skinning kernels.
// A vertex is a run of bytes; its records may sit at any offset, so they are
// copied in and out rather than dereferenced in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "v3id/types.h"

namespace v3id::pipeline {

static inline Vector3 LoadVector3(const void* p) {
    Vector3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static inline void StoreVector3(void* p, const Vector3& v) { std::memcpy(p, &v, sizeof v); }

// Bytes in the copied tail of each vertex. A copy offset beyond the stride is
// the caller's error; it copies nothing rather than a wrapped-around length.
static inline size_t TailBytes(uint32_t stride, uint32_t copyOffset) {
    return copyOffset < stride ? size_t{stride - copyOffset} : 0;
}

// The copied tail of one vertex. With source and destination the same
// buffer this leaves the bytes as they are.
static inline void CopyTail(unsigned char* destination, const unsigned char* source, size_t bytes) {
    if (bytes != 0 && destination != source) std::memmove(destination, source, bytes);
}

// Moves every pointer of both arrays on by one stride. The pointers end one
// stride past the last vertex, which may lie beyond the buffers, so the
// step is taken on the address rather than by pointer arithmetic.
template <typename Source, typename Destination>
static inline void AdvanceDirections(Source** sources, Destination** destinations, uint32_t count,
                                     uint32_t stride) {
    for (uint32_t j = 0; j < count; ++j) {
        sources[j] = reinterpret_cast<Source*>(reinterpret_cast<uintptr_t>(sources[j]) + stride);
        destinations[j] =
            reinterpret_cast<Destination*>(reinterpret_cast<uintptr_t>(destinations[j]) + stride);
    }
}

}  // namespace v3id::pipeline
