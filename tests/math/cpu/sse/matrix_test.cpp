// Matrix forms of the SSE and SSE2 families.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

// Row-major rotation of the unit quaternion (x, y, z, w), computed in double and rounded per
// entry; (1, 0, 0, 0) gives diag(1, -1, -1, 1), the second exact case.
Matrix RotationOf(double x, double y, double z, double w) {
    return {{{float(1 - 2 * (y * y + z * z)), float(2 * (x * y + z * w)),
              float(2 * (x * z - y * w)), 0},
             {float(2 * (x * y - z * w)), float(1 - 2 * (x * x + z * z)),
              float(2 * (y * z + x * w)), 0},
             {float(2 * (x * z + y * w)), float(2 * (y * z - x * w)),
              float(1 - 2 * (x * x + y * y)), 0},
             {0, 0, 0, 1}}};
}

TEST(SseClassMatrix, QuaternionFromMatrixGivesTheRotationBack) {
    struct Case {
        Matrix m;
        Quaternion q;
    };
    // Quaternions with exact float components: the identity, and half turns about x and about z.
    const Case exact[] = {
        {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 0, 1}},
        {{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {1, 0, 0, 0}},
        {{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 1, 0}},
    };
    Random rng;
    for (const auto& form : SseClassForms<SlotId::QuaternionRotationMatrix>()) {
        SCOPED_TRACE(form.family);
        for (const Case& c : exact) {
            Quaternion q;
            ASSERT_EQ(form.function(&q, &c.m), &q);
            EXPECT_TRUE(RecordNearUlps(q, c.q, 0));
        }
        // Exact square roots and divisions: the rotation comes back to
        // single-precision rounding, through both branches.
        for (int trial = 0; trial < 200; ++trial) {
            double v[4];
            double norm = 0;
            for (double& e : v) {
                e = rng.Uniform(-1, 1);
                norm += e * e;
            }
            norm = std::sqrt(norm);
            // Dividing each component by the double norm gives the unit quaternion that RotationOf
            // expects.
            const Matrix m = RotationOf(v[0] / norm, v[1] / norm, v[2] / norm, v[3] / norm);
            Quaternion q;
            form.function(&q, &m);
            // The check goes through matrices because RotationOf is quadratic in q, so q and -q
            // give the same matrix and either sign from the form passes.
            const Matrix back = RotationOf(q.x, q.y, q.z, q.w);
            // With scale 1.0 the bound is 4e-6 absolute for the nine rotation entries, all within
            // [-1, 1].
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_TRUE(Near(back.m[i][j], m.m[i][j], 4e-6, 1.0));
        }
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
