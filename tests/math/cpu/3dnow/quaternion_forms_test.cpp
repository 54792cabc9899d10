// The 3DNow! quaternion forms against double-precision references.
//
// Tolerance: the forms built on the kernels inherit their absolute errors
// (sine and cosine about 3.7e-7, arc cosine 3.4e-7, arc tangent 2.9e-7);
// products of unit quaternions add a few roundings of 6e-8. Single steps are
// held to 1e-6 absolute, the compositions of three slerps and the squad
// set-up (logarithms, exponentials and products) to 4e-6.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "tests/math/cpu/3dnow/reference.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using namespace test3dnow;

struct DQuat {
    double x, y, z, w;
};

DQuat Dq(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// The rotation a followed by b: the Hamilton product b * a.
DQuat Then(const DQuat& a, const DQuat& b) {
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
            b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
            b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

DQuat Slerp(const DQuat& a, DQuat b, double t) {
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    double k0 = 1 - t, k1 = t;
    if (d < 0.99999) {
        const double theta = std::acos(d), s = std::sin(theta);
        k0 = std::sin((1 - t) * theta) / s;
        k1 = std::sin(t * theta) / s;
    }
    return {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
}

Quaternion Unit(Samples& s) {
    const Quaternion q = s.Fill<Quaternion>();
    const double l =
        std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    return {float(q.x / l), float(q.y / l), float(q.z / l), float(q.w / l)};
}

::testing::AssertionResult NearQ(const Quaternion& q, const DQuat& e, float absolute) {
    const double values[4] = {e.x, e.y, e.z, e.w};
    return Near(q, values, 0, absolute);
}

TEST(Amd3DNowQuaternionForms, MultiplyAndInverse) {
    Samples s{13};
    for (int round = 0; round < 50; ++round) {
        const Quaternion a = s.Fill<Quaternion>(), b = s.Fill<Quaternion>();
        Quaternion out = a;
        QuaternionMultiply(&out, &out, &b);
        EXPECT_TRUE(NearQ(out, Then(Dq(a), Dq(b)), 4e-6f));
        const double l =
            double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z + double(a.w) * a.w;
        QuaternionInverse(&out, &a);
        const double inverse[4] = {-a.x / l, -a.y / l, -a.z / l, a.w / l};
        EXPECT_TRUE(Near(out, inverse, 4, 0.0f));
        EXPECT_TRUE(MmxStateReleased());
    }
    const struct {
        Quaternion in, expected;
    } inverses[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 0.5f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1e-20f, 0, 0, 0}, {0, 0, 0, 0}},  // squared length below the smallest normal
        {{NAN, 0, 0, 1}, {0, 0, 0, 0}},
    };
    for (const auto& c : inverses) {
        Quaternion out;
        QuaternionInverse(&out, &c.in);
        EXPECT_TRUE(test::RecordNearUlps(out, c.expected, 0)) << c.in.x << " " << c.in.w;
    }
}

TEST(Amd3DNowQuaternionForms, AxisAngleAndYawPitchRoll) {
    for (float w : {1.0f, 0.9f, 0.3f, 0.0f, -0.5f, -1.0f}) {
        const Quaternion q{0.1f, -0.2f, 0.3f, w};
        Vector3 axis;
        float angle;
        QuaternionToAxisAngle(&q, &axis, &angle);
        EXPECT_NEAR(angle, 2 * std::acos(double(w)), 8e-7) << w;
        EXPECT_EQ(axis.x, 0.1f);
        EXPECT_EQ(axis.z, 0.3f);
        QuaternionToAxisAngle(&q, nullptr, nullptr);
        EXPECT_TRUE(MmxStateReleased());
    }
    const double yaw = 0.9, pitch = -1.4, roll = 2.2;
    const DQuat qr{0, 0, std::sin(roll / 2), std::cos(roll / 2)},
        qp{std::sin(pitch / 2), 0, 0, std::cos(pitch / 2)},
        qy{0, std::sin(yaw / 2), 0, std::cos(yaw / 2)};
    Quaternion out;
    QuaternionRotationYawPitchRoll(&out, float(yaw), float(pitch), float(roll));
    EXPECT_TRUE(NearQ(out, Then(Then(qr, qp), qy), 1e-6f));
    QuaternionRotationYawPitchRoll(&out, 0.6f, 0, 0);
    EXPECT_TRUE(NearQ(out, {0, std::sin(0.3), 0, std::cos(0.3)}, 4e-7f));

    const Vector3 longAxis{0, 0, 5}, zero{0, 0, 0};
    QuaternionRotationAxis(&out, &longAxis, 1.0f);
    EXPECT_TRUE(NearQ(out, {0, 0, std::sin(0.5), std::cos(0.5)}, 4e-7f));
    QuaternionRotationAxis(&out, &zero, 1.0f);
    EXPECT_TRUE(NearQ(out, {0, 0, 0, std::cos(0.5)}, 4e-7f));
}

// Outside the arc cosine's domain the kernel answers 0, not NaN: the angle
// of a w just beyond +-1 or NaN is 0, and the logarithm of a w just below -1
// (sin 0 = 0) keeps its vector part unscaled. The portable forms give NaN
// there; the sweep of extreme inputs lists the difference.
TEST(Amd3DNowQuaternionForms, OutOfDomainWFollowsTheArcCosineKernel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float w : {std::nextafter(1.0f, 2.0f), std::nextafter(-1.0f, -2.0f), -1.5f, nan}) {
        const Quaternion q{0.25f, -0.5f, 0.75f, w};
        float angle = -1;
        QuaternionToAxisAngle(&q, nullptr, &angle);
        EXPECT_EQ(test::Bits(angle), 0u) << w;
        if (w < -1.0f) {
            Quaternion ln;
            QuaternionLn(&ln, &q);
            EXPECT_TRUE(test::RecordNearUlps(ln, Quaternion{0.25f, -0.5f, 0.75f, 0}, 0)) << w;
        }
        EXPECT_TRUE(MmxStateReleased());
    }
}

