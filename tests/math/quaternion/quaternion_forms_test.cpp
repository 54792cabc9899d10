#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/reference_quaternion.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_matrix.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::FormTest;
using test::OperationKind;
using test::Q;
using test::RecordNearUlps;
using test::SameBits;
using test::ToFloat;
using test::ToQ;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// Deterministic quaternions with components in [lo, hi), and unit ones.
struct RandomQuaternions {
    std::mt19937 engine;
    explicit RandomQuaternions(uint32_t seed) : engine(seed) {}
    float Next(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    Quaternion Any(float lo = -2, float hi = 2) {
        return {Next(lo, hi), Next(lo, hi), Next(lo, hi), Next(lo, hi)};
    }
    Quaternion Unit() { return ToFloat(test::Unit(ToQ(Any()))); }
};

// Each component within `absolute` of the double value.
::testing::AssertionResult NearQ(const Quaternion& q, const Q& e, double absolute) {
    return RecordNearUlps(q, ToFloat(e), 0, float(absolute));
}

// ---- QuaternionMultiply ----------------------------------------------------

using QuaternionMultiplyForms = FormTest<SlotId::QuaternionMultiply>;
TEST_P(QuaternionMultiplyForms, IsTheHamiltonProductOfTheSecondByTheFirst) {
    const Q operands[] = {{1, 2, 3, 4}, {-0.5, 0.25, 2, -1}, {0, 0, 0, 1}, {3, -7, 0.125, 0}};
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Q& a : operands)
        for (const Q& b : operands) {
            const Quaternion q1 = ToFloat(a), q2 = ToFloat(b);
            Quaternion out;
            EXPECT_EQ(form()(&out, &q1, &q2), &out);
            const Quaternion expected = ToFloat(test::Hamilton(b, a));
            EXPECT_TRUE(RecordNearUlps(out, expected, 1 + tol.ulps, tol.relative * 16));
        }
}

// Random operands: within 8 roundings of 2^-24 of 64 (components in [-4, 4])
// or, in [-2, 2], within 4e-6.
TEST_P(QuaternionMultiplyForms, RandomOperands) {
    RandomQuaternions wide(20261212), narrow(13);
    for (int trial = 0; trial < 100; ++trial) {
        const Quaternion a = wide.Any(-4, 4), b = wide.Any(-4, 4);
        Quaternion out;
        ASSERT_EQ(form()(&out, &a, &b), &out);
        const Q e = test::Hamilton(ToQ(b), ToQ(a));
        const double exact[4] = {e.x, e.y, e.z, e.w};
        const float got[4] = {out.x, out.y, out.z, out.w};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::fabs(got[i] - exact[i]),
                      8 * 0x1p-24 * std::fmax(64.0, std::fabs(exact[i])))
                << "trial " << trial;
    }
    for (int trial = 0; trial < 50; ++trial) {
        const Quaternion a = narrow.Any(), b = narrow.Any();
        Quaternion out = a;
        form()(&out, &out, &b);
        EXPECT_TRUE(NearQ(out, test::Hamilton(ToQ(b), ToQ(a)), 4e-6)) << "trial " << trial;
    }
}

TEST(QuaternionMultiply, AppliesTheFirstRotationFirst) {
    // 90 degrees about X takes Y to Z; 90 degrees about Y then takes Z to X.
    DispatchInitialize(1);
    const Quaternion aboutX = ToFloat(test::AxisAngle(1, 0, 0, kPi / 2));
    const Quaternion aboutY = ToFloat(test::AxisAngle(0, 1, 0, kPi / 2));
    const Q both = ToQ(aboutX * aboutY);
    const test::V image = test::Rotate(both, {0, 1, 0});
    EXPECT_NEAR(image.x, 1.0, 1e-6);
    EXPECT_NEAR(image.y, 0.0, 1e-6);
    EXPECT_NEAR(image.z, 0.0, 1e-6);

    // And in general: rotating by the product is rotating by q1, then by q2.
    for (const Q& a : test::kRotations)
        for (const Q& b : test::kRotations) {
            const Q product = ToQ(ToFloat(a) * ToFloat(b));
            const test::V v{0.3, -1.2, 2.0};
            const test::V expected = test::Rotate(b, test::Rotate(a, v));
            const test::V actual = test::Rotate(product, v);
            EXPECT_NEAR(actual.x, expected.x, 1e-5);
            EXPECT_NEAR(actual.y, expected.y, 1e-5);
            EXPECT_NEAR(actual.z, expected.z, 1e-5);
        }
}

