// Every 3DNow!-class form (3DNow!, extended 3DNow!, AMD SSE) against the
// portable form of its slot, on the same inputs, within the tolerance of its
// kind of operation (tests/support/tolerance.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/cpu/amd3dnow/amd3dnow_reference.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_matrix.h"
#include "tests/support/tolerance.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test3dnow::Samples;

using test::OperationKind;
using test::operator*;

// Calls one 3DNow!-class family's form of slot S (the test's parameter),
// where it has one, through `call(function, &result)` and compares the
// result with the portable form's within the family's bound for `kind`.
template <SlotId S, typename Result, typename Call>
void CompareFamily(const std::string& family, OperationKind kind, Call call) {
    // Fails the test for a slot that none of the three families covers, while a family lacking
    // only this slot returns below without comparing.
    bool anyClassForm = false;
    for (const char* name : {"3dnow", "3dnow_ext", "amd_sse"})
        anyClassForm = anyClassForm || test::FormTest<S>::formOf(name) != nullptr;
    EXPECT_TRUE(anyClassForm) << runtime::SlotName(static_cast<uint32_t>(S));
    const auto form = test::FormTest<S>::formOf(family);
    if (form == nullptr) return;
    Result expected, actual;
    // Both records start as zero bytes, so fields a form leaves unwritten, such as the point of a
    // Hit when null is returned, compare equal.
    std::memset(&expected, 0, sizeof expected);
    std::memset(&actual, 0, sizeof actual);
    // The portable form runs first, into expected, on the same captured inputs as the family form.
    call(test::FormTest<S>::formOf(test::kPortable), &expected);
    call(form, &actual);
    // The bound depends on both family and operation kind; RecordNearUlps gets its ulps and its
    // relative term.
    const test::FormTolerance tolerance = test::ToleranceOf(family, kind);
    EXPECT_TRUE(test::RecordNearUlps(actual, expected, tolerance.ulps, tolerance.relative))
        << runtime::SlotName(static_cast<uint32_t>(S));
}

// Each 3DNow!-class family, for the projection, matrix, plane and quaternion
// forms.
class Amd3DNowClassAgainstPortable : public ::testing::TestWithParam<std::string> {};

// Draws until the determinant, in long double from the widened matrix, exceeds 0.5 in magnitude,
// keeping the forms away from near-singular matrices whose results would magnify rounding.
Matrix Invertible(Samples& s) {
    for (;;) {
        Matrix m = s.Fill<Matrix>();
        if (std::fabs(test::LDeterminant(test::Widen(m))) > 0.5) return m;
    }
}

// Divides each part by the double-precision length and rounds once to float, so the result is unit
// length to within float rounding.
Quaternion Unit(Samples& s) {
    const Quaternion q = s.Fill<Quaternion>();
    const double l =
        std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    return {float(q.x / l), float(q.y / l), float(q.z / l), float(q.w / l)};
}

// A matrix whose column 4 keeps w in [1.25, 2.25] for inputs in [-2, 2].
Matrix WithSafeW(Matrix m) {
    m.m[0][3] = 0.1f;
    m.m[1][3] = -0.1f;
    m.m[2][3] = 0.05f;
    m.m[3][3] = 1.75f;
    return m;
}

