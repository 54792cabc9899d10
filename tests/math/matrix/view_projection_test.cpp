#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/matrix/matrix_test_support.h"
#include "tests/support/form_test.h"
#include "tests/support/fresh_process.h"
#include "tests/support/reference_matrix.h"
#include "tests/support/ulp.h"

namespace v3id::test {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Matrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// ---- Projections ------------------------------------------------------------------

// A projection, the view volume it was built for, and its handedness.
struct Projection {
    const char* name;
    std::function<Matrix*(Matrix*)> build;
    // These are the extents at the near plane. The centred forms' width 3 and height 2 become
    // -1.5..1.5 and -1..1 here.
    long double l, r, b, t;  // extent of the volume at the near plane
    // zn and zf are positive distances. The sign of z comes from rightHanded when the test builds
    // points.
    long double zn, zf;
    // This picks whether the far corners are the near ones scaled by zf / zn and whether w' should
    // equal the depth.
    bool perspective;
    // Right-handed volumes lie along -z, so the test negates every z it feeds in.
    bool rightHanded;
};

std::vector<Projection> Projections() {
    const float zn = 0.5f, zf = 40.0f;
    // The field-of-view forms' extent: h = 2 zn tan(fovy / 2), w = aspect h.
    const float fovy = 1.1f, aspect = 1.6f;
    // fovH = 2 * 0.5 * tan(0.55) is about 0.613, and fovW = 1.6 * fovH is about 0.981; the volume
    // is centred, so it spans half of each either way.
    const long double fovH = 2 * zn * std::tan(fovy / 2.0L), fovW = aspect * fovH;
    using namespace std::placeholders;
    // Each lambda captures zn, zf, fovy and aspect by value, so the returned builders do not
    // depend on this function's locals once it returns.
    return {
        {"PerspectiveLH", [=](Matrix* m) { return MatrixPerspectiveLH(m, 3.0f, 2.0f, zn, zf); },
         -1.5L, 1.5L, -1, 1, zn, zf, true, false},
        {"PerspectiveRH", [=](Matrix* m) { return MatrixPerspectiveRH(m, 3.0f, 2.0f, zn, zf); },
         -1.5L, 1.5L, -1, 1, zn, zf, true, true},
        {"PerspectiveFovLH",
         [=](Matrix* m) { return MatrixPerspectiveFovLH(m, fovy, aspect, zn, zf); }, -fovW / 2,
         fovW / 2, -fovH / 2, fovH / 2, zn, zf, true, false},
        {"PerspectiveFovRH",
         [=](Matrix* m) { return MatrixPerspectiveFovRH(m, fovy, aspect, zn, zf); }, -fovW / 2,
         fovW / 2, -fovH / 2, fovH / 2, zn, zf, true, true},
        {"PerspectiveOffCenterLH",
         [=](Matrix* m) {
             // The off-centre forms take l, r, b, t directly, which is why the volume fields
             // repeat the same -1, 3, 0.5, 2.
             return MatrixPerspectiveOffCenterLH(m, -1.0f, 3.0f, 0.5f, 2.0f, zn, zf);
         },
         -1, 3, 0.5L, 2, zn, zf, true, false},
        {"PerspectiveOffCenterRH",
         [=](Matrix* m) {
             return MatrixPerspectiveOffCenterRH(m, -1.0f, 3.0f, 0.5f, 2.0f, zn, zf);
         },
         -1, 3, 0.5L, 2, zn, zf, true, true},
        {"OrthoLH", [=](Matrix* m) { return MatrixOrthoLH(m, 3.0f, 2.0f, zn, zf); }, -1.5L, 1.5L,
         -1, 1, zn, zf, false, false},
        {"OrthoRH", [=](Matrix* m) { return MatrixOrthoRH(m, 3.0f, 2.0f, zn, zf); }, -1.5L, 1.5L,
         -1, 1, zn, zf, false, true},
        {"OrthoOffCenterLH",
         [=](Matrix* m) { return MatrixOrthoOffCenterLH(m, -1.0f, 3.0f, 0.5f, 2.0f, zn, zf); }, -1,
         3, 0.5L, 2, zn, zf, false, false},
        {"OrthoOffCenterRH",
         [=](Matrix* m) { return MatrixOrthoOffCenterRH(m, -1.0f, 3.0f, 0.5f, 2.0f, zn, zf); }, -1,
         3, 0.5L, 2, zn, zf, false, true},
    };
}

// The near plane's corners go to the corners of the unit square at depth 0;
// the far plane (the near corners pushed out along the view rays for a
// perspective, straight back for an orthographic volume) goes to depth 1.
TEST(ProjectionMatrix, MapsTheViewVolumeOntoTheUnitBox) {
    for (const Projection& p : Projections()) {
        Matrix m = Poisoned();
        EXPECT_EQ(p.build(&m), &m) << p.name;
        // Example: PerspectiveRH's near corners are fed at z = -0.5 and its far corners at z =
        // -40.
        const long double side = p.rightHanded ? -1 : 1;
        for (const long double x : {p.l, p.r}) {
            for (const long double y : {p.b, p.t}) {
                // For a perspective, 40 / 0.5 = 80, so the far corner lies on the ray through the
                // near corner. An orthographic volume keeps x and y.
                const long double farScale = p.perspective ? p.zf / p.zn : 1;
                const auto nearCorner = Project(m, x, y, side * p.zn);
                const auto farCorner = Project(m, x * farScale, y * farScale, side * p.zf);
                // The left and bottom edges must reach -1 and the right and top edges +1, at both
                // depths.
                const long double ex = x == p.l ? -1 : 1, ey = y == p.b ? -1 : 1;
                for (const auto& [corner, depth] : {std::pair{nearCorner, 0.0}, {farCorner, 1.0}}) {
                    EXPECT_NEAR(double(corner[0]), double(ex), 2e-6) << p.name;
                    EXPECT_NEAR(double(corner[1]), double(ey), 2e-6) << p.name;
                    EXPECT_NEAR(double(corner[2]), depth, 2e-6) << p.name;
                }
            }
        }
        // w' is the distance in front of the eye for a perspective, 1 otherwise.
        const auto h = Apply({0, 0, side * 7, 1}, m);
        // This is exact equality. The perspective column holds exactly 1 (LH) or -1 (RH), so z =
        // ±7 gives w' = 7 with no rounding, and an orthographic matrix leaves w at 1.
        EXPECT_EQ(double(h[3]), p.perspective ? 7.0 : 1.0) << p.name;
    }
}

// The volumes are picked so that every element is a small integer or power of two, exact in float.
// For example, OrthoRH(2, 4, 1, 3) gives 2 / 2 = 1, 2 / 4 = 0.5, 1 / (1 - 3) = -0.5 and 1 / (1 -
// 3) = -0.5 for the depth offset.
TEST(ProjectionMatrix, ExactValuesForSimpleVolumes) {
    struct Case {
        const char* name;
        std::function<Matrix*(Matrix*)> build;
        Matrix expected;
    };
    const Case cases[] = {
        {"OrthoLH(2, 2, 0, 1)", [](Matrix* m) { return MatrixOrthoLH(m, 2, 2, 0, 1); }, kIdentity},
        {"OrthoRH(2, 4, 1, 3)",
         [](Matrix* m) { return MatrixOrthoRH(m, 2, 4, 1, 3); },
         {{{1, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, -0.5f, 0}, {0, 0, -0.5f, 1}}}},
        {"PerspectiveLH(2, 2, 1, 2)",
         [](Matrix* m) { return MatrixPerspectiveLH(m, 2, 2, 1, 2); },
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 1}, {0, 0, -2, 0}}}},
        {"PerspectiveRH(2, 2, 1, 2)",
         [](Matrix* m) { return MatrixPerspectiveRH(m, 2, 2, 1, 2); },
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -1}, {0, 0, -2, 0}}}},
        {"PerspectiveOffCenterLH(0, 2, 0, 1, 1, 2)",
         [](Matrix* m) { return MatrixPerspectiveOffCenterLH(m, 0, 2, 0, 1, 1, 2); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {-1, -1, 2, 1}, {0, 0, -2, 0}}}},
        {"PerspectiveOffCenterRH(0, 2, 0, 1, 1, 2)",
         [](Matrix* m) { return MatrixPerspectiveOffCenterRH(m, 0, 2, 0, 1, 1, 2); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {1, 1, -2, -1}, {0, 0, -2, 0}}}},
        {"OrthoOffCenterLH(0, 2, 0, 1, 0, 1)",
         [](Matrix* m) { return MatrixOrthoOffCenterLH(m, 0, 2, 0, 1, 0, 1); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {-1, -1, 0, 1}}}},
        {"OrthoOffCenterRH(0, 2, 0, 1, 0, 1)",
         [](Matrix* m) { return MatrixOrthoOffCenterRH(m, 0, 2, 0, 1, 0, 1); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, 0}, {-1, -1, 0, 1}}}},
    };
    for (const Case& c : cases) {
        Matrix m = Poisoned();
        c.build(&m);
        // A zero ulp allowance makes this a check for exact values.
        EXPECT_TRUE(RecordNearUlps(m, c.expected, 0)) << c.name;
    }
}

