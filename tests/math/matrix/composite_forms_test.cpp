/*
 * Checks the composite matrix builders (full and planar transformation, full and planar affine
 * transformation, shadow and reflection) against long-double references built as products of
 * simple matrices. The parametrised fixtures supply form() for each dispatched implementation, and
 * V3ID_FOR_EVERY_FORM instantiates each suite once per form. References read left to right, the
 * leftmost factor acting first on a point, so T(-c) S T(c) scales about c. Each output starts
 * poisoned so an element left unwritten fails, and each call must return its output pointer.
 * Portable-only tests pin exact values, and the last test counts which table slots each portable
 * builder calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/matrix/matrix_test_support.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_matrix.h"
#include "tests/support/ulp.h"

namespace v3id::test {
namespace {

using runtime::SlotId;

// Float pi, so kPi / 2 below is only the nearest float to a quarter turn.
constexpr float kPi = std::numbers::pi_v<float>;
// Float identity, used where a result must match it bit for bit.
constexpr Matrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Fixture for the tests that call the portable builders directly; its SetUp is run again between
// cases in ComposesThroughThePublicEntries.
class CompositeMatrix : public WithStandIns {};

// Which optional parts a case passes, one bit each.
bool Has(unsigned parts, unsigned bit) { return (parts >> bit) & 1u; }

// Writes bit 0 first, so parts 5 with count 6 gives "101000", the order in which the parts appear
// in the builder's arguments.
std::string PartsName(unsigned parts, unsigned count) {
    std::string name;
    for (unsigned bit = 0; bit < count; ++bit) name += Has(parts, bit) ? '1' : '0';
    return name;
}

// ---- Transformation ----------------------------------------------------------------

// Every combination of the six optional parts against the product
// Tsc^-1 Rsr^-1 S Rsr Tsc Trc^-1 R Trc T, an absent part being the identity.
using MatrixTransformationForms = FormWithStandIns<SlotId::MatrixTransformation>;
// Bits 0 to 5 select scaling centre, scaling rotation, scaling, rotation centre, rotation and
// translation, in argument order; a centre or scaling rotation without its scaling or rotation
// must change nothing.
TEST_P(MatrixTransformationForms, ComposesEveryCombinationOfParts) {
    const Vector3 scalingCenter{1.0f, -2.0f, 0.5f};
    // The first three arguments have length one (0.36 + 0.64), so the quaternion is a unit one.
    const Quaternion scalingRotation = AxisAngleQuaternion(0.6L, 0, 0.8L, 0.7L);
    const Vector3 scaling{2.0f, 0.5f, 3.0f};
    const Vector3 rotationCenter{-1.0f, 3.0f, 2.0f};
    const Quaternion rotation = AxisAngleQuaternion(2 / 3.0L, -1 / 3.0L, 2 / 3.0L, -1.1L);
    const Vector3 translation{5.0f, -6.0f, 7.0f};

    // The form's own tolerance for composite operations, widened below by 8 ulps.
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (unsigned parts = 0; parts < 64; ++parts) {
        LMatrix expected = LIdentity();
        if (Has(parts, 2)) {
            const Vector3 c = Has(parts, 0) ? scalingCenter : Vector3{0, 0, 0};
            const LMatrix r = Has(parts, 1) ? LRotationOf(scalingRotation) : LIdentity();
            // Transposing the rotation's matrix gives its inverse, mirroring how the builder
            // undoes the scaling rotation.
            LMatrix rInverse;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) rInverse[i][j] = r[j][i];
            // Move the scaling centre to the origin, turn into the scaling axes, scale, turn back
            // and move back.
            expected = LTranslation(-c.x, -c.y, -c.z) * rInverse *
                       LScaling(scaling.x, scaling.y, scaling.z) * r * LTranslation(c.x, c.y, c.z);
        }
        // The rotation centre is read only when the rotation is present; bit 3 alone leaves
        // expected unchanged.
        if (Has(parts, 4)) {
            const Vector3 c = Has(parts, 3) ? rotationCenter : Vector3{0, 0, 0};
            expected = expected * LTranslation(-c.x, -c.y, -c.z) * LRotationOf(rotation) *
                       LTranslation(c.x, c.y, c.z);
        }
        if (Has(parts, 5))
            expected = expected * LTranslation(translation.x, translation.y, translation.z);

        // Poisoned start: an element the form fails to write cannot pass by chance.
        Matrix out = Poisoned();
        // Absent parts are passed as null pointers, never as identity values.
        EXPECT_EQ(
            form()(&out, Has(parts, 0) ? &scalingCenter : nullptr,
                   Has(parts, 1) ? &scalingRotation : nullptr, Has(parts, 2) ? &scaling : nullptr,
                   Has(parts, 3) ? &rotationCenter : nullptr, Has(parts, 4) ? &rotation : nullptr,
                   Has(parts, 5) ? &translation : nullptr),
            &out);
        // PartsName names the failing combination in the message.
        EXPECT_TRUE(MatrixNear(out, expected, 8 + tolerance.ulps, 1e-6L))
            << "parts " << PartsName(parts, 6);
    }
}

// Scaling by 2 about (1, 0, 0) keeps that point fixed and sends the origin to 1 + 2 * (0 - 1) =
// -1; these values must come out exact.
TEST_F(CompositeMatrix, TransformationScalesAboutItsCentre) {
    const Vector3 scaling{2, 2, 2}, centre{1, 0, 0}, translation{1, 2, 3};
    // Only the last component is 1, and passing it as the scaling rotation must leave the result
    // within 1 ulp of passing no rotation.
    const Quaternion noRotation{0, 0, 0, 1};
    Matrix out;
    portable::MatrixTransformation(&out, &centre, nullptr, &scaling, nullptr, nullptr, nullptr);
    const auto fixed = Project(out, 1, 0, 0);
    const auto origin = Project(out, 0, 0, 0);
    EXPECT_EQ(fixed[0], 1.0L);
    EXPECT_EQ(fixed[1], 0.0L);
    EXPECT_EQ(origin[0], -1.0L);

    Matrix withRotation;
    portable::MatrixTransformation(&withRotation, &centre, &noRotation, &scaling, nullptr, nullptr,
                                   nullptr);
    EXPECT_TRUE(RecordNearUlps(withRotation, out, 1));

    // With only a translation, the builder must match MatrixTranslation bit for bit.
    Matrix translationOnly, expected;
    portable::MatrixTransformation(&translationOnly, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &translation);
    portable::MatrixTranslation(&expected, 1, 2, 3);
    EXPECT_TRUE(SameBits(translationOnly, expected));
}

// The scaling rotation's matrix is used as it comes out of the quaternion,
// and its transpose stands for its inverse: a quaternion of length 0.707
// about Z gives half the scaled rotation by 45 degrees, not the unit one by 90.
TEST_P(MatrixTransformationForms, TakesTheScalingRotationAsGiven) {
    // The quaternion's matrix has xy rows (0.5, 0.5) and (-0.5, 0.5); transposed times diag(2, 1)
    // times it gives rows (0.75, 0.25) and (0.25, 0.75), while a unit 90 degree turn would give
    // diag(1, 2).
    const Quaternion shortQuaternion{0, 0, 0.5f, 0.5f};
    const Vector3 scaling{2, 1, 1};
    const Matrix expected{{{0.75f, 0.25f, 0, 0}, {0.25f, 0.75f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix out = Poisoned();
    form()(&out, nullptr, &shortQuaternion, &scaling, nullptr, nullptr, nullptr);
    EXPECT_TRUE(
        RecordNearUlps(out, expected, tolerance(OperationKind::MatrixComposite).ulps, 1e-7f));
}
// Runs both suites above once for every form of the slot.
V3ID_FOR_EVERY_FORM(MatrixTransformationForms);

// The same over the xy plane, with the angles 0 standing for "absent".
using MatrixTransformation2DForms = FormWithStandIns<SlotId::MatrixTransformation2D>;
// Same bit layout as the 3D case, with the scaling rotation and rotation as angles about z instead
// of quaternion pointers.
TEST_P(MatrixTransformation2DForms, ComposesEveryCombinationOfParts) {
    const Vector2 scalingCenter{1.0f, -2.0f};
    const float scalingRotation = 0.7f;
    const Vector2 scaling{2.0f, 0.5f};
    const Vector2 rotationCenter{-1.0f, 3.0f};
    const float rotation = -1.1f;
    const Vector2 translation{5.0f, -6.0f};

    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (unsigned parts = 0; parts < 64; ++parts) {
        LMatrix expected = LIdentity();
        if (Has(parts, 2)) {
            const Vector2 c = Has(parts, 0) ? scalingCenter : Vector2{0, 0};
            // A zero angle stands for "absent"; its inverse is the rotation by -angle.
            const long double angle = Has(parts, 1) ? scalingRotation : 0.0f;
            expected = LTranslation(-c.x, -c.y, 0) * LRotation(0, 0, 1, -angle) *
                       LScaling(scaling.x, scaling.y, 1) * LRotation(0, 0, 1, angle) *
                       LTranslation(c.x, c.y, 0);
        }
        if (Has(parts, 4)) {
            const Vector2 c = Has(parts, 3) ? rotationCenter : Vector2{0, 0};
            expected = expected * LTranslation(-c.x, -c.y, 0) * LRotation(0, 0, 1, rotation) *
                       LTranslation(c.x, c.y, 0);
        }
        if (Has(parts, 5)) expected = expected * LTranslation(translation.x, translation.y, 0);

        Matrix out = Poisoned();
        // Absent angles are passed as 0.0f, the other absent parts as null.
        EXPECT_EQ(form()(&out, Has(parts, 0) ? &scalingCenter : nullptr,
                         Has(parts, 1) ? scalingRotation : 0.0f, Has(parts, 2) ? &scaling : nullptr,
                         Has(parts, 3) ? &rotationCenter : nullptr, Has(parts, 4) ? rotation : 0.0f,
                         Has(parts, 5) ? &translation : nullptr),
                  &out);
        EXPECT_TRUE(MatrixNear(out, expected, 8 + tolerance.ulps, 1e-6L))
            << "parts " << PartsName(parts, 6);
        // Nothing planar ever touches z.
        EXPECT_EQ(out.m[3][2], 0.0f) << "parts " << PartsName(parts, 6);
        EXPECT_EQ(out.m[2][2], 1.0f) << "parts " << PartsName(parts, 6);
    }
}
V3ID_FOR_EVERY_FORM(MatrixTransformation2DForms);

// Zero is treated as absent by value only: a 1e-6 tilt counts as present yet gives nearly the same
// matrix, and NaN, unequal to zero, goes into the product.
TEST_F(CompositeMatrix, Transformation2DAnglesOfZeroAreAbsentButNaNIsNot) {
    const Vector2 scaling{2, 2}, centre{1, 1};
    Matrix out, tilted;
    // Scaling 2 about (1, 1) keeps (1, 1) fixed exactly.
    portable::MatrixTransformation2D(&out, &centre, 0.0f, &scaling, nullptr, 0.0f, nullptr);
    const auto fixed = Project(out, 1, 1, 0);
    EXPECT_EQ(fixed[0], 1.0L);
    EXPECT_EQ(fixed[1], 1.0L);
    portable::MatrixTransformation2D(&tilted, &centre, 1e-6f, &scaling, nullptr, 0.0f, nullptr);
    EXPECT_TRUE(RecordNearUlps(tilted, out, 2, 1e-6f));

    const float nan = std::nanf("");
    // NaN as the scaling rotation with scaling present must reach m[0][0].
    portable::MatrixTransformation2D(&out, nullptr, nan, &scaling, nullptr, 0.0f, nullptr);
    EXPECT_TRUE(std::isnan(out.m[0][0]));
    // NaN as the main rotation, with no scaling, must also spread into the result.
    portable::MatrixTransformation2D(&out, nullptr, 0.0f, nullptr, nullptr, nan, nullptr);
    EXPECT_TRUE(std::isnan(out.m[0][0]));
}

// ---- Affine transformation ------------------------------------------------------------

using MatrixAffineTransformationForms = FormWithStandIns<SlotId::MatrixAffineTransformation>;
// Bits 0 to 2 select rotation centre, rotation and translation; the uniform scaling s is always
// applied first.
TEST_P(MatrixAffineTransformationForms, ComposesEveryCombinationOfParts) {
    const float s = 1.5f;
    const Vector3 rotationCenter{-1.0f, 3.0f, 2.0f};
    // 0.2304 + 0.36 + 0.4096 = 1, so this axis has length one.
    const Quaternion rotation = AxisAngleQuaternion(0.48L, 0.6L, 0.64L, 2.1L);
    const Vector3 translation{5.0f, -6.0f, 7.0f};
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (unsigned parts = 0; parts < 8; ++parts) {
        LMatrix expected = LScaling(s, s, s);
        if (Has(parts, 1)) {
            // As with the full transformation, a centre without a rotation changes nothing.
            const Vector3 c = Has(parts, 0) ? rotationCenter : Vector3{0, 0, 0};
            expected = expected * LTranslation(-c.x, -c.y, -c.z) * LRotationOf(rotation) *
                       LTranslation(c.x, c.y, c.z);
        }
        if (Has(parts, 2))
            expected = expected * LTranslation(translation.x, translation.y, translation.z);
        Matrix out = Poisoned();
        EXPECT_EQ(
            form()(&out, s, Has(parts, 0) ? &rotationCenter : nullptr,
                   Has(parts, 1) ? &rotation : nullptr, Has(parts, 2) ? &translation : nullptr),
            &out);
        EXPECT_TRUE(MatrixNear(out, expected, 8 + tolerance.ulps, 1e-6L))
            << "parts " << PartsName(parts, 3);
    }
}

// A quaternion that is not normalised is used as given: scaling, then the
// quaternion's matrix about the centre, then the translation.
TEST_P(MatrixAffineTransformationForms, RandomPartsWithANonUnitQuaternion) {
    // A fixed seed makes the 30 trials the same on every run.
    std::mt19937 engine(55);
    const auto next = [&] { return std::uniform_real_distribution<float>(-2, 2)(engine); };
    for (int trial = 0; trial < 30; ++trial) {
        const Quaternion q{next(), next(), next(), next()};
        const Vector3 centre{next(), next(), next()}, move{next(), next(), next()};
        const float scale = next();
        // The reference builds the quaternion's matrix from q as drawn, without normalising it, so
        // the form must not normalise either.
        const LMatrix expected = LScaling(scale, scale, scale) *
                                 LTranslation(-centre.x, -centre.y, -centre.z) *
                                 LQuaternionMatrix(q) * LTranslation(centre.x, centre.y, centre.z) *
                                 LTranslation(move.x, move.y, move.z);
        Matrix out;
        form()(&out, scale, &centre, &q, &move);
        // The reference is rounded to float first, then allowed 16 ulps or 1e-4.
        EXPECT_TRUE(RecordNearUlps(out, Round(expected), 16, 1e-4f)) << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(MatrixAffineTransformationForms);

using MatrixAffineTransformation2DForms = FormWithStandIns<SlotId::MatrixAffineTransformation2D>;
// Bit 1 picks an angle of 0.9 or 0; bits 0 and 2 select the centre and translation.
TEST_P(MatrixAffineTransformation2DForms, ComposesEveryCombinationOfParts) {
    const float s = 1.5f;
    const Vector2 rotationCenter{-1.0f, 3.0f};
    const Vector2 translation{5.0f, -6.0f};
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (unsigned parts = 0; parts < 8; ++parts) {
        const float rotation = Has(parts, 1) ? 0.9f : 0.0f;
        LMatrix expected = LScaling(s, s, 1);
        // The reference tests the angle itself, so a zero angle also drops the rotation centre.
        if (rotation != 0.0f) {
            const Vector2 c = Has(parts, 0) ? rotationCenter : Vector2{0, 0};
            expected = expected * LTranslation(-c.x, -c.y, 0) * LRotation(0, 0, 1, rotation) *
                       LTranslation(c.x, c.y, 0);
        }
        if (Has(parts, 2)) expected = expected * LTranslation(translation.x, translation.y, 0);
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, s, Has(parts, 0) ? &rotationCenter : nullptr, rotation,
                         Has(parts, 2) ? &translation : nullptr),
                  &out);
        EXPECT_TRUE(MatrixNear(out, expected, 8 + tolerance.ulps, 1e-6L))
            << "parts " << PartsName(parts, 3);
    }
}
V3ID_FOR_EVERY_FORM(MatrixAffineTransformation2DForms);

// A quarter turn about (1, 0) keeps (1, 0) and turns the offset (1, 0) of (2, 0) into (0, 1),
// landing on (1, 1): positive angles turn counter-clockwise.
TEST_F(CompositeMatrix, AffineTransformation2DQuarterTurnAboutACentre) {
    const Vector2 centre{1, 0};
    Matrix out;
    portable::MatrixAffineTransformation2D(&out, 1.0f, &centre, kPi / 2, nullptr);
    const auto fixed = Project(out, 1, 0, 0);
    const auto turned = Project(out, 2, 0, 0);
    // kPi / 2 is not exact in float, so these are near rather than equal checks.
    EXPECT_NEAR(double(fixed[0]), 1.0, 1e-7);
    EXPECT_NEAR(double(fixed[1]), 0.0, 1e-7);
    EXPECT_NEAR(double(turned[0]), 1.0, 1e-7);
    EXPECT_NEAR(double(turned[1]), 1.0, 1e-7);
}

// ---- Shadow and reflection ------------------------------------------------------------

// A shadow point lies on the plane and on the line from the light through
// the point (for a directional light, on the line along its direction).
using MatrixShadowForms = FormWithStandIns<SlotId::MatrixShadow>;
// Each light is checked with three points, the first being the origin.
TEST_P(MatrixShadowForms, PointsLieOnThePlaneAndTheLightRay) {
    // Dividing a x + b y + c z + d by 3 gives a point's signed distance to this plane.
    const Plane plane{1, 2, -2, 3};  // normal of length 3
    // The first light has w = 1 and is a point at (4, 10, -3); the second has w = 0 and is a
    // direction.
    const Vector4 lights[] = {{4, 10, -3, 1}, {1, 2, 0.5f, 0}};
    const long double points[][3] = {{0, 0, 0}, {1, -1, 2}, {-3, 2.5L, 0.5L}};
    for (const Vector4& light : lights) {
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, &light, &plane), &out);
        for (const auto& p : points) {
            const auto s = Project(out, p[0], p[1], p[2]);
            // The shadow point must satisfy the plane equation.
            EXPECT_NEAR(double((s[0] + 2 * s[1] - 2 * s[2] + 3) / 3), 0.0, 1e-5)
                << "light w " << light.w;
            // (s - p) must be parallel to the light's direction from p.
            long double d[3];
            // A directional light shines along its own vector; a point light along the line from p
            // to the light.
            if (light.w == 0) {
                d[0] = light.x, d[1] = light.y, d[2] = light.z;
            } else {
                d[0] = light.x - p[0], d[1] = light.y - p[1], d[2] = light.z - p[2];
            }
            const long double e[3] = {s[0] - p[0], s[1] - p[1], s[2] - p[2]};
            // A zero cross product means the offset to the shadow and the light's direction are
            // parallel.
            const long double cross[3] = {d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2],
                                          d[0] * e[1] - d[1] * e[0]};
            for (long double c : cross) EXPECT_NEAR(double(c), 0.0, 1e-4) << "light w " << light.w;
        }
    }
}

// Ground plane, light from straight above: (3, 5, 7) lands on (3, 0, 7),
// whatever the length of the plane's normal.
TEST_P(MatrixShadowForms, FlattensOntoTheGroundAlongTheLight) {
    const Vector4 overhead{0, 1, 0, 0};
    // Normals of length 1 and 2 must give the same shadow, so the form must scale the plane
    // itself.
    for (const Plane ground : {Plane{0, 1, 0, 0}, Plane{0, 2, 0, 0}}) {
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, &overhead, &ground), &out);
        const auto p = Project(out, 3, 5, 7);
        // The portable form must hit (3, 0, 7) exactly.
        if (portable()) {
            EXPECT_EQ(p[0], 3.0L);
            EXPECT_EQ(p[1], 0.0L);
            EXPECT_EQ(p[2], 7.0L);
        }
        // Other forms get bounds scaled to each coordinate's size: 3e-6 for 3, 7e-6 for 7.
        EXPECT_LE(std::fabs(float(p[0]) - 3.0L), 3e-6L);
        EXPECT_LE(std::fabs(float(p[1])), 1e-6L);
        EXPECT_LE(std::fabs(float(p[2]) - 7.0L), 7e-6L);
    }
}

// Random planes and lights: dot(p, l) I - p l^T of the unit plane, each
// element within 1e-6 of its terms (16 ulps or 1e-5 for entries in [-2, 2]).
TEST_P(MatrixShadowForms, RandomPlanesAndLights) {
    // A fixed seed; the same one drives the reflection trials.
    std::mt19937 engine(20261212);
    const auto next = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    };
    for (int trial = 0; trial < 50; ++trial) {
        const Vector4 light{next(-4, 4), next(-4, 4), next(-4, 4), next(-4, 4)};
        // Components drawn from [0.5, 3] keep the normal well away from zero length.
        const Plane plane{next(0.5f, 3), next(0.5f, 3), next(0.5f, 3), next(0.5f, 3)};
        // LShadow returns the reference matrix and, for each element, the size of the terms it
        // adds up, which MatrixWithin uses to scale the 1e-6 bound.
        const auto [expected, terms] = LShadow(light, plane);
        Matrix out;
        ASSERT_EQ(form()(&out, &light, &plane), &out);
        EXPECT_TRUE(MatrixWithin(out, expected, terms, 0, 1e-6L)) << "trial " << trial;
    }
    for (int trial = 0; trial < 30; ++trial) {
        // The second batch draws from [-2, 2] and compares with the rounded reference in ulps
        // instead.
        const Plane plane{next(-2, 2), next(-2, 2), next(-2, 2), next(-2, 2)};
        const Vector4 light{next(-2, 2), next(-2, 2), next(-2, 2), next(-2, 2)};
        Matrix out;
        form()(&out, &light, &plane);
        EXPECT_TRUE(RecordNearUlps(out, Round(LShadow(light, plane).first), 16, 1e-5f))
            << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(MatrixShadowForms);

// The portable and 3DNow! shadows of a plane without a normal are the zero
// matrix. The SSE-class forms skip the normalisation when a² + b² + c² is 0 and build
// the shadow of the plane as given.
using MatrixShadowOnPortableAnd3DNow = MatrixShadowForms;
// The plane has normal (0, 0, 0) and offset 5.
TEST_P(MatrixShadowOnPortableAnd3DNow, ZeroNormalGivesNoShadow) {
    const Plane degenerate{0, 0, 0, 5};
    const Vector4 light{1, 2, 3, 1};
    Matrix out = Poisoned();
    form()(&out, &light, &degenerate);
    // Zero ulps: every element must equal the zero matrix.
    EXPECT_TRUE(RecordNearUlps(out, Matrix{}, 0));
}
// Instantiated only for the "portable" and "3dnow" families, since the other forms give a
// different result here.
V3ID_FOR_FAMILIES(MatrixShadowOnPortableAnd3DNow, "portable", "3dnow");

// The point (0, 3, 0) lies 2 above the plane y = 1 and must land exactly on (0, -1, 0).
TEST_F(CompositeMatrix, ReflectMirrorsInThePlaneYIsOneExactly) {
    const Plane yIsOne{0, 1, 0, -1};
    Matrix out = Poisoned();
    EXPECT_EQ(portable::MatrixReflect(&out, &yIsOne), &out);
    const auto p = Project(out, 0, 3, 0);
    EXPECT_EQ(p[0], 0.0L);
    EXPECT_EQ(p[1], -1.0L);
    EXPECT_EQ(p[2], 0.0L);
}

using MatrixReflectForms = FormWithStandIns<SlotId::MatrixReflect>;
TEST_P(MatrixReflectForms, MirrorsPointsInThePlane) {
    const Plane yIsOne{0, 1, 0, -1};
    Matrix out = Poisoned();
    EXPECT_EQ(form()(&out, &yIsOne), &out);
    // Other forms reach y = -1 within 1e-6.
    EXPECT_LE(std::fabs(float(Project(out, 0, 3, 0)[1]) + 1.0L), 1e-6L);

    const Plane plane{1, 2, -2, 3};  // unit normal (1, 2, -2) / 3, offset 1
    const long double points[][3] = {{0, 0, 0}, {1, -1, 2}, {-3, 2.5L, 0.5L}};
    Matrix m = Poisoned();
    EXPECT_EQ(form()(&m, &plane), &m);
    for (const auto& q : points) {
        // The unit normal of (1, 2, -2, 3) is (1, 2, -2) / 3, and its offset is 3 / 3 = 1.
        const long double n[3] = {1 / 3.0L, 2 / 3.0L, -2 / 3.0L};
        // Signed distance of q to the plane; the reflection is q minus twice that along the unit
        // normal.
        const long double distance = n[0] * q[0] + n[1] * q[1] + n[2] * q[2] + 1;
        const auto r = Project(m, q[0], q[1], q[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(r[i]), double(q[i] - 2 * distance * n[i]), 1e-5);
    }
    // Reflecting twice gives back every point.
    EXPECT_TRUE(MatrixNear(kIdentity, Widen(m) * Widen(m), 0, 1e-6L));
}

// Random planes: I - 2 n n^T and -2 d n of the unit plane, each element
// within 1e-6 of 1 + its size (16 ulps or 1e-5 for entries in [-2, 2]).
TEST_P(MatrixReflectForms, RandomPlanes) {
    std::mt19937 engine(20261212);
    const auto next = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    };
    for (int trial = 0; trial < 50; ++trial) {
        const Plane plane{next(0.5f, 3), next(0.5f, 3), next(0.5f, 3), next(0.5f, 3)};
        const LMatrix expected = LReflection(plane);
        // Each element may differ from the reference by 1e-6 times 1 plus its own size.
        LMatrix scale;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) scale[i][j] = 1 + std::fabs(expected[i][j]);
        Matrix out;
        ASSERT_EQ(form()(&out, &plane), &out);
        EXPECT_TRUE(MatrixWithin(out, expected, scale, 0, 1e-6L)) << "trial " << trial;
    }
    for (int trial = 0; trial < 30; ++trial) {
        const Plane plane{next(-2, 2), next(-2, 2), next(-2, 2), next(-2, 2)};
        Matrix out;
        form()(&out, &plane);
        // Second batch: mixed-sign planes, compared with the rounded reference within 16 ulps or
        // 1e-5.
        EXPECT_TRUE(RecordNearUlps(out, Round(LReflection(plane)), 16, 1e-5f)) << "trial " << trial;
    }
}

// A zero normal normalises to the zero plane: no reflection, the identity
// (in the SSE-class forms bit for bit, zero signs included).
TEST_P(MatrixReflectForms, ZeroNormalGivesTheIdentity) {
    // Both planes have a zero normal and differ only in offset; neither may reflect anything.
    for (const Plane degenerate : {Plane{0, 0, 0, 5}, Plane{0, 0, 0, 3}}) {
        Matrix out = Poisoned();
        form()(&out, &degenerate);
        EXPECT_TRUE(RecordNearUlps(out, kIdentity, 0));
        // Beyond the 0-ulp check, the sse and sse2 families must match the identity bit for bit.
        if (family() == "sse" || family() == "sse2") {
            EXPECT_TRUE(SameBits(out, kIdentity));
        }
    }
}
// Runs the reflection suites once for every form of the slot.
V3ID_FOR_EVERY_FORM(MatrixReflectForms);

// ---- Composition through the public entries ------------------------------------------

// Each composite builder reaches the operations it is made of through the
// table: counting probes in every slot see exactly these calls.
TEST_F(CompositeMatrix, ComposesThroughThePublicEntries) {
    // The same inputs feed every case; each lambda picks the ones its builder takes.
    const Vector3 v3{1, 2, 3};
    const Vector2 v2{1, 2};
    // A unit quaternion, a turn about y by 0.5.
    const Quaternion q = AxisAngleQuaternion(0, 1, 0, 0.5L);
    const Vector4 light{0, 1, 0, 0};
    const Plane plane{0, 1, 0, 0};
    Matrix out;
    // A slot and the exact number of calls one builder must make to it.
    struct Expected {
        SlotId slot;
        int calls;
    };
    // The lambdas capture nothing, so each converts to this plain function pointer.
    struct Case {
        const char* name;
        void (*call)(Matrix*, const Vector3&, const Vector2&, const Quaternion&, const Vector4&,
                     const Plane&);
        std::vector<Expected> expected;
    };
    // Each case passes every optional part, so every step of the composition is taken.
    const Case cases[] = {
        {"Transformation",
         [](Matrix* o, const Vector3& v, const Vector2&, const Quaternion& r, const Vector4&,
            const Plane&) { portable::MatrixTransformation(o, &v, &r, &v, &v, &r, &v); },
         {{SlotId::MatrixRotationQuaternion, 2},
          {SlotId::MatrixTranspose, 1},
          {SlotId::MatrixMultiply, 4}}},
        {"Transformation2D",
         [](Matrix* o, const Vector3&, const Vector2& v, const Quaternion&, const Vector4&,
            const Plane&) { portable::MatrixTransformation2D(o, &v, 0.5f, &v, &v, 0.25f, &v); },
         {{SlotId::MatrixRotationZ, 2}, {SlotId::MatrixTranspose, 1}, {SlotId::MatrixMultiply, 4}}},
        {"AffineTransformation",
         [](Matrix* o, const Vector3& v, const Vector2&, const Quaternion& r, const Vector4&,
            const Plane&) { portable::MatrixAffineTransformation(o, 2.0f, &v, &r, &v); },
         {{SlotId::MatrixRotationQuaternion, 1}, {SlotId::MatrixMultiply, 1}}},
        {"AffineTransformation2D",
         [](Matrix* o, const Vector3&, const Vector2& v, const Quaternion&, const Vector4&,
            const Plane&) { portable::MatrixAffineTransformation2D(o, 2.0f, &v, 0.5f, &v); },
         {{SlotId::MatrixRotationZ, 1}, {SlotId::MatrixMultiply, 1}}},
        {"Shadow",
         [](Matrix* o, const Vector3&, const Vector2&, const Quaternion&, const Vector4& l,
            const Plane& p) { portable::MatrixShadow(o, &l, &p); },
         {{SlotId::PlaneNormalize, 1}}},
        {"Reflect",
         [](Matrix* o, const Vector3&, const Vector2&, const Quaternion&, const Vector4&,
            const Plane& p) { portable::MatrixReflect(o, &p); },
         {{SlotId::PlaneNormalize, 1}}},
    };
    // Every slot not listed for a case must see zero calls.
    for (const Case& c : cases) {
        // Counting probes go into every slot before each case.
        counting::ProbeEverySlot();
        c.call(&out, v3, v2, q, light, plane);
        std::array<int, runtime::kSlotCount> expected{};
        // Slot ids index the expected counts directly.
        for (const Expected& e : c.expected) expected[static_cast<uint32_t>(e.slot)] = e.calls;
        for (uint32_t slot = 0; slot < runtime::kSlotCount; ++slot)
            EXPECT_EQ(counting::calls[slot], expected[slot])
                << c.name << " -> " << runtime::SlotName(slot);
        // Reinitialise the table and rerun the fixture's SetUp before the next case installs its
        // probes.
        DispatchInitialize(0);
        SetUp();
    }
}

}  // namespace
}  // namespace v3id::test