TEST_P(Amd3DNowClassAgainstPortable, ProjectionForms) {
    DispatchInitialize(1);
    Samples s{101};
    int projected = 0;
    for (int round = 0; round < 20; ++round) {
        const Vector3 v3 = s.Fill<Vector3>();
        // Projections: screen coordinates of a 640 x 480 viewport.
        const D3DVIEWPORT9 viewport{16, 8, 640, 480, 0.25f, 0.75f};
        const Matrix world = Invertible(s), view = Invertible(s),
                     projection = WithSafeW(Invertible(s));
        // Points whose w after the three matrices is small magnify the
        // rounding of the products without bound: keep |w| >= 0.5.
        const test::LMatrix combined =
            test::Widen(world) * test::Widen(view) * test::Widen(projection);
        const long double w =
            v3.x * combined[0][3] + v3.y * combined[1][3] + v3.z * combined[2][3] + combined[3][3];
        // Skipped rounds neither project nor unproject.
        if (std::fabs(w) < 0.5) continue;
        ++projected;
        CompareFamily<SlotId::Vec3Project, Vector3>(
            GetParam(), OperationKind::Projection,
            [&](auto fn, Vector3* o) { fn(o, &v3, &viewport, &projection, &view, &world); });
        // Screen points with x in [0, 400], y in [50, 250] and z in [0.3, 0.7] for inputs in [-2,
        // 2].
        const Vector3 screen{200.0f + 100 * v3.x, 150.0f + 50 * v3.y, 0.5f + 0.1f * v3.z};
        CompareFamily<SlotId::Vec3Unproject, Vector3>(
            GetParam(), OperationKind::Projection,
            [&](auto fn, Vector3* o) { fn(o, &screen, &viewport, &projection, &view, &world); });
    }
    // At least 5 of the 20 rounds must pass the w filter, so the filter cannot leave the
    // comparison empty.
    EXPECT_GE(projected, 5);
}

TEST_P(Amd3DNowClassAgainstPortable, MatrixForms) {
    DispatchInitialize(1);
    Samples s{107};
    for (int round = 0; round < 20; ++round) {
        // a and b are unconstrained; only the inverse gets a matrix from Invertible.
        const Matrix a = s.Fill<Matrix>(), b = s.Fill<Matrix>(), inv = Invertible(s);
        // angle is three times a draw, so within [-6, 6] radians for draws in [-2, 2].
        const float x = s.Next(), y = s.Next(), z = s.Next(), angle = 3 * s.Next();
        const Quaternion q = s.Fill<Quaternion>();
        const Vector3 axis = s.Fill<Vector3>(), centre = s.Fill<Vector3>(),
                      move = s.Fill<Vector3>();
        const Vector4 light = s.Fill<Vector4>();
        const Plane plane = s.Fill<Plane>();
        // The determinant form returns a float; wrapping it in a record lets CompareFamily compare
        // it like any other output.
        struct Det {
            float d;
        };
        // The inverse form writes both the matrix and its determinant, and both are compared.
        struct Inverted {
            Matrix m;
            float det;
        };
        CompareFamily<SlotId::MatrixMultiply, Matrix>(GetParam(), OperationKind::SampledSum,
                                                      [&](auto fn, Matrix* o) { fn(o, &a, &b); });
        CompareFamily<SlotId::MatrixMultiplyTranspose, Matrix>(
            GetParam(), OperationKind::SampledSum, [&](auto fn, Matrix* o) { fn(o, &a, &b); });
        // Transpose, translation and scaling only place input values into the matrix, so they are
        // compared as OperationKind::Exact.
        CompareFamily<SlotId::MatrixTranspose, Matrix>(GetParam(), OperationKind::Exact,
                                                       [&](auto fn, Matrix* o) { fn(o, &a); });
        CompareFamily<SlotId::MatrixDeterminant, Det>(GetParam(), OperationKind::SampledProducts,
                                                      [&](auto fn, Det* o) { o->d = fn(&a); });
        CompareFamily<SlotId::MatrixInverse, Inverted>(
            GetParam(), OperationKind::SampledInverse,
            [&](auto fn, Inverted* o) { fn(&o->m, &o->det, &inv); });
        CompareFamily<SlotId::MatrixTranslation, Matrix>(
            GetParam(), OperationKind::Exact, [&](auto fn, Matrix* o) { fn(o, x, y, z); });
        CompareFamily<SlotId::MatrixScaling, Matrix>(GetParam(), OperationKind::Exact,
                                                     [&](auto fn, Matrix* o) { fn(o, x, y, z); });
        CompareFamily<SlotId::MatrixRotationX, Matrix>(GetParam(), OperationKind::SampledKernel,
                                                       [&](auto fn, Matrix* o) { fn(o, angle); });
        CompareFamily<SlotId::MatrixRotationY, Matrix>(GetParam(), OperationKind::SampledKernel,
                                                       [&](auto fn, Matrix* o) { fn(o, angle); });
        CompareFamily<SlotId::MatrixRotationZ, Matrix>(GetParam(), OperationKind::SampledKernel,
                                                       [&](auto fn, Matrix* o) { fn(o, angle); });
        CompareFamily<SlotId::MatrixRotationAxis, Matrix>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, Matrix* o) { fn(o, &axis, angle); });
        CompareFamily<SlotId::MatrixRotationQuaternion, Matrix>(
            GetParam(), OperationKind::SampledSum, [&](auto fn, Matrix* o) { fn(o, &q); });
        CompareFamily<SlotId::MatrixRotationYawPitchRoll, Matrix>(
            GetParam(), OperationKind::SampledKernel, [&](auto fn, Matrix* o) { fn(o, x, y, z); });
        CompareFamily<SlotId::MatrixAffineTransformation, Matrix>(
            GetParam(), OperationKind::SampledProducts,
            [&](auto fn, Matrix* o) { fn(o, x, &centre, &q, &move); });
        CompareFamily<SlotId::MatrixShadow, Matrix>(
            GetParam(), OperationKind::SampledProducts,
            [&](auto fn, Matrix* o) { fn(o, &light, &plane); });
        CompareFamily<SlotId::MatrixReflect, Matrix>(GetParam(), OperationKind::SampledProducts,
                                                     [&](auto fn, Matrix* o) { fn(o, &plane); });
    }
}