TEST(ProjectionMatrix, FieldOfViewForm) {
    Matrix m = Poisoned();
    MatrixPerspectiveFovLH(&m, kPi / 4, 4.0f / 3.0f, 0.1f, 100.0f);
    // cot(pi / 8) is about 2.414. The x scale divides it by the aspect 4/3, which gives cot * 3 /
    // 4.
    const long double cot = 1 / std::tan(std::numbers::pi_v<long double> / 8);
    // Using 0.1f rather than 0.1L makes the model use the near distance the builder really
    // received, after float rounding.
    const long double depth = 100.0L / (100.0L - 0.1f);
    // Value-initialisation zeroes the entries that are not set below, so they are expected to be
    // 0.
    LMatrix expected{};
    expected[0][0] = cot * 3 / 4;
    expected[1][1] = cot;
    expected[2][2] = depth;
    expected[2][3] = 1;
    expected[3][2] = -0.1f * depth;
    EXPECT_TRUE(MatrixNear(m, expected, 2, 0));

    Matrix rh;
    MatrixPerspectiveFovRH(&rh, kPi / 4, 4.0f / 3.0f, 0.1f, 100.0f);
    // The right-handed form negates the z scale and the perspective column. The depth offset keeps
    // the same sign, since zn * zf / (zn - zf) equals -zn * depth.
    expected[2][2] = -depth;
    expected[2][3] = -1;
    expected[3][2] = -0.1f * depth;
    EXPECT_TRUE(MatrixNear(rh, expected, 2, 0));
}