TEST(QuaternionMultiply, ItsMatrixIsTheProductOfTheMatrices) {
    // Through the library's own matrix builders: the matrix of "90 degrees
    // about X, then about Y" is RotationX * RotationY.
    DispatchInitialize(1);
    const Quaternion aboutX = ToFloat(test::AxisAngle(1, 0, 0, kPi / 2));
    const Quaternion aboutY = ToFloat(test::AxisAngle(0, 1, 0, kPi / 2));
    const Quaternion product = aboutX * aboutY;
    Matrix fromQuaternion, rx, ry;
    MatrixRotationQuaternion(&fromQuaternion, &product);
    MatrixRotationX(&rx, float(kPi / 2));
    MatrixRotationY(&ry, float(kPi / 2));
    EXPECT_TRUE(RecordNearUlps(fromQuaternion, rx * ry, 4, 1e-6f));
    // And the matrix of QuaternionRotationMatrix's result gives back the block.
    for (const Q& r : test::kRotations) {
        const Matrix m = test::RotationMatrixOf(r);
        Quaternion q;
        Matrix back;
        QuaternionRotationMatrix(&q, &m);
        MatrixRotationQuaternion(&back, &q);
        EXPECT_TRUE(RecordNearUlps(back, m, 8, 1e-6f));
    }
}

TEST(QuaternionMultiply, IdentityOnTheLeftGivesTheOtherOperand) {
    const Quaternion identity{0, 0, 0, 1};
    const Quaternion q{0.1f, -2.5f, 3.0f, 0.7f};
    Quaternion out;
    portable::QuaternionMultiply(&out, &identity, &q);
    EXPECT_TRUE(SameBits(out, q));
    portable::QuaternionMultiply(&out, &q, &identity);
    EXPECT_TRUE(SameBits(out, q));
}

TEST_P(QuaternionMultiplyForms, OutputMayBeEitherOrBothInputs) {
    RandomQuaternions rng(20261212);
    std::vector<std::pair<Quaternion, Quaternion>> cases = {{{1, -2, 0.5f, 3}, {-0.25f, 4, 2, -1}}};
    for (int trial = 0; trial < 100; ++trial) cases.push_back({rng.Any(-4, 4), rng.Any(-4, 4)});
    for (const auto& [q, r] : cases) {
        Quaternion expected;
        form()(&expected, &q, &r);
        Quaternion a = q;
        form()(&a, &a, &r);
        EXPECT_TRUE(SameBits(a, expected));
        Quaternion b = r;
        form()(&b, &q, &b);
        EXPECT_TRUE(SameBits(b, expected));
        Quaternion both = q, square;
        form()(&square, &q, &q);
        form()(&both, &both, &both);
        EXPECT_TRUE(SameBits(both, square));
    }
}
V3ID_FOR_EVERY_FORM(QuaternionMultiplyForms);

// ---- QuaternionNormalize ---------------------------------------------------

TEST(QuaternionNormalize, ScalesToUnitLengthOrCopiesOrZeroes) {
    const float tiny = std::ldexp(1.0f, -63);   // squared: exactly the smallest normal
    const float small = std::ldexp(1.0f, -62);  // squared: above it
    const float nearOne = std::ldexp(1.0f, -12);
    struct Case {
        Quaternion in, expected;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}},
        {{1, 2, 3, 4}, ToFloat(test::Unit({1, 2, 3, 4}))},
        {{tiny, 0, 0, 0}, {0, 0, 0, 0}},
        {{small, 0, 0, 0}, {1, 0, 0, 0}},
        {{kNaN, 0, 0, 1}, {0, 0, 0, 0}},
        // Squared length 1 + 2^-23: near-equal to 1, so copied as it is.
        {{1, nearOne, nearOne, 0}, {1, nearOne, nearOne, 0}},
        // Squared length 1 + 2^-22: scaled.
        {{1, 2 * nearOne, 0, 0}, ToFloat(test::Unit({1, 2 * nearOne, 0, 0}))},
    };
    for (const Case& c : cases) {
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionNormalize(&out, &c.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1))
            << c.in.x << " " << c.in.y << " " << c.in.z << " " << c.in.w;
    }
}

TEST(QuaternionNormalize, NearUnitInputIsCopiedBitForBit) {
    const Quaternion q{0.6f, 0, 0, 0.8f};  // squared length within 2^-23 of 1
    Quaternion out;
    portable::QuaternionNormalize(&out, &q);
    EXPECT_TRUE(SameBits(out, q));
}

