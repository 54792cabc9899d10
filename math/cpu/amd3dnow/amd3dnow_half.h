// The 3DNow! half-float conversions (slots 57, 58).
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

namespace detail3dnow {

// Two floats (as bit patterns) to two halves in the low 16 bits of each
// lane. Magnitudes above 0x47FFEFFF (131039.99), NaN and infinities
// included, saturate to sign | 0x7FFF, as in the portable conversion; below
// that bound the normal rounding reaches exponent code 31 (65520 gives
// 0x7C00), so an element's result never depends on the path it takes.
// Magnitudes up to 2^-14 are first made denormal by adding 2^-14 in floating
// point and taking one step off the exponent, then rounded to nearest even at
// bit 13 like normal values.
inline M64 ToHalf2(M64 bits) {
    const M64 a = pand(bits, AbsMask());
    const M64 sign = pand(psrld(bits, 16), Bits2(0x8000u));
    const M64 saturate = pcmpgtd(a, Bits2(0x47FFEFFFu));
    const M64 small = pcmpgtd(Bits2(0x38800001u), a);
    const M64 shifted = psubd(pfadd(a, Bits2(0x38800000u)), Bits2(0x00800000u));
    const M64 m = Select(small, shifted, a);
    const M64 rounded =
        psrld(paddd(psubd(m, Bits2(0x37FFF001u)), pand(psrld(m, 13), Bits2(1u))), 13);
    return por(Select(saturate, Bits2(0x7FFFu), rounded), sign);
}

// Two halves (zero-extended in the lanes) to two floats, exactly.
inline M64 FromHalf2(M64 h) {
    const M64 sign = pslld(pand(h, Bits2(0x8000u)), 16);
    const M64 magnitude = pand(h, Bits2(0x7FFFu));
    const M64 normal = paddd(pslld(magnitude, 13), Bits2(112u << 23));
    // Exponent code 0: 2^-14 * (1 + m/1024) - 2^-14, exact in single precision.
    const M64 tiny =
        pfsub(por(Bits2(0x38800000u), pslld(pand(h, Bits2(0x3FFu)), 13)), Bits2(0x38800000u));
    const M64 isTiny = pcmpeqd(pand(h, Bits2(0x7C00u)), Zero());
    return por(Select(isTiny, tiny, normal), sign);
}

inline void ToHalfGroup(Half* out, const float* in, int count) {
    uint32_t bits[4] = {};
    std::memcpy(bits, in, static_cast<size_t>(count) * 4);
    const M64 r01 = ToHalf2(MakeBits(bits[0], bits[1]));
    const M64 r23 = ToHalf2(MakeBits(bits[2], bits[3]));
    const uint32_t r[4] = {LowBits(r01), HighBits(r01), LowBits(r23), HighBits(r23)};
    for (int i = 0; i < count; ++i) {
        const Half h = static_cast<Half>(r[i]);
        std::memcpy(out + i, &h, sizeof h);
    }
}

inline void FromHalfGroup(float* out, const Half* in, int count) {
    Half halves[4] = {};
    std::memcpy(halves, in, static_cast<size_t>(count) * sizeof(Half));
    const M64 packed =
        MakeBits(halves[0] | (uint32_t{halves[1]} << 16), halves[2] | (uint32_t{halves[3]} << 16));
    const M64 r01 = FromHalf2(punpcklwd(packed, Zero()));
    const M64 r23 = FromHalf2(punpckhwd(packed, Zero()));
    float r[4];
    Store2(&r[0], r01);
    Store2(&r[2], r23);
    std::memcpy(out, r, static_cast<size_t>(count) * sizeof(float));
}

inline bool Overlap(const void* out, size_t outBytes, const void* in, size_t inBytes) {
    const auto o = reinterpret_cast<uintptr_t>(out), i = reinterpret_cast<uintptr_t>(in);
    return o < i + inBytes && i < o + outBytes;
}

}  // namespace detail3dnow

Half* Float32To16Array(Half* out, const float* in, uint32_t n) {
    const auto count = static_cast<int32_t>(n);
    if (count < 4) {
        if (n != 0) portable::Float32To16Array(out, in, n);
        return out;
    }
    const bool overlap = detail3dnow::Overlap(out, size_t{n} * 2, in, size_t{n} * 4);
    if (overlap && reinterpret_cast<uintptr_t>(out) > reinterpret_cast<uintptr_t>(in)) {
        for (int32_t i = 0; i < count; ++i) detail3dnow::ToHalfGroup(out + i, in + i, 1);
        femms();
        return out;
    }
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) detail3dnow::ToHalfGroup(out + i, in + i, 4);
    if (i < count) {
        if (overlap)
            detail3dnow::ToHalfGroup(out + i, in + i, count - i);
        else
            detail3dnow::ToHalfGroup(out + count - 4, in + count - 4, 4);
    }
    femms();
    return out;
}

float* Float16To32Array(float* out, const Half* in, uint32_t n) {
    const auto count = static_cast<int32_t>(n);
    if (count < 4) {
        if (n != 0) portable::Float16To32Array(out, in, n);
        return out;
    }
    if (detail3dnow::Overlap(out, size_t{n} * 4, in, size_t{n} * 2)) {
        for (int32_t i = 0; i < count; ++i) detail3dnow::FromHalfGroup(out + i, in + i, 1);
        femms();
        return out;
    }
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) detail3dnow::FromHalfGroup(out + i, in + i, 4);
    if (i < count) detail3dnow::FromHalfGroup(out + count - 4, in + count - 4, 4);
    femms();
    return out;
}
