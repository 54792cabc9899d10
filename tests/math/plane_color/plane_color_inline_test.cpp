// The inline plane and colour helpers, against double references and the
// dispatched plane builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "tests/support/ulp.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

using test::NearUlps;
using test::RecordNearUlps;

// Builds a fresh distribution on each call, so every value depends only on the engine's state. The
// fixed seeds below make each run draw the same values, uniform in [-100, 100).
float RandomValue(std::mt19937& rng) {
    return std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng);
}

// ---- Planes -------------------------------------------------------------------

TEST(PlaneInline, HelpersAreConstantExpressions) {
    static constexpr Plane p(1, -2, 3, 4);
    static constexpr Vector4 v4(2, 1, -1, 0.5f);
    static constexpr Vector3 v3(2, 1, -1);
    // Worked: 1·2 + (-2)·1 + 3·(-1) + 4·0.5 = -1. PlaneDotCoord adds d in place of the w term (2 -
    // 2 - 3 + 4 = 1), and PlaneDotNormal adds nothing (-3).
    static_assert(PlaneDot(&p, &v4) == -1.0f);
    static_assert(PlaneDotCoord(&p, &v3) == 1.0f);
    static_assert(PlaneDotNormal(&p, &v3) == -3.0f);
    // The lambda writes through an output pointer during constant evaluation, so PlaneScale must
    // work in a constexpr context. Scaling (1, -2, 3, 4) by -2 gives (-2, 4, -6, -8).
    static_assert([] {
        Plane out{};
        PlaneScale(&out, &p, -2);
        return out.a == -2 && out.b == 4 && out.c == -6 && out.d == -8;
    }());
}

// Through a point with a unit normal, the plane equation at a point is its
// signed distance: zero on the plane, k at k units along the normal.
TEST(PlaneDotCoord, IsTheSignedDistanceFromAPlaneWithUnitNormal) {
    // 0.6² + 0.8² = 1, so the normal has unit length up to float rounding. The relative tolerance
    // 1e-5 (1 + |k|) absorbs that rounding as k grows.
    const Vector3 point(1, -2, 3), normal(0.6f, 0, -0.8f);
    Plane plane;
    PlaneFromPointNormal(&plane, &point, &normal);
    for (const float k : {0.0f, 1.0f, -2.5f, 40.0f}) {
        const Vector3 q = point + normal * k;
        EXPECT_NEAR(PlaneDotCoord(&plane, &q), k, 1e-5 * (1 + std::fabs(k))) << k;
    }
    // Along the normal one unit per unit; across it nothing.
    const Vector3 across(0.8f, 5, 0.6f);
    EXPECT_NEAR(PlaneDotNormal(&plane, &normal), 1.0, 1e-6);
    // across · normal = 0.6·0.8 + 0·5 - 0.8·0.6. The two products are the same float product in
    // either order, so once the plane keeps the normal's components the sum cancels to exactly
    // zero.
    EXPECT_EQ(PlaneDotNormal(&plane, &across), 0.0f);
}

TEST(PlaneInline, DotsMatchDoubleReferenceAndAgreeOnW) {
    std::mt19937 rng(21);
    for (int trial = 0; trial < 200; ++trial) {
        const Plane p(RandomValue(rng), RandomValue(rng), RandomValue(rng), RandomValue(rng));
        const Vector3 v(RandomValue(rng), RandomValue(rng), RandomValue(rng));
        // Each product of two floats is exact in double, so the reference is off only by two
        // double additions, far below the float tolerances.
        const double terms[] = {double(p.a) * v.x, double(p.b) * v.y, double(p.c) * v.z};
        const double normal = terms[0] + terms[1] + terms[2];
        // The sum of absolute terms bounds the error even when the terms cancel: each rounding, at
        // unit roundoff 2^-24, adds at most 2^-24 times it.
        const double magnitude = std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]);
        // Three products and two sums (three with d), each rounded once.
        EXPECT_NEAR(PlaneDotNormal(&p, &v), normal, 3 * 0x1p-24 * magnitude);
        EXPECT_NEAR(PlaneDotCoord(&p, &v), normal + p.d,
                    4 * 0x1p-24 * (magnitude + std::fabs(p.d)));
        // A homogeneous point (w = 1) and a direction (w = 0).
        const Vector4 point(v.x, v.y, v.z, 1), direction(v.x, v.y, v.z, 0);
        // Exact equality: multiplying d by 1, or the w term by 0, adds no rounding of its own, so
        // the four-component dot must round as the three-component forms do.
        EXPECT_EQ(PlaneDot(&p, &point), PlaneDotCoord(&p, &v));
        EXPECT_EQ(PlaneDot(&p, &direction), PlaneDotNormal(&p, &v));
    }
}

