// The AMD SSE family's forms and list (what they do: amd_sse_family.h).
#include "math/cpu/amd_sse/amd_sse_family.h"

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/families.h"
#include "math/cpu/sse/sse_reciprocal.h"
#include "math/runtime/dispatch.h"

namespace v3id::cpu::amd_sse {
namespace {

// The matrix element m[r][c] in all four lanes, for the rows a form uses.
struct Broadcast {
    // e[r][c] is m->m[r][c] copied into all four lanes. The constructor fills all sixteen even
    // when a form reads fewer rows, and BatchedArray builds it once per call, only when there are
    // at least four elements.
    __m128 e[4][4];
    explicit Broadcast(const Matrix* m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) e[r][c] = _mm_set1_ps(m->m[r][c]);
    }
};

// Up to four elements in structure-of-arrays form: lane i is element i.
struct Lanes {
    // c[k] is component k of up to four elements, one element per lane. After Gather, any lane
    // past the count and any component past the record's size is zero.
    __m128 c[4];
};

// Gather copies each record into an element buffer and writes it transposed into a zeroed 4x4
// array. It reads only the count records at in + lane*inStride, which is what lets a short tail
// group stay inside the array. For example, two Vector3 records give soa[0] = {x0, x1, 0, 0} and
// soa[3] all zero.
template <int kInFloats>
Lanes Gather(const char* in, uint32_t inStride, int count) {
    alignas(16) float soa[4][4] = {};
    for (int lane = 0; lane < count; ++lane) {
        // memcpy reads only kInFloats floats and assumes no alignment, so a strided 8- or 12-byte
        // record is never read past its end.
        float element[4];
        std::memcpy(element, in + static_cast<uint64_t>(lane) * inStride,
                    kInFloats * sizeof(float));
        for (int k = 0; k < kInFloats; ++k) soa[k][lane] = element[k];
    }
    Lanes lanes;
    for (int k = 0; k < 4; ++k) lanes.c[k] = _mm_load_ps(soa[k]);
    return lanes;
}

// Scatter turns the four component vectors back into records with _MM_TRANSPOSE4_PS. After the
// transpose, records[lane] holds element lane's (x, y, z, w), and only count records are written.
template <int kOutFloats>
void Scatter(char* out, uint32_t outStride, int count, Lanes result) {
    __m128 a = result.c[0], b = result.c[1], c = result.c[2], d = result.c[3];
    _MM_TRANSPOSE4_PS(a, b, c, d);
    const __m128 records[4] = {a, b, c, d};
    for (int lane = 0; lane < count; ++lane) {
        char* target = out + static_cast<uint64_t>(lane) * outStride;
        // A four-float output takes one unaligned 16-byte store. A shorter output goes through an
        // aligned buffer and copies only kOutFloats floats, so bytes beyond a Vector2 or Vector3
        // record are left untouched.
        if constexpr (kOutFloats == 4) {
            _mm_storeu_ps(reinterpret_cast<float*>(target), records[lane]);
        } else {
            alignas(16) float element[4];
            _mm_store_ps(element, records[lane]);
            std::memcpy(target, element, kOutFloats * sizeof(float));
        }
    }
}

// The four-lane arithmetic of each batched form.
struct Vec2Point {
    // Vec2Point treats z as 0 and w as 1. Column c is (x*m0c + y*m1c) + m3c, and all four columns
    // are kept for the Vector4 output.
    static constexpr int kIn = 2, kOut = 4;
    static Lanes Compute(const Broadcast& m, const Lanes& v) {
        Lanes r;
        for (int c = 0; c < 4; ++c)
            r.c[c] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.c[0], m.e[0][c]), _mm_mul_ps(v.c[1], m.e[1][c])),
                           m.e[3][c]);
        return r;
    }
};

struct Vec2Coord {
    static constexpr int kIn = 2, kOut = 2;
    static Lanes Compute(const Broadcast& m, const Lanes& v) {
        const Lanes p = Vec2Point::Compute(m, v);
        // Vec2Coord divides x and y by the point's w through the refined reciprocal. Lanes c[2]
        // and c[3] pass through, but Scatter stores only two floats.
        const __m128 q = sse::RefinedReciprocalFactored(p.c[3]);
        return Lanes{{_mm_mul_ps(p.c[0], q), _mm_mul_ps(p.c[1], q), p.c[2], p.c[3]}};
    }
};

struct Vec2Normal {
    static constexpr int kIn = 2, kOut = 2;
    static Lanes Compute(const Broadcast& m, const Lanes& v) {
        Lanes r;
        for (int c = 0; c < 2; ++c)
            r.c[c] = _mm_add_ps(_mm_mul_ps(v.c[0], m.e[0][c]), _mm_mul_ps(v.c[1], m.e[1][c]));
        // These two lanes are never stored, since kOut is 2. They are zeroed so that the transpose
        // in Scatter reads defined values.
        r.c[2] = r.c[3] = _mm_setzero_ps();
        return r;
    }
};

