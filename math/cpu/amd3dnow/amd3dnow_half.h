// The 3DNow! half-float conversions.
//
// Below four elements, and from 2^31 up (where the count, compared as a
// signed number, is negative), the whole array goes through the portable
// conversion: no requested element is ever dropped. Otherwise groups of four
// are converted with MMX integer operations (two lanes at a time), and a
// remainder of one to three elements is handled by one more group stepped
// back to end at the last element.
//
// The step back re-reads inputs that an overlapping call may already have
// overwritten. With overlapping arrays the tail is finished as a short group
// of just the remaining elements, with the same arithmetic; and when the
// output starts after the input (so that a group's stores could land on
// inputs not yet read) the whole array goes one element at a time. Either
// way an overlapping call gives what converting one element after the other
// gives, as the portable conversion does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/amd3dnow/amd3dnow_lanes.h"
#include "math/runtime/dispatch.h"

namespace v3id::cpu::amd3dnow {

// Two floats (as bit patterns) to two halves in the low 16 bits of each
// lane. Magnitudes above 0x47FFEFFF (131039.99), NaN and infinities
// included, saturate to sign | 0x7FFF, as in the portable conversion; below
// that bound the normal rounding reaches exponent code 31 (65520 gives
// 0x7C00), so an element's result never depends on the path it takes.
// Magnitudes up to 2^-14 are first made denormal by adding 2^-14 in floating
// point and taking one step off the exponent, then rounded to nearest even at
// bit 13 like normal values.
template <class Isa>
inline typename Isa::M64 ToHalf2(typename Isa::M64 bits) {
    using M64 = typename Isa::M64;
    const M64 a = Isa::pand(bits, AbsMask<Isa>());
    const M64 sign = Isa::pand(Isa::psrld(bits, 16), Bits2<Isa>(0x8000u));
    const M64 saturate = Isa::pcmpgtd(a, Bits2<Isa>(0x47FFEFFFu));
    const M64 small = Isa::pcmpgtd(Bits2<Isa>(0x38800001u), a);
    const M64 shifted = Isa::psubd(Isa::pfadd(a, Bits2<Isa>(0x38800000u)), Bits2<Isa>(0x00800000u));
    const M64 m = Select<Isa>(small, shifted, a);
    const M64 rounded = Isa::psrld(Isa::paddd(Isa::psubd(m, Bits2<Isa>(0x37FFF001u)),
                                              Isa::pand(Isa::psrld(m, 13), Bits2<Isa>(1u))),
                                   13);
    return Isa::por(Select<Isa>(saturate, Bits2<Isa>(0x7FFFu), rounded), sign);
}

// Two halves (zero-extended in the lanes) to two floats, exactly.
template <class Isa>
inline typename Isa::M64 FromHalf2(typename Isa::M64 h) {
    using M64 = typename Isa::M64;
    const M64 sign = Isa::pslld(Isa::pand(h, Bits2<Isa>(0x8000u)), 16);
    const M64 magnitude = Isa::pand(h, Bits2<Isa>(0x7FFFu));
    const M64 normal = Isa::paddd(Isa::pslld(magnitude, 13), Bits2<Isa>(112u << 23));
    // Exponent code 0: 2^-14 * (1 + m/1024) - 2^-14, exact in single precision.
    const M64 tiny = Isa::pfsub(
        Isa::por(Bits2<Isa>(0x38800000u), Isa::pslld(Isa::pand(h, Bits2<Isa>(0x3FFu)), 13)),
        Bits2<Isa>(0x38800000u));
    const M64 isTiny = Isa::pcmpeqd(Isa::pand(h, Bits2<Isa>(0x7C00u)), Isa::Zero());
    return Isa::por(Select<Isa>(isTiny, tiny, normal), sign);
}

template <class Isa>
inline void ToHalfGroup(Half* out, const float* in, int count) {
    using M64 = typename Isa::M64;
    uint32_t bits[4] = {};
    std::memcpy(bits, in, static_cast<size_t>(count) * 4);
    const M64 r01 = ToHalf2<Isa>(Isa::MakeBits(bits[0], bits[1]));
    const M64 r23 = ToHalf2<Isa>(Isa::MakeBits(bits[2], bits[3]));
    const uint32_t r[4] = {Isa::LowBits(r01), Isa::HighBits(r01), Isa::LowBits(r23),
                           Isa::HighBits(r23)};
    for (int i = 0; i < count; ++i) {
        const Half h = static_cast<Half>(r[i]);
        std::memcpy(out + i, &h, sizeof h);
    }
}

template <class Isa>
inline void FromHalfGroup(float* out, const Half* in, int count) {
    using M64 = typename Isa::M64;
    Half halves[4] = {};
    std::memcpy(halves, in, static_cast<size_t>(count) * sizeof(Half));
    const M64 packed = Isa::MakeBits(halves[0] | (uint32_t{halves[1]} << 16),
                                     halves[2] | (uint32_t{halves[3]} << 16));
    const M64 r01 = FromHalf2<Isa>(Isa::punpcklwd(packed, Isa::Zero()));
    const M64 r23 = FromHalf2<Isa>(Isa::punpckhwd(packed, Isa::Zero()));
    float r[4];
    Isa::Store2(&r[0], r01);
    Isa::Store2(&r[2], r23);
    std::memcpy(out, r, static_cast<size_t>(count) * sizeof(float));
}

inline bool Overlap(const void* out, size_t outBytes, const void* in, size_t inBytes) {
    const auto o = reinterpret_cast<uintptr_t>(out), i = reinterpret_cast<uintptr_t>(in);
    return o < i + inBytes && i < o + outBytes;
}

template <class Isa>
Half* Forms<Isa>::Float32To16Array(Half* out, const float* in, uint32_t n) {
    const auto count = static_cast<int32_t>(n);
    if (count < 4) {
        if (n != 0) portable::Float32To16Array(out, in, n);
        return out;
    }
    const bool overlap = Overlap(out, size_t{n} * 2, in, size_t{n} * 4);
    if (overlap && reinterpret_cast<uintptr_t>(out) > reinterpret_cast<uintptr_t>(in)) {
        for (int32_t i = 0; i < count; ++i) ToHalfGroup<Isa>(out + i, in + i, 1);
        Isa::femms();
        return out;
    }
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) ToHalfGroup<Isa>(out + i, in + i, 4);
    if (i < count) {
        if (overlap)
            ToHalfGroup<Isa>(out + i, in + i, count - i);
        else
            ToHalfGroup<Isa>(out + count - 4, in + count - 4, 4);
    }
    Isa::femms();
    return out;
}

template <class Isa>
float* Forms<Isa>::Float16To32Array(float* out, const Half* in, uint32_t n) {
    const auto count = static_cast<int32_t>(n);
    if (count < 4) {
        if (n != 0) portable::Float16To32Array(out, in, n);
        return out;
    }
    if (Overlap(out, size_t{n} * 4, in, size_t{n} * 2)) {
        for (int32_t i = 0; i < count; ++i) FromHalfGroup<Isa>(out + i, in + i, 1);
        Isa::femms();
        return out;
    }
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) FromHalfGroup<Isa>(out + i, in + i, 4);
    if (i < count) FromHalfGroup<Isa>(out + count - 4, in + count - 4, 4);
    Isa::femms();
    return out;
}

}  // namespace v3id::cpu::amd3dnow
