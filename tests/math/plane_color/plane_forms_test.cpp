/*
 * Tests the plane builders (normalising, line intersection, building from a point and normal or
 * from three points, and transforming by a matrix, singly and in strided arrays). It runs them on
 * the portable forms and, through FormTest, on each processor family's dispatched form, checking
 * against double-precision references and exact cases. The dispatch table is shared process state.
 * Several tests call DispatchInitialize first. One test swaps the Vec3Normalize slot for a probe
 * and restores it right after its single call, which shows that the portable PlaneFromPoints
 * normalises through that slot. Behaviour found only in some families is selected by family() and
 * skipped elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/form_test.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::Bits;
using test::FormTest;
using test::OperationKind;
using test::RecordNearUlps;
using test::SameBits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Deterministic records with components in [lo, hi).
struct RandomRecords {
    // Each draw builds its own distribution from this engine, so a seed fixes the whole sequence
    // of records.
    std::mt19937 engine;
    explicit RandomRecords(uint32_t seed) : engine(seed) {}
    float Next(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    Vector3 AnyVector(float lo = -4, float hi = 4) {
        return {Next(lo, hi), Next(lo, hi), Next(lo, hi)};
    }
    Plane AnyPlane(float lo = -4, float hi = 4) {
        return {Next(lo, hi), Next(lo, hi), Next(lo, hi), Next(lo, hi)};
    }
};

// Copies sixteen floats row by row, so the list reads as m.m[0][0..3], then m.m[1][0..3], and so
// on. It needs at least sixteen values.
Matrix Rows(std::initializer_list<float> values) {
    Matrix m{};
    std::memcpy(&m, std::data(values), sizeof m);
    return m;
}

const Matrix kIdentity = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
// Mixed signs and sizes, every entry exact in binary, so each column of a product mixes all four
// coefficients.
const Matrix kGeneral =
    Rows({0.5f, -1, 2, 0.25f, 3, 0.75f, -0.5f, 1, -2, 1.5f, 1, -0.125f, 4, -3, 0.5f, 2});

// ---- PlaneNormalize --------------------------------------------------------

TEST(PlaneNormalize, ScalesByTheNormalOnly) {
    const float tiny = std::ldexp(1.0f, -63);  // squared: exactly the smallest normal
    const float small = std::ldexp(1.0f, -62);
    // Worked: (3, 0, -4, 10) has length 5, giving (0.6, 0, -0.8, 2). tiny² = 2^-126 is not above
    // the smallest normal, so the plane is cleared. small² = 2^-124 is above it, so the plane is
    // scaled: a = small/small = 1, and d likewise.
    struct Case {
        Plane in, expected;
    } cases[] = {
        {{0, 0, 2, 4}, {0, 0, 1, 2}},
        {{3, 0, -4, 10}, {0.6f, 0, -0.8f, 2}},
        {{1, 2, 2, -6}, {1 / 3.0f, 2 / 3.0f, 2 / 3.0f, -2}},
        // A normal not above the smallest normal float clears d as well.
        {{0, 0, 0, 5}, {0, 0, 0, 0}},
        {{tiny, 0, 0, 5}, {0, 0, 0, 0}},
        {{kNaN, 0, 1, 5}, {0, 0, 0, 0}},
        {{small, 0, 0, small}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Filled with 9s, so that a cleared result shows the zeros were really written.
        Plane out{9, 9, 9, 9};
        EXPECT_EQ(portable::PlaneNormalize(&out, &c.in), &out);
        // One ulp allows for results such as 1/3 that are not exact.
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1)) << c.in.a << " " << c.in.c;
    }
}

TEST(PlaneNormalize, NearUnitNormalIsCopiedBitForBit) {
    const float e = std::ldexp(1.0f, -12);
    // e² = 2^-24, so the third plane's squared length is 1 + 2^-23. That counts as near enough to
    // 1 for all four coefficients to be copied, including the NaN d of the second plane. SameBits
    // compares bits, so that NaN matches itself.
    for (const Plane p : {Plane{0, 0, 1, 7}, Plane{0.6f, 0, 0.8f, kNaN}, Plane{1, e, e, -3}}) {
        Plane out;
        portable::PlaneNormalize(&out, &p);
        EXPECT_TRUE(SameBits(out, p));
    }
    // Squared length 1 + 2^-22 is no longer near-equal: scaled.
    const Plane p{1, 2 * e, 0, 3};
    Plane out;
    portable::PlaneNormalize(&out, &p);
    // Dividing by sqrt(1 + 2^-22) takes a just below 1. The near-unit threshold therefore lies
    // between these two squared lengths.
    EXPECT_LT(out.a, 1.0f);
}

using PlaneNormalizeForms = FormTest<SlotId::PlaneNormalize>;
TEST_P(PlaneNormalizeForms, InPlaceAndAgreesWithThePortableForm) {
    const Plane planes[] = {{1, 2, 3, 4}, {-0.5f, 0.1f, 7, 2}, {100, -20, 5, 0.5f}};
    const auto tol = tolerance(OperationKind::PlaneComposite);
    for (const Plane& p : planes) {
        Plane expected, inPlace = p;
        // The portable form gives the reference, and the family's form runs in place.
        portableForm()(&expected, &p);
        EXPECT_EQ(form()(&inPlace, &inPlace), &inPlace);
        EXPECT_TRUE(RecordNearUlps(inPlace, expected, tol.ulps, tol.relative));
        const double length = std::sqrt(double(p.a) * p.a + double(p.b) * p.b + double(p.c) * p.c);
        // The portable d must lie within one ulp of d divided by the normal's length computed in
        // double.
        EXPECT_TRUE(test::NearUlps(expected.d, float(p.d / length), 1));
    }
}

// All four scaled by the normal's length, within 16 ulps; no normal (zero,
// NaN) clears all four. The SSE-class forms also clear a normal whose
// squared length is below 2^-46, where the others still scale.
TEST_P(PlaneNormalizeForms, ScalesAllFourOrClearsThem) {
    const bool sseClass = family() == "sse" || family() == "sse2";
    struct Case {
        Plane in, expected;
        bool sseClassOnly;
    };
    // 1e-8 squared is 1e-16, below 2^-46 ≈ 1.4e-14, so only the SSE-class forms clear this plane.
    // The other forms scale it, so the case is skipped for them.
    const Case cases[] = {
        {{0, 0, 2, 4}, {0, 0, 1, 2}, false},    {{3, 0, 4, -10}, {0.6f, 0, 0.8f, -2}, false},
        {{0, 0, 0, 5}, {0, 0, 0, 0}, false},    {{1e-8f, 0, 0, 5}, {0, 0, 0, 0}, true},
        {{kNaN, 0, 0, 5}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        if (c.sseClassOnly && !sseClass) continue;
        Plane out = c.in;
        ASSERT_EQ(form()(&out, &out), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 16, 0.0f)) << "a=" << c.in.a;
    }
}
V3ID_FOR_EVERY_FORM(PlaneNormalizeForms);

// ---- PlaneIntersectLine ----------------------------------------------------

TEST(PlaneIntersectLine, MeetsTheInfiniteLine) {
    // The plane z - 5 = 0.
    const Plane plane{0, 0, 1, -5};
    const Vector3 p1{0, 0, 0}, p2{0, 0, 1};
    Vector3 out{9, 9, 9};
    EXPECT_EQ(portable::PlaneIntersectLine(&out, &plane, &p1, &p2), &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 5.0f);  // t = 5: beyond the segment
}

using PlaneIntersectLineForms = FormTest<SlotId::PlaneIntersectLine>;
TEST_P(PlaneIntersectLineForms, GeneralLines) {
    const Plane planes[] = {{1, 2, 3, -4}, {-0.3f, 0.9f, 0.2f, 1.5f}, {0, 1, 0, 0}};
    const Vector3 lines[][2] = {
        {{0, 0, 0}, {1, 1, 1}}, {{-2, 5, 1}, {3, -1, 0.5f}}, {{10, -3, 2}, {9, 4, -2}}};
    const auto tol = tolerance(OperationKind::PlaneComposite);
    for (const Plane& pl : planes)
        for (const auto& line : lines) {
            Vector3 out;
            ASSERT_EQ(form()(&out, &pl, &line[0], &line[1]), &out);
            // On the plane...
            const double residual =
                double(pl.a) * out.x + double(pl.b) * out.y + double(pl.c) * out.z + pl.d;
            // The residual allows 1e-5 absolute plus ten times the family's relative tolerance.
            EXPECT_NEAR(residual, 0.0, 1e-5 + 10 * tol.relative);
            // ...and where the line parameter says.
            const auto dot = [&](const Vector3& p) {
                return double(pl.a) * p.x + double(pl.b) * p.y + double(pl.c) * p.z;
            };
            // The line parameter from the double dots. Worked for z = 5 through (0,0,0) and
            // (0,0,1): t = (0 - 5)/(0 - 1) = 5, which gives (0, 0, 5).
            const double t = (dot(line[0]) + pl.d) / (dot(line[0]) - dot(line[1]));
            const Vector3 expected{float(line[0].x + t * (double(line[1].x) - line[0].x)),
                                   float(line[0].y + t * (double(line[1].y) - line[0].y)),
                                   float(line[0].z + t * (double(line[1].z) - line[0].z))};
            EXPECT_TRUE(RecordNearUlps(out, expected, 4 + tol.ulps, 1e-6f + tol.relative));
        }
    // The plane z = 5 meets the line through the origin along z beyond the
    // segment.
    const Plane z5{0, 0, 1, -5};
    const Vector3 origin{0, 0, 0}, up{0, 0, 1};
    Vector3 out{7, 7, 7};
    EXPECT_EQ(form()(&out, &z5, &origin, &up), &out);
    // Within 16 ulps of the exact (0, 0, 5).
    EXPECT_TRUE(RecordNearUlps(out, Vector3{0, 0, 5}, 16));
}

// Random planes and lines whose parameter is well conditioned: within 1e-6
// of 256 (1 + |t|).
TEST_P(PlaneIntersectLineForms, RandomLines) {
    RandomRecords rng(20261212);
    for (int trial = 0; trial < 100; ++trial) {
        const Plane p = rng.AnyPlane();
        const Vector3 a = rng.AnyVector(), b = rng.AnyVector();
        const double d1 = double(p.a) * a.x + double(p.b) * a.y + double(p.c) * a.z;
        const double d2 = double(p.a) * b.x + double(p.b) * b.y + double(p.c) * b.z;
        if (std::fabs(d1 - d2) < 1.0) continue;  // keep t well conditioned
        const double t = (d1 + p.d) / (d1 - d2);
        Vector3 out;
        ASSERT_NE(form()(&out, &p, &a, &b), nullptr);
        // This is 1e-6 · 256 (1 + |t|), the bound named above: the intersection's error grows with
        // its distance along the line.
        const double bound = 1e-6 * 64 * (1 + std::fabs(t)) * 4;
        const double x = (double(b.x) - a.x) * t + a.x, z = (double(b.z) - a.z) * t + a.z;
        // The test takes the larger of the absolute bound and 1e-6 of the coordinate itself,
        // checking the x and z coordinates.
        EXPECT_LE(std::fabs(out.x - x), std::fmax(bound, 1e-6 * std::fabs(x))) << "trial " << trial;
        EXPECT_LE(std::fabs(out.z - z), std::fmax(bound, 1e-6 * std::fabs(z))) << "trial " << trial;
    }
}

TEST_P(PlaneIntersectLineForms, NoSingleIntersectionReturnsNullAndLeavesTheOutputAlone) {
    const Plane z5{0, 0, 1, -5};
    // Every form returns null for a zero denominator; the portable and the
    // SSE-class forms also check that the line parameter is finite (a
    // denominator of 1e-41 is not 0, but t overflows).
    enum Which { kEvery, kPortable, kPortableAndSseClass };
    // Worked, for the infinite parameter: the denominator is 0 - 1e-30, so t = -3e38 / -1e-30 =
    // 3e68, beyond float range. In the NaN case, t is NaN because d is.
    struct Case {
        const char* what;
        Plane plane;
        Vector3 p1, p2;
        Which which;
    } cases[] = {
        {"parallel", z5, {0, 0, 0}, {1, 2, 0}, kEvery},
        {"parallel, in the plane", z5, {0, 0, 5}, {3, 0, 5}, kEvery},
        {"parallel through the origin", z5, {0, 0, 0}, {1, 0, 0}, kEvery},
        {"one point", z5, {1, 2, 3}, {1, 2, 3}, kEvery},
        {"one point on the normal", z5, {0, 0, 1}, {0, 0, 1}, kEvery},
        {"infinite parameter", {1, 0, 0, -3e38f}, {0, 0, 0}, {1e-30f, 0, 0}, kPortable},
        {"NaN parameter", {0, 0, 1, kNaN}, {0, 0, 0}, {0, 0, 1}, kPortable},
        {"t overflows", {0, 0, 1e-3f, -1e30f}, {0, 0, 0}, {0, 0, 1e-38f}, kPortableAndSseClass},
    };
    const bool sseClass = family() == "sse" || family() == "sse2";
    for (const Case& c : cases) {
        // Cases meant for narrower sets of forms are skipped rather than expected to fail
        // elsewhere.
        if (c.which == kPortable && !portable()) continue;
        if (c.which == kPortableAndSseClass && !portable() && !sseClass) continue;
        // The sentinel holds a NaN, so the output is compared by bits. A null return must leave
        // every bit of the output as it was.
        const Vector3 sentinel{-7, kNaN, 42};
        Vector3 out = sentinel;
        EXPECT_EQ(form()(&out, &c.plane, &c.p1, &c.p2), nullptr) << c.what;
        EXPECT_TRUE(SameBits(out, sentinel)) << c.what;
    }
}
V3ID_FOR_EVERY_FORM(PlaneIntersectLineForms);

TEST(PlaneIntersectLine, OutputMayBeEitherPoint) {
    const Plane plane{1, 2, 3, -4};
    const Vector3 p1{-2, 5, 1}, p2{3, -1, 0.5f};
    Vector3 expected;
    portable::PlaneIntersectLine(&expected, &plane, &p1, &p2);
    Vector3 a = p1, b = p2;
    // An output aliasing the first point, then the second, must give the same bits as separate
    // storage.
    EXPECT_EQ(portable::PlaneIntersectLine(&a, &plane, &a, &p2), &a);
    EXPECT_TRUE(SameBits(a, expected));
    EXPECT_EQ(portable::PlaneIntersectLine(&b, &plane, &p1, &b), &b);
    EXPECT_TRUE(SameBits(b, expected));
}

// ---- PlaneFromPointNormal --------------------------------------------------

TEST(PlaneFromPointNormal, KeepsTheNormalAsGiven) {
    const Vector3 point{1, 2, 3}, normal{0, 0, 2};
    Plane out;
    EXPECT_EQ(portable::PlaneFromPointNormal(&out, &point, &normal), &out);
    // Worked: d = -(1·0 + 2·0 + 3·2) = -6, and the normal (0, 0, 2) is not scaled to unit length.
    EXPECT_TRUE(SameBits(out, Plane{0, 0, 2, -6}));
}

using PlaneFromPointNormalForms = FormTest<SlotId::PlaneFromPointNormal>;
TEST_P(PlaneFromPointNormalForms, KeepsTheNormalAsGiven) {
    const Vector3 points[] = {{1, 2, 3}, {-4, 0.5f, 8}, {0.1f, 0.2f, -0.3f}};
    const Vector3 normals[] = {{0, 0, 2}, {1, -2, 0.5f}, {-3, 7, 11}};
    const auto tol = tolerance(OperationKind::PlaneComposite);
    for (const Vector3& p : points)
        for (const Vector3& n : normals) {
            Plane out;
            EXPECT_EQ(form()(&out, &p, &n), &out);
            // Every form must copy the normal's components exactly.
            EXPECT_EQ(out.a, n.x);
            EXPECT_EQ(out.b, n.y);
            EXPECT_EQ(out.c, n.z);
            // d is minus the dot of point and normal, computed in double and rounded once.
            const float d = float(-(double(p.x) * n.x + double(p.y) * n.y + double(p.z) * n.z));
            EXPECT_TRUE(test::NearUlpsOrAbs(out.d, d, 1 + tol.ulps, tol.relative));
        }
}
V3ID_FOR_EVERY_FORM(PlaneFromPointNormalForms);

// ---- PlaneFromPoints -------------------------------------------------------

TEST(PlaneFromPoints, UnitNormalFromTheWindingOfThePoints) {
    // Exact expectations hold for the portable normalisation; a processor
    // family in the Vec3Normalize slot is allowed its own tolerance.
    DispatchInitialize(0);
    const Vector3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    Plane out;
    // Worked: (x - o) × (y - o) = (1,0,0) × (0,1,0) = (0,0,1), and d = -(0·0 + 0·0 + 1·0).
    EXPECT_EQ(portable::PlaneFromPoints(&out, &o, &x, &y), &out);
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, 1, 0}, 0));
    EXPECT_EQ(Bits(out.d), 0x80000000u);  // -(0): a negative zero
    // Swapping the second and third points reverses the cross product, and so the normal.
    portable::PlaneFromPoints(&out, &o, &y, &x);
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, -1, 0}, 0));
}

using PlaneFromPointsForms = FormTest<SlotId::PlaneFromPoints>;
TEST_P(PlaneFromPointsForms, UnitNormalFromTheWindingOfThePoints) {
    DispatchInitialize(0);
    const Vector3 triples[][3] = {{{1, 2, 3}, {4, -1, 0}, {-2, 0.5f, 7}},
                                  {{0.1f, 0.2f, 0.3f}, {5, 5, 5}, {-3, 2, 1}},
                                  {{0, 0, 4}, {2, 0, 4}, {0, 3, 4}}};
    const auto tol = tolerance(OperationKind::PlaneComposite);
    Plane out;
    for (const auto& t : triples) {
        EXPECT_EQ(form()(&out, &t[0], &t[1], &t[2]), &out);
        // (p2 - p1) x (p3 - p1), normalised; d from the first point.
        const double ux = double(t[1].x) - t[0].x, uy = double(t[1].y) - t[0].y,
                     uz = double(t[1].z) - t[0].z;
        const double wx = double(t[2].x) - t[0].x, wy = double(t[2].y) - t[0].y,
                     wz = double(t[2].z) - t[0].z;
        double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= len, ny /= len, nz /= len;
        const Plane expected{float(nx), float(ny), float(nz),
                             float(-(nx * t[0].x + ny * t[0].y + nz * t[0].z))};
        // The tolerance is 4 ulps plus the family's, with 1e-6 relative on top of the family's
        // relative allowance.
        EXPECT_TRUE(RecordNearUlps(out, expected, 4 + tol.ulps, 1e-6f + tol.relative));
    }
    // The unit normal comes from a refined reciprocal square root in some
    // families, whose starting estimate differs between processor vendors:
    // one step from some estimates of 1 lands a last-place unit below it.
    const Vector3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    form()(&out, &o, &x, &y);
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, 1, 0}, 1));
    form()(&out, &o, &y, &x);
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, -1, 0}, 1));
}

// Random points, away from collinear: the normal within 1e-6 of its
// conditioning |u||w|/|n|, d within twelve times that.
TEST_P(PlaneFromPointsForms, RandomPoints) {
    DispatchInitialize(0);
    RandomRecords rng(20261212);
    for (int trial = 0; trial < 100; ++trial) {
        const Vector3 p1 = rng.AnyVector(), p2 = rng.AnyVector(), p3 = rng.AnyVector();
        Plane out;
        form()(&out, &p1, &p2, &p3);
        const double u[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
        const double w[3] = {double(p3.x) - p1.x, double(p3.y) - p1.y, double(p3.z) - p1.z};
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1.0) continue;  // nearly collinear: the normal is ill-conditioned
        for (double& e : n) e /= length;
        // |u||w|/|n| grows as the points approach collinear. Four times it scales the allowed
        // error of the normal.
        const double scale = 4 * std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                             std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) / length;
        const double d = -(n[0] * p1.x + n[1] * p1.y + n[2] * p1.z);
        const double got[4] = {out.a, out.b, out.c, out.d}, want[4] = {n[0], n[1], n[2], d};
        for (int i = 0; i < 4; ++i) {
            // d adds three products of the normal with the first point's coordinates, each in [-4,
            // 4), so it gets twelve times the normal's bound.
            const double s = i == 3 ? scale * 12 : scale;
            // The bound is taken relative to the larger of the scale and the expected value
            // itself.
            EXPECT_LE(std::fabs(got[i] - want[i]), 1e-6 * std::fmax(s, std::fabs(want[i])))
                << "trial " << trial << " coefficient " << i;
        }
    }
}
V3ID_FOR_EVERY_FORM(PlaneFromPointsForms);

// The SSE-class forms have no zero test: collinear points have no plane and
// give NaN (the portable form gives the zero plane).
using PlaneFromPointsOnSseClass = PlaneFromPointsForms;
TEST_P(PlaneFromPointsOnSseClass, CollinearPointsGiveNaN) {
    const Vector3 o{0, 0, 0}, x{1, 0, 0}, far{2, 0, 0};
    Plane out;
    form()(&out, &o, &x, &far);
    EXPECT_TRUE(std::isnan(out.a));
}
V3ID_FOR_FAMILIES(PlaneFromPointsOnSseClass, "sse", "sse2");

TEST(PlaneFromPoints, CollinearPointsGiveTheZeroPlane) {
    DispatchInitialize(1);
    const Vector3 a{1, 1, 1}, b{2, 2, 2}, c{5, 5, 5};
    // b - a = (1,1,1) and c - a = (4,4,4) are parallel, and repeated points give zero edges.
    // Either way the cross product is zero.
    for (const auto& abc : {std::array{a, b, c}, std::array{a, a, a}}) {
        // Prefilled with 9s, so the zero plane must really be written, d included.
        Plane out{9, 9, 9, 9};
        portable::PlaneFromPoints(&out, &abc[0], &abc[1], &abc[2]);
        EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, 0, 0}, 0));
    }
}

Vector3 normalizeSeen;
int normalizeCalls = 0;
// Counts its calls, keeps the vector passed in and always returns (0, 1, 0). The test can then see
// what PlaneFromPoints hands to normalisation and what it does with the result.
Vector3* ProbeNormalize(Vector3* out, const Vector3* v) {
    ++normalizeCalls;
    normalizeSeen = *v;
    *out = {0, 1, 0};
    return out;
}

TEST(PlaneFromPoints, NormalisesThroughThePublicEntry) {
    DispatchInitialize(1);
    const auto slot = uint32_t(SlotId::Vec3Normalize);
    // The slot is saved so it can be put back, since every later test reads the same table.
    const runtime::GenericFunction saved = runtime::LoadSlot(runtime::dispatchTable, slot);
    runtime::StoreSlot(runtime::dispatchTable, slot,
                       runtime::Erase<SlotId::Vec3Normalize>(&ProbeNormalize));
    const Vector3 p1{1, 4, 9}, p2{3, 4, 9}, p3{1, 7, 9};
    Plane out;
    portable::PlaneFromPoints(&out, &p1, &p2, &p3);
    // Restored straight after the one call and before any check, so later tests see the slot as it
    // was.
    runtime::StoreSlot(runtime::dispatchTable, slot, saved);

    EXPECT_EQ(normalizeCalls, 1);
    // (2, 0, 0) x (0, 3, 0) went in; the probe's (0, 1, 0) came out and d
    // was formed from it and the first point.
    EXPECT_EQ(normalizeSeen.x, 0.0f);
    EXPECT_EQ(normalizeSeen.y, 0.0f);
    EXPECT_EQ(normalizeSeen.z, 6.0f);
    // Worked: d = -(0·1 + 1·4 + 0·9) = -4, formed from the probe's normal and p1.
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 1, 0, -4}, 0));
}

// ---- PlaneTransform and PlaneTransformArray --------------------------------

Plane Reference(const Plane& p, const Matrix& m) {
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = float(double(p.a) * m.m[0][c] + double(p.b) * m.m[1][c] + double(p.c) * m.m[2][c] +
                     double(p.d) * m.m[3][c]);
    return {r[0], r[1], r[2], r[3]};
}

using PlaneTransformForms = FormTest<SlotId::PlaneTransform>;
TEST_P(PlaneTransformForms, MultipliesTheCoefficientsAsARowVector) {
    const Plane planes[] = {{1, 2, 3, 4}, {-0.5f, 0.25f, 8, -2}, {0, 0, 1, -5}};
    Matrix shear = kIdentity;
    // d' = a·m[0][3] + b·m[1][3] + c·m[2][3] + d·m[3][3] = c + d. For example, (1, 2, 3, 4) gives
    // d' = 7 exactly.
    shear.m[2][3] = 1;  // m34 = 1: d picks up c
    const auto tol = tolerance(OperationKind::PlaneComposite);
    for (const Plane& p : planes) {
        Plane out;
        EXPECT_EQ(form()(&out, &p, &kIdentity), &out);
        // The identity only multiplies by 1 and 0 and adds zeros, so the bits must come back
        // unchanged.
        EXPECT_TRUE(SameBits(out, p));
        form()(&out, &p, &shear);
        EXPECT_TRUE(SameBits(out, Plane{p.a, p.b, p.c, p.d + p.c}));
        form()(&out, &p, &kGeneral);
        EXPECT_TRUE(RecordNearUlps(out, Reference(p, kGeneral), 1 + tol.ulps, tol.relative));
        Plane inPlace = p;
        form()(&inPlace, &inPlace, &kGeneral);
        // Working in place must give the same bits as a separate output.
        EXPECT_TRUE(SameBits(inPlace, out));
    }
}

// Each family gives the plane slot a function of its own type, so that no
// call goes through a function pointer of another signature; it must still
// compute exactly the bits of that family's four-vector form.
TEST_P(PlaneTransformForms, GivesTheBitsOfTheFamilysVec4Form) {
    const auto vec = FormTest<SlotId::Vec4Transform>::formOf(family());
    // Families without a four-vector form of their own are skipped.
    if (vec == nullptr) GTEST_SKIP() << family() << " has no four-vector form of its own";
    for (uint32_t i = 0; i < 11; ++i) {
        const Plane p{1.5f * float(i) - 4, 0.3f * float(i), -7.25f + float(i), 1 / (1.0f + i)};
        Plane fromPlane, fromVector;
        form()(&fromPlane, &p, &kGeneral);
        // The plane's four coefficients are passed as a four-vector of the same layout, and the
        // two calls must agree bit for bit.
        vec(reinterpret_cast<Vector4*>(&fromVector), reinterpret_cast<const Vector4*>(&p),
            &kGeneral);
        EXPECT_TRUE(SameBits(fromPlane, fromVector)) << i;
    }
}
// Against the portable form within the family's transform bound, taken of
// the largest column's sum of terms, over values with full mantissas and
// mixed signs and sizes.
TEST_P(PlaneTransformForms, AgreesWithThePortableForm) {
    std::mt19937 engine(20260101);
    const auto next = [&] { return std::uniform_real_distribution<float>(-8.0f, 8.0f)(engine); };
    for (int trial = 0; trial < 200; ++trial) {
        Matrix m;
        for (auto& row : m.m)
            for (float& e : row) e = next();
        const float v[4] = {next(), next(), next(), next()};
        const Plane p{v[0], v[1], v[2], v[3]};
        // Each output coefficient is one column's dot product, so the largest column sum of |v_i
        // m_ij| bounds the rounding error of all four.
        float magnitude = 0;
        for (int j = 0; j < 4; ++j) {
            float column = 0;
            for (int i = 0; i < 4; ++i) column += std::fabs(v[i] * m.m[i][j]);
            magnitude = std::max(magnitude, column);
        }
        Plane expected, actual;
        portableForm()(&expected, &p, &m);
        form()(&actual, &p, &m);
        EXPECT_TRUE(test::RecordWithinTolerance(actual, expected,
                                                tolerance(OperationKind::Transform), magnitude))
            << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(PlaneTransformForms);

// The strided array form of every family (the array suites of every
// transform are in tests/math/vector/array_forms_test.cpp).
using PlaneArrayForms = FormTest<SlotId::PlaneTransformArray>;
TEST_P(PlaneArrayForms, TransformsEachStridedPlaneAndNothingElse) {
    constexpr uint32_t kCount = 13;  // long enough for batched forms and their tails
    constexpr uint32_t kInStride = 20, kOutStride = 24;
    const auto tol = tolerance(OperationKind::PlaneComposite);
    // The output is prefilled with 0xAB so that any stray write shows. The input stride of 20 and
    // output stride of 24 differ, so a form must honour each one.
    std::vector<unsigned char> in(kCount * kInStride), out(kCount * kOutStride, 0xAB);
    std::vector<Plane> planes;
    for (uint32_t i = 0; i < kCount; ++i) {
        const Plane p{float(i) - 3, 0.5f * float(i), 2 - 0.25f * float(i), float(i * i) / 7};
        planes.push_back(p);
        std::memcpy(&in[i * kInStride], &p, sizeof p);
    }
    Plane* const result =
        form()(reinterpret_cast<Plane*>(out.data()), kOutStride,
               reinterpret_cast<const Plane*>(in.data()), kInStride, &kGeneral, kCount);
    EXPECT_EQ(result, reinterpret_cast<Plane*>(out.data()));
    for (uint32_t i = 0; i < kCount; ++i) {
        Plane got;
        std::memcpy(&got, &out[i * kOutStride], sizeof got);
        EXPECT_TRUE(RecordNearUlps(got, Reference(planes[i], kGeneral), 1 + tol.ulps, tol.relative))
            << "plane " << i;
        // The bytes from the end of each plane to the next stride must keep 0xAB.
        for (uint32_t k = sizeof(Plane); k < kOutStride; ++k)
            EXPECT_EQ(out[i * kOutStride + k], 0xAB) << "gap of plane " << i;
    }
}

TEST_P(PlaneArrayForms, EmptyArrayWritesNothing) {
    Plane untouched{9, 9, 9, 9};
    const Plane source{1, 2, 3, 4};
    // A count of zero still returns the output pointer and writes nothing.
    EXPECT_EQ(form()(&untouched, 16, &source, 16, &kGeneral, 0), &untouched);
    EXPECT_TRUE(SameBits(untouched, Plane{9, 9, 9, 9}));
}

// Each family gives the plane slots functions of their own type, so that no
// call goes through a function pointer of another signature; they must still
// compute exactly the bits of that family's four-vector forms.
TEST_P(PlaneArrayForms, GivesTheBitsOfTheFamilysVec4ArrayForm) {
    const auto vecArray = FormTest<SlotId::Vec4TransformArray>::formOf(family());
    if (vecArray == nullptr) GTEST_SKIP() << family() << " has no four-vector array form";
    constexpr uint32_t kCount = 11;  // a batch of four or more and a tail
    std::array<Plane, kCount> planes, fromPlanes, fromVectors;
    for (uint32_t i = 0; i < kCount; ++i)
        planes[i] = {1.5f * float(i) - 4, 0.3f * float(i), -7.25f + float(i), 1 / (1.0f + i)};
    // Both calls use packed strides of sizeof(Plane).
    form()(fromPlanes.data(), sizeof(Plane), planes.data(), sizeof(Plane), &kGeneral, kCount);
    vecArray(reinterpret_cast<Vector4*>(fromVectors.data()), sizeof(Plane),
             reinterpret_cast<const Vector4*>(planes.data()), sizeof(Plane), &kGeneral, kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        EXPECT_TRUE(SameBits(fromPlanes[i], fromVectors[i])) << "array " << i;
}
V3ID_FOR_EVERY_FORM(PlaneArrayForms);

TEST(PlaneTransformArray, PortableWorksInPlaceWithEqualStrides) {
    Plane planes[5] = {
        {1, 2, 3, 4}, {5, 6, 7, 8}, {-1, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {9, 8, 7, 6}};
    Plane expected[5];
    // The expectations are taken before the call, since the call overwrites planes.
    for (int i = 0; i < 5; ++i) expected[i] = Reference(planes[i], kGeneral);
    EXPECT_EQ(
        portable::PlaneTransformArray(planes, sizeof(Plane), planes, sizeof(Plane), &kGeneral, 5),
        planes);
    // One ulp against the double reference, even though output and input share storage.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(RecordNearUlps(planes[i], expected[i], 1)) << i;
}

}  // namespace
}  // namespace v3id
