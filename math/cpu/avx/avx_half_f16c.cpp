// F16C forms of the half-float conversions (see avx_family.h). Built with
// -mavx -mf16c and nothing else: no fused multiply-add, no other extension.
//
// Both work in blocks of eight, converted by the processor and kept when a
// cheap test says the processor's IEEE half agrees with the library's format
// on every lane; otherwise the block is converted again exactly, out of line.
// One test covers two blocks (the test costs about as much as the
// conversion), a last single block is tested alone, and the tail of fewer
// than eight goes to the portable form.
#include "math/cpu/avx/avx_family.h"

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

// VCVTPS2PH, rounding to nearest even (named in the instruction, so that
// MXCSR's rounding mode does not matter), gives the library's bits except in
// two places, and in both the code it gives tells:
//  - From 65520 up, and for NaN, IEEE gives infinity or NaN: exponent code
//    31. The library has ordinary numbers there and saturates at 131008.
//  - Below 2^-14 the library shifts the mantissa onto the 2^-37 grid and drops
//    what falls off before it rounds; IEEE rounds the whole value. The two
//    differ only for a value just above a tie between two denormal codes
//    whose lower one is even: the library rounds down to it, IEEE up to the
//    odd one. So an odd denormal code may be wrong; any other code is right.
// A block holding either code comes here. Truncating each value to a
// multiple of 2^-37 first (scaled by 2^37, rounded toward zero, scaled back:
// all exact) makes IEEE rounding the library's below 2^-14 and changes
// nothing above; a block reaching the top of the range takes the portable
// rule.
[[gnu::cold, gnu::noinline]] void NarrowBlockExactly(Half* out, const float* in) {
    const __m256 x = _mm256_loadu_ps(in);
    const __m256 magnitude = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    // "Not below 65520" is also true for NaN.
    if (_mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(65520.0f), _CMP_NLT_UQ)) != 0) {
        portable::Float32To16Array(out, in, kBlock);
        return;
    }
    const __m256 scaled = _mm256_mul_ps(x, _mm256_set1_ps(0x1p37f));
    const __m256 onGrid = _mm256_mul_ps(
        _mm256_round_ps(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _mm256_set1_ps(0x1p-37f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm256_cvtps_ph(onGrid, _MM_FROUND_TO_NEAREST_INT));
}

// The converted codes of two blocks, told by exponent code and lowest
// mantissa bit without the sign (t): exponent code 31 is t above 0x7BFF, an
// odd denormal is t = 1, which alone among the values of t narrows to the
// byte 1 (the others give 0 or saturate to 255).
bool EitherBlockSuspect(__m128i h0, __m128i h1) {
    const __m128i telling = _mm_set1_epi16(0x7C01);
    const __m128i t0 = _mm_and_si128(h0, telling);
    const __m128i t1 = _mm_and_si128(h1, telling);
    const __m128i top = _mm_cmpgt_epi16(_mm_max_epi16(t0, t1), _mm_set1_epi16(0x7BFF));
    const __m128i odd = _mm_cmpeq_epi8(_mm_packus_epi16(t0, t1), _mm_set1_epi8(1));
    return _mm_movemask_epi8(_mm_or_si128(top, odd)) != 0;
}

// VCVTPH2PS decodes every pattern exactly except exponent code 31, infinity
// or NaN to IEEE and an ordinary number to the library.
[[gnu::cold, gnu::noinline]] void WidenBlockExactly(float* out, const Half* in) {
    portable::Float16To32Array(out, in, kBlock);
}

// Exponent code 31 in either of two blocks of halves: the larger exponent
// field of each lane pair is all ones.
bool EitherBlockHasTopCode(__m128i h0, __m128i h1) {
    const __m128i exponent = _mm_set1_epi16(0x7C00);
    const __m128i larger = _mm_max_epi16(_mm_and_si128(h0, exponent), _mm_and_si128(h1, exponent));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(larger, exponent)) != 0;
}

}  // namespace

// Two blocks at a time, read before either is written: in place (where the
// 32 output bytes lie on the first of the 64 input bytes) the results are
// the element-by-element order's. Other overlaps go to the portable form,
// which defines that order.
Half* Float32To16Array(Half* out, const float* in, uint32_t n) {
    if (out != static_cast<const void*>(in) &&
        !Disjoint(out, std::size_t{n} * sizeof(Half), in, std::size_t{n} * sizeof(float)))
        return portable::Float32To16Array(out, in, n);

    const float* source = in;
    Half* target = out;
    for (uint32_t pairs = n / (2 * kBlock); pairs != 0; --pairs) {
        const __m128i h0 = _mm256_cvtps_ph(_mm256_loadu_ps(source), _MM_FROUND_TO_NEAREST_INT);
        const __m128i h1 =
            _mm256_cvtps_ph(_mm256_loadu_ps(source + kBlock), _MM_FROUND_TO_NEAREST_INT);
        if (EitherBlockSuspect(h0, h1)) {
            NarrowBlockExactly(target, source);
            NarrowBlockExactly(target + kBlock, source + kBlock);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target), h0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + kBlock), h1);
        }
        source += 2 * kBlock;
        target += 2 * kBlock;
    }
    if (n % (2 * kBlock) >= kBlock) {
        const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(source), _MM_FROUND_TO_NEAREST_INT);
        if (EitherBlockSuspect(h, h))
            NarrowBlockExactly(target, source);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target), h);
        source += kBlock;
        target += kBlock;
    }
    if (n % kBlock != 0) portable::Float32To16Array(target, source, n % kBlock);
    return out;
}

float* Float16To32Array(float* out, const Half* in, uint32_t n) {
    if (!Disjoint(out, std::size_t{n} * sizeof(float), in, std::size_t{n} * sizeof(Half)))
        return portable::Float16To32Array(out, in, n);

    const Half* source = in;
    float* target = out;
    for (uint32_t pairs = n / (2 * kBlock); pairs != 0; --pairs) {
        const __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + kBlock));
        if (EitherBlockHasTopCode(h0, h1)) {
            WidenBlockExactly(target, source);
            WidenBlockExactly(target + kBlock, source + kBlock);
        } else {
            _mm256_storeu_ps(target, _mm256_cvtph_ps(h0));
            _mm256_storeu_ps(target + kBlock, _mm256_cvtph_ps(h1));
        }
        source += 2 * kBlock;
        target += 2 * kBlock;
    }
    if (n % (2 * kBlock) >= kBlock) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        if (EitherBlockHasTopCode(h, h))
            WidenBlockExactly(target, source);
        else
            _mm256_storeu_ps(target, _mm256_cvtph_ps(h));
        source += kBlock;
        target += kBlock;
    }
    if (n % kBlock != 0) portable::Float16To32Array(target, source, n % kBlock);
    return out;
}

}  // namespace v3id::cpu::avx
