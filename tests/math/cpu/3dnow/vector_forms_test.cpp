// The 3DNow! vector and plane forms against double-precision references.
//
// Tolerance: the family computes in single precision, operation by operation,
// and its reciprocals and reciprocal square roots are refined to within one
// unit in the last place. Inputs lie in [-2, 2], so every result is a short
// sum of products below 4 in magnitude: 8 ulps, or 2e-6 absolute where terms
// cancel, covers the differences in rounding and in the order of the sums.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/math/cpu/3dnow/reference.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using namespace test3dnow;

constexpr uint32_t kUlps = 8;
constexpr float kAbs = 2e-6f;

TEST(Amd3DNowForms, TransformsAgainstTheReference) {
    Samples s{3};
    for (int round = 0; round < 50; ++round) {
        const Matrix m = s.Fill<Matrix>();
        const DMatrix dm = D(m);
        const Vector4 v = s.Fill<Vector4>();
        // Component c of the row vector (x, y, z, w) times the matrix, in double; the forms pass w
        // = 1 for points, w = 0 for normals and z = 0 for two-component inputs.
        auto row = [&](double x, double y, double z, double w, int c) {
            return x * dm.m[0][c] + y * dm.m[1][c] + z * dm.m[2][c] + w * dm.m[3][c];
        };
        double e[4];
        Vector4 out4;
        const Vector2 v2{v.x, v.y};
        const Vector3 v3{v.x, v.y, v.z};

        Vec2Transform(&out4, &v2, &m);
        // Vec2Transform is checked as (x, y, 0, 1) times the matrix, so row 2 never contributes
        // and row 3 is added whole.
        for (int c = 0; c < 4; ++c) e[c] = row(v.x, v.y, 0, 1, c);
        EXPECT_TRUE(Near(out4, e, kUlps, kAbs)) << "Vec2Transform";
        Vec3Transform(&out4, &v3, &m);
        for (int c = 0; c < 4; ++c) e[c] = row(v.x, v.y, v.z, 1, c);
        EXPECT_TRUE(Near(out4, e, kUlps, kAbs)) << "Vec3Transform";
        Vec4Transform(&out4, &v, &m);
        for (int c = 0; c < 4; ++c) e[c] = row(v.x, v.y, v.z, v.w, c);
        EXPECT_TRUE(Near(out4, e, kUlps, kAbs)) << "Vec4Transform";
        // e still holds the four-component product used for Vec4Transform, so PlaneTransform on
        // (a, b, c, d) = (x, y, z, w), run with output equal to input, must give the same values.
        Plane plane{v.x, v.y, v.z, v.w};
        PlaneTransform(&plane, &plane, &m);  // in place
        EXPECT_TRUE(Near(plane, e, kUlps, kAbs)) << "PlaneTransform";

        Vector2 out2;
        Vec2TransformNormal(&out2, &v2, &m);
        // The normal forms take w = 0, so row 3, the translation, drops out.
        for (int c = 0; c < 2; ++c) e[c] = row(v.x, v.y, 0, 0, c);
        EXPECT_TRUE(Near(out2, e, kUlps, kAbs)) << "Vec2TransformNormal";
        // out3 starts as the input and is passed as both, so this checks that an output equal to
        // the input still gives the reference values.
        Vector3 out3 = v3;
        Vec3TransformNormal(&out3, &out3, &m);
        for (int c = 0; c < 3; ++c) e[c] = row(v.x, v.y, v.z, 0, c);
        EXPECT_TRUE(Near(out3, e, kUlps, kAbs)) << "Vec3TransformNormal";

        // The coordinate forms always divide; keep w away from 0.
        Matrix mc = m;
        // With these, w = 0.1x - 0.1y + 0.05z + 1.75; for x, y, z in [-2, 2] the lowest case, (-2,
        // 2, -2), gives 1.75 - 0.2 - 0.2 - 0.1 = 1.25 and the highest gives 2.25.
        mc.m[0][3] = 0.1f;
        mc.m[1][3] = -0.1f;
        mc.m[2][3] = 0.05f;
        mc.m[3][3] = 1.75f;
        const DMatrix dc = D(mc);
        auto point = [&](double x, double y, double z, int c) {
            return x * dc.m[0][c] + y * dc.m[1][c] + z * dc.m[2][c] + dc.m[3][c];
        };
        Vec2TransformCoord(&out2, &v2, &mc);
        // The reference divides each leading component by component 3 of the same product; with z
        // = 0, w lies in [1.35, 2.15].
        for (int c = 0; c < 2; ++c) e[c] = point(v.x, v.y, 0, c) / point(v.x, v.y, 0, 3);
        EXPECT_TRUE(Near(out2, e, kUlps, kAbs)) << "Vec2TransformCoord";
        Vec3TransformCoord(&out3, &v3, &mc);
        for (int c = 0; c < 3; ++c) e[c] = point(v.x, v.y, v.z, c) / point(v.x, v.y, v.z, 3);
        EXPECT_TRUE(Near(out3, e, kUlps, kAbs)) << "Vec3TransformCoord";
        EXPECT_TRUE(MmxStateReleased());
    }
}

