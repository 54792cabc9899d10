#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "v3id/v3id.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using test::NearUlps;
using test::RecordNearUlps;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- ColorAdjustSaturation -------------------------------------------------

TEST(ColorAdjustSaturation, PullsTowardsOrPushesAwayFromTheGreyOfEqualLuminance) {
    struct Case {
        Color in;
        float s;
        Color expected;
    } cases[] = {
        {{1, 0, 0, 0.5f}, 0, {0.2125f, 0.2125f, 0.2125f, 0.5f}},
        {{0, 1, 0, 1}, 0, {0.7154f, 0.7154f, 0.7154f, 1}},
        {{0, 0, 1, -3}, 0, {0.0721f, 0.0721f, 0.0721f, -3}},
        {{1, 0, 0, 1}, 2, {1.7875f, -0.2125f, -0.2125f, 1}},
        {{0.2f, 0.4f, 0.9f, 0.3f}, 1, {0.2f, 0.4f, 0.9f, 0.3f}},
        {{1, 1, 1, 0}, 5, {1, 1, 1, 0}},  // grey stays grey
    };
    for (const Case& c : cases) {
        Color out;
        EXPECT_EQ(ColorAdjustSaturation(&out, &c.in, c.s), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 2, 1e-7f)) << c.in.r << " " << c.s;
    }
}

TEST(ColorAdjustSaturation, MatchesTheLuminanceFormulaUnclampedAndInPlace) {
    const Color colours[] = {{0.3f, 0.6f, 0.1f, 0.7f}, {2, -1, 0.5f, 1}, {-0.2f, 0.9f, 1.4f, kNaN}};
    for (const Color& c : colours)
        for (float s : {-1.0f, 0.25f, 3.0f}) {
            const double lum = 0.2125 * c.r + 0.7154 * c.g + 0.0721 * c.b;
            const Color expected{float((c.r - lum) * s + lum), float((c.g - lum) * s + lum),
                                 float((c.b - lum) * s + lum), c.a};
            Color out = c;
            ColorAdjustSaturation(&out, &out, s);
            EXPECT_TRUE(RecordNearUlps(out, expected, 4, 2e-7f)) << c.r << " " << s;
            EXPECT_EQ(test::Bits(out.a), test::Bits(c.a));  // alpha copied as it is
        }
}

// ---- ColorAdjustContrast ---------------------------------------------------

TEST(ColorAdjustContrast, ScalesTheDistanceFromMidGrey) {
    struct Case {
        Color in;
        float k;
        Color expected;
    } cases[] = {
        {{0.75f, 0.25f, 0.5f, 1}, 2, {1, 0, 0.5f, 1}},
        {{0.75f, 0.25f, 0.9f, 0.2f}, 0, {0.5f, 0.5f, 0.5f, 0.2f}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, 1, {0.1f, 0.2f, 0.3f, 0.4f}},
        {{1, 0, 2, 7}, -1, {0, 1, -1, 7}},
        {{0.9f, 0.1f, 0.5f, 1}, 3, {1.7f, -0.7f, 0.5f, 1}},  // not clamped
    };
    for (const Case& c : cases) {
        Color out = c.in;
        EXPECT_EQ(ColorAdjustContrast(&out, &out, c.k), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 2, 1e-7f)) << c.in.r << " " << c.k;
    }
}

// ---- FresnelTerm -----------------------------------------------------------

// The unpolarised reflectance written from its closed form, with g from
// |n^2 + c^2 - 1| as the function defines it, and the same clamp.
double ReferenceFresnel(double c, double n) {
    const double g = std::sqrt(std::fabs(n * n + c * c - 1));
    const double a = (g - c) / (g + c);
    const double b = (c * (g + c) - 1) / (c * (g - c) + 1);
    return std::clamp(0.5 * a * a * (1 + b * b), 0.0, 1.0);
}

TEST(FresnelTerm, NamedValues) {
    EXPECT_TRUE(NearUlps(FresnelTerm(1.0f, 1.5f), 0.04f, 1));
    EXPECT_EQ(FresnelTerm(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(FresnelTerm(0.0f, 1.5f), 1.0f);
    EXPECT_EQ(FresnelTerm(-0.5f, 1.5f), 1.0f);
    EXPECT_EQ(FresnelTerm(-0.0f, 1.5f), 1.0f);
}

TEST(FresnelTerm, ReturnsOneOnlyBelowTheSmallestNormalCosine) {
    const float smallestNormal = std::numeric_limits<float>::min();
    const float largestSubnormal = std::nextafter(smallestNormal, 0.0f);
    EXPECT_EQ(FresnelTerm(largestSubnormal, 1.5f), 1.0f);
    // At the smallest normal cosine the formula runs, and at grazing
    // incidence it is within rounding of total reflection.
    const float atThreshold = FresnelTerm(smallestNormal, 1.5f);
    EXPECT_TRUE(NearUlps(atThreshold, float(ReferenceFresnel(smallestNormal, 1.5)), 4));
    // A NaN cosine does not take the early exit, and the NaN comes back.
    EXPECT_TRUE(std::isnan(FresnelTerm(kNaN, 1.5f)));
    EXPECT_TRUE(std::isnan(FresnelTerm(0.5f, kNaN)));
}

TEST(FresnelTerm, FollowsTheClosedFormIncludingTotalInternalReflection) {
    // g^2 + c^2 and 2cg are rounded to single precision before their
    // difference (g - c)^2 is taken, so where they nearly cancel the result
    // carries an absolute error of about one ulp of g^2 + c^2 over 2(g + c)^2.
    for (float n : {1.0f, 1.33f, 1.5f, 2.4f, 0.75f, 0.5f})
        for (float c : {0.01f, 0.1f, 0.3f, 0.5f, 0.7071f, 0.9f, 1.0f}) {
            const float f = FresnelTerm(c, n);
            EXPECT_TRUE(test::NearUlpsOrAbs(f, float(ReferenceFresnel(c, n)), 8, 1e-7f))
                << "c=" << c << " n=" << n;
            EXPECT_GE(f, 0.0f);
            EXPECT_LE(f, 1.0f);
        }
}

}  // namespace
}  // namespace v3id
