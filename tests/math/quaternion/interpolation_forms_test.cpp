#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "math/quaternion/quaternion_internal.h"
#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/reference_quaternion.h"
#include "tests/support/form_test.h"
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

// Deterministic unit quaternions.
struct RandomUnits {
    std::mt19937 engine;
    explicit RandomUnits(uint32_t seed) : engine(seed) {}
    float Next(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    Quaternion Unit() {
        return ToFloat(test::Unit({Next(-2, 2), Next(-2, 2), Next(-2, 2), Next(-2, 2)}));
    }
};

// ---- QuaternionSlerp -------------------------------------------------------

using QuaternionSlerpForms = FormTest<SlotId::QuaternionSlerp>;
TEST_P(QuaternionSlerpForms, FollowsTheShorterArc) {
    const float ts[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 1.5f, -0.25f};
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Q& a : test::kRotations)
        for (const Q& b : test::kRotations) {
            if (std::fabs(test::Dot(a, b)) > 0.99999) continue;  // linear in some forms
            const Quaternion q1 = ToFloat(a), q2 = ToFloat(b);
            for (float t : ts) {
                Quaternion out;
                EXPECT_EQ(form()(&out, &q1, &q2, t), &out);
                const Quaternion expected = ToFloat(test::Slerp(ToQ(q1), ToQ(q2), t));
                EXPECT_TRUE(RecordNearUlps(out, expected, 8, 4e-7f + tol.relative)) << " t=" << t;
            }
        }
    // Random unit rotations and weights in [0, 1], within 1e-6.
    RandomUnits rng(37);
    for (int trial = 0; trial < 100; ++trial) {
        const Quaternion a = rng.Unit(), b = rng.Unit();
        const float t = rng.Next(0, 1);
        Quaternion out;
        form()(&out, &a, &b, t);
        if (std::fabs(test::Dot(ToQ(a), ToQ(b))) > 0.99999) continue;
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(test::Slerp(ToQ(a), ToQ(b), t)), 0, 1e-6f))
            << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionSlerpForms);

// The 3DNow! forms blend linearly above a cosine of 0.99999 (and below
// -0.99999, towards -b): the weights are 1 - t and t, the exact float sums
// of the linear blend; farther apart the weights are spherical.
using QuaternionSlerpOn3DNow = QuaternionSlerpForms;
TEST_P(QuaternionSlerpOn3DNow, BlendsLinearlyNearTheSameRotation) {
    const Quaternion a{0, 0, 0, 1};
    const float t = 0.25f;
    for (float sign : {1.0f, -1.0f}) {
        const float phi = 0.004f;  // cos = 0.999992
        const Quaternion b{sign * std::sin(phi), 0, 0, sign * std::cos(phi)};
        Quaternion out;
        form()(&out, &a, &b, t);
        EXPECT_EQ(out.x, t * std::sin(phi)) << sign;
        EXPECT_EQ(out.w, (1 - t) * 1.0f + t * std::cos(phi)) << sign;
        const Quaternion c{sign * std::sin(0.5f), 0, 0, sign * std::cos(0.5f)};
        form()(&out, &a, &c, t);
        EXPECT_NEAR(out.x, std::sin(0.125), 4e-7) << sign;
        EXPECT_NEAR(out.w, std::cos(0.125), 4e-7) << sign;
    }
}
V3ID_FOR_FAMILIES(QuaternionSlerpOn3DNow, "3dnow");

TEST(QuaternionSlerp, NamedCases) {
    const float r = std::sqrt(0.5f);
    struct Case {
        Quaternion q1, q2;
        float t;
        Quaternion expected;
    } cases[] = {
        {{0, 0, 0, 1},
         {0, 0, std::sin(0.5f), std::cos(0.5f)},
         0.5f,
         {0, 0, std::sin(0.25f), std::cos(0.25f)}},
        // A dot product of exactly 0 keeps q2 as it is.
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 0.5f, {r, r, 0, 0}},
        {{1, 0, 0, 0}, {0, -1, 0, 0}, 0.5f, {r, -r, 0, 0}},
        // Opposite hemispheres: towards -q2.
        {{0, 0, 0, 1},
         {0, 0, -std::sin(0.5f), -std::cos(0.5f)},
         0.5f,
         {0, 0, std::sin(0.25f), std::cos(0.25f)}},
        {{0, 0, 0, 1},
         {0, 0, -std::sin(0.5f), -std::cos(0.5f)},
         1.0f,
         {0, 0, std::sin(0.5f), std::cos(0.5f)}},
    };
    for (const Case& c : cases) {
        Quaternion out;
        portable::QuaternionSlerp(&out, &c.q1, &c.q2, c.t);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 4, 1e-7f));
    }
}