// From a rotation matrix: both branches, the documented diagonals, and the
// base and extended forms agreeing bit for bit.
TEST(Amd3DNowQuaternionForms, RotationMatrix) {
    const struct {
        float d0, d1, d2;
        Quaternion expected;
    } diagonals[] = {
        {1, 1, 1, {0, 0, 0, 1}},
        {1, -1, -1, {1, 0, 0, 0}},
        {-1, 1, -1, {0, 1, 0, 0}},
        {-1, -1, 1, {0, 0, 1, 0}},
    };
    for (const auto& c : diagonals) {
        Matrix m{};
        m.m[0][0] = c.d0;
        m.m[1][1] = c.d1;
        m.m[2][2] = c.d2;
        m.m[3][3] = 1;
        Quaternion q;
        QuaternionRotationMatrix(&q, &m);
        EXPECT_TRUE(test::RecordNearUlps(q, c.expected, 1));
    }
    Samples s{29};
    for (int round = 0; round < 100; ++round) {
        const Quaternion q = Unit(s);
        Matrix m;
        MatrixRotationQuaternion(&m, &q);
        Quaternion base, extended;
        QuaternionRotationMatrix(&base, &m);
        amd3dnow_ext::emulated::QuaternionRotationMatrix(&extended, &m);
        EXPECT_EQ(std::memcmp(&base, &extended, sizeof base), 0);
        const double sign = (double(base.x) * q.x + double(base.y) * q.y + double(base.z) * q.z +
                             double(base.w) * q.w) < 0
                                ? -1
                                : 1;
        EXPECT_TRUE(NearQ(base, {sign * q.x, sign * q.y, sign * q.z, sign * q.w}, 2e-6f)) << round;
        EXPECT_TRUE(MmxStateReleased());
    }
}

TEST(Amd3DNowQuaternionForms, SlerpAgainstTheReference) {
    Samples s{37};
    for (int round = 0; round < 100; ++round) {
        const Quaternion a = Unit(s), b = Unit(s);
        const float t = (s.Next() + 2.0f) / 4.0f;
        Quaternion out;
        QuaternionSlerp(&out, &a, &b, t);
        EXPECT_TRUE(NearQ(out, Slerp(Dq(a), Dq(b), t), 1e-6f)) << round;
        EXPECT_TRUE(MmxStateReleased());
    }
}

// Above 0.99999 (and below -0.99999, towards -b) the weights are 1 - t and
// t: the exact float sums of the linear blend, not the spherical values.
TEST(Amd3DNowQuaternionForms, SlerpBlendsLinearlyNearTheSameRotation) {
    const Quaternion a{0, 0, 0, 1};
    const float t = 0.25f;
    for (float sign : {1.0f, -1.0f}) {
        const float phi = 0.004f;  // cos = 0.999992
        const Quaternion b{sign * std::sin(phi), 0, 0, sign * std::cos(phi)};
        Quaternion out;
        QuaternionSlerp(&out, &a, &b, t);
        EXPECT_EQ(out.x, t * std::sin(phi)) << sign;
        EXPECT_EQ(out.w, (1 - t) * 1.0f + t * std::cos(phi)) << sign;
        // Farther apart the weights are spherical.
        const Quaternion c{sign * std::sin(0.5f), 0, 0, sign * std::cos(0.5f)};
        QuaternionSlerp(&out, &a, &c, t);
        EXPECT_NEAR(out.x, std::sin(0.125), 4e-7) << sign;
        EXPECT_NEAR(out.w, std::cos(0.125), 4e-7) << sign;
    }
}