using QuaternionNormalizeForms = FormTest<SlotId::QuaternionNormalize>;
TEST_P(QuaternionNormalizeForms, WorksInPlaceAndAgreesWithThePortableForm) {
    const Quaternion inputs[] = {{1, 2, 3, 4}, {-0.5f, 0.1f, 7, 2}, {0.001f, 0, -0.002f, 0.003f}};
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Quaternion& q : inputs) {
        Quaternion expected, inPlace = q;
        portableForm()(&expected, &q);
        form()(&inPlace, &inPlace);
        EXPECT_TRUE(RecordNearUlps(inPlace, expected, tol.ulps, tol.relative));
    }
}
// Random inputs in [-100, 100] come out of unit length within 1e-6; in
// place, the same bits.
TEST_P(QuaternionNormalizeForms, RandomInputsComeOutOfUnitLength) {
    RandomQuaternions rng(20261212);
    for (int trial = 0; trial < 200; ++trial) {
        const Quaternion in = rng.Any(-100, 100);
        Quaternion out;
        ASSERT_EQ(form()(&out, &in), &out);
        EXPECT_TRUE(NearQ(out, test::Unit(ToQ(in)), 1e-6)) << "trial " << trial;
        Quaternion inPlace = in;
        form()(&inPlace, &inPlace);
        EXPECT_TRUE(SameBits(inPlace, out)) << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionNormalizeForms);

// The SSE-class forms have no zero test: the zero quaternion gives NaN.
using QuaternionNormalizeOnSse = QuaternionNormalizeForms;
TEST_P(QuaternionNormalizeOnSse, ZeroGivesNaN) {
    const Quaternion none{0, 0, 0, 0};
    Quaternion out;
    form()(&out, &none);
    EXPECT_TRUE(std::isnan(out.y));
}
V3ID_FOR_FAMILIES(QuaternionNormalizeOnSse, "sse");

// ---- QuaternionInverse -----------------------------------------------------

TEST(QuaternionInverse, DividesTheConjugateBySquaredLengthAboveTwoToMinus63) {
    const float half = std::ldexp(1.0f, -32);   // two of these: squared length exactly 2^-63
    const float above = std::ldexp(1.0f, -31);  // squared length 2^-62
    struct Case {
        Quaternion in, expected;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1e-10f, 0, 0, 0}, {0, 0, 0, 0}},
        {{half, half, 0, 0}, {0, 0, 0, 0}},
        {{kNaN, 1, 2, 3}, {0, 0, 0, 0}},
        {{above, 0, 0, 0}, {-std::ldexp(1.0f, 31), 0, 0, 0}},
        {{0, 0, 0, 2}, {0, 0, 0, 0.5f}},
        {{1, 2, 3, 4}, {-1 / 30.0f, -2 / 30.0f, -3 / 30.0f, 4 / 30.0f}},
    };
    for (const Case& c : cases) {
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionInverse(&out, &c.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1)) << c.in.x << " " << c.in.w;
    }
}

TEST(QuaternionInverse, OfANearUnitQuaternionIsExactlyItsConjugate) {
    for (const Q& r : test::kRotations) {
        const Quaternion q = ToFloat(r);
        Quaternion out = q;
        portable::QuaternionInverse(&out, &out);
        EXPECT_TRUE(SameBits(out, Quaternion{-q.x, -q.y, -q.z, q.w}));
    }
}

using QuaternionInverseForms = FormTest<SlotId::QuaternionInverse>;
TEST_P(QuaternionInverseForms, TimesTheQuaternionGivesTheIdentity) {
    DispatchInitialize(1);
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Quaternion q : {Quaternion{1, 2, 3, 4}, Quaternion{-0.5f, 0.25f, 0.1f, 0.2f}}) {
        Quaternion inverse;
        form()(&inverse, &q);
        EXPECT_TRUE(RecordNearUlps(q * inverse, Quaternion{0, 0, 0, 1}, 0, 1e-6f + tol.relative));
    }
}

// The conjugate over the squared length: within 4 ulps for components in
// [-2, 2], within 1e-6 relative for lengths in [0.1, 3], in place as well.
TEST_P(QuaternionInverseForms, IsTheConjugateOverTheSquaredLength) {
    RandomQuaternions narrow(13), wide(20261212);
    for (int trial = 0; trial < 50; ++trial) {
        const Quaternion a = narrow.Any();
        const double l = test::Dot(ToQ(a), ToQ(a));
        Quaternion out;
        form()(&out, &a);
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::Scaled(test::Conjugate(ToQ(a)), 1 / l)), 4))
            << "trial " << trial;
    }
    for (int trial = 0; trial < 100; ++trial) {
        const Quaternion q = wide.Any(0.1f, 3.0f);
        const double s = test::Dot(ToQ(q), ToQ(q));
        Quaternion out = q;
        form()(&out, &out);
        EXPECT_LE(std::fabs(out.x + q.x / s), 1e-6 * std::fabs(q.x / s)) << "trial " << trial;
        EXPECT_LE(std::fabs(out.w - q.w / s), 1e-6 * std::fabs(q.w / s)) << "trial " << trial;
    }
    // (0, 0, 0, 2): exactly (0, 0, 0, 0.5), from the refined reciprocal
    // estimate of the SSE form within 1e-6.
    Quaternion out;
    const Quaternion two{0, 0, 0, 2};
    form()(&out, &two);
    EXPECT_NEAR(out.w, 0.5, 0.5e-6);
    if (family() != "sse") {
        EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, 0, 0, 0.5f}, 0));
    }
}

