// The matrix product with two rows of the result in each YMM register: the
// rows of b broadcast to both halves, each half multiplying by its own row
// of a. Every product and sum is the SSE2 form's, in its association.
#include <immintrin.h>

#include "math/cpu/avx/avx_family.h"
#include "math/cpu/avx/avx_lanes.h"
#include "math/cpu/sse/sse_lanes.h"

namespace v3id::cpu::avx {
namespace {

template <int lane>
__m256 Splat(__m256 v) {
    return _mm256_permute_ps(v, (kLanes<lane, lane, lane, lane>));
}

// (x*b0 + y*b1) + (z*b2 + w*b3) for two rows (x, y, z, w) of a at once.
__m256 TwoRows(__m256 a, const __m256 b[4]) {
    const __m256 xy =
        _mm256_add_ps(_mm256_mul_ps(Splat<0>(a), b[0]), _mm256_mul_ps(Splat<1>(a), b[1]));
    return _mm256_add_ps(
        xy, _mm256_add_ps(_mm256_mul_ps(Splat<2>(a), b[2]), _mm256_mul_ps(Splat<3>(a), b[3])));
}

// Rows 0 and 1 of a*b in `top`, rows 2 and 3 in `bottom`. Every load comes
// before the caller's stores, so out may be a, b or both.
void Product(const Matrix* a, const Matrix* b, __m256& top, __m256& bottom) {
    __m256 rows[4];
    V3ID_UNROLL for (int i = 0; i < 4; ++i) rows[i] =
        _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b->m[i]));
    top = TwoRows(_mm256_loadu_ps(a->m[0]), rows);
    bottom = TwoRows(_mm256_loadu_ps(a->m[2]), rows);
}

}  // namespace

Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    __m256 top, bottom;
    Product(a, b, top, bottom);
    _mm256_storeu_ps(out->m[0], top);
    _mm256_storeu_ps(out->m[2], bottom);
    return out;
}

Matrix* MatrixMultiplyTranspose(Matrix* out, const Matrix* a, const Matrix* b) {
    __m256 top, bottom;  // r0 | r1 and r2 | r3
    Product(a, b, top, bottom);
    const __m256 even = _mm256_unpacklo_ps(top, bottom);  // r0.0 r2.0 r0.1 r2.1 | r1.0 r3.0 ...
    const __m256 odd = _mm256_unpackhi_ps(top, bottom);   // r0.2 r2.2 r0.3 r2.3 | r1.2 r3.2 ...
    const __m256 first = _mm256_permute2f128_ps(even, odd, 0x20);   // of rows 0 and 2
    const __m256 second = _mm256_permute2f128_ps(even, odd, 0x31);  // of rows 1 and 3
    const __m256 columns02 = _mm256_unpacklo_ps(first, second);     // column 0 | column 2
    const __m256 columns13 = _mm256_unpackhi_ps(first, second);     // column 1 | column 3
    _mm_storeu_ps(out->m[0], _mm256_castps256_ps128(columns02));
    _mm_storeu_ps(out->m[1], _mm256_castps256_ps128(columns13));
    _mm_storeu_ps(out->m[2], _mm256_extractf128_ps(columns02, 1));
    _mm_storeu_ps(out->m[3], _mm256_extractf128_ps(columns13, 1));
    return out;
}

}  // namespace v3id::cpu::avx
