// Matrix forms of the SSE and SSE2 families.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

TEST(SseClassMatrix, ProductsMatchTheReferenceAndAllowAliasing) {
    Random rng;
    for (const auto& form : SseClassForms<SlotId::MatrixMultiply>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 50; ++trial) {
            const Matrix a = rng.AnyMatrix(), b = rng.AnyMatrix();
            Matrix out;
            ASSERT_EQ(form.function(&out, &a, &b), &out);
            for (int i = 0; i < 4; ++i) {
                const Ref r = RefProduct(a, b, i);
                for (int j = 0; j < 4; ++j)
                    EXPECT_TRUE(Near(out.m[i][j], r.value[j], kArithmetic, r.scale[j]));
            }
            Matrix first = a, second = b, both = a;
            form.function(&first, &first, &b);
            form.function(&second, &a, &second);
            Matrix square;
            form.function(&square, &a, &a);
            form.function(&both, &both, &both);
            EXPECT_TRUE(SameBits(&first, &out, sizeof out));
            EXPECT_TRUE(SameBits(&second, &out, sizeof out));
            EXPECT_TRUE(SameBits(&both, &square, sizeof out));
        }
    }
    for (const auto& form : SseClassForms<SlotId::MatrixMultiplyTranspose>()) {
        SCOPED_TRACE(form.family);
        const Matrix a = rng.AnyMatrix(), b = rng.AnyMatrix();
        Matrix out, aliased = b;
        form.function(&out, &a, &b);
        form.function(&aliased, &a, &aliased);
        for (int i = 0; i < 4; ++i) {
            const Ref r = RefProduct(a, b, i);
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(Near(out.m[j][i], r.value[j], kArithmetic, r.scale[j]));
        }
        EXPECT_TRUE(SameBits(&aliased, &out, sizeof out));
    }
}

TEST(SseClassMatrix, DeterminantMatchesTheReference) {
    Random rng;
    const Matrix scaling = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}};
    for (const auto& form : SseClassForms<SlotId::MatrixDeterminant>()) {
        SCOPED_TRACE(form.family);
        EXPECT_EQ(form.function(&scaling), 24.0f);
        for (int trial = 0; trial < 100; ++trial) {
            const Matrix m = rng.AnyMatrix();
            // The cofactor expansion's rounding is bounded by the product of
            // the rows' magnitudes.
            double scale = 1;
            for (const auto& row : m.m)
                scale *=
                    std::fabs(row[0]) + std::fabs(row[1]) + std::fabs(row[2]) + std::fabs(row[3]);
            EXPECT_TRUE(Near(form.function(&m), double(RefDeterminant(m)), kArithmetic, scale));
        }
    }
}

// Inverse by Gauss-Jordan elimination in long double.
Matrix RefInverse(const Matrix& m) {
    long double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m.m[i][j];
            a[i][4 + j] = i == j;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        const long double pivot = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= pivot;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const long double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    Matrix inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv.m[i][j] = float(a[i][4 + j]);
    return inv;
}

TEST(SseClassMatrix, InverseOfWellConditionedMatrices) {
    Random rng;
    for (const auto& form : SseClassForms<SlotId::MatrixInverse>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 100; ++trial) {
            // Diagonally dominant: condition numbers stay small, so the
            // inverse is as accurate as the refined reciprocal of det allows.
            Matrix m = rng.AnyMatrix(-1.0f, 1.0f);
            for (int i = 0; i < 4; ++i) m.m[i][i] += i % 2 ? 6.0f : -6.0f;
            const Matrix expected = RefInverse(m);
            Matrix out;
            float det = 0;
            ASSERT_EQ(form.function(&out, &det, &m), &out);
            EXPECT_TRUE(Near(det, double(RefDeterminant(m)), kRefined));
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    EXPECT_TRUE(Near(out.m[i][j], expected.m[i][j], 1e-5, 1.0 / 6.0));
            Matrix inPlace = m;
            form.function(&inPlace, nullptr, &inPlace);
            EXPECT_TRUE(SameBits(&inPlace, &out, sizeof out));
        }
    }
}

