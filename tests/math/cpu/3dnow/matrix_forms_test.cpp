// The 3DNow! and extended 3DNow! matrix forms against double-precision
// references.
//
// Tolerance: single-precision products and sums with refined reciprocals
// (within one ulp); entries in [-2, 2]. Products and transforms: 8 ulps or
// 4e-6 absolute. The inverse divides cofactors (sums of six triple products)
// by the determinant: 64 ulps or 1e-4 absolute for the matrices used here,
// whose determinants are kept away from 0. The rotation builders go through
// SinCos3DNow (about 3.7e-7 absolute): 1e-6 absolute.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/math/cpu/3dnow/reference.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using namespace test3dnow;

// A random matrix with a determinant of at least 0.5 in magnitude.
Matrix Invertible(Samples& s) {
    // Redraws whole matrices until the double-precision determinant exceeds 0.5 in magnitude,
    // which keeps the 64-ulp or 1e-4 inverse tolerance meaningful; the loop has no cap on the
    // number of draws.
    for (;;) {
        Matrix m = s.Fill<Matrix>();
        if (std::fabs(Det(D(m))) > 0.5) return m;
    }
}

TEST(Amd3DNowMatrixForms, ProductsTransposeAndDeterminant) {
    // A fixed seed, so every run checks the same 50 pairs of matrices.
    Samples s{5};
    for (int round = 0; round < 50; ++round) {
        const Matrix a = s.Fill<Matrix>(), b = s.Fill<Matrix>();
        // The reference product is taken in double from the float entries, so the only error
        // measured is the form's own single-precision rounding.
        const DMatrix p = Mul(D(a), D(b));
        Matrix out;
        MatrixMultiply(&out, &a, &b);
        EXPECT_TRUE(NearMatrix(out, p, 8, 4e-6f));
        // The output aliases the first operand here and the second operand below; memcmp demands
        // the same bits as the separate-output call, so the result must not depend on rows already
        // written.
        Matrix inPlace = a;
        MatrixMultiply(&inPlace, &inPlace, &b);
        EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof out), 0);
        inPlace = b;
        MatrixMultiply(&inPlace, &a, &inPlace);
        EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof out), 0);

        // The transpose of the product comes from the double reference p, not from out, so
        // MatrixMultiplyTranspose is checked on its own and not against MatrixMultiply.
        DMatrix pt;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) pt.m[i][j] = p.m[j][i];
        Matrix t = a;
        MatrixMultiplyTranspose(&t, &t, &b);
        EXPECT_TRUE(NearMatrix(t, pt, 8, 4e-6f));

        Matrix transposed = a;
        // In place, so the pairs across the diagonal must be swapped rather than copied over;
        // transposition only moves values, hence exact equality.
        MatrixTranspose(&transposed, &transposed);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(transposed.m[i][j], a.m[j][i]);
            }

        const float det = MatrixDeterminant(&a);
        EXPECT_NEAR(det, Det(D(a)), 2e-5);
        EXPECT_TRUE(MmxStateReleased());
    }
    // diag(2, 3, 4, 1) has determinant 2 * 3 * 4 * 1 = 24, exact in float, so equality is required
    // rather than a tolerance.
    Matrix scaling;
    MatrixScaling(&scaling, 2, 3, 4);
    EXPECT_EQ(MatrixDeterminant(&scaling), 24.0f);
}

// The base and the extended inverse: the same values, bit for bit, both near
// the exact inverse; in place as well.
TEST(Amd3DNowMatrixForms, InverseBaseAndExtended) {
    Samples s{9};
    for (int round = 0; round < 50; ++round) {
        const Matrix m = Invertible(s);
        const DMatrix exact = Inverse(D(m));
        // extended starts as a copy of m so the extended form runs in place, while the base form
        // writes to a separate matrix.
        Matrix base, extended = m;
        float baseDet = 0, extendedDet = 0;
        // On success the form returns its output pointer.
        ASSERT_EQ(MatrixInverse(&base, &baseDet, &m), &base);
        ASSERT_EQ(amd3dnow_ext::emulated::MatrixInverse(&extended, &extendedDet, &extended),
                  &extended);
        EXPECT_TRUE(NearMatrix(base, exact, 64, 1e-4f));
        // Bitwise agreement also shows that running in place changes nothing in the extended
        // result.
        EXPECT_EQ(std::memcmp(&base, &extended, sizeof base), 0);
        EXPECT_EQ(baseDet, extendedDet);
        EXPECT_NEAR(baseDet, Det(D(m)), 2e-5);
        EXPECT_TRUE(MmxStateReleased());
    }
}