// A symmetric off-centre volume is the centred one.
TEST(ProjectionMatrix, OffCentreFormsWithASymmetricVolumeAreTheCentredForms) {
    using Centred = Matrix* (*)(Matrix*, float, float, float, float);
    using OffCentre = Matrix* (*)(Matrix*, float, float, float, float, float, float);
    struct Pair {
        const char* name;
        Centred centred;
        OffCentre offCentre;
    };
    const Pair pairs[] = {{"PerspectiveLH", &MatrixPerspectiveLH, &MatrixPerspectiveOffCenterLH},
                          {"PerspectiveRH", &MatrixPerspectiveRH, &MatrixPerspectiveOffCenterRH},
                          {"OrthoLH", &MatrixOrthoLH, &MatrixOrthoOffCenterLH},
                          {"OrthoRH", &MatrixOrthoRH, &MatrixOrthoOffCenterRH}};
    for (const Pair& p : pairs) {
        Matrix centred, offCentre;
        // Width 2.6 and height 1.4 give the same volume as l = -1.3, r = 1.3, b = -0.7, t = 0.7 on
        // the next line.
        p.centred(&centred, 2.6f, 1.4f, 0.3f, 70.0f);
        p.offCentre(&offCentre, -1.3f, 1.3f, -0.7f, 0.7f, 0.3f, 70.0f);
        // One ulp is allowed because the two forms reach the same values through different float
        // expressions.
        EXPECT_TRUE(RecordNearUlps(offCentre, centred, 1)) << p.name;
    }
}