// No inverse: zero, or a squared length below the smallest normal float, or
// NaN: the zero quaternion. The SSE form has no such test and gives NaN for
// the zero quaternion.
TEST_P(QuaternionInverseForms, WithoutAnInverseGivesZero) {
    const Quaternion zero{0, 0, 0, 0};
    if (family() == "sse") {
        Quaternion out;
        form()(&out, &zero);
        EXPECT_TRUE(std::isnan(out.w));
        return;
    }
    const Quaternion cases[] = {zero, {1e-20f, 0, 0, 0}, {kNaN, 0, 0, 1}};
    for (const Quaternion& q : cases) {
        Quaternion out{9, 9, 9, 9};
        form()(&out, &q);
        EXPECT_TRUE(RecordNearUlps(out, zero, 0)) << q.x << " " << q.w;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionInverseForms);

// ---- QuaternionLn and QuaternionExp ----------------------------------------

TEST(QuaternionLn, GivesAxisTimesHalfAngle) {
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    struct Case {
        Quaternion in, expected;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 0}},
        {{s, 0, 0, c}, {0.5f, 0, 0, 0}},  // within the rounding of sin and cos
        // w not below 1: the vector part as it is.
        {{0.25f, -3, 7, 1.5f}, {0.25f, -3, 7, 0}},
        {{0.25f, -3, 7, kNaN}, {0.25f, -3, 7, 0}},
        // w = -1: sin(pi) is near zero, so the vector part is not scaled.
        {{1e-3f, 0, 0, -1}, {1e-3f, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionLn(&out, &k.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, k.expected, 4)) << k.in.x << " " << k.in.w;
    }
    for (const Q& r : test::kRotations) {
        const Quaternion q = ToFloat(r);
        Quaternion out = q;
        portable::QuaternionLn(&out, &out);  // in place
        // The stored q is unit only to rounding, so allow a few ulps of angle.
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::Log(r)), 8, 1e-6f));
    }
}

TEST(QuaternionExp, GivesTheUnitRotationOfAPureQuaternion) {
    const float pi = float(kPi);
    struct Case {
        Quaternion in, expected;
    } cases[] = {
        {{0, 0, 0, 7}, {0, 0, 0, 1}},
        {{0.5f, 0, 0, 0}, {std::sin(0.5f), 0, 0, std::cos(0.5f)}},
        // sin(pi) is near zero: the vector part is copied unscaled.
        {{pi, 0, 0, 0}, {pi, 0, 0, -1}},
        {{0, 0, 0, kNaN}, {0, 0, 0, 1}},  // w is never read
    };
    for (const Case& k : cases) {
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionExp(&out, &k.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, k.expected, 2)) << k.in.x << " " << k.in.w;
    }
    for (const Q& r : test::kRotations) {
        Quaternion pure = ToFloat(test::Log(r));
        pure.w = 123.0f;
        portable::QuaternionExp(&pure, &pure);  // in place
        EXPECT_TRUE(RecordNearUlps(pure, ToFloat(r), 4, 3e-7f));
    }
}

using QuaternionLnForms = FormTest<SlotId::QuaternionLn>;
TEST_P(QuaternionLnForms, AgreesWithThePortableForm) {
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Q& r : test::kRotations) {
        const Quaternion q = ToFloat(r);
        Quaternion expected, out;
        portableForm()(&expected, &q);
        form()(&out, &q);
        EXPECT_TRUE(RecordNearUlps(out, expected, tol.ulps, tol.relative));
    }
}

