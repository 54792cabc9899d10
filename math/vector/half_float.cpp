// Conversion between single-precision floats and the library's 16-bit
// format: 1 sign bit, 5 exponent bits (bias 15), 10 mantissa bits, where
// every exponent code 1 to 31 is an ordinary number -- no infinity, no NaN --
// so the largest magnitude is 131008.
//
// Integer operations on the bit patterns only. Elements are converted in
// ascending order, each result written before the next input is read; the
// narrowing conversion may therefore run in place (each 2-byte result lands
// on bytes already read), the widening one may not.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/runtime/dispatch.h"

namespace v3id::portable {
namespace {

uint32_t ToHalfBits(uint32_t b) {
    const uint32_t sign = (b >> 16) & 0x8000u;
    const uint32_t a = b & 0x7FFFFFFFu;
    // 131039.9921875 is the last magnitude that rounds to 131008; above it,
    // infinities and NaN included, saturate.
    if (a > 0x47FFEFFFu) return sign | 0x7FFFu;
    if (a >= 0x38800000u) {
        // Rebias the exponent from 127 to 15 (subtract 112 << 23) and round
        // the mantissa to 10 bits, to nearest with ties to even: adding
        // 0xFFF plus bit 13 before the shift. A carry out of the mantissa
        // moves into the exponent, which is the right answer.
        return sign | ((a - 0x37FFF001u + ((a >> 13) & 1u)) >> 13);
    }
    // Below 2^-14 the result is a denormal: align the mantissa (with its
    // leading 1) to the 2^-24 grid plus 13 rounding bits. What is shifted out
    // beyond those 13 bits is dropped, not kept for rounding.
    const uint32_t shift = 113u - (a >> 23);
    uint32_t m = (a & 0x7FFFFFu) | 0x800000u;
    m = shift >= 32u ? 0u : m >> shift;
    return sign | ((m + 0xFFFu + ((m >> 13) & 1u)) >> 13);
}

uint32_t ToFloatBits(uint32_t h) {
    const uint32_t sign = (h & 0x8000u) << 16;
    if ((h & 0x7C00u) != 0) {
        // Exponent code 31 is an ordinary number too: exponent 143.
        return sign | ((h & 0x3FFu) << 13) | ((((h >> 10) & 0x1Fu) + 112u) << 23);
    }
    uint32_t m = h & 0x3FFu;
    if (m == 0) return sign;
    // Denormal: normalise, at most ten steps.
    uint32_t exponent = 127u - 14u;
    while ((m & 0x400u) == 0) {
        m <<= 1;
        --exponent;
    }
    return sign | ((m & 0x3FFu) << 13) | (exponent << 23);
}

// ---- Narrowing in blocks ------------------------------------------------------
// Arrays are converted sixteen elements at a time by a branch-free form of the
// rule that the compiler turns into vector code at the baseline instruction
// set; a block holding a value whose result is a denormal goes through
// ToHalfBits instead, and so does the tail. The results are the same bits
// either way (the test suite checks every float).

constexpr uint32_t kBlock = 16;

// The half's magnitude bits for the float bits b, without branches: the
// normal-range rule with an arithmetic shift, so that anything below 2^-14
// comes out negative (and is cleared) and anything from 131040 on comes out
// above 0x7FFF (and saturates). That is exact for zero, for magnitudes below
// 2^-47 (their result is 0) and for everything from 2^-14 up, NaN and
// infinities included. In between the result is a denormal: `exact` collects
// all ones for such an input. Comparisons are signed, which the vector unit
// has (a is below 2^31).
inline uint32_t FastMagnitude(uint32_t b, uint32_t& exact) {
    const uint32_t a = b & 0x7FFFFFFFu;
    constexpr uint32_t kDenormalFrom = 0x28000000u;  // 2^-47
    constexpr uint32_t kDenormalTo = 0x38800000u;    // 2^-14
    const auto biased = static_cast<int32_t>(a + (0x80000000u - kDenormalFrom));
    exact |= biased < static_cast<int32_t>(0x80000000u + (kDenormalTo - kDenormalFrom)) ? ~0u : 0u;
    const int32_t v = static_cast<int32_t>(a - 0x37FFF001u + ((a >> 13) & 1u)) >> 13;
    const uint32_t over = v > 0x7FFF ? ~0u : 0u;
    const uint32_t under = static_cast<uint32_t>(v >> 31);
    return (static_cast<uint32_t>(v) | over) & ~under & 0x7FFFu;
}

// One block from source to target, which must not overlap. The halves are
// paired into 32-bit words in memory order, the upper one taking its sign
// straight from bit 31: the compiler narrows that with a shift, where
// narrowing 32-bit lanes one by one costs a chain of shuffles. Returns false,
// with target holding wrong values, when an input needs ToHalfBits. Inlined
// into both of its loops, so the constants stay in registers.
[[gnu::always_inline]] inline bool FastBlock(const unsigned char* __restrict source,
                                             unsigned char* __restrict target) {
    uint32_t exact = 0;
    const auto pair = [&exact](uint32_t lower, uint32_t upper) {
        return FastMagnitude(lower, exact) | ((lower >> 16) & 0x8000u) |
               (FastMagnitude(upper, exact) << 16) | (upper & 0x80000000u);
    };
    for (uint32_t k = 0; k < kBlock / 2; ++k) {
        uint32_t first, second;
        std::memcpy(&first, source + 8 * k, 4);
        std::memcpy(&second, source + 8 * k + 4, 4);
        const uint32_t word =
            std::endian::native == std::endian::little ? pair(first, second) : pair(second, first);
        std::memcpy(target + 4 * k, &word, 4);
    }
    return exact == 0;
}

// Element by element in ascending order, each result written before the
// next input is read: the order that defines the result whatever the overlap.
void ExactElements(const unsigned char* source, unsigned char* target, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t b;
        std::memcpy(&b, source + std::size_t{i} * sizeof b, sizeof b);
        const Half h = static_cast<Half>(ToHalfBits(b));
        std::memcpy(target + std::size_t{i} * sizeof h, &h, sizeof h);
    }
}

}  // namespace