// Rotations a few milliradians apart, still on the spherical branch: the
// angle must come from the unrounded cosine (a cosine rounded to float is
// off by several percent of the angle here) and stay accurate to the end.
TEST(QuaternionSlerp, NearbyRotationsStayAccurate) {
    for (double apart : {1e-2, 3e-3, 1.5e-3}) {
        const Quaternion q1 = ToFloat(test::AxisAngle(0.48, -0.6, 0.64, 0.6));
        const Quaternion q2 = ToFloat(test::AxisAngle(0.48, -0.6, 0.64, 0.6 + apart));
        for (float t : {0.25f, 0.5f, 0.8f}) {
            Quaternion out;
            portable::QuaternionSlerp(&out, &q1, &q2, t);
            const Quaternion expected = ToFloat(test::Slerp(ToQ(q1), ToQ(q2), t));
            EXPECT_TRUE(RecordNearUlps(out, expected, 4)) << apart << " t=" << t;
        }
    }
}

// The angle comes from a table of sectors picked by 1 - c and a polynomial
// around each sector's centre, the sines from a polynomial for t in [0, 1]
// and the library's sine outside it. Angles from just above the linear
// threshold to a right angle (dot product 0, the table's last cell) cross
// every sector and cell boundary; each result stays within 4 units in the
// last place of the exact arc, on both sides of t's fast range.
TEST(QuaternionSlerp, AccurateAcrossTheWholeRangeOfAngles) {
    const float ts[] = {0.0f, 0.25f, 0.5f, 0.8f, 1.0f, -0.0f, 1.0000001f, -0.001f};
    for (int i = 0; i <= 4000; ++i) {
        // Half-angles between the two rotations from 4e-4 to pi/2, denser
        // towards small angles, where a cell spans the most of a sector.
        const double half = 4e-4 * std::pow(std::numbers::pi / 2 / 4e-4, i / 4000.0);
        const Quaternion q1 = ToFloat(test::AxisAngle(0.36, 0.48, -0.8, 0.3));
        const Quaternion q2 = ToFloat(test::AxisAngle(0.36, 0.48, -0.8, 0.3 + 2 * half));
        for (float t : ts) {
            Quaternion out;
            portable::QuaternionSlerp(&out, &q1, &q2, t);
            const Quaternion expected = ToFloat(test::Slerp(ToQ(q1), ToQ(q2), t));
            ASSERT_TRUE(RecordNearUlps(out, expected, 4, 1e-9f))
                << "half-angle " << half << " t=" << t;
        }
    }
    // A dot product of exactly 0: the angle is pi/2, from the last cell.
    const Quaternion x{1, 0, 0, 0}, y{0, 0.6f, 0.8f, 0};
    for (float t : ts) {
        Quaternion out;
        portable::QuaternionSlerp(&out, &x, &y, t);
        const Quaternion expected = ToFloat(test::Slerp(ToQ(x), ToQ(y), t));
        EXPECT_TRUE(RecordNearUlps(out, expected, 4, 1e-9f)) << "t=" << t;
    }
}

// The angle, atan2(s, c rounded to float) rounded to float, against the
// long-double arc tangent, over cosines from the linear threshold down to 0,
// taken uniform in the cosine and uniform in the angle, so every sector and
// cell boundary of the lookup is crossed many times. The polynomial is within
// about 1e-15 of the angle: a different float only where the exact angle lies
// that close to the midpoint between two floats, one in tens of millions.
TEST(QuaternionSlerp, AngleIsTheArcTangentRoundedToFloat) {
    int mismatches = 0;
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        const double fraction = (i + 0.5) / n;
        const double c = i % 2 ? (1.0 - 0x1p-23) * fraction
                               : std::cos(3.5e-4 + (std::numbers::pi / 2 - 3.5e-4) * fraction);
        const double s = std::sqrt(1.0 - c * c);
        const float angle = quaternion_internal::SlerpAngle(c, s);
        const long double roundedC = static_cast<float>(c);
        const float expected =
            static_cast<float>(std::atan2(static_cast<long double>(s), roundedC));
        if (angle != expected) {
            ++mismatches;
            EXPECT_EQ(test::UlpDistance(angle, expected), 1u) << "c=" << c;
        }
    }
    EXPECT_LE(mismatches, 1);
}