// No test of w: w = 0 gives the unit's saturated quotient, never a skipped
// division; a w of 2 halves the point.
TEST(Amd3DNowForms, CoordinateTransformAlwaysDivides) {
    Matrix m{};
    // The upper 3 x 3 is the identity and column 3 is zero apart from m[3][3], so w is exactly
    // m[3][3] and each output is the input divided by it: 1 / 2 = 0.5, -4 / 2 = -2, 8 / 2 = 4, all
    // exact.
    for (int i = 0; i < 3; ++i) m.m[i][i] = 1.0f;
    m.m[3][3] = 2.0f;
    const Vector3 v{1.0f, -4.0f, 8.0f};
    Vector3 out;
    Vec3TransformCoord(&out, &v, &m);
    EXPECT_EQ(out.x, 0.5f);
    EXPECT_EQ(out.y, -2.0f);
    EXPECT_EQ(out.z, 4.0f);
    // Now w is exactly 0; x = 1 and y = -4 come out as FLT_MAX and -FLT_MAX, keeping the sign of
    // the numerator; z is not checked.
    m.m[3][3] = 0.0f;
    Vec3TransformCoord(&out, &v, &m);
    EXPECT_EQ(out.x, FLT_MAX);
    EXPECT_EQ(out.y, -FLT_MAX);
}

TEST(Amd3DNowForms, NormalisationsAgainstTheReference) {
    Samples s{17};
    for (int round = 0; round < 100; ++round) {
        const Vector4 v = s.Fill<Vector4>();
        // Lengths in double, each built on the previous one, so l3 and l4 reuse the squared sums
        // of the shorter prefixes.
        const double l2 = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
        const double l3 = std::sqrt(l2 * l2 + double(v.z) * v.z);
        const double l4 = std::sqrt(l3 * l3 + double(v.w) * v.w);
        const double e2[2] = {v.x / l2, v.y / l2};
        const double e3[3] = {v.x / l3, v.y / l3, v.z / l3};
        const double e4[4] = {v.x / l4, v.y / l4, v.z / l4, v.w / l4};
        Vector2 o2{v.x, v.y};
        Vec2Normalize(&o2, &o2);
        // A pure ulp bound, with no absolute slack even for components near zero.
        EXPECT_TRUE(Near(o2, e2, 4, 0.0f));
        Vector3 o3;
        const Vector3 v3{v.x, v.y, v.z};
        Vec3Normalize(&o3, &v3);
        EXPECT_TRUE(Near(o3, e3, 4, 0.0f));
        Vector4 o4;
        Vec4Normalize(&o4, &v);
        EXPECT_TRUE(Near(o4, e4, 4, 0.0f));
        Quaternion q;
        const Quaternion qv{v.x, v.y, v.z, v.w};
        QuaternionNormalize(&q, &qv);
        EXPECT_TRUE(Near(q, e4, 4, 0.0f));
        Plane p;
        const Plane pv{v.x, v.y, v.z, v.w};
        PlaneNormalize(&p, &pv);
        // PlaneNormalize divides all four parts, d included, by the length of (a, b, c) alone, not
        // by l4.
        const double ep[4] = {v.x / l3, v.y / l3, v.z / l3, v.w / l3};
        EXPECT_TRUE(Near(p, ep, 4, 0.0f));
        EXPECT_TRUE(MmxStateReleased());
    }
}

// The zero threshold is the smallest normal float, compared with PFCMPGT:
// a squared length of exactly 2^-126, zero, or NaN masks to zero; there is
// no copy of a near-unit input (it is rescaled, staying within an ulp).
TEST(Amd3DNowForms, NormalisationMasksDegenerateLengths) {
    // (2^-63)^2 = 2^-126, equal to the threshold and not above it, so it masks; 2 * 2^-63 squares
    // to 2^-124 and passes, giving (1, 0, 0); 1e-20 squares to about 1e-40, a denormal below the
    // threshold.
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
    // The normal (1e-20, 0, 0) squares below the threshold, so the whole plane is masked and d = 5
    // becomes 0 rather than 5 divided by a length.
    const Plane tiny{1e-20f, 0, 0, 5};
    Plane p;
    PlaneNormalize(&p, &tiny);
    EXPECT_EQ(p.d, 0.0f);  // the offset is cleared as well
    // A NaN component makes the squared length NaN, the greater-than test fails, and the NaN
    // component itself comes out 0.
    const Vector4 nan4{0, NAN, 0, 0};
    Vector4 o4;
    Vec4Normalize(&o4, &nan4);
    EXPECT_EQ(o4.y, 0.0f);
}

