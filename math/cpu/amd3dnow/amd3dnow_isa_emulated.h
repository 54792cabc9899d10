// The two-lane 3DNow! instruction layer, emulated in portable C++.
//
// The 3DNow! family is written once against this small set of instructions
// (listed in amd3dnow_isa.h; amd3dnow_isa_hardware.h defines the same names
// over the compiler's real intrinsics). Machines without 3DNow! run and test
// the family through this emulation, so each function here follows what the
// instruction does to its 64-bit MMX register: two 32-bit lanes, "lo" (bits
// 0-31) and "hi" (bits 32-63), holding single-precision floats or 32-bit
// integers.
//
// Modelling choices, where the instruction's documented result leaves room:
//  - Arithmetic (PFADD, PFSUB, PFMUL, the accumulates) rounds to nearest like
//    IEEE single precision. The unit produces no infinities: a result that
//    would overflow saturates to the largest finite value with its sign.
//    That saturation is what makes the sequences of the family work at the
//    edges: the estimate of 1/sqrt(0) is the largest float, not infinity, so
//    z * rsqrt(z) is 0 for z = 0. Denormal operands and results are kept as
//    IEEE arithmetic keeps them (so a determinant of 1e-39 is reported as
//    such, as by the portable forms), and infinite and NaN operands, which
//    the instruction set leaves undefined, propagate as in IEEE arithmetic.
//  - PFRCP and PFRSQRT read only the low lane of their source and write the
//    estimate to both lanes. The estimates are deterministic: the correctly
//    rounded 1/x (1/sqrt|x|) truncated to 15 (16) significant bits, so their
//    relative error stays below 2^-14 (2^-15), the accuracy the instructions
//    promise. The estimate of 1/sqrt keeps the sign of its operand.
//  - PFRCPIT1 forms 1 - b*x0, PFRSQIT1 forms 0.5 * (1 - a*x0^2), and PFRCPIT2
//    forms x0 + x0*t from either: one Newton-Raphson step, evaluated exactly
//    and rounded once, so the documented three-instruction sequences give the
//    reciprocal and reciprocal square root to full single precision (within
//    one unit in the last place).
//  - PF2ID truncates toward zero and saturates: 2^31 and above give
//    0x7FFFFFFF, -2^31 and below 0x80000000; a NaN gives 0x80000000.
//    PI2FD rounds toward zero when the integer has more than 24 bits.
//  - PFCMPGT/GE/EQ write all-ones or all-zeros lane masks; any comparison
//    with a NaN is false. PFMAX/PFMIN return the second operand when the
//    comparison is false.
//  - FEMMS ends the MMX state. The emulation keeps a per-thread flag that
//    every instruction sets and FEMMS clears, so tests can check that each
//    form leaves the floating-point state free for its caller.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_isa.h"