TEST(PlaneScale, ScalesEveryCoefficientAndKeepsThePlane) {
    const Vector3 p1(1, 2, 3), p2(-4, 0.5f, 2), p3(0, 7, -1);
    Plane plane;
    PlaneFromPoints(&plane, &p1, &p2, &p3);
    for (const float s : {2.0f, -0.5f, 1e3f}) {
        Plane scaled;
        // The helpers return their output pointer.
        EXPECT_EQ(PlaneScale(&scaled, &plane, s), &scaled);
        // Zero ulps: each coefficient must be exactly one float multiplication by s.
        EXPECT_TRUE(
            RecordNearUlps(scaled, Plane(plane.a * s, plane.b * s, plane.c * s, plane.d * s), 0));
        // The same points still lie on it.
        for (const Vector3* q : {&p1, &p2, &p3})
            EXPECT_NEAR(PlaneDotCoord(&scaled, q), 0.0, 1e-4 * std::fabs(s)) << s;
        // An output that aliases its input must give the same bits as a separate output.
        Plane inPlace = plane;
        EXPECT_TRUE(RecordNearUlps(*PlaneScale(&inPlace, &inPlace, s), scaled, 0));
    }
}

// ---- Colours ----------------------------------------------------------------------

// Values whose results are exact, distinct in every component, some outside [0, 1].
constexpr Color kA(0.25f, 0.5f, 1, 0.75f);
// Every component of kA and kB, and of each result below, is a short sum of powers of two, so the
// exact comparisons need no tolerance.
constexpr Color kB(0.5f, -1, 2, 0.5f);

TEST(ColorInline, HelpersAreConstantExpressions) {
    static_assert([] {
        Color out{};
        // Each following step reads and writes out, so the chain also checks aliased output during
        // constant evaluation.
        ColorLerp(&out, &kA, &kB, 0.5f);
        ColorModulate(&out, &out, &kB);
        ColorNegative(&out, &out);
        ColorAdd(&out, &out, &kA);
        ColorSubtract(&out, &out, &kB);
        ColorScale(&out, &out, 2);
        // lerp (0.375, -0.25, 1.5, 0.625), modulate (0.1875, 0.25, 3, 0.3125), negative
        // (0.8125, 0.75, -2, 0.3125), + a (1.0625, 1.25, -1, 1.0625), - b (0.5625, 2.25,
        // -3, 0.5625), scale 2:
        return out == Color(1.125f, 4.5f, -6, 1.125f);
    }());
}

