/*
 * Checks the plane operations (normalising, meeting a line, building from a point and normal or
 * from three points, and transforming one plane or a strided array) in the portable form and in
 * each processor family's form registered for the matching dispatch slot. Family forms are judged
 * against the portable result or a double-precision reference, within the slack FamilyTolerance
 * gives that family. Some tests call DispatchInitialize to fill the dispatch table before running
 * portable functions that reach other operations through it. One test swaps the Vec3Normalize slot
 * for ProbeNormalize, which records into the globals normalizeSeen and normalizeCalls, and then
 * restores the slot.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::Bits;
using test::RecordNearUlps;
using test::SameBits;

// Used both as a degenerate input and inside sentinels, where only a bitwise comparison can tell
// it is unchanged.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// How far a family's form may stray from the portable form. x87 rounds once
// per component from extended precision; the SSE-class and 3DNow! forms use
// refined reciprocal and reciprocal-square-root estimates (about 1e-7
// relative each) and sum in another order, so a few dozen ulps, or a small
// absolute margin where terms cancel.
struct Tolerance {
    // Allowed distance in units in the last place from the portable or reference value.
    uint32_t ulps;
    // Fallback margin used where the expected component is near zero and ulps alone would be too
    // strict.
    float absolute;
};
// Picks the slack by family name: portable must match exactly, x87 gets {4, 1e-6}, and any other
// name, including an unknown one, falls through to the loosest {64, 1e-5}.
Tolerance FamilyTolerance(const std::string& family) {
    if (family == "portable") return {0, 0.0f};
    if (family == "x87") return {4, 1e-6f};
    return {64, 1e-5f};
}


// Copies sizeof(Matrix) bytes from the list in memory order, so the list must hold as many floats
// as the matrix. Consecutive groups of four fill m[0], m[1] and so on.
Matrix Rows(std::initializer_list<float> values) {
    Matrix m{};
    std::memcpy(&m, std::data(values), sizeof m);
    return m;
}

// The identity matrix; transforming by it must return the input bits unchanged.
const Matrix kIdentity = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
// Every entry is non-zero, so each output coefficient mixes all four input coefficients.
const Matrix kGeneral =
    Rows({0.5f, -1, 2, 0.25f, 3, 0.75f, -0.5f, 1, -2, 1.5f, 1, -0.125f, 4, -3, 0.5f, 2});

// ---- PlaneNormalize --------------------------------------------------------

TEST(PlaneNormalize, ScalesByTheNormalOnly) {
    // 2^-63; its square is 2^-126, which is not above the smallest normal, so the plane is cleared
    // to zero.
    const float tiny = std::ldexp(1.0f, -63);  // squared: exactly the smallest normal
    // 2^-62; its square is 2^-124, which is above the threshold, so the plane is scaled by 2^62 to
    // {1, 0, 0, 1}.
    const float small = std::ldexp(1.0f, -62);
    // The expected value divides all four coefficients by the length of (a, b, c); d is never used
    // in the length.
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
        // Prefilled with 9s so a component the function fails to write shows up as a mismatch.
        Plane out{9, 9, 9, 9};
        EXPECT_EQ(portable::PlaneNormalize(&out, &c.in), &out);
        EXPECT_TRUE(RecordNearUlps(out, c.expected, 1)) << c.in.a << " " << c.in.c;
    }
}

TEST(PlaneNormalize, NearUnitNormalIsCopiedBitForBit) {
    // With e = 2^-12, the plane {1, e, e} has a squared normal length of 1 + 2^-23, which still
    // counts as near-equal to 1. That makes it a copy, NaN d included, which is why SameBits is
    // used rather than a numeric compare.
    const float e = std::ldexp(1.0f, -12);
    for (const Plane p : {Plane{0, 0, 1, 7}, Plane{0.6f, 0, 0.8f, kNaN}, Plane{1, e, e, -3}}) {
        Plane out;
        portable::PlaneNormalize(&out, &p);
        EXPECT_TRUE(SameBits(out, p));
    }
    // Squared length 1 + 2^-22 is no longer near-equal: scaled.
    const Plane p{1, 2 * e, 0, 3};
    Plane out;
    portable::PlaneNormalize(&out, &p);
    // Dividing by sqrt(1 + 2^-22) pulls a just below 1, which shows the plane was rescaled rather
    // than copied.
    EXPECT_LT(out.a, 1.0f);
}

TEST(PlaneNormalize, InPlaceAndAcrossForms) {
    const Plane planes[] = {{1, 2, 3, 4}, {-0.5f, 0.1f, 7, 2}, {100, -20, 5, 0.5f}};
    for (const auto& form : test::FormsOf<SlotId::PlaneNormalize>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Plane& p : planes) {
            Plane expected, inPlace = p;
            portable::PlaneNormalize(&expected, &p);
            // Input and output are the same object, so a form must read every coefficient before
            // it writes any.
            EXPECT_EQ(form.function(&inPlace, &inPlace), &inPlace);
            EXPECT_TRUE(RecordNearUlps(inPlace, expected, tol.ulps, tol.absolute)) << form.family;
            // Checks the portable d independently: in double, d / |(a, b, c)| rounded to float
            // must lie within 1 ulp.
            const double length =
                std::sqrt(double(p.a) * p.a + double(p.b) * p.b + double(p.c) * p.c);
            EXPECT_TRUE(test::NearUlps(expected.d, float(p.d / length), 1));
        }
    }
}

// ---- PlaneIntersectLine ----------------------------------------------------

TEST(PlaneIntersectLine, MeetsTheInfiniteLine) {
    // The plane z = 5, written as c = 1, d = -5.
    const Plane plane{0, 0, 1, -5};
    const Vector3 p1{0, 0, 0}, p2{0, 0, 1};
    Vector3 out{9, 9, 9};
    EXPECT_EQ(portable::PlaneIntersectLine(&out, &plane, &p1, &p2), &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    // The line from (0,0,0) to (0,0,1) meets the plane at t = (0 - 5) / (0 - 1) = 5, so the result
    // lies outside the segment and the line is treated as infinite.
    EXPECT_EQ(out.z, 5.0f);  // t = 5: beyond the segment
}

TEST(PlaneIntersectLine, GeneralLinesInEveryForm) {
    const Plane planes[] = {{1, 2, 3, -4}, {-0.3f, 0.9f, 0.2f, 1.5f}, {0, 1, 0, 0}};
    const Vector3 lines[][2] = {
        {{0, 0, 0}, {1, 1, 1}}, {{-2, 5, 1}, {3, -1, 0.5f}}, {{10, -3, 2}, {9, 4, -2}}};
    for (const auto& form : test::FormsOf<SlotId::PlaneIntersectLine>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Plane& pl : planes)
            for (const auto& line : lines) {
                Vector3 out;
                ASSERT_EQ(form.function(&out, &pl, &line[0], &line[1]), &out) << form.family;
                // On the plane...
                const double residual =
                    double(pl.a) * out.x + double(pl.b) * out.y + double(pl.c) * out.z + pl.d;
                // The point must satisfy the plane equation. The tolerance grows with the family's
                // absolute margin because the residual sums three products.
                EXPECT_NEAR(residual, 0.0, 1e-5 + 10 * tol.absolute) << form.family;
                // ...and where the line parameter says.
                const auto dot = [&](const Vector3& p) {
                    return double(pl.a) * p.x + double(pl.b) * p.y + double(pl.c) * p.z;
                };
                // Solves a·p + d = 0 along p = p1 + t(p2 - p1) in double. The denominator is n·p1
                // - n·p2, and none of these lines is parallel to its plane.
                const double t = (dot(line[0]) + pl.d) / (dot(line[0]) - dot(line[1]));
                const Vector3 expected{float(line[0].x + t * (double(line[1].x) - line[0].x)),
                                       float(line[0].y + t * (double(line[1].y) - line[0].y)),
                                       float(line[0].z + t * (double(line[1].z) - line[0].z))};
                EXPECT_TRUE(RecordNearUlps(out, expected, 4 + tol.ulps, 1e-6f + tol.absolute))
                    << form.family;
            }
    }
}

TEST(PlaneIntersectLine, NoSingleIntersectionReturnsNullAndLeavesTheOutputAlone) {
    const Plane z5{0, 0, 1, -5};
    // Every form returns null for a zero denominator; only the portable form
    // also checks that the line parameter is finite.
    struct Case {
        const char* what;
        Plane plane;
        Vector3 p1, p2;
        bool portableOnly;
    } cases[] = {
        {"parallel", z5, {0, 0, 0}, {1, 2, 0}, false},
        {"parallel, in the plane", z5, {0, 0, 5}, {3, 0, 5}, false},
        {"one point", z5, {1, 2, 3}, {1, 2, 3}, false},
        {"infinite parameter", {1, 0, 0, -3e38f}, {0, 0, 0}, {1e-30f, 0, 0}, true},
        {"NaN parameter", {0, 0, 1, kNaN}, {0, 0, 0}, {0, 0, 1}, true},
    };
    for (const auto& form : test::FormsOf<SlotId::PlaneIntersectLine>()) {
        for (const Case& c : cases) {
            if (c.portableOnly && form.family != "portable") continue;
            // The NaN component means only a bit comparison can confirm that the output was left
            // untouched.
            const Vector3 sentinel{-7, kNaN, 42};
            Vector3 out = sentinel;
            EXPECT_EQ(form.function(&out, &c.plane, &c.p1, &c.p2), nullptr)
                << form.family << ": " << c.what;
            EXPECT_TRUE(SameBits(out, sentinel)) << form.family << ": " << c.what;
        }
    }
}

TEST(PlaneIntersectLine, OutputMayBeEitherPoint) {
    const Plane plane{1, 2, 3, -4};
    const Vector3 p1{-2, 5, 1}, p2{3, -1, 0.5f};
    Vector3 expected;
    portable::PlaneIntersectLine(&expected, &plane, &p1, &p2);
    // a and b alias p1 and p2, so the form must finish reading both points before it writes the
    // result.
    Vector3 a = p1, b = p2;
    EXPECT_EQ(portable::PlaneIntersectLine(&a, &plane, &a, &p2), &a);
    EXPECT_TRUE(SameBits(a, expected));
    EXPECT_EQ(portable::PlaneIntersectLine(&b, &plane, &p1, &b), &b);
    EXPECT_TRUE(SameBits(b, expected));
}

// ---- PlaneFromPointNormal --------------------------------------------------

TEST(PlaneFromPointNormal, KeepsTheNormalAsGiven) {
    // The normal has length 2 and is kept as given: d = -(0·1 + 0·2 + 2·3) = -6.
    const Vector3 point{1, 2, 3}, normal{0, 0, 2};
    Plane out;
    EXPECT_EQ(portable::PlaneFromPointNormal(&out, &point, &normal), &out);
    EXPECT_TRUE(SameBits(out, Plane{0, 0, 2, -6}));

    const Vector3 points[] = {{1, 2, 3}, {-4, 0.5f, 8}, {0.1f, 0.2f, -0.3f}};
    const Vector3 normals[] = {{0, 0, 2}, {1, -2, 0.5f}, {-3, 7, 11}};
    for (const auto& form : test::FormsOf<SlotId::PlaneFromPointNormal>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Vector3& p : points)
            for (const Vector3& n : normals) {
                form.function(&out, &p, &n);
                // Only d is computed; a, b and c must be exact copies of the normal in every form.
                EXPECT_EQ(out.a, n.x);
                EXPECT_EQ(out.b, n.y);
                EXPECT_EQ(out.c, n.z);
                const float d = float(-(double(p.x) * n.x + double(p.y) * n.y + double(p.z) * n.z));
                EXPECT_TRUE(test::NearUlpsOrAbs(out.d, d, 1 + tol.ulps, tol.absolute))
                    << form.family;
            }
    }
}

// ---- PlaneFromPoints -------------------------------------------------------

TEST(PlaneFromPoints, UnitNormalFromTheWindingOfThePoints) {
    // Exact expectations hold for the portable normalisation; a processor
    // family in the Vec3Normalize slot is allowed its own tolerance.
    DispatchInitialize(0);
    const Vector3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    Plane out;
    // (x - o) × (y - o) = (1,0,0) × (0,1,0) = (0,0,1), which is already unit length.
    EXPECT_EQ(portable::PlaneFromPoints(&out, &o, &x, &y), &out);
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, 1, 0}, 0));
    EXPECT_EQ(Bits(out.d), 0x80000000u);  // -(0): a negative zero
    // Swapping the second and third points reverses the cross product, giving (0, 0, -1).
    portable::PlaneFromPoints(&out, &o, &y, &x);
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, -1, 0}, 0));

    const Vector3 triples[][3] = {{{1, 2, 3}, {4, -1, 0}, {-2, 0.5f, 7}},
                                  {{0.1f, 0.2f, 0.3f}, {5, 5, 5}, {-3, 2, 1}},
                                  {{0, 0, 4}, {2, 0, 4}, {0, 3, 4}}};
    for (const auto& form : test::FormsOf<SlotId::PlaneFromPoints>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const auto& t : triples) {
            form.function(&out, &t[0], &t[1], &t[2]);
            // (p2 - p1) x (p3 - p1), normalised; d from the first point.
            const double ux = double(t[1].x) - t[0].x, uy = double(t[1].y) - t[0].y,
                         uz = double(t[1].z) - t[0].z;
            const double wx = double(t[2].x) - t[0].x, wy = double(t[2].y) - t[0].y,
                         wz = double(t[2].z) - t[0].z;
            // The cross product of the two edge vectors in double, matching the winding the
            // portable test checks.
            double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
            const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len, ny /= len, nz /= len;
            const Plane expected{float(nx), float(ny), float(nz),
                                 float(-(nx * t[0].x + ny * t[0].y + nz * t[0].z))};
            EXPECT_TRUE(RecordNearUlps(out, expected, 4 + tol.ulps, 1e-6f + tol.absolute))
                << form.family;
        }
    }
}

// Collinear or identical points give a zero cross product, and all four outputs, d included, must
// become 0 instead of keeping the prefilled 9s or becoming NaN.
TEST(PlaneFromPoints, CollinearPointsGiveTheZeroPlane) {
    DispatchInitialize(1);
    const Vector3 a{1, 1, 1}, b{2, 2, 2}, c{5, 5, 5};
    for (const auto& abc : {std::array{a, b, c}, std::array{a, a, a}}) {
        Plane out{9, 9, 9, 9};
        portable::PlaneFromPoints(&out, &abc[0], &abc[1], &abc[2]);
        EXPECT_TRUE(RecordNearUlps(out, Plane{0, 0, 0, 0}, 0));
    }
}

// Last vector ProbeNormalize received; written only while the probe is installed.
Vector3 normalizeSeen;
// Counts calls to ProbeNormalize; not reset, so the test below relies on being the only code that
// installs the probe.
int normalizeCalls = 0;
// Has the Vec3Normalize signature. It records its input and always returns (0, 1, 0), so the test
// can see which result PlaneFromPoints used.
Vector3* ProbeNormalize(Vector3* out, const Vector3* v) {
    ++normalizeCalls;
    normalizeSeen = *v;
    *out = {0, 1, 0};
    return out;
}

TEST(PlaneFromPoints, NormalisesThroughThePublicEntry) {
    DispatchInitialize(1);
    const auto slot = uint32_t(SlotId::Vec3Normalize);
    // Keeps the original slot function so the table can be restored for later tests.
    const runtime::GenericFunction saved = runtime::LoadSlot(runtime::dispatchTable, slot);
    runtime::StoreSlot(runtime::dispatchTable, slot,
                       runtime::Erase<SlotId::Vec3Normalize>(&ProbeNormalize));
    // Edges (2,0,0) and (0,3,0) give the cross product (0,0,6) that the probe should receive.
    const Vector3 p1{1, 4, 9}, p2{3, 4, 9}, p3{1, 7, 9};
    Plane out;
    portable::PlaneFromPoints(&out, &p1, &p2, &p3);
    // Restored right after the single call, before any expectation runs, so the probe never
    // outlives this computation.
    runtime::StoreSlot(runtime::dispatchTable, slot, saved);

    EXPECT_EQ(normalizeCalls, 1);
    // (2, 0, 0) x (0, 3, 0) went in; the probe's (0, 1, 0) came out and d
    // was formed from it and the first point.
    EXPECT_EQ(normalizeSeen.x, 0.0f);
    EXPECT_EQ(normalizeSeen.y, 0.0f);
    EXPECT_EQ(normalizeSeen.z, 6.0f);
    // d = -((0,1,0)·(1,4,9)) = -4, which shows d was formed from the probe's output rather than
    // from a normal computed in place.
    EXPECT_TRUE(RecordNearUlps(out, Plane{0, 1, 0, -4}, 0));
}

// ---- PlaneTransform and PlaneTransformArray --------------------------------

Plane Reference(const Plane& p, const Matrix& m) {
    // Treats (a, b, c, d) as a row vector times m: each column c takes the sum of p_k · m[k][c],
    // accumulated in double and rounded once.
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = float(double(p.a) * m.m[0][c] + double(p.b) * m.m[1][c] + double(p.c) * m.m[2][c] +
                     double(p.d) * m.m[3][c]);
    return {r[0], r[1], r[2], r[3]};
}

TEST(PlaneTransform, MultipliesTheCoefficientsAsARowVector) {
    const Plane planes[] = {{1, 2, 3, 4}, {-0.5f, 0.25f, 8, -2}, {0, 0, 1, -5}};
    Matrix shear = kIdentity;
    shear.m[2][3] = 1;  // m34 = 1: d picks up c
    for (const auto& form : test::FormsOf<SlotId::PlaneTransform>()) {
        const auto tol = FamilyTolerance(form.family);
        for (const Plane& p : planes) {
            Plane out;
            EXPECT_EQ(form.function(&out, &p, &kIdentity), &out);
            EXPECT_TRUE(SameBits(out, p)) << form.family;
            form.function(&out, &p, &shear);
            // With m[2][3] = 1 the new d is c + d. The other terms are products by 0 or 1 and so
            // exact, which lets every form be held to exact bits.
            EXPECT_TRUE(SameBits(out, Plane{p.a, p.b, p.c, p.d + p.c})) << form.family;
            form.function(&out, &p, &kGeneral);
            EXPECT_TRUE(RecordNearUlps(out, Reference(p, kGeneral), 1 + tol.ulps, tol.absolute))
                << form.family;
            Plane inPlace = p;
            form.function(&inPlace, &inPlace, &kGeneral);
            // The in-place result must equal the separate-output result bit for bit, so no
            // coefficient may be overwritten before it is read.
            EXPECT_TRUE(SameBits(inPlace, out)) << form.family;
        }
    }
}

TEST(PlaneTransformArray, TransformsEachStridedPlaneAndNothingElse) {
    constexpr uint32_t kCount = 13;  // long enough for batched forms and their tails
    // Both strides exceed sizeof(Plane) (16 bytes), leaving 4 unread bytes per input and 8 bytes
    // per output that must stay unwritten.
    constexpr uint32_t kInStride = 20, kOutStride = 24;
    for (const auto& form : test::FormsOf<SlotId::PlaneTransformArray>()) {
        const auto tol = FamilyTolerance(form.family);
        // The output is filled with 0xAB so any write into the gap between planes can be detected.
        std::vector<unsigned char> in(kCount * kInStride), out(kCount * kOutStride, 0xAB);
        std::vector<Plane> planes;
        for (uint32_t i = 0; i < kCount; ++i) {
            const Plane p{float(i) - 3, 0.5f * float(i), 2 - 0.25f * float(i), float(i * i) / 7};
            planes.push_back(p);
            std::memcpy(&in[i * kInStride], &p, sizeof p);
        }
        Plane* const result =
            form.function(reinterpret_cast<Plane*>(out.data()), kOutStride,
                          reinterpret_cast<const Plane*>(in.data()), kInStride, &kGeneral, kCount);
        EXPECT_EQ(result, reinterpret_cast<Plane*>(out.data()));
        for (uint32_t i = 0; i < kCount; ++i) {
            Plane got;
            std::memcpy(&got, &out[i * kOutStride], sizeof got);
            EXPECT_TRUE(
                RecordNearUlps(got, Reference(planes[i], kGeneral), 1 + tol.ulps, tol.absolute))
                << form.family << " plane " << i;
            // Every byte from the end of the plane up to the next stride must still be 0xAB.
            for (uint32_t k = sizeof(Plane); k < kOutStride; ++k)
                EXPECT_EQ(out[i * kOutStride + k], 0xAB) << form.family << " gap of plane " << i;
        }
    }
}

TEST(PlaneTransformArray, InPlaceWithEqualStridesAndEmptyArrays) {
    Plane planes[5] = {
        {1, 2, 3, 4}, {5, 6, 7, 8}, {-1, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {9, 8, 7, 6}};
    Plane expected[5];
    for (int i = 0; i < 5; ++i) expected[i] = Reference(planes[i], kGeneral);
    // With equal strides of sizeof(Plane) and the same buffer, each plane must be fully read
    // before its slot is overwritten.
    EXPECT_EQ(
        portable::PlaneTransformArray(planes, sizeof(Plane), planes, sizeof(Plane), &kGeneral, 5),
        planes);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(RecordNearUlps(planes[i], expected[i], 1)) << i;

    for (const auto& form : test::FormsOf<SlotId::PlaneTransformArray>()) {
        Plane untouched{9, 9, 9, 9};
        const Plane source{1, 2, 3, 4};
        // A count of 0 must still return the output pointer and write nothing.
        EXPECT_EQ(form.function(&untouched, 16, &source, 16, &kGeneral, 0), &untouched)
            << form.family;
        EXPECT_TRUE(SameBits(untouched, Plane{9, 9, 9, 9})) << form.family;
    }
}

// Each family gives the plane slots functions of their own type, so that no
// call goes through a function pointer of another signature; they must still
// compute exactly the bits of that family's four-vector forms.
template <SlotId S>
auto FormOfFamily(const std::string& family) {
    for (const auto& form : test::FormsOf<S>())
        if (form.family == family) return form.function;
    // A family with no form for this slot yields a value-initialised function, which callers test
    // before use.
    return runtime::SlotFunction<S>{};
}

TEST(PlaneTransform, EveryFamilyGivesTheBitsOfItsVec4Forms) {
    constexpr uint32_t kCount = 11;  // a batch of four or more and a tail
    for (const auto& vec : test::FormsOf<SlotId::Vec4Transform>()) {
        // Plane and Vec4 slots have distinct function types, so each is looked up separately by
        // family.
        const auto plane = FormOfFamily<SlotId::PlaneTransform>(vec.family);
        const auto vecArray = FormOfFamily<SlotId::Vec4TransformArray>(vec.family);
        const auto planeArray = FormOfFamily<SlotId::PlaneTransformArray>(vec.family);
        std::array<Plane, kCount> planes, fromPlanes, fromVectors;
        for (uint32_t i = 0; i < kCount; ++i)
            planes[i] = {1.5f * float(i) - 4, 0.3f * float(i), -7.25f + float(i), 1 / (1.0f + i)};
        // Skipped when the family has no plane form of its own.
        if (plane) {
            for (uint32_t i = 0; i < kCount; ++i) {
                plane(&fromPlanes[i], &planes[i], &kGeneral);
                // A Plane is reinterpreted as a Vector4 so that the vector form can be applied to
                // the same four floats.
                vec.function(reinterpret_cast<Vector4*>(&fromVectors[i]),
                             reinterpret_cast<const Vector4*>(&planes[i]), &kGeneral);
                EXPECT_TRUE(SameBits(fromPlanes[i], fromVectors[i])) << vec.family << " " << i;
            }
        }
        // Needs both array forms; the equal strides make the two calls directly comparable.
        if (planeArray && vecArray) {
            planeArray(fromPlanes.data(), sizeof(Plane), planes.data(), sizeof(Plane), &kGeneral,
                       kCount);
            vecArray(reinterpret_cast<Vector4*>(fromVectors.data()), sizeof(Plane),
                     reinterpret_cast<const Vector4*>(planes.data()), sizeof(Plane), &kGeneral,
                     kCount);
            for (uint32_t i = 0; i < kCount; ++i)
                EXPECT_TRUE(SameBits(fromPlanes[i], fromVectors[i]))
                    << vec.family << " array " << i;
        }
    }
}

}  // namespace
}  // namespace v3id
