// The inline quaternion helpers: identity, conjugate, dot product and length,
// against double references and against the dispatched operations they
// belong with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "tests/support/reference_quaternion.h"
#include "tests/support/ulp.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

using test::Bits;
using test::NearUlps;
using test::Q;
using test::RecordNearUlps;
using test::ToFloat;
using test::ToQ;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Quaternion RandomQuaternion(std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    const float x = value(rng), y = value(rng), z = value(rng), w = value(rng);
    return Quaternion(x, y, z, w);
}

TEST(QuaternionInline, HelpersAreConstantExpressions) {
    static constexpr Quaternion q(1, -2, 3, 0.5f);
    static_assert(QuaternionDot(&q, &q) == QuaternionLengthSq(&q) &&
                  QuaternionLengthSq(&q) == 14.25f);
    static_assert([] {
        Quaternion out{};
        QuaternionIdentity(&out);
        return QuaternionIsIdentity(&out);
    }());
    static_assert([] {
        Quaternion out{};
        QuaternionConjugate(&out, &q);
        return out == Quaternion(-1, 2, -3, 0.5f);
    }());
}

TEST(QuaternionIdentity, WritesPositiveZerosAndOne) {
    Quaternion out;
    std::memset(&out, 0xFF, sizeof out);
    EXPECT_EQ(QuaternionIdentity(&out), &out);
    EXPECT_EQ(Bits(out.x) | Bits(out.y) | Bits(out.z), 0u);
    EXPECT_EQ(out.w, 1.0f);
    EXPECT_TRUE(QuaternionIsIdentity(&out));
}

// Exactly (0, 0, 0, 1): every component is looked at, a zero of either sign
// counts, and neither -1 (the same rotation) nor a neighbouring float does.
TEST(QuaternionIsIdentity, OnlyTheExactIdentity) {
    const Quaternion negativeZeros(-0.0f, -0.0f, -0.0f, 1);
    EXPECT_TRUE(QuaternionIsIdentity(&negativeZeros));
    const float replacements[] = {1e-45f, 1 - 0x1p-24f, 1 + 0x1p-23f, -1, kNaN, kInf};
    for (int at = 0; at < 4; ++at) {
        for (const float value : replacements) {
            float components[4] = {0, 0, 0, 1};
            components[at] = value;
            Quaternion q;
            std::memcpy(&q, components, sizeof q);
            EXPECT_FALSE(QuaternionIsIdentity(&q)) << "component " << at << " = " << value;
        }
    }
}

TEST(QuaternionConjugate, NegatesTheVectorPartAndUndoesAUnitRotation) {
    const Quaternion q(1.5f, -2, 0, 4);
    Quaternion out;
    EXPECT_EQ(QuaternionConjugate(&out, &q), &out);
    EXPECT_TRUE(test::SameBits(out, Quaternion(-1.5f, 2, -0.0f, 4)));
    Quaternion inPlace = q;
    QuaternionConjugate(&inPlace, &inPlace);
    EXPECT_TRUE(test::SameBits(inPlace, out));

    // A unit rotation followed by its conjugate is the identity, and the
    // conjugate is the library's inverse. (0.5, 0.5, 0.5, 0.5) keeps every
    // product exact.
    const Quaternion unit(0.5f, 0.5f, 0.5f, 0.5f);
    Quaternion conjugate, product, inverse;
    QuaternionConjugate(&conjugate, &unit);
    QuaternionMultiply(&product, &unit, &conjugate);
    EXPECT_TRUE(RecordNearUlps(product, Quaternion(0, 0, 0, 1), 0, 1e-6f));
    QuaternionInverse(&inverse, &unit);
    EXPECT_TRUE(RecordNearUlps(inverse, conjugate, 2));
}

TEST(QuaternionInline, DotAndLengthsMatchDoubleReference) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        const Quaternion a = RandomQuaternion(rng), b = RandomQuaternion(rng);
        const Q da = ToQ(a), db = ToQ(b);
        const double magnitude = std::fabs(da.x * db.x) + std::fabs(da.y * db.y) +
                                 std::fabs(da.z * db.z) + std::fabs(da.w * db.w);
        // Four products and three sums, each rounded once.
        EXPECT_NEAR(QuaternionDot(&a, &b), test::Dot(da, db), 4 * 0x1p-24 * magnitude);
        EXPECT_NEAR(QuaternionLengthSq(&a), test::Dot(da, da), 4 * 0x1p-24 * test::Dot(da, da));
        EXPECT_TRUE(NearUlps(QuaternionLength(&a), float(test::Norm(da)), 1)) << trial;
    }
    // The length is formed in double: the squared length may leave the float
    // range while the length does not.
    const Quaternion large(1e30f, -1e30f, 1e30f, 1e30f), tiny(0, 1e-30f, 0, 0);
    EXPECT_TRUE(NearUlps(QuaternionLength(&large), 2e30f, 1));
    EXPECT_EQ(QuaternionLengthSq(&large), kInf);
    EXPECT_TRUE(NearUlps(QuaternionLength(&tiny), 1e-30f, 1));
    EXPECT_EQ(QuaternionLengthSq(&tiny), 0.0f);
    const Quaternion withNaN(0, kNaN, 0, 1);
    EXPECT_TRUE(std::isnan(QuaternionLength(&withNaN)));
}

// Two rotations about one axis: the dot product of their quaternions is the
// cosine of half the angle between them.
TEST(QuaternionDot, OfRotationsAboutOneAxisIsTheCosineOfHalfTheirDifference) {
    const Vector3 axis(1, -2, 0.5f);
    const struct {
        float a, b;
    } cases[] = {{0.3f, 0.3f}, {0.0f, 1.0f}, {-2.5f, 0.5f}, {1.0f, 4.0f}};
    for (const auto& c : cases) {
        Quaternion qa, qb;
        QuaternionRotationAxis(&qa, &axis, c.a);
        QuaternionRotationAxis(&qb, &axis, c.b);
        EXPECT_NEAR(QuaternionDot(&qa, &qb), std::cos((double(c.a) - c.b) / 2), 2e-6)
            << c.a << " and " << c.b;
        EXPECT_NEAR(QuaternionLength(&qa), 1.0, 2e-6);
    }
}

}  // namespace
}  // namespace v3id