// std::function gives one type both to the plain helpers and to lambdas that fix the scale or
// weight and ignore an unused input.
TEST(ColorInline, EachHelperOnExactValues) {
    using Helper = std::function<Color*(Color*, const Color*, const Color*)>;
    const struct {
        const char* name;
        Helper helper;
        Color expected;
    } cases[] = {
        {"add", ColorAdd, {0.75f, -0.5f, 3, 1.25f}},
        {"subtract", ColorSubtract, {-0.25f, 1.5f, -1, 0.25f}},
        {"modulate", ColorModulate, {0.125f, -0.5f, 2, 0.375f}},
        {"scale by 2",
         [](Color* o, const Color* a, const Color*) { return ColorScale(o, a, 2); },
         {0.5f, 1, 2, 1.5f}},
        {"lerp at 0.5",
         [](Color* o, const Color* a, const Color* b) { return ColorLerp(o, a, b, 0.5f); },
         {0.375f, -0.25f, 1.5f, 0.625f}},
        {"lerp at -2",
         [](Color* o, const Color* a, const Color* b) { return ColorLerp(o, a, b, -2); },
         {-0.25f, 3.5f, -1, 1.25f}},
        // 1 - r, 1 - g, 1 - b with alpha kept, out of range too.
        {"negative of a",
         [](Color* o, const Color* a, const Color*) { return ColorNegative(o, a); },
         {0.75f, 0.5f, 0, 0.75f}},
        {"negative of b",
         [](Color* o, const Color*, const Color* b) { return ColorNegative(o, b); },
         {0.5f, 2, -1, 0.5f}},
    };
    // Worked, for lerp at -2: green is 0.5 + (-2)(-1 - 0.5) = 3.5, outside both inputs.
    for (const auto& c : cases) {
        Color out;
        EXPECT_EQ(c.helper(&out, &kA, &kB), &out) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        // The output may be either input.
        Color first = kA, second = kB;
        // first starts as kA and second as kB, so each call overwrites the very input it reads.
        EXPECT_EQ(*c.helper(&first, &first, &kB), c.expected) << c.name << ", out = a";
        EXPECT_EQ(*c.helper(&second, &kA, &second), c.expected) << c.name << ", out = b";
    }
}

TEST(ColorInline, MatchDoubleReference) {
    std::mt19937 rng(22);
    for (int trial = 0; trial < 200; ++trial) {
        const Color a(RandomValue(rng), RandomValue(rng), RandomValue(rng), RandomValue(rng));
        const Color b(RandomValue(rng), RandomValue(rng), RandomValue(rng), RandomValue(rng));
        // s lies in [-10, 10), which keeps lerp's extrapolated results within float range.
        const float s = RandomValue(rng) / 10;
        const double da[] = {a.r, a.g, a.b, a.a}, db[] = {b.r, b.g, b.b, b.a};
        Color out;
        float result[4];
        // Copies the four floats in r, g, b, a order, matching da and db.
        auto components = [&](const Color* c) { std::memcpy(result, c, sizeof result); };
        // One rounding of an exact sum or product: the nearest float.
        components(ColorAdd(&out, &a, &b));
        // A sum, difference or product of two floats in this range is exact in double, so float()
        // of it is the correctly rounded result, and 0 ulps demands exactly that.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearUlps(result[i], float(da[i] + db[i]), 0));
        components(ColorSubtract(&out, &a, &b));
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearUlps(result[i], float(da[i] - db[i]), 0));
        components(ColorModulate(&out, &a, &b));
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearUlps(result[i], float(da[i] * db[i]), 0));
        components(ColorScale(&out, &a, s));
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearUlps(result[i], float(da[i] * s), 0));
        components(ColorNegative(&out, &a));
        // 1 - r is exact in double as well. Alpha is checked separately below.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(NearUlps(result[i], float(1 - da[i]), 0));
        // Alpha must come through unchanged, down to its bits.
        EXPECT_EQ(test::Bits(result[3]), test::Bits(a.a));
        // Three roundings, judged against the size of the terms.
        components(ColorLerp(&out, &a, &b, s));
        for (int i = 0; i < 4; ++i) {
            // |a| + |s|(|a| + |b|) bounds every intermediate of the three roundings: b - a, the
            // product by s, and the final add.
            const double terms =
                std::fabs(da[i]) + std::fabs(s) * (std::fabs(da[i]) + std::fabs(db[i]));
            EXPECT_NEAR(result[i], da[i] + s * (db[i] - da[i]), 3 * 0x1p-24 * terms);
        }
    }
}

}  // namespace
}  // namespace v3id
