// The SSE-class forms, written once for the SSE and SSE2 families.
//
// SseCode<Family> holds every form whose code the two families share. Each
// family instantiates it with its own traits (its own constants, its batching
// threshold and its sine/cosine kernel), so the SSE and SSE2 builds are two
// distinct sets of functions, each compiled with its own instruction set.
//
// What these forms do differently from the portable ones, by design:
//  - divisions and square roots are a hardware estimate (RCPPS, RSQRTSS) plus
//    one Newton-Raphson step, good to a few units in the last place;
//  - the coordinate transforms always divide by w (no near-1 test, no zero
//    test: w = 0 gives infinities or NaN);
//  - Vec3Normalize and PlaneNormalize treat a squared length below 2^-46 (or
//    NaN) as zero and never copy a near-unit input; Vec4Normalize,
//    QuaternionNormalize and QuaternionInverse have no zero test at all (a
//    zero input gives NaN components);
//  - array forms batch four elements at a time above the family's threshold;
//    the batch computes each element exactly as the single form does, so the
//    path an element takes never changes its result.
// No caller record needs any alignment. Where a form looks at the alignment of
// its matrix it only picks the load instruction; both paths give identical
// bits.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "math/cpu/sse/sse_reciprocal.h"
#include "math/runtime/dispatch.h"
#include "v3id/types.h"
#include "v3id/v3id.h"

// The fixed loops of four (rows, lanes, records) are unrolled: at -O2 GCC
// keeps them rolled, and the __m128 arrays they fill then live in memory, a
// store and a reload on every step of a form that should stay in registers.
#define V3ID_UNROLL _Pragma("GCC unroll 4")

namespace v3id::cpu {

// _mm_shuffle_ps with its selector written in lane order: Shuffle<a, b, c, d>
// (x, y) puts lane a of x in lane 0, b in lane 1, and lanes c and d of y in
// lanes 2 and 3. The lanes are template arguments so that the selector is an
// immediate in every build: without optimisation GCC folds a constant
// variable into the instruction, but not a call of a constexpr function nor
// a function parameter.
template <int a, int b, int c, int d>
inline __m128 Shuffle(__m128 x, __m128 y) {
    static_assert(0 <= a && a < 4 && 0 <= b && b < 4 && 0 <= c && c < 4 && 0 <= d && d < 4);
    constexpr int kSelector = a | (b << 2) | (c << 4) | (d << 6);
    return _mm_shuffle_ps(x, y, kSelector);
}

template <class Family>
struct SseCode {
    // ---- the family's constants (each family has its own copies) ----------
    static constexpr float kThree = 3.0f;
    static constexpr float kHalf = 0.5f;
    static constexpr float kZeroThreshold = std::bit_cast<float>(0x28800000u);  // 2^-46

    // ---- record loads and stores: no alignment, nothing outside the record --
    static __m128 LoadPair(const float* p) {
        return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
    }
    static __m128 LoadVec2(const Vector2* v) { return LoadPair(&v->x); }
    static __m128 LoadVec3(const Vector3* v) {
        return _mm_movelh_ps(LoadPair(&v->x), _mm_load_ss(&v->z));
    }
    static __m128 Load4(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }

    static void StoreVec2(Vector2* out, __m128 v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
    }
    static void StoreVec3(Vector3* out, __m128 v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
        _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
    }
    static void Store4(void* p, __m128 v) { _mm_storeu_ps(static_cast<float*>(p), v); }

    template <class Record>
    static __m128 LoadRecord(const Record* r) {
        if constexpr (sizeof(Record) == 8)
            return LoadPair(reinterpret_cast<const float*>(r));
        else if constexpr (sizeof(Record) == 12)
            return LoadVec3(reinterpret_cast<const Vector3*>(r));
        else
            return Load4(r);
    }
    template <class Record>
    static void StoreRecord(Record* r, __m128 v) {
        if constexpr (sizeof(Record) == 8)
            StoreVec2(reinterpret_cast<Vector2*>(r), v);
        else if constexpr (sizeof(Record) == 12)
            StoreVec3(reinterpret_cast<Vector3*>(r), v);
        else
            Store4(r, v);
    }