TEST(QuaternionSlerp, SameRotationBlendsLinearly) {
    // Equal, or opposite (dot -1): 1 - |dot| is within 2^-23, the weights are
    // 1 - t and t (times the sign), and the result is q1 for every t, even
    // when t extrapolates.
    for (const Quaternion q : {Quaternion{0.5f, 0.5f, -0.5f, 0.5f}, Quaternion{0.6f, 0, 0, 0.8f}}) {
        const Quaternion minus{-q.x, -q.y, -q.z, -q.w};
        for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
            Quaternion out;
            portable::QuaternionSlerp(&out, &q, &q, t);
            EXPECT_TRUE(RecordNearUlps(out, q, 1)) << t;
            portable::QuaternionSlerp(&out, &q, &minus, t);
            EXPECT_TRUE(RecordNearUlps(out, q, 1)) << t;
        }
    }
    // The blend is the plain weighted sum, not renormalised.
    const Quaternion big{0, 0, 0, 2};
    const Quaternion e{0, 0, 0, 1};
    Quaternion out;
    portable::QuaternionSlerp(&out, &big, &big, 0.5f);
    EXPECT_TRUE(SameBits(out, big));
    // A NaN dot product also blends linearly instead of failing.
    const Quaternion nan{std::nanf(""), 0, 0, 1};
    portable::QuaternionSlerp(&out, &e, &nan, 0.0f);
    EXPECT_EQ(out.w, 1.0f);
    EXPECT_EQ(out.y, 0.0f);
}

TEST(QuaternionSlerp, OutputMayBeEitherInput) {
    const Quaternion a = ToFloat(test::kRotations[3]), b = ToFloat(test::kRotations[4]);
    Quaternion expected;
    portable::QuaternionSlerp(&expected, &a, &b, 0.3f);
    Quaternion x = a;
    portable::QuaternionSlerp(&x, &x, &b, 0.3f);
    EXPECT_TRUE(SameBits(x, expected));
    Quaternion y = b;
    portable::QuaternionSlerp(&y, &a, &y, 0.3f);
    EXPECT_TRUE(SameBits(y, expected));
}

// ---- Probes for the composite operations -----------------------------------
// Each probe counts its calls, remembers what it was given and forwards to
// the portable form, so a test sees both that the public entry was used and
// that the result still comes out right.

struct SlerpCall {
    Quaternion a, b;
    float t;
};
std::vector<SlerpCall> slerpCalls;
Quaternion* ProbeSlerp(Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
    slerpCalls.push_back({*a, *b, t});
    return portable::QuaternionSlerp(out, a, b, t);
}

int inverseCalls = 0, multiplyCalls = 0, lnCalls = 0, expCalls = 0;
Quaternion* ProbeInverse(Quaternion* out, const Quaternion* q) {
    ++inverseCalls;
    return portable::QuaternionInverse(out, q);
}
Quaternion* ProbeMultiply(Quaternion* out, const Quaternion* a, const Quaternion* b) {
    ++multiplyCalls;
    return portable::QuaternionMultiply(out, a, b);
}
Quaternion* ProbeLn(Quaternion* out, const Quaternion* q) {
    ++lnCalls;
    return portable::QuaternionLn(out, q);
}
Quaternion* ProbeExp(Quaternion* out, const Quaternion* q) {
    ++expCalls;
    return portable::QuaternionExp(out, q);
}

// ---- QuaternionSquad -------------------------------------------------------

