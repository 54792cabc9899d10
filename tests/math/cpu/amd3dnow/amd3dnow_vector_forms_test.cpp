// The 3DNow! family's own vector behaviour (the MMX state, the degenerate
// lengths) and its plane forms against double-precision references.
//
// Tolerance: the family computes in single precision, operation by operation,
// and its reciprocals and reciprocal square roots are refined to within one
// unit in the last place. Inputs lie in [-2, 2], so every result is a short
// sum of products below 4 in magnitude: 8 ulps, or 2e-6 absolute where terms
// cancel, covers the differences in rounding and in the order of the sums.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/math/cpu/amd3dnow/amd3dnow_reference.h"
#include "tests/support/reference_vector.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using namespace test3dnow;

constexpr uint32_t kUlps = 8;
constexpr float kAbs = 2e-6f;

// Every vector form hands the floating-point state back. Their results are
// tested with every family's in tests/math/vector/vector_forms_test.cpp.
TEST(Amd3DNowForms, VectorFormsReleaseTheMmxState) {
    Samples s{3};
    const Matrix m = s.Fill<Matrix>();
    const Vector4 v = s.Fill<Vector4>(), a = s.Fill<Vector4>(), b = s.Fill<Vector4>(),
                  c = s.Fill<Vector4>();
    const Vector2 v2{v.x, v.y}, a2{a.x, a.y}, b2{b.x, b.y}, c2{c.x, c.y};
    const Vector3 v3{v.x, v.y, v.z}, a3{a.x, a.y, a.z}, b3{b.x, b.y, b.z}, c3{c.x, c.y, c.z};
    Vector4 o4;
    Vector3 o3;
    Vector2 o2;
    auto expectReleased = [](const char* name) {
        EXPECT_TRUE(test3dnow::MmxStateReleased()) << name;
    };
    Vec2Transform(&o4, &v2, &m);
    expectReleased("Vec2Transform");
    Vec3Transform(&o4, &v3, &m);
    expectReleased("Vec3Transform");
    Vec4Transform(&o4, &v, &m);
    expectReleased("Vec4Transform");
    Vec2TransformNormal(&o2, &v2, &m);
    expectReleased("Vec2TransformNormal");
    Vec3TransformNormal(&o3, &v3, &m);
    expectReleased("Vec3TransformNormal");
    Vec2TransformCoord(&o2, &v2, &m);
    expectReleased("Vec2TransformCoord");
    Vec3TransformCoord(&o3, &v3, &m);
    expectReleased("Vec3TransformCoord");
    Vec2Normalize(&o2, &v2);
    expectReleased("Vec2Normalize");
    Vec3Normalize(&o3, &v3);
    expectReleased("Vec3Normalize");
    Vec4Normalize(&o4, &v);
    expectReleased("Vec4Normalize");
    Vec4Cross(&o4, &v, &a, &b);
    expectReleased("Vec4Cross");
    Vec2Hermite(&o2, &v2, &a2, &b2, &c2, 0.3f);
    expectReleased("Vec2Hermite");
    Vec3Hermite(&o3, &v3, &a3, &b3, &c3, 0.3f);
    expectReleased("Vec3Hermite");
    Vec4Hermite(&o4, &v, &a, &b, &c, 0.3f);
    expectReleased("Vec4Hermite");
    Vec2CatmullRom(&o2, &v2, &a2, &b2, &c2, 0.3f);
    expectReleased("Vec2CatmullRom");
    Vec3CatmullRom(&o3, &v3, &a3, &b3, &c3, 0.3f);
    expectReleased("Vec3CatmullRom");
    Vec4CatmullRom(&o4, &v, &a, &b, &c, 0.3f);
    expectReleased("Vec4CatmullRom");
    Vec2BaryCentric(&o2, &v2, &a2, &b2, 0.2f, 0.7f);
    expectReleased("Vec2BaryCentric");
    Vec3BaryCentric(&o3, &v3, &a3, &b3, 0.2f, 0.7f);
    expectReleased("Vec3BaryCentric");
    Vec4BaryCentric(&o4, &v, &a, &b, 0.2f, 0.7f);
    expectReleased("Vec4BaryCentric");
}

TEST(Amd3DNowForms, PlaneTransformAgainstTheReference) {
    Samples s{3};
    for (int round = 0; round < 50; ++round) {
        const Matrix m = s.Fill<Matrix>();
        const Vector4 v = s.Fill<Vector4>();
        const double in[4] = {v.x, v.y, v.z, v.w};
        double e[4], terms[4];
        test::TransformSums(in, m, e, terms);
        Plane plane{v.x, v.y, v.z, v.w};
        PlaneTransform(&plane, &plane, &m);  // in place
        EXPECT_TRUE(Near(plane, e, kUlps, kAbs)) << "PlaneTransform";
        EXPECT_TRUE(MmxStateReleased());
    }
}