    // Matrix rows. The aligned path and the two-halves path load the same
    // sixteen floats; only the instructions differ.
    static void LoadRowsAlignmentTested(const Matrix* m, __m128 rows[4]) {
        const float* p = &m->m[0][0];
        if ((reinterpret_cast<uintptr_t>(p) & 15) == 0) {
            V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] = _mm_load_ps(p + 4 * i);
        } else {
            V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] =
                _mm_loadh_pi(LoadPair(p + 4 * i), reinterpret_cast<const __m64*>(p + 4 * i + 2));
        }
    }
    static void LoadRows(const Matrix* m, __m128 rows[4]) {
        V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] = _mm_loadu_ps(m->m[i]);
    }

    template <int lane>
    static __m128 Splat(__m128 v) {
        return Shuffle<lane, lane, lane, lane>(v, v);
    }
    static __m128 SignMask(bool x, bool y, bool z, bool w) {
        return _mm_setr_ps(x ? -0.0f : 0.0f, y ? -0.0f : 0.0f, z ? -0.0f : 0.0f, w ? -0.0f : 0.0f);
    }

    // ---- refined estimates ------------------------------------------------
    // (1/x is RefinedReciprocal, shared with the pipeline forms.)
    // 1/sqrt(s): RSQRTSS, then q' = (3 - s*q*q) * (0.5*q).
    static __m128 ReciprocalSqrt(__m128 s) {
        const __m128 q = _mm_rsqrt_ss(s);
        const __m128 refined =
            _mm_mul_ss(_mm_sub_ss(_mm_set_ss(kThree), _mm_mul_ss(_mm_mul_ss(s, q), q)),
                       _mm_mul_ss(_mm_set_ss(kHalf), q));
        return Splat<0>(refined);
    }

    // (x*x + y*y) + (z*z + w*w) in every lane.
    static __m128 Dot4(__m128 a, __m128 b) {
        __m128 t = _mm_mul_ps(a, b);
        t = _mm_add_ps(t, Shuffle<1, 0, 3, 2>(t, t));
        return _mm_add_ps(t, Shuffle<2, 3, 0, 1>(t, t));
    }
    // (x*x + y*y) + z*z in lane 0.
    static __m128 Dot3(__m128 a, __m128 b) {
        const __m128 t = _mm_mul_ps(a, b);
        return _mm_add_ss(_mm_add_ss(t, Shuffle<1, 1, 1, 1>(t, t)), _mm_movehl_ps(t, t));
    }

    // ---- transforms ---------------------------------------------------------
    // One output vector from the input lanes x, y, z, w and the matrix rows
    // (single forms: broadcast components and rows; batched array forms:
    // four elements' components and one splatted column). The same
    // association in both, so a batched element equals its single result.
    enum class Kind { kFull, kNormal };
    template <int dim, Kind kind>
    static __m128 Combine(__m128 x, __m128 y, __m128 z, __m128 w, __m128 r0, __m128 r1, __m128 r2,
                          __m128 r3) {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1));
        if constexpr (dim == 2) {
            return kind == Kind::kNormal ? xy : _mm_add_ps(xy, r3);
        } else if constexpr (dim == 3) {
            if constexpr (kind == Kind::kNormal)
                return _mm_add_ps(xy, _mm_mul_ps(z, r2));
            else
                return _mm_add_ps(xy, _mm_add_ps(_mm_mul_ps(z, r2), r3));
        } else {
            return _mm_add_ps(xy, _mm_add_ps(_mm_mul_ps(z, r2), _mm_mul_ps(w, r3)));
        }
    }
    template <int dim, Kind kind>
    static __m128 TransformOne(__m128 v, const __m128 rows[4]) {
        return Combine<dim, kind>(Splat<0>(v), Splat<1>(v), Splat<2>(v), Splat<3>(v), rows[0],
                                  rows[1], rows[2], rows[3]);
    }
    // Multiplies every lane by the refined reciprocal of lane 3.
    static __m128 DivideByW(__m128 r) { return _mm_mul_ps(r, RefinedReciprocal(Splat<3>(r))); }

    static Vector4* Vec2Transform(Vector4* out, const Vector2* v, const Matrix* m) {
        __m128 rows[4];
        LoadRows(m, rows);
        Store4(out, TransformOne<2, Kind::kFull>(LoadVec2(v), rows));
        return out;
    }
    static Vector2* Vec2TransformNormal(Vector2* out, const Vector2* v, const Matrix* m) {
        __m128 rows[4];
        LoadRows(m, rows);
        StoreVec2(out, TransformOne<2, Kind::kNormal>(LoadVec2(v), rows));
        return out;
    }
    static Vector2* Vec2TransformCoord(Vector2* out, const Vector2* v, const Matrix* m) {
        __m128 rows[4];
        LoadRows(m, rows);
        StoreVec2(out, DivideByW(TransformOne<2, Kind::kFull>(LoadVec2(v), rows)));
        return out;
    }
    static Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        Store4(out, TransformOne<3, Kind::kFull>(LoadVec3(v), rows));
        return out;
    }
    static Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        StoreVec3(out, TransformOne<3, Kind::kNormal>(LoadVec3(v), rows));
        return out;
    }
    static Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        StoreVec3(out, DivideByW(TransformOne<3, Kind::kFull>(LoadVec3(v), rows)));
        return out;
    }
    // A plane transforms as the four-vector of its coefficients: one body for
    // both records, each slot with a function of its own type.
    template <class Four>
    static Four* Transform4(Four* out, const Four* v, const Matrix* m) {
        __m128 rows[4];
        LoadRowsAlignmentTested(m, rows);
        Store4(out, TransformOne<4, Kind::kFull>(Load4(v), rows));
        return out;
    }
    static Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
        return Transform4(out, v, m);
    }
    static Plane* PlaneTransform(Plane* out, const Plane* p, const Matrix* m) {
        return Transform4(out, p, m);
    }

    // ---- array forms --------------------------------------------------------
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
        return TransformArray<Vector3, Vector4, 3, Kind::kFull, false, &Vec3Transform>(out, os, in,
                                                                                       is, m, n);
    }
    static Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t os, const Vector3* in,
                                            uint32_t is, const Matrix* m, uint32_t n) {
        return TransformArray<Vector3, Vector3, 3, Kind::kFull, true, &Vec3TransformCoord>(
            out, os, in, is, m, n);
    }
    static Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t os, const Vector3* in,
                                             uint32_t is, const Matrix* m, uint32_t n) {
        return TransformArray<Vector3, Vector3, 3, Kind::kNormal, false, &Vec3TransformNormal>(
            out, os, in, is, m, n);
    }
    static Vector4* Vec4TransformArray(Vector4* out, uint32_t os, const Vector4* in, uint32_t is,
                                       const Matrix* m, uint32_t n) {
        return TransformArray<Vector4, Vector4, 4, Kind::kFull, false, &Vec4Transform>(out, os, in,
                                                                                       is, m, n);
    }
    static Plane* PlaneTransformArray(Plane* out, uint32_t os, const Plane* in, uint32_t is,
                                      const Matrix* m, uint32_t n) {
        return TransformArray<Plane, Plane, 4, Kind::kFull, false, &PlaneTransform>(out, os, in, is,
                                                                                    m, n);
    }

    // ---- matrices -----------------------------------------------------------
    // All of b in registers, each row of a broadcast element by element; every
    // store after every load, so out may be a, b or both.
    static void Product(const Matrix* a, const Matrix* b, __m128 rows[4]) {
        __m128 bRows[4], aRows[4];
        LoadRows(b, bRows);
        LoadRows(a, aRows);
        V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] =
            Combine<4, Kind::kFull>(Splat<0>(aRows[i]), Splat<1>(aRows[i]), Splat<2>(aRows[i]),
                                    Splat<3>(aRows[i]), bRows[0], bRows[1], bRows[2], bRows[3]);
    }
    static Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
        __m128 rows[4];
        Product(a, b, rows);
        V3ID_UNROLL for (int i = 0; i < 4; ++i) Store4(out->m[i], rows[i]);
        return out;
    }
    static Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
        __m128 rows[4];
        Product(a, b, rows);
        _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
        V3ID_UNROLL for (int i = 0; i < 4; ++i) Store4(out->m[i], rows[i]);
        return out;
    }

    // The six 2x2 minors of two rows v, w, arranged for Cross below:
    // m1 = (f, f, e, d), m2 = (e, c, c, b), m3 = (d, b, a, a) with
    // a = vx*wy - vy*wx, b = vx*wz - vz*wx, c = vx*ww - vw*wx,
    // d = vy*wz - vz*wy, e = vy*ww - vw*wy, f = vz*ww - vw*wz.
    struct Minors {
        __m128 m1, m2, m3;
    };
    static Minors MinorsOf(__m128 v, __m128 w) {
        const __m128 vYxxx = Shuffle<1, 0, 0, 0>(v, v);
        const __m128 vZzyy = Shuffle<2, 2, 1, 1>(v, v);
        const __m128 vWwwz = Shuffle<3, 3, 3, 2>(v, v);
        const __m128 wYxxx = Shuffle<1, 0, 0, 0>(w, w);
        const __m128 wZzyy = Shuffle<2, 2, 1, 1>(w, w);
        const __m128 wWwwz = Shuffle<3, 3, 3, 2>(w, w);
        return {_mm_sub_ps(_mm_mul_ps(vZzyy, wWwwz), _mm_mul_ps(vWwwz, wZzyy)),
                _mm_sub_ps(_mm_mul_ps(vYxxx, wWwwz), _mm_mul_ps(vWwwz, wYxxx)),
                _mm_sub_ps(_mm_mul_ps(vYxxx, wZzyy), _mm_mul_ps(vZzyy, wYxxx))};
    }
    // The four-dimensional cross product of u with the two rows behind
    // `minors`: the cofactors of the first row of the matrix [e; u; v; w].
    static __m128 Cross(__m128 u, const Minors& minors) {
        const __m128 t1 = _mm_mul_ps(Shuffle<1, 0, 0, 0>(u, u), minors.m1);
        const __m128 t2 = _mm_mul_ps(Shuffle<2, 2, 1, 1>(u, u), minors.m2);
        const __m128 t3 = _mm_mul_ps(Shuffle<3, 3, 3, 2>(u, u), minors.m3);
        return _mm_xor_ps(_mm_add_ps(_mm_sub_ps(t1, t2), t3), SignMask(false, true, false, true));
    }

    static Vector4* Vec4Cross(Vector4* out, const Vector4* u, const Vector4* v, const Vector4* w) {
        Store4(out, Cross(Load4(u), MinorsOf(Load4(v), Load4(w))));
        return out;
    }

    static float MatrixDeterminant(const Matrix* m) {
        __m128 r[4];
        LoadRowsAlignmentTested(m, r);
        return _mm_cvtss_f32(Dot4(r[0], Cross(r[1], MinorsOf(r[2], r[3]))));
    }

    // Adjugate over the determinant, worked on the columns a, b, c, d of m.
    // The cofactors of column x, one row per lane, are row x of the adjugate,
    // so nothing is transposed at the end. Lane j expands its 3x3 cofactor
    // along row j^1 (j xor 1), so it needs the 2x2 minors of the other
    // columns over rows j^2 and j^3 only. With x' = (x1, x0, x3, x2) and, for
    // a pair of columns x, y,
    //   t = (x2, x3, x0, x1) * (y3, y2, y1, y0),   M_xy = t - (t1, t0, t3, t2),
    // lane j of M_xy is that minor, and none of the four expansions carries a
    // sign of its own, so the cofactors of column a are
    //   b'*M_cd - c'*M_bd + d'*M_bc
    // and likewise for b, c and d: six minors, each used twice.
    //
    // One test keeps the common case here: the refined estimate of 1/det is
    // a normal float exactly when the determinant is one and its reciprocal
    // too (the estimate takes a denormal for 0, and is 0 above 2^126). Any
    // other matrix (a zero, denormal, NaN or overflowing determinant, or a
    // reciprocal that is denormal or 0) goes to the portable form, which
    // works in double precision: it gives the true inverse where one fits in
    // floats, null otherwise, and stores its own determinant.
    static Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
        const __m128 r0 = _mm_loadu_ps(m->m[0]), r1 = _mm_loadu_ps(m->m[1]);
        const __m128 r2 = _mm_loadu_ps(m->m[2]), r3 = _mm_loadu_ps(m->m[3]);
        const __m128 ab01 = _mm_unpacklo_ps(r0, r1);  // a0 a1 b0 b1
        const __m128 cd01 = _mm_unpackhi_ps(r0, r1);  // c0 c1 d0 d1
        const __m128 ab23 = _mm_unpacklo_ps(r2, r3);  // a2 a3 b2 b3
        const __m128 cd23 = _mm_unpackhi_ps(r2, r3);  // c2 c3 d2 d3

        const __m128 aSwap = Shuffle<1, 0, 1, 0>(ab01, ab23);
        const __m128 bSwap = Shuffle<3, 2, 3, 2>(ab01, ab23);
        const __m128 cSwap = Shuffle<1, 0, 1, 0>(cd01, cd23);
        const __m128 dSwap = Shuffle<3, 2, 3, 2>(cd01, cd23);
        const __m128 aHalves = Shuffle<0, 1, 0, 1>(ab23, ab01);
        const __m128 bHalves = Shuffle<2, 3, 2, 3>(ab23, ab01);
        const __m128 cHalves = Shuffle<0, 1, 0, 1>(cd23, cd01);
        const __m128 bReversed = Shuffle<3, 2, 3, 2>(ab23, ab01);
        const __m128 cReversed = Shuffle<1, 0, 1, 0>(cd23, cd01);
        const __m128 dReversed = Shuffle<3, 2, 3, 2>(cd23, cd01);

        const auto minor = [](__m128 xHalves, __m128 yReversed) {
            const __m128 t = _mm_mul_ps(xHalves, yReversed);
            return _mm_sub_ps(t, Shuffle<1, 0, 3, 2>(t, t));
        };
        const __m128 mAB = minor(aHalves, bReversed), mAC = minor(aHalves, cReversed);
        const __m128 mAD = minor(aHalves, dReversed), mBC = minor(bHalves, cReversed);
        const __m128 mBD = minor(bHalves, dReversed), mCD = minor(cHalves, dReversed);

        const __m128 ka = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(bSwap, mCD), _mm_mul_ps(cSwap, mBD)),
                                     _mm_mul_ps(dSwap, mBC));
        const __m128 kb = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(cSwap, mAD), _mm_mul_ps(aSwap, mCD)),
                                     _mm_mul_ps(dSwap, mAC));
        const __m128 kc = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(aSwap, mBD), _mm_mul_ps(bSwap, mAD)),
                                     _mm_mul_ps(dSwap, mAB));
        const __m128 kd = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(bSwap, mAC), _mm_mul_ps(aSwap, mBC)),
                                     _mm_mul_ps(cSwap, mAB));

        // det = a . (cofactors of a), the first-column expansion, in every lane.
        __m128 det = _mm_mul_ps(_mm_movelh_ps(ab01, ab23), ka);
        det = _mm_add_ps(det, Shuffle<2, 3, 0, 1>(det, det));
        det = _mm_add_ps(det, Shuffle<1, 0, 3, 2>(det, det));

        const __m128 inv = RefinedReciprocalFactored(det);
        const float estimate = std::fabs(_mm_cvtss_f32(inv));
        if (!(estimate >= std::numeric_limits<float>::min() &&
              estimate <= std::numeric_limits<float>::max())) [[unlikely]]
            return portable::MatrixInverse(out, determinant, m);
        if (determinant != nullptr) _mm_store_ss(determinant, det);
        Store4(out->m[0], _mm_mul_ps(ka, inv));
        Store4(out->m[1], _mm_mul_ps(kb, inv));
        Store4(out->m[2], _mm_mul_ps(kc, inv));
        Store4(out->m[3], _mm_mul_ps(kd, inv));
        return out;
    }

    // The portable algorithm, with exact square roots and divisions carried
    // in extended precision.
    static Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
        using Wide = long double;
        const auto M = [m](int r, int c) -> Wide { return m->m[r][c]; };
        const Wide t = M(0, 0) + M(1, 1) + M(2, 2);
        float q[4];
        if (t > 0) {
            const Wide w = 0.5L * std::sqrt(t + 1.0L);
            const Wide k = 0.25L / w;
            q[3] = static_cast<float>(w);
            q[0] = static_cast<float>((M(1, 2) - M(2, 1)) * k);
            q[1] = static_cast<float>((M(2, 0) - M(0, 2)) * k);
            q[2] = static_cast<float>((M(0, 1) - M(1, 0)) * k);
        } else {
            const float d[3] = {static_cast<float>(M(0, 0) - M(1, 1) - M(2, 2)),
                                static_cast<float>(M(1, 1) - M(0, 0) - M(2, 2)),
                                static_cast<float>(M(2, 2) - (M(0, 0) + M(1, 1)))};
            int i = d[0] < d[1] ? 1 : 0;
            if (d[i] < d[2]) i = 2;
            const int j = (i + 1) % 3;
            const int k = (j + 1) % 3;
            const Wide qi = 0.5L * std::sqrt(Wide(d[i]) + 1.0L);
            const Wide s = 0.25L / qi;
            q[i] = static_cast<float>(qi);
            q[j] = static_cast<float>((M(j, i) + M(i, j)) * s);
            q[k] = static_cast<float>((M(k, i) + M(i, k)) * s);
            q[3] = static_cast<float>((M(j, k) - M(k, j)) * s);
        }
        std::memcpy(out, q, sizeof q);
        return out;
    }

    // ---- normalisation ------------------------------------------------------
    static Vector3* Vec3Normalize(Vector3* out, const Vector3* v) {
        const __m128 in = LoadVec3(v);
        const __m128 s = Dot3(in, in);
        const float length2 = _mm_cvtss_f32(s);
        if (!(length2 >= kZeroThreshold)) {
            StoreVec3(out, _mm_setzero_ps());
            return out;
        }
        StoreVec3(out, _mm_mul_ps(in, ReciprocalSqrt(s)));
        return out;
    }
    static __m128 Normalize4(__m128 v) { return _mm_mul_ps(v, ReciprocalSqrt(Dot4(v, v))); }
    static Vector4* Vec4Normalize(Vector4* out, const Vector4* v) {
        Store4(out, Normalize4(Load4(v)));
        return out;
    }
    static Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q) {
        Store4(out, Normalize4(Load4(q)));
        return out;
    }
    // The plane scaled by the refined 1/|normal|, or all zero when the
    // squared normal is below 2^-46 or NaN.
    static __m128 NormalizePlane(__m128 p) {
        const __m128 s = Dot3(p, p);
        if (!(_mm_cvtss_f32(s) >= kZeroThreshold)) return _mm_setzero_ps();
        return _mm_mul_ps(p, ReciprocalSqrt(s));
    }
    static Plane* PlaneNormalize(Plane* out, const Plane* p) {
        Store4(out, NormalizePlane(Load4(p)));
        return out;
    }

    // ---- planes -------------------------------------------------------------
    static __m128 Cross3(__m128 u, __m128 w) {
        const __m128 uYzx = Shuffle<1, 2, 0, 3>(u, u);
        const __m128 uZxy = Shuffle<2, 0, 1, 3>(u, u);
        const __m128 wYzx = Shuffle<1, 2, 0, 3>(w, w);
        const __m128 wZxy = Shuffle<2, 0, 1, 3>(w, w);
        return _mm_sub_ps(_mm_mul_ps(uYzx, wZxy), _mm_mul_ps(uZxy, wYzx));
    }
    // Unit normal of (p2 - p1) x (p3 - p1) by the refined estimate, without a
    // zero test (coincident or collinear points give NaN), then d.
    static Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2,
                                  const Vector3* p3) {
        const __m128 a = LoadVec3(p1);
        const __m128 u = _mm_sub_ps(a, LoadVec3(p2));
        const __m128 w = _mm_sub_ps(a, LoadVec3(p3));
        __m128 n = Cross3(u, w);  // (a, b, c, 0)
        n = _mm_mul_ps(n, ReciprocalSqrt(Dot3(n, n)));
        const float d = -_mm_cvtss_f32(Dot3(n, a));
        const __m128 cd = _mm_unpacklo_ps(_mm_movehl_ps(n, n), _mm_set_ss(d));
        Store4(out, _mm_movelh_ps(n, cd));
        return out;
    }

    // Null when the denominator is 0 or NaN, and also when t is not finite
    // (a denominator so small that the line meets the plane beyond the float
    // range): no intersection is then reported as a result.
    static Vector3* PlaneIntersectLine(Vector3* out, const Plane* plane, const Vector3* lineStart,
                                       const Vector3* lineEnd) {
        const __m128 p = Load4(plane);
        const __m128 a = LoadVec3(lineStart);
        const __m128 b = LoadVec3(lineEnd);
        const float d1 = _mm_cvtss_f32(Dot3(p, a));
        const float d2 = _mm_cvtss_f32(Dot3(p, b));
        const float den = d1 - d2;
        if (den == 0.0f || std::isnan(den)) return nullptr;
        const float numerator = d1 + plane->d;
        float t = numerator * RefinedReciprocal(den);
        if (!std::isfinite(t)) {
            t = numerator / den;  // the estimate overflows for tiny denominators
            if (!std::isfinite(t)) return nullptr;
        }
        StoreVec3(out, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t)), a));
        return out;
    }

    // The shadow matrix: dot*I - P^T L with P the plane, normalised by the
    // refined estimate only when its squared normal is not 0.
    static Matrix* MatrixShadow(Matrix* out, const Vector4* light, const Plane* plane) {
        __m128 p = Load4(plane);
        const __m128 s = Dot3(p, p);
        if (_mm_cvtss_f32(s) != 0.0f) p = _mm_mul_ps(p, ReciprocalSqrt(s));
        const __m128 l = Load4(light);
        const __m128 dot = Dot4(p, l);
        const __m128 identity[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0),
                                    _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)};
        const __m128 pSplat[4] = {Splat<0>(p), Splat<1>(p), Splat<2>(p), Splat<3>(p)};
        V3ID_UNROLL for (int i = 0; i < 4; ++i)
            Store4(out->m[i], _mm_sub_ps(_mm_mul_ps(dot, identity[i]), _mm_mul_ps(pSplat[i], l)));
        return out;
    }
    // The reflection I - 2 N^T (a, b, c, 0), N the normalised plane.
    static Matrix* MatrixReflect(Matrix* out, const Plane* plane) {
        const __m128 p = NormalizePlane(Load4(plane));
        const __m128 normal =
            _mm_movelh_ps(p, _mm_unpacklo_ps(_mm_movehl_ps(p, p), _mm_setzero_ps()));
        const __m128 minusTwo = _mm_set1_ps(-2.0f);
        const __m128 identity[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0),
                                    _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)};
        const __m128 scaled = _mm_mul_ps(p, minusTwo);
        const __m128 pSplat[4] = {Splat<0>(scaled), Splat<1>(scaled), Splat<2>(scaled),
                                  Splat<3>(scaled)};
        V3ID_UNROLL for (int i = 0; i < 4; ++i)
            Store4(out->m[i], _mm_add_ps(identity[i], _mm_mul_ps(pSplat[i], normal)));
        return out;
    }

    // ---- quaternions --------------------------------------------------------
    // q1 then q2 (the Hamilton product q2 q1): w2*q1 + x2*(w1, -z1, y1, -x1)
    // + y2*(z1, w1, -x1, -y1) + z2*(-y1, x1, w1, -z1).
    static Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1,
                                          const Quaternion* q2) {
        const __m128 a = Load4(q1);
        const __m128 b = Load4(q2);
        const __m128 t0 = _mm_mul_ps(Splat<3>(b), a);
        const __m128 t1 = _mm_mul_ps(
            Splat<0>(b), _mm_xor_ps(Shuffle<3, 2, 1, 0>(a, a), SignMask(false, true, false, true)));
        const __m128 t2 = _mm_mul_ps(
            Splat<1>(b), _mm_xor_ps(Shuffle<2, 3, 0, 1>(a, a), SignMask(false, false, true, true)));
        const __m128 t3 = _mm_mul_ps(
            Splat<2>(b), _mm_xor_ps(Shuffle<1, 0, 3, 2>(a, a), SignMask(true, false, false, true)));
        Store4(out, _mm_add_ps(_mm_add_ps(t0, t1), _mm_add_ps(t2, t3)));
        return out;
    }
    // The conjugate times the refined reciprocal of the squared length; no
    // zero test (the zero quaternion gives NaN components).
    static Quaternion* QuaternionInverse(Quaternion* out, const Quaternion* q) {
        const __m128 v = Load4(q);
        const __m128 k = RefinedReciprocal(Dot4(v, v));
        Store4(out, _mm_mul_ps(_mm_xor_ps(v, SignMask(true, true, true, false)), k));
        return out;
    }
    // Roll about Z, then pitch about X, then yaw about Y; all six sines and
    // cosines of the half angles from one four-lane kernel, inlined so the
    // angles and results stay in registers. (Through memory, the angles were
    // three single-float stores read back by one 16-byte load, which the
    // processor cannot forward from its store buffer: the load waited for
    // the stores to reach the cache, and that wait was most of the time.)
    static Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch,
                                                      float roll) {
        const __m128 half = _mm_mul_ps(_mm_setr_ps(roll, pitch, yaw, 0.0f), _mm_set1_ps(kHalf));
        const auto [s, c] = Family::SinCos4(half);
        // out = (cy sp) cr + (sy cp) sr, (sy cp) cr - (cy sp) sr,
        //       (cy cp) sr - (sy sp) cr, (cy cp) cr + (sy sp) sr:
        // the four yaw-pitch products once, then each paired with a roll term.
        const __m128 rollPitch = _mm_unpacklo_ps(c, s);  // (cr, sr, cp, sp)
        const __m128 yaws = _mm_unpackhi_ps(c, s);       // (cy, sy, 1, 0)
        const __m128 yawPitch =
            _mm_mul_ps(_mm_movelh_ps(yaws, yaws), Shuffle<3, 2, 2, 3>(rollPitch, rollPitch));
        // yawPitch = (cy sp, sy cp, cy cp, sy sp)
        const __m128 a = _mm_mul_ps(Shuffle<0, 1, 2, 2>(yawPitch, yawPitch),
                                    Shuffle<0, 0, 1, 0>(rollPitch, rollPitch));
        const __m128 b = _mm_mul_ps(Shuffle<1, 0, 3, 3>(yawPitch, yawPitch),
                                    Shuffle<1, 1, 0, 1>(rollPitch, rollPitch));
        Store4(out, _mm_add_ps(a, _mm_xor_ps(b, SignMask(false, true, true, false))));
        return out;
    }

    // ---- interpolation ------------------------------------------------------
    // Weights (s^3, s^2, s, 1) times a basis, then the weighted sum of the
    // four records, each component on its own lane.
    static __m128 Weights(float s, const float basis[4][4]) {
        const float s2 = s * s;
        const float s3 = s2 * s;
        return _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s3), _mm_loadu_ps(basis[0])),
                       _mm_mul_ps(_mm_set1_ps(s2), _mm_loadu_ps(basis[1]))),
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s), _mm_loadu_ps(basis[2])), _mm_loadu_ps(basis[3])));
    }
    static __m128 WeightedSum(__m128 w, __m128 a, __m128 b, __m128 c, __m128 d) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat<0>(w), a), _mm_mul_ps(Splat<1>(w), b)),
                          _mm_add_ps(_mm_mul_ps(Splat<2>(w), c), _mm_mul_ps(Splat<3>(w), d)));
    }
    static constexpr float kHermite[4][4] = {
        {2, 1, -2, 1}, {-3, -2, 3, -1}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    static constexpr float kCatmullRom[4][4] = {
        {-0.5f, 1.5f, -1.5f, 0.5f}, {1, -2.5f, 2, -0.5f}, {-0.5f, 0, 0.5f, 0}, {0, 1, 0, 0}};

    template <class V>
    static V* Hermite(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
        StoreRecord(out, WeightedSum(Weights(s, kHermite), LoadRecord(p1), LoadRecord(t1),
                                     LoadRecord(p2), LoadRecord(t2)));
        return out;
    }
    template <class V>
    static V* CatmullRom(V* out, const V* p0, const V* p1, const V* p2, const V* p3, float s) {
        StoreRecord(out, WeightedSum(Weights(s, kCatmullRom), LoadRecord(p0), LoadRecord(p1),
                                     LoadRecord(p2), LoadRecord(p3)));
        return out;
    }
    // p1 + ((p2 - p1)*f + (p3 - p1)*g)
    template <class V>
    static V* BaryCentric(V* out, const V* p1, const V* p2, const V* p3, float f, float g) {
        const __m128 a = LoadRecord(p1);
        const __m128 ab = _mm_mul_ps(_mm_sub_ps(LoadRecord(p2), a), _mm_set1_ps(f));
        const __m128 ac = _mm_mul_ps(_mm_sub_ps(LoadRecord(p3), a), _mm_set1_ps(g));
        StoreRecord(out, _mm_add_ps(a, _mm_add_ps(ab, ac)));
        return out;
    }

    // ---- half floats --------------------------------------------------------
    // The scalar rule, for the elements after the last group of eight.
    static float HalfToFloat(Half h) {
        const uint32_t sign = uint32_t(h & 0x8000u) << 16;
        uint32_t bits;
        if ((h & 0x7C00u) != 0) {
            bits = sign | (uint32_t(h & 0x7FFFu) << 13);
            bits += 112u << 23;
        } else if ((h & 0x3FFu) != 0) {
            uint32_t m = h & 0x3FFu;
            int32_t e = -14;
            while ((m & 0x400u) == 0) {
                m <<= 1;
                --e;
            }
            bits = sign | ((m & 0x3FFu) << 13) | (uint32_t(e + 127) << 23);
        } else {
            bits = sign;
        }
        return std::bit_cast<float>(bits);
    }
};

}  // namespace v3id::cpu