struct Vec3Coord {
    static constexpr int kIn = 3, kOut = 3;
    static Lanes Compute(const Broadcast& m, const Lanes& v) {
        Lanes p;
        for (int c = 0; c < 4; ++c)
            p.c[c] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.c[0], m.e[0][c]), _mm_mul_ps(v.c[1], m.e[1][c])),
                           _mm_add_ps(_mm_mul_ps(v.c[2], m.e[2][c]), m.e[3][c]));
        // Vec3Coord multiplies x, y and z by the refined reciprocal of w. Each column sums as
        // (x*m0c + y*m1c) + (z*m2c + m3c).
        const __m128 q = sse::RefinedReciprocalFactored(p.c[3]);
        return Lanes{{_mm_mul_ps(p.c[0], q), _mm_mul_ps(p.c[1], q), _mm_mul_ps(p.c[2], q), p.c[3]}};
    }
};

struct Vec3Normal {
    static constexpr int kIn = 3, kOut = 3;
    static Lanes Compute(const Broadcast& m, const Lanes& v) {
        Lanes r;
        for (int c = 0; c < 3; ++c)
            r.c[c] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.c[0], m.e[0][c]), _mm_mul_ps(v.c[1], m.e[1][c])),
                           _mm_mul_ps(v.c[2], m.e[2][c]));
        r.c[3] = _mm_setzero_ps();
        return r;
    }
};

// Group gathers all count inputs before it scatters any output. An element whose output lands on
// its own input therefore still reads the original values.
template <typename Kind>
void Group(char* out, uint32_t outStride, const char* in, uint32_t inStride, const Broadcast& m,
           int count) {
    const Lanes v = Gather<Kind::kIn>(in, inStride, count);
    Scatter<Kind::kOut>(out, outStride, count, Kind::Compute(m, v));
}

// Overlaps compares the byte spans of the two arrays. Each span ends at the last record's size,
// not at a full stride. For n = 5, stride 16 and 12-byte records, the span is start to start +
// 4*16 + 12 = start + 76.
bool Overlaps(const char* out, uint32_t outStride, const char* in, uint32_t inStride, uint32_t n,
              uint32_t outSize, uint32_t inSize) {
    const auto o = reinterpret_cast<uintptr_t>(out);
    const auto i = reinterpret_cast<uintptr_t>(in);
    const uint64_t outEnd = o + static_cast<uint64_t>(n - 1) * outStride + outSize;
    const uint64_t inEnd = i + static_cast<uint64_t>(n - 1) * inStride + inSize;
    return o < inEnd && i < outEnd;
}

template <typename Kind, typename Out, typename In, typename Single>
Out* BatchedArray(Out* outRecords, uint32_t outStride, const In* inRecords, uint32_t inStride,
                  const Matrix* matrix, uint32_t count, Single single) {
    const auto n = static_cast<int32_t>(count);
    auto* out = reinterpret_cast<char*>(outRecords);
    const auto* in = reinterpret_cast<const char*>(inRecords);
    // Below four elements no group is formed. Each element goes through the single form that was
    // passed in, in order.
    if (n < 4) {
        for (int32_t i = 0; i < n; ++i)
            single(reinterpret_cast<Out*>(out + static_cast<uint64_t>(i) * outStride),
                   reinterpret_cast<const In*>(in + static_cast<uint64_t>(i) * inStride), matrix);
        return outRecords;
    }
    const Broadcast m(matrix);
    constexpr uint32_t kOutSize = Kind::kOut * sizeof(float), kInSize = Kind::kIn * sizeof(float);
    const bool overlap = Overlaps(out, outStride, in, inStride, count, kOutSize, kInSize);
    const uint32_t largest = kOutSize > kInSize ? kOutSize : kInSize;
    // The one overlap that is still batched has the same start, the same stride and no record
    // larger than the stride, so each group touches only its own records. Any other overlap runs
    // one-element groups, so element i is written before element i+1 is read.
    if (overlap && !(out == in && outStride == inStride && largest <= outStride)) {
        for (int32_t i = 0; i < n; ++i)
            Group<Kind>(out + static_cast<uint64_t>(i) * outStride, outStride,
                        in + static_cast<uint64_t>(i) * inStride, inStride, m, 1);
        return outRecords;
    }
    int32_t left = n;
    while (left >= 4) {
        Group<Kind>(out, outStride, in, inStride, m, 4);
        out += static_cast<uint64_t>(4) * outStride;
        in += static_cast<uint64_t>(4) * inStride;
        left -= 4;
    }
    if (left > 0) {
        // Take n = 6: one group covers elements 0 to 3 and two are left. If the arrays overlap, a
        // group of two does elements 4 and 5. Otherwise the pointers step back two strides and
        // elements 2 to 5 are done again, rewriting 2 and 3 with the same bits. The step back is
        // used only without overlap, because in place those inputs have already been replaced.
        if (overlap) {
            Group<Kind>(out, outStride, in, inStride, m, left);
        } else {
            // back is 4 - left, at most 3. Because n is at least 4 here, the stepped-back group
            // still starts at or after element 0.
            const uint64_t back = static_cast<uint64_t>(4 - left);
            Group<Kind>(out - back * outStride, outStride, in - back * inStride, inStride, m, 4);
        }
    }
    return outRecords;
}