// The axis times the half angle, in place; w not below 1: the vector part.
TEST_P(QuaternionLnForms, NamedValues) {
    const struct {
        Quaternion in;
        Q ln;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 0}},
        {{0.3f, -0.2f, 0.1f, 1.5f}, {0.3f, -0.2f, 0.1f, 0}},
        {{float(std::sin(0.5)), 0, 0, float(std::cos(0.5))}, {0.5, 0, 0, 0}},
        {{0, float(std::sin(2.0)), 0, float(std::cos(2.0))}, {0, 2.0, 0, 0}},
    };
    for (const auto& c : cases) {
        Quaternion out = c.in;
        form()(&out, &out);
        EXPECT_TRUE(NearQ(out, c.ln, 1e-6)) << c.in.w;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionLnForms);

// Outside the arc cosine's domain the 3DNow! kernel answers 0, not NaN: the
// logarithm of a w just below -1 (sin 0 = 0) keeps its vector part
// unscaled. The portable forms give NaN there; the sweep of extreme inputs
// lists the difference.
using QuaternionLnOn3DNow = QuaternionLnForms;
TEST_P(QuaternionLnOn3DNow, OutOfDomainWKeepsTheVectorPart) {
    for (float w : {std::nextafter(-1.0f, -2.0f), -1.5f}) {
        const Quaternion q{0.25f, -0.5f, 0.75f, w};
        Quaternion ln;
        form()(&ln, &q);
        EXPECT_TRUE(RecordNearUlps(ln, Quaternion{0.25f, -0.5f, 0.75f, 0}, 0)) << w;
    }
}
V3ID_FOR_FAMILIES(QuaternionLnOn3DNow, "3dnow");

using QuaternionExpForms = FormTest<SlotId::QuaternionExp>;
TEST_P(QuaternionExpForms, UndoesTheLogarithm) {
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Q& r : test::kRotations) {
        const Quaternion pure = ToFloat(test::Log(r));
        Quaternion out;
        form()(&out, &pure);
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(r), 4, 3e-7f + tol.relative));
    }
}

// The unit rotation of a pure quaternion, in place; sin near 0: the vector
// part copied unscaled.
TEST_P(QuaternionExpForms, NamedValues) {
    const float pi = float(kPi);
    const struct {
        Quaternion in;
        Q exp;
    } cases[] = {
        {{0, 0, 0, 7}, {0, 0, 0, 1}},
        {{0.5f, 0, 0, 0}, {std::sin(0.5), 0, 0, std::cos(0.5)}},
        {{0, 0.3f, -0.4f, 0},
         {0, 0.3 * std::sin(0.5) / 0.5, -0.4 * std::sin(0.5) / 0.5, std::cos(0.5)}},
        {{pi, 0, 0, 0}, {pi, 0, 0, -1}},
    };
    for (const auto& c : cases) {
        Quaternion out = c.in;
        form()(&out, &out);
        EXPECT_TRUE(NearQ(out, c.exp, 1e-6)) << c.in.x;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionExpForms);

// ---- QuaternionRotationAxis ------------------------------------------------

TEST(QuaternionRotationAxis, NormalisesTheAxisAndHalvesTheAngle) {
    // Exact expectations hold for the portable normalisation; a processor
    // family in the Vec3Normalize slot is allowed its own tolerance.
    DispatchInitialize(0);
    const Vector3 zero{0, 0, 0}, z5{0, 0, 5}, z1{0, 0, 1};
    Quaternion out;
    EXPECT_EQ(portable::QuaternionRotationAxis(&out, &zero, 1.4f), &out);
    EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, 0, 0, std::cos(0.7f)}, 1));

    Quaternion unit;
    portable::QuaternionRotationAxis(&out, &z5, -2.2f);
    portable::QuaternionRotationAxis(&unit, &z1, -2.2f);
    EXPECT_TRUE(SameBits(out, unit));
    EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::AxisAngle(0, 0, 1, -2.2f)), 4));
}

using QuaternionRotationAxisForms = FormTest<SlotId::QuaternionRotationAxis>;
TEST_P(QuaternionRotationAxisForms, NormalisesTheAxisAndHalvesTheAngle) {
    DispatchInitialize(0);
    const Vector3 general{1, 2, 3}, longAxis{0, 0, 5}, zero{0, 0, 0};
    Quaternion out;
    form()(&out, &general, 0.7f);
    EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::AxisAngle(1, 2, 3, 0.7)), 4,
                               tolerance(OperationKind::QuaternionComposite).relative));
    form()(&out, &longAxis, 1.0f);
    EXPECT_TRUE(NearQ(out, {0, 0, std::sin(0.5), std::cos(0.5)}, 4e-7));
    form()(&out, &zero, 1.0f);
    EXPECT_TRUE(NearQ(out, {0, 0, 0, std::cos(0.5)}, 4e-7));
}
V3ID_FOR_EVERY_FORM(QuaternionRotationAxisForms);

