/// \file
/// \brief Geometry kernels: vertex skinning and N-patch tessellation.
///
/// Both are dispatched and validate no argument: the limits stated below are
/// the caller's to respect. Neither keeps state between calls.
#pragma once

#include <cstdint>

#include "export.h"
#include "types.h"

namespace v3id {

/// Skins vertexCount vertices from source into destination.
///
/// Both buffers have the same layout: vertex k starts k * stride bytes after
/// the first, and its first 12 bytes are the position (a Vector3). For each
/// vertex the position is sum(weight_i * Vec3TransformCoord(position,
/// positionMatrices[index_i])), and each of the directionCount direction
/// vectors is sum(weight_i * Vec3TransformNormal(direction,
/// directionMatrices[index_i])); directions are not renormalised and weights
/// need not sum to 1. The bytes from copyOffset up to stride are copied from
/// source to destination unchanged.
///
/// \param positionMatrices Bone matrices for positions, indexed by bone.
/// \param directionMatrices Bone matrices for directions; null uses
///   positionMatrices.
/// \param sourceDirections, destinationDirections directionCount pointers
///   each, to the direction vectors of the first vertex of each buffer. Both
///   arrays are written: every pointer advances by stride per vertex, so on
///   return they point one stride past the last vertex.
/// \param directionCount At most 65.
/// \param copyOffset Start of the copied tail within a vertex; at most stride.
/// \param influences The influence stream, read once from the start. For each
///   vertex in order: its influences, then one terminator (any negative float,
///   or NaN). An influence e >= 0 encodes e = 2 * index + weight with the
///   weight in [0, 2): index = floor(e) / 2 rounded down, weight = e - 2 *
///   index; weight 1 of bone i is 2i + 1. A vertex with no influence gets a
///   zero position and zero directions.
/// \param copyTailFirst Non-zero: copy the tail, then write the results; zero:
///   the results first. Where a destination direction lies inside the tail,
///   this decides which survives.
///
/// vertexCount = 0 does nothing. source and destination may be the same
/// buffer. Concurrent calls must not share destination buffers or pointer
/// arrays.
///
/// Families: the SSE class divides positions by w through a refined estimate
/// of 1/w (NaN for |w| below about 2^-128).
V3ID_API void SkinnedMeshUpdate(const Matrix* positionMatrices, const Matrix* directionMatrices,
                                const void* source, void* destination, uint32_t vertexCount,
                                uint32_t stride, const Vector3** sourceDirections,
                                Vector3** destinationDirections, uint32_t directionCount,
                                uint32_t copyOffset, const float* influences,
                                int32_t copyTailFirst);

/// Evaluates the cubic N-patch (a Bezier triangle built from the corners'
/// positions and normals) at sampleCount barycentric points and writes one
/// packed vertex of vertexSize floats per sample to out.
///
/// A vertex is vertexSize floats (3 to 68): floats 0 to 2 are the position,
/// the rest attributes. A sample (u, v) weighs corner 1 by v, corner 2 by
/// 1 - u - v and corner 3 by u: (0, 1) gives corner 1, (0, 0) corner 2,
/// (1, 0) corner 3. The position lies on the cubic patch; attributes are
/// interpolated linearly (a normal among them is not renormalised).
///
/// \param cornerNormals Three unit normals N1, N2, N3, one after the other;
///   they shape the position only.
/// \param samples sampleCount (u, v) pairs of floats.
/// \param out Receives sampleCount * vertexSize floats; sampleCount = 0
///   writes nothing. It must not overlap the inputs.
V3ID_API void NPatchTessellate(const Vector3* cornerNormals, const Vector2* samples,
                               uint32_t sampleCount, float* out, const float* corner1,
                               const float* corner2, const float* corner3, uint32_t vertexSize);

}  // namespace v3id