// Bytes, not typed accesses: in place, the two arrays share storage.
Half* Float32To16Array(Half* out, const float* in, uint32_t n) {
    auto* target = reinterpret_cast<unsigned char*>(out);
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    const auto outStart = reinterpret_cast<std::uintptr_t>(out);
    const auto inStart = reinterpret_cast<std::uintptr_t>(in);
    uint32_t i = 0;
    if (outStart + std::size_t{n} * 2 <= inStart || inStart + std::size_t{n} * 4 <= outStart) {
        // Separate arrays: a block that needs the exact path is simply
        // converted again from its untouched input.
        for (; n - i >= kBlock; i += kBlock) {
            const unsigned char* from = source + std::size_t{i} * 4;
            unsigned char* to = target + std::size_t{i} * 2;
            if (!FastBlock(from, to)) ExactElements(from, to, kBlock);
        }
    } else if (outStart == inStart) {
        // In place: a block reads its 64 input bytes before it writes its 32
        // output bytes, which lie on input already read.
        for (; n - i >= kBlock; i += kBlock) {
            unsigned char bits[kBlock * 4], halves[kBlock * 2];
            std::memcpy(bits, source + std::size_t{i} * 4, sizeof bits);
            if (!FastBlock(bits, halves)) ExactElements(bits, halves, kBlock);
            std::memcpy(target + std::size_t{i} * 2, halves, sizeof halves);
        }
    }
    // The tail, and arrays that overlap otherwise, strictly one by one.
    ExactElements(source + std::size_t{i} * 4, target + std::size_t{i} * 2, n - i);
    return out;
}

float* Float16To32Array(float* out, const Half* in, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = ToFloatBits(in[i]);
        std::memcpy(&out[i], &b, sizeof b);
    }
    return out;
}

}  // namespace v3id::portable
