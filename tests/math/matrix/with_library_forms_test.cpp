// The compositions over the forms the table really holds (the library's own
// vector, plane and quaternion operations, no stand-ins), as a caller sees
// them.
#include <gtest/gtest.h>

#include <cmath>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/matrix/matrix_test_support.h"
#include "tests/support/fresh_process.h"
#include "tests/support/ulp.h"

namespace v3id::test {
namespace {

constexpr Matrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

void LookAlongZ() {
    const Vector3 eye{0, 0, 0}, at{0, 0, 1}, up{0, 1, 0};
    Matrix m;
    MatrixLookAtLH(&m, &eye, &at, &up);
    EXPECT_NE(runtime::dispatchState.load(), kStateUninitialised);
    EXPECT_TRUE(RecordNearUlps(m, kIdentity, 1, 1e-6f));
}

// Unlike the projections, the look-at builders use a dispatched operation, so
// their first call fills the table.
TEST(MatrixWithLibraryForms, LookAtInitialisesTheTableAndLooksAlongZ) {
    V3ID_IN_FRESH_PROCESS(LookAlongZ());
}

TEST(MatrixWithLibraryForms, ElementaryCompositionsAgreeWithTheAxisRotations) {
    Matrix a, b;
    MatrixRotationYawPitchRoll(&a, 0.9f, 0, 0);
    MatrixRotationY(&b, 0.9f);
    EXPECT_TRUE(RecordNearUlps(a, b, 4, 1e-6f));

    MatrixRotationYawPitchRoll(&a, 0.5f, 0.25f, -1.0f);
    const LMatrix expected =
        LRotation(0, 0, 1, -1.0f) * LRotation(1, 0, 0, 0.25f) * LRotation(0, 1, 0, 0.5f);
    EXPECT_TRUE(MatrixNear(a, expected, 4, 1e-6L));

    const Vector3 axis{0, 0, 5};
    MatrixRotationAxis(&a, &axis, 1.1f);
    MatrixRotationZ(&b, 1.1f);
    EXPECT_TRUE(RecordNearUlps(a, b, 4, 1e-6f));
}

TEST(MatrixWithLibraryForms, ShadowAndReflectNormaliseThePlane) {
    const Vector4 overhead{0, 1, 0, 0};
    const Plane unit{0, 1, 0, 0}, scaled{0, 2, 0, 0};
    Matrix a, b;
    MatrixShadow(&a, &overhead, &unit);
    MatrixShadow(&b, &overhead, &scaled);
    EXPECT_TRUE(RecordNearUlps(a, b, 1, 1e-6f));
    const auto p = Project(a, 3, 5, 7);
    EXPECT_NEAR(double(p[1]), 0.0, 1e-6);

    const Plane yIsOne{0, 2, 0, -2};
    MatrixReflect(&a, &yIsOne);
    const auto r = Project(a, 0, 3, 0);
    EXPECT_NEAR(double(r[1]), -1.0, 1e-5);
}

}  // namespace
}  // namespace v3id::test