Vector3 probeAxisSeen;
int probeNormalizeCalls = 0;
Vector3* ProbeNormalize(Vector3* out, const Vector3* v) {
    ++probeNormalizeCalls;
    probeAxisSeen = *v;
    *out = {0, 1, 0};  // a recognisable answer, whatever the axis
    return out;
}

TEST(QuaternionRotationAxis, NormalisesThroughThePublicEntry) {
    DispatchInitialize(1);
    test::SlotProbe<SlotId::Vec3Normalize> probe(&ProbeNormalize);
    const Vector3 axis{3, 4, 12};
    Quaternion out;
    portable::QuaternionRotationAxis(&out, &axis, 1.0f);
    EXPECT_EQ(probeNormalizeCalls, 1);
    EXPECT_EQ(probeAxisSeen.x, 3.0f);
    EXPECT_EQ(probeAxisSeen.z, 12.0f);
    EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, std::sin(0.5f), 0, std::cos(0.5f)}, 1));
    EXPECT_EQ(axis.x, 3.0f);  // the caller's axis is left alone
}

// ---- QuaternionRotationYawPitchRoll ----------------------------------------

using QuaternionRotationYawPitchRollForms = FormTest<SlotId::QuaternionRotationYawPitchRoll>;
TEST_P(QuaternionRotationYawPitchRollForms, IsRollThenPitchThenYaw) {
    struct Angles {
        float yaw, pitch, roll;
    } angles[] = {{0, 0, 0},           {1.1f, 0, 0},        {0, -0.4f, 0},
                  {0, 0, 2.5f},        {0.3f, 1.2f, -0.8f}, {-2.9f, 0.05f, 3.1f},
                  {6.0f, -5.0f, 4.0f}, {0.9f, -1.4f, 2.2f}};
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Angles& a : angles) {
        const Q roll = test::AxisAngle(0, 0, 1, a.roll);
        const Q pitch = test::AxisAngle(1, 0, 0, a.pitch);
        const Q yaw = test::AxisAngle(0, 1, 0, a.yaw);
        const Q expected = test::Hamilton(yaw, test::Hamilton(pitch, roll));
        Quaternion out;
        EXPECT_EQ(form()(&out, a.yaw, a.pitch, a.roll), &out);
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 4, 2e-7f + tol.relative))
            << a.yaw << " " << a.pitch << " " << a.roll;
        if (std::fabs(a.yaw) < 3 && std::fabs(a.pitch) < 3 && std::fabs(a.roll) < 3) {
            EXPECT_TRUE(NearQ(out, expected, 1e-6)) << a.yaw << " " << a.pitch << " " << a.roll;
        }
    }
    // Yaw alone: a rotation about Y.
    Quaternion out;
    form()(&out, 0.6f, 0, 0);
    EXPECT_TRUE(NearQ(out, {0, std::sin(0.3), 0, std::cos(0.3)}, 4e-7));
    form()(&out, 0, 0, 0);
    EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, 0, 0, 1}, 0));
}

// Random angles in [-7, 7]: the half-angle formula, six kernel values in each
// product of three, within 8e-7.
TEST_P(QuaternionRotationYawPitchRollForms, RandomAnglesFollowTheHalfAngleFormula) {
    RandomQuaternions rng(20261212);
    for (int trial = 0; trial < 300; ++trial) {
        const float yaw = rng.Next(-7, 7), pitch = rng.Next(-7, 7), roll = rng.Next(-7, 7);
        Quaternion out;
        ASSERT_EQ(form()(&out, yaw, pitch, roll), &out);
        const double cy = std::cos(double(yaw * 0.5f)), sy = std::sin(double(yaw * 0.5f));
        const double cp = std::cos(double(pitch * 0.5f)), sp = std::sin(double(pitch * 0.5f));
        const double cr = std::cos(double(roll * 0.5f)), sr = std::sin(double(roll * 0.5f));
        EXPECT_TRUE(NearQ(out,
                          {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                           cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr},
                          8e-7))
            << yaw << " " << pitch << " " << roll;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionRotationYawPitchRollForms);

// The SSE2 form differs from the SSE form only in the kernel it calls, and
// the kernels agree: the same bits.
using QuaternionRotationYawPitchRollOnSse2 = QuaternionRotationYawPitchRollForms;
TEST_P(QuaternionRotationYawPitchRollOnSse2, GivesTheBitsOfTheSseForm) {
    const auto sse = formOf("sse");
    ASSERT_NE(sse, nullptr);
    RandomQuaternions rng(20261212);
    for (int trial = 0; trial < 1000; ++trial) {
        const float yaw = rng.Next(-50, 50), pitch = rng.Next(-50, 50), roll = rng.Next(-50, 50);
        Quaternion a, b;
        sse(&a, yaw, pitch, roll);
        form()(&b, yaw, pitch, roll);
        ASSERT_TRUE(SameBits(a, b)) << yaw << " " << pitch << " " << roll;
    }
}
V3ID_FOR_FAMILIES(QuaternionRotationYawPitchRollOnSse2, "sse2");

TEST(QuaternionRotationYawPitchRoll, ZeroAnglesGiveTheIdentityExactly) {
    Quaternion out;
    portable::QuaternionRotationYawPitchRoll(&out, 0, 0, 0);
    EXPECT_TRUE(SameBits(out, Quaternion{0, 0, 0, 1}));
    portable::QuaternionRotationYawPitchRoll(&out, 0.8f, 0, 0);
    EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, std::sin(0.4f), 0, std::cos(0.4f)}, 1));
}

