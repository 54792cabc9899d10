// Every 3DNow!-class form (3DNow!, extended 3DNow!, AMD SSE) against the
// portable form of its slot, on the same inputs, within the tolerance of its
// kind of operation:
//
//  kSum        sums of up to four products of values in [-2, 2], in another
//              order and in single precision: 8 ulps, or 4e-6 absolute where
//              terms cancel (terms below 4, a few roundings of 2^-24 * 4).
//  kDivide     the same with a reciprocal or reciprocal square root refined
//              to within an ulp (3DNow!) or RCPPS plus one Newton-Raphson step
//              (AMD SSE, about 2^-22 relative): 16 ulps or 4e-6 absolute.
//              The 3DNow! normalisations rescale near-unit input that the
//              portable form copies, which moves it by at most 2^-23.
//  kInverse    cofactors of well-conditioned matrices (|det| > 0.5) over the
//              determinant: 64 ulps or 1e-4 absolute.
//  kKernel     one pass through the 3DNow! kernels: sine and cosine within
//              3.7e-7, arc cosine 3.4e-7, arc tangent 2.9e-7 of the exact
//              values, where the portable form is within half an ulp: 1e-6.
//  kComposite  three slerps, or logarithms, exponentials and products in the
//              squad set-up, each carrying kernel errors: 4e-6.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/cpu/3dnow/reference.h"
#include "tests/support/forms.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test3dnow::Samples;

struct Tolerance {
    uint32_t ulps;
    float absolute;
};
constexpr Tolerance kSum{8, 4e-6f}, kDivide{16, 4e-6f}, kInverse{64, 1e-4f}, kKernel{0, 1e-6f},
    kComposite{0, 4e-6f};

bool ThreeDNowClass(const std::string& family) {
    return family == "3dnow" || family == "3dnow_ext" || family == "amd_sse";
}

// Calls every form of slot S through `call(function, &result)` and compares
// each 3DNow!-class result with the portable one.
template <SlotId S, typename Result, typename Call>
void Compare(Tolerance tolerance, Call call, const char* what = "") {
    const auto forms = test::FormsOf<S>();
    ASSERT_EQ(forms.front().family, "portable");
    Result expected;
    std::memset(&expected, 0, sizeof expected);
    call(forms.front().function, &expected);
    int compared = 0;
    for (const auto& form : forms) {
        if (!ThreeDNowClass(form.family)) continue;
        Result actual;
        std::memset(&actual, 0, sizeof actual);
        call(form.function, &actual);
        EXPECT_TRUE(test::RecordNearUlps(actual, expected, tolerance.ulps, tolerance.absolute))
            << form.family << " " << runtime::SlotName(static_cast<uint32_t>(S)) << " " << what;
        ++compared;
    }
    EXPECT_GT(compared, 0) << runtime::SlotName(static_cast<uint32_t>(S));
}

Matrix Invertible(Samples& s) {
    for (;;) {
        Matrix m = s.Fill<Matrix>();
        if (std::fabs(test3dnow::Det(test3dnow::D(m))) > 0.5) return m;
    }
}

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

TEST(Amd3DNowAgainstPortable, ProjectionForms) {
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
        const test3dnow::DMatrix combined = test3dnow::Mul(
            test3dnow::Mul(test3dnow::D(world), test3dnow::D(view)), test3dnow::D(projection));
        const double w = v3.x * combined.m[0][3] + v3.y * combined.m[1][3] +
                         v3.z * combined.m[2][3] + combined.m[3][3];
        if (std::fabs(w) < 0.5) continue;
        ++projected;
        Compare<SlotId::Vec3Project, Vector3>({64, 2e-3f}, [&](auto fn, Vector3* o) {
            fn(o, &v3, &viewport, &projection, &view, &world);
        });
        const Vector3 screen{200.0f + 100 * v3.x, 150.0f + 50 * v3.y, 0.5f + 0.1f * v3.z};
        Compare<SlotId::Vec3Unproject, Vector3>({256, 1e-3f}, [&](auto fn, Vector3* o) {
            fn(o, &screen, &viewport, &projection, &view, &world);
        });
    }
    EXPECT_GE(projected, 5);
}

