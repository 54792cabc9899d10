// Placeholders until the portable forms of this folder are written.
#include <cstdlib>

#include "math/runtime/dispatch.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace v3id::portable {

// SkinnedMeshUpdate takes the same parameters as the portable skinning form, but its body only
// calls std::abort, so any call ends the process without reading or writing either buffer.
void SkinnedMeshUpdate(const Matrix* positionMatrices, const Matrix* directionMatrices, const void* source, void* destination, uint32_t vertexCount, uint32_t stride, const Vector3** sourceDirections, Vector3** destinationDirections, uint32_t directionCount, uint32_t copyOffset, const float* influences, int32_t copyTailFirst) { std::abort(); }
// NPatchTessellate likewise aborts at once, so nothing is written to out, whatever sampleCount or
// vertexSize is passed.
void NPatchTessellate(const Vector3* cornerNormals, const Vector2* samples, uint32_t sampleCount, float* out, const float* corner1, const float* corner2, const float* corner3, uint32_t vertexSize) { std::abort(); }

}  // namespace v3id::portable
