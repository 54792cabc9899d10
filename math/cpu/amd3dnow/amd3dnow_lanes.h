// Lane helpers the 3DNow! family's code shares, over any instruction layer
// (see amd3dnow_isa.h): masks, splats, sign flips and the full-precision
// reciprocals.
#pragma once

#include <cstdint>

namespace v3id::cpu::amd3dnow {

template <class Isa>
inline typename Isa::M64 SignMask() {
    return Isa::MakeBits(0x80000000u, 0x80000000u);
}
template <class Isa>
inline typename Isa::M64 AbsMask() {
    return Isa::MakeBits(0x7FFFFFFFu, 0x7FFFFFFFu);
}
template <class Isa>
inline typename Isa::M64 LowOnlyMask() {
    return Isa::MakeBits(0xFFFFFFFFu, 0u);
}
template <class Isa>
inline typename Isa::M64 Bits2(uint32_t bits) {
    return Isa::MakeBits(bits, bits);
}

// Lane selection by a mask: mask ? a : b, lane by lane.
template <class Isa>
inline typename Isa::M64 Select(typename Isa::M64 mask, typename Isa::M64 a, typename Isa::M64 b) {
    return Isa::por(Isa::pand(mask, a), Isa::pandn(mask, b));
}
template <class Isa>
inline typename Isa::M64 SplatLow(typename Isa::M64 v) {
    return Isa::punpckldq(v, v);
}
template <class Isa>
inline typename Isa::M64 SplatHigh(typename Isa::M64 v) {
    return Isa::punpckhdq(v, v);
}
// The lanes exchanged, with base 3DNow! instructions only.
template <class Isa>
inline typename Isa::M64 SwapLanes(typename Isa::M64 v) {
    return Isa::punpckldq(SplatHigh<Isa>(v), v);
}
// (a.lo + a.hi) in both lanes.
template <class Isa>
inline typename Isa::M64 HorizontalSum(typename Isa::M64 a) {
    return Isa::pfacc(a, a);
}

// Full-precision reciprocal of the low lane, in both lanes: PFRCP, PFRCPIT1,
// PFRCPIT2.
template <class Isa>
inline typename Isa::M64 ReciprocalLow(typename Isa::M64 b) {
    using M64 = typename Isa::M64;
    const M64 bb = SplatLow<Isa>(b);
    const M64 x0 = Isa::pfrcp(bb);
    return Isa::pfrcpit2(Isa::pfrcpit1(bb, x0), x0);
}
// Full-precision reciprocal square root of the low lane, in both lanes:
// PFRSQRT, PFMUL, PFRSQIT1, PFRCPIT2.
template <class Isa>
inline typename Isa::M64 ReciprocalSqrtLow(typename Isa::M64 a) {
    using M64 = typename Isa::M64;
    const M64 aa = SplatLow<Isa>(a);
    const M64 x0 = Isa::pfrsqrt(aa);
    return Isa::pfrcpit2(Isa::pfrsqit1(Isa::pfmul(x0, x0), aa), x0);
}

// All-ones in both lanes when the low lane, a squared length, is greater than
// the smallest normal float; otherwise (zero, tiny or NaN) all zeros. The
// family masks degenerate vectors to zero with it.
template <class Isa>
inline typename Isa::M64 NonDegenerateMask(typename Isa::M64 lengthSquared) {
    return Isa::pfcmpgt(SplatLow<Isa>(lengthSquared), Bits2<Isa>(0x00800000u));
}

// -v, both lanes.
template <class Isa>
inline typename Isa::M64 Neg(typename Isa::M64 v) {
    return Isa::pxor(v, SignMask<Isa>());
}
// (lo, -hi)
template <class Isa>
inline typename Isa::M64 NegateHigh(typename Isa::M64 v) {
    return Isa::pxor(v, Isa::MakeBits(0u, 0x80000000u));
}
}  // namespace v3id::cpu::amd3dnow
