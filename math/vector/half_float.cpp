// Conversion between single-precision floats and the library's 16-bit
// format: 1 sign bit, 5 exponent bits (bias 15), 10 mantissa bits, where
// every exponent code 1 to 31 is an ordinary number -- no infinity, no NaN --
// so the largest magnitude is 131008.
//
// Integer operations on the bit patterns only. Elements are converted in
// ascending order, each result written before the next input is read; the
// narrowing conversion may therefore run in place (each 2-byte result lands
// on bytes already read), the widening one may not.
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

Half* Float32To16Array(Half* out, const float* in, uint32_t n) {
    // Bytes, not typed accesses: in place, the two arrays share storage.
    auto* target = reinterpret_cast<unsigned char*>(out);
    const auto* source = reinterpret_cast<const unsigned char*>(in);
    for (uint32_t i = 0; i < n; ++i) {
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