namespace v3id::cpu::amd3dnow::emulated {

struct M64 {
    uint32_t lo;
    uint32_t hi;
};

namespace detail {

inline thread_local bool mmxStateInUse = false;

inline float F(uint32_t u) { return std::bit_cast<float>(u); }
inline uint32_t U(float f) { return std::bit_cast<uint32_t>(f); }

// Operands enter the unit as they are.
inline float In(float f) { return f; }

// Overflow saturates. `finiteInputs` tells an overflow from an honest
// infinite operand.
inline float Out(float r, bool finiteInputs) {
    if (std::isinf(r) && finiteInputs) return std::copysign(FLT_MAX, r);
    return r;
}

inline float Add(float a, float b) {
    a = In(a);
    b = In(b);
    return Out(a + b, std::isfinite(a) && std::isfinite(b));
}
inline float Sub(float a, float b) {
    a = In(a);
    b = In(b);
    return Out(a - b, std::isfinite(a) && std::isfinite(b));
}
inline float Mul(float a, float b) {
    a = In(a);
    b = In(b);
    return Out(a * b, std::isfinite(a) && std::isfinite(b));
}

// Keep the top `bits` significant bits of a normal float, dropping the rest.
inline float Truncate(float f, int bits) {
    const uint32_t u = U(f);
    if ((u & 0x7F800000u) == 0 || (u & 0x7F800000u) == 0x7F800000u) return f;
    const uint32_t drop = 24u - static_cast<uint32_t>(bits);
    return F(u & ~((1u << drop) - 1u));
}

inline float RcpEstimate(float x) {
    x = In(x);
    if (x == 0.0f) return std::copysign(FLT_MAX, x);
    if (std::isnan(x)) return x;
    return Out(Truncate(static_cast<float>(1.0 / static_cast<double>(x)), 15), true);
}

inline float RsqrtEstimate(float x) {
    x = In(x);
    if (x == 0.0f) return std::copysign(FLT_MAX, x);
    if (std::isnan(x)) return x;
    const double a = std::fabs(static_cast<double>(x));
    const float e = Out(Truncate(static_cast<float>(1.0 / std::sqrt(a)), 16), true);
    return std::copysign(e, x);
}

inline float Lane(M64 v, int i) { return F(i == 0 ? v.lo : v.hi); }

inline M64 Make(float lo, float hi) {
    mmxStateInUse = true;
    return M64{U(lo), U(hi)};
}
inline M64 MakeU(uint32_t lo, uint32_t hi) {
    mmxStateInUse = true;
    return M64{lo, hi};
}

template <typename Op>
inline M64 Lanewise(M64 a, M64 b, Op op) {
    return Make(op(F(a.lo), F(b.lo)), op(F(a.hi), F(b.hi)));
}

inline int32_t ToInt32(float f) {
    if (std::isnan(f)) return INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);  // in range: truncation toward zero
}

inline float FromInt32(int32_t i) {
    const double exact = static_cast<double>(i);
    float f = static_cast<float>(exact);
    if (std::fabs(static_cast<double>(f)) > std::fabs(exact)) f = std::nextafter(f, 0.0f);
    return f;
}

}  // namespace detail

// --- Moving data in and out (MOVD, MOVQ and register set-up) ---------------

inline M64 MakeFloats(float lo, float hi) { return detail::Make(lo, hi); }
inline M64 Splat(float f) { return detail::Make(f, f); }
inline M64 MakeInts(int32_t lo, int32_t hi) {
    return detail::MakeU(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
}
inline M64 MakeBits(uint32_t lo, uint32_t hi) { return detail::MakeU(lo, hi); }
inline M64 Zero() { return detail::MakeU(0, 0); }

inline float LowFloat(M64 v) { return detail::F(v.lo); }
inline float HighFloat(M64 v) { return detail::F(v.hi); }
inline int32_t LowInt(M64 v) { return static_cast<int32_t>(v.lo); }
inline int32_t HighInt(M64 v) { return static_cast<int32_t>(v.hi); }
inline uint32_t LowBits(M64 v) { return v.lo; }
inline uint32_t HighBits(M64 v) { return v.hi; }

// MOVQ: eight bytes, no alignment needed.
inline M64 Load2(const void* p) {
    M64 v;
    std::memcpy(&v.lo, p, 4);
    std::memcpy(&v.hi, static_cast<const char*>(p) + 4, 4);
    return detail::MakeU(v.lo, v.hi);
}
inline void Store2(void* p, M64 v) {
    std::memcpy(p, &v.lo, 4);
    std::memcpy(static_cast<char*>(p) + 4, &v.hi, 4);
}
// MOVD: four bytes into the low lane, the high lane cleared.
inline M64 Load1(const void* p) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    return detail::MakeU(u, 0);
}
inline void Store1(void* p, M64 v) { std::memcpy(p, &v.lo, 4); }

// --- MMX integer instructions ------------------------------------------------

