// The 3DNow! and extended 3DNow! matrix forms hand the floating-point state
// back with FEMMS. Their results are checked once per family with every
// other family's, in tests/math/matrix.
#include <gtest/gtest.h>

#include "tests/math/cpu/amd3dnow/amd3dnow_reference.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using namespace test3dnow;

// Calls every 3DNow! and extended 3DNow! matrix and projection form once and asserts that each one
// returns with the MMX state released. Samples seeded with 5 fills the matrices, quaternion,
// vectors, light and plane with the same deterministic values on every run, and the viewport is
// fixed. V3ID_CALL wraps each call in a capture-free lambda with one shared signature, so the
// table holds plain function pointers and the loop passes the same inputs and outputs to every
// form. The stringised name labels a failure, and the (void) casts silence unused parameters.
// Results land in out, point and det but are not checked here.
TEST(Amd3DNowMatrixForms, EveryFormReleasesTheMmxState) {
    Samples s{5};
    const Matrix a = s.Fill<Matrix>(), b = s.Fill<Matrix>();
    const Quaternion q = s.Fill<Quaternion>();
    const Vector3 v = s.Fill<Vector3>(), centre = s.Fill<Vector3>();
    const Vector4 light = s.Fill<Vector4>();
    const Plane plane = s.Fill<Plane>();
    const D3DVIEWPORT9 viewport{16, 10, 640, 480, 0.25f, 0.75f};
    Matrix out;
    Vector3 point;
    float det;
    const struct {
        const char* name;
        void (*call)(const Matrix&, const Matrix&, const Quaternion&, const Vector3&,
                     const Vector3&, const Vector4&, const Plane&, const D3DVIEWPORT9&, Matrix*,
                     Vector3*, float*);
    } calls[] = {
#define V3ID_CALL(Name, ...)                                                                 \
    {                                                                                        \
#Name, [](const Matrix& a, const Matrix& b, const Quaternion& q, const Vector3& v,         \
               const Vector3& c, const Vector4& l, const Plane& p, const D3DVIEWPORT9& vp,      \
               Matrix* o, Vector3* pt, float* d) {                                              \
         (void)a, (void)b, (void)q, (void)v, (void)c, (void)l, (void)p, (void)vp, (void)o,      \
             (void)pt, (void)d;                                                                 \
         __VA_ARGS__;                                                                           \
     } \
    }
        V3ID_CALL(MatrixMultiply, MatrixMultiply(o, &a, &b)),
        V3ID_CALL(MatrixMultiplyTranspose, MatrixMultiplyTranspose(o, &a, &b)),
        V3ID_CALL(MatrixTranspose, MatrixTranspose(o, &a)),
        V3ID_CALL(MatrixDeterminant, *d = MatrixDeterminant(&a)),
        V3ID_CALL(MatrixInverse, MatrixInverse(o, d, &a)),
        V3ID_CALL(MatrixInverseExt, amd3dnow_ext::emulated::MatrixInverse(o, d, &a)),
        V3ID_CALL(MatrixTranslation, MatrixTranslation(o, v.x, v.y, v.z)),
        V3ID_CALL(MatrixScaling, MatrixScaling(o, v.x, v.y, v.z)),
        V3ID_CALL(MatrixRotationX, MatrixRotationX(o, v.x)),
        V3ID_CALL(MatrixRotationY, MatrixRotationY(o, v.y)),
        V3ID_CALL(MatrixRotationZ, MatrixRotationZ(o, v.z)),
        V3ID_CALL(MatrixRotationAxis, MatrixRotationAxis(o, &v, 0.5f)),
        V3ID_CALL(MatrixRotationYawPitchRoll, MatrixRotationYawPitchRoll(o, v.x, v.y, v.z)),
        V3ID_CALL(MatrixRotationQuaternion, MatrixRotationQuaternion(o, &q)),
        V3ID_CALL(MatrixRotationQuaternionExt,
                  amd3dnow_ext::emulated::MatrixRotationQuaternion(o, &q)),
        V3ID_CALL(MatrixShadow, MatrixShadow(o, &l, &p)),
        V3ID_CALL(MatrixReflect, MatrixReflect(o, &p)),
        V3ID_CALL(MatrixAffineTransformation, MatrixAffineTransformation(o, 1.5f, &c, &q, &v)),
        V3ID_CALL(Vec3Project, Vec3Project(pt, &v, &vp, &a, &b, nullptr)),
        V3ID_CALL(Vec3Unproject, Vec3Unproject(pt, &v, &vp, &a, &b, nullptr)),
        V3ID_CALL(Vec3UnprojectExt,
                  amd3dnow_ext::emulated::Vec3Unproject(pt, &v, &vp, &a, &b, nullptr)),
#undef V3ID_CALL
    };
    for (const auto& c : calls) {
        c.call(a, b, q, v, centre, light, plane, viewport, &out, &point, &det);
        EXPECT_TRUE(MmxStateReleased()) << c.name;
    }
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
