// The SSE forms of the two geometry-pipeline kernels. The SSE2 class installs
// these very functions too.
#pragma once

#include <cstdint>

#include "v3id/types.h"

namespace v3id::sse {

// Transforms inline (no calls through the table). Each position is divided
// by its w through a refined reciprocal estimate, always, even when w is 1.
// Direction count 1 runs a loop of its own; two complete paths are chosen by
// whether both matrix arrays start on a multiple of 16 bytes; all of these
// give the same results. More than 65 direction vectors are skinned in runs
// of 65, as by the portable form.
void SkinnedMeshUpdate(const Matrix* positionMatrices, const Matrix* directionMatrices,
                       const void* source, void* destination, uint32_t vertexCount, uint32_t stride,
                       const Vector3** sourceDirections, Vector3** destinationDirections,
                       uint32_t directionCount, uint32_t copyOffset, const float* influences,
                       int32_t copyTailFirst);

// Four-lane evaluation. The centre control point uses 1/6 where the portable
// form uses 0.166666, so positions differ from it by up to about 5e-7 of the
// corners' magnitude. Any vertex size is written without a local limit.
void NPatchTessellate(const Vector3* cornerNormals, const Vector2* samples, uint32_t sampleCount,
                      float* out, const float* corner1, const float* corner2, const float* corner3,
                      uint32_t vertexSize);

}  // namespace v3id::sse