TEST(Amd3DNowForms, QuaternionAndPlaneNormalisationsAgainstTheReference) {
    Samples s{17};
    for (int round = 0; round < 100; ++round) {
        const Vector4 v = s.Fill<Vector4>();
        const double l3 = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        const double l4 = std::sqrt(l3 * l3 + double(v.w) * v.w);
        const double e4[4] = {v.x / l4, v.y / l4, v.z / l4, v.w / l4};
        Quaternion q;
        const Quaternion qv{v.x, v.y, v.z, v.w};
        QuaternionNormalize(&q, &qv);
        EXPECT_TRUE(Near(q, e4, 4, 0.0f));
        Plane p;
        const Plane pv{v.x, v.y, v.z, v.w};
        PlaneNormalize(&p, &pv);
        const double ep[4] = {v.x / l3, v.y / l3, v.z / l3, v.w / l3};
        EXPECT_TRUE(Near(p, ep, 4, 0.0f));
        EXPECT_TRUE(MmxStateReleased());
    }
}

// The zero threshold is the smallest normal float, compared with PFCMPGT:
// a squared length of exactly 2^-126, zero, or NaN masks to zero; there is
// no copy of a near-unit input (it is rescaled, staying within an ulp).
TEST(Amd3DNowForms, NormalisationMasksDegenerateLengths) {
    const float atThreshold = std::ldexp(1.0f, -63);  // squared: 2^-126
    const struct {
        Vector3 in;
        Vector3 expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{1e-20f, 0, 0}, {0, 0, 0}},
        {{atThreshold, 0, 0}, {0, 0, 0}}, {{2 * atThreshold, 0, 0}, {1, 0, 0}},
        {{NAN, 1, 0}, {0, 0, 0}},         {{0, 0, 3}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Vector3 out;
        Vec3Normalize(&out, &c.in);
        EXPECT_TRUE(test::RecordNearUlps(out, c.expected, 1)) << c.in.x << " " << c.in.y;
    }
    const Plane tiny{1e-20f, 0, 0, 5};
    Plane p;
    PlaneNormalize(&p, &tiny);
    EXPECT_EQ(p.d, 0.0f);  // the offset is cleared as well
    const Vector4 nan4{0, NAN, 0, 0};
    Vector4 o4;
    Vec4Normalize(&o4, &nan4);
    EXPECT_EQ(o4.y, 0.0f);
}

TEST(Amd3DNowForms, PlanesFromPointsAndNormals) {
    Samples s{41};
    for (int round = 0; round < 50; ++round) {
        const Vector3 p1 = s.Fill<Vector3>(), p2 = s.Fill<Vector3>(), p3 = s.Fill<Vector3>();
        const double u[3] = {double(p1.x) - p2.x, double(p1.y) - p2.y, double(p1.z) - p2.z};
        const double w[3] = {double(p1.x) - p3.x, double(p1.y) - p3.y, double(p1.z) - p3.z};
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& c : n) c /= l;
        const double e[4] = {n[0], n[1], n[2], -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z)};
        Plane out;
        PlaneFromPoints(&out, &p1, &p2, &p3);
        EXPECT_TRUE(Near(out, e, 64, 2e-5f));

        const Vector3 normal = s.Fill<Vector3>();
        PlaneFromPointNormal(&out, &p1, &normal);
        const double f[4] = {
            normal.x, normal.y, normal.z,
            -(double(p1.x) * normal.x + double(p1.y) * normal.y + double(p1.z) * normal.z)};
        EXPECT_TRUE(Near(out, f, kUlps, kAbs));
    }
    // Collinear points: a zero normal, masked, and d = -0.
    const Vector3 a{0, 0, 0}, b{1, 1, 1}, c{2, 2, 2};
    Plane out;
    PlaneFromPoints(&out, &a, &b, &c);
    EXPECT_EQ(out.a, 0.0f);
    EXPECT_EQ(out.b, 0.0f);
    EXPECT_EQ(out.c, 0.0f);
    EXPECT_EQ(out.d, 0.0f);
}

TEST(Amd3DNowForms, PlaneIntersectLine) {
    const Plane plane{0, 0, 2, -4};  // z = 2
    const Vector3 start{1, 1, 0}, end{3, -1, 4};
    Vector3 out{9, 9, 9};
    EXPECT_EQ(PlaneIntersectLine(&out, &plane, &start, &end), &out);
    EXPECT_NEAR(out.x, 2.0f, 1e-6f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, 2.0f, 1e-6f);
    // Parallel, degenerate and NaN lines, and a denominator so small that t
    // overflows: null and the output untouched.
    const Vector3 parallelEnd{5, 5, 0}, nanEnd{NAN, 0, 1}, tinyEnd{1, 1, 1e-39f};
    const struct {
        const Vector3* end;
    } nulls[] = {{&parallelEnd}, {&start}, {&nanEnd}, {&tinyEnd}};
    for (const auto& c : nulls) {
        Vector3 untouched{7, 7, 7};
        EXPECT_EQ(PlaneIntersectLine(&untouched, &plane, &start, c.end), nullptr);
        EXPECT_EQ(untouched.x, 7.0f);
        EXPECT_EQ(untouched.z, 7.0f);
        EXPECT_TRUE(MmxStateReleased());
    }
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