TEST(Amd3DNowAgainstPortable, MatrixForms) {
    DispatchInitialize(1);
    Samples s{107};
    for (int round = 0; round < 20; ++round) {
        const Matrix a = s.Fill<Matrix>(), b = s.Fill<Matrix>(), inv = Invertible(s);
        const float x = s.Next(), y = s.Next(), z = s.Next(), angle = 3 * s.Next();
        const Quaternion q = s.Fill<Quaternion>();
        const Vector3 axis = s.Fill<Vector3>(), centre = s.Fill<Vector3>(),
                      move = s.Fill<Vector3>();
        const Vector4 light = s.Fill<Vector4>();
        const Plane plane = s.Fill<Plane>();
        struct Det {
            float d;
        };
        struct Inverted {
            Matrix m;
            float det;
        };
        Compare<SlotId::MatrixMultiply, Matrix>(kSum, [&](auto fn, Matrix* o) { fn(o, &a, &b); });
        Compare<SlotId::MatrixMultiplyTranspose, Matrix>(
            kSum, [&](auto fn, Matrix* o) { fn(o, &a, &b); });
        Compare<SlotId::MatrixTranspose, Matrix>({0, 0}, [&](auto fn, Matrix* o) { fn(o, &a); });
        Compare<SlotId::MatrixDeterminant, Det>({8, 4e-5f},
                                                [&](auto fn, Det* o) { o->d = fn(&a); });
        Compare<SlotId::MatrixInverse, Inverted>(
            kInverse, [&](auto fn, Inverted* o) { fn(&o->m, &o->det, &inv); });
        Compare<SlotId::MatrixTranslation, Matrix>({0, 0},
                                                   [&](auto fn, Matrix* o) { fn(o, x, y, z); });
        Compare<SlotId::MatrixScaling, Matrix>({0, 0}, [&](auto fn, Matrix* o) { fn(o, x, y, z); });
        Compare<SlotId::MatrixRotationX, Matrix>(kKernel,
                                                 [&](auto fn, Matrix* o) { fn(o, angle); });
        Compare<SlotId::MatrixRotationY, Matrix>(kKernel,
                                                 [&](auto fn, Matrix* o) { fn(o, angle); });
        Compare<SlotId::MatrixRotationZ, Matrix>(kKernel,
                                                 [&](auto fn, Matrix* o) { fn(o, angle); });
        Compare<SlotId::MatrixRotationAxis, Matrix>(
            {0, 2e-6f}, [&](auto fn, Matrix* o) { fn(o, &axis, angle); });
        Compare<SlotId::MatrixRotationQuaternion, Matrix>(kSum,
                                                          [&](auto fn, Matrix* o) { fn(o, &q); });
        Compare<SlotId::MatrixRotationYawPitchRoll, Matrix>(
            {0, 2e-6f}, [&](auto fn, Matrix* o) { fn(o, x, y, z); });
        Compare<SlotId::MatrixAffineTransformation, Matrix>(
            {16, 4e-5f}, [&](auto fn, Matrix* o) { fn(o, x, &centre, &q, &move); });
        Compare<SlotId::MatrixShadow, Matrix>({16, 1e-5f},
                                              [&](auto fn, Matrix* o) { fn(o, &light, &plane); });
        Compare<SlotId::MatrixReflect, Matrix>({16, 1e-5f},
                                               [&](auto fn, Matrix* o) { fn(o, &plane); });
    }
}

TEST(Amd3DNowAgainstPortable, PlaneForms) {
    DispatchInitialize(1);
    Samples s{109};
    for (int round = 0; round < 20; ++round) {
        const Plane p = s.Fill<Plane>();
        const Matrix m = s.Fill<Matrix>();
        const Vector3 a = s.Fill<Vector3>(), b = s.Fill<Vector3>(), c = s.Fill<Vector3>();
        struct Hit {
            Vector3 point;
            float hit;
        };
        Compare<SlotId::PlaneNormalize, Plane>(kDivide, [&](auto fn, Plane* o) { fn(o, &p); });
        Compare<SlotId::PlaneTransform, Plane>(kSum, [&](auto fn, Plane* o) { fn(o, &p, &m); });
        Compare<SlotId::PlaneFromPointNormal, Plane>(kSum,
                                                     [&](auto fn, Plane* o) { fn(o, &a, &b); });
        Compare<SlotId::PlaneFromPoints, Plane>({64, 2e-5f},
                                                [&](auto fn, Plane* o) { fn(o, &a, &b, &c); });
        Compare<SlotId::PlaneIntersectLine, Hit>({64, 1e-4f}, [&](auto fn, Hit* o) {
            o->hit = fn(&o->point, &p, &a, &b) != nullptr ? 1.0f : 0.0f;
        });
    }
}