TEST(ProjectionMatrix, DegenerateVolumesGiveNonFiniteValues) {
    Matrix m;
    // A zero width and zn == zf divide a nonzero value by zero. This gives infinity in the x scale
    // (2 * 1 / 0) and in the depth scale (1 / (1 - 1)).
    MatrixPerspectiveLH(&m, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(std::isinf(m.m[0][0]));
    EXPECT_TRUE(std::isinf(m.m[2][2]));
    // l == r makes r - l zero, so the x scale 2 / (r - l) is infinite.
    MatrixOrthoOffCenterRH(&m, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(std::isinf(m.m[0][0]));
    // A field of view of 0 makes tan(0) = 0, so its reciprocal, the y scale, is infinite.
    MatrixPerspectiveFovLH(&m, 0.0f, 1.0f, 1.0f, 2.0f);
    EXPECT_TRUE(std::isinf(m.m[1][1]));
}

// The projection builders and MatrixIdentity are plain functions: in a process
// that has not called a dispatched operation they leave the table alone.
TEST(ProjectionMatrix, NeverInitialisesTheTable) {
    // The dispatch state is per process, so this check needs a process where nothing has touched
    // the table yet. No slot may be found holding the portable entry either.
    V3ID_IN_FRESH_PROCESS({
        Matrix m;
        MatrixIdentity(&m);
        for (const Projection& p : Projections()) p.build(&m);
        EXPECT_EQ(runtime::dispatchState.load(), kStateUninitialised);
        for (uint32_t slot = 0; slot < runtime::kSlotCount; ++slot)
            EXPECT_NE(runtime::LoadSlot(runtime::dispatchTable, slot), runtime::PortableSlot(slot))
                << runtime::SlotName(slot);
    });
}

// ---- Look-at ---------------------------------------------------------------------

class LookAt : public WithStandIns {};

// Looking from the origin along +z with y up, the left-handed view is the identity, and the
// right-handed one mirrors x and z.
TEST_F(LookAt, AlongTheZAxis) {
    const Vector3 eye{0, 0, 0}, at{0, 0, 1}, up{0, 1, 0};
    Matrix lh = Poisoned(), rh = Poisoned();
    EXPECT_EQ(MatrixLookAtLH(&lh, &eye, &at, &up), &lh);
    EXPECT_EQ(MatrixLookAtRH(&rh, &eye, &at, &up), &rh);
    EXPECT_TRUE(RecordNearUlps(lh, kIdentity, 0));
    const Matrix mirrored{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}};
    EXPECT_TRUE(RecordNearUlps(rh, mirrored, 0));
}

// The view takes the eye to the origin and the target onto the +z (LH) or -z
// (RH) axis, keeps distances, and puts the up vector in the upper yz half-plane.
TEST_F(LookAt, PlacesTheEyeAtTheOriginLookingAtTheTarget) {
    const Vector3 eye{3, -2, 5}, at{-1, 4, 2}, up{0.2f, 1, -0.1f};
    // at - eye = (-4, 6, -3), so the target must end up sqrt(61), about 7.81, from the origin.
    const long double distance = std::sqrt(4.0L * 4 + 6.0L * 6 + 3.0L * 3);
    for (const bool rightHanded : {false, true}) {
        Matrix m = Poisoned();
        (rightHanded ? MatrixLookAtRH : MatrixLookAtLH)(&m, &eye, &at, &up);
        const auto e = Project(m, eye.x, eye.y, eye.z);
        const auto a = Project(m, at.x, at.y, at.z);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(double(e[i]), 0.0, 1e-5) << rightHanded;
        EXPECT_NEAR(double(a[0]), 0.0, 1e-5) << rightHanded;
        EXPECT_NEAR(double(a[1]), 0.0, 1e-5) << rightHanded;
        EXPECT_NEAR(double(a[2]), double(rightHanded ? -distance : distance), 1e-5) << rightHanded;
        // The 3 x 3 block is orthonormal.
        LMatrix block = Widen(m);
        // Replacing the translation row with (0, 0, 0, 1) leaves only the rotation block. Times
        // its transpose, it must give the identity within 1e-6.
        block[3] = {0, 0, 0, 1};
        LMatrix transposed;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) transposed[i][j] = block[j][i];
        EXPECT_TRUE(MatrixNear(kIdentity, block * transposed, 0, 1e-6L)) << rightHanded;
        // w = 0 keeps the translation out. Up must end with no x part and a positive y.
        const auto u = Apply({up.x, up.y, up.z, 0}, m);
        EXPECT_NEAR(double(u[0]), 0.0, 1e-6) << rightHanded;
        EXPECT_GT(double(u[1]), 0.0) << rightHanded;
    }
}

// Degenerate views: the affected axes come out zero, nothing fails.
TEST_F(LookAt, DegenerateViewsGiveZeroAxes) {
    const Vector3 eye{1, 2, 3}, up{0, 1, 0}, above{1, 7, 3};
    Matrix m = Poisoned();
    MatrixLookAtLH(&m, &eye, &eye, &up);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], 0.0f) << i << ' ' << j;
    EXPECT_EQ(m.m[3][3], 1.0f);

    // Looking straight up: x and y vanish, z is the line of sight.
    MatrixLookAtLH(&m, &eye, &above, &up);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.m[i][0], 0.0f);
        EXPECT_EQ(m.m[i][1], 0.0f);
    }
    EXPECT_EQ(m.m[1][2], 1.0f);
}

// Both directions are normalised through the table.
int normaliseCalls = 0;
Vector3* CountingNormalise(Vector3* out, const Vector3* v) {
    ++normaliseCalls;
    return standin::Vec3Normalize(out, v);
}

