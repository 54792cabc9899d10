// Normalisation, the four-dimensional cross product and the interpolations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/vector/thresholds.h"
#include "tests/math/vector/vector_forms.h"
#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::ArithmeticTolerance;
using test::ExpectEveryForm;
using test::ReciprocalTolerance;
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

// ---- Normalisation ------------------------------------------------------------

TEST(VectorNormalize, EveryFormScalesToUnitLength) {
    const Vector2 v2 = {3, 4};
    ExpectEveryForm<SlotId::Vec2Normalize>(ReciprocalTolerance, Vector2{0.6f, 0.8f}, &v2);
    const Vector4 ones = {1, 1, 1, 1};
    ExpectEveryForm<SlotId::Vec4Normalize>(ReciprocalTolerance, Vector4{0.5f, 0.5f, 0.5f, 0.5f},
                                           &ones);
    const Vector3 v = {1, -2, 3};
    const double k = 1 / std::sqrt(14.0);
    ExpectEveryForm<SlotId::Vec3Normalize>(ReciprocalTolerance,
                                           Vector3{float(k), float(-2 * k), float(3 * k)}, &v);
    const Vector3 large = {3e15f, 0, -4e15f};
    ExpectEveryForm<SlotId::Vec3Normalize>(ReciprocalTolerance, Vector3{0.6f, 0, -0.8f}, &large);
    const Vector4 w = {0, 0, 0, -2};
    ExpectEveryForm<SlotId::Vec4Normalize>(ReciprocalTolerance, Vector4{0, 0, 0, -1}, &w);
}

// The portable rules: a squared length within 2^-23 of 1 copies the input
// bit for bit, one at or below the smallest normal float (or NaN) gives zero.
TEST(VectorNormalize, PortableNearUnitCopyAndZeroThreshold) {
    const struct {
        Vector3 in;
        bool copied;
        const char* why;
    } unitCases[] = {
        {{1, 0, 0}, true, "exactly unit"},
        {{0.6f, 0.8f, 0}, true, "squared length rounds to within 2^-23 of 1"},
        {{1, 0x1p-12f, 0x1p-12f}, true, "squared length exactly 1 + 2^-23"},
        {{1 - 0x1p-24f, 0, 0}, true, "squared length 1 - 2^-23"},
        {{1 - 0x1p-23f, 0, 0}, false, "squared length 1 - 2^-22"},
        {{1 + 0x1p-23f, 0, 0}, false, "squared length 1 + 2^-22"},
    };
    for (const auto& c : unitCases) {
        Vector3 out;
        portable::Vec3Normalize(&out, &c.in);
        if (c.copied) {
            EXPECT_TRUE(SameBits(out, c.in)) << c.why;
        } else {
            EXPECT_FALSE(SameBits(out, c.in)) << c.why;
            EXPECT_TRUE(test::RecordNearUlps(out, Vector3{1, 0, 0}, 1)) << c.why;
        }
    }

    const Vector3 zeroCases[] = {
        {0, 0, 0},        {1e-20f, 0, 0},  // squared length 1e-40, below the threshold
        {0x1p-63f, 0, 0},                  // squared length exactly the threshold
        {kNaN, 1, 0},     {-0.0f, 0, 0},
    };
    for (const Vector3& in : zeroCases) {
        Vector3 out = {7, 7, 7};
        portable::Vec3Normalize(&out, &in);
        EXPECT_TRUE(SameBits(out, Vector3{0, 0, 0})) << in.x << " " << in.y << " " << in.z;
    }
    // Just above the threshold the vector is still scaled.
    const Vector3 tiny = {0x1.01p-63f, 0, 0};
    Vector3 out;
    portable::Vec3Normalize(&out, &tiny);
    EXPECT_TRUE(SameBits(out, Vector3{1, 0, 0}));

    // The same rules in two and four components.
    const Vector2 tiny2 = {1e-20f, 1e-20f};
    Vector2 out2 = {7, 7};
    portable::Vec2Normalize(&out2, &tiny2);
    EXPECT_TRUE(SameBits(out2, Vector2{0, 0}));
    const Vector4 unit4 = {0.5f, 0.5f, 0.5f, 0.5f};
    Vector4 out4;
    portable::Vec4Normalize(&out4, &unit4);
    EXPECT_TRUE(SameBits(out4, unit4));
    const Vector4 nan4 = {1, 2, 3, kNaN};
    portable::Vec4Normalize(&out4, &nan4);
    EXPECT_TRUE(SameBits(out4, Vector4{0, 0, 0, 0}));
}

// ---- Cross product --------------------------------------------------------

double Dot(const Vector4& a, const Vector4& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
}

TEST(Vec4Cross, OfTheFirstThreeAxesIsMinusTheFourth) {
    const Vector4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0}, z = {0, 0, 1, 0};
    ExpectEveryForm<SlotId::Vec4Cross>(ArithmeticTolerance, Vector4{0, 0, 0, -1}, &x, &y, &z);
    ExpectEveryForm<SlotId::Vec4Cross>(ArithmeticTolerance, Vector4{0, 0, 0, 1}, &y, &x, &z);
}