using QuaternionSquadForms = FormTest<SlotId::QuaternionSquad>;
TEST_P(QuaternionSquadForms, RunsFromQ1ToCShapedByAAndB) {
    const Quaternion q1 = ToFloat(test::kRotations[0]), a = ToFloat(test::kRotations[1]),
                     b = ToFloat(test::kRotations[2]), c = ToFloat(test::kRotations[3]);
    DispatchInitialize(1);
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        Quaternion out;
        EXPECT_EQ(form()(&out, &q1, &a, &b, &c, t), &out);
        const Q u = test::Slerp(ToQ(q1), ToQ(c), t), v = test::Slerp(ToQ(a), ToQ(b), t);
        const Q expected = test::Slerp(u, v, 2.0 * t * (1.0 - t));
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 8, 6e-7f + tol.relative)) << " t=" << t;
    }
    Quaternion out;
    form()(&out, &q1, &a, &b, &c, 0.0f);
    EXPECT_TRUE(RecordNearUlps(out, q1, 4, 2e-7f + tol.relative));
    form()(&out, &q1, &a, &b, &c, 1.0f);
    EXPECT_TRUE(RecordNearUlps(out, c, 4, 2e-7f + tol.relative));
}

// Random unit keys and times in [0, 1]: three slerps, within 4e-6.
TEST_P(QuaternionSquadForms, RandomKeys) {
    DispatchInitialize(1);
    RandomUnits rng(43);
    for (int trial = 0; trial < 50; ++trial) {
        const Quaternion q1 = rng.Unit(), a = rng.Unit(), b = rng.Unit(), c = rng.Unit();
        const float t = rng.Next(0, 1);
        Quaternion out;
        form()(&out, &q1, &a, &b, &c, t);
        const Q expected = test::Slerp(test::Slerp(ToQ(q1), ToQ(c), t),
                                       test::Slerp(ToQ(a), ToQ(b), t), 2.0 * t * (1 - t));
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 0, 4e-6f)) << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(QuaternionSquadForms);

TEST(QuaternionSquad, SlerpsThroughThePublicEntryAndMayWriteOverAnInput) {
    DispatchInitialize(1);
    const Quaternion q1 = ToFloat(test::kRotations[4]), a = ToFloat(test::kRotations[5]),
                     b = ToFloat(test::kRotations[6]), c = ToFloat(test::kRotations[7]);
    Quaternion expected;
    portable::QuaternionSquad(&expected, &q1, &a, &b, &c, 0.3f);

    test::SlotProbe<SlotId::QuaternionSlerp> probe(&ProbeSlerp);
    slerpCalls.clear();
    Quaternion out = b;  // the output is also the inner control point b
    portable::QuaternionSquad(&out, &q1, &a, &out, &c, 0.3f);
    EXPECT_TRUE(SameBits(out, expected));
    ASSERT_EQ(slerpCalls.size(), 3u);
    EXPECT_TRUE(SameBits(slerpCalls[0].a, q1));
    EXPECT_TRUE(SameBits(slerpCalls[0].b, c));
    EXPECT_TRUE(SameBits(slerpCalls[1].a, a));
    EXPECT_TRUE(SameBits(slerpCalls[1].b, b));
    EXPECT_EQ(slerpCalls[0].t, 0.3f);
    EXPECT_EQ(slerpCalls[1].t, 0.3f);
    EXPECT_EQ(slerpCalls[2].t, float((1.0 - double(0.3f)) * double(0.3f) * 2.0));
}

// ---- QuaternionSquadSetup --------------------------------------------------

// aOut = exp(-(ln(q0 q1^-1) + ln(q2 q1^-1)) / 4) q1, in Hamilton products,
// after aligning the keys into q1's hemisphere one after the other.
struct Controls {
    Q a, b, c;
};
Controls ReferenceSetup(Q q0, Q q1, Q q2, Q q3) {
    if (test::Dot(q0, q1) < 0) q0 = test::Scaled(q0, -1);
    if (test::Dot(q1, q2) < 0) q2 = test::Scaled(q2, -1);
    if (test::Dot(q2, q3) < 0) q3 = test::Scaled(q3, -1);
    auto inner = [](const Q& before, const Q& centre, const Q& after) {
        const Q inv = test::Conjugate(centre);
        const Q sum = test::Sum(test::Log(test::Hamilton(before, inv)),
                                test::Log(test::Hamilton(after, inv)));
        return test::Hamilton(test::Exp(test::Scaled(sum, -0.25)), centre);
    };
    return {inner(q0, q1, q2), inner(q1, q2, q3), q2};
}

