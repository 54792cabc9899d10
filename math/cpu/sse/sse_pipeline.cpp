// The SSE family's geometry-pipeline kernels (contracts in sse_family.h).
#include "math/cpu/sse/sse_family.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "math/pipeline/influence.h"
#include "math/pipeline/skinning_loop.h"
#include "math/pipeline/vertex_bytes.h"

namespace v3id::cpu::sse {
namespace {

using pipeline::kMaxDirectionsPerPass;

// ---- Skinning ---------------------------------------------------------------

// A Vector3 with each component in all four lanes.
struct Splat3 {
    // Three registers rather than one, so each matrix row can be scaled by a broadcast component
    // with a plain multiply and no shuffle per row.
    __m128 x, y, z;
};

// Reads three floats through memcpy, so the source needs no alignment and nothing past its third
// float is touched.
inline Splat3 LoadSplat(const void* p) {
    float f[3];
    std::memcpy(f, p, sizeof f);
    return {_mm_set1_ps(f[0]), _mm_set1_ps(f[1]), _mm_set1_ps(f[2])};
}

// Stores all four lanes into a local block and copies only x, y and z, so the w lane never writes
// past a three-float destination.
inline void Store3(void* p, __m128 v) {
    float f[4];
    _mm_storeu_ps(f, v);
    std::memcpy(p, f, 3 * sizeof(float));
}

// The aligned form uses _mm_load_ps, which faults unless the row address is a multiple of 16;
// SkinnedMeshUpdate picks it only after testing both matrix base pointers.
template <bool kAligned>
inline __m128 LoadRow(const Matrix* m, int row) {
    if constexpr (kAligned)
        return _mm_load_ps(m->m[row]);
    else
        return _mm_loadu_ps(m->m[row]);
}

// (x, y, z, 1) * m, times the refined reciprocal of its w. Always divides.
template <bool kAligned>
inline __m128 TransformPoint(const Splat3& v, const Matrix* m) {
    // r = x*row0 + y*row1 + z*row2 + row3, the point taken with an implicit w of 1.
    const __m128 r =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, LoadRow<kAligned>(m, 0)),
                              _mm_mul_ps(v.y, LoadRow<kAligned>(m, 1))),
                   _mm_add_ps(_mm_mul_ps(v.z, LoadRow<kAligned>(m, 2)), LoadRow<kAligned>(m, 3)));
    // Broadcasts lane 3 (w) so every lane is divided by it; nothing tests w, so a w of 0 gives
    // infinite or NaN lanes.
    const __m128 w = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_mul_ps(r, RefinedReciprocal(w));
}

// (x, y, z, 0) * m, rows 0 to 2 already loaded.
inline __m128 TransformDirection(const Splat3& v, __m128 row0, __m128 row1, __m128 row2) {
    // row3, the translation, is left out, so a direction is rotated and scaled but not moved.
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, row0), _mm_mul_ps(v.y, row1)),
                      _mm_mul_ps(v.z, row2));
}

inline __m128 AddScaled(__m128 accumulator, __m128 v, __m128 t) {
    return _mm_add_ps(accumulator, _mm_mul_ps(v, t));
}

// The arithmetic of one vertex for the shared loop: each source component
// splatted across four lanes, each sum a whole row.
template <bool kAligned>
struct SseLanes {
    using Point = Splat3;
    using Sum = __m128;

    static Splat3 LoadPoint(const void* p) { return LoadSplat(p); }
    static void Store(void* p, const __m128& sum) { Store3(p, sum); }

    // Walks one vertex's influence list once for count directions; position may be null when this
    // pass needs no position.
    static const float* Accumulate(const float* influences, const Matrix* positionMatrices,
                                   const Matrix* directionMatrices, const Splat3* position,
                                   const Vector3* const* sourceDirections, uint32_t count,
                                   __m128* positionSum, __m128* directionSums);

