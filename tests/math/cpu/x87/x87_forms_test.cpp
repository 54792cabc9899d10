/*
 * Checks the x87 family's single-vector transforms, their in-place use and Vec3Normalize against
 * references computed here. Random supplies the same seeded matrices and vectors on every run.
 * RoundedDot builds the expected component as one long double sum rounded once to float, and
 * outputs must lie within one ulp of it. The in-place test compares bytes with memcmp, and the
 * normalize cases are checked either bit for bit or against a relative bound.
 */
#include "math/cpu/x87/x87_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/support/ulp.h"

#if defined(V3ID_X86)
namespace v3id {
namespace {

// Values with full mantissas and mixed signs and sizes, from a fixed seed.
struct Random {
    // The fixed seed gives every run the same 200 matrices and vectors, so a failure reproduces
    // exactly.
    std::mt19937 engine{20260101};
    // A fresh distribution is built on each call and only the engine keeps state; the range [-8,
    // 8) mixes signs and exponents.
    float Next() { return std::uniform_real_distribution<float>(-8.0f, 8.0f)(engine); }
    // Fills all sixteen entries row by row from the same engine.
    Matrix NextMatrix() {
        Matrix m;
        for (auto& row : m.m)
            for (float& e : row) e = Next();
        return m;
    }
};

// The exact value of a sum of products, rounded once to single precision:
// what an extended-precision evaluation stores (products of floats are exact
// in double; the sums may round, so one ulp of slack is allowed below).
float RoundedDot(std::initializer_list<std::pair<float, float>> terms, double extra = 0.0) {
    // The extra term starts the sum, so the Vec2 and Vec3 references add row 3 as a translation,
    // as though w were 1.
    long double sum = extra;
    // Each float pair is widened before multiplying, so the product itself is not rounded to
    // float.
    for (auto [a, b] : terms) sum += static_cast<long double>(a) * b;
    // This is the single rounding to single precision that the transforms are expected to match.
    return static_cast<float>(sum);
}

TEST(X87Forms, TransformsRoundOnceFromExtendedPrecision) {
    Random r;
    // There are 200 random cases, each checking all five forms.
    for (int n = 0; n < 200; ++n) {
        const Matrix m = r.NextMatrix();
        const Vector4 v{r.Next(), r.Next(), r.Next(), r.Next()};
        // v2 and v3 are prefixes of v, so all three forms can share the same reference terms.
        const Vector2 v2{v.x, v.y};
        const Vector3 v3{v.x, v.y, v.z};
        Vector4 o2, o3, o4;
        Vector2 n2;
        Vector3 n3;
        // Vec2Transform and Vec3Transform write a full Vector4, so all four outputs are checked
        // below.
        cpu::x87::Vec2Transform(&o2, &v2, &m);
        cpu::x87::Vec3Transform(&o3, &v3, &m);
        cpu::x87::Vec4Transform(&o4, &v, &m);
        cpu::x87::Vec2TransformNormal(&n2, &v2, &m);
        cpu::x87::Vec3TransformNormal(&n3, &v3, &m);
        // Indexing from x relies on the components being laid out contiguously.
        const float* out2 = &o2.x;
        const float* out3 = &o3.x;
        const float* out4 = &o4.x;
        for (int j = 0; j < 4; ++j) {
            // The Vec2 reference uses rows 0 and 1 plus translation row 3; row 2 drops out because
            // z is zero.
            EXPECT_TRUE(test::NearUlps(
                out2[j], RoundedDot({{v.x, m.m[0][j]}, {v.y, m.m[1][j]}}, m.m[3][j]), 1));
            EXPECT_TRUE(test::NearUlps(
                out3[j],
                RoundedDot({{v.x, m.m[0][j]}, {v.y, m.m[1][j]}, {v.z, m.m[2][j]}}, m.m[3][j]), 1));
            // Vec4Transform has no translation term; w multiplies row 3 like any other component.
            EXPECT_TRUE(test::NearUlps(
                out4[j],
                RoundedDot(
                    {{v.x, m.m[0][j]}, {v.y, m.m[1][j]}, {v.z, m.m[2][j]}, {v.w, m.m[3][j]}}),
                1));
        }
        // The normal forms leave out row 3 entirely, and only one component of each is sampled
        // here.
        EXPECT_TRUE(test::NearUlps(n2.y, RoundedDot({{v.x, m.m[0][1]}, {v.y, m.m[1][1]}}), 1));
        EXPECT_TRUE(test::NearUlps(
            n3.z, RoundedDot({{v.x, m.m[0][2]}, {v.y, m.m[1][2]}, {v.z, m.m[2][2]}}), 1));
    }
}

TEST(X87Forms, SingleVectorFormsReadTheirInputBeforeWriting) {
    Random r;
    const Matrix m = r.NextMatrix();
    const Vector4 v{r.Next(), r.Next(), r.Next(), r.Next()};
    Vector4 separate, inPlace = v;
    cpu::x87::Vec4Transform(&separate, &v, &m);
    // The output aliases the input, and the result must match the separate call bit for bit.
    cpu::x87::Vec4Transform(&inPlace, &inPlace, &m);
    EXPECT_EQ(std::memcmp(&inPlace, &separate, sizeof separate), 0);

    const Vector3 v3{v.x, v.y, v.z};
    Vector3 n3 = v3, n3Separate;
    cpu::x87::Vec3TransformNormal(&n3Separate, &v3, &m);
    cpu::x87::Vec3TransformNormal(&n3, &n3, &m);
    EXPECT_EQ(std::memcmp(&n3, &n3Separate, sizeof n3), 0);

    // The plane takes v's four components, which is what makes the comparison on the last line
    // valid.
    Plane p{v.x, v.y, v.z, v.w}, pSeparate;
    cpu::x87::PlaneTransform(&pSeparate, &p, &m);
    cpu::x87::PlaneTransform(&p, &p, &m);
    EXPECT_EQ(std::memcmp(&p, &pSeparate, sizeof p), 0);
    EXPECT_EQ(std::memcmp(&p, &separate, sizeof p), 0);  // a plane is a four-component vector
}

TEST(X87Forms, Vec3NormalizeCases) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        Vector3 in;
        Vector3 expected;
        double relative;  // 0: bit for bit
    };
    // Squared lengths: (3e-19, 4e-19) gives 2.5e-37, which is still normal; 1e-20 gives 1e-40,
    // which is denormal; 1e20 gives 1e40, which overflows float; 1.00001 squared is about 1.00002,
    // outside the band.
    const Case cases[] = {
        {"unit length is copied", {1, 0, 0}, {1, 0, 0}, 0},
        // Squared length 1 + 8e-6: inside the near-unit band, copied unchanged.
        {"near unit is copied", {1.000004f, 0, 0}, {1.000004f, 0, 0}, 0},
        {"just outside the band is scaled", {1.00001f, 0, 0}, {1, 0, 0}, 1.5e-6},
        {"(2, 0, 0)", {2, 0, 0}, {1, 0, 0}, 1.5e-6},
        {"(0, 3, -4)", {0, 3, -4}, {0, 0.6f, -0.8f}, 1.5e-6},
        {"small but normal", {3e-19f, 4e-19f, 0}, {0.6f, 0.8f, 0}, 1.5e-6},
        {"zero", {0, 0, 0}, {0, 0, 0}, 0},
        {"squared length denormal: zero, as the portable form", {1e-20f, 0, 0}, {0, 0, 0}, 0},
        {"NaN: zero", {nan, 1, 0}, {0, 0, 0}, 0},
        {"squared length overflows: scaled by 1/sqrt(inf) = 0", {1e20f, 1, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Seeding the output with 9s makes any component the form fails to write show up.
        Vector3 out{9, 9, 9};
        EXPECT_EQ(cpu::x87::Vec3Normalize(&out, &c.in), &out);
        const float* o = &out.x;
        const float* e = &c.expected.x;
        for (int i = 0; i < 3; ++i) {
            // Comparing bit patterns also tells +0 from -0.
            if (c.relative == 0)
                EXPECT_EQ(test::Bits(o[i]), test::Bits(e[i])) << c.what << ", component " << i;
            else
                EXPECT_LE(std::fabs(o[i] - e[i]), c.relative * std::fabs(e[i]))
                    << c.what << ", component " << i << ": " << o[i];
        }
    }
    // Here (0, 3, 4) has length 5, so in place it must become (0, 0.6, 0.8).
    Vector3 inPlace{0, 3, 4};
    cpu::x87::Vec3Normalize(&inPlace, &inPlace);
    EXPECT_NEAR(inPlace.y, 0.6f, 1e-6f);
    EXPECT_NEAR(inPlace.z, 0.8f, 1e-6f);
}

}  // namespace
}  // namespace v3id
#endif