using QuaternionSquadSetupForms = FormTest<SlotId::QuaternionSquadSetup>;
TEST_P(QuaternionSquadSetupForms, BuildsTheInnerControlPoints) {
    DispatchInitialize(1);
    const Q keys[][4] = {
        {test::kRotations[0], test::kRotations[1], test::kRotations[2], test::kRotations[3]},
        {test::kRotations[4], test::kRotations[5], test::kRotations[6], test::kRotations[7]},
        // Keys in the wrong hemispheres: q0, q2 and q3 get flipped.
        {test::Scaled(test::kRotations[1], -1), test::kRotations[2],
         test::Scaled(test::kRotations[3], -1), test::kRotations[0]},
    };
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const auto& k : keys) {
        const Quaternion q0 = ToFloat(k[0]), q1 = ToFloat(k[1]), q2 = ToFloat(k[2]),
                         q3 = ToFloat(k[3]);
        Quaternion a, b, c;
        form()(&a, &b, &c, &q0, &q1, &q2, &q3);
        const Controls expected = ReferenceSetup(ToQ(q0), ToQ(q1), ToQ(q2), ToQ(q3));
        EXPECT_TRUE(RecordNearUlps(a, ToFloat(expected.a), 16, 1e-6f + tol.relative));
        EXPECT_TRUE(RecordNearUlps(b, ToFloat(expected.b), 16, 1e-6f + tol.relative));
        EXPECT_TRUE(SameBits(c, ToFloat(expected.c)));
    }
}

// Keys evenly spaced about one axis: the logarithms cancel, so the inner
// control points are the keys themselves (within 4e-6). Keys given in the
// wrong hemisphere are aligned first (q1 never); outputs may be the keys.
TEST_P(QuaternionSquadSetupForms, EvenlySpacedKeysAreTheirOwnControlPoints) {
    DispatchInitialize(1);
    auto key = [](double angle) {
        return Quaternion{0, float(std::sin(angle / 2)), 0, float(std::cos(angle / 2))};
    };
    const Quaternion q0 = key(0.2), q1 = key(0.5), q2 = key(0.8), q3 = key(1.1);
    const Quaternion flipped2{-q2.x, -q2.y, -q2.z, -q2.w}, flipped3{-q3.x, -q3.y, -q3.z, -q3.w};
    Quaternion a, b, c;
    form()(&a, &b, &c, &q0, &q1, &flipped2, &flipped3);
    EXPECT_TRUE(RecordNearUlps(a, q1, 0, 4e-6f));
    EXPECT_TRUE(RecordNearUlps(b, q2, 0, 4e-6f));
    EXPECT_TRUE(RecordNearUlps(c, q2, 0));
    Quaternion k0 = q0, k1 = q1, k2 = q2;
    form()(&k0, &k1, &k2, &k0, &k1, &k2, &q3);
    EXPECT_TRUE(RecordNearUlps(k0, q1, 0, 4e-6f));
    EXPECT_TRUE(RecordNearUlps(k1, q2, 0, 4e-6f));
    EXPECT_TRUE(RecordNearUlps(k2, q2, 0));
}
V3ID_FOR_EVERY_FORM(QuaternionSquadSetupForms);

TEST(QuaternionSquadSetup, IdentityKeysAndNegatedLastKey) {
    DispatchInitialize(1);
    const Quaternion identity{0, 0, 0, 1};
    Quaternion a, b, c;
    portable::QuaternionSquadSetup(&a, &b, &c, &identity, &identity, &identity, &identity);
    for (const Quaternion& q : {a, b, c}) EXPECT_TRUE(RecordNearUlps(q, identity, 0));

    const Quaternion q0 = ToFloat(test::kRotations[0]), q1 = ToFloat(test::kRotations[1]),
                     q2 = ToFloat(test::kRotations[3]), q3 = ToFloat(test::kRotations[2]);
    const Quaternion minusQ3{-q3.x, -q3.y, -q3.z, -q3.w};
    Quaternion a2, b2, c2;
    portable::QuaternionSquadSetup(&a, &b, &c, &q0, &q1, &q2, &q3);
    portable::QuaternionSquadSetup(&a2, &b2, &c2, &q0, &q1, &q2, &minusQ3);
    EXPECT_TRUE(SameBits(a, a2));
    EXPECT_TRUE(SameBits(b, b2));
    EXPECT_TRUE(SameBits(c, c2));
}

