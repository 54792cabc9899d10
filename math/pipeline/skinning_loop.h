// The vertex loop of every skinning form. The loop owns the walk over the
// buffers (tail copy, runs of direction vectors, pointer steps); a lane
// policy owns the arithmetic of one vertex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "math/pipeline/influence.h"
#include "math/pipeline/vertex_bytes.h"
#include "v3id/types.h"

namespace v3id::pipeline {

// Lanes supplies:
//   Point    the source position as the arithmetic wants it;
//   Sum      one accumulated vector;
//   static Point LoadPoint(const void* p);
//   static void Store(void* p, const Sum& sum);
//   static const float* Accumulate(const float* influences, const Matrix* positionMatrices,
//                                  const Matrix* directionMatrices, const Point* position,
//                                  const Vector3* const* sourceDirections, uint32_t count,
//                                  Sum* positionSum, Sum* directionSums);
//       Blends one vertex: the position when `position` is given (else
//       positionSum is not written) and directions [0, count), count <= 65.
//       Returns the stream just past the vertex's terminator.
//   static const float* AccumulateOne(const float* influences, const Matrix* positionMatrices,
//                                     const Matrix* directionMatrices, const Point& position,
//                                     const Vector3* sourceDirection, Sum* positionSum,
//                                     Sum* directionSum);
//       The same for exactly one direction vector, with the same operations
//       in the same order as Accumulate with count 1, so the results are
//       identical; it exists so that both sums can stay in registers.
//
// Per vertex: the tail copy (first or last, as asked), the position, then the
// direction vectors in order. A vertex with more than 65 direction vectors
// is skinned in runs of 65: the first run with the position, each further
// run re-reading the vertex's influences, each run written before the next
// is read. Every vector thus gets exactly the value it would get alone, the
// write order is unchanged, and nothing is written outside the buffers.
// directionMatrices must not be null here (the forms substitute the
// position matrices).
template <typename Lanes>
inline void SkinVertices(const Matrix* positionMatrices, const Matrix* directionMatrices,
                         const void* source, void* destination, uint32_t vertexCount,
                         uint32_t stride, const Vector3** sourceDirections,
                         Vector3** destinationDirections, uint32_t directionCount,
                         uint32_t copyOffset, const float* influences, int32_t copyTailFirst) {
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    const size_t tail = TailBytes(stride, copyOffset);

    typename Lanes::Sum position;
    typename Lanes::Sum directions[kMaxDirectionsPerPass];
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (copyTailFirst) CopyTail(dst + copyOffset, src + copyOffset, tail);
        const typename Lanes::Point sourcePosition = Lanes::LoadPoint(src);
        const float* next;
        if (directionCount == 1) {
            next = Lanes::AccumulateOne(influences, positionMatrices, directionMatrices,
                                        sourcePosition, sourceDirections[0], &position,
                                        &directions[0]);
            Lanes::Store(dst, position);
            Lanes::Store(destinationDirections[0], directions[0]);
        } else {
            uint32_t count = std::min(directionCount, kMaxDirectionsPerPass);
            next =
                Lanes::Accumulate(influences, positionMatrices, directionMatrices, &sourcePosition,
                                  sourceDirections, count, &position, directions);
            Lanes::Store(dst, position);
            for (uint32_t j = 0; j < count; ++j)
                Lanes::Store(destinationDirections[j], directions[j]);
            for (uint32_t first = count; first < directionCount; first += count) {
                count = std::min(directionCount - first, kMaxDirectionsPerPass);
                Lanes::Accumulate(influences, positionMatrices, directionMatrices, nullptr,
                                  sourceDirections + first, count, nullptr, directions);
                for (uint32_t j = 0; j < count; ++j)
                    Lanes::Store(destinationDirections[first + j], directions[j]);
            }
        }
        if (!copyTailFirst) CopyTail(dst + copyOffset, src + copyOffset, tail);

        influences = next;
        src += stride;
        dst += stride;
        AdvanceDirections(sourceDirections, destinationDirections, directionCount, stride);
    }
}

}  // namespace v3id::pipeline
