// The array transforms eight elements at a time. Each 128-bit half of a YMM
// register holds one group of four exactly as the SSE2 form holds it, so the
// group shuffles are the SSE2 form's, done in both halves at once; elements
// 0-3 of a group of eight travel in the low half, 4-7 in the high half.
// (Four-component records to four-component records are not transposed at
// all; see TransformGroup.)
//
// Large arrays of records back to back are written with streaming stores:
// an ordinary store first reads the line it writes into, a third stream of
// memory traffic beside the input and the output, while a streaming store
// writes whole lines without reading them and leaves the cache to the
// input. Only the stores change; every element gets the same bits.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "math/cpu/avx/avx_family.h"
#include "math/cpu/avx/avx_lanes.h"
#include "math/cpu/sse/sse_array_transforms.h"
#include "math/cpu/sse/sse_lanes.h"
#include "math/cpu/sse/sse_vector_transforms.h"
#include "math/cpu/sse2/sse2_traits.h"
#include "v3id/v3id.h"

namespace v3id::cpu::avx {
namespace {

// The SSE-class code built here with AVX: its single forms and its group of
// four serve the elements that do not fill a group of eight, and its
// batching rule is the SSE2 family's.
struct Traits {
    static constexpr uint32_t kBatchThreshold = sse2::Traits::kBatchThreshold;
};
using Arrays = sse::ArrayCode<Traits>;
using Singles = sse::TransformCode<Traits>;
using sse::Kind;

// Every helper below is forced inline: called out of line, the registers of
// a group would pass through memory at every call.
#define V3ID_INLINE [[gnu::always_inline]] inline

// sse::Combine with eight lanes: the same products and the same association.
template <int dim, Kind kind>
V3ID_INLINE __m256 Combine(__m256 x, __m256 y, __m256 z, __m256 w, __m256 r0, __m256 r1, __m256 r2,
                           __m256 r3) {
    const __m256 xy = _mm256_add_ps(_mm256_mul_ps(x, r0), _mm256_mul_ps(y, r1));
    if constexpr (dim == 2) {
        return kind == Kind::kNormal ? xy : _mm256_add_ps(xy, r3);
    } else if constexpr (dim == 3) {
        if constexpr (kind == Kind::kNormal)
            return _mm256_add_ps(xy, _mm256_mul_ps(z, r2));
        else
            return _mm256_add_ps(xy, _mm256_add_ps(_mm256_mul_ps(z, r2), r3));
    } else {
        return _mm256_add_ps(xy, _mm256_add_ps(_mm256_mul_ps(z, r2), _mm256_mul_ps(w, r3)));
    }
}

// sse::RefinedReciprocal (sse_reciprocal.h) on eight lanes: VRCPPS, then
// q' = (q + q) - x*q*q, the same step so that the results match.
V3ID_INLINE __m256 Reciprocal(__m256 x) {
    const __m256 q = _mm256_rcp_ps(x);
    return _mm256_sub_ps(_mm256_add_ps(q, q), _mm256_mul_ps(_mm256_mul_ps(x, q), q));
}

// Output arrays from this size on are streamed, when their records lie back
// to back: beyond what a core's share of the caches keeps anyway.
constexpr size_t kStreamBytes = size_t{4} << 20;
// How far ahead of a streamed group its input is requested: with the output
// bypassing the cache, the input is all the memory traffic left to hide.
constexpr size_t kPrefetchAhead = 1024;

V3ID_INLINE __m128 Low(__m256 v) { return _mm256_castps256_ps128(v); }
V3ID_INLINE __m128 High(__m256 v) { return _mm256_extractf128_ps(v, 1); }
V3ID_INLINE __m256 Join(__m128 low, __m128 high) { return _mm256_set_m128(high, low); }
V3ID_INLINE __m128 Load4(const char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
V3ID_INLINE void Store4(char* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
// A 16-byte store of a group written as a whole; streamed, p is 16-aligned.
template <bool stream>
V3ID_INLINE void Put(char* p, __m128 v) {
    if constexpr (stream)
        _mm_stream_ps(reinterpret_cast<float*>(p), v);
    else
        Store4(p, v);
}

// Four records to four components (or back), in each half on its own.
V3ID_INLINE void TransposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 ab01 = _mm256_unpacklo_ps(a, b);  // a0 b0 a1 b1
    const __m256 cd01 = _mm256_unpacklo_ps(c, d);  // c0 d0 c1 d1
    const __m256 ab23 = _mm256_unpackhi_ps(a, b);  // a2 b2 a3 b3
    const __m256 cd23 = _mm256_unpackhi_ps(c, d);  // c2 d2 c3 d3
    a = _mm256_shuffle_ps(ab01, cd01, (kLanes<0, 1, 0, 1>));
    b = _mm256_shuffle_ps(ab01, cd01, (kLanes<2, 3, 2, 3>));
    c = _mm256_shuffle_ps(ab23, cd23, (kLanes<0, 1, 0, 1>));
    d = _mm256_shuffle_ps(ab23, cd23, (kLanes<2, 3, 2, 3>));
}

// Eight records through any stride, as Arrays::LoadGroup reads four. Every
// access stays inside the eight records.
template <class In>
V3ID_INLINE void LoadGroup(const char* src, size_t stride, __m256& x, __m256& y, __m256& z,
                           __m256& w) {
    const auto e = [&](int i) { return src + size_t(i) * stride; };
    if constexpr (sizeof(In) == 16) {
        x = Join(Load4(e(0)), Load4(e(4)));
        y = Join(Load4(e(1)), Load4(e(5)));
        z = Join(Load4(e(2)), Load4(e(6)));
        w = Join(Load4(e(3)), Load4(e(7)));
        TransposeHalves(x, y, z, w);
    } else {
        const auto pairs = [&](int i) {  // e(i).x e(i).y e(i+1).x e(i+1).y
            return _mm_loadh_pi(sse::LoadPair(reinterpret_cast<const float*>(e(i))),
                                reinterpret_cast<const __m64*>(e(i + 1)));
        };
        const __m256 low = Join(pairs(0), pairs(4)), high = Join(pairs(2), pairs(6));
        x = _mm256_shuffle_ps(low, high, (kLanes<0, 2, 0, 2>));
        y = _mm256_shuffle_ps(low, high, (kLanes<1, 3, 1, 3>));
        if constexpr (sizeof(In) == 12) {
            const auto zOf = [&](int i) {
                return _mm_load_ss(reinterpret_cast<const float*>(e(i) + 8));
            };
            const auto four = [&](int i) {
                return _mm_movelh_ps(_mm_unpacklo_ps(zOf(i), zOf(i + 1)),
                                     _mm_unpacklo_ps(zOf(i + 2), zOf(i + 3)));
            };
            z = Join(four(0), four(4));
        } else {
            z = _mm256_setzero_ps();  // not used by a two-component input
        }
        w = _mm256_setzero_ps();  // not used by a two- or three-component input
    }
}

// Eight records through any stride, as Arrays::StoreGroup writes four
// (streamed: 16-byte records back to back from a 16-aligned address).
template <class Out, bool stream>
V3ID_INLINE void StoreGroup(char* dst, size_t stride, __m256 x, __m256 y, __m256 z, __m256 w) {
    const auto e = [&](int i) { return dst + size_t(i) * stride; };
    if constexpr (sizeof(Out) == 16) {
        TransposeHalves(x, y, z, w);
        Put<stream>(e(0), Low(x));
        Put<stream>(e(1), Low(y));
        Put<stream>(e(2), Low(z));
        Put<stream>(e(3), Low(w));
        Put<stream>(e(4), High(x));
        Put<stream>(e(5), High(y));
        Put<stream>(e(6), High(z));
        Put<stream>(e(7), High(w));
    } else {
        const __m256 low = _mm256_unpacklo_ps(x, y);   // x0 y0 x1 y1 | x4 y4 x5 y5
        const __m256 high = _mm256_unpackhi_ps(x, y);  // x2 y2 x3 y3 | x6 y6 x7 y7
        const auto pairs = [&](int i, __m128 v) {
            _mm_storel_pi(reinterpret_cast<__m64*>(e(i)), v);
            _mm_storeh_pi(reinterpret_cast<__m64*>(e(i + 1)), v);
        };
        pairs(0, Low(low));
        pairs(2, Low(high));
        pairs(4, High(low));
        pairs(6, High(high));
        if constexpr (sizeof(Out) == 12) {
            const auto four = [&](int i, __m128 v) {
                _mm_store_ss(reinterpret_cast<float*>(e(i) + 8), v);
                _mm_store_ss(reinterpret_cast<float*>(e(i + 1) + 8),
                             _mm_shuffle_ps(v, v, (kLanes<1, 1, 1, 1>)));
                _mm_store_ss(reinterpret_cast<float*>(e(i + 2) + 8), _mm_movehl_ps(v, v));
                _mm_store_ss(reinterpret_cast<float*>(e(i + 3) + 8),
                             _mm_shuffle_ps(v, v, (kLanes<3, 3, 3, 3>)));
            };
            four(0, Low(z));
            four(4, High(z));
        }
    }
}

// Eight Vector2 records back to back: 64 bytes, loaded so that each half
// holds a group of four, (x0 y0 x1 y1 | x4 y4 x5 y5) and (x2 y2 x3 y3 |
// x6 y6 x7 y7); one shuffle each then gives x and y.
V3ID_INLINE void LoadPackedVec2Group(const char* src, __m256& x, __m256& y) {
    const __m256 low = Join(Load4(src), Load4(src + 32));
    const __m256 high = Join(Load4(src + 16), Load4(src + 48));
    x = _mm256_shuffle_ps(low, high, (kLanes<0, 2, 0, 2>));
    y = _mm256_shuffle_ps(low, high, (kLanes<1, 3, 1, 3>));
}
template <bool stream>
V3ID_INLINE void StorePackedVec2Group(char* dst, __m256 x, __m256 y) {
    const __m256 low = _mm256_unpacklo_ps(x, y);   // x0 y0 x1 y1 | x4 y4 x5 y5
    const __m256 high = _mm256_unpackhi_ps(x, y);  // x2 y2 x3 y3 | x6 y6 x7 y7
    Put<stream>(dst, Low(low));
    Put<stream>(dst + 16, Low(high));
    Put<stream>(dst + 32, High(low));
    Put<stream>(dst + 48, High(high));
}

// Eight Vector3 records back to back: 96 bytes, the two halves of three
// registers; Arrays::LoadPackedVec3Group's five shuffles then take both groups
// of four apart at once, and its six put them together again.
V3ID_INLINE void LoadPackedVec3Group(const char* src, __m256& x, __m256& y, __m256& z) {
    const __m256 a = Join(Load4(src), Load4(src + 48));               // x0 y0 z0 x1
    const __m256 b = Join(Load4(src + 16), Load4(src + 64));          // y1 z1 x2 y2
    const __m256 c = Join(Load4(src + 32), Load4(src + 80));          // z2 x3 y3 z3
    const __m256 bc = _mm256_shuffle_ps(b, c, (kLanes<2, 3, 1, 2>));  // x2 y2 x3 y3
    const __m256 ab = _mm256_shuffle_ps(a, b, (kLanes<1, 2, 0, 1>));  // y0 z0 y1 z1
    x = _mm256_shuffle_ps(a, bc, (kLanes<0, 3, 0, 2>));
    y = _mm256_shuffle_ps(ab, bc, (kLanes<0, 2, 1, 3>));
    z = _mm256_shuffle_ps(ab, c, (kLanes<1, 3, 0, 3>));
}
template <bool stream>
V3ID_INLINE void StorePackedVec3Group(char* dst, __m256 x, __m256 y, __m256 z) {
    const __m256 xy = _mm256_shuffle_ps(x, y, (kLanes<0, 2, 0, 2>));  // x0 x2 y0 y2
    const __m256 zx = _mm256_shuffle_ps(z, x, (kLanes<0, 2, 1, 3>));  // z0 z2 x1 x3
    const __m256 yz = _mm256_shuffle_ps(y, z, (kLanes<1, 3, 1, 3>));  // y1 y3 z1 z3
    const __m256 a = _mm256_shuffle_ps(xy, zx, (kLanes<0, 2, 0, 2>));
    const __m256 b = _mm256_shuffle_ps(yz, xy, (kLanes<0, 2, 1, 3>));
    const __m256 c = _mm256_shuffle_ps(zx, yz, (kLanes<1, 3, 1, 3>));
    Put<stream>(dst, Low(a));
    Put<stream>(dst + 16, Low(b));
    Put<stream>(dst + 32, Low(c));
    Put<stream>(dst + 48, High(a));
    Put<stream>(dst + 64, High(b));
    Put<stream>(dst + 80, High(c));
}

// One group of eight: all eight inputs are read before any output is
// written, so in-place calls are safe as in the SSE2 form. packedIn,
// packedOut: the records lie back to back (the stride is their size).
template <class In, class Out, int dim, Kind kind, bool divide, bool packedIn, bool packedOut,
          bool stream>
V3ID_INLINE void TransformGroup(char* dst, uint32_t outStride, const char* src, uint32_t inStride,
                                const __m256 splat[16], const __m256 rows[4]) {
    if constexpr (sizeof(In) == 16 && sizeof(Out) == 16) {
        // Four-component records to four-component records stay as they
        // are, two to a register, each lane multiplying its record's
        // component by a row of the matrix (rows: both halves the same row).
        // x and y come from a shuffle of the loaded records; z and w from
        // broadcast loads joined by a blend, which keep the shuffle unit
        // (what limits a transposing group) free. The products and sums are
        // Combine's, lane by lane.
        const size_t is = packedIn ? 16 : inStride, os = packedOut ? 16 : outStride;
        const auto e = [&](int i) { return src + size_t(i) * is; };
        const auto f = [&](int i) { return dst + size_t(i) * os; };
        __m256 pairs[4], results[4];
        V3ID_UNROLL for (int k = 0; k < 4; ++k) pairs[k] =
            Join(Load4(e(2 * k)), Load4(e(2 * k + 1)));
        V3ID_UNROLL for (int k = 0; k < 4; ++k) {
            const auto component = [&](int c) {
                return _mm256_blend_ps(
                    _mm256_broadcast_ss(reinterpret_cast<const float*>(e(2 * k)) + c),
                    _mm256_broadcast_ss(reinterpret_cast<const float*>(e(2 * k + 1)) + c), 0xF0);
            };
            results[k] = Combine<4, Kind::kFull>(_mm256_permute_ps(pairs[k], (kLanes<0, 0, 0, 0>)),
                                                 _mm256_permute_ps(pairs[k], (kLanes<1, 1, 1, 1>)),
                                                 component(2), component(3), rows[0], rows[1],
                                                 rows[2], rows[3]);
        }
        V3ID_UNROLL for (int k = 0; k < 4; ++k) {
            Put<stream>(f(2 * k), Low(results[k]));
            Put<stream>(f(2 * k + 1), High(results[k]));
        }
        return;
    }
    __m256 x, y, z, w;
    if constexpr (packedIn && sizeof(In) == 8) {
        LoadPackedVec2Group(src, x, y);
        z = w = _mm256_setzero_ps();  // not used by a two-component input
    } else if constexpr (packedIn && sizeof(In) == 12) {
        LoadPackedVec3Group(src, x, y, z);
        w = _mm256_setzero_ps();  // not used by a three-component input
    } else {
        LoadGroup<In>(src, packedIn ? sizeof(In) : inStride, x, y, z, w);
    }
    __m256 o[4];
    V3ID_UNROLL for (int c = 0; c < 4; ++c) o[c] =
        Combine<dim, kind>(x, y, z, w, splat[c], splat[4 + c], splat[8 + c], splat[12 + c]);
    if constexpr (divide) {
        const __m256 q = Reciprocal(o[3]);
        V3ID_UNROLL for (int c = 0; c < 3; ++c) o[c] = _mm256_mul_ps(o[c], q);
    }
    if constexpr (packedOut && sizeof(Out) == 8)
        StorePackedVec2Group<stream>(dst, o[0], o[1]);
    else if constexpr (packedOut && sizeof(Out) == 12)
        StorePackedVec3Group<stream>(dst, o[0], o[1], o[2]);
    else
        StoreGroup<Out, stream>(dst, packedOut ? sizeof(Out) : outStride, o[0], o[1], o[2], o[3]);
}

// `count` batched elements: groups of eight, then the SSE-class group of
// four when four are left, then `inForm` one by one (only after a streamed
// start). dst and src are left just past them.
template <class In, class Out, int dim, Kind kind, bool divide, auto inForm, bool packedIn,
          bool packedOut, bool stream>
void TransformGroups(char*& dst, uint32_t outStride, const char*& src, uint32_t inStride,
                     const Matrix* m, const __m256 splat[16], uint32_t count) {
    __m256 rows[4];
    V3ID_UNROLL for (int k = 0; k < 4; ++k) rows[k] =
        _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m->m[k]));
    char* d = dst;
    const char* s = src;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        if constexpr (stream) {
            // Large arrays: ask for the input a few groups ahead (a
            // prefetch past the end of the array is harmless).
            _mm_prefetch(s + kPrefetchAhead, _MM_HINT_T0);
            _mm_prefetch(s + kPrefetchAhead + 64, _MM_HINT_T0);
        }
        TransformGroup<In, Out, dim, kind, divide, packedIn, packedOut, stream>(
            d, outStride, s, inStride, splat, rows);
        d += 8 * size_t(outStride);
        s += 8 * size_t(inStride);
    }
    if (i + 4 <= count) {
        __m128 quarter[16];
        V3ID_UNROLL for (int k = 0; k < 16; ++k) quarter[k] = Low(splat[k]);
        constexpr bool packedVec3In = packedIn && sizeof(In) == 12;
        constexpr bool packedVec3Out = packedOut && sizeof(Out) == 12;
        Arrays::TransformGroup<In, Out, dim, kind, divide, packedVec3In, packedVec3Out>(
            d, outStride, s, inStride, quarter);
        d += 4 * size_t(outStride);
        s += 4 * size_t(inStride);
        i += 4;
    }
    for (; i < count; ++i) {
        inForm(reinterpret_cast<Out*>(d), reinterpret_cast<const In*>(s), m);
        d += outStride;
        s += inStride;
    }
    dst = d;
    src = s;
}