// A zero row, a determinant whose reciprocal is not finite (about 1e-39) and
// a NaN entry: null, the output untouched, the determinant still stored.
TEST(Amd3DNowMatrixForms, InverseWithoutAUsableDeterminant) {
    // Value-initialised, so every off-diagonal entry is 0 before the diagonals are set to 1.
    Matrix zeroRow{}, tiny{}, withNan{};
    for (int i = 0; i < 4; ++i) zeroRow.m[i][i] = tiny.m[i][i] = withNan.m[i][i] = 1.0f;
    // Row 2 becomes all zeros, so the determinant is exactly 0.
    zeroRow.m[2][2] = 0.0f;
    tiny.m[0][0] = 1e-13f;
    tiny.m[1][1] = 1e-13f;
    // 1e-13 cubed is 1e-39, below the smallest normal float (about 1.18e-38); its reciprocal,
    // about 1e39, exceeds the float maximum (about 3.4e38).
    tiny.m[2][2] = 1e-13f;  // determinant 1e-39: a denormal
    withNan.m[1][2] = NAN;
    withNan.m[1][1] = NAN;
    const struct {
        const char* name;
        const Matrix* m;
    } cases[] = {{"zero row", &zeroRow}, {"tiny", &tiny}, {"nan", &withNan}};
    using Inverse = Matrix* (*)(Matrix*, float*, const Matrix*);
    for (Inverse inverse :
         {Inverse{&MatrixInverse}, Inverse{&amd3dnow_ext::emulated::MatrixInverse}}) {
        for (const auto& c : cases) {
            Matrix out;
            // A known byte pattern, so comparing with before shows that no byte of the output was
            // written on failure.
            std::memset(&out, 0x5A, sizeof out);
            const Matrix before = out;
            // The sentinel must be overwritten: the determinant is stored even when the inverse
            // fails.
            float det = 123.0f;
            EXPECT_EQ(inverse(&out, &det, c.m), nullptr) << c.name;
            EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << c.name;
            EXPECT_NE(det, 123.0f) << c.name;
            if (c.m == &zeroRow) {
                EXPECT_EQ(det, 0.0f);
            }
            if (c.m == &tiny) {
                // The smallest denormal is about 1.4e-45, so 1e-44 allows a few denormal steps
                // around 1e-39.
                EXPECT_NEAR(det, 1e-39f, 1e-44f);
            }
            // A null determinant pointer is accepted and the call still fails.
            EXPECT_EQ(inverse(&out, nullptr, c.m), nullptr) << c.name;
            EXPECT_TRUE(MmxStateReleased());
        }
    }
}

