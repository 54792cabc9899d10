// SinCos4Sse on its own. The SSE half-float conversion is tested with every
// family's in tests/math/vector/half_forms_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/cpu/sse/sse_sincos4.h"
#include "math/cpu/sse2/sse2_sincos4.h"
#include "tests/math/cpu/sse/sse_class.h"
#include "tests/support/tolerance.h"

namespace v3id::test::sse_class {
namespace {

// The kernels' bound against the exact sines and cosines, from the one table.
constexpr double kSinCos = ToleranceOf("sse", OperationKind::Kernel).relative;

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
            ASSERT_TRUE(SameBits(s, s2) && SameBits(c, c2));
            for (int i = 0; i < 4; ++i) {
                worst = std::fmax(worst, std::fabs(s[i] - std::sin(double(angles[i]))));
                worst = std::fmax(worst, std::fabs(c[i] - std::cos(double(angles[i]))));
            }
        }
        // The reduction by four parts of pi/2 keeps the error flat over
        // these ranges.
        EXPECT_LE(worst, kSinCos) << "angles up to " << range;
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
