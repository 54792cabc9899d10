// The 3DNow! quaternion forms hand the floating-point state back with FEMMS.
// Their results are checked once per family with every other family's, in
// tests/math/quaternion.
#include <gtest/gtest.h>

#include "tests/math/cpu/amd3dnow/amd3dnow_reference.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using namespace test3dnow;

// Calls every 3DNow! quaternion form, including the extended quaternion-from-matrix form, once and
// asserts that each returns with the MMX state released. Unit quaternions, an identity matrix and
// an axis of length 5 are the inputs. Two extra cases run QuaternionToAxisAngle with null outputs
// and QuaternionLn on a quaternion of squared length 3.125, so those paths must also release the
// state. V3ID_CALL wraps each call in a capture-free lambda with one shared signature, so the
// table holds plain function pointers. The stringised name labels a failure, and the (void) casts
// silence parameters a call ignores.
TEST(Amd3DNowQuaternionForms, EveryFormReleasesTheMmxState) {
    const Quaternion a{0.5f, -0.5f, 0.5f, 0.5f}, b{0.1f, 0.7f, -0.1f, 0.7f};
    const Quaternion c{0, 0.6f, 0, 0.8f}, d{0.8f, 0, 0, 0.6f};
    const Matrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Vector3 axis{0, 0, 5};
    Quaternion out, out2, out3;
    Vector3 axisOut;
    float angle;
    const struct {
        const char* name;
        void (*call)(const Quaternion&, const Quaternion&, const Quaternion&, const Quaternion&,
                     const Matrix&, const Vector3&, Quaternion*, Quaternion*, Quaternion*, Vector3*,
                     float*);
    } calls[] = {
#define V3ID_CALL(Name, ...)                                                                    \
    {                                                                                           \
#Name, [](const Quaternion& a, const Quaternion& b, const Quaternion& c, const Quaternion& d, \
               const Matrix& m, const Vector3& v, Quaternion* o, Quaternion* o2, Quaternion* o3, \
               Vector3* axisOut, float* angle) {                                                \
         (void)a, (void)b, (void)c, (void)d, (void)m, (void)v, (void)o, (void)o2, (void)o3,     \
             (void)axisOut, (void)angle;                                                        \
         __VA_ARGS__;                                                                           \
     } \
    }
        V3ID_CALL(QuaternionMultiply, QuaternionMultiply(o, &a, &b)),
        V3ID_CALL(QuaternionNormalize, QuaternionNormalize(o, &a)),
        V3ID_CALL(QuaternionInverse, QuaternionInverse(o, &a)),
        V3ID_CALL(QuaternionToAxisAngle, QuaternionToAxisAngle(&a, axisOut, angle)),
        V3ID_CALL(QuaternionToAxisAngleNull, QuaternionToAxisAngle(&a, nullptr, nullptr)),
        V3ID_CALL(QuaternionRotationMatrix, QuaternionRotationMatrix(o, &m)),
        V3ID_CALL(QuaternionRotationMatrixExt,
                  amd3dnow_ext::emulated::QuaternionRotationMatrix(o, &m)),
        V3ID_CALL(QuaternionRotationYawPitchRoll,
                  QuaternionRotationYawPitchRoll(o, 0.9f, -1.4f, 2.2f)),
        V3ID_CALL(QuaternionRotationAxis, QuaternionRotationAxis(o, &v, 1.0f)),
        V3ID_CALL(QuaternionSlerp, QuaternionSlerp(o, &a, &b, 0.3f)),
        V3ID_CALL(QuaternionSquad, QuaternionSquad(o, &a, &b, &c, &d, 0.3f)),
        V3ID_CALL(QuaternionBaryCentric, QuaternionBaryCentric(o, &a, &b, &c, 0.2f, 0.3f)),
        V3ID_CALL(QuaternionSquadSetup, QuaternionSquadSetup(o, o2, o3, &a, &b, &c, &d)),
        V3ID_CALL(QuaternionLn, QuaternionLn(o, &a)),
        V3ID_CALL(QuaternionLnOutOfDomain, const Quaternion q{0.25f, -0.5f, 0.75f, -1.5f};
                  QuaternionLn(o, &q)),
        V3ID_CALL(QuaternionExp, QuaternionExp(o, &a)),
#undef V3ID_CALL
    };
    for (const auto& call : calls) {
        call.call(a, b, c, d, identity, axis, &out, &out2, &out3, &axisOut, &angle);
        EXPECT_TRUE(MmxStateReleased()) << call.name;
    }
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