TEST(Amd3DNowMatrixForms, ElementaryBuilders) {
    Matrix t;
    MatrixTranslation(&t, 1.5f, -2.0f, 3.0f);
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2.0f, 3.0f, 1};
    // The translation sits in the fourth row, the row-vector layout; memcmp requires exact zeros
    // and ones.
    EXPECT_EQ(std::memcmp(&t, translation, sizeof t), 0);
    MatrixScaling(&t, 2, 3, 4);
    const float scaling[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&t, scaling, sizeof t), 0);

    // The angles include negatives and values beyond pi (4.0, -3.1), so every sine and cosine sign
    // is covered.
    for (double a : {0.0, 0.3, -1.2, 2.5, 4.0, -3.1}) {
        const double c = std::cos(a), s = std::sin(a);
        // Row-vector rotations: for X, row 1 is (0, c, s, 0) and row 2 is (0, -s, c, 0).
        const DMatrix x = {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
        const DMatrix y = {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
        const DMatrix z = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        Matrix out;
        MatrixRotationX(&out, float(a));
        // No ulp allowance, only 1e-6 absolute, because the builders take sine and cosine from
        // SinCos3DNow (about 3.7e-7 error).
        EXPECT_TRUE(NearMatrix(out, x, 0, 1e-6f)) << a;
        MatrixRotationY(&out, float(a));
        EXPECT_TRUE(NearMatrix(out, y, 0, 1e-6f)) << a;
        MatrixRotationZ(&out, float(a));
        EXPECT_TRUE(NearMatrix(out, z, 0, 1e-6f)) << a;
        // About a coordinate axis of any length: the same as the axis builders.
        const Vector3 axis{0, 0, 5};
        // The axis (0, 0, 5) has length 5 and must be normalised to give the Z rotation.
        MatrixRotationAxis(&out, &axis, float(a));
        EXPECT_TRUE(NearMatrix(out, z, 0, 1e-6f)) << a;
        // Yaw alone is a rotation about Y.
        MatrixRotationYawPitchRoll(&out, float(a), 0, 0);
        // A wider 2e-6 bound, since yaw-pitch-roll combines more rounded terms.
        EXPECT_TRUE(NearMatrix(out, y, 0, 2e-6f)) << a;
        EXPECT_TRUE(MmxStateReleased());
    }
    // A zero axis: diag(cos, cos, cos, 1).
    const Vector3 zero{0, 0, 0};
    Matrix out;
    // With a zero axis the diagonal holds cos 0.5 and the off-diagonal entries stay exactly 0.
    MatrixRotationAxis(&out, &zero, 0.5f);
    EXPECT_NEAR(out.m[0][0], std::cos(0.5), 1e-6);
    EXPECT_EQ(out.m[0][1], 0.0f);
    EXPECT_NEAR(out.m[2][2], std::cos(0.5), 1e-6);
}

// The yaw-pitch-roll matrix is roll about Z, then pitch about X, then yaw
// about Y; the quaternion matrix of base and extended forms agree bit for bit.
TEST(Amd3DNowMatrixForms, RotationsFromAnglesAndQuaternions) {
    const double yaw = 0.7, pitch = -0.4, roll = 1.3;
    auto rz = [](double a) {
        return DMatrix{
            {{cos(a), sin(a), 0, 0}, {-sin(a), cos(a), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    };
    auto rx = [](double a) {
        return DMatrix{
            {{1, 0, 0, 0}, {0, cos(a), sin(a), 0}, {0, -sin(a), cos(a), 0}, {0, 0, 0, 1}}};
    };
    auto ry = [](double a) {
        return DMatrix{
            {{cos(a), 0, -sin(a), 0}, {0, 1, 0, 0}, {sin(a), 0, cos(a), 0}, {0, 0, 0, 1}}};
    };
    // In the row-vector layout Rz(roll) * Rx(pitch) * Ry(yaw) applies roll first, then pitch, then
    // yaw.
    const DMatrix expected = Mul(Mul(rz(roll), rx(pitch)), ry(yaw));
    Matrix out;
    MatrixRotationYawPitchRoll(&out, float(yaw), float(pitch), float(roll));
    EXPECT_TRUE(NearMatrix(out, expected, 0, 2e-6f));

    Samples s{77};
    for (int round = 0; round < 50; ++round) {
        // The reference formula is used with no normalisation, so the form must apply it to the
        // raw components too.
        const Quaternion q = s.Fill<Quaternion>();  // not normalised: the formula as it is
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        const DMatrix e = {
            {{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0},
             {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0},
             {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0},
             {0, 0, 0, 1}}};
        Matrix base, extended;
        MatrixRotationQuaternion(&base, &q);
        amd3dnow_ext::emulated::MatrixRotationQuaternion(&extended, &q);
        EXPECT_TRUE(NearMatrix(base, e, 8, 1e-5f));
        EXPECT_EQ(std::memcmp(&base, &extended, sizeof base), 0);
        EXPECT_TRUE(MmxStateReleased());
    }
}

TEST(Amd3DNowMatrixForms, ShadowReflectAndAffine) {
    Samples s{55};
    for (int round = 0; round < 30; ++round) {
        const Plane plane = s.Fill<Plane>();
        const Vector4 light = s.Fill<Vector4>();
        const double l = std::sqrt(double(plane.a) * plane.a + double(plane.b) * plane.b +
                                   double(plane.c) * plane.c);
        // The plane is normalised in double by the length of (a, b, c), with d divided by the same
        // length.
        const double p[4] = {plane.a / l, plane.b / l, plane.c / l, plane.d / l};
        const double L[4] = {light.x, light.y, light.z, light.w};
        const double dot = p[0] * L[0] + p[1] * L[1] + p[2] * L[2] + p[3] * L[3];
        DMatrix shadow, reflect;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Shadow matrix: dot * I - p_i * L_j, where dot is the normalised plane against
                // the light, including w.
                shadow.m[i][j] = (i == j ? dot : 0.0) - p[i] * L[j];
                // Reflection: the upper 3x4 block is I - 2 p p^T, the fourth row gets -2 d p_j as
                // its translation, and column 3 is (0, 0, 0, 1).
                reflect.m[i][j] =
                    j == 3 ? (i == 3 ? 1.0 : 0.0) : (i == j ? 1.0 : 0.0) - 2 * p[j] * p[i];
            }
        Matrix out;
        MatrixShadow(&out, &light, &plane);
        EXPECT_TRUE(NearMatrix(out, shadow, 16, 1e-5f));
        MatrixReflect(&out, &plane);
        EXPECT_TRUE(NearMatrix(out, reflect, 16, 1e-5f));

        const Quaternion q = s.Fill<Quaternion>();
        const Vector3 centre = s.Fill<Vector3>(), move = s.Fill<Vector3>();
        const float scale = s.Next();
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        const DMatrix r = {
            {{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0},
             {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0},
             {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0},
             {0, 0, 0, 1}}};
        // Row-vector order: scale, shift by -centre, rotate by q, then shift by centre + move.
        DMatrix affine = {{{scale, 0, 0, 0},
                           {0, scale, 0, 0},
                           {0, 0, scale, 0},
                           {-centre.x, -centre.y, -centre.z, 1}}};
        affine = Mul(affine, r);
        affine.m[3][0] += double(centre.x) + move.x;
        affine.m[3][1] += double(centre.y) + move.y;
        affine.m[3][2] += double(centre.z) + move.z;
        MatrixAffineTransformation(&out, scale, &centre, &q, &move);
        EXPECT_TRUE(NearMatrix(out, affine, 16, 1e-4f));
        EXPECT_TRUE(MmxStateReleased());
    }
}

// Project and unproject (base and extended), with a viewport whose X is
// 2^31: unsigned fields stay positive.
TEST(Amd3DNowMatrixForms, ProjectAndUnproject) {
    Samples s{61};
    // X is 0x80000000 = 2147483648, above INT32_MAX; the expected x adds 2147483648.0, so the
    // field must be read as unsigned.
    const D3DVIEWPORT9 viewport{0x80000000u, 10, 640, 480, 0.25f, 0.75f};
    for (int round = 0; round < 30; ++round) {
        const Matrix world = Invertible(s), view = Invertible(s);
        Matrix projection = Invertible(s);
        // Filling the last column makes the projected w vary, so the perspective divide is
        // exercised.
        projection.m[0][3] = 0.1f;
        projection.m[1][3] = 0.05f;
        projection.m[2][3] = -0.1f;
        projection.m[3][3] = 2.0f;
        const Vector3 v = s.Fill<Vector3>();
        const DMatrix m = Mul(Mul(D(world), D(view)), D(projection));
        double c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + m.m[3][j];
        // Samples with |w| < 0.5 are skipped, so the divide by w cannot blow up the reference.
        if (std::fabs(c[3]) < 0.5) continue;
        // Screen mapping: x = (ndc.x + 1) * Width / 2 + X, y = (1 - ndc.y) * Height / 2 + Y (y
        // flipped), z = MinZ + ndc.z * (MaxZ - MinZ) = 0.25 + 0.5 * ndc.z.
        const double e[3] = {((c[0] / c[3] + 1) * 640) * 0.5 + 2147483648.0,
                             ((1 - c[1] / c[3]) * 480) * 0.5 + 10, 0.5 * (c[2] / c[3]) + 0.25};
        Vector3 screen;
        Vec3Project(&screen, &v, &viewport, &projection, &view, &world);
        // Float spacing near 2^31 is 256, so the bound is relative: 2e-6 * 2^31, about 4295.
        EXPECT_NEAR(screen.x, e[0], 2e-6 * 2147483648.0);
        EXPECT_NEAR(screen.y, e[1], 1e-2);
        EXPECT_NEAR(screen.z, e[2], 1e-4);

        // The round trip uses a small X so precision is not lost to a 2^31 offset before
        // unprojecting.
        const D3DVIEWPORT9 small{16, 10, 640, 480, 0.25f, 0.75f};
        Vec3Project(&screen, &v, &small, &projection, &view, &world);
        Vector3 back, backExt;
        Vec3Unproject(&back, &screen, &small, &projection, &view, &world);
        amd3dnow_ext::emulated::Vec3Unproject(&backExt, &screen, &small, &projection, &view,
                                              &world);
        EXPECT_NEAR(back.x, v.x, 2e-3);
        EXPECT_NEAR(back.y, v.y, 2e-3);
        EXPECT_NEAR(back.z, v.z, 2e-3);
        // The base and extended unprojections must agree bit for bit.
        EXPECT_EQ(std::memcmp(&back, &backExt, sizeof back), 0);
        EXPECT_TRUE(MmxStateReleased());
    }
    // No matrices: viewport (0, 0, 640, 480, 0, 1) maps (0, 0, 0.5) to the centre.
    const D3DVIEWPORT9 plain{0, 0, 640, 480, 0.0f, 1.0f};
    const Vector3 centre{0, 0, 0.5f};
    Vector3 out;
    // Null matrices leave the point unchanged: x = (0 + 1) * 640 / 2 = 320, y = (1 - 0) * 480 / 2
    // = 240, z = 0 + 0.5 * 1 = 0.5, all exact.
    Vec3Project(&out, &centre, &plain, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.x, 320.0f);
    EXPECT_EQ(out.y, 240.0f);
    EXPECT_EQ(out.z, 0.5f);
    // A singular combined matrix: the unprojection has no answer, all NaN.
    const Matrix singular{};
    // An all-zero projection makes the combined matrix singular, so its inverse fails and every
    // output component is NaN.
    Vec3Unproject(&out, &centre, &plain, &singular, nullptr, nullptr);
    EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z));
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
