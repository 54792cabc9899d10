// MatrixIsIdentity: the exact identity only, every element looked at.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "v3id/v3id.h"

namespace v3id {
namespace {

// NaN compares unequal to everything, including 1 and 0, so it is one of the replacements that the
// last test expects to be rejected in any element.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr Matrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

TEST(MatrixIsIdentity, IsAConstantExpression) {
    // static_assert proves that the check can be evaluated at compile time, both on a constant and
    // on a copy changed inside a constexpr lambda.
    static_assert(MatrixIsIdentity(&kIdentity));
    static_assert([] {
        Matrix m = kIdentity;
        m.m[3][0] = 2;
        return !MatrixIsIdentity(&m);
    }());
}

TEST(MatrixIsIdentity, AcceptsTheBuiltIdentityAndSignedZeros) {
    Matrix m;
    // Setting every byte first means MatrixIdentity has to write all sixteen elements itself; it
    // cannot lean on leftover zeros.
    std::memset(&m, 0xFF, sizeof m);
    EXPECT_TRUE(MatrixIsIdentity(MatrixIdentity(&m)));
    MatrixTranslation(&m, 0, 0, 0);
    EXPECT_TRUE(MatrixIsIdentity(&m));
    MatrixScaling(&m, 1, 1, 1);
    EXPECT_TRUE(MatrixIsIdentity(&m));
    // -0.0f compares equal to 0.0f, so an identity whose off-diagonal zeros are all negative must
    // still be accepted.
    Matrix negativeZeros = kIdentity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != c) negativeZeros.m[r][c] = -0.0f;
    EXPECT_TRUE(MatrixIsIdentity(&negativeZeros));
}

TEST(MatrixIsIdentity, RejectsAnyElementOff) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float expected = r == c ? 1.0f : 0.0f;
            // For each element: 2^-23 above the expected value (one ulp above 1.0 on the
            // diagonal), 2^-24 below it (the float just under 1.0), and -expected - 1 (-2 on the
            // diagonal, -1 off it).
            const float replacements[] = {expected + 0x1p-23f, expected - 0x1p-24f, -expected - 1,
                                          kNaN};
            for (const float value : replacements) {
                Matrix m = kIdentity;
                m.m[r][c] = value;
                EXPECT_FALSE(MatrixIsIdentity(&m)) << "m[" << r << "][" << c << "] = " << value;
            }
        }
    }
}

}  // namespace
}  // namespace v3id
