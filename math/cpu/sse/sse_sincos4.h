// Sine and cosine of four angles at once, for the SSE-class forms.
//
// Each lane: the angle's magnitude is reduced by the nearest multiple k of
// pi/2 (pi/2 in four parts, so r in [-pi/4, pi/4] keeps nearly full
// precision), short polynomials give sin r and cos r, and k's two low bits
// pick and sign the results; the sign of the angle flips only the sine.
// Absolute error about 6e-8 for |x| up to a few thousand; angles above about
// 1.3e7 in magnitude are outside the kernel's range.
//
// All three pointers must be 16-byte aligned; lane i of each output belongs
// to angle i. SinCos4Sse2 (math/cpu/sse2/sse2_sincos4.h) gives bit for bit
// the same results.
#pragma once

#include <bit>
#include <cstdint>

namespace v3id::cpu::sse {

void SinCos4Sse(const float* angles, float* sinOut, float* cosOut);

inline constexpr uint32_t kTwoOverPi = 0x3F22F983;  // 0.636619747
inline constexpr uint32_t kShifter = 0x4B000000;    // 2^23: adding it rounds to an integer
inline constexpr uint32_t kPiOver2Parts[4] = {0x3FC90000, 0x39FDA000, 0x33A22000, 0x2C34611A};
inline constexpr uint32_t kSin[3] = {0xB94CA1F0, 0x3C08839D, 0xBE2AAAA3};
inline constexpr uint32_t kCos[4] = {0x37CCF5CE, 0xBAB6061A, 0x3D2AAAA5, 0xBF000000};

// The constants spread over four lanes, each a 16-byte row the kernel loads
// whole. Each family reads its own copy, defined in a file of its own: a
// kernel that saw the values would have the compiler build every row from
// one float and a shuffle, which costs more than the load.
struct alignas(16) Row {
    float lane[4];
};
struct Constants {
    Row twoOverPi, shifter, piOver2Parts[4], sin[3], cos[4], one, signBit;
};
constexpr Row Spread(uint32_t bits) {
    const float f = std::bit_cast<float>(bits);
    return {{f, f, f, f}};
}
constexpr Constants MakeConstants() {
    Constants k{};
    k.twoOverPi = Spread(kTwoOverPi);
    k.shifter = Spread(kShifter);
    for (int i = 0; i < 4; ++i) k.piOver2Parts[i] = Spread(kPiOver2Parts[i]);
    for (int i = 0; i < 3; ++i) k.sin[i] = Spread(kSin[i]);
    for (int i = 0; i < 4; ++i) k.cos[i] = Spread(kCos[i]);
    k.one = Spread(0x3F800000);
    k.signBit = Spread(0x80000000);
    return k;
}
// The SSE family's copy (sse_sincos4_constants.cpp).
extern const Constants kSinCos4Constants;

}  // namespace v3id::cpu::sse
