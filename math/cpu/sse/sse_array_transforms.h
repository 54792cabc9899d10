// The strided array transforms of the SSE-class forms. Above the family's
// threshold they batch four elements at a time; the batch computes each
// element exactly as the single form does, so the path an element takes
// never changes its result.
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "math/cpu/sse/sse_vector_transforms.h"
#include "v3id/types.h"
#include "v3id/v3id.h"

namespace v3id::cpu::sse {

// Family::kBatchThreshold: arrays of more elements than this are batched.
template <class Family>
struct ArrayCode {
    using Singles = TransformCode<Family>;

    // Above the family's threshold the first n & ~3 elements go in groups of
    // four through the splatted matrix; the rest go one by one through
    // `single`.
    static uint32_t BatchCount(uint32_t n) { return n > Family::kBatchThreshold ? (n & ~3u) : 0u; }

    // The 16 matrix elements, each broadcast to four lanes: element [i][j] at
    // index 4*i + j. Built once per call.
    static void SplatMatrix(const Matrix* m, __m128 splat[16]) {
        V3ID_UNROLL for (int i = 0; i < 4; ++i) V3ID_UNROLL for (int j = 0; j < 4; ++j)
            splat[4 * i + j] = _mm_set1_ps(m->m[i][j]);
    }

    // A group moves between four records and structure-of-arrays form (x0..x3
    // in one register, y0..y3 in the next, ...). Every access stays inside
    // the four records, and all four inputs are read before any output is
    // written, so in-place calls and the bytes between records are safe.

    // Four records through any stride. Two-component parts travel as 8-byte
    // pairs, two records to a register, which saves most of a full transpose.
    template <class In>
    static void LoadGroup(const char* src, size_t stride, __m128& x, __m128& y, __m128& z,
                          __m128& w) {
        const char* const e[4] = {src, src + stride, src + 2 * stride, src + 3 * stride};
        if constexpr (sizeof(In) == 16) {
            x = Load4(e[0]);
            y = Load4(e[1]);
            z = Load4(e[2]);
            w = Load4(e[3]);
            _MM_TRANSPOSE4_PS(x, y, z, w);
        } else {
            const auto pairs = [](const char* p, const char* q) {  // p.x p.y q.x q.y
                return _mm_loadh_pi(LoadPair(reinterpret_cast<const float*>(p)),
                                    reinterpret_cast<const __m64*>(q));
            };
            const __m128 low = pairs(e[0], e[1]), high = pairs(e[2], e[3]);
            x = Shuffle<0, 2, 0, 2>(low, high);
            y = Shuffle<1, 3, 1, 3>(low, high);
            if constexpr (sizeof(In) == 12) {
                const auto zOf = [&](int i) {
                    return _mm_load_ss(reinterpret_cast<const float*>(e[i] + 8));
                };
                z = _mm_movelh_ps(_mm_unpacklo_ps(zOf(0), zOf(1)), _mm_unpacklo_ps(zOf(2), zOf(3)));
            } else {
                z = _mm_setzero_ps();  // not used by a two-component input
            }
            w = _mm_setzero_ps();  // not used by a two- or three-component input
        }
    }
    // Four Vector3 records back to back (a stride of 12 bytes) are 48 bytes,
    // three 16-byte loads or stores; five shuffles take them apart, six put
    // them together again (fewer than record by record, and the shuffles are
    // what limits a group):
    //   a = x0 y0 z0 x1    b = y1 z1 x2 y2    c = z2 x3 y3 z3
    static void LoadPackedVec3Group(const char* src, __m128& x, __m128& y, __m128& z) {
        const __m128 a = Load4(src), b = Load4(src + 16), c = Load4(src + 32);
        const __m128 bc = Shuffle<2, 3, 1, 2>(b, c);  // x2 y2 x3 y3
        const __m128 ab = Shuffle<1, 2, 0, 1>(a, b);  // y0 z0 y1 z1
        x = Shuffle<0, 3, 0, 2>(a, bc);
        y = Shuffle<0, 2, 1, 3>(ab, bc);
        z = Shuffle<1, 3, 0, 3>(ab, c);
    }
    static void StorePackedVec3Group(char* dst, __m128 x, __m128 y, __m128 z) {
        const __m128 xy = Shuffle<0, 2, 0, 2>(x, y);  // x0 x2 y0 y2
        const __m128 zx = Shuffle<0, 2, 1, 3>(z, x);  // z0 z2 x1 x3
        const __m128 yz = Shuffle<1, 3, 1, 3>(y, z);  // y1 y3 z1 z3
        Store4(dst, Shuffle<0, 2, 0, 2>(xy, zx));
        Store4(dst + 16, Shuffle<0, 2, 1, 3>(yz, xy));
        Store4(dst + 32, Shuffle<1, 3, 1, 3>(zx, yz));
    }
    // Four records through any stride, the same way back: x and y of each
    // record as one 8-byte pair, z alone; cheaper than a full transpose.
    template <class Out>
    static void StoreGroup(char* dst, size_t stride, __m128 x, __m128 y, __m128 z, __m128 w) {
        char* const e[4] = {dst, dst + stride, dst + 2 * stride, dst + 3 * stride};
        if constexpr (sizeof(Out) == 16) {
            _MM_TRANSPOSE4_PS(x, y, z, w);
            Store4(e[0], x);
            Store4(e[1], y);
            Store4(e[2], z);
            Store4(e[3], w);
        } else {
            const __m128 low = _mm_unpacklo_ps(x, y);   // x0 y0 x1 y1
            const __m128 high = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
            _mm_storel_pi(reinterpret_cast<__m64*>(e[0]), low);
            _mm_storeh_pi(reinterpret_cast<__m64*>(e[1]), low);
            _mm_storel_pi(reinterpret_cast<__m64*>(e[2]), high);
            _mm_storeh_pi(reinterpret_cast<__m64*>(e[3]), high);
            if constexpr (sizeof(Out) == 12) {
                _mm_store_ss(reinterpret_cast<float*>(e[0] + 8), z);
                _mm_store_ss(reinterpret_cast<float*>(e[1] + 8), Splat<1>(z));
                _mm_store_ss(reinterpret_cast<float*>(e[2] + 8), _mm_movehl_ps(z, z));
                _mm_store_ss(reinterpret_cast<float*>(e[3] + 8), Splat<3>(z));
            }
        }
    }