TEST_P(Amd3DNowClassAgainstPortable, PlaneForms) {
    DispatchInitialize(1);
    Samples s{109};
    for (int round = 0; round < 20; ++round) {
        const Plane p = s.Fill<Plane>();
        const Matrix m = s.Fill<Matrix>();
        const Vector3 a = s.Fill<Vector3>(), b = s.Fill<Vector3>(), c = s.Fill<Vector3>();
        // Hit records the point and whether a non-null pointer came back as 1 or 0, so a miss on
        // one side and a hit on the other differ.
        struct Hit {
            Vector3 point;
            float hit;
        };
        CompareFamily<SlotId::PlaneNormalize, Plane>(GetParam(), OperationKind::SampledDivide,
                                                     [&](auto fn, Plane* o) { fn(o, &p); });
        CompareFamily<SlotId::PlaneTransform, Plane>(GetParam(), OperationKind::SampledSum,
                                                     [&](auto fn, Plane* o) { fn(o, &p, &m); });
        CompareFamily<SlotId::PlaneFromPointNormal, Plane>(
            GetParam(), OperationKind::SampledSum, [&](auto fn, Plane* o) { fn(o, &a, &b); });
        CompareFamily<SlotId::PlaneFromPoints, Plane>(
            GetParam(), OperationKind::SampledProducts,
            [&](auto fn, Plane* o) { fn(o, &a, &b, &c); });
        CompareFamily<SlotId::PlaneIntersectLine, Hit>(
            GetParam(), OperationKind::SampledInverse,
            [&](auto fn, Hit* o) { o->hit = fn(&o->point, &p, &a, &b) != nullptr ? 1.0f : 0.0f; });
    }
}