TEST(QuaternionSquadSetup, OrthogonalKeysKeepTheirSign) {
    // |q0 - q1|^2 = |q0 + q1|^2: q0 is not negated, so q0 and -q0 give
    // different control points (a quarter turn either way).
    DispatchInitialize(1);
    const Quaternion q0{1, 0, 0, 0}, q1{0, 0, 0, 1}, q2 = ToFloat(test::AxisAngle(0, 1, 0, 0.4)),
                                                     q3 = ToFloat(test::AxisAngle(0, 1, 0, 0.8));
    const Quaternion minusQ0{-1, 0, 0, 0};
    Quaternion a, b, c, aMinus;
    portable::QuaternionSquadSetup(&a, &b, &c, &q0, &q1, &q2, &q3);
    portable::QuaternionSquadSetup(&aMinus, &b, &c, &minusQ0, &q1, &q2, &q3);
    EXPECT_TRUE(RecordNearUlps(a, ToFloat(ReferenceSetup(ToQ(q0), ToQ(q1), ToQ(q2), ToQ(q3)).a), 16,
                               1e-6f));
    EXPECT_GT(std::fabs(a.x - aMinus.x), 0.1f);
}

TEST(QuaternionSquadSetup, OutputsMayBeTheKeys) {
    DispatchInitialize(1);
    Quaternion k[4];
    for (int i = 0; i < 4; ++i) k[i] = ToFloat(test::kRotations[i + 2]);
    Quaternion a, b, c;
    portable::QuaternionSquadSetup(&a, &b, &c, &k[0], &k[1], &k[2], &k[3]);
    // aOut over q2, bOut over q3, cOut over q0: each key is read before any
    // output is written.
    portable::QuaternionSquadSetup(&k[2], &k[3], &k[0], &k[0], &k[1], &k[2], &k[3]);
    EXPECT_TRUE(SameBits(k[2], a));
    EXPECT_TRUE(SameBits(k[3], b));
    EXPECT_TRUE(SameBits(k[0], c));
}

TEST(QuaternionSquadSetup, ComposesThroughThePublicEntries) {
    // Portable forms in every slot, so the bit-for-bit comparison with the
    // probed run does not depend on the processor's families.
    DispatchInitialize(0);
    const Quaternion q0 = ToFloat(test::kRotations[0]), q1 = ToFloat(test::kRotations[1]),
                     q2 = ToFloat(test::kRotations[2]), q3 = ToFloat(test::kRotations[3]);
    Quaternion a, b, c, pa, pb, pc;
    portable::QuaternionSquadSetup(&a, &b, &c, &q0, &q1, &q2, &q3);
    {
        test::SlotProbe<SlotId::QuaternionInverse> i(&ProbeInverse);
        test::SlotProbe<SlotId::QuaternionMultiply> m(&ProbeMultiply);
        test::SlotProbe<SlotId::QuaternionLn> l(&ProbeLn);
        test::SlotProbe<SlotId::QuaternionExp> e(&ProbeExp);
        portable::QuaternionSquadSetup(&pa, &pb, &pc, &q0, &q1, &q2, &q3);
    }
    EXPECT_EQ(inverseCalls, 2);
    EXPECT_EQ(multiplyCalls, 6);
    EXPECT_EQ(lnCalls, 4);
    EXPECT_EQ(expCalls, 2);
    EXPECT_TRUE(SameBits(pa, a));
    EXPECT_TRUE(SameBits(pb, b));
    EXPECT_TRUE(SameBits(pc, c));
}

// ---- QuaternionBaryCentric -------------------------------------------------

using QuaternionBaryCentricForms = FormTest<SlotId::QuaternionBaryCentric>;
TEST_P(QuaternionBaryCentricForms, ReachesEachCornerAndBlendsBetween) {
    DispatchInitialize(1);
    // Pairwise dot products positive: the corners come out with their own sign.
    const Q c1 = test::AxisAngle(1, 0, 0, 0.2), c2 = test::AxisAngle(0, 1, 0, 0.9),
            c3 = test::AxisAngle(1, 1, 0, -0.6);
    const Quaternion q1 = ToFloat(c1), q2 = ToFloat(c2), q3 = ToFloat(c3);
    struct Weights {
        float f, g;
    } weights[] = {{1, 0}, {0, 1}, {0.3f, 0.3f}, {0.2f, 0.7f}, {0.5f, 0}, {1.2f, -0.1f}};
    const auto tol = tolerance(OperationKind::QuaternionComposite);
    for (const Weights& w : weights) {
        Quaternion out;
        EXPECT_EQ(form()(&out, &q1, &q2, &q3, w.f, w.g), &out);
        const double s = double(float(w.f + w.g));
        const Q expected = test::Slerp(test::Slerp(ToQ(q1), ToQ(q2), s),
                                       test::Slerp(ToQ(q1), ToQ(q3), s), w.g / s);
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 8, 6e-7f + tol.relative))
            << " f=" << w.f << " g=" << w.g;
    }
    if (portable()) {
        Quaternion out;
        form()(&out, &q1, &q2, &q3, 1, 0);
        EXPECT_TRUE(RecordNearUlps(out, q2, 4, 2e-7f));
        form()(&out, &q1, &q2, &q3, 0, 1);
        EXPECT_TRUE(RecordNearUlps(out, q3, 4, 2e-7f));
    }
}