    // The one-direction case: the same walk as Accumulate, but the position is always accumulated
    // and there is no array of sources.
    static const float* AccumulateOne(const float* influences, const Matrix* positionMatrices,
                                      const Matrix* directionMatrices, const Splat3& position,
                                      const Vector3* sourceDirection, __m128* positionSum,
                                      __m128* directionSum) {
        const Splat3 source = LoadSplat(sourceDirection);
        __m128 positionAccumulator = _mm_setzero_ps();
        __m128 directionAccumulator = _mm_setzero_ps();
        // Weights are applied as stored and never renormalised, so weights not summing to 1 scale
        // the result; a list that starts with its terminator gives zero sums.
        for (; !pipeline::IsTerminator(*influences); ++influences) {
            const pipeline::Influence influence = pipeline::DecodeInfluence(*influences);
            const __m128 t = _mm_set1_ps(influence.weight);
            positionAccumulator = AddScaled(
                positionAccumulator,
                TransformPoint<kAligned>(position, &positionMatrices[influence.index]), t);
            const Matrix* m = &directionMatrices[influence.index];
            directionAccumulator =
                AddScaled(directionAccumulator,
                          TransformDirection(source, LoadRow<kAligned>(m, 0),
                                             LoadRow<kAligned>(m, 1), LoadRow<kAligned>(m, 2)),
                          t);
        }
        *positionSum = positionAccumulator;
        *directionSum = directionAccumulator;
        // Steps over the terminator, so the returned pointer is the start of the next vertex's
        // influence list.
        return influences + 1;
    }
};

// Defined outside the class, so not implicitly inline: the loop calls it
// twice, and one out-of-line copy runs faster than two inlined ones.
template <bool kAligned>
const float* SseLanes<kAligned>::Accumulate(const float* influences, const Matrix* positionMatrices,
                                            const Matrix* directionMatrices, const Splat3* position,
                                            const Vector3* const* sourceDirections, uint32_t count,
                                            __m128* positionSum, __m128* directionSums) {
    // Room for kMaxDirectionsPerPass splatted sources only, so count must not exceed it.
    Splat3 sources[kMaxDirectionsPerPass];
    for (uint32_t j = 0; j < count; ++j) {
        sources[j] = LoadSplat(sourceDirections[j]);
        // Sums start at zero, so an empty influence list yields zero directions.
        directionSums[j] = _mm_setzero_ps();
    }
    __m128 positionAccumulator = _mm_setzero_ps();
    for (; !pipeline::IsTerminator(*influences); ++influences) {
        const pipeline::Influence influence = pipeline::DecodeInfluence(*influences);
        const __m128 t = _mm_set1_ps(influence.weight);
        // A null position means a directions-only pass; positionSum is then left untouched.
        if (position)
            positionAccumulator = AddScaled(
                positionAccumulator,
                TransformPoint<kAligned>(*position, &positionMatrices[influence.index]), t);
        const Matrix* m = &directionMatrices[influence.index];
        // The three rows are loaded once per influence and shared by every direction: with 4
        // influences and 3 directions that is 12 row loads rather than 36.
        const __m128 row0 = LoadRow<kAligned>(m, 0);
        const __m128 row1 = LoadRow<kAligned>(m, 1);
        const __m128 row2 = LoadRow<kAligned>(m, 2);
        for (uint32_t j = 0; j < count; ++j)
            directionSums[j] =
                AddScaled(directionSums[j], TransformDirection(sources[j], row0, row1, row2), t);
    }
    if (position) *positionSum = positionAccumulator;
    return influences + 1;
}

// ---- N-patch ------------------------------------------------------------------

inline __m128 Lanes(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }

// (x, y, z, 0) from three consecutive floats.
inline __m128 LoadPoint(const void* p) {
    // Zero-fills lane 3 before copying three floats, so points and normals enter as (x, y, z, 0)
    // and lane 3 of each control point stays 0.
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(f, p, 3 * sizeof(float));
    return _mm_loadu_ps(f);
}

// b + s * ((a - b) - ((a - b) . n) * n), four lanes at once (lane 3 stays 0).
inline __m128 TangentPlaneControlPoint(__m128 a, __m128 b, __m128 n, __m128 s) {
    // With d = a - b, subtracting (d . n) n removes d's part along n (exactly so when n has unit
    // length), and s = 1/3 puts the point a third of the way along the edge.
    const __m128 d = _mm_sub_ps(a, b);
    const __m128 dn = _mm_mul_ps(d, n);
    // g is d . n in every lane, summed z, then x, then y; float addition in another order can
    // round differently.
    const __m128 g = _mm_add_ps(_mm_add_ps(Splat<2>(dn), Splat<0>(dn)), Splat<1>(dn));
    return _mm_add_ps(b, _mm_mul_ps(s, _mm_sub_ps(d, _mm_mul_ps(g, n))));
}

}  // namespace

