// The 3DNow! fast kernels and the small helpers the family shares.
//
// Included inside the family's namespace by amd3dnow_emulated.cpp and
// amd3dnow_hardware.cpp after a using-directive for the instruction layer
// (M64, pfadd, ...), so the same code builds over the emulation and over the
// real instructions. The kernels return with the MMX state still in use; the
// form that calls them ends it with femms().

// --- Helpers -------------------------------------------------------------------

inline M64 SignMask() { return MakeBits(0x80000000u, 0x80000000u); }
inline M64 AbsMask() { return MakeBits(0x7FFFFFFFu, 0x7FFFFFFFu); }
inline M64 LowOnlyMask() { return MakeBits(0xFFFFFFFFu, 0u); }
inline M64 Bits2(uint32_t bits) { return MakeBits(bits, bits); }

// Lane selection by a mask: mask ? a : b, lane by lane.
inline M64 Select(M64 mask, M64 a, M64 b) { return por(pand(mask, a), pandn(mask, b)); }
inline M64 SplatLow(M64 v) { return punpckldq(v, v); }
inline M64 SplatHigh(M64 v) { return punpckhdq(v, v); }
// The lanes exchanged, with base 3DNow! instructions only.
inline M64 SwapLanes(M64 v) { return punpckldq(SplatHigh(v), v); }
// (a.lo + a.hi) in both lanes.
inline M64 HorizontalSum(M64 a) { return pfacc(a, a); }

// Full-precision reciprocal of the low lane, in both lanes: PFRCP, PFRCPIT1,
// PFRCPIT2.
inline M64 ReciprocalLow(M64 b) {
    const M64 bb = SplatLow(b);
    const M64 x0 = pfrcp(bb);
    return pfrcpit2(pfrcpit1(bb, x0), x0);
}
// Full-precision reciprocal of both lanes.
inline M64 Reciprocal2(M64 b) {
    const M64 x0 = punpckldq(pfrcp(b), pfrcp(SplatHigh(b)));
    return pfrcpit2(pfrcpit1(b, x0), x0);
}
// Full-precision reciprocal square root of the low lane, in both lanes:
// PFRSQRT, PFMUL, PFRSQIT1, PFRCPIT2.
inline M64 ReciprocalSqrtLow(M64 a) {
    const M64 aa = SplatLow(a);
    const M64 x0 = pfrsqrt(aa);
    return pfrcpit2(pfrsqit1(pfmul(x0, x0), aa), x0);
}
// Full-precision reciprocal square root of both lanes.
inline M64 ReciprocalSqrt2(M64 a) {
    const M64 x0 = punpckldq(pfrsqrt(a), pfrsqrt(SplatHigh(a)));
    return pfrcpit2(pfrsqit1(pfmul(x0, x0), a), x0);
}

// All-ones in both lanes when the low lane, a squared length, is greater than
// the smallest normal float; otherwise (zero, tiny or NaN) all zeros. The
// family masks degenerate vectors to zero with it.
inline M64 NonDegenerateMask(M64 lengthSquared) {
    return pfcmpgt(SplatLow(lengthSquared), Bits2(0x00800000u));
}

// --- Kernels -------------------------------------------------------------------

inline constexpr uint32_t kHalfPiBits = 0x3FC90FDBu;  // 1.57079637

// acos x of the low lane, in both lanes. |x| > 1, infinities and NaN give 0.
M64 Acos3DNow(M64 x) {
    x = SplatLow(x);
    const M64 sx = pand(x, SignMask());
    const M64 a = pand(x, AbsMask());
    // Bit patterns of non-negative floats order as signed integers.
    const M64 outOfRange = pcmpgtd(a, Bits2(0x3F800000u));  // a > 1.0 or NaN
    const M64 direct = pcmpgtd(Bits2(0x3F133333u), a);      // a < 0.575
    const M64 half = Bits2(0x3F000000u);
    // Half-angle case: s = sqrt((1 - a)/2) as z * rsqrt(z), which is 0 for
    // z = 0 because the estimate of rsqrt(0) is the largest float.
    const M64 z = pfsub(half, pfmul(half, a));
    const M64 root = pfmul(z, ReciprocalSqrtLow(z));
    const M64 s = Select(direct, a, root);
    const M64 u = pfmul(s, s);
    const M64 numerator = pfadd(pfmul(Bits2(0xBF004C2Cu), u), Bits2(0x3F6A4AA5u));
    const M64 denominator = pfadd(pfmul(pfadd(u, Bits2(0xC0AF5123u)), u), Bits2(0x40AFB829u));
    const M64 ratio = pfmul(numerator, ReciprocalLow(denominator));
    const M64 r = pfadd(s, pfmul(pfmul(s, u), ratio));
    const M64 halfPi = Bits2(kHalfPiBits);
    // Direct: pi/2 - R for x >= 0, pi/2 + R for x < 0.
    const M64 directResult = pfadd(halfPi, pxor(pxor(r, SignMask()), sx));
    // Half angle: 2R for x >= 0, pi - 2R for x < 0.
    const M64 pi = pfadd(halfPi, halfPi);
    const M64 base = pand(psrad(x, 31), pi);
    const M64 halfResult = pfadd(base, pxor(pfadd(r, r), sx));
    return pandn(outOfRange, Select(direct, directResult, halfResult));
}