struct SingularCase {
    const char* what;
    Matrix m;
    bool detIsNan;
};

// No usable inverse: null, the output untouched, and the determinant still
// stored through a non-null pointer. A determinant whose reciprocal does
// not fit in a float counts as none, as in the portable form.
TEST(SseClassMatrix, InverseReturnsNullWithoutTouchingTheOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SingularCase cases[] = {
        {"zero row", {{{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {9, 1, 2, 3}}}, false},
        {"zero column", {{{1, 0, 3, 4}, {2, 0, 1, 4}, {5, 0, 7, 8}, {9, 0, 2, 3}}}, false},
        {"reciprocal overflows",
         {{{1e-10f, 0, 0, 0}, {0, 1e-10f, 0, 0}, {0, 0, 1e-10f, 0}, {0, 0, 0, 1e-10f}}},
         false},
        {"NaN element", {{{1, 0, 0, 0}, {0, nan, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, true},
    };
    for (const auto& form : SseClassForms<SlotId::MatrixInverse>()) {
        for (const SingularCase& c : cases) {
            SCOPED_TRACE(form.family + ": " + c.what);
            Matrix out;
            std::memset(&out, 0x5A, sizeof out);
            const Matrix before = out;
            float det = 12345.0f;
            EXPECT_EQ(form.function(&out, &det, &c.m), nullptr);
            EXPECT_TRUE(SameBits(&out, &before, sizeof out));
            if (c.detIsNan) {
                EXPECT_TRUE(std::isnan(det));
            } else {
                EXPECT_TRUE(Near(det, double(RefDeterminant(c.m)), kArithmetic, 1e-30));
            }
            EXPECT_EQ(form.function(&out, nullptr, &c.m), nullptr);
            EXPECT_TRUE(SameBits(&out, &before, sizeof out));
        }
    }
}

// At both ends of the range the hardware estimate of 1/det fails where the
// exact reciprocal still fits: a denormal determinant (estimate infinite) and
// one above 2^126 (estimate 0, exact reciprocal denormal). Both give the
// inverse, from the exact reciprocal.
TEST(SseClassMatrix, InverseWhereTheEstimateFailsButTheReciprocalFits) {
    const struct {
        const char* what;
        float diagonal, last;  // diag(diagonal, diagonal, diagonal, last)
        double det, first, lastInverse, tolerance;
    } cases[] = {
        // A denormal determinant keeps only about 20 bits.
        {"denormal determinant", 1e-10f, 4e-9f, 4e-39, 1e10, 2.5e8, 1e-5},
        {"reciprocal below 2^-126", 3.3e9f, 3.3e9f, 1.18592e38, 1.0 / 3.3e9, 1.0 / 3.3e9, 1e-5},
    };
    for (const auto& c : cases) {
        const Matrix m = {{{c.diagonal, 0, 0, 0},
                           {0, c.diagonal, 0, 0},
                           {0, 0, c.diagonal, 0},
                           {0, 0, 0, c.last}}};
        for (const auto& form : SseClassForms<SlotId::MatrixInverse>()) {
            SCOPED_TRACE(form.family + ": " + c.what);
            Matrix out;
            float det;
            ASSERT_EQ(form.function(&out, &det, &m), &out);
            EXPECT_TRUE(Near(det, c.det, c.tolerance));
            EXPECT_TRUE(Near(out.m[0][0], c.first, c.tolerance));
            EXPECT_TRUE(Near(out.m[3][3], c.lastInverse, c.tolerance));
            EXPECT_EQ(out.m[0][1], 0.0f);
        }
    }
}

// P normalised, dot = P.L, out[i][j] = dot*(i == j) - P[i]*L[j].
void RefShadow(const Vector4& light, const Plane& plane, double out[4][4], double scale[4][4]) {
    const double length = std::sqrt(double(plane.a) * plane.a + double(plane.b) * plane.b +
                                    double(plane.c) * plane.c);
    const double p[4] = {plane.a / length, plane.b / length, plane.c / length, plane.d / length};
    const double l[4] = {light.x, light.y, light.z, light.w};
    double dot = 0, dotScale = 0;
    for (int i = 0; i < 4; ++i) {
        dot += p[i] * l[i];
        dotScale += std::fabs(p[i] * l[i]);
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            out[i][j] = (i == j ? dot : 0.0) - p[i] * l[j];
            scale[i][j] = (i == j ? dotScale : 0.0) + std::fabs(p[i] * l[j]);
        }
}

TEST(SseClassMatrix, ShadowAndReflectMatchTheReference) {
    Random rng;
    for (const auto& form : SseClassForms<SlotId::MatrixShadow>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 50; ++trial) {
            const Vector4 light = rng.Any<Vector4>();
            const Plane plane = rng.Any<Plane>(0.5f, 3.0f);
            double expected[4][4], scale[4][4];
            RefShadow(light, plane, expected, scale);
            Matrix out;
            ASSERT_EQ(form.function(&out, &light, &plane), &out);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    EXPECT_TRUE(Near(out.m[i][j], expected[i][j], kRefined, scale[i][j]));
        }
        // Ground plane, light from straight above: (3, 5, 7) lands on (3, 0, 7).
        const Vector4 above = {0, 1, 0, 0};
        for (const Plane ground : {Plane{0, 1, 0, 0}, Plane{0, 2, 0, 0}}) {
            Matrix out;
            form.function(&out, &above, &ground);
            double p[4] = {3, 5, 7, 1};
            const Ref r = RefTransform(p, out);
            EXPECT_TRUE(Near(float(r.value[0] / r.value[3]), 3.0, kRefined));
            EXPECT_TRUE(Near(float(r.value[1] / r.value[3]), 0.0, kRefined, 1.0));
            EXPECT_TRUE(Near(float(r.value[2] / r.value[3]), 7.0, kRefined));
        }
    }
    for (const auto& form : SseClassForms<SlotId::MatrixReflect>()) {
        SCOPED_TRACE(form.family);
        for (int trial = 0; trial < 50; ++trial) {
            const Plane plane = rng.Any<Plane>(0.5f, 3.0f);
            const double length = std::sqrt(double(plane.a) * plane.a + double(plane.b) * plane.b +
                                            double(plane.c) * plane.c);
            const double p[4] = {plane.a / length, plane.b / length, plane.c / length,
                                 plane.d / length};
            Matrix out;
            ASSERT_EQ(form.function(&out, &plane), &out);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const double e = (i == j) - (j < 3 ? 2 * p[i] * p[j] : 0.0);
                    EXPECT_TRUE(Near(out.m[i][j], e, kRefined, 1.0 + std::fabs(e)));
                }
        }
        // The plane y = 1 mirrors (0, 3, 0) to (0, -1, 0); a zero normal
        // gives the identity.
        const Plane mirror = {0, 1, 0, -1};
        Matrix out;
        form.function(&out, &mirror);
        double v[4] = {0, 3, 0, 1};
        EXPECT_TRUE(Near(float(RefTransform(v, out).value[1]), -1.0, kRefined));
        const Plane none = {0, 0, 0, 3};
        form.function(&out, &none);
        const Matrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        EXPECT_TRUE(SameBits(&out, &identity, sizeof out));
    }
}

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
            const Matrix m = RotationOf(v[0] / norm, v[1] / norm, v[2] / norm, v[3] / norm);
            Quaternion q;
            form.function(&q, &m);
            const Matrix back = RotationOf(q.x, q.y, q.z, q.w);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_TRUE(Near(back.m[i][j], m.m[i][j], 4e-6, 1.0));
        }
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
