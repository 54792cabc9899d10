// The 3DNow! kernels against the standard functions (in double) and their
// special cases.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/cpu/amd3dnow/amd3dnow_trig.h"
#include "tests/support/ulp.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

float Acos(float x) { return LowFloat(Acos3DNow(Splat(x))); }
float Atan2(float y, float x) { return LowFloat(Atan2_3DNow(Splat(x), Splat(y))); }
struct CosSin {
    float cos, sin;
};
CosSin SinCos(float x) {
    const M64 r = SinCos3DNow(MakeFloats(x, 123.0f));  // the high lane is not read
    return {LowFloat(r), HighFloat(r)};
}

constexpr double kPi = std::numbers::pi;

// The largest absolute error of f against the reference over [from, to].
template <typename F, typename R>
double MaxError(F f, R reference, double from, double to, int steps) {
    double worst = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const float x = static_cast<float>(from + (to - from) * i / steps);
        worst = std::max(worst,
                         std::fabs(static_cast<double>(f(x)) - reference(static_cast<double>(x))));
    }
    return worst;
}

// The rational approximation is good to about 1e-7 absolute on [0, 0.575];
// the half-angle branch doubles that error and the results (up to pi) carry
// a rounding of up to 1.2e-7 more. Measured worst case: 3.4e-7.
TEST(Acos3DNowKernel, WithinItsBoundOfTheStandardFunction) {
    const double error = MaxError(
        Acos, [](double x) { return std::acos(x); }, -1.0, 1.0, 200000);
    EXPECT_LT(error, 4e-7);
    RecordProperty("max_abs_error", std::to_string(error));
}

TEST(Acos3DNowKernel, SpecialCases) {
    EXPECT_EQ(Acos(1.0f), 0.0f);
    EXPECT_NEAR(Acos(-1.0f), kPi, 2.4e-7);
    EXPECT_EQ(test::Bits(Acos(-1.0f)), test::Bits(2.0f * std::numbers::pi_v<float> / 2.0f));
    EXPECT_EQ(test::Bits(Acos(0.0f)), 0x3FC90FDBu);  // pi/2 exactly as stored
    EXPECT_EQ(test::Bits(Acos(-0.0f)), 0x3FC90FDBu);
    for (float out : {1.5f, -1.5f, INFINITY, -INFINITY, NAN, 1.0000001f})
        EXPECT_EQ(test::Bits(Acos(out)), 0u) << out;
}

// 0.575 takes the half-angle branch, 0.57 the direct one: both are accurate,
// and the two branches meet without a step at the threshold.
TEST(Acos3DNowKernel, BranchesMeetAtTheThreshold) {
    for (float x : {0.57f, 0.574999988f, 0.575f, 0.58f, -0.57f, -0.575f}) {
        EXPECT_NEAR(Acos(x), std::acos(double(x)), 3e-7) << x;
    }
    const float below = std::nextafter(0.575f, 0.0f);
    EXPECT_NEAR(Acos(below) - Acos(0.575f), std::acos(double(below)) - std::acos(0.575), 4e-7);
}

// The series' error at r = pi/4 is about 3e-7 for the sine and 2.5e-8 for
// the cosine; the two-part reduction adds about n * 3e-11. Within
// [-4*pi, 4*pi] the measured worst case is 3.7e-7 (sine) and 3.6e-7
// (cosine), the rounding of results near 1 included.
TEST(SinCos3DNowKernel, WithinItsBoundOfTheStandardFunctions) {
    const double range = 4 * kPi;
    EXPECT_LT(MaxError([](float x) { return SinCos(x).sin; }, [](double x) { return std::sin(x); },
                       -range, range, 200000),
              4.5e-7);
    EXPECT_LT(MaxError([](float x) { return SinCos(x).cos; }, [](double x) { return std::cos(x); },
                       -range, range, 200000),
              4.5e-7);
    EXPECT_LT(MaxError([](float x) { return LowFloat(Sin3DNow(Splat(x))); },
                       [](double x) { return std::sin(x); }, -range, range, 20000),
              4.5e-7);
}