inline M64 pand(M64 a, M64 b) { return detail::MakeU(a.lo & b.lo, a.hi & b.hi); }
inline M64 pandn(M64 a, M64 b) { return detail::MakeU(~a.lo & b.lo, ~a.hi & b.hi); }
inline M64 por(M64 a, M64 b) { return detail::MakeU(a.lo | b.lo, a.hi | b.hi); }
inline M64 pxor(M64 a, M64 b) { return detail::MakeU(a.lo ^ b.lo, a.hi ^ b.hi); }
inline M64 paddd(M64 a, M64 b) { return detail::MakeU(a.lo + b.lo, a.hi + b.hi); }
inline M64 psubd(M64 a, M64 b) { return detail::MakeU(a.lo - b.lo, a.hi - b.hi); }
inline M64 pslld(M64 a, int n) { return n > 31 ? Zero() : detail::MakeU(a.lo << n, a.hi << n); }
inline M64 psrld(M64 a, int n) { return n > 31 ? Zero() : detail::MakeU(a.lo >> n, a.hi >> n); }
inline M64 psrad(M64 a, int n) {
    const int s = n > 31 ? 31 : n;
    // Arithmetic shift of the two's-complement lanes, written without
    // relying on signed right shifts.
    auto sra = [s](uint32_t u) {
        const uint32_t fill = (u & 0x80000000u) ? ~0u : 0u;
        return s == 0 ? u : (u >> s) | (fill << (32 - s));
    };
    return detail::MakeU(sra(a.lo), sra(a.hi));
}
inline M64 pcmpgtd(M64 a, M64 b) {
    return detail::MakeU(static_cast<int32_t>(a.lo) > static_cast<int32_t>(b.lo) ? ~0u : 0u,
                         static_cast<int32_t>(a.hi) > static_cast<int32_t>(b.hi) ? ~0u : 0u);
}
inline M64 pcmpeqd(M64 a, M64 b) {
    return detail::MakeU(a.lo == b.lo ? ~0u : 0u, a.hi == b.hi ? ~0u : 0u);
}
inline M64 punpckldq(M64 a, M64 b) { return detail::MakeU(a.lo, b.lo); }
inline M64 punpckhdq(M64 a, M64 b) { return detail::MakeU(a.hi, b.hi); }
// The low two 16-bit words of a and b interleaved: (a0, b0, a1, b1).
inline M64 punpcklwd(M64 a, M64 b) {
    return detail::MakeU((a.lo & 0xFFFFu) | (b.lo << 16), (a.lo >> 16) | (b.lo & 0xFFFF0000u));
}
inline M64 punpckhwd(M64 a, M64 b) {
    return detail::MakeU((a.hi & 0xFFFFu) | (b.hi << 16), (a.hi >> 16) | (b.hi & 0xFFFF0000u));
}

// --- 3DNow! instructions -----------------------------------------------------

inline M64 pfadd(M64 a, M64 b) { return detail::Lanewise(a, b, detail::Add); }
inline M64 pfsub(M64 a, M64 b) { return detail::Lanewise(a, b, detail::Sub); }
// PFSUBR a, b: b - a.
inline M64 pfsubr(M64 a, M64 b) { return detail::Lanewise(b, a, detail::Sub); }
inline M64 pfmul(M64 a, M64 b) { return detail::Lanewise(a, b, detail::Mul); }
inline M64 pfmax(M64 a, M64 b) {
    return detail::Lanewise(a, b, [](float x, float y) {
        x = detail::In(x);
        y = detail::In(y);
        return x > y ? x : y;
    });
}
inline M64 pfmin(M64 a, M64 b) {
    return detail::Lanewise(a, b, [](float x, float y) {
        x = detail::In(x);
        y = detail::In(y);
        return x < y ? x : y;
    });
}
inline M64 pfcmpgt(M64 a, M64 b) {
    auto gt = [](uint32_t x, uint32_t y) {
        return detail::In(detail::F(x)) > detail::In(detail::F(y)) ? ~0u : 0u;
    };
    return detail::MakeU(gt(a.lo, b.lo), gt(a.hi, b.hi));
}
inline M64 pfcmpge(M64 a, M64 b) {
    auto ge = [](uint32_t x, uint32_t y) {
        return detail::In(detail::F(x)) >= detail::In(detail::F(y)) ? ~0u : 0u;
    };
    return detail::MakeU(ge(a.lo, b.lo), ge(a.hi, b.hi));
}
inline M64 pfcmpeq(M64 a, M64 b) {
    auto eq = [](uint32_t x, uint32_t y) {
        return detail::In(detail::F(x)) == detail::In(detail::F(y)) ? ~0u : 0u;
    };
    return detail::MakeU(eq(a.lo, b.lo), eq(a.hi, b.hi));
}
// PFACC a, b: (a.lo + a.hi, b.lo + b.hi).
inline M64 pfacc(M64 a, M64 b) {
    return detail::Make(detail::Add(detail::F(a.lo), detail::F(a.hi)),
                        detail::Add(detail::F(b.lo), detail::F(b.hi)));
}
// PFRCP a: the estimate of 1/a.lo in both lanes.
inline M64 pfrcp(M64 a) { return Splat(detail::RcpEstimate(detail::F(a.lo))); }
// PFRSQRT a: the estimate of 1/sqrt(a.lo) in both lanes.
inline M64 pfrsqrt(M64 a) { return Splat(detail::RsqrtEstimate(detail::F(a.lo))); }