// Random unit corners and weights: two slerps and a third, within 4e-6; a
// weight sum near-equal to 0 gives q1 itself.
TEST_P(QuaternionBaryCentricForms, RandomCorners) {
    DispatchInitialize(1);
    RandomUnits rng(43);
    for (int trial = 0; trial < 50; ++trial) {
        const Quaternion q1 = rng.Unit(), a = rng.Unit(), b = rng.Unit();
        const float f = rng.Next(0, 0.5f), g = rng.Next(0, 0.5f);
        Quaternion out;
        form()(&out, &q1, &a, &b, f, g);
        const double sum = double(float(f + g));
        const Q expected = test::Slerp(test::Slerp(ToQ(q1), ToQ(a), sum),
                                       test::Slerp(ToQ(q1), ToQ(b), sum), g / sum);
        EXPECT_TRUE(RecordNearUlps(out, ToFloat(expected), 0, 4e-6f)) << "trial " << trial;
    }
    const Quaternion q1{0.5f, 0.5f, 0.5f, 0.5f}, other{1, 0, 0, 0};
    Quaternion out;
    form()(&out, &q1, &other, &other, 1e-8f, -1e-8f);
    EXPECT_TRUE(RecordNearUlps(out, q1, 0));
}
V3ID_FOR_EVERY_FORM(QuaternionBaryCentricForms);

TEST(QuaternionBaryCentric, ZeroWeightSumCopiesTheFirstWithoutSlerping) {
    DispatchInitialize(1);
    test::SlotProbe<SlotId::QuaternionSlerp> probe(&ProbeSlerp);
    slerpCalls.clear();
    const Quaternion q1{0.5f, 7, -3, 2}, q2{0, 1, 0, 0}, q3{0, 0, 1, 0};  // q1 need not be unit
    for (auto [f, g] : {std::pair{0.0f, 0.0f}, std::pair{0.4f, -0.4f}, std::pair{1e-8f, 0.0f}}) {
        Quaternion out{9, 9, 9, 9};
        portable::QuaternionBaryCentric(&out, &q1, &q2, &q3, f, g);
        EXPECT_TRUE(SameBits(out, q1)) << f << " " << g;
    }
    EXPECT_TRUE(slerpCalls.empty());
}

TEST(QuaternionBaryCentric, SlerpsThroughThePublicEntryAndMayWriteOverAnInput) {
    DispatchInitialize(1);
    const Quaternion q1 = ToFloat(test::kRotations[0]), q2 = ToFloat(test::kRotations[3]),
                     q3 = ToFloat(test::kRotations[4]);
    Quaternion expected;
    portable::QuaternionBaryCentric(&expected, &q1, &q2, &q3, 0.25f, 0.5f);

    test::SlotProbe<SlotId::QuaternionSlerp> probe(&ProbeSlerp);
    slerpCalls.clear();
    Quaternion out = q1;
    portable::QuaternionBaryCentric(&out, &out, &q2, &q3, 0.25f, 0.5f);
    EXPECT_TRUE(SameBits(out, expected));
    ASSERT_EQ(slerpCalls.size(), 3u);
    EXPECT_EQ(slerpCalls[0].t, 0.75f);
    EXPECT_TRUE(SameBits(slerpCalls[0].b, q2));
    EXPECT_TRUE(SameBits(slerpCalls[1].b, q3));
    EXPECT_EQ(slerpCalls[2].t, 0.5f / 0.75f);
}

}  // namespace
}  // namespace v3id
