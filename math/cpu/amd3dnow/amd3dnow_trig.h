// The 3DNow! trigonometric kernels, over any instruction layer. Each reads
// the low lane of its arguments and returns with the MMX state still in use:
// the form that calls it ends that state with femms().
#pragma once

#include <cstdint>

#include "math/cpu/amd3dnow/amd3dnow_isa_emulated.h"
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"

namespace v3id::cpu::amd3dnow {

inline constexpr uint32_t kHalfPiBits = 0x3FC90FDBu;  // 1.57079637

// acos x of the low lane, in both lanes. |x| > 1, infinities and NaN give 0.
template <class Isa>
typename Isa::M64 Acos3DNow(typename Isa::M64 x) {
    using M64 = typename Isa::M64;
    x = SplatLow<Isa>(x);
    const M64 sx = Isa::pand(x, SignMask<Isa>());
    const M64 a = Isa::pand(x, AbsMask<Isa>());
    // Bit patterns of non-negative floats order as signed integers.
    const M64 outOfRange = Isa::pcmpgtd(a, Bits2<Isa>(0x3F800000u));  // a > 1.0 or NaN
    const M64 direct = Isa::pcmpgtd(Bits2<Isa>(0x3F133333u), a);      // a < 0.575
    const M64 half = Bits2<Isa>(0x3F000000u);
    // Half-angle case: s = sqrt((1 - a)/2) as z * rsqrt(z), which is 0 for
    // z = 0 because the estimate of rsqrt(0) is the largest float.
    const M64 z = Isa::pfsub(half, Isa::pfmul(half, a));
    const M64 root = Isa::pfmul(z, ReciprocalSqrtLow<Isa>(z));
    const M64 s = Select<Isa>(direct, a, root);
    const M64 u = Isa::pfmul(s, s);
    const M64 numerator =
        Isa::pfadd(Isa::pfmul(Bits2<Isa>(0xBF004C2Cu), u), Bits2<Isa>(0x3F6A4AA5u));
    const M64 denominator =
        Isa::pfadd(Isa::pfmul(Isa::pfadd(u, Bits2<Isa>(0xC0AF5123u)), u), Bits2<Isa>(0x40AFB829u));
    const M64 ratio = Isa::pfmul(numerator, ReciprocalLow<Isa>(denominator));
    const M64 r = Isa::pfadd(s, Isa::pfmul(Isa::pfmul(s, u), ratio));
    const M64 halfPi = Bits2<Isa>(kHalfPiBits);
    // Direct: pi/2 - R for x >= 0, pi/2 + R for x < 0.
    const M64 directResult = Isa::pfadd(halfPi, Isa::pxor(Isa::pxor(r, SignMask<Isa>()), sx));
    // Half angle: 2R for x >= 0, pi - 2R for x < 0.
    const M64 pi = Isa::pfadd(halfPi, halfPi);
    const M64 base = Isa::pand(Isa::psrad(x, 31), pi);
    const M64 halfResult = Isa::pfadd(base, Isa::pxor(Isa::pfadd(r, r), sx));
    return Isa::pandn(outOfRange, Select<Isa>(direct, directResult, halfResult));
}

// The octant reduction and the two series shared by SinCos3DNow and Sin3DNow:
// returns (cos x, sin x).
template <class Isa>
inline typename Isa::M64 SinCosBody(typename Isa::M64 x) {
    using M64 = typename Isa::M64;
    x = SplatLow<Isa>(x);
    const M64 sx = Isa::pand(x, SignMask<Isa>());
    const M64 a = Isa::pand(x, AbsMask<Isa>());
    const M64 n = Isa::pf2id(Isa::pfmul(a, Bits2<Isa>(0x3FA2F983u)));  // truncation toward zero
    const M64 nf = Isa::pi2fd(n);
    M64 r = Isa::pfadd(Isa::pfadd(a, Isa::pfmul(nf, Bits2<Isa>(0xBF490000u))),
                       Isa::pfmul(nf, Bits2<Isa>(0xB97DAA22u)));
    const M64 one = Bits2<Isa>(0x00000001u);
    const M64 odd = Isa::pcmpeqd(Isa::pand(n, one), one);
    r = Select<Isa>(odd, Isa::pfsub(Bits2<Isa>(0x3F490FDBu), r), r);
    const M64 u = Isa::pfmul(r, r);
    // Lane lo carries the cosine series, lane hi the sine series; the sine
    // has one term less, so its innermost factor is 0.
    const M64 onef = Bits2<Isa>(0x3F800000u);
    M64 p = Isa::pfadd(onef, Isa::pfmul(u, Isa::MakeBits(0xBC924925u, 0u)));  // -1/56, 0
    p = Isa::pfadd(onef, Isa::pfmul(Isa::pfmul(u, Isa::MakeBits(0xBD088889u, 0xBCC30C31u)),
                                    p));  // -1/30, -1/42
    p = Isa::pfadd(onef, Isa::pfmul(Isa::pfmul(u, Isa::MakeBits(0xBDAAAAABu, 0xBD4CCCCDu)),
                                    p));  // -1/12, -1/20
    p = Isa::pfadd(
        onef, Isa::pfmul(Isa::pfmul(u, Isa::MakeBits(0xBF000000u, 0xBE2AAAABu)), p));  // -1/2, -1/6
    M64 cs = Isa::pfmul(p, Isa::punpckldq(onef, r));  // (cos r, sin r)
    // Octants 1, 2, 5 and 6 exchange cosine and sine.
    const M64 exchange = Isa::pcmpeqd(Isa::pand(Isa::pxor(n, Isa::psrld(n, 1)), one), one);
    cs = Select<Isa>(exchange, SwapLanes<Isa>(cs), cs);
    // Cosine negated for bit 1 XOR bit 2 of n; sine for sign(x) XOR bit 2.
    const M64 cosSign = Isa::pslld(Isa::pand(Isa::pxor(n, Isa::psrld(n, 1)), Bits2<Isa>(2u)), 30);
    const M64 sinSign = Isa::pxor(Isa::pslld(Isa::pand(n, Bits2<Isa>(4u)), 29), sx);
    return Isa::pxor(cs, Isa::punpckldq(cosSign, sinSign));
}

// (cos x, sin x) of the low lane.
template <class Isa>
typename Isa::M64 SinCos3DNow(typename Isa::M64 x) {
    return SinCosBody<Isa>(x);
}

// sin x of the low lane, in both lanes.
template <class Isa>
typename Isa::M64 Sin3DNow(typename Isa::M64 x) {
    return SplatHigh<Isa>(SinCosBody<Isa>(x));
}

// atan2(y, x) of the low lanes, in both lanes. x = y = 0 is not defined.
template <class Isa>
typename Isa::M64 Atan2_3DNow(typename Isa::M64 x, typename Isa::M64 y) {
    using M64 = typename Isa::M64;
    x = SplatLow<Isa>(x);
    y = SplatLow<Isa>(y);
    const M64 sy = Isa::pand(y, SignMask<Isa>());
    const M64 ax = Isa::pand(x, AbsMask<Isa>());
    const M64 ay = Isa::pand(y, AbsMask<Isa>());
    const M64 swapped = Isa::pcmpgtd(ay, ax);  // Y > X, as bit patterns
    const M64 smaller = Select<Isa>(swapped, ax, ay);
    const M64 larger = Select<Isa>(swapped, ay, ax);
    const M64 t = Isa::pfmul(smaller, ReciprocalLow<Isa>(larger));
    const M64 u = Isa::pfmul(t, t);
    const M64 p = Isa::pfadd(
        Isa::pfmul(Isa::pfadd(Isa::pfmul(Bits2<Isa>(0xBF52C7EAu), u), Bits2<Isa>(0xC0B59883u)), u),
        Bits2<Isa>(0xC0D21907u));
    const M64 q =
        Isa::pfadd(Isa::pfmul(Isa::pfadd(Isa::pfmul(Isa::pfadd(u, Bits2<Isa>(0x41355DC0u)), u),
                                         Bits2<Isa>(0x41E6BD60u)),
                              u),
                   Bits2<Isa>(0x419D92C8u));
    const M64 angle =
        Isa::pfadd(t, Isa::pfmul(Isa::pfmul(t, u), Isa::pfmul(p, ReciprocalLow<Isa>(q))));
    // Not swapped: A (x >= 0) or pi - A (x < 0); swapped: pi/2 - A (x >= 0)
    // or pi/2 + A (x < 0). The term is negated when swapped XOR sign(x).
    const M64 halfPi = Bits2<Isa>(kHalfPiBits);
    const M64 pi = Isa::pfadd(halfPi, halfPi);
    const M64 negativeX = Isa::psrad(x, 31);
    const M64 base = Select<Isa>(swapped, halfPi, Isa::pand(negativeX, pi));
    const M64 flip = Isa::pand(Isa::pxor(swapped, negativeX), SignMask<Isa>());
    return Isa::por(Isa::pfadd(base, Isa::pxor(angle, flip)), sy);
}

// The kernels over the emulated layer, under their names.
namespace emulated {
inline constexpr auto& Acos3DNow = amd3dnow::Acos3DNow<EmulatedIsa>;
inline constexpr auto& SinCos3DNow = amd3dnow::SinCos3DNow<EmulatedIsa>;
inline constexpr auto& Sin3DNow = amd3dnow::Sin3DNow<EmulatedIsa>;
inline constexpr auto& Atan2_3DNow = amd3dnow::Atan2_3DNow<EmulatedIsa>;
}  // namespace emulated

}  // namespace v3id::cpu::amd3dnow