TEST_P(Amd3DNowClassAgainstPortable, QuaternionForms) {
    DispatchInitialize(1);
    Samples s{113};
    for (int round = 0; round < 20; ++round) {
        // Unit quaternions for the interpolating, logarithm and axis-angle forms; raw,
        // unnormalised, feeds multiply, normalise and inverse.
        const Quaternion a = Unit(s), b = Unit(s), c = Unit(s), d = Unit(s),
                         raw = s.Fill<Quaternion>();
        const Vector3 axis = s.Fill<Vector3>();
        // t lies in [0, 1]; f and g each lie in [0, 0.5], so f + g never exceeds 1.
        const float t = (s.Next() + 2.0f) / 4.0f, f = (s.Next() + 2.0f) / 8.0f,
                    g = (s.Next() + 2.0f) / 8.0f;
        const float yaw = s.Next(), pitch = s.Next(), roll = s.Next();
        Matrix rotation;
        // The rotation comes from the portable form applied to a, so QuaternionRotationMatrix gets
        // the same rotation matrix on both sides.
        portable::MatrixRotationQuaternion(&rotation, &a);
        struct AxisAngle {
            Vector3 axis;
            float angle;
        };
        struct Setup {
            Quaternion a, b, c;
        };
        // A pure-vector quaternion, w = 0, with parts at most 0.2 in magnitude, used for
        // QuaternionExp.
        const Quaternion small{0.1f * raw.x, 0.1f * raw.y, 0.1f * raw.z, 0};
        CompareFamily<SlotId::QuaternionMultiply, Quaternion>(
            GetParam(), OperationKind::SampledSum,
            [&](auto fn, Quaternion* o) { fn(o, &raw, &b); });
        CompareFamily<SlotId::QuaternionNormalize, Quaternion>(
            GetParam(), OperationKind::SampledDivide, [&](auto fn, Quaternion* o) { fn(o, &raw); });
        CompareFamily<SlotId::QuaternionInverse, Quaternion>(
            GetParam(), OperationKind::SampledDivide, [&](auto fn, Quaternion* o) { fn(o, &raw); });
        // QuaternionToAxisAngle writes through two output pointers, gathered into one AxisAngle
        // record.
        CompareFamily<SlotId::QuaternionToAxisAngle, AxisAngle>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, AxisAngle* o) { fn(&a, &o->axis, &o->angle); });
        CompareFamily<SlotId::QuaternionRotationMatrix, Quaternion>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, Quaternion* o) { fn(o, &rotation); });
        CompareFamily<SlotId::QuaternionRotationYawPitchRoll, Quaternion>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, Quaternion* o) { fn(o, yaw, pitch, roll); });
        CompareFamily<SlotId::QuaternionRotationAxis, Quaternion>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, Quaternion* o) { fn(o, &axis, yaw); });
        CompareFamily<SlotId::QuaternionSlerp, Quaternion>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, Quaternion* o) { fn(o, &a, &b, t); });
        CompareFamily<SlotId::QuaternionSquad, Quaternion>(
            GetParam(), OperationKind::SampledComposite,
            [&](auto fn, Quaternion* o) { fn(o, &a, &b, &c, &d, t); });
        CompareFamily<SlotId::QuaternionBaryCentric, Quaternion>(
            GetParam(), OperationKind::SampledComposite,
            [&](auto fn, Quaternion* o) { fn(o, &a, &b, &c, f, g); });
        CompareFamily<SlotId::QuaternionLn, Quaternion>(GetParam(), OperationKind::SampledKernel,
                                                        [&](auto fn, Quaternion* o) { fn(o, &a); });
        CompareFamily<SlotId::QuaternionExp, Quaternion>(
            GetParam(), OperationKind::SampledKernel,
            [&](auto fn, Quaternion* o) { fn(o, &small); });
        // SquadSetup writes three quaternions, compared together as one Setup record.
        CompareFamily<SlotId::QuaternionSquadSetup, Setup>(
            GetParam(), OperationKind::SampledComposite,
            [&](auto fn, Setup* o) { fn(&o->a, &o->b, &o->c, &a, &b, &c, &d); });
    }
}

// Runs each parameterised test once per family; the name generator returns the family string, so
// test names end in 3dnow, 3dnow_ext or amd_sse.
INSTANTIATE_TEST_SUITE_P(Family, Amd3DNowClassAgainstPortable,
                         ::testing::Values("3dnow", "3dnow_ext", "amd_sse"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// Normal magnitudes below 65504 convert bit for bit; so does every half.
TEST(Amd3DNowAgainstPortable, SmallHalfArraysAreThePortableConversion) {
    // 65520 ties up into exponent code 31, giving 0x7C00; a count of 3 is below one group of four
    // and 4 fills exactly one, so both lengths are checked.
    const float in[4] = {65520.0f, 65520.0f, 65520.0f, 65520.0f};
    Half three[3], four[4];
    cpu::amd3dnow::emulated::Float32To16Array(three, in, 3);
    cpu::amd3dnow::emulated::Float32To16Array(four, in, 4);
    for (Half h : three) EXPECT_EQ(h, 0x7C00);
    for (Half h : four) EXPECT_EQ(h, 0x7C00);
}

}  // namespace
}  // namespace v3id