TEST(Amd3DNowQuaternionForms, SquadAndBaryCentric) {
    Samples s{43};
    for (int round = 0; round < 50; ++round) {
        const Quaternion q1 = Unit(s), a = Unit(s), b = Unit(s), c = Unit(s);
        const float t = (s.Next() + 2.0f) / 4.0f;
        const float f = (s.Next() + 2.0f) / 8.0f, g = (s.Next() + 2.0f) / 8.0f;
        Quaternion out;
        QuaternionSquad(&out, &q1, &a, &b, &c, t);
        const DQuat squad =
            Slerp(Slerp(Dq(q1), Dq(c), t), Slerp(Dq(a), Dq(b), t), 2.0 * t * (1 - t));
        EXPECT_TRUE(NearQ(out, squad, 4e-6f)) << round;
        QuaternionBaryCentric(&out, &q1, &a, &b, f, g);
        const double sum = double(float(f + g));
        const DQuat bary = Slerp(Slerp(Dq(q1), Dq(a), sum), Slerp(Dq(q1), Dq(b), sum), g / sum);
        EXPECT_TRUE(NearQ(out, bary, 4e-6f)) << round;
        EXPECT_TRUE(MmxStateReleased());
    }
    // f + g near-equal to 0: q1 itself.
    const Quaternion q1{0.5f, 0.5f, 0.5f, 0.5f}, other{1, 0, 0, 0};
    Quaternion out;
    QuaternionBaryCentric(&out, &q1, &other, &other, 1e-8f, -1e-8f);
    EXPECT_TRUE(test::RecordNearUlps(out, q1, 0));
}

TEST(Amd3DNowQuaternionForms, LogarithmAndExponential) {
    const struct {
        Quaternion in;
        DQuat ln;
    } logs[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 0}},
        {{0.3f, -0.2f, 0.1f, 1.5f}, {0.3f, -0.2f, 0.1f, 0}},  // w >= 1: the vector part
        {{float(std::sin(0.5)), 0, 0, float(std::cos(0.5))}, {0.5, 0, 0, 0}},
        {{0, float(std::sin(2.0)), 0, float(std::cos(2.0))}, {0, 2.0, 0, 0}},
    };
    for (const auto& c : logs) {
        Quaternion out = c.in;
        QuaternionLn(&out, &out);
        EXPECT_TRUE(NearQ(out, c.ln, 1e-6f)) << c.in.w;
        EXPECT_TRUE(MmxStateReleased());
    }
    const float pi = std::numbers::pi_v<float>;
    const struct {
        Quaternion in;
        DQuat exp;
    } exps[] = {
        {{0, 0, 0, 7}, {0, 0, 0, 1}},
        {{0.5f, 0, 0, 0}, {std::sin(0.5), 0, 0, std::cos(0.5)}},
        {{0, 0.3f, -0.4f, 0},
         {0, 0.3 * std::sin(0.5) / 0.5, -0.4 * std::sin(0.5) / 0.5, std::cos(0.5)}},
        {{pi, 0, 0, 0}, {pi, 0, 0, -1}},  // sin near 0: the vector part copied unscaled
    };
    for (const auto& c : exps) {
        Quaternion out = c.in;
        QuaternionExp(&out, &out);
        EXPECT_TRUE(NearQ(out, c.exp, 1e-6f)) << c.in.x;
        EXPECT_TRUE(MmxStateReleased());
    }
}

// Keys evenly spaced about one axis: the logarithms cancel, so the inner
// control points are the keys themselves. Keys given in the wrong hemisphere
// are aligned first (q1 never).
TEST(Amd3DNowQuaternionForms, SquadSetup) {
    auto key = [](double angle) {
        return Quaternion{0, float(std::sin(angle / 2)), 0, float(std::cos(angle / 2))};
    };
    const Quaternion q0 = key(0.2), q1 = key(0.5), q2 = key(0.8), q3 = key(1.1);
    const Quaternion flipped2{-q2.x, -q2.y, -q2.z, -q2.w}, flipped3{-q3.x, -q3.y, -q3.z, -q3.w};
    Quaternion a, b, c;
    QuaternionSquadSetup(&a, &b, &c, &q0, &q1, &flipped2, &flipped3);
    EXPECT_TRUE(NearQ(a, Dq(q1), 4e-6f));
    EXPECT_TRUE(NearQ(b, Dq(q2), 4e-6f));
    EXPECT_TRUE(test::RecordNearUlps(c, q2, 0));
    EXPECT_TRUE(MmxStateReleased());
    // Outputs may alias the inputs.
    Quaternion k0 = q0, k1 = q1, k2 = q2;
    QuaternionSquadSetup(&k0, &k1, &k2, &k0, &k1, &k2, &q3);
    EXPECT_TRUE(NearQ(k0, Dq(q1), 4e-6f));
    EXPECT_TRUE(NearQ(k1, Dq(q2), 4e-6f));
    EXPECT_TRUE(test::RecordNearUlps(k2, q2, 0));
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
