// F16C forms of the half-float conversions (see half_f16c.h). Built with
// -mavx -mf16c and nothing else: no fused multiply-add, no other extension.
#include "math/cpu/avx/half_f16c.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "math/runtime/dispatch.h"

namespace v3id::cpu::avx {
namespace {

constexpr uint32_t kBlock = 8;

bool Disjoint(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
    const auto aStart = reinterpret_cast<std::uintptr_t>(a);
    const auto bStart = reinterpret_cast<std::uintptr_t>(b);
    return aStart + aBytes <= bStart || bStart + bBytes <= aStart;
}

// The exact rule for one block, out of the loop's way: a call clobbers every
// YMM register, and the loop should not have to plan around it.
[[gnu::cold, gnu::noinline]] void NarrowBlockExactly(Half* out, const float* in) {
    portable::Float32To16Array(out, in, kBlock);
}
[[gnu::cold, gnu::noinline]] void WidenBlockExactly(float* out, const Half* in) {
    portable::Float16To32Array(out, in, kBlock);
}

}  // namespace

// Where the two formats agree, VCVTPS2PH (rounding to nearest even, named in
// the instruction so that MXCSR's rounding mode does not matter) gives the
// library's bits, with two exceptions:
//  - From 65520 up the library keeps ordinary numbers (exponent code 31) and
//    saturates at 131008, where IEEE gives infinity; NaN saturates too. A
//    block holding such a magnitude goes to the portable rule.
//  - Below 2^-14 the library shifts the mantissa onto the 2^-37 grid and drops
//    what falls off before it rounds, where IEEE rounds the whole value. So
//    each value is first truncated to a multiple of 2^-37 (scaled by 2^37,
//    rounded toward zero, scaled back: all exact). From 2^-14 up every float
//    already is such a multiple and passes unchanged.
// In place a block reads its 32 input bytes before it writes 16 bytes that lie
// on input already read, so blocks keep the element-by-element order's
// results; other overlaps go to the portable form, which defines that order.
Half* Float32To16Array(Half* out, const float* in, uint32_t n) {
    if (out != static_cast<const void*>(in) &&
        !Disjoint(out, std::size_t{n} * sizeof(Half), in, std::size_t{n} * sizeof(float)))
        return portable::Float32To16Array(out, in, n);

    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 firstTopCode = _mm256_set1_ps(65520.0f);
    const __m256 toGrid = _mm256_set1_ps(0x1p37f);
    const __m256 fromGrid = _mm256_set1_ps(0x1p-37f);
    const uint32_t i = n - n % kBlock;
    const float* source = in;
    Half* target = out;
#pragma GCC unroll 2
    for (const float* const end = in + i; source != end; source += kBlock, target += kBlock) {
        const __m256 x = _mm256_loadu_ps(source);
        // "Not below 65520" is also true for NaN.
        const __m256 top = _mm256_cmp_ps(_mm256_and_ps(x, magnitude), firstTopCode, _CMP_NLT_UQ);
        if (_mm256_movemask_ps(top) != 0) {
            NarrowBlockExactly(target, source);
            continue;
        }
        const __m256 onGrid = _mm256_mul_ps(
            _mm256_round_ps(_mm256_mul_ps(x, toGrid), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
            fromGrid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                         _mm256_cvtps_ph(onGrid, _MM_FROUND_TO_NEAREST_INT));
    }
    if (i < n) portable::Float32To16Array(out + i, in + i, n - i);
    return out;
}

// VCVTPH2PS decodes every pattern exactly except exponent code 31, which is
// infinity or NaN to IEEE and an ordinary number here: a block holding one
// goes to the portable rule.
float* Float16To32Array(float* out, const Half* in, uint32_t n) {
    if (!Disjoint(out, std::size_t{n} * sizeof(float), in, std::size_t{n} * sizeof(Half)))
        return portable::Float16To32Array(out, in, n);

    const __m128i exponent = _mm_set1_epi16(0x7C00);
    const uint32_t i = n - n % kBlock;
    const Half* source = in;
    float* target = out;
#pragma GCC unroll 2
    for (const Half* const end = in + i; source != end; source += kBlock, target += kBlock) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i top = _mm_cmpeq_epi16(_mm_and_si128(h, exponent), exponent);
        if (_mm_movemask_epi8(top) != 0) {
            WidenBlockExactly(target, source);
            continue;
        }
        _mm256_storeu_ps(target, _mm256_cvtph_ps(h));
    }
    if (i < n) portable::Float16To32Array(out + i, in + i, n - i);
    return out;
}

}  // namespace v3id::cpu::avx