// The simple loop of the forms with a four-float output: rows in registers,
// (x*row0 + y*row1) + (z*row2 + w*row3), w = 1 for three-component input.
template <int kIn, typename Out, typename In>
Out* SimpleArray(Out* outRecords, uint32_t outStride, const In* inRecords, uint32_t inStride,
                 const Matrix* matrix, uint32_t count) {
    const auto n = static_cast<int32_t>(count);
    // The rows are loaded unaligned, because nothing here requires the matrix to be 16-byte
    // aligned.
    const __m128 row0 = _mm_loadu_ps(matrix->m[0]);
    const __m128 row1 = _mm_loadu_ps(matrix->m[1]);
    const __m128 row2 = _mm_loadu_ps(matrix->m[2]);
    const __m128 row3 = _mm_loadu_ps(matrix->m[3]);
    auto* out = reinterpret_cast<char*>(outRecords);
    const auto* in = reinterpret_cast<const char*>(inRecords);
    for (int32_t i = 0; i < n; ++i) {
        float v[4];
        // Only kIn floats are read, so a Vector3 read stays inside its 12 bytes. v[3] is read only
        // when kIn is 4. Each element is copied into v before its own store, so an in-place call
        // with equal strides reads every input unchanged.
        std::memcpy(v, in, kIn * sizeof(float));
        // With three-component input, w is 1 and its term is row3 itself.
        const __m128 w = kIn == 4 ? _mm_mul_ps(_mm_set1_ps(v[3]), row3) : row3;
        const __m128 r = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v[0]), row0), _mm_mul_ps(_mm_set1_ps(v[1]), row1)),
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v[2]), row2), w));
        // The store is always 16 bytes. Both instantiations write four-float records.
        _mm_storeu_ps(reinterpret_cast<float*>(out), r);
        out += outStride;
        in += inStride;
    }
    return outRecords;
}

}  // namespace

// Counts below four go to the 3DNow! emulated single form. Larger counts are batched with
// Vec2Point into Vector4 records.
Vector4* Vec2TransformArray(Vector4* out, uint32_t outStride, const Vector2* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return BatchedArray<Vec2Point>(out, outStride, in, inStride, m, n,
                                   &cpu::amd3dnow::emulated::Vec2Transform);
}

Vector2* Vec2TransformCoordArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n) {
    return BatchedArray<Vec2Coord>(out, outStride, in, inStride, m, n,
                                   &cpu::amd3dnow::emulated::Vec2TransformCoord);
}

Vector2* Vec2TransformNormalArray(Vector2* out, uint32_t outStride, const Vector2* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    return BatchedArray<Vec2Normal>(out, outStride, in, inStride, m, n,
                                    &cpu::amd3dnow::emulated::Vec2TransformNormal);
}

Vector4* Vec3TransformArray(Vector4* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    // w is taken as 1, using the simple per-element loop rather than batching.
    return SimpleArray<3>(out, outStride, in, inStride, m, n);
}

Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                 uint32_t inStride, const Matrix* m, uint32_t n) {
    return BatchedArray<Vec3Coord>(out, outStride, in, inStride, m, n,
                                   &cpu::amd3dnow::emulated::Vec3TransformCoord);
}

Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in,
                                  uint32_t inStride, const Matrix* m, uint32_t n) {
    return BatchedArray<Vec3Normal>(out, outStride, in, inStride, m, n,
                                    &cpu::amd3dnow::emulated::Vec3TransformNormal);
}

Vector4* Vec4TransformArray(Vector4* out, uint32_t outStride, const Vector4* in, uint32_t inStride,
                            const Matrix* m, uint32_t n) {
    return SimpleArray<4>(out, outStride, in, inStride, m, n);
}

// Computes exactly what Vec4TransformArray computes, on the coefficients.
Plane* PlaneTransformArray(Plane* out, uint32_t outStride, const Plane* in, uint32_t inStride,
                           const Matrix* m, uint32_t n) {
    // The coefficients are multiplied as a row by the matrix as given. No other matrix is derived
    // from it here.
    return SimpleArray<4>(out, outStride, in, inStride, m, n);
}

// The (slot, form) pairs of the family, in slot order.
std::span<const runtime::FormEntry> FamilyForms() {
    // The macro expands to the array named forms that is returned on the next line.
    V3ID_LIST_FORMS(V3ID_AMD_SSE_SLOTS);
    return forms;
}

}  // namespace v3id::cpu::amd_sse

namespace v3id::cpu {

// AmdSseForms_placeholder.cpp defines this same function returning an empty span, so a build links
// only one of the two definitions.
std::span<const runtime::FormEntry> AmdSseForms() { return amd_sse::FamilyForms(); }

}  // namespace v3id::cpu