TEST(Vec4Cross, IsOrthogonalToItsInputsAndAntisymmetric) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> d(-4, 4);
    for (int trial = 0; trial < 20; ++trial) {
        const Vector4 u = {d(random), d(random), d(random), d(random)};
        const Vector4 v = {d(random), d(random), d(random), d(random)};
        const Vector4 w = {d(random), d(random), d(random), d(random)};
        for (const auto& form : test::FormsOf<SlotId::Vec4Cross>()) {
            Vector4 c, swapped;
            form.function(&c, &u, &v, &w);
            form.function(&swapped, &u, &w, &v);
            const double scale =
                4.0 * 4 * 4 * 4 * 8;  // |u||v||w| bounds |c|; scale for the dot products
            for (const Vector4* input : {&u, &v, &w})
                EXPECT_NEAR(Dot(c, *input), 0.0, scale * 4e-7) << form.family;
            EXPECT_TRUE(test::RecordNearUlps(swapped, Vector4{-c.x, -c.y, -c.z, -c.w}, 4, 1e-5f))
                << form.family;
        }
    }
}

// ---- Interpolation ----------------------------------------------------------

const Vector3 kP0 = {-1.5f, 2, 0.25f};
const Vector3 kP1 = {1, -3, 2};
const Vector3 kP2 = {4, 0.5f, -1};
const Vector3 kP3 = {2, 8, 3.5f};

Vector3 Combine(double a, const Vector3& p, double b, const Vector3& q, double c = 0,
                const Vector3& r = {}, double d = 0, const Vector3& s = {}) {
    return {float(a * p.x + b * q.x + c * r.x + d * s.x),
            float(a * p.y + b * q.y + c * r.y + d * s.y),
            float(a * p.z + b * q.z + c * r.z + d * s.z)};
}

TEST(Vec3Hermite, HitsItsEndpointsAndTheMidpointFormula) {
    const Vector3 t1 = kP0, t2 = kP3;
    ExpectEveryForm<SlotId::Vec3Hermite>(ArithmeticTolerance, kP1, &kP1, &t1, &kP2, &t2, 0.0f);
    ExpectEveryForm<SlotId::Vec3Hermite>(ArithmeticTolerance, kP2, &kP1, &t1, &kP2, &t2, 1.0f);
    ExpectEveryForm<SlotId::Vec3Hermite>(ArithmeticTolerance,
                                         Combine(0.5, kP1, 0.125, t1, 0.5, kP2, -0.125, t2), &kP1,
                                         &t1, &kP2, &t2, 0.5f);
    // The endpoints are exact in the portable form.
    Vector3 out;
    EXPECT_TRUE(SameBits(*portable::Vec3Hermite(&out, &kP1, &t1, &kP2, &t2, 0.0f), kP1));
    EXPECT_TRUE(SameBits(*portable::Vec3Hermite(&out, &kP1, &t1, &kP2, &t2, 1.0f), kP2));
}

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

TEST(Vec3CatmullRom, PassesThroughTheInnerPointsWithTheKnownMidpoint) {
    ExpectEveryForm<SlotId::Vec3CatmullRom>(ArithmeticTolerance, kP1, &kP0, &kP1, &kP2, &kP3, 0.0f);
    ExpectEveryForm<SlotId::Vec3CatmullRom>(ArithmeticTolerance, kP2, &kP0, &kP1, &kP2, &kP3, 1.0f);
    // At s = 1/2 the weights are (-1, 9, 9, -1) / 16.
    ExpectEveryForm<SlotId::Vec3CatmullRom>(
        ArithmeticTolerance, Combine(-1.0 / 16, kP0, 9.0 / 16, kP1, 9.0 / 16, kP2, -1.0 / 16, kP3),
        &kP0, &kP1, &kP2, &kP3, 0.5f);
}

TEST(Vec2CatmullRom, EvenlySpacedPointsGiveTheStraightLine) {
    const Vector2 p[4] = {{-1, 2}, {0, 3}, {1, 4}, {2, 5}};
    for (float s : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const Vector2 expected = {s, 3 + s};
        ExpectEveryForm<SlotId::Vec2CatmullRom>(ArithmeticTolerance, expected, &p[0], &p[1], &p[2],
                                                &p[3], s);
    }
}