TEST(Amd3DNowForms, CrossProduct) {
    // With the three unit axes the result is minus cofactor (3, j): for j = 0, 1, 2 the minor
    // keeps the all-zero column 3, and for j = 3 it is the identity, giving w = -1.
    const Vector4 a{1, 0, 0, 0}, b{0, 1, 0, 0}, c{0, 0, 1, 0};
    Vector4 out = a;
    Vec4Cross(&out, &out, &b, &c);  // output equal to the first input
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.w, -1.0f);
    Samples s{23};
    for (int round = 0; round < 50; ++round) {
        const Vector4 u = s.Fill<Vector4>(), v = s.Fill<Vector4>(), w = s.Fill<Vector4>();
        // The three inputs fill rows 0 to 2; row 3 stays zero and is only the row whose cofactors
        // are taken.
        DMatrix m{};
        const Vector4* rows[3] = {&u, &v, &w};
        for (int r = 0; r < 3; ++r) {
            m.m[r][0] = rows[r]->x;
            m.m[r][1] = rows[r]->y;
            m.m[r][2] = rows[r]->z;
            m.m[r][3] = rows[r]->w;
        }
        // Component j of the cross product is minus the cofactor of (row 3, column j).
        double e[4];
        for (int j = 0; j < 4; ++j) e[j] = -Cofactor(m, 3, j);
        Vec4Cross(&out, &u, &v, &w);
        // A wider absolute bound than kAbs: each component is a 3 x 3 determinant of six triple
        // products, each up to 8 in magnitude, so cancellation leaves larger absolute rounding.
        EXPECT_TRUE(Near(out, e, kUlps, 2e-5f));
    }
}

