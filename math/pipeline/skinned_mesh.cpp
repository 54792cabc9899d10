// Portable skinned-mesh update: positions and direction vectors blended by
// bone matrices, transformed through the public Vec3TransformCoord and
// Vec3TransformNormal so that whatever forms the table holds are used.
#include <algorithm>
#include <cstring>

#include "math/pipeline/influence.h"
#include "math/pipeline/vertex_bytes.h"
#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::portable {
namespace {

using pipeline::kMaxDirectionsPerPass;

void AddScaled(Vector3& accumulator, const Vector3& v, float t) {
    accumulator.x += v.x * t;
    accumulator.y += v.y * t;
    accumulator.z += v.z * t;
}

// Accumulates one vertex's influences into `position` (when given) and into
// directions [0, count) of `sourceDirections`; count <= 65. Returns the
// stream just past the vertex's terminator.
const float* Accumulate(const float* influences, const Matrix* positionMatrices,
                        const Matrix* directionMatrices, const Vector3* sourcePosition,
                        const Vector3* const* sourceDirections, uint32_t count, Vector3* position,
                        Vector3* directions) {
    // Vertex buffers are plain bytes: the records are copied out, so any
    // stride works (unaligned included).
    Vector3 sources[kMaxDirectionsPerPass];
    for (uint32_t j = 0; j < count; ++j) {
        directions[j] = {0.0f, 0.0f, 0.0f};
        sources[j] = pipeline::LoadVector3(sourceDirections[j]);
    }
    if (position) *position = {0.0f, 0.0f, 0.0f};
    for (; !pipeline::IsTerminator(*influences); ++influences) {
        const pipeline::Influence influence = pipeline::DecodeInfluence(*influences);
        if (position) {
            Vector3 p;
            v3id::Vec3TransformCoord(&p, sourcePosition, &positionMatrices[influence.index]);
            AddScaled(*position, p, influence.weight);
        }
        const Matrix* m = &directionMatrices[influence.index];
        for (uint32_t j = 0; j < count; ++j) {
            Vector3 d;
            v3id::Vec3TransformNormal(&d, &sources[j], m);
            AddScaled(directions[j], d, influence.weight);
        }
    }
    return influences + 1;
}

// The loop for exactly one direction vector: the same operations in the same
// order as Accumulate with count 1, so the results are identical.
const float* AccumulateOne(const float* influences, const Matrix* positionMatrices,
                           const Matrix* directionMatrices, const Vector3* sourcePosition,
                           const Vector3* sourceDirection, Vector3* position, Vector3* direction) {
    const Vector3 source = pipeline::LoadVector3(sourceDirection);
    *position = {0.0f, 0.0f, 0.0f};
    *direction = {0.0f, 0.0f, 0.0f};
    for (; !pipeline::IsTerminator(*influences); ++influences) {
        const pipeline::Influence influence = pipeline::DecodeInfluence(*influences);
        Vector3 p, d;
        v3id::Vec3TransformCoord(&p, sourcePosition, &positionMatrices[influence.index]);
        AddScaled(*position, p, influence.weight);
        v3id::Vec3TransformNormal(&d, &source, &directionMatrices[influence.index]);
        AddScaled(*direction, d, influence.weight);
    }
    return influences + 1;
}

}  // namespace

// Per vertex: the tail copy (first or last, as asked), the position, then the
// direction vectors in order. A vertex with more than 65 direction vectors
// is skinned in runs of 65: the first run with the position, each further
// run re-reading the vertex's influences, each run written before the next
// is read. Every vector thus gets exactly the value it would get alone, the
// write order is unchanged, and nothing is written outside the buffers.
void SkinnedMeshUpdate(const Matrix* positionMatrices, const Matrix* directionMatrices,
                       const void* source, void* destination, uint32_t vertexCount, uint32_t stride,
                       const Vector3** sourceDirections, Vector3** destinationDirections,
                       uint32_t directionCount, uint32_t copyOffset, const float* influences,
                       int32_t copyTailFirst) {
    if (!directionMatrices) directionMatrices = positionMatrices;
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    const size_t tail = pipeline::TailBytes(stride, copyOffset);

    Vector3 position;
    Vector3 directions[kMaxDirectionsPerPass];
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (copyTailFirst) pipeline::CopyTail(dst + copyOffset, src + copyOffset, tail);
        const Vector3 sourcePosition = pipeline::LoadVector3(src);
        const float* next;
        if (directionCount == 1) {
            next = AccumulateOne(influences, positionMatrices, directionMatrices, &sourcePosition,
                                 sourceDirections[0], &position, &directions[0]);
            pipeline::StoreVector3(dst, position);
            pipeline::StoreVector3(destinationDirections[0], directions[0]);
        } else {
            uint32_t count = std::min(directionCount, kMaxDirectionsPerPass);
            next = Accumulate(influences, positionMatrices, directionMatrices, &sourcePosition,
                              sourceDirections, count, &position, directions);
            pipeline::StoreVector3(dst, position);
            for (uint32_t j = 0; j < count; ++j)
                pipeline::StoreVector3(destinationDirections[j], directions[j]);
            for (uint32_t first = count; first < directionCount; first += count) {
                count = std::min(directionCount - first, kMaxDirectionsPerPass);
                Accumulate(influences, positionMatrices, directionMatrices, nullptr,
                           sourceDirections + first, count, nullptr, directions);
                for (uint32_t j = 0; j < count; ++j)
                    pipeline::StoreVector3(destinationDirections[first + j], directions[j]);
            }
        }
        if (!copyTailFirst) pipeline::CopyTail(dst + copyOffset, src + copyOffset, tail);

        influences = next;
        src += stride;
        dst += stride;
        pipeline::AdvanceDirections(sourceDirections, destinationDirections, directionCount,
                                    stride);
    }
}

}  // namespace v3id::portable