// The elements before the first 16-byte boundary of a streamed output, or
// -1 when records back to back never meet one (Vector4 records off a 16-byte
// boundary, say).
template <class Out>
int ElementsBeforeAlignment(const char* dst) {
    for (int k = 0; k < 4; ++k)
        if ((reinterpret_cast<uintptr_t>(dst) + k * sizeof(Out)) % 16 == 0) return k;
    return -1;
}

// single: what the SSE2 form does with the elements it does not batch;
// inForm: this family's own single form, which gives a batched element's
// bits (the Vec2 singles differ: the SSE2 form hands its leftovers to the
// public operation).
template <class In, class Out, int dim, Kind kind, bool divide, auto single, auto inForm>
Out* TransformArray(Out* out, uint32_t outStride, const In* in, uint32_t inStride, const Matrix* m,
                    uint32_t n) {
    const uint32_t batch = Arrays::BatchCount(n);
    char* dst = reinterpret_cast<char*>(out);
    const char* src = reinterpret_cast<const char*>(in);
    if (batch != 0) {
        __m256 splat[16];
        V3ID_UNROLL for (int i = 0; i < 4; ++i) V3ID_UNROLL for (int j = 0; j < 4; ++j)
            splat[4 * i + j] = _mm256_set1_ps(m->m[i][j]);
        const bool packedIn = inStride == sizeof(In);
        const bool packedOut = outStride == sizeof(Out);
        const int head = packedOut && size_t(n) * sizeof(Out) >= kStreamBytes
                             ? ElementsBeforeAlignment<Out>(dst)
                             : -1;
        const auto groups = [&]<bool pi, bool po, bool stream>(uint32_t count) {
            TransformGroups<In, Out, dim, kind, divide, inForm, pi, po, stream>(
                dst, outStride, src, inStride, m, splat, count);
        };
        if (head >= 0) {
            groups.template operator()<false, false, false>(uint32_t(head));
            if (packedIn)
                groups.template operator()<true, true, true>(batch - head);
            else
                groups.template operator()<false, true, true>(batch - head);
            _mm_sfence();  // the streamed lines reach memory before later stores
        } else if (packedIn && packedOut) {
            groups.template operator()<true, true, false>(batch);
        } else if (packedIn) {
            groups.template operator()<true, false, false>(batch);
        } else if (packedOut) {
            groups.template operator()<false, true, false>(batch);
        } else {
            groups.template operator()<false, false, false>(batch);
        }
    }
    for (uint32_t i = batch; i < n; ++i) {
        single(reinterpret_cast<Out*>(dst), reinterpret_cast<const In*>(src), m);
        dst += outStride;
        src += inStride;
    }
    return out;
}