namespace detail3dnow {

// The octant reduction and the two series shared by SinCos3DNow and Sin3DNow:
// returns (cos x, sin x).
inline M64 SinCosBody(M64 x) {
    x = SplatLow(x);
    const M64 sx = pand(x, SignMask());
    const M64 a = pand(x, AbsMask());
    const M64 n = pf2id(pfmul(a, Bits2(0x3FA2F983u)));  // truncation toward zero
    const M64 nf = pi2fd(n);
    M64 r = pfadd(pfadd(a, pfmul(nf, Bits2(0xBF490000u))), pfmul(nf, Bits2(0xB97DAA22u)));
    const M64 one = Bits2(0x00000001u);
    const M64 odd = pcmpeqd(pand(n, one), one);
    r = Select(odd, pfsub(Bits2(0x3F490FDBu), r), r);
    const M64 u = pfmul(r, r);
    // Lane lo carries the cosine series, lane hi the sine series; the sine
    // has one term less, so its innermost factor is 0.
    const M64 onef = Bits2(0x3F800000u);
    M64 p = pfadd(onef, pfmul(u, MakeBits(0xBC924925u, 0u)));                 // -1/56, 0
    p = pfadd(onef, pfmul(pfmul(u, MakeBits(0xBD088889u, 0xBCC30C31u)), p));  // -1/30, -1/42
    p = pfadd(onef, pfmul(pfmul(u, MakeBits(0xBDAAAAABu, 0xBD4CCCCDu)), p));  // -1/12, -1/20
    p = pfadd(onef, pfmul(pfmul(u, MakeBits(0xBF000000u, 0xBE2AAAABu)), p));  // -1/2, -1/6
    M64 cs = pfmul(p, punpckldq(onef, r));                                    // (cos r, sin r)
    // Octants 1, 2, 5 and 6 exchange cosine and sine.
    const M64 exchange = pcmpeqd(pand(pxor(n, psrld(n, 1)), one), one);
    cs = Select(exchange, SwapLanes(cs), cs);
    // Cosine negated for bit 1 XOR bit 2 of n; sine for sign(x) XOR bit 2.
    const M64 cosSign = pslld(pand(pxor(n, psrld(n, 1)), Bits2(2u)), 30);
    const M64 sinSign = pxor(pslld(pand(n, Bits2(4u)), 29), sx);
    return pxor(cs, punpckldq(cosSign, sinSign));
}

}  // namespace detail3dnow

// (cos x, sin x) of the low lane.
M64 SinCos3DNow(M64 x) { return detail3dnow::SinCosBody(x); }

// sin x of the low lane, in both lanes.
M64 Sin3DNow(M64 x) { return SplatHigh(detail3dnow::SinCosBody(x)); }

// atan2(y, x) of the low lanes, in both lanes. x = y = 0 is not defined.
M64 Atan2_3DNow(M64 x, M64 y) {
    x = SplatLow(x);
    y = SplatLow(y);
    const M64 sy = pand(y, SignMask());
    const M64 ax = pand(x, AbsMask());
    const M64 ay = pand(y, AbsMask());
    const M64 swapped = pcmpgtd(ay, ax);  // Y > X, as bit patterns
    const M64 smaller = Select(swapped, ax, ay);
    const M64 larger = Select(swapped, ay, ax);
    const M64 t = pfmul(smaller, ReciprocalLow(larger));
    const M64 u = pfmul(t, t);
    const M64 p = pfadd(pfmul(pfadd(pfmul(Bits2(0xBF52C7EAu), u), Bits2(0xC0B59883u)), u),
                        Bits2(0xC0D21907u));
    const M64 q = pfadd(pfmul(pfadd(pfmul(pfadd(u, Bits2(0x41355DC0u)), u), Bits2(0x41E6BD60u)), u),
                        Bits2(0x419D92C8u));
    const M64 angle = pfadd(t, pfmul(pfmul(t, u), pfmul(p, ReciprocalLow(q))));
    // Not swapped: A (x >= 0) or pi - A (x < 0); swapped: pi/2 - A (x >= 0)
    // or pi/2 + A (x < 0). The term is negated when swapped XOR sign(x).
    const M64 halfPi = Bits2(kHalfPiBits);
    const M64 pi = pfadd(halfPi, halfPi);
    const M64 negativeX = psrad(x, 31);
    const M64 base = Select(swapped, halfPi, pand(negativeX, pi));
    const M64 flip = pand(pxor(swapped, negativeX), SignMask());
    return por(pfadd(base, pxor(angle, flip)), sy);
}