void SkinnedMeshUpdate(const Matrix* positionMatrices, const Matrix* directionMatrices,
                       const void* source, void* destination, uint32_t vertexCount, uint32_t stride,
                       const Vector3** sourceDirections, Vector3** destinationDirections,
                       uint32_t directionCount, uint32_t copyOffset, const float* influences,
                       int32_t copyTailFirst) {
    // Without separate direction matrices, directions use rows 0 to 2 of the position matrices.
    if (!directionMatrices) directionMatrices = positionMatrices;
    // OR-ing the two addresses tests both for 16-byte alignment with one mask; one misaligned
    // pointer sends both through unaligned loads.
    const bool aligned = ((reinterpret_cast<uintptr_t>(positionMatrices) |
                           reinterpret_cast<uintptr_t>(directionMatrices)) &
                          15) == 0;
    // Each alignment has its own instantiation of the shared loop, so the choice is made once per
    // call rather than per load.
    if (aligned)
        pipeline::SkinVertices<SseLanes<true>>(positionMatrices, directionMatrices, source,
                                               destination, vertexCount, stride, sourceDirections,
                                               destinationDirections, directionCount, copyOffset,
                                               influences, copyTailFirst);
    else
        pipeline::SkinVertices<SseLanes<false>>(positionMatrices, directionMatrices, source,
                                                destination, vertexCount, stride, sourceDirections,
                                                destinationDirections, directionCount, copyOffset,
                                                influences, copyTailFirst);
}