#undef V3ID_INLINE

}  // namespace

// The leftovers go where the SSE2 form sends them: the Vec2 forms to the
// public operation, the others to the SSE-class single form.
Vector4* Vec2TransformArray(Vector4* out, uint32_t os, const Vector2* in, uint32_t is,
                            const Matrix* m, uint32_t n) {
    return TransformArray<Vector2, Vector4, 2, Kind::kFull, false, &v3id::Vec2Transform,
                          &Singles::Vec2Transform>(out, os, in, is, m, n);
}
Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t os, const Vector2* in, uint32_t is,
                                 const Matrix* m, uint32_t n) {
    return TransformArray<Vector2, Vector2, 2, Kind::kFull, true, &v3id::Vec2TransformCoord,
                          &Singles::Vec2TransformCoord>(out, os, in, is, m, n);
}
Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t os, const Vector2* in, uint32_t is,
                                  const Matrix* m, uint32_t n) {
    return TransformArray<Vector2, Vector2, 2, Kind::kNormal, false, &v3id::Vec2TransformNormal,
                          &Singles::Vec2TransformNormal>(out, os, in, is, m, n);
}
Vector4* Vec3TransformArray(Vector4* out, uint32_t os, const Vector3* in, uint32_t is,
                            const Matrix* m, uint32_t n) {
    return TransformArray<Vector3, Vector4, 3, Kind::kFull, false, &Singles::Vec3Transform,
                          &Singles::Vec3Transform>(out, os, in, is, m, n);
}
Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t os, const Vector3* in, uint32_t is,
                                 const Matrix* m, uint32_t n) {
    return TransformArray<Vector3, Vector3, 3, Kind::kFull, true, &Singles::Vec3TransformCoord,
                          &Singles::Vec3TransformCoord>(out, os, in, is, m, n);
}
Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t os, const Vector3* in, uint32_t is,
                                  const Matrix* m, uint32_t n) {
    return TransformArray<Vector3, Vector3, 3, Kind::kNormal, false, &Singles::Vec3TransformNormal,
                          &Singles::Vec3TransformNormal>(out, os, in, is, m, n);
}
Vector4* Vec4TransformArray(Vector4* out, uint32_t os, const Vector4* in, uint32_t is,
                            const Matrix* m, uint32_t n) {
    return TransformArray<Vector4, Vector4, 4, Kind::kFull, false, &Singles::Vec4Transform,
                          &Singles::Vec4Transform>(out, os, in, is, m, n);
}
Plane* PlaneTransformArray(Plane* out, uint32_t os, const Plane* in, uint32_t is, const Matrix* m,
                           uint32_t n) {
    return TransformArray<Plane, Plane, 4, Kind::kFull, false, &Singles::PlaneTransform,
                          &Singles::PlaneTransform>(out, os, in, is, m, n);
}

}  // namespace v3id::cpu::avx
