// The two-lane 3DNow! instruction layer over the compiler's real intrinsics:
// the same names and the same signatures as amd3dnow_isa_emulated.h, so the
// family's code builds unchanged over either. Code built over this header
// executes real 3DNow! instructions and may only run on a processor that
// reports 3DNow! (and extended 3DNow! for pswapd, pfnacc and pfpnacc).
//
// Include it only from a translation unit whose functions are compiled for
// the 3dnow and 3dnowa targets (math/CMakeLists.txt gives amd3dnow_hardware.cpp
// those flags).
#pragma once

#include <mm3dnow.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_isa.h"

namespace v3id::cpu::amd3dnow::hardware {

using M64 = __m64;

inline M64 MakeInts(int32_t lo, int32_t hi) { return _mm_set_pi32(hi, lo); }
inline M64 MakeBits(uint32_t lo, uint32_t hi) {
    return _mm_set_pi32(std::bit_cast<int32_t>(hi), std::bit_cast<int32_t>(lo));
}
inline M64 MakeFloats(float lo, float hi) {
    return MakeBits(std::bit_cast<uint32_t>(lo), std::bit_cast<uint32_t>(hi));
}
inline M64 Splat(float f) { return MakeFloats(f, f); }
inline M64 Zero() { return _mm_setzero_si64(); }

inline int32_t LowInt(M64 v) { return _m_to_int(v); }
inline int32_t HighInt(M64 v) { return _m_to_int(_mm_unpackhi_pi32(v, v)); }
inline uint32_t LowBits(M64 v) { return std::bit_cast<uint32_t>(LowInt(v)); }
inline uint32_t HighBits(M64 v) { return std::bit_cast<uint32_t>(HighInt(v)); }
inline float LowFloat(M64 v) { return std::bit_cast<float>(LowInt(v)); }
inline float HighFloat(M64 v) { return std::bit_cast<float>(HighInt(v)); }

inline M64 Load2(const void* p) {
    M64 v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store2(void* p, M64 v) { std::memcpy(p, &v, 8); }
inline M64 Load1(const void* p) {
    int32_t i;
    std::memcpy(&i, p, 4);
    return _m_from_int(i);
}
inline void Store1(void* p, M64 v) {
    const int32_t i = _m_to_int(v);
    std::memcpy(p, &i, 4);
}

inline M64 pand(M64 a, M64 b) { return _mm_and_si64(a, b); }
inline M64 pandn(M64 a, M64 b) { return _mm_andnot_si64(a, b); }
inline M64 por(M64 a, M64 b) { return _mm_or_si64(a, b); }
inline M64 pxor(M64 a, M64 b) { return _mm_xor_si64(a, b); }
inline M64 paddd(M64 a, M64 b) { return _mm_add_pi32(a, b); }
inline M64 psubd(M64 a, M64 b) { return _mm_sub_pi32(a, b); }
inline M64 pslld(M64 a, int n) { return _mm_slli_pi32(a, n); }
inline M64 psrld(M64 a, int n) { return _mm_srli_pi32(a, n); }
inline M64 psrad(M64 a, int n) { return _mm_srai_pi32(a, n); }
inline M64 pcmpgtd(M64 a, M64 b) { return _mm_cmpgt_pi32(a, b); }
inline M64 pcmpeqd(M64 a, M64 b) { return _mm_cmpeq_pi32(a, b); }
inline M64 punpckldq(M64 a, M64 b) { return _mm_unpacklo_pi32(a, b); }
inline M64 punpckhdq(M64 a, M64 b) { return _mm_unpackhi_pi32(a, b); }
inline M64 punpcklwd(M64 a, M64 b) { return _mm_unpacklo_pi16(a, b); }
inline M64 punpckhwd(M64 a, M64 b) { return _mm_unpackhi_pi16(a, b); }

inline M64 pfadd(M64 a, M64 b) { return _m_pfadd(a, b); }
inline M64 pfsub(M64 a, M64 b) { return _m_pfsub(a, b); }
inline M64 pfsubr(M64 a, M64 b) { return _m_pfsubr(a, b); }
inline M64 pfmul(M64 a, M64 b) { return _m_pfmul(a, b); }
inline M64 pfmax(M64 a, M64 b) { return _m_pfmax(a, b); }
inline M64 pfmin(M64 a, M64 b) { return _m_pfmin(a, b); }
inline M64 pfcmpgt(M64 a, M64 b) { return _m_pfcmpgt(a, b); }
inline M64 pfcmpge(M64 a, M64 b) { return _m_pfcmpge(a, b); }
inline M64 pfcmpeq(M64 a, M64 b) { return _m_pfcmpeq(a, b); }
inline M64 pfacc(M64 a, M64 b) { return _m_pfacc(a, b); }
inline M64 pfrcp(M64 a) { return _m_pfrcp(a); }
inline M64 pfrsqrt(M64 a) { return _m_pfrsqrt(a); }
inline M64 pfrcpit1(M64 b, M64 x0) { return _m_pfrcpit1(b, x0); }
// The two compilers spell two of the intrinsics differently.
#if defined(__clang__)
inline M64 pfrsqit1(M64 x0sq, M64 a) { return _m_pfrsqrtit1(x0sq, a); }
#else
inline M64 pfrsqit1(M64 x0sq, M64 a) { return _m_pfrsqit1(x0sq, a); }
#endif
inline M64 pfrcpit2(M64 t, M64 x0) { return _m_pfrcpit2(t, x0); }
inline M64 pi2fd(M64 a) { return _m_pi2fd(a); }
inline M64 pf2id(M64 a) { return _m_pf2id(a); }
inline void femms() { _m_femms(); }

#if defined(__clang__)
inline M64 pswapd(M64 a) { return _m_pswapdsf(a); }
#else
inline M64 pswapd(M64 a) { return _m_pswapd(a); }
#endif
inline M64 pfnacc(M64 a, M64 b) { return _m_pfnacc(a, b); }
inline M64 pfpnacc(M64 a, M64 b) { return _m_pfpnacc(a, b); }

}  // namespace v3id::cpu::amd3dnow::hardware

namespace v3id::cpu::amd3dnow {

// The real instructions as the family's instruction policy.
V3ID_3DNOW_ISA_POLICY(HardwareIsa, hardware)

}  // namespace v3id::cpu::amd3dnow
