// What the portable vector operations promise beyond agreeing with their
// references: the shared near-equality threshold, the tangents of the Hermite
// spline, and narrow forms that are the leading components of the wide ones.
// Every family's forms are tested in vector_forms_test.cpp.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "math/runtime/dispatch.h"
#include "math/vector/thresholds.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using test::SameBits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- The shared thresholds --------------------------------------------------

TEST(FloatNearlyEqual, ClosedIntervalOfTwoToTheMinus23) {
    const struct {
        float a, b;
        bool nearlyEqual;
    } cases[] = {
        {1.0f, 1.0f, true},
        {1.0f + 0x1p-23f, 1.0f, true},   // exactly the bound
        {1.0f - 0x1p-23f, 1.0f, true},   // exactly the bound, below
        {1.0f + 0x1p-22f, 1.0f, false},  // next float beyond it
        {1.0f - 0x3p-24f, 1.0f, false},
        {0x1p-24f, -0x1p-24f, true},   // a difference that is exact only above single precision
        {0x1p-23f, -0x1p-50f, false},  // 2^-23 + 2^-50 rounds to 2^-23 in single precision
        {kNaN, kNaN, false},
        {kNaN, 1.0f, false},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::FloatNearlyEqual(c.a, c.b), c.nearlyEqual) << c.a << " vs " << c.b;
}

TEST(FloatNearlyEqual, ThresholdsHaveTheirBitPatterns) {
    EXPECT_EQ(test::Bits(static_cast<float>(detail::kNearlyEqualBound)), 0x34000000u);
    EXPECT_EQ(test::Bits(detail::kZeroLengthThreshold), 0x00800000u);
}

// ---- Interpolation ----------------------------------------------------------

const Vector3 kP1 = {1, -3, 2};
const Vector3 kP2 = {4, 0.5f, -1};

TEST(Vec3Hermite, LeavesWithTheGivenTangents) {
    // Central differences around s = 0 and s = 1 recover t1 and t2.
    const Vector3 t1 = {3, -1, 0.5f}, t2 = {-2, 4, 1};
    const float h = 1.0f / 1024;
    for (const auto& [s, tangent] : {std::pair{0.0f, t1}, std::pair{1.0f, t2}}) {
        Vector3 before, after;
        portable::Vec3Hermite(&before, &kP1, &t1, &kP2, &t2, s - h);
        portable::Vec3Hermite(&after, &kP1, &t1, &kP2, &t2, s + h);
        EXPECT_NEAR((after.x - before.x) / (2 * h), tangent.x, 1e-3) << "s = " << s;
        EXPECT_NEAR((after.y - before.y) / (2 * h), tangent.y, 1e-3) << "s = " << s;
        EXPECT_NEAR((after.z - before.z) / (2 * h), tangent.z, 1e-3) << "s = " << s;
    }
}

// ---- What every operation of the family shares ---------------------------------

// The 2-, 3- and 4-component forms differ only in the number of components:
// the leading components of the wider result are the narrower result.
TEST(VectorInterpolation, NarrowFormsAreTheLeadingComponentsOfTheWideOnes) {
    const Vector4 a = {1, -2, 3, 0.5f}, b = {-0.5f, 4, 2, -3}, c = {2, 2, -1, 1}, d = {0, 1, 5, -2};
    const Vector3 a3 = {a.x, a.y, a.z}, b3 = {b.x, b.y, b.z}, c3 = {c.x, c.y, c.z},
                  d3 = {d.x, d.y, d.z};
    const Vector2 a2 = {a.x, a.y}, b2 = {b.x, b.y}, c2 = {c.x, c.y}, d2 = {d.x, d.y};
    const float s = 0.3f, f = 0.2f, g = 0.7f;

    Vector4 w;
    Vector3 v3;
    Vector2 v2;
    auto expectLeading = [&](const char* what) {
        EXPECT_TRUE(SameBits(v3, Vector3{w.x, w.y, w.z})) << what;
        EXPECT_TRUE(SameBits(v2, Vector2{w.x, w.y})) << what;
    };
    portable::Vec4Hermite(&w, &a, &b, &c, &d, s);
    portable::Vec3Hermite(&v3, &a3, &b3, &c3, &d3, s);
    portable::Vec2Hermite(&v2, &a2, &b2, &c2, &d2, s);
    expectLeading("Hermite");
    portable::Vec4CatmullRom(&w, &a, &b, &c, &d, s);
    portable::Vec3CatmullRom(&v3, &a3, &b3, &c3, &d3, s);
    portable::Vec2CatmullRom(&v2, &a2, &b2, &c2, &d2, s);
    expectLeading("Catmull-Rom");
    portable::Vec4BaryCentric(&w, &a, &b, &c, f, g);
    portable::Vec3BaryCentric(&v3, &a3, &b3, &c3, f, g);
    portable::Vec2BaryCentric(&v2, &a2, &b2, &c2, f, g);
    expectLeading("barycentric");
}

}  // namespace
}  // namespace v3id