// PFRCPIT1 b, x0: the first refinement step of a reciprocal, 1 - b*x0.
inline M64 pfrcpit1(M64 b, M64 x0) {
    auto step = [](float bv, float xv) {
        bv = detail::In(bv);
        xv = detail::In(xv);
        const double t = 1.0 - static_cast<double>(bv) * static_cast<double>(xv);
        return detail::Out(static_cast<float>(t), std::isfinite(bv) && std::isfinite(xv));
    };
    return detail::Lanewise(b, x0, step);
}
// PFRSQIT1 x0sq, a: the first refinement step of a reciprocal square root,
// 0.5 * (1 - a*x0^2), given x0^2 (a PFMUL of the estimate by itself).
inline M64 pfrsqit1(M64 x0sq, M64 a) {
    auto step = [](float sq, float av) {
        sq = detail::In(sq);
        av = detail::In(std::fabs(av));
        const double t = 0.5 * (1.0 - static_cast<double>(sq) * static_cast<double>(av));
        return detail::Out(static_cast<float>(t), std::isfinite(sq) && std::isfinite(av));
    };
    return detail::Lanewise(x0sq, a, step);
}
// PFRCPIT2 t, x0: the last step of either refinement, x0 + x0*t.
inline M64 pfrcpit2(M64 t, M64 x0) {
    auto step = [](float tv, float xv) {
        tv = detail::In(tv);
        xv = detail::In(xv);
        const double r =
            static_cast<double>(xv) + static_cast<double>(xv) * static_cast<double>(tv);
        return detail::Out(static_cast<float>(r), std::isfinite(tv) && std::isfinite(xv));
    };
    return detail::Lanewise(t, x0, step);
}

inline M64 pi2fd(M64 a) {
    return detail::Make(detail::FromInt32(static_cast<int32_t>(a.lo)),
                        detail::FromInt32(static_cast<int32_t>(a.hi)));
}
inline M64 pf2id(M64 a) {
    return MakeInts(detail::ToInt32(detail::In(detail::F(a.lo))),
                    detail::ToInt32(detail::In(detail::F(a.hi))));
}

inline void femms() { detail::mmxStateInUse = false; }

// --- Extended 3DNow! instructions --------------------------------------------

// PSWAPD: the two lanes exchanged.
inline M64 pswapd(M64 a) { return detail::MakeU(a.hi, a.lo); }
// PFNACC a, b: (a.lo - a.hi, b.lo - b.hi).
inline M64 pfnacc(M64 a, M64 b) {
    return detail::Make(detail::Sub(detail::F(a.lo), detail::F(a.hi)),
                        detail::Sub(detail::F(b.lo), detail::F(b.hi)));
}
// PFPNACC a, b: (a.lo - a.hi, b.lo + b.hi).
inline M64 pfpnacc(M64 a, M64 b) {
    return detail::Make(detail::Sub(detail::F(a.lo), detail::F(a.hi)),
                        detail::Add(detail::F(b.lo), detail::F(b.hi)));
}

// True while an MMX instruction has run on this thread since the last FEMMS.
inline bool MmxStateInUse() { return detail::mmxStateInUse; }

}  // namespace v3id::cpu::amd3dnow::emulated

namespace v3id::cpu::amd3dnow {

// The emulated layer as the family's instruction policy.
V3ID_3DNOW_ISA_POLICY(EmulatedIsa, emulated)

}  // namespace v3id::cpu::amd3dnow