TEST(Vec3BaryCentric, CornersMidpointsAndExtrapolation) {
    const struct {
        float f, g;
        Vector3 expected;
    } cases[] = {
        {0, 0, kP1},
        {1, 0, kP2},
        {0, 1, kP3},
        {0.5f, 0.5f, Combine(0.5, kP2, 0.5, kP3)},
        {-1, 0, Combine(2, kP1, -1, kP2)},
        {2, 3, Combine(-4, kP1, 2, kP2, 3, kP3)},
    };
    for (const auto& c : cases)
        ExpectEveryForm<SlotId::Vec3BaryCentric>(ArithmeticTolerance, c.expected, &kP1, &kP2, &kP3,
                                                 c.f, c.g);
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

    // And every family's form of each width agrees with the portable one.
    for (float t : {-0.5f, 0.3f, 1.7f}) {
        Vector4 e4;
        Vector3 e3;
        Vector2 e2;
        ExpectEveryForm<SlotId::Vec4Hermite>(
            ArithmeticTolerance, *portable::Vec4Hermite(&e4, &a, &b, &c, &d, t), &a, &b, &c, &d, t);
        ExpectEveryForm<SlotId::Vec2Hermite>(ArithmeticTolerance,
                                             *portable::Vec2Hermite(&e2, &a2, &b2, &c2, &d2, t),
                                             &a2, &b2, &c2, &d2, t);
        ExpectEveryForm<SlotId::Vec4CatmullRom>(ArithmeticTolerance,
                                                *portable::Vec4CatmullRom(&e4, &a, &b, &c, &d, t),
                                                &a, &b, &c, &d, t);
        ExpectEveryForm<SlotId::Vec2CatmullRom>(
            ArithmeticTolerance, *portable::Vec2CatmullRom(&e2, &a2, &b2, &c2, &d2, t), &a2, &b2,
            &c2, &d2, t);
        ExpectEveryForm<SlotId::Vec4BaryCentric>(ArithmeticTolerance,
                                                 *portable::Vec4BaryCentric(&e4, &a, &b, &c, t, g),
                                                 &a, &b, &c, t, g);
        ExpectEveryForm<SlotId::Vec2BaryCentric>(
            ArithmeticTolerance, *portable::Vec2BaryCentric(&e2, &a2, &b2, &c2, t, g), &a2, &b2,
            &c2, t, g);
        ExpectEveryForm<SlotId::Vec3Hermite>(ArithmeticTolerance,
                                             *portable::Vec3Hermite(&e3, &a3, &b3, &c3, &d3, t),
                                             &a3, &b3, &c3, &d3, t);
    }
}

// The output may be any input record: writing over input `slot` gives what
// writing into a separate record gives, in every form, and a narrower record
// leaves the floats after it alone. The records are the leading floats of
// Vector4s; `scalars` follow the record arguments.
template <SlotId S, std::size_t Inputs, typename... Scalars>
void ExpectOutputMayBeAnyInput(Scalars... scalars) {
    using Record = typename test::OutputOf<runtime::SlotFunction<S>>::type;
    const Vector4 inputs[4] = {{1, -2, 3, 0.5f}, {-0.5f, 4, 2, -3}, {2, 2, -1, 1}, {0, 1, 5, -2}};
    for (const auto& form : test::FormsOf<S>()) {
        auto run = [&](Vector4* records, Vector4* out) {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                form.function(reinterpret_cast<Record*>(out),
                              reinterpret_cast<const Record*>(records + I)..., scalars...);
            }
            (std::make_index_sequence<Inputs>{});
        };
        Vector4 records[4];
        std::memcpy(records, inputs, sizeof records);
        Vector4 separate = {};
        run(records, &separate);
        for (std::size_t slot = 0; slot < Inputs; ++slot) {
            std::memcpy(records, inputs, sizeof records);
            Vector4 expected = inputs[slot];
            std::memcpy(&expected, &separate, sizeof(Record));
            run(records, &records[slot]);
            EXPECT_TRUE(SameBits(records[slot], expected))
                << runtime::SlotName(uint32_t(S)) << " (" << form.family << ") writing over input "
                << slot;
        }
    }
}

TEST(VectorBasics, OutputMayBeAnyInputInEveryForm) {
    const float s = 0.375f, f = 0.25f, g = -0.5f;
    ExpectOutputMayBeAnyInput<SlotId::Vec2Normalize, 1>();
    ExpectOutputMayBeAnyInput<SlotId::Vec3Normalize, 1>();
    ExpectOutputMayBeAnyInput<SlotId::Vec4Normalize, 1>();
    ExpectOutputMayBeAnyInput<SlotId::Vec4Cross, 3>();
    ExpectOutputMayBeAnyInput<SlotId::Vec2Hermite, 4>(s);
    ExpectOutputMayBeAnyInput<SlotId::Vec3Hermite, 4>(s);
    ExpectOutputMayBeAnyInput<SlotId::Vec4Hermite, 4>(s);
    ExpectOutputMayBeAnyInput<SlotId::Vec2CatmullRom, 4>(s);
    ExpectOutputMayBeAnyInput<SlotId::Vec3CatmullRom, 4>(s);
    ExpectOutputMayBeAnyInput<SlotId::Vec4CatmullRom, 4>(s);
    ExpectOutputMayBeAnyInput<SlotId::Vec2BaryCentric, 3>(f, g);
    ExpectOutputMayBeAnyInput<SlotId::Vec3BaryCentric, 3>(f, g);
    ExpectOutputMayBeAnyInput<SlotId::Vec4BaryCentric, 3>(f, g);
}

}  // namespace
}  // namespace v3id