TEST(Amd3DNowForms, SplinesAndBarycentric) {
    Samples s{31};
    for (int round = 0; round < 50; ++round) {
        const Vector4 p0 = s.Fill<Vector4>(), p1 = s.Fill<Vector4>(), p2 = s.Fill<Vector4>(),
                      p3 = s.Fill<Vector4>();
        // Maps a draw in [-2, 2] onto t in [0, 1].
        const double t = (s.Next() + 2.0) / 4.0;
        const double t2 = t * t, t3 = t2 * t;
        const float tf = static_cast<float>(t);
        // Hermite weights for (p0, p1, p2, p3) as position, tangent, position, tangent: at t = 0
        // they are (1, 0, 0, 0) and at t = 1 (0, 0, 1, 0), which the end-point checks below rely
        // on.
        const double h[4] = {2 * t3 - 3 * t2 + 1, t3 - 2 * t2 + t, 3 * t2 - 2 * t3, t3 - t2};
        // Catmull-Rom weights, halved where used: at t = 0 they are (0, 2, 0, 0), at t = 1 (2 - 1
        // - 1, 3 - 5 + 2, 4 - 3 + 1, 0) = (0, 0, 2, 0), so the curve passes through p1 and p2.
        const double cr[4] = {2 * t2 - t3 - t, 3 * t3 - 5 * t2 + 2, 4 * t2 - 3 * t3 + t, t3 - t2};
        const float* in[4] = {&p0.x, &p1.x, &p2.x, &p3.x};
        double eh[4], ec[4], eb[4];
        const double f = s.Next(), g = s.Next();
        for (int c = 0; c < 4; ++c) {
            eh[c] = ec[c] = 0;
            for (int k = 0; k < 4; ++k) {
                eh[c] += h[k] * in[k][c];
                ec[c] += 0.5 * cr[k] * in[k][c];
            }
            // Every operand here is float, so this reference is evaluated in single precision with
            // the same rounded weights the forms receive; f and g are not limited to [0, 1].
            eb[c] = in[0][c] + (in[1][c] - in[0][c]) * float(f) + (in[2][c] - in[0][c]) * float(g);
        }
        Vector4 o4;
        Vec4Hermite(&o4, &p0, &p1, &p2, &p3, tf);
        EXPECT_TRUE(Near(o4, eh, kUlps, 1e-5f)) << "Vec4Hermite";
        Vec4CatmullRom(&o4, &p0, &p1, &p2, &p3, tf);
        EXPECT_TRUE(Near(o4, ec, kUlps, 1e-5f)) << "Vec4CatmullRom";
        Vec4BaryCentric(&o4, &p0, &p1, &p2, float(f), float(g));
        EXPECT_TRUE(Near(o4, eb, kUlps, 1e-5f)) << "Vec4BaryCentric";
        Vector3 o3;
        const Vector3 a3{p0.x, p0.y, p0.z}, b3{p1.x, p1.y, p1.z}, c3{p2.x, p2.y, p2.z},
            d3{p3.x, p3.y, p3.z};
        // The three- and two-component forms take leading components of the same points and are
        // checked against the same references.
        Vec3Hermite(&o3, &a3, &b3, &c3, &d3, tf);
        EXPECT_TRUE(Near(o3, eh, kUlps, 1e-5f)) << "Vec3Hermite";
        Vec3CatmullRom(&o3, &a3, &b3, &c3, &d3, tf);
        EXPECT_TRUE(Near(o3, ec, kUlps, 1e-5f)) << "Vec3CatmullRom";
        Vec3BaryCentric(&o3, &a3, &b3, &c3, float(f), float(g));
        EXPECT_TRUE(Near(o3, eb, kUlps, 1e-5f)) << "Vec3BaryCentric";
        Vector2 o2;
        const Vector2 a2{p0.x, p0.y}, b2{p1.x, p1.y}, c2{p2.x, p2.y}, d2{p3.x, p3.y};
        Vec2Hermite(&o2, &a2, &b2, &c2, &d2, tf);
        EXPECT_TRUE(Near(o2, eh, kUlps, 1e-5f)) << "Vec2Hermite";
        Vec2CatmullRom(&o2, &a2, &b2, &c2, &d2, tf);
        EXPECT_TRUE(Near(o2, ec, kUlps, 1e-5f)) << "Vec2CatmullRom";
        Vec2BaryCentric(&o2, &a2, &b2, &c2, float(f), float(g));
        EXPECT_TRUE(Near(o2, eb, kUlps, 1e-5f)) << "Vec2BaryCentric";
        EXPECT_TRUE(MmxStateReleased());
    }
    // The end points are exact.
    const Vector3 a{1, 2, 3}, b{-4, 5, 0.5f}, c{7, -8, 9}, d{0.25f, 1, -1};
    Vector3 o;
    // At t = 0 and t = 1 the weights are exactly 0 and 1, so no ulp of difference is allowed.
    Vec3Hermite(&o, &a, &b, &c, &d, 0.0f);
    EXPECT_TRUE(test::RecordNearUlps(o, a, 0));
    Vec3Hermite(&o, &a, &b, &c, &d, 1.0f);
    EXPECT_TRUE(test::RecordNearUlps(o, c, 0));
    Vec3CatmullRom(&o, &a, &b, &c, &d, 0.0f);
    EXPECT_TRUE(test::RecordNearUlps(o, b, 0));
    Vec3CatmullRom(&o, &a, &b, &c, &d, 1.0f);
    EXPECT_TRUE(test::RecordNearUlps(o, c, 0));
}

TEST(Amd3DNowForms, PlanesFromPointsAndNormals) {
    Samples s{41};
    for (int round = 0; round < 50; ++round) {
        const Vector3 p1 = s.Fill<Vector3>(), p2 = s.Fill<Vector3>(), p3 = s.Fill<Vector3>();
        // The reference normal is (p1 - p2) x (p1 - p3) in double, normalised, with d = -n . p1;
        // the order of the differences fixes the sign the form has to match.
        const double u[3] = {double(p1.x) - p2.x, double(p1.y) - p2.y, double(p1.z) - p2.z};
        const double w[3] = {double(p1.x) - p3.x, double(p1.y) - p3.y, double(p1.z) - p3.z};
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& c : n) c /= l;
        const double e[4] = {n[0], n[1], n[2], -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z)};
        Plane out;
        PlaneFromPoints(&out, &p1, &p2, &p3);
        // 64 ulps and 2e-5: differences, a cross product and a normalisation all precede the
        // comparison, and short normals magnify their rounding.
        EXPECT_TRUE(Near(out, e, 64, 2e-5f));

        const Vector3 normal = s.Fill<Vector3>();
        // The normal is used as drawn, not normalised, and d = -p1 . normal.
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
    // Worked: n . start + d = 0 - 4 = -4 and n . (end - start) = 2 * 4 = 8, so t = 4 / 8 = 0.5 and
    // the point is (1 + 1, 1 - 1, 0 + 2) = (2, 0, 2).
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