// ---- QuaternionRotationMatrix ----------------------------------------------

Matrix Diagonal(float a, float b, float c) {
    Matrix m{};
    m.m[0][0] = a;
    m.m[1][1] = b;
    m.m[2][2] = c;
    m.m[3][3] = 1;
    return m;
}

TEST(QuaternionRotationMatrix, PicksTheBranchByTraceAndTheAxisByDiagonal) {
    Matrix cycle{};  // rows (0,1,0), (0,0,1), (1,0,0): 120 degrees about (1,1,1), trace 0
    cycle.m[0][1] = cycle.m[1][2] = cycle.m[2][0] = cycle.m[3][3] = 1;
    struct Case {
        Matrix m;
        Quaternion expected;
    } cases[] = {
        {Diagonal(1, 1, 1), {0, 0, 0, 1}},
        {Diagonal(1, -1, -1), {1, 0, 0, 0}},
        {Diagonal(-1, 1, -1), {0, 1, 0, 0}},
        {Diagonal(-1, -1, 1), {0, 0, 1, 0}},
        {cycle, {0.5f, 0.5f, 0.5f, 0.5f}},
        // Trace exactly 0 takes the diagonal branch; equal diagonals pick x.
        // (The trace branch would give (0, 0, 0, 0.5) here.)
        {Diagonal(0, 0, 0), {0.5f, 0, 0, 0}},
        // The lower axis wins a tie between y and z.
        {Diagonal(-1, 0, 0), {0, std::sqrt(0.5f), 0, 0}},
    };
    for (const Case& c : cases) {
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionRotationMatrix(&out, &c.m), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1))
            << out.x << " " << out.y << " " << out.z << " " << out.w;
    }
}

using QuaternionRotationMatrixForms = FormTest<SlotId::QuaternionRotationMatrix>;
TEST_P(QuaternionRotationMatrixForms, RecoversTheRotationWithItsSignConvention) {
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Q& r : test::kRotations) {
        const Matrix m = test::RotationMatrixOf(r);
        Quaternion out;
        form()(&out, &m);
        const double trace = double(m.m[0][0]) + m.m[1][1] + m.m[2][2];
        // w >= 0 from the trace branch; otherwise the component of
        // largest magnitude (largest diagonal element) comes out positive.
        double chosen = r.w;
        if (!(trace > 0)) {
            chosen = r.x;
            if (std::fabs(r.y) > std::fabs(chosen)) chosen = r.y;
            if (std::fabs(r.z) > std::fabs(chosen)) chosen = r.z;
        }
        const Q expected = chosen < 0 ? test::Scaled(r, -1) : r;
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 8, 6e-7f + tol.relative))
            << "trace " << trace;
    }
}

