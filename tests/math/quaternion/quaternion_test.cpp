/*
 * Checks the dispatched quaternion operations (multiply, normalize, inverse, ln and exp, rotation
 * from an axis, from yaw, pitch and roll or from a matrix, and back to axis and angle) against
 * double references from the test support code and against each other. Most operations are run
 * through every form `FormsOf` lists for their slot, each judged within its `FamilyTolerance`. The
 * `portable::` forms are called directly where a test pins an exact edge case: thresholds, copies
 * made bit for bit, branch choice. Tests that go through `operator*` or the `Vec3Normalize` slot
 * call `DispatchInitialize` first, and one replaces that slot with a probe that records its input
 * in two globals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/quaternion/reference.h"
#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::FamilyTolerance;
using test::Q;
using test::RecordNearUlps;
using test::SameBits;
using test::ToFloat;
using test::ToQ;

// Used as an input that normalize and inverse turn into all zeros and that ln and exp leave out of
// the result.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Kept in double so the reference rotations built from it are worked out at double precision
// before `ToFloat` rounds them.
constexpr double kPi = 3.14159265358979323846;

// ---- QuaternionMultiply ----------------------------------------------------

TEST(QuaternionMultiply, IsTheHamiltonProductOfTheSecondByTheFirst) {
    // The operands mix fractions, the identity and a zero w. Every ordered pair is tried, because
    // the Hamilton product does not commute.
    const Q operands[] = {{1, 2, 3, 4}, {-0.5, 0.25, 2, -1}, {0, 0, 0, 1}, {3, -7, 0.125, 0}};
    for (const auto& form : test::FormsOf<SlotId::QuaternionMultiply>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Q& a : operands)
            for (const Q& b : operands) {
                const Quaternion q1 = ToFloat(a), q2 = ToFloat(b);
                Quaternion out;
                EXPECT_EQ(form.function(&out, &q1, &q2), &out);
                // The reference is `Hamilton(b, a)`, with the second operand on the left. So
                // `QuaternionMultiply(out, q1, q2)` gives q2·q1, and the next test shows this
                // means q1's rotation is applied first.
                const Quaternion expected = ToFloat(test::Hamilton(b, a));
                EXPECT_TRUE(RecordNearUlps(out, expected, 1 + tol.ulps, tol.absolute * 16))
                    << form.family;
            }
    }
}

TEST(QuaternionMultiply, AppliesTheFirstRotationFirst) {
    // 90 degrees about X takes Y to Z; 90 degrees about Y then takes Z to X.
    DispatchInitialize(1);
    const Quaternion aboutX = ToFloat(test::AxisAngle(1, 0, 0, kPi / 2));
    const Quaternion aboutY = ToFloat(test::AxisAngle(0, 1, 0, kPi / 2));
    // Worked case: 90 degrees about X sends (0,1,0) to (0,0,1), then 90 degrees about Y sends that
    // to (1,0,0). That is where the product must send Y if `aboutX` acts first.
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
            // The reference applies `a` and then `b`, one rotation after the other in double. The
            // float product must agree with it to within 1e-5 on a vector of length about 2.4.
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
    // The same product as the previous test, here checked through the library's own matrix
    // builders, not the double `Rotate`.
    const Quaternion product = aboutX * aboutY;
    Matrix fromQuaternion, rx, ry;
    MatrixRotationQuaternion(&fromQuaternion, &product);
    MatrixRotationX(&rx, float(kPi / 2));
    MatrixRotationY(&ry, float(kPi / 2));
    // Quaternion order and matrix order match: the first rotation is the left factor in both
    // `aboutX * aboutY` and `rx * ry`.
    EXPECT_TRUE(RecordNearUlps(fromQuaternion, rx * ry, 4, 1e-6f));
    // And the matrix of QuaternionRotationMatrix's result gives back the block.
    for (const Q& r : test::kRotations) {
        const Matrix m = test::RotationMatrixOf(r);
        Quaternion q;
        Matrix back;
        // Round trip from matrix to quaternion to matrix. Which of q and -q comes out does not
        // matter here, since both give the same matrix.
        QuaternionRotationMatrix(&q, &m);
        MatrixRotationQuaternion(&back, &q);
        EXPECT_TRUE(RecordNearUlps(back, m, 8, 1e-6f));
    }
}

TEST(QuaternionMultiply, IdentityOnTheLeftGivesTheOtherOperand) {
    const Quaternion identity{0, 0, 0, 1};
    const Quaternion q{0.1f, -2.5f, 3.0f, 0.7f};
    Quaternion out;
    // The identity on either side must give q's exact bits. Each term is a product with 1 or 0,
    // and q has no zero component, so adding the zero terms leaves each value as it is.
    portable::QuaternionMultiply(&out, &identity, &q);
    EXPECT_TRUE(SameBits(out, q));
    portable::QuaternionMultiply(&out, &q, &identity);
    EXPECT_TRUE(SameBits(out, q));
}

TEST(QuaternionMultiply, OutputMayBeEitherOrBothInputs) {
    for (const auto& form : test::FormsOf<SlotId::QuaternionMultiply>()) {
        const Quaternion q{1, -2, 0.5f, 3}, r{-0.25f, 4, 2, -1};
        Quaternion expected;
        // Reference result written to a separate output, so nothing is aliased.
        form.function(&expected, &q, &r);
        Quaternion a = q;
        // Output aliases the first input; the form has to read all of both operands before it
        // writes anything.
        form.function(&a, &a, &r);
        EXPECT_TRUE(SameBits(a, expected)) << form.family;
        Quaternion b = r;
        form.function(&b, &q, &b);
        EXPECT_TRUE(SameBits(b, expected)) << form.family;
        Quaternion both = q, square;
        form.function(&square, &q, &q);
        // All three pointers are the same object, compared with squaring into a separate `square`.
        form.function(&both, &both, &both);
        EXPECT_TRUE(SameBits(both, square)) << form.family;
    }
}

// ---- QuaternionNormalize ---------------------------------------------------

TEST(QuaternionNormalize, ScalesToUnitLengthOrCopiesOrZeroes) {
    // 2^-63 squared is 2^-126, which the case list expects to give all zeros. So a squared length
    // at or below the smallest normal float zeroes the result, and `small` (squared 2^-124) is the
    // first one that gets scaled.
    const float tiny = std::ldexp(1.0f, -63);   // squared: exactly the smallest normal
    const float small = std::ldexp(1.0f, -62);  // squared: above it
    // 2^-12 squared is 2^-24, so two such components add 2^-23 to a squared length of 1. That is
    // the edge of the near-unit band that the cases below probe from either side.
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
        // Filled with 9s so that a case expecting zeros shows the function wrote every component.
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionNormalize(&out, &c.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1))
            << c.in.x << " " << c.in.y << " " << c.in.z << " " << c.in.w;
    }
}

TEST(QuaternionNormalize, NearUnitInputIsCopiedBitForBit) {
    // Worked numbers: 0.6 and 0.8 are not exact floats, so the squared length is only close to 1.
    // It falls inside the band, so normalize returns the input unchanged, bit for bit.
    const Quaternion q{0.6f, 0, 0, 0.8f};  // squared length within 2^-23 of 1
    Quaternion out;
    portable::QuaternionNormalize(&out, &q);
    EXPECT_TRUE(SameBits(out, q));
}

TEST(QuaternionNormalize, WorksInPlaceAndAgreesAcrossForms) {
    const Quaternion inputs[] = {{1, 2, 3, 4}, {-0.5f, 0.1f, 7, 2}, {0.001f, 0, -0.002f, 0.003f}};
    for (const auto& form : test::FormsOf<SlotId::QuaternionNormalize>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Quaternion& q : inputs) {
            Quaternion expected, inPlace = q;
            portable::QuaternionNormalize(&expected, &q);
            // Each form runs in place and is compared with the portable form run out of place.
            form.function(&inPlace, &inPlace);
            EXPECT_TRUE(RecordNearUlps(inPlace, expected, tol.ulps, tol.absolute)) << form.family;
        }
    }
}

// ---- QuaternionInverse -----------------------------------------------------

TEST(QuaternionInverse, DividesTheConjugateBySquaredLengthAboveTwoToMinus63) {
    // 2^-32 squared is 2^-64, and two of them sum to exactly 2^-63, which still gives zeros. So
    // the inverse divides only when the squared length is strictly above 2^-63.
    const float half = std::ldexp(1.0f, -32);   // two of these: squared length exactly 2^-63
    // Squared length 2^-62: the conjugate's x, -2^-31, divided by 2^-62 gives the expected -2^31.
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
        // Prefilled with 9s so that a zeroed result shows every component was written.
        Quaternion out{9, 9, 9, 9};
        EXPECT_EQ(portable::QuaternionInverse(&out, &c.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1)) << c.in.x << " " << c.in.w;
    }
}

TEST(QuaternionInverse, OfANearUnitQuaternionIsExactlyItsConjugate) {
    for (const Q& r : test::kRotations) {
        const Quaternion q = ToFloat(r);
        Quaternion out = q;
        // The rotations stored as floats are unit only to rounding, yet the result is the exact
        // negated vector part. So a near-unit input is given its conjugate with no division, and
        // the in-place call must still see the original values.
        portable::QuaternionInverse(&out, &out);
        EXPECT_TRUE(SameBits(out, Quaternion{-q.x, -q.y, -q.z, q.w}));
    }
}

TEST(QuaternionInverse, TimesTheQuaternionGivesTheIdentityInEveryForm) {
    DispatchInitialize(1);
    for (const auto& form : test::FormsOf<SlotId::QuaternionInverse>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Quaternion q : {Quaternion{1, 2, 3, 4}, Quaternion{-0.5f, 0.25f, 0.1f, 0.2f}}) {
            Quaternion inverse;
            form.function(&inverse, &q);
            // q times its inverse is the identity. The second input has squared length 0.35, away
            // from the near-unit band, so the division path is checked too.
            EXPECT_TRUE(
                RecordNearUlps(q * inverse, Quaternion{0, 0, 0, 1}, 0, 1e-6f + tol.absolute))
                << form.family;
        }
    }
}

// ---- QuaternionLn and QuaternionExp ----------------------------------------

TEST(QuaternionLn, GivesAxisTimesHalfAngle) {
    // The unit quaternion for a half-angle of 0.5 about X; its log is (0.5, 0, 0, 0).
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
    // In-place ln of each stored rotation, compared with the double log of the exact rotation.
    for (const Q& r : test::kRotations) {
        const Quaternion q = ToFloat(r);
        Quaternion out = q;
        portable::QuaternionLn(&out, &out);  // in place
        // The stored q is unit only to rounding, so allow a few ulps of angle.
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::Log(r)), 8, 1e-6f));
    }
}

TEST(QuaternionExp, GivesTheUnitRotationOfAPureQuaternion) {
    // pi rounded to float; its sine is tiny but not zero, which is the case the list below uses.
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
        // w is set to junk to show exp ignores it. The call is also in place, so the form must
        // read x, y and z before writing w.
        pure.w = 123.0f;
        portable::QuaternionExp(&pure, &pure);  // in place
        EXPECT_TRUE(RecordNearUlps(pure, ToFloat(r), 4, 3e-7f));
    }
}

TEST(QuaternionLnExp, FormsAgreeAndUndoEachOther) {
    // Every ln form against the portable ln on the same stored rotations.
    for (const auto& form : test::FormsOf<SlotId::QuaternionLn>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Q& r : test::kRotations) {
            const Quaternion q = ToFloat(r);
            Quaternion expected, out;
            portable::QuaternionLn(&expected, &q);
            form.function(&out, &q);
            EXPECT_TRUE(RecordNearUlps(out, expected, tol.ulps, tol.absolute)) << form.family;
        }
    }
    // Every exp form against the exact rotation, starting from the rounded double log.
    for (const auto& form : test::FormsOf<SlotId::QuaternionExp>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Q& r : test::kRotations) {
            const Quaternion pure = ToFloat(test::Log(r));
            Quaternion out;
            form.function(&out, &pure);
            EXPECT_TRUE(RecordNearUlps(out, ToFloat(r), 4, 3e-7f + tol.absolute)) << form.family;
        }
    }
}

// ---- QuaternionRotationAxis ------------------------------------------------

TEST(QuaternionRotationAxis, NormalisesTheAxisAndHalvesTheAngle) {
    // Exact expectations hold for the portable normalisation; a processor
    // family in the Vec3Normalize slot is allowed its own tolerance.
    DispatchInitialize(0);
    // A zero axis cannot be normalised, yet w is still cos(0.7), half of 1.4, with a zero vector
    // part.
    const Vector3 zero{0, 0, 0}, z5{0, 0, 5}, z1{0, 0, 1}, general{1, 2, 3};
    Quaternion out;
    EXPECT_EQ(portable::QuaternionRotationAxis(&out, &zero, 1.4f), &out);
    EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, 0, 0, std::cos(0.7f)}, 1));

    Quaternion unit;
    portable::QuaternionRotationAxis(&out, &z5, -2.2f);
    portable::QuaternionRotationAxis(&unit, &z1, -2.2f);
    // An axis of length 5 and a unit axis give the same bits, so the axis is normalised before it
    // is scaled by sin of half the angle.
    EXPECT_TRUE(SameBits(out, unit));
    EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::AxisAngle(0, 0, 1, -2.2f)), 4));

    for (const auto& form : test::FormsOf<SlotId::QuaternionRotationAxis>()) {
        const auto tol = FamilyTolerance(form.family);
        // A general axis through each form; the reference `AxisAngle` builds the expected
        // quaternion from the unnormalised (1, 2, 3).
        form.function(&out, &general, 0.7f);
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::AxisAngle(1, 2, 3, 0.7)), 4, tol.absolute))
            << form.family;
    }
}

// Shared with `ProbeNormalize`: the last axis the probe was given and how many times it was
// called.
Vector3 probeAxisSeen;
int probeNormalizeCalls = 0;
// Replaces the `Vec3Normalize` slot. It records its input and always answers (0,1,0), so a result
// built on it can be told apart from one built on the true axis.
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
    // The portable form must normalise through the slot and not on its own: the expected result
    // uses the probe's (0,1,0) with half of 1.0, not (3,4,12)/13.
    portable::QuaternionRotationAxis(&out, &axis, 1.0f);
    EXPECT_EQ(probeNormalizeCalls, 1);
    EXPECT_EQ(probeAxisSeen.x, 3.0f);
    EXPECT_EQ(probeAxisSeen.z, 12.0f);
    EXPECT_TRUE(RecordNearUlps(out, Quaternion{0, std::sin(0.5f), 0, std::cos(0.5f)}, 1));
    EXPECT_EQ(axis.x, 3.0f);  // the caller's axis is left alone
}

// ---- QuaternionRotationYawPitchRoll ----------------------------------------

TEST(QuaternionRotationYawPitchRoll, IsRollThenPitchThenYaw) {
    struct Angles {
        float yaw, pitch, roll;
    } angles[] = {{0, 0, 0},           {1.1f, 0, 0},         {0, -0.4f, 0},      {0, 0, 2.5f},
                  {0.3f, 1.2f, -0.8f}, {-2.9f, 0.05f, 3.1f}, {6.0f, -5.0f, 4.0f}};
    for (const auto& form : test::FormsOf<SlotId::QuaternionRotationYawPitchRoll>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Angles& a : angles) {
            const Q roll = test::AxisAngle(0, 0, 1, a.roll);
            const Q pitch = test::AxisAngle(1, 0, 0, a.pitch);
            const Q yaw = test::AxisAngle(0, 1, 0, a.yaw);
            // The expected rotation is yaw·(pitch·roll) in Hamilton order: roll about Z is applied
            // first, then pitch about X, then yaw about Y. The angles include values past ±pi.
            const Q expected = test::Hamilton(yaw, test::Hamilton(pitch, roll));
            Quaternion out;
            EXPECT_EQ(form.function(&out, a.yaw, a.pitch, a.roll), &out);
            EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 4, 2e-7f + tol.absolute))
                << form.family << " " << a.yaw << " " << a.pitch << " " << a.roll;
        }
    }
}

TEST(QuaternionRotationYawPitchRoll, ZeroAnglesGiveTheIdentityExactly) {
    Quaternion out;
    // All-zero angles must give the identity with exact bits, with no stray -0 or rounding in w.
    portable::QuaternionRotationYawPitchRoll(&out, 0, 0, 0);
    EXPECT_TRUE(SameBits(out, Quaternion{0, 0, 0, 1}));
    portable::QuaternionRotationYawPitchRoll(&out, 0.8f, 0, 0);
    // Yaw alone: a rotation about Y by half of 0.8.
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

TEST(QuaternionRotationMatrix, RecoversTheRotationWithItsSignConvention) {
    for (const auto& form : test::FormsOf<SlotId::QuaternionRotationMatrix>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Q& r : test::kRotations) {
            const Matrix m = test::RotationMatrixOf(r);
            Quaternion out;
            form.function(&out, &m);
            // The trace is summed in double to predict the branch the form takes, which fixes the
            // sign of its answer.
            const double trace = double(m.m[0][0]) + m.m[1][1] + m.m[2][2];
            // w >= 0 from the trace branch; otherwise the component of
            // largest magnitude (largest diagonal element) comes out positive.
            double chosen = r.w;
            if (!(trace > 0)) {
                chosen = r.x;
                if (std::fabs(r.y) > std::fabs(chosen)) chosen = r.y;
                if (std::fabs(r.z) > std::fabs(chosen)) chosen = r.z;
            }
            // q and -q are the same rotation, so the reference is flipped to match the form's
            // choice: w non-negative on the trace branch, otherwise the largest-magnitude vector
            // component positive.
            const Q expected = chosen < 0 ? test::Scaled(r, -1) : r;
            EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 8, 6e-7f + tol.absolute))
                << form.family << " trace " << trace;
        }
    }
}

// ---- QuaternionToAxisAngle -------------------------------------------------

TEST(QuaternionToAxisAngle, CopiesTheVectorPartAndDoublesTheArcCosine) {
    for (const auto& form : test::FormsOf<SlotId::QuaternionToAxisAngle>()) {
        const auto tol = FamilyTolerance(form.family);
        // Worked numbers: w = 0.5 gives 2·acos(0.5) = 2π/3; the identity gives 2·acos(1) = 0.
        const Quaternion identity{0, 0, 0, 1}, q{1, 2, 3, 0.5f};
        Vector3 axis{9, 9, 9};
        float angle = 9;
        // The axis is the vector part as it is, so for the identity it is zeros. The angle gets an
        // absolute tolerance because acos near 1 varies between forms.
        form.function(&identity, &axis, &angle);
        EXPECT_EQ(axis.x, 0.0f);
        EXPECT_EQ(axis.y, 0.0f);
        EXPECT_EQ(axis.z, 0.0f);
        EXPECT_TRUE(test::NearUlpsOrAbs(angle, 0.0f, 0, tol.absolute)) << form.family;
        form.function(&q, &axis, &angle);
        EXPECT_EQ(axis.x, 1.0f);  // not normalised
        EXPECT_EQ(axis.y, 2.0f);
        EXPECT_EQ(axis.z, 3.0f);
        EXPECT_TRUE(test::NearUlpsOrAbs(angle, float(2 * kPi / 3), 1, tol.absolute)) << form.family;
    }
}

TEST(QuaternionToAxisAngle, EitherOutputMayBeNull) {
    // w = 0 gives 2·acos(0) = π. Each null output is skipped on its own, and the other output is
    // still written.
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