TEST_F(LookAt, NormalisesThroughThePublicEntry) {
    Put<runtime::SlotId::Vec3Normalize>(&CountingNormalise);
    const Vector3 eye{3, -2, 5}, at{-1, 4, 2}, up{0, 1, 0};
    Matrix m;
    MatrixLookAtLH(&m, &eye, &at, &up);
    EXPECT_EQ(normaliseCalls, 2);
    MatrixLookAtRH(&m, &eye, &at, &up);
    EXPECT_EQ(normaliseCalls, 4);
}

// ---- Projecting points to the viewport and back ----------------------------------

// A random matrix with entries in [-2, 2) and a determinant of at least 0.5.
Matrix Invertible(std::mt19937& engine) {
    // Draws are repeated until |det| > 0.5, which keeps each matrix far from singular for the
    // unprojection round trip.
    for (;;) {
        Matrix m;
        for (auto& row : m.m)
            for (float& e : row) e = std::uniform_real_distribution<float>(-2, 2)(engine);
        if (std::fabs(LDeterminant(Widen(m))) > 0.5L) return m;
    }
}

// World, view and a projection with a perspective column, and a point in
// [-2, 2).
struct Scene {
    Matrix world, view, projection;
    Vector3 point;
};

Scene NextScene(std::mt19937& engine) {
    Scene s{Invertible(engine), Invertible(engine), Invertible(engine), {}};
    // The perspective column makes w depend on the point, so the division by w is exercised.
    // Points where |w| is small are skipped by the callers.
    s.projection.m[0][3] = 0.1f;
    s.projection.m[1][3] = 0.05f;
    s.projection.m[2][3] = -0.1f;
    s.projection.m[3][3] = 2.0f;
    std::uniform_real_distribution<float> any(-2, 2);
    s.point = {any(engine), any(engine), any(engine)};
    return s;
}

// v through world, view and projection, before the division by w.
std::array<long double, 4> Clip(const Vector3& v, const Matrix& projection, const Matrix& view,
                                const Matrix& world) {
    // Points are row vectors, so world applies first, then view, then projection.
    const LMatrix m = Widen(world) * Widen(view) * Widen(projection);
    std::array<long double, 4> c{};
    for (int j = 0; j < 4; ++j) c[j] = v.x * m[0][j] + v.y * m[1][j] + v.z * m[2][j] + m[3][j];
    return c;
}

// The screen position of v: x and y from the viewport's corner and size, z
// into its depth range.
std::array<long double, 3> Screen(const Vector3& v, const D3DVIEWPORT9& viewport,
                                  const Matrix& projection, const Matrix& view,
                                  const Matrix& world) {
    const auto c = Clip(v, projection, view, world);
    // Example: clip point (0, 0, 0.5, 1) in viewport (0, 0, 640, 480, 0, 1) gives x = 1 * 320 =
    // 320, y = 1 * 240 = 240, z = 0.5. y is flipped, so positive clip y moves up the screen.
    return {(c[0] / c[3] + 1) * viewport.Width * 0.5L + viewport.X,
            (1 - c[1] / c[3]) * viewport.Height * 0.5L + viewport.Y,
            viewport.MinZ + (c[2] / c[3]) * (viewport.MaxZ - viewport.MinZ)};
}