// The middle of every octant, for positive and negative angles: each
// octant's exchange and sign rules.
TEST(SinCos3DNowKernel, EveryOctantBothSigns) {
    for (int octant = 0; octant < 8; ++octant) {
        for (double sign : {1.0, -1.0}) {
            const double x = sign * (octant + 0.5) * kPi / 4;
            const CosSin r = SinCos(static_cast<float>(x));
            EXPECT_NEAR(r.cos, std::cos(x), 3e-7) << "octant " << octant << " sign " << sign;
            EXPECT_NEAR(r.sin, std::sin(x), 3e-7) << "octant " << octant << " sign " << sign;
        }
    }
}

// At 3*pi/4 the truncation of n picks octant 3, whose r is pi/4: there the
// sine series stops short by the next Taylor term, (pi/4)^9 / 9! = 3.1e-7,
// which is the "about 3e-7" of the series; 3.2e-7 allows for it.
TEST(SinCos3DNowKernel, DocumentedPoints) {
    const double h = std::sqrt(0.5);
    const CosSin a = SinCos(static_cast<float>(3 * kPi / 4));
    EXPECT_NEAR(a.cos, -h, 3.2e-7);
    EXPECT_NEAR(a.sin, h, 3.2e-7);
    const CosSin b = SinCos(static_cast<float>(-3 * kPi / 4));
    EXPECT_NEAR(b.cos, -h, 3.2e-7);
    EXPECT_NEAR(b.sin, -h, 3.2e-7);
    const M64 s = Sin3DNow(Splat(static_cast<float>(-kPi / 6)));
    EXPECT_NEAR(LowFloat(s), -0.5, 3e-7);
    EXPECT_EQ(test::Bits(LowFloat(s)), test::Bits(HighFloat(s)));  // both places
    const CosSin zero = SinCos(0.0f);
    EXPECT_EQ(zero.cos, 1.0f);
    EXPECT_EQ(zero.sin, 0.0f);
}

// About 1.6e-9 before rounding; the results (up to pi) round by up to
// 1.2e-7, and the reciprocal and the quadrant sums add a little more.
// Measured worst case over the whole circle: 2.9e-7.
TEST(Atan2_3DNowKernel, EveryQuadrantSwappedAndNot) {
    double worst = 0.0;
    for (int i = 0; i < 3600; ++i) {
        const double angle = -kPi + (i + 0.5) * (2 * kPi / 3600);
        for (double radius : {1.0, 0.01, 250.0}) {
            const float x = static_cast<float>(radius * std::cos(angle));
            const float y = static_cast<float>(radius * std::sin(angle));
            worst = std::max(worst, std::fabs(Atan2(y, x) - std::atan2(double(y), double(x))));
        }
    }
    EXPECT_LT(worst, 3.5e-7);
}

TEST(Atan2_3DNowKernel, DocumentedPoints) {
    EXPECT_NEAR(Atan2(1.0f, 1.0f), kPi / 4, 1e-7);  // equal magnitudes: not swapped
    EXPECT_NEAR(Atan2(-0.5f, -1.0f), -(kPi - std::atan(0.5)), 2.4e-7);
    EXPECT_NEAR(Atan2(1.0f, 0.0f), kPi / 2, 1.2e-7);
    EXPECT_NEAR(Atan2(-1.0f, 0.0f), -kPi / 2, 1.2e-7);
    EXPECT_NEAR(Atan2(0.0f, -1.0f), kPi, 2.4e-7);
    EXPECT_EQ(Atan2(0.0f, 1.0f), 0.0f);
    EXPECT_NEAR(Atan2(3.0f, -0.001f), std::atan2(3.0, -0.001), 2.4e-7);  // swapped, x < 0
}

TEST(Kernels3DNow, ReturnWithTheMmxStateStillInUse) {
    femms();
    (void)Acos(0.3f);
    EXPECT_TRUE(MmxStateInUse());  // the calling form ends it
    femms();
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