TEST(Amd3DNowAgainstPortable, QuaternionForms) {
    DispatchInitialize(1);
    Samples s{113};
    for (int round = 0; round < 20; ++round) {
        const Quaternion a = Unit(s), b = Unit(s), c = Unit(s), d = Unit(s),
                         raw = s.Fill<Quaternion>();
        const Vector3 axis = s.Fill<Vector3>();
        const float t = (s.Next() + 2.0f) / 4.0f, f = (s.Next() + 2.0f) / 8.0f,
                    g = (s.Next() + 2.0f) / 8.0f;
        const float yaw = s.Next(), pitch = s.Next(), roll = s.Next();
        Matrix rotation;
        portable::MatrixRotationQuaternion(&rotation, &a);
        struct AxisAngle {
            Vector3 axis;
            float angle;
        };
        struct Setup {
            Quaternion a, b, c;
        };
        const Quaternion small{0.1f * raw.x, 0.1f * raw.y, 0.1f * raw.z, 0};
        Compare<SlotId::QuaternionMultiply, Quaternion>(
            kSum, [&](auto fn, Quaternion* o) { fn(o, &raw, &b); });
        Compare<SlotId::QuaternionNormalize, Quaternion>(
            kDivide, [&](auto fn, Quaternion* o) { fn(o, &raw); });
        Compare<SlotId::QuaternionInverse, Quaternion>(
            kDivide, [&](auto fn, Quaternion* o) { fn(o, &raw); });
        Compare<SlotId::QuaternionToAxisAngle, AxisAngle>(
            {0, 2e-6f}, [&](auto fn, AxisAngle* o) { fn(&a, &o->axis, &o->angle); });
        Compare<SlotId::QuaternionRotationMatrix, Quaternion>(
            {16, 2e-6f}, [&](auto fn, Quaternion* o) { fn(o, &rotation); });
        Compare<SlotId::QuaternionRotationYawPitchRoll, Quaternion>(
            kKernel, [&](auto fn, Quaternion* o) { fn(o, yaw, pitch, roll); });
        Compare<SlotId::QuaternionRotationAxis, Quaternion>(
            kKernel, [&](auto fn, Quaternion* o) { fn(o, &axis, yaw); });
        Compare<SlotId::QuaternionSlerp, Quaternion>(
            {0, 2e-6f}, [&](auto fn, Quaternion* o) { fn(o, &a, &b, t); });
        Compare<SlotId::QuaternionSquad, Quaternion>(
            kComposite, [&](auto fn, Quaternion* o) { fn(o, &a, &b, &c, &d, t); });
        Compare<SlotId::QuaternionBaryCentric, Quaternion>(
            kComposite, [&](auto fn, Quaternion* o) { fn(o, &a, &b, &c, f, g); });
        Compare<SlotId::QuaternionLn, Quaternion>({0, 2e-6f},
                                                  [&](auto fn, Quaternion* o) { fn(o, &a); });
        Compare<SlotId::QuaternionExp, Quaternion>({0, 2e-6f},
                                                   [&](auto fn, Quaternion* o) { fn(o, &small); });
        Compare<SlotId::QuaternionSquadSetup, Setup>(
            kComposite, [&](auto fn, Setup* o) { fn(&o->a, &o->b, &o->c, &a, &b, &c, &d); });
    }
}

// Normal magnitudes below 65504 convert bit for bit; so does every half.
// Below four elements the whole array is the portable conversion; a group
// of four gives the same values at the top of the range: 65520 becomes
// 0x7C00 (exponent code 31) whatever the length of its array.
TEST(Amd3DNowAgainstPortable, SmallHalfArraysAreThePortableConversion) {
    const float in[4] = {65520.0f, 65520.0f, 65520.0f, 65520.0f};
    Half three[3], four[4];
    amd3dnow::Float32To16Array(three, in, 3);
    amd3dnow::Float32To16Array(four, in, 4);
    for (Half h : three) EXPECT_EQ(h, 0x7C00);
    for (Half h : four) EXPECT_EQ(h, 0x7C00);
}

}  // namespace
}  // namespace v3id
