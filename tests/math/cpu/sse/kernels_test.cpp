// SinCos4Sse and the SSE half-float conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "math/cpu/sse/sse_sincos4.h"
#include "math/cpu/sse2/sse2_sincos4.h"
#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

// The float nearest pi lies slightly below pi, so the expected zeros at multiples of kPi hold only
// within kSinCos.
constexpr float kPi = std::numbers::pi_v<float>;

struct SinCosCase {
    float angles[4];
    float sines[4];
    float cosines[4];
};

TEST(SinCos4Sse, QuadrantEdgesAndTheSignOfTheAngle) {
    const SinCosCase cases[] = {
        {{0, kPi / 2, kPi, -kPi}, {0, 1, 0, 0}, {1, 0, -1, -1}},
        {{-kPi / 2, kPi / 4, -3 * kPi / 2, 2 * kPi},
         {-1, std::numbers::sqrt2_v<float> / 2, 1, 0},
         {0, std::numbers::sqrt2_v<float> / 2, 0, 1}},
        {{-0.0f, 1e-20f, 1.0f, -1.0f},
         {0, 1e-20f, 0.84147098f, -0.84147098f},
         {1, 1, 0.54030231f, 0.54030231f}},
    };
    for (const SinCosCase& c : cases) {
        // The case's angles are copied into 16-byte aligned arrays; the constant case array
        // carries no such alignment.
        alignas(16) float angles[4], sines[4], cosines[4];
        std::memcpy(angles, c.angles, sizeof angles);
        cpu::sse::SinCos4Sse(angles, sines, cosines);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(angles[i]);
            EXPECT_NEAR(sines[i], c.sines[i], kSinCos);
            EXPECT_NEAR(cosines[i], c.cosines[i], kSinCos);
        }
    }
    // The zero angle's sine keeps the sign of the angle.
    alignas(16) float angles[4] = {-0.0f, 0.0f, 0.0f, 0.0f}, sines[4], cosines[4];
    // EXPECT_NEAR cannot tell -0 from +0, so sign bits are checked: lane 0 gets -0.0 and must give
    // a negative zero sine, lane 1 gets +0.0 and must not.
    cpu::sse::SinCos4Sse(angles, sines, cosines);
    EXPECT_TRUE(std::signbit(sines[0]));
    EXPECT_FALSE(std::signbit(sines[1]));
}

TEST(SinCos4Sse, AccurateAcrossManyPeriodsAndEqualToTheSse2Kernel) {
    Random rng;
    for (float range : {4.0f, 100.0f, 1000.0f}) {
        double worst = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            alignas(16) float angles[4], s[4], c[4], s2[4], c2[4];
            for (float& a : angles) a = rng.Uniform(-range, range);
            cpu::sse::SinCos4Sse(angles, s, c);
            cpu::sse2::SinCos4Sse2(angles, s2, c2);
            // The two kernels must agree bit for bit, so the error bound below holds for both;
            // ASSERT stops at the first disagreement.
            ASSERT_TRUE(SameBits(s, s2, sizeof s) && SameBits(c, c2, sizeof c));
            for (int i = 0; i < 4; ++i) {
                // The reference is the double sine of the same float angle, so the measured error
                // is the kernel's own, not the angle's rounding.
                worst = std::fmax(worst, std::fabs(s[i] - std::sin(double(angles[i]))));
                worst = std::fmax(worst, std::fabs(c[i] - std::cos(double(angles[i]))));
            }
        }
        // The reduction by four parts of pi/2 keeps the error flat over
        // these ranges.
        EXPECT_LE(worst, kSinCos) << "angles up to " << range;
    }
}

// Exact value of a 16-bit pattern, from its definition.
float HalfValue(uint16_t h) {
    // Bits 10 to 14 are the exponent field and bits 0 to 9 the mantissa; for 0x4200, e = 16 and m
    // = 512, giving 1.5 * 2^1 = 3.
    const int e = (h >> 10) & 0x1F;
    const int m = h & 0x3FF;
    // Exponent field 0 means zero or a subnormal, m * 2^-24, so 0x0003 is 3 * 2^-24; each result
    // is exact in float.
    const float magnitude =
        e == 0 ? std::ldexp(float(m), -24) : std::ldexp(1.0f + m / 1024.0f, e - 15);
    // Bit 15 flips the sign, so 0x8000 gives -0.0f.
    return (h & 0x8000) ? -magnitude : magnitude;
}

TEST(SseClassHalf, EveryPatternConvertsExactly) {
    std::vector<Half> in(65536);
    for (uint32_t i = 0; i < in.size(); ++i) in[i] = static_cast<Half>(i);
    for (const auto& form : SseClassForms<SlotId::Float16To32Array>()) {
        SCOPED_TRACE(form.family);
        std::vector<float> out(in.size());
        ASSERT_EQ(form.function(out.data(), in.data(), 65536), out.data());
        // Comparing bit patterns rather than float values makes a +0 in place of -0 fail.
        for (uint32_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(Bits(out[i]), Bits(HalfValue(in[i]))) << std::hex << "pattern 0x" << i;
    }
}

TEST(SseClassHalf, GroupsOfEightAndTheScalarRest) {
    // Every length up to 25, starting at an odd element so the groups are
    // not aligned, with denormals, zeros and exponent code 31 in the mix.
    const Half mix[] = {0x0001, 0x8000, 0x03FF, 0x7C00, 0x3C00, 0x0000, 0xFFFF, 0x0400, 0x83FF,
                        0x7FFF, 0x0200, 0xC000, 0x2E66, 0x8001, 0x7BFF, 0x0155, 0x1234, 0xABCD,
                        0x0000, 0x8000, 0x03FE, 0x7C01, 0x4000, 0x0010, 0x5555, 0x0001};
    for (const auto& form : SseClassForms<SlotId::Float16To32Array>()) {
        for (uint32_t n = 0; n <= 25; ++n) {
            SCOPED_TRACE(form.family + " n=" + std::to_string(n));
            // The sentinel 99 fills one slot before the output and every slot past the n written
            // ones, catching stray writes.
            std::vector<float> out(27, 99.0f);
            // Both arrays start one element in, and mix holds 26 entries, so n = 25 reads exactly
            // to its end.
            ASSERT_EQ(form.function(out.data() + 1, mix + 1, n), out.data() + 1);
            EXPECT_EQ(out[0], 99.0f);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(Bits(out[1 + i]), Bits(HalfValue(mix[1 + i]))) << i;
            for (uint32_t i = n + 1; i < out.size(); ++i) ASSERT_EQ(out[i], 99.0f) << i;
        }
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