void NPatchTessellate(const Vector3* cornerNormals, const Vector2* samples, uint32_t sampleCount,
                      float* out, const float* corner1, const float* corner2, const float* corner3,
                      uint32_t vertexSize) {
    // 1/3 places each edge control point; 1/4 and 1/6 build the centre point.
    const __m128 third = _mm_set1_ps(1.0f / 3.0f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 sixth = _mm_set1_ps(1.0f / 6.0f);
    const float kSix = 6.0f;

    const __m128 p1 = LoadPoint(corner1);
    const __m128 p2 = LoadPoint(corner2);
    const __m128 p3 = LoadPoint(corner3);
    // The normals go through the same zero-filling load, read as three floats each.
    const __m128 n1 = LoadPoint(&cornerNormals[0]);
    const __m128 n2 = LoadPoint(&cornerNormals[1]);
    const __m128 n3 = LoadPoint(&cornerNormals[2]);

    // Control points in the order of their weights.
    __m128 cp[10];
    // cp[k] pairs with weight k taken in the order A0 to A3, B0 to B3, C0, C1, so the sum below is
    // one straight run.
    cp[0] = p1;
    cp[1] = TangentPlaneControlPoint(p2, p1, n1, third);  // b210
    cp[2] = TangentPlaneControlPoint(p3, p1, n1, third);  // b201
    cp[3] = TangentPlaneControlPoint(p1, p2, n2, third);  // b120
    cp[5] = TangentPlaneControlPoint(p1, p3, n3, third);  // b102
    cp[6] = p2;
    cp[7] = TangentPlaneControlPoint(p3, p2, n2, third);  // b021
    cp[8] = TangentPlaneControlPoint(p2, p3, n3, third);  // b012
    cp[9] = p3;
    // The centre point cp[4] is built last because it needs all six edge points.
    __m128 edges = _mm_add_ps(cp[1], cp[2]);
    edges = _mm_add_ps(edges, cp[3]);
    edges = _mm_add_ps(edges, cp[5]);
    edges = _mm_add_ps(edges, cp[7]);
    edges = _mm_add_ps(edges, cp[8]);
    const __m128 corners = _mm_add_ps(_mm_add_ps(p1, p2), p3);
    // b111 = E/4 - V/6, with E the sum of the six edge points and V the sum of the three corners.
    cp[4] = _mm_sub_ps(_mm_mul_ps(edges, quarter), _mm_mul_ps(corners, sixth));  // b111

    // A vertex of fewer than three floats gets only that many position floats, and the attribute
    // loops then write nothing.
    const size_t positionBytes = std::min<size_t>(vertexSize, 3) * sizeof(float);
    for (uint32_t s = 0; s < sampleCount; ++s) {
        const float u = samples[s].x;
        const float v = samples[s].y;
        // v weights corner1, w corner2 and u corner3: at (u, v) = (0, 0), w = 1 and only w^3 = 1
        // survives, so the position is p2 and every attribute is corner2's.
        const float w = 1.0f - u - v;
        const float vw = v * w;

        // (v^3, 3v^2w, 3v^2u, 3vw^2), (6uvw, 3u^2v, w^3, 3uw^2), (3u^2w, u^3).
        const __m128 weightsA =
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(v), Lanes(1.0f, 3.0f, 3.0f, 3.0f)),
                                  Lanes(v, v, v, w)),
                       Lanes(v, w, u, w));
        const __m128 weightsB =
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Lanes(u, u, w, u), Lanes(kSix, 3.0f, 1.0f, 3.0f)),
                                  Lanes(vw, u, w, w)),
                       Lanes(1.0f, v, w, w));
        // Lanes 2 and 3 are zero and never read; only C0 and C1 enter the sum.
        const __m128 weightsC = _mm_mul_ps(
            _mm_mul_ps(_mm_mul_ps(Lanes(u, u, 0.0f, 0.0f), Lanes(3.0f, 1.0f, 0.0f, 0.0f)),
                       Lanes(u, u, 0.0f, 0.0f)),
            Lanes(w, u, 0.0f, 0.0f));

        // The ten weights are the terms of (u + v + w)^3, so they sum to 1 and the point is an
        // affine blend of the control points.
        __m128 position = _mm_mul_ps(Splat<0>(weightsA), cp[0]);
        position = _mm_add_ps(position, _mm_mul_ps(Splat<1>(weightsA), cp[1]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<2>(weightsA), cp[2]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<3>(weightsA), cp[3]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<0>(weightsB), cp[4]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<1>(weightsB), cp[5]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<2>(weightsB), cp[6]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<3>(weightsB), cp[7]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<0>(weightsC), cp[8]));
        position = _mm_add_ps(position, _mm_mul_ps(Splat<1>(weightsC), cp[9]));
        // Only positionBytes leave this block, so lane 3 never reaches out.
        float positionOut[4];
        _mm_storeu_ps(positionOut, position);
        std::memcpy(out, positionOut, positionBytes);

        // Attributes four at a time, then one by one; each output float
        // reads only the corner floats at its own offset, so the vertex is
        // written straight to the output whatever its size.
        const __m128 uu = _mm_set1_ps(u);
        const __m128 vv = _mm_set1_ps(v);
        const __m128 ww = _mm_set1_ps(w);
        uint32_t k = 3;
        // The vertexSize >= 4 test keeps vertexSize - 4 from wrapping as unsigned. For vertexSize
        // 8, k = 3 covers floats 3 to 6, then k = 7 fails 7 <= 4 and float 7 goes to the scalar
        // loop.
        for (; vertexSize >= 4 && k <= vertexSize - 4; k += 4) {
            const __m128 value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(uu, _mm_loadu_ps(corner3 + k)),
                                                       _mm_mul_ps(vv, _mm_loadu_ps(corner1 + k))),
                                            _mm_mul_ps(ww, _mm_loadu_ps(corner2 + k)));
            _mm_storeu_ps(out + k, value);
        }
        // The same linear blend as the vector step: attributes are interpolated linearly, not
        // through the cubic patch.
        for (; k < vertexSize; ++k) out[k] = u * corner3[k] + v * corner1[k] + w * corner2[k];
        // Each sample advances out by a whole vertex, so out must hold sampleCount * vertexSize
        // floats and each corner vertexSize floats.
        out += vertexSize;
    }
}

}  // namespace v3id::cpu::sse