// With a viewport whose X is 2^31: the unsigned fields stay positive.
using Vec3ProjectForms = FormTest<runtime::SlotId::Vec3Project>;
TEST_P(Vec3ProjectForms, MapsThroughTheThreeMatricesToTheViewport) {
    DispatchInitialize(1);
    // A fixed seed makes the 30 trials the same on every run.
    std::mt19937 engine(61);
    // X = 2^31 does not fit in a signed 32-bit int. So x is checked with a relative 2e-6 of 2^31,
    // about 4295, since float spacing at that size is 256.
    const D3DVIEWPORT9 viewport{0x80000000u, 10, 640, 480, 0.25f, 0.75f};
    for (int trial = 0; trial < 30; ++trial) {
        const auto [world, view, projection, v] = NextScene(engine);
        // Near w = 0 the division magnifies every rounding error, so those points are skipped.
        if (std::fabs(Clip(v, projection, view, world)[3]) < 0.5L) continue;
        const auto e = Screen(v, viewport, projection, view, world);
        Vector3 screen;
        EXPECT_EQ(form()(&screen, &v, &viewport, &projection, &view, &world), &screen);
        EXPECT_NEAR(screen.x, double(e[0]), 2e-6 * 2147483648.0) << "trial " << trial;
        EXPECT_NEAR(screen.y, double(e[1]), 1e-2) << "trial " << trial;
        EXPECT_NEAR(screen.z, double(e[2]), 1e-4) << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(Vec3ProjectForms);

// No matrices: the 3DNow! forms map (0, 0, 0.5) to the centre of the viewport
// (0, 0, 640, 480, 0, 1) exactly (the portable form's depth may round).
using Vec3ProjectOn3DNow = Vec3ProjectForms;
TEST_P(Vec3ProjectOn3DNow, MapsTheCentreExactly) {
    const D3DVIEWPORT9 plain{0, 0, 640, 480, 0.0f, 1.0f};
    const Vector3 centre{0, 0, 0.5f};
    Vector3 out;
    form()(&out, &centre, &plain, nullptr, nullptr, nullptr);
    // These are Screen's formula for (0, 0, 0.5) with no transform: (0 + 1) * 320, (1 - 0) * 240
    // and 0 + 0.5 * 1, all exact in float.
    EXPECT_EQ(out.x, 320.0f);
    EXPECT_EQ(out.y, 240.0f);
    EXPECT_EQ(out.z, 0.5f);
}
// This test is instantiated only for the "3dnow" family.
V3ID_FOR_FAMILIES(Vec3ProjectOn3DNow, "3dnow");

using Vec3UnprojectForms = FormTest<runtime::SlotId::Vec3Unproject>;
TEST_P(Vec3UnprojectForms, UndoesTheProjection) {
    DispatchInitialize(1);
    std::mt19937 engine(61);
    const D3DVIEWPORT9 small{16, 10, 640, 480, 0.25f, 0.75f};
    for (int trial = 0; trial < 30; ++trial) {
        const auto [world, view, projection, v] = NextScene(engine);
        if (std::fabs(Clip(v, projection, view, world)[3]) < 0.5L) continue;
        Vector3 screen, back;
        // Every unproject form gets its screen points from the same portable projection, so only
        // the unprojection differs between forms.
        portable::Vec3Project(&screen, &v, &small, &projection, &view, &world);
        EXPECT_EQ(form()(&back, &screen, &small, &projection, &view, &world), &back);
        EXPECT_NEAR(back.x, v.x, 2e-3) << "trial " << trial;
        EXPECT_NEAR(back.y, v.y, 2e-3) << "trial " << trial;
        EXPECT_NEAR(back.z, v.z, 2e-3) << "trial " << trial;
    }
    // A singular combined matrix: the unprojection has no answer, all NaN.
    const D3DVIEWPORT9 plain{0, 0, 640, 480, 0.0f, 1.0f};
    const Vector3 centre{0, 0, 0.5f};
    // A value-initialised matrix is all zeros. With view and world null, the combined matrix has
    // no inverse, and each coordinate must be NaN.
    const Matrix singular{};
    Vector3 out;
    form()(&out, &centre, &plain, &singular, nullptr, nullptr);
    EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z));
}
V3ID_FOR_EVERY_FORM(Vec3UnprojectForms);

// The extended 3DNow! form gives the bits of the base 3DNow! one.
using Vec3UnprojectOn3DNowExt = Vec3UnprojectForms;
TEST_P(Vec3UnprojectOn3DNowExt, GivesTheBaseBits) {
    // The base form is looked up by family name. ASSERT stops the test if that family has no form.
    const auto base = formOf("3dnow");
    ASSERT_NE(base, nullptr);
    DispatchInitialize(1);
    std::mt19937 engine(61);
    const D3DVIEWPORT9 small{16, 10, 640, 480, 0.25f, 0.75f};
    for (int trial = 0; trial < 30; ++trial) {
        const auto [world, view, projection, v] = NextScene(engine);
        // Screen points are drawn directly, with no check on w, because only bitwise agreement
        // between the two forms is tested, not closeness to a model.
        std::uniform_real_distribution<float> any(0, 400);
        const Vector3 screen{any(engine), any(engine), any(engine) / 400};
        Vector3 a, b;
        base(&a, &screen, &small, &projection, &view, &world);
        form()(&b, &screen, &small, &projection, &view, &world);
        EXPECT_TRUE(SameBits(a, b)) << "trial " << trial;
    }
}
// This test is instantiated only for the "3dnow_ext" family.
V3ID_FOR_FAMILIES(Vec3UnprojectOn3DNowExt, "3dnow_ext");

}  // namespace
}  // namespace v3id::test