    // One group of four elements; packedIn, packedOut: Vector3 records 12
    // bytes apart. Always inlined into its loop: called out of line, the
    // splatted matrix and the group's registers would pass through memory
    // every time.
    template <class In, class Out, int dim, Kind kind, bool divide, bool packedIn, bool packedOut>
    [[gnu::always_inline]] static void TransformGroup(char* dst, uint32_t outStride,
                                                      const char* src, uint32_t inStride,
                                                      const __m128 splat[16]) {
        __m128 x, y, z, w;
        if constexpr (packedIn) {
            LoadPackedVec3Group(src, x, y, z);
            w = _mm_setzero_ps();  // not used by a three-component input
        } else {
            LoadGroup<In>(src, inStride, x, y, z, w);
        }
        __m128 o[4];
        V3ID_UNROLL for (int c = 0; c < 4; ++c) o[c] =
            Combine<dim, kind>(x, y, z, w, splat[c], splat[4 + c], splat[8 + c], splat[12 + c]);
        if constexpr (divide) {
            const __m128 q = RefinedReciprocal(o[3]);
            V3ID_UNROLL for (int c = 0; c < 3; ++c) o[c] = _mm_mul_ps(o[c], q);
        }
        if constexpr (packedOut)
            StorePackedVec3Group(dst, o[0], o[1], o[2]);
        else
            StoreGroup<Out>(dst, outStride, o[0], o[1], o[2], o[3]);
    }

    // The groups of a batch, in ascending order; dst and src are left just
    // past the last group.
    template <class In, class Out, int dim, Kind kind, bool divide, bool packedIn, bool packedOut>
    static void TransformGroups(char*& dst, uint32_t outStride, const char*& src, uint32_t inStride,
                                const __m128 splat[16], uint32_t batch) {
        char* d = dst;
        const char* s = src;
        for (uint32_t i = 0; i < batch; i += 4) {
            TransformGroup<In, Out, dim, kind, divide, packedIn, packedOut>(d, outStride, s,
                                                                            inStride, splat);
            d += 4 * size_t(outStride);
            s += 4 * size_t(inStride);
        }
        dst = d;
        src = s;
    }

