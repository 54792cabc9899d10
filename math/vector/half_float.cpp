// Conversion between single-precision floats and the library's 16-bit
// format: 1 sign bit, 5 exponent bits (bias 15), 10 mantissa bits, where
// every exponent code 1 to 31 is an ordinary number -- no infinity, no NaN --
// so the largest magnitude is 131008.
//
// Integer operations on the bit patterns only. Elements are converted in
// ascending order, each result written before the next input is read; the
// narrowing conversion may therefore run in place (each 2-byte result lands
// on bytes already read), the widening one may not.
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

}  // namespace

// Blocks of eight elements whose magnitudes are all zero or at least 2^-14
// (normal results or saturation, the common case) are converted without branches, in
// a fixed-length loop the compiler turns into vector code; a block with a
// denormal result, and the last n mod 8 elements, go one by one. The results
// are the same bits either way.
//
// A block reads its 32 input bytes before it writes its 16 output bytes, so
// in place (out == in) every write still lands on input already read. Arrays
// that overlap otherwise keep the strict one-element-at-a-time order.
Half* Float32To16Array(Half* out, const float* in, uint32_t n) {
    // Bytes, not typed accesses: in place, the two arrays share storage.
    auto* target = reinterpret_cast<unsigned char*>(out);
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    const auto outStart = reinterpret_cast<std::uintptr_t>(out);
    const auto inStart = reinterpret_cast<std::uintptr_t>(in);
    const bool blocks = outStart == inStart || outStart + std::size_t{n} * 2 <= inStart ||
                        inStart + std::size_t{n} * 4 <= outStart;
    uint32_t i = 0;
    if (blocks) {
        constexpr uint32_t kBlock = 16;
        for (; n - i >= kBlock; i += kBlock) {
            uint32_t bits[kBlock], wide[kBlock];
            uint16_t halves[kBlock];
            std::memcpy(bits, source + std::size_t{i} * 4, sizeof bits);
            uint32_t small = 0;
            for (uint32_t k = 0; k < kBlock; ++k) {
                const uint32_t sign = (bits[k] >> 16) & 0x8000u;
                const uint32_t a = bits[k] & 0x7FFFFFFFu;
                // Top bit set: a non-zero magnitude below 2^-14.
                const uint32_t zero = a == 0 ? 0xFFFFFFFFu : 0u;
                small |= (a - 0x38800000u) & ~zero;
                // All ones when a > 0x47FFEFFF (a < 2^31, so the difference
                // is a plain signed number).
                const uint32_t over = static_cast<uint32_t>(
                    static_cast<int32_t>(0x47FFEFFFu - a) >> 31);
                const uint32_t normal = (a - 0x37FFF001u + ((a >> 13) & 1u)) >> 13;
                wide[k] = sign | (normal & ~(over | zero)) | (0x7FFFu & over);
            }
            // Narrowed in a loop of its own: once, not once per term.
            for (uint32_t k = 0; k < kBlock; ++k) halves[k] = static_cast<uint16_t>(wide[k]);
            if (small & 0x80000000u) {
                for (uint32_t k = 0; k < kBlock; ++k)
                    halves[k] = static_cast<uint16_t>(ToHalfBits(bits[k]));
            }
            std::memcpy(target + std::size_t{i} * 2, halves, sizeof halves);
        }
    }
    for (; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, source + std::size_t{i} * sizeof b, sizeof b);
        const Half h = static_cast<Half>(ToHalfBits(b));
        std::memcpy(target + std::size_t{i} * sizeof h, &h, sizeof h);
    }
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
