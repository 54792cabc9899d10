// The 3DNow! half-float conversions: groups of four with the step back of the
// last group, the saturation bound and the denormal path of the float-to-half
// direction, exact half-to-float values, and overlapping calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/math/cpu/3dnow/reference.h"

namespace v3id::amd3dnow {
namespace {

using test::Bits;
using test::FromBits;

// The value of a half, built from its fields in double.
uint32_t HalfToFloatBits(uint16_t h) {
    const int e = (h >> 10) & 0x1F, m = h & 0x3FF;
    const double v = e == 0 ? std::ldexp(double(m), -24) : std::ldexp(1.0 + m / 1024.0, e - 15);
    return Bits(static_cast<float>((h & 0x8000) ? -v : v));
}

// Rounding to nearest even at bit 13 of the magnitude's bit pattern, valid
// for the normal range (the conversion's integer rule).
uint16_t NormalToHalf(uint32_t bits) {
    const uint32_t a = bits & 0x7FFFFFFFu, sign = (bits >> 16) & 0x8000u;
    return static_cast<uint16_t>(sign | ((a - 0x37FFF001u + ((a >> 13) & 1u)) >> 13));
}

// The family's documented rule for any float: the saturation bound, the
// denormal path through a floating-point addition (a denormal float counts
// as zero there), and the normal rounding.
uint16_t FamilyToHalf(uint32_t bits) {
    const uint32_t a = bits & 0x7FFFFFFFu, sign = (bits >> 16) & 0x8000u;
    if (a >= 0x477FEFFFu) return static_cast<uint16_t>(sign | 0x7FFFu);
    if (a > 0x38800000u) return NormalToHalf(bits);
    const float f = (a < 0x00800000u ? 0.0f : FromBits(a)) + FromBits(0x38800000u);
    const uint32_t m = Bits(f) - 0x00800000u;
    return static_cast<uint16_t>(sign | ((m - 0x37FFF001u + ((m >> 13) & 1u)) >> 13));
}

TEST(Amd3DNowHalfForms, EveryHalfConvertsExactly) {
    std::vector<Half> in(65536);
    for (uint32_t h = 0; h < 65536; ++h) in[h] = static_cast<Half>(h);
    std::vector<float> out(65536);
    EXPECT_EQ(Float16To32Array(out.data(), in.data(), 65536), out.data());
    for (uint32_t h = 0; h < 65536; ++h) ASSERT_EQ(Bits(out[h]), HalfToFloatBits(uint16_t(h))) << std::hex << h;
    EXPECT_TRUE(test3dnow::MmxStateReleased());
}

TEST(Amd3DNowHalfForms, SaturationBoundAndNormalRange) {
    const struct {
        uint32_t in;
        uint16_t out;
    } cases[] = {
        {0x3F800000u, 0x3C00},  // 1.0
        {0xC0000000u, 0xC000},  // -2.0
        {0x3DCCCCCDu, 0x2E66},  // 0.1
        {0x477FE000u, 0x7BFF},  // 65504
        {0x477FEFFEu, 0x7BFF},  // just below the bound
        {0x477FEFFFu, 0x7FFF},  // 65519.99609375: saturates here
        {0x477FF000u, 0x7FFF},  // 65520 (exponent code 31 in the portable form)
        {0x47FFE000u, 0x7FFF},  // 131008
        {0x49742400u, 0x7FFF},  // 1e6
        {0x7F800000u, 0x7FFF},  // +inf
        {0xFF800000u, 0xFFFF},  // -inf
        {0x7FC00000u, 0x7FFF},  // NaN
        {0xC77FF000u, 0xFFFF},  // -65520
        {0x38800000u, 0x0400},  // 2^-14
        {0x80000000u, 0x8000},  // -0
        {0x00000000u, 0x0000},
        {0x33800000u, 0x0001},  // 2^-24
        {0x387FC000u, 0x03FF},  // largest denormal
        {0x1E3CE508u, 0x0000},  // 1e-20
    };
    std::vector<float> in;
    for (const auto& c : cases) in.push_back(FromBits(c.in));
    std::vector<Half> out(in.size());
    Float32To16Array(out.data(), in.data(), static_cast<uint32_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], cases[i].out) << std::hex << cases[i].in;
}

// Normal magnitudes round exactly like the portable rule; denormal results
// come from adding 2^-14 in floating point, so their last bit may differ by
// one from rounding the exact value.
TEST(Amd3DNowHalfForms, NormalExactDenormalWithinOne) {
    test3dnow::Samples s{71};
    std::vector<float> in(4001);
    for (float& f : in) {
        const float r = s.Next();
        const int exponent = static_cast<int>((s.Next() + 2.0f) * 6.0f) - 22;  // -22 .. 1
        f = std::ldexp(r, exponent);  // magnitudes below 2^3
    }
    std::vector<Half> out(in.size());
    Float32To16Array(out.data(), in.data(), static_cast<uint32_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        const uint32_t a = Bits(in[i]) & 0x7FFFFFFFu;
        if (a > 0x38800000u) {
            ASSERT_EQ(out[i], NormalToHalf(Bits(in[i]))) << in[i];
        } else {
            const double exact = std::ldexp(std::fabs(double(in[i])), 24);  // in units of 2^-24
            const double units = out[i] & 0x3FF;
            ASSERT_LE(std::fabs(units - exact), 1.0) << in[i];
            ASSERT_EQ(out[i] & 0x8000, (Bits(in[i]) >> 16) & 0x8000);
        }
    }
}

// From four elements on, the tail is one more group of four stepped back:
// every count gives the element-by-element values.
TEST(Amd3DNowHalfForms, EveryRemainderOfTheLastGroup) {
    test3dnow::Samples s{83};
    for (uint32_t n = 4; n <= 13; ++n) {
        std::vector<float> in(n);
        for (float& f : in) f = s.Next() * 1000.0f;
        std::vector<Half> out(n + 2, 0xABCD), single(n);
        Float32To16Array(out.data(), in.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(out[i], NormalToHalf(Bits(in[i]))) << "n " << n << " element " << i;
        }
        EXPECT_EQ(out[n], 0xABCD);  // nothing past the end
        std::vector<float> back(n + 1, -5.0f);
        Float16To32Array(back.data(), out.data(), n);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(Bits(back[i]), HalfToFloatBits(out[i]));
        EXPECT_EQ(back[n], -5.0f);
    }
}

// In place (the halves written over the floats already read), and with the
// output starting after the input: the element-by-element results.
TEST(Amd3DNowHalfForms, OverlappingCallsGiveElementOrderResults) {
    test3dnow::Samples s{91};
    for (uint32_t n : {4u, 5u, 6u, 7u, 9u, 11u}) {
        std::vector<float> values(n + 4);
        for (float& f : values) f = s.Next() * 300.0f;
        // Expected: one element at a time over the same bytes.
        for (size_t shiftBytes : {size_t{0}, size_t{8}}) {
            std::vector<unsigned char> expected(values.size() * 4), actual;
            std::memcpy(expected.data(), values.data(), values.size() * 4);
            actual = expected;
            for (uint32_t i = 0; i < n; ++i) {
                float f;
                std::memcpy(&f, expected.data() + 4 * i, 4);
                const Half h = FamilyToHalf(Bits(f));
                std::memcpy(expected.data() + shiftBytes + 2 * i, &h, 2);
            }
            Float32To16Array(reinterpret_cast<Half*>(actual.data() + shiftBytes),
                             reinterpret_cast<const float*>(actual.data()), n);
            EXPECT_EQ(actual, expected) << "n " << n << " shift " << shiftBytes;
        }
        // Halves to floats over the same bytes (the portable rule would not
        // allow it, but the element order is kept all the same).
        std::vector<unsigned char> expected(n * 4 + 16), actual;
        for (uint32_t i = 0; i < n; ++i) {
            const Half h = NormalToHalf(Bits(values[i]));
            std::memcpy(expected.data() + 2 * i, &h, 2);
        }
        actual = expected;
        for (uint32_t i = 0; i < n; ++i) {
            Half h;
            std::memcpy(&h, expected.data() + 2 * i, 2);
            const uint32_t f = HalfToFloatBits(h);
            std::memcpy(expected.data() + 4 * i, &f, 4);
        }
        Float16To32Array(reinterpret_cast<float*>(actual.data()), reinterpret_cast<const Half*>(actual.data()), n);
        EXPECT_EQ(actual, expected) << "n " << n;
    }
}

// The count is signed: 2^31 and more convert nothing.
TEST(Amd3DNowHalfForms, CountWithTheTopBitSetConvertsNothing) {
    const float in[4] = {1, 2, 3, 4};
    Half out[4] = {7, 7, 7, 7};
    EXPECT_EQ(Float32To16Array(out, in, 0x80000004u), out);
    for (Half h : out) EXPECT_EQ(h, 7);
}

}  // namespace
}  // namespace v3id::amd3dnow