    template <class In, class Out, int dim, Kind kind, bool divide, auto single>
    static Out* TransformArray(Out* out, uint32_t outStride, const In* in, uint32_t inStride,
                               const Matrix* m, uint32_t n) {
        const uint32_t batch = BatchCount(n);
        char* dst = reinterpret_cast<char*>(out);
        const char* src = reinterpret_cast<const char*>(in);
        if (batch != 0) {
            alignas(16) __m128 splat[16];
            SplatMatrix(m, splat);
            // For records other than Vector3 both tests fold to false.
            const bool packedIn = sizeof(In) == 12 && inStride == 12;
            const bool packedOut = sizeof(Out) == 12 && outStride == 12;
            if (packedIn && packedOut)
                TransformGroups<In, Out, dim, kind, divide, true, true>(dst, outStride, src,
                                                                        inStride, splat, batch);
            else if (packedIn)
                TransformGroups<In, Out, dim, kind, divide, true, false>(dst, outStride, src,
                                                                         inStride, splat, batch);
            else if (packedOut)
                TransformGroups<In, Out, dim, kind, divide, false, true>(dst, outStride, src,
                                                                         inStride, splat, batch);
            else
                TransformGroups<In, Out, dim, kind, divide, false, false>(dst, outStride, src,
                                                                          inStride, splat, batch);
        }
        for (uint32_t i = batch; i < n; ++i) {
            single(reinterpret_cast<Out*>(dst), reinterpret_cast<const In*>(src), m);
            dst += outStride;
            src += inStride;
        }
        return out;
    }

    // The Vec2 array forms hand their leftovers to the public operation, the
    // others to this family's own single form.
    static Vector4* Vec2TransformArray(Vector4* out, uint32_t os, const Vector2* in, uint32_t is,
                                       const Matrix* m, uint32_t n) {
        return TransformArray<Vector2, Vector4, 2, Kind::kFull, false, &v3id::Vec2Transform>(
            out, os, in, is, m, n);
    }
    static Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t os, const Vector2* in,
                                            uint32_t is, const Matrix* m, uint32_t n) {
        return TransformArray<Vector2, Vector2, 2, Kind::kFull, true, &v3id::Vec2TransformCoord>(
            out, os, in, is, m, n);
    }
    static Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t os, const Vector2* in,
                                             uint32_t is, const Matrix* m, uint32_t n) {
        return TransformArray<Vector2, Vector2, 2, Kind::kNormal, false,
                              &v3id::Vec2TransformNormal>(out, os, in, is, m, n);
    }
    static Vector4* Vec3TransformArray(Vector4* out, uint32_t os, const Vector3* in, uint32_t is,
                                       const Matrix* m, uint32_t n) {
        return TransformArray<Vector3, Vector4, 3, Kind::kFull, false, &Singles::Vec3Transform>(
            out, os, in, is, m, n);
    }
    static Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t os, const Vector3* in,
                                            uint32_t is, const Matrix* m, uint32_t n) {
        return TransformArray<Vector3, Vector3, 3, Kind::kFull, true, &Singles::Vec3TransformCoord>(
            out, os, in, is, m, n);
    }
    static Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t os, const Vector3* in,
                                             uint32_t is, const Matrix* m, uint32_t n) {
        return TransformArray<Vector3, Vector3, 3, Kind::kNormal, false,
                              &Singles::Vec3TransformNormal>(out, os, in, is, m, n);
    }
    static Vector4* Vec4TransformArray(Vector4* out, uint32_t os, const Vector4* in, uint32_t is,
                                       const Matrix* m, uint32_t n) {
        return TransformArray<Vector4, Vector4, 4, Kind::kFull, false, &Singles::Vec4Transform>(
            out, os, in, is, m, n);
    }
    static Plane* PlaneTransformArray(Plane* out, uint32_t os, const Plane* in, uint32_t is,
                                      const Matrix* m, uint32_t n) {
        return TransformArray<Plane, Plane, 4, Kind::kFull, false, &Singles::PlaneTransform>(
            out, os, in, is, m, n);
    }
};

}  // namespace v3id::cpu::sse