// The coordinate half turns exactly; random unit rotations come back to
// single-precision rounding (through both branches) up to the sign.
TEST_P(QuaternionRotationMatrixForms, GivesTheRotationBack) {
    struct Case {
        Matrix m;
        Quaternion q;
    };
    const Case exact[] = {
        {Diagonal(1, 1, 1), {0, 0, 0, 1}},
        {Diagonal(1, -1, -1), {1, 0, 0, 0}},
        {Diagonal(-1, 1, -1), {0, 1, 0, 0}},
        {Diagonal(-1, -1, 1), {0, 0, 1, 0}},
    };
    for (const Case& c : exact) {
        Quaternion q;
        ASSERT_EQ(form()(&q, &c.m), &q);
        EXPECT_TRUE(RecordNearUlps(q, c.q, 0));
    }
    RandomQuaternions rng(20261212);
    for (int trial = 0; trial < 200; ++trial) {
        const Quaternion unit = rng.Unit();
        const Matrix m = test::Round(test::LQuaternionMatrix(unit));
        Quaternion q;
        form()(&q, &m);
        EXPECT_TRUE(test::RecordNearUlps(test::Round(test::LQuaternionMatrix(q)), m, 0, 4e-6f))
            << "trial " << trial;
        const double sign = test::Dot(ToQ(q), ToQ(unit)) < 0 ? -1 : 1;
        EXPECT_TRUE(NearQ(q, test::Scaled(ToQ(unit), sign), 2e-6)) << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionRotationMatrixForms);

// The extended 3DNow! form gives the bits of the base 3DNow! one.
using QuaternionRotationMatrixOn3DNowExt = QuaternionRotationMatrixForms;
TEST_P(QuaternionRotationMatrixOn3DNowExt, GivesTheBaseBits) {
    const auto base = formOf("3dnow");
    ASSERT_NE(base, nullptr);
    RandomQuaternions rng(29);
    for (int trial = 0; trial < 100; ++trial) {
        const Quaternion unit = rng.Unit();
        const Matrix m = test::Round(test::LQuaternionMatrix(unit));
        Quaternion a, b;
        base(&a, &m);
        form()(&b, &m);
        EXPECT_TRUE(SameBits(a, b)) << "trial " << trial;
    }
}
V3ID_FOR_FAMILIES(QuaternionRotationMatrixOn3DNowExt, "3dnow_ext");

// ---- QuaternionToAxisAngle -------------------------------------------------

using QuaternionToAxisAngleForms = FormTest<SlotId::QuaternionToAxisAngle>;
TEST_P(QuaternionToAxisAngleForms, CopiesTheVectorPartAndDoublesTheArcCosine) {
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    const Quaternion identity{0, 0, 0, 1}, q{1, 2, 3, 0.5f};
    Vector3 axis{9, 9, 9};
    float angle = 9;
    form()(&identity, &axis, &angle);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 0.0f);
    EXPECT_TRUE(test::NearUlpsOrAbs(angle, 0.0f, 0, tol.relative));
    form()(&q, &axis, &angle);
    EXPECT_EQ(axis.x, 1.0f);  // not normalised
    EXPECT_EQ(axis.y, 2.0f);
    EXPECT_EQ(axis.z, 3.0f);
    EXPECT_TRUE(test::NearUlpsOrAbs(angle, float(2 * kPi / 3), 1, tol.relative));
    for (float w : {1.0f, 0.9f, 0.3f, 0.0f, -0.5f, -1.0f}) {
        const Quaternion r{0.1f, -0.2f, 0.3f, w};
        form()(&r, &axis, &angle);
        EXPECT_NEAR(angle, 2 * std::acos(double(w)), 8e-7) << w;
        EXPECT_EQ(axis.x, 0.1f);
        EXPECT_EQ(axis.z, 0.3f);
        form()(&r, nullptr, nullptr);  // nothing to write, nothing breaks
    }
}
V3ID_FOR_EVERY_FORM(QuaternionToAxisAngleForms);

// Outside the arc cosine's domain the 3DNow! kernel answers 0, not NaN: the
// angle of a w just beyond +-1 or NaN is 0. The portable forms give NaN
// there; the sweep of extreme inputs lists the difference.
using QuaternionToAxisAngleOn3DNow = QuaternionToAxisAngleForms;
TEST_P(QuaternionToAxisAngleOn3DNow, OutOfDomainWGivesAngleZero) {
    for (float w : {std::nextafter(1.0f, 2.0f), std::nextafter(-1.0f, -2.0f), -1.5f, kNaN}) {
        const Quaternion q{0.25f, -0.5f, 0.75f, w};
        float angle = -1;
        form()(&q, nullptr, &angle);
        EXPECT_EQ(test::Bits(angle), 0u) << w;
    }
}
V3ID_FOR_FAMILIES(QuaternionToAxisAngleOn3DNow, "3dnow");

TEST(QuaternionToAxisAngle, EitherOutputMayBeNull) {
    const Quaternion q{1, 2, 3, 0};
    Vector3 axis{9, 9, 9};
    float angle = 9;
    portable::QuaternionToAxisAngle(&q, nullptr, &angle);
    EXPECT_TRUE(test::NearUlps(angle, float(kPi), 1));
    portable::QuaternionToAxisAngle(&q, &axis, nullptr);
    EXPECT_EQ(axis.y, 2.0f);
    portable::QuaternionToAxisAngle(&q, nullptr, nullptr);  // nothing to write, nothing breaks
}

}  // namespace
}  // namespace v3id
