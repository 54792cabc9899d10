// Portable skinned-mesh update: positions and direction vectors blended by
// bone matrices, transformed through the public Vec3TransformCoord and
// Vec3TransformNormal so that whatever forms the table holds are used.
#include "math/pipeline/influence.h"
#include "math/pipeline/skinning_loop.h"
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

// The arithmetic of one vertex for the shared loop: blended through the
// table's transforms, one Vector3 per sum.
struct PortableLanes {
    using Point = Vector3;
    using Sum = Vector3;

    static Vector3 LoadPoint(const void* p) { return pipeline::LoadVector3(p); }
    static void Store(void* p, const Vector3& sum) { pipeline::StoreVector3(p, sum); }

    static const float* Accumulate(const float* influences, const Matrix* positionMatrices,
                                   const Matrix* directionMatrices, const Vector3* sourcePosition,
                                   const Vector3* const* sourceDirections, uint32_t count,
                                   Vector3* position, Vector3* directions);

    static const float* AccumulateOne(const float* influences, const Matrix* positionMatrices,
                                      const Matrix* directionMatrices,
                                      const Vector3& sourcePosition, const Vector3* sourceDirection,
                                      Vector3* position, Vector3* direction) {
        const Vector3 source = pipeline::LoadVector3(sourceDirection);
        *position = {0.0f, 0.0f, 0.0f};
        *direction = {0.0f, 0.0f, 0.0f};
        for (; !pipeline::IsTerminator(*influences); ++influences) {
            const pipeline::Influence influence = pipeline::DecodeInfluence(*influences);
            Vector3 p, d;
            v3id::Vec3TransformCoord(&p, &sourcePosition, &positionMatrices[influence.index]);
            AddScaled(*position, p, influence.weight);
            v3id::Vec3TransformNormal(&d, &source, &directionMatrices[influence.index]);
            AddScaled(*direction, d, influence.weight);
        }
        return influences + 1;
    }
};

// Defined outside the class, so not implicitly inline: the loop calls it
// twice, and one out-of-line copy runs faster than two inlined ones.
const float* PortableLanes::Accumulate(const float* influences, const Matrix* positionMatrices,
                                       const Matrix* directionMatrices,
                                       const Vector3* sourcePosition,
                                       const Vector3* const* sourceDirections, uint32_t count,
                                       Vector3* position, Vector3* directions) {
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

}  // namespace

void SkinnedMeshUpdate(const Matrix* positionMatrices, const Matrix* directionMatrices,
                       const void* source, void* destination, uint32_t vertexCount, uint32_t stride,
                       const Vector3** sourceDirections, Vector3** destinationDirections,
                       uint32_t directionCount, uint32_t copyOffset, const float* influences,
                       int32_t copyTailFirst) {
    if (!directionMatrices) directionMatrices = positionMatrices;
    pipeline::SkinVertices<PortableLanes>(positionMatrices, directionMatrices, source, destination,
                                          vertexCount, stride, sourceDirections,
                                          destinationDirections, directionCount, copyOffset,
                                          influences, copyTailFirst);
}

}  // namespace v3id::portable
