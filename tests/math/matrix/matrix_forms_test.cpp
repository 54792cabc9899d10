// The elementary matrix operations, once per family: products, transpose,
// determinant, inverse and the builders of scalings, translations and
// rotations, against long double references and, where families promise
// it, bit for bit against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/matrix/matrix_test_support.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_matrix.h"
#include "tests/support/edge_floats.h"
#include "tests/support/ulp.h"

namespace v3id::test {
namespace {

using runtime::SlotId;

constexpr float kPi = std::numbers::pi_v<float>;

// A general matrix with entries of mixed sign and magnitude.
constexpr Matrix kGeneral{{{1.5f, -2.25f, 0.75f, 3.0f},
                           {0.5f, 4.0f, -1.25f, 2.0f},
                           {-3.5f, 1.0f, 2.5f, -0.5f},
                           {2.0f, -1.5f, 0.25f, 1.0f}}};

// Entries that are not short binary fractions, so products do round.
constexpr Matrix kIrregular{{{0.1f, 0.7f, -1.3f, 2.9f},
                             {3.3f, -0.01f, 0.6f, 1.7f},
                             {-2.2f, 1.9f, 0.45f, -0.8f},
                             {13.0f, -7.0f, 0.3f, 1.0f}}};

// An affine matrix: rotation about a skew axis, scaling, translation.
Matrix Affine() {
    const LMatrix m =
        LScaling(2, 0.5L, 3) * LRotation(0.48L, 0.6L, 0.64L, 0.9L) * LTranslation(10, -4, 0.25L);
    return Round(m);
}

constexpr Matrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Random matrices with full mantissas, from fixed seeds.
struct RandomMatrices {
    std::mt19937 engine;
    explicit RandomMatrices(uint32_t seed) : engine(seed) {}
    float Next(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    Matrix NextMatrix(float lo, float hi) {
        Matrix m;
        for (auto& row : m.m)
            for (float& e : row) e = Next(lo, hi);
        return m;
    }
    // Diagonally dominant: a small condition number.
    Matrix WellConditioned() {
        Matrix m = NextMatrix(-1.0f, 1.0f);
        for (int i = 0; i < 4; ++i) m.m[i][i] += i % 2 ? 6.0f : -6.0f;
        return m;
    }
    // Entries in [-2, 2] with a determinant of at least 0.5 in magnitude.
    Matrix Invertible() {
        for (;;) {
            const Matrix m = NextMatrix(-2.0f, 2.0f);
            if (std::fabs(LDeterminant(Widen(m))) > 0.5L) return m;
        }
    }
};

LMatrix Transposed(const LMatrix& m) {
    LMatrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = m[j][i];
    return t;
}

// The largest sum of the magnitudes of an element's products: the scale of
// the rounding of a product computed in another order.
float LargestTerms(const Matrix& a, const Matrix& b) {
    long double largest = 0;
    for (const auto& row : LProductTerms(a, b))
        for (long double e : row) largest = std::fmax(largest, e);
    return static_cast<float>(largest);
}

// ---- Products -------------------------------------------------------------------

// Every product and sum rounded once in single precision: at most 7 of 2^-24
// of the terms from the exact element, in whichever order; 8 allowed.
constexpr long double kProductRounding = 8 * 0x1p-24L;

// The product and the transposed product share their checks.
template <SlotId S>
class ProductForms : public FormTest<S> {
  protected:
    // What the form must give for a b: the product, or its transpose.
    static LMatrix Exact(const Matrix& a, const Matrix& b) {
        const LMatrix p = Widen(a) * Widen(b);
        return S == SlotId::MatrixMultiply ? p : Transposed(p);
    }
    static LMatrix Terms(const Matrix& a, const Matrix& b) {
        const LMatrix t = LProductTerms(a, b);
        return S == SlotId::MatrixMultiply ? t : Transposed(t);
    }

    void ExpectTheExactProduct() {
        const std::pair<Matrix, Matrix> named[] = {{kGeneral, kIrregular},
                                                   {kIrregular, kGeneral},
                                                   {kIrregular, Affine()},
                                                   {kIdentity, kIrregular},
                                                   {Affine(), Affine()}};
        const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
        for (const auto& [a, b] : named) {
            Matrix out = Poisoned();
            EXPECT_EQ(this->form()(&out, &a, &b), &out);
            EXPECT_TRUE(MatrixNear(out, Exact(a, b), 1 + tolerance.ulps, 1e-7L));
        }
        // Random entries in [-4, 4] and in [-2, 2].
        RandomMatrices wide(20261212), narrow(5);
        for (int trial = 0; trial < 50; ++trial) {
            for (const bool isWide : {true, false}) {
                const Matrix a = isWide ? wide.NextMatrix(-4, 4) : narrow.NextMatrix(-2, 2);
                const Matrix b = isWide ? wide.NextMatrix(-4, 4) : narrow.NextMatrix(-2, 2);
                Matrix out = Poisoned();
                ASSERT_EQ(this->form()(&out, &a, &b), &out);
                EXPECT_TRUE(MatrixWithin(out, Exact(a, b), Terms(a, b), 0, kProductRounding))
                    << "trial " << trial << (isWide ? " in [-4, 4]" : " in [-2, 2]");
                if (!isWide) {
                    EXPECT_TRUE(RecordNearUlps(out, Round(Exact(a, b)), 8, 4e-6f));
                }
            }
        }
    }

    // out may be a, b or both: the result is the one written to a distinct record.
    void ExpectAnyAliasing() {
        RandomMatrices rng(20260101);
        std::vector<std::pair<Matrix, Matrix>> cases = {{kGeneral, kIrregular}};
        for (int trial = 0; trial < 50; ++trial)
            cases.push_back({rng.NextMatrix(-8, 8), rng.NextMatrix(-8, 8)});
        for (const auto& [a, b] : cases) {
            Matrix separate, square;
            this->form()(&separate, &a, &b);
            this->form()(&square, &a, &a);
            Matrix outIsA = a, outIsB = b, outIsBoth = a, second = a;
            EXPECT_EQ(this->form()(&outIsA, &outIsA, &b), &outIsA);
            EXPECT_TRUE(SameBits(outIsA, separate)) << "out = a";
            EXPECT_EQ(this->form()(&outIsB, &second, &outIsB), &outIsB);
            EXPECT_TRUE(SameBits(outIsB, separate)) << "out = b";
            EXPECT_EQ(this->form()(&outIsBoth, &outIsBoth, &outIsBoth), &outIsBoth);
            EXPECT_TRUE(SameBits(outIsBoth, square)) << "out = a = b";
        }
    }

    // Against the portable form within the family's transform bound, taken
    // of the largest sum of terms.
    void ExpectThePortableForm() {
        RandomMatrices rng(20260101);
        for (int trial = 0; trial < 100; ++trial) {
            const Matrix a = rng.NextMatrix(-8, 8), b = rng.NextMatrix(-8, 8);
            Matrix expected, actual;
            this->portableForm()(&expected, &a, &b);
            this->form()(&actual, &a, &b);
            EXPECT_TRUE(RecordWithinTolerance(
                actual, expected, this->tolerance(OperationKind::Transform), LargestTerms(a, b)))
                << "trial " << trial;
        }
    }

    // x87: the exact element rounded once from extended precision (the sums
    // of the products may round in extended precision: one ulp of slack).
    void ExpectOneRounding() {
        RandomMatrices rng(20260101);
        for (int trial = 0; trial < 100; ++trial) {
            const Matrix a = rng.NextMatrix(-8, 8), b = rng.NextMatrix(-8, 8);
            Matrix out;
            this->form()(&out, &a, &b);
            EXPECT_TRUE(RecordNearUlps(out, Round(Exact(a, b)), 1)) << "trial " << trial;
        }
    }

    // The AVX forms give the bits of the SSE2 and SSE forms they replace, the
    // result apart from the operands or over either or both, on ordinary
    // values and on zeros, infinities, NaNs, denormals and extremes. Where
    // two NaN operands meet, the result is the NaN of whichever operand the
    // compiler put first, so any NaN matches any NaN.
    void ExpectTheBitsOfTheReplacedForms() {
        const auto& special = kEdgeFloats;
        RandomMatrices rng(static_cast<uint32_t>(S) + 17);
        const auto next = [&](bool specials) {
            Matrix m;
            for (auto& row : m.m)
                for (float& e : row) {
                    const bool pick = specials && rng.Next(0, 1) < 0.25f;
                    e = pick ? special[static_cast<size_t>(rng.Next(0, 1) * std::size(special)) %
                                       std::size(special)]
                             : rng.Next(-4, 4);
                }
            return m;
        };
        const auto sameFloats = [](const Matrix& x, const Matrix& y) -> ::testing::AssertionResult {
            return CompareRecords(x, y, [](float a, float b) -> ::testing::AssertionResult {
                if (Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)))
                    return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "AVX " << a << ", peer " << b;
            });
        };
        for (const char* peerName : {"sse2", "sse"}) {
            const auto peer = this->formOf(peerName);
            ASSERT_NE(peer, nullptr) << peerName;
            for (int trial = 0; trial < 2000; ++trial) {
                const Matrix a = next(trial % 2 == 1), b = next(trial % 2 == 1);
                for (int where = 0; where < 4; ++where) {  // apart, over a, over b, over both
                    Matrix results[2];
                    const typename FormTest<S>::Function forms[2] = {this->form(), peer};
                    for (int k = 0; k < 2; ++k) {
                        Matrix x = a, y = where == 3 ? a : b, out;
                        std::memset(&out, 0xA5, sizeof out);
                        Matrix* target = where == 0 ? &out : where == 2 ? &y : &x;
                        ASSERT_EQ(forms[k](target, &x, where == 3 ? &x : &y), target);
                        results[k] = *target;
                    }
                    ASSERT_TRUE(sameFloats(results[0], results[1]))
                        << peerName << ", trial " << trial << ", aliasing " << where;
                }
            }
        }
    }
};

using MatrixMultiplyForms = ProductForms<SlotId::MatrixMultiply>;
TEST_P(MatrixMultiplyForms, IsTheExactProductRoundedInSinglePrecision) { ExpectTheExactProduct(); }
TEST_P(MatrixMultiplyForms, OutputMayBeEitherOrBothInputs) { ExpectAnyAliasing(); }
TEST_P(MatrixMultiplyForms, AgreesWithThePortableForm) { ExpectThePortableForm(); }
V3ID_FOR_EVERY_FORM(MatrixMultiplyForms);

using MatrixMultiplyOnX87 = MatrixMultiplyForms;
TEST_P(MatrixMultiplyOnX87, RoundsOnceFromExtendedPrecision) { ExpectOneRounding(); }
V3ID_FOR_FAMILIES(MatrixMultiplyOnX87, "x87");

using MatrixMultiplyOnAvx = MatrixMultiplyForms;
TEST_P(MatrixMultiplyOnAvx, GivesTheBitsOfTheReplacedForms) { ExpectTheBitsOfTheReplacedForms(); }
V3ID_FOR_FAMILIES(MatrixMultiplyOnAvx, "avx");

using MatrixMultiplyTransposeForms = ProductForms<SlotId::MatrixMultiplyTranspose>;
TEST_P(MatrixMultiplyTransposeForms, IsTheTransposedProduct) { ExpectTheExactProduct(); }
TEST_P(MatrixMultiplyTransposeForms, OutputMayBeEitherOrBothInputs) { ExpectAnyAliasing(); }
TEST_P(MatrixMultiplyTransposeForms, AgreesWithThePortableForm) { ExpectThePortableForm(); }
V3ID_FOR_EVERY_FORM(MatrixMultiplyTransposeForms);

using MatrixMultiplyTransposeOnAvx = MatrixMultiplyTransposeForms;
TEST_P(MatrixMultiplyTransposeOnAvx, GivesTheBitsOfTheReplacedForms) {
    ExpectTheBitsOfTheReplacedForms();
}
V3ID_FOR_FAMILIES(MatrixMultiplyTransposeOnAvx, "avx");

using MatrixMultiplyTransposeOnX87 = MatrixMultiplyTransposeForms;
TEST_P(MatrixMultiplyTransposeOnX87, RoundsOnceFromExtendedPrecision) { ExpectOneRounding(); }
// The transposed product is the product's bits, transposed.
TEST_P(MatrixMultiplyTransposeOnX87, IsTheProductsBitsTransposed) {
    const auto multiply = FormTest<SlotId::MatrixMultiply>::formOf(family());
    RandomMatrices rng(20260101);
    for (int trial = 0; trial < 100; ++trial) {
        const Matrix a = rng.NextMatrix(-8, 8), b = rng.NextMatrix(-8, 8);
        Matrix product, transposed;
        multiply(&product, &a, &b);
        form()(&transposed, &a, &b);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(Bits(transposed.m[j][i]), Bits(product.m[i][j]));
    }
}
V3ID_FOR_FAMILIES(MatrixMultiplyTransposeOnX87, "x87");

using MatrixTransposeForms = FormTest<SlotId::MatrixTranspose>;
TEST_P(MatrixTransposeForms, SwapsRowsAndColumnsInPlaceOrNot) {
    RandomMatrices rng(5);
    std::vector<Matrix> cases = {kIrregular};
    for (int trial = 0; trial < 50; ++trial) cases.push_back(rng.NextMatrix(-2, 2));
    for (const Matrix& m : cases) {
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, &m), &out);
        Matrix inPlace = m;
        EXPECT_EQ(form()(&inPlace, &inPlace), &inPlace);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(Bits(out.m[i][j]), Bits(m.m[j][i]));
                EXPECT_EQ(Bits(inPlace.m[i][j]), Bits(m.m[j][i]));
            }
        }
    }
}
V3ID_FOR_EVERY_FORM(MatrixTransposeForms);

// ---- Determinant and inverse --------------------------------------------------------

using MatrixDeterminantForms = FormTest<SlotId::MatrixDeterminant>;
TEST_P(MatrixDeterminantForms, MatchesElimination) {
    Matrix scaling;
    portable::MatrixScaling(&scaling, 2, 3, 4);
    Matrix permutation{{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix equalLastRows = kGeneral;
    std::memcpy(equalLastRows.m[3], equalLastRows.m[2], sizeof equalLastRows.m[2]);
    struct Case {
        const char* name;
        Matrix m;
        float exact;  // NaN: compare with elimination instead
    };
    const float kCompare = std::nanf("");
    const Case cases[] = {
        {"identity", kIdentity, 1.0f},           {"scaling", scaling, 24.0f},
        {"swap of x and y", permutation, -1.0f}, {"two equal rows", equalLastRows, 0.0f},
        {"general", kGeneral, kCompare},         {"irregular", kIrregular, kCompare},
        {"affine", Affine(), kCompare}};
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (const Case& c : cases) {
        const float det = form()(&c.m);
        if (!std::isnan(c.exact)) {
            EXPECT_TRUE(NearUlps(det, c.exact, tolerance.ulps)) << c.name;
        } else {
            EXPECT_TRUE(
                NearUlps(det, static_cast<float>(LDeterminant(Widen(c.m))), 2 + tolerance.ulps))
                << c.name;
        }
    }
    EXPECT_EQ(form()(&scaling), 24.0f);
}

// Random matrices: the cofactor expansion's rounding is bounded by the
// product of the rows' magnitudes; entries in [-2, 2] within 2e-5.
TEST_P(MatrixDeterminantForms, RandomMatricesWithinTheRoundingOfTheirRows) {
    RandomMatrices wide(20261212), narrow(5);
    for (int trial = 0; trial < 100; ++trial) {
        const Matrix m = wide.NextMatrix(-4, 4);
        long double scale = 1;
        for (const auto& row : m.m)
            scale *= std::fabs(row[0]) + std::fabs(row[1]) + std::fabs(row[2]) + std::fabs(row[3]);
        const long double exact = LDeterminant(Widen(m));
        EXPECT_LE(std::fabs(form()(&m) - exact),
                  kProductRounding * std::fmax(scale, std::fabs(exact)))
            << "trial " << trial;
    }
    for (int trial = 0; trial < 50; ++trial) {
        const Matrix m = narrow.NextMatrix(-2, 2);
        EXPECT_NEAR(form()(&m), double(LDeterminant(Widen(m))), 2e-5) << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(MatrixDeterminantForms);

using MatrixInverseForms = FormTest<SlotId::MatrixInverse>;

TEST_P(MatrixInverseForms, MatchesEliminationAndStoresTheDeterminant) {
    const Matrix cases[] = {kGeneral, kIrregular, Affine(), kIdentity};
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (const Matrix& m : cases) {
        Matrix out = Poisoned();
        float det = 0.0f;
        EXPECT_EQ(form()(&out, &det, &m), &out);
        EXPECT_TRUE(MatrixNear(out, LInverse(Widen(m)), 4 + tolerance.ulps, 1e-6L));
        EXPECT_TRUE(NearUlps(det, static_cast<float>(LDeterminant(Widen(m))), 2 + tolerance.ulps));
        // And the product with the input is the identity to float rounding.
        EXPECT_TRUE(MatrixNear(kIdentity, Widen(out) * Widen(m), 0, 2e-6L));
    }
}

// Well-conditioned random matrices: diagonally dominant ones (the inverse as
// accurate as the reciprocal of the determinant allows: 1e-5 of the largest
// element 1/6, the determinant within 1e-6), and ones with entries in
// [-2, 2] and |det| > 0.5 (64 ulps or 1e-4). In place, the same bits.
TEST_P(MatrixInverseForms, WellConditionedRandomMatrices) {
    RandomMatrices dominant(20261212), general(9);
    for (int trial = 0; trial < 100; ++trial) {
        const Matrix m = dominant.WellConditioned();
        const LMatrix expected = LInverse(Widen(m));
        Matrix out;
        float det = 0;
        ASSERT_EQ(form()(&out, &det, &m), &out);
        const long double exactDet = LDeterminant(Widen(m));
        EXPECT_LE(std::fabs(det - exactDet), 1e-6L * std::fabs(exactDet)) << "trial " << trial;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_LE(std::fabs(out.m[i][j] - expected[i][j]),
                          1e-5L * std::fmax(1 / 6.0L, std::fabs(expected[i][j])))
                    << "trial " << trial << " element " << i << ", " << j;
        Matrix inPlace = m;
        form()(&inPlace, nullptr, &inPlace);
        EXPECT_TRUE(SameBits(inPlace, out)) << "trial " << trial;
    }
    for (int trial = 0; trial < 50; ++trial) {
        const Matrix m = general.Invertible();
        Matrix out, inPlace = m;
        float det = 0;
        ASSERT_EQ(form()(&out, &det, &m), &out);
        EXPECT_TRUE(RecordNearUlps(out, Round(LInverse(Widen(m))), 64, 1e-4f)) << "trial " << trial;
        EXPECT_NEAR(det, double(LDeterminant(Widen(m))), 2e-5) << "trial " << trial;
        ASSERT_EQ(form()(&inPlace, nullptr, &inPlace), &inPlace);
        EXPECT_TRUE(SameBits(inPlace, out)) << "trial " << trial;
    }
}

TEST_P(MatrixInverseForms, InvertsInPlaceWithoutADeterminantPointer) {
    Matrix expected;
    ASSERT_NE(form()(&expected, nullptr, &kIrregular), nullptr);
    Matrix m = kIrregular;
    EXPECT_EQ(form()(&m, nullptr, &m), &m);
    EXPECT_TRUE(SameBits(m, expected));
}

// No usable inverse: null, the output untouched, the determinant still
// stored. A determinant whose reciprocal does not fit in a float counts as
// none.
TEST_P(MatrixInverseForms, FailsWithoutTouchingTheOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Matrix zeroRow = kGeneral;
    zeroRow.m[2][0] = zeroRow.m[2][1] = zeroRow.m[2][2] = zeroRow.m[2][3] = 0.0f;
    Matrix tiny;  // determinant 1e-39: its reciprocal overflows a float
    portable::MatrixScaling(&tiny, 1e-13f, 1e-13f, 1e-13f);
    Matrix withNaN = kGeneral;
    withNaN.m[1][2] = nan;
    Matrix identityWithNaNs = kIdentity;
    identityWithNaNs.m[1][1] = identityWithNaNs.m[1][2] = nan;
    Matrix identityZeroRow = kIdentity;
    identityZeroRow.m[2][2] = 0.0f;
    struct Case {
        const char* name;
        Matrix m;
        float determinant;  // as stored; NaN compares equal to NaN
        uint32_t ulps;
        float absolute;
    };
    const Case cases[] = {
        {"zero row", zeroRow, 0.0f, 0, 0},
        {"identity with a zero row", identityZeroRow, 0.0f, 0, 0},
        {"zero row, integers", {{{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {9, 1, 2, 3}}}, 0, 0, 0},
        {"zero column", {{{1, 0, 3, 4}, {2, 0, 1, 4}, {5, 0, 7, 8}, {9, 0, 2, 3}}}, 0, 0, 0},
        {"determinant 1e-39", tiny, 1e-39f, 4, 0},
        {"determinant 1e-40",
         {{{1e-10f, 0, 0, 0}, {0, 1e-10f, 0, 0}, {0, 0, 1e-10f, 0}, {0, 0, 0, 1e-10f}}},
         1e-40f,
         0,
         float(8 * 0x1p-24 * 1e-30)},
        {"NaN element", withNaN, nan, 0, 0},
        {"NaN on the diagonal",
         {{{1, 0, 0, 0}, {0, nan, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
         nan,
         0,
         0},
        {"two NaN elements", identityWithNaNs, nan, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix out = Poisoned();
        float det = 12345.0f;
        EXPECT_EQ(form()(&out, &det, &c.m), nullptr);
        EXPECT_TRUE(SameBits(out, Poisoned()));
        EXPECT_TRUE(NearUlpsOrAbs(det, c.determinant, c.ulps, c.absolute));
        EXPECT_EQ(form()(&out, nullptr, &c.m), nullptr);
        EXPECT_TRUE(SameBits(out, Poisoned()));

        Matrix m = c.m;
        EXPECT_EQ(form()(&m, nullptr, &m), nullptr);
        EXPECT_EQ(std::memcmp(&m, &c.m, sizeof m), 0);
    }
}

// A determinant or a reciprocal of it beyond the normal float range, with an
// inverse that fits: every form gives the true inverse (single-precision
// determinants overflow to infinity, reciprocals underflow to 0, the
// hardware estimate of 1/det fails for denormal determinants and above
// 2^126, and 2x2 minors of entries near 1e13 overflow too), never zeros or
// saturated elements. The stored determinant is the true one rounded to
// float. Where the inverse itself does not fit, null with the output
// untouched.
TEST_P(MatrixInverseForms, KeepsTheRangeWhenTheDeterminantLeavesIt) {
    const auto diagonal = [](float a, float b, float c, float d) {
        return Matrix{{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}};
    };
    const auto scaled = [](const Matrix& m, float factor) {
        Matrix r = m;
        for (auto& row : r.m)
            for (float& e : row) e *= factor;
        return r;
    };
    struct Case {
        const char* name;
        Matrix m;
        bool inverts;
    };
    const Case cases[] = {
        {"determinant 1e39", diagonal(1e10f, 1e10f, 1e10f, 1e9f), true},
        {"determinant 1e48", diagonal(1e12f, 1e12f, 1e12f, 1e12f), true},
        {"determinant 1.2e38, reciprocal denormal", diagonal(3.3e9f, 3.3e9f, 3.3e9f, 3.3e9f), true},
        {"denormal determinant 4e-39", diagonal(1e-10f, 1e-10f, 1e-10f, 4e-9f), true},
        {"general matrix times -1e10", scaled(kGeneral, -1e10f), true},
        {"general matrix times 1e13, minors overflow", scaled(kIrregular, 1e13f), true},
        {"inverse element 1e39", diagonal(1e38f, 1e38f, 1e38f, 1e-39f), false},
    };
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float trueDeterminant = static_cast<float>(LDeterminant(Widen(c.m)));
        Matrix out = Poisoned();
        float det = 0.0f;
        if (c.inverts) {
            EXPECT_EQ(form()(&out, &det, &c.m), &out);
            EXPECT_TRUE(MatrixNear(out, LInverse(Widen(c.m)), 4 + tolerance.ulps, 1e-6L));
            // A diagonal input: each diagonal element within 1e-5 of its own
            // size, the others zero.
            const LMatrix exact = LInverse(Widen(c.m));
            if (c.m.m[0][1] == 0 && c.m.m[1][0] == 0) {
                EXPECT_EQ(out.m[0][1], 0.0f);
                for (int i = 0; i < 4; ++i)
                    EXPECT_LE(std::fabs(out.m[i][i] - exact[i][i]), 1e-5L * std::fabs(exact[i][i]));
            }
        } else {
            EXPECT_EQ(form()(&out, &det, &c.m), nullptr);
            EXPECT_TRUE(SameBits(out, Poisoned()));
        }
        // A denormal determinant keeps only about 20 bits.
        if (std::fabs(trueDeterminant) < std::numeric_limits<float>::min())
            EXPECT_LE(std::fabs(det - trueDeterminant), 1e-5f * std::fabs(trueDeterminant));
        else
            EXPECT_TRUE(NearUlps(det, trueDeterminant, 4 + tolerance.ulps));
    }
}
V3ID_FOR_EVERY_FORM(MatrixInverseForms);

// The extended 3DNow! inverse gives the bits of the base 3DNow! one.
using MatrixInverseOn3DNowExt = MatrixInverseForms;
TEST_P(MatrixInverseOn3DNowExt, GivesTheBaseBits) {
    const auto base = formOf("3dnow");
    ASSERT_NE(base, nullptr);
    RandomMatrices rng(9);
    for (int trial = 0; trial < 50; ++trial) {
        const Matrix m = rng.Invertible();
        Matrix a, b = m;
        float detA = 0, detB = 0;
        ASSERT_EQ(base(&a, &detA, &m), &a);
        ASSERT_EQ(form()(&b, &detB, &b), &b);
        EXPECT_TRUE(SameBits(a, b)) << "trial " << trial;
        EXPECT_EQ(Bits(detA), Bits(detB)) << "trial " << trial;
    }
}
V3ID_FOR_FAMILIES(MatrixInverseOn3DNowExt, "3dnow_ext");

// ---- Elementary builders ---------------------------------------------------------

TEST(MatrixIdentity, WritesEveryElement) {
    Matrix out = Poisoned();
    EXPECT_EQ(MatrixIdentity(&out), &out);
    EXPECT_TRUE(SameBits(out, kIdentity));
}

using MatrixScalingForms = FormTest<SlotId::MatrixScaling>;
TEST_P(MatrixScalingForms, WritesEveryElement) {
    const float cases[][3] = {{2.0f, -3.0f, 0.5f}, {2, 3, 4}};
    for (const auto& s : cases) {
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, s[0], s[1], s[2]), &out);
        EXPECT_TRUE(SameBits(out, Round(LScaling(s[0], s[1], s[2]))));
    }
}
V3ID_FOR_EVERY_FORM(MatrixScalingForms);

using MatrixTranslationForms = FormTest<SlotId::MatrixTranslation>;
TEST_P(MatrixTranslationForms, WritesEveryElement) {
    const float cases[][3] = {{1.0f, -2.0f, 3.5f}, {1.5f, -2.0f, 3.0f}};
    for (const auto& t : cases) {
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, t[0], t[1], t[2]), &out);
        EXPECT_TRUE(SameBits(out, Round(LTranslation(t[0], t[1], t[2]))));
    }
}
V3ID_FOR_EVERY_FORM(MatrixTranslationForms);

const float kAngles[] = {0.0f, 0.3f, -1.2f, kPi / 2, kPi, 2.5f, -7.0f, 100.0f, 4.0f, -3.1f};

// The left-handed rotation about a coordinate axis, for every angle: within
// the family's bound of the long double rotation and, for angles of moderate
// size, within 1e-6 of it.
template <typename Function>
void ExpectTheAxisRotation(Function form, FormTolerance tolerance, long double x, long double y,
                           long double z) {
    for (float angle : kAngles) {
        Matrix out = Poisoned();
        EXPECT_EQ(form(&out, angle), &out);
        const LMatrix expected = LRotation(x, y, z, angle);
        EXPECT_TRUE(MatrixNear(out, expected, 1 + tolerance.ulps, 1e-7L + tolerance.relative))
            << angle;
        if (std::fabs(angle) < 5) {
            EXPECT_TRUE(MatrixNear(out, expected, 0, 1e-6L)) << angle;
        }
    }
}

using MatrixRotationXForms = FormTest<SlotId::MatrixRotationX>;
TEST_P(MatrixRotationXForms, IsTheLeftHandedRotation) {
    ExpectTheAxisRotation(form(), tolerance(OperationKind::MatrixComposite), 1, 0, 0);
}
V3ID_FOR_EVERY_FORM(MatrixRotationXForms);

using MatrixRotationYForms = FormTest<SlotId::MatrixRotationY>;
TEST_P(MatrixRotationYForms, IsTheLeftHandedRotation) {
    ExpectTheAxisRotation(form(), tolerance(OperationKind::MatrixComposite), 0, 1, 0);
}
V3ID_FOR_EVERY_FORM(MatrixRotationYForms);

using MatrixRotationZForms = FormTest<SlotId::MatrixRotationZ>;
TEST_P(MatrixRotationZForms, IsTheLeftHandedRotation) {
    ExpectTheAxisRotation(form(), tolerance(OperationKind::MatrixComposite), 0, 0, 1);
}
V3ID_FOR_EVERY_FORM(MatrixRotationZForms);

// A quarter turn about Z takes X to Y, about X takes Y to Z, about Y takes Z to X.
TEST(MatrixRotationAboutAnAxis, QuarterTurnsFollowTheLeftHand) {
    Matrix r;
    portable::MatrixRotationZ(&r, kPi / 2);
    EXPECT_NEAR(r.m[0][1], 1.0f, 1e-7f);
    portable::MatrixRotationX(&r, kPi / 2);
    EXPECT_NEAR(r.m[1][2], 1.0f, 1e-7f);
    portable::MatrixRotationY(&r, kPi / 2);
    EXPECT_NEAR(r.m[2][0], 1.0f, 1e-7f);
}

// The sine and cosine are rounded to float first, so a rotation's entries
// are exactly those floats and the matrix is symmetric in them.
TEST(MatrixRotationAboutAnAxis, UsesTheFloatSineAndCosine) {
    const float angle = 0.7f;
    const float s = static_cast<float>(std::sin(static_cast<long double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<long double>(angle)));
    Matrix r;
    portable::MatrixRotationZ(&r, angle);
    EXPECT_EQ(Bits(r.m[0][0]), Bits(c));
    EXPECT_EQ(Bits(r.m[1][1]), Bits(c));
    EXPECT_EQ(Bits(r.m[0][1]), Bits(s));
    EXPECT_EQ(Bits(r.m[1][0]), Bits(-s));
}

using MatrixRotationAxisForms = FormWithStandIns<SlotId::MatrixRotationAxis>;
TEST_P(MatrixRotationAxisForms, RotatesAboutTheNormalisedAxis) {
    struct Case {
        Vector3 axis;
        float angle;
    };
    std::vector<Case> cases = {
        {{1, 2, 2}, 0.8f}, {{-0.3f, 0.1f, 4.0f}, -2.2f}, {{0, 0, 5}, 1.1f}, {{1, 1, 1}, kPi}};
    // About a coordinate axis of any length.
    for (float angle : {0.0f, 0.3f, -1.2f, 2.5f, 4.0f, -3.1f}) cases.push_back({{0, 0, 5}, angle});
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (const Case& c : cases) {
        const Vector3 axis = c.axis;
        const long double length =
            std::sqrt((long double)axis.x * axis.x + (long double)axis.y * axis.y +
                      (long double)axis.z * axis.z);
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, &axis, c.angle), &out);
        const LMatrix expected =
            LRotation(axis.x / length, axis.y / length, axis.z / length, c.angle);
        EXPECT_TRUE(MatrixNear(out, expected, 2 + tolerance.ulps, 2e-7L + tolerance.relative))
            << "angle " << c.angle;
        if (axis.x == 0 && axis.y == 0) {
            EXPECT_TRUE(MatrixNear(out, expected, 0, 1e-6L));
        }
        EXPECT_EQ(std::memcmp(&axis, &c.axis, sizeof axis), 0) << "the caller's axis changed";
    }
}

// A zero axis leaves only the cosine on the diagonal: exactly the float
// cosine in the portable form, within 1e-6 in every form.
TEST_P(MatrixRotationAxisForms, ZeroAxisLeavesOnlyTheCosineOnTheDiagonal) {
    const Vector3 zero{0, 0, 0};
    Matrix out = Poisoned();
    form()(&out, &zero, 0.5f);
    const float c = static_cast<float>(std::cos(0.5L));
    if (portable()) {
        EXPECT_TRUE(SameBits(out, Round(LScaling(c, c, c))));
    }
    EXPECT_TRUE(RecordNearUlps(out, Round(LScaling(c, c, c)), 0, 1e-6f));
    EXPECT_EQ(out.m[0][1], 0.0f);
}
V3ID_FOR_EVERY_FORM(MatrixRotationAxisForms);

class MatrixRotationAxis : public WithStandIns {};

struct AxisCase {
    const char* name;
    runtime::SlotFunction<SlotId::MatrixRotationX> portableForm;
    long double x, y, z;
};

TEST_F(MatrixRotationAxis, CoordinateAxesGiveTheAxisRotations) {
    const AxisCase axes[] = {{"X", &portable::MatrixRotationX, 1, 0, 0},
                             {"Y", &portable::MatrixRotationY, 0, 1, 0},
                             {"Z", &portable::MatrixRotationZ, 0, 0, 1}};
    for (const AxisCase& axis : axes) {
        for (float angle : kAngles) {
            Matrix expected, out;
            axis.portableForm(&expected, angle);
            const Vector3 v{float(axis.x) * 3.0f, float(axis.y) * 3.0f, float(axis.z) * 3.0f};
            portable::MatrixRotationAxis(&out, &v, angle);
            EXPECT_TRUE(RecordNearUlps(out, expected, 1)) << axis.name << ' ' << angle;
        }
    }
}

// The axis goes through the table: a probe that always answers +Z turns any
// axis into a rotation about Z, and it sees a copy, never the caller's record.
const Vector3* probedAxis = nullptr;
Vector3* AlwaysZ(Vector3* out, const Vector3* v) {
    probedAxis = v;
    *out = {0, 0, 1};
    return out;
}

TEST_F(MatrixRotationAxis, NormalisesThroughThePublicEntry) {
    Put<SlotId::Vec3Normalize>(&AlwaysZ);
    const Vector3 axis{1, 0, 0};
    Matrix out, expected;
    portable::MatrixRotationAxis(&out, &axis, 0.4f);
    portable::MatrixRotationZ(&expected, 0.4f);
    EXPECT_TRUE(RecordNearUlps(out, expected, 1));
    EXPECT_NE(probedAxis, &axis);
    EXPECT_EQ(axis.x, 1.0f);
}

// ---- From a quaternion, from yaw, pitch and roll -------------------------------

using MatrixRotationQuaternionForms = FormTest<SlotId::MatrixRotationQuaternion>;
TEST_P(MatrixRotationQuaternionForms, UnitQuaternionsGiveTheirRotation) {
    const Quaternion cases[] = {
        AxisAngleQuaternion(0, 0, 1, 0.5L), AxisAngleQuaternion(0.6L, 0, 0.8L, -2.0L),
        AxisAngleQuaternion(2 / 3.0L, -1 / 3.0L, 2 / 3.0L, 3.0L), AxisAngleQuaternion(1, 0, 0, 0)};
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (const Quaternion& q : cases) {
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, &q), &out);
        EXPECT_TRUE(MatrixNear(out, LRotationOf(q), 2 + tolerance.ulps, 3e-7L + tolerance.relative))
            << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w;
    }
}

// The quaternion is not normalised: w enters only through products with the
// vector part, and the vector part enters squared.
TEST_P(MatrixRotationQuaternionForms, UsesANonUnitQuaternionAsGiven) {
    struct Case {
        Quaternion q;
        Matrix expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, kIdentity},
        {{0, 0, 0, 2}, kIdentity},
        {{1, 2, 3, 4}, {{{-25, 28, -10, 0}, {-20, -19, 20, 0}, {22, 4, -9, 0}, {0, 0, 0, 1}}}}};
    for (const Case& c : cases) {
        Matrix out;
        form()(&out, &c.q);
        EXPECT_TRUE(
            RecordNearUlps(out, c.expected, this->tolerance(OperationKind::MatrixComposite).ulps))
            << c.q.x << ' ' << c.q.y << ' ' << c.q.z << ' ' << c.q.w;
    }
    RandomMatrices rng(77);
    for (int trial = 0; trial < 50; ++trial) {
        const Quaternion q{rng.Next(-2, 2), rng.Next(-2, 2), rng.Next(-2, 2), rng.Next(-2, 2)};
        Matrix out;
        form()(&out, &q);
        EXPECT_TRUE(RecordNearUlps(out, Round(LQuaternionMatrix(q)), 8, 1e-5f))
            << "trial " << trial;
    }
}
V3ID_FOR_EVERY_FORM(MatrixRotationQuaternionForms);

// The extended 3DNow! form gives the bits of the base 3DNow! one.
using MatrixRotationQuaternionOn3DNowExt = MatrixRotationQuaternionForms;
TEST_P(MatrixRotationQuaternionOn3DNowExt, GivesTheBaseBits) {
    const auto base = formOf("3dnow");
    ASSERT_NE(base, nullptr);
    RandomMatrices rng(77);
    for (int trial = 0; trial < 50; ++trial) {
        const Quaternion q{rng.Next(-2, 2), rng.Next(-2, 2), rng.Next(-2, 2), rng.Next(-2, 2)};
        Matrix a, b;
        base(&a, &q);
        form()(&b, &q);
        EXPECT_TRUE(SameBits(a, b)) << "trial " << trial;
    }
}
V3ID_FOR_FAMILIES(MatrixRotationQuaternionOn3DNowExt, "3dnow_ext");

// Roll about Z first, then pitch about X, then yaw about Y.
using MatrixRotationYawPitchRollForms = FormWithStandIns<SlotId::MatrixRotationYawPitchRoll>;
TEST_P(MatrixRotationYawPitchRollForms, TurnsByRollThenPitchThenYaw) {
    struct Case {
        float yaw, pitch, roll;
    };
    const Case cases[] = {{0, 0, 0},          {0.7f, 0, 0},         {0, -0.4f, 0},
                          {0, 0, 1.3f},       {0.5f, 0.25f, -1.0f}, {-2.5f, 1.2f, 3.0f},
                          {0.7f, -0.4f, 1.3f}};
    const FormTolerance tolerance = this->tolerance(OperationKind::MatrixComposite);
    for (const Case& c : cases) {
        const LMatrix expected =
            LRotation(0, 0, 1, c.roll) * LRotation(1, 0, 0, c.pitch) * LRotation(0, 1, 0, c.yaw);
        Matrix out = Poisoned();
        EXPECT_EQ(form()(&out, c.yaw, c.pitch, c.roll), &out);
        EXPECT_TRUE(MatrixNear(out, expected, 4 + tolerance.ulps, 4e-7L + tolerance.relative))
            << c.yaw << ' ' << c.pitch << ' ' << c.roll;
        EXPECT_TRUE(MatrixNear(out, expected, 0, 2e-6L))
            << c.yaw << ' ' << c.pitch << ' ' << c.roll;
    }
}

// Yaw alone is a rotation about Y.
TEST_P(MatrixRotationYawPitchRollForms, YawAloneIsARotationAboutY) {
    for (float yaw : {0.0f, 0.3f, -1.2f, 0.9f, 2.5f, 4.0f, -3.1f}) {
        Matrix out;
        form()(&out, yaw, 0, 0);
        EXPECT_TRUE(MatrixNear(out, LRotation(0, 1, 0, yaw), 0, 2e-6L)) << yaw;
    }
    if (!portable()) return;
    Matrix identity, yawOnly, rotationY;
    form()(&identity, 0, 0, 0);
    EXPECT_TRUE(SameBits(identity, kIdentity));
    form()(&yawOnly, 0.9f, 0, 0);
    portable::MatrixRotationY(&rotationY, 0.9f);
    EXPECT_TRUE(RecordNearUlps(yawOnly, rotationY, 2, 1e-7f));
}
V3ID_FOR_EVERY_FORM(MatrixRotationYawPitchRollForms);

class MatrixRotationYawPitchRoll : public WithStandIns {};

// Both steps go through the table: the quaternion comes from the yaw-pitch-
// roll quaternion slot and the matrix from the quaternion matrix slot,
// whatever those slots hold.
Quaternion* FixedQuaternion(Quaternion* out, float yaw, float pitch, float roll) {
    *out = {yaw, pitch, roll, 0.0f};
    return out;
}
Quaternion seenQuaternion;
Matrix* RecordingMatrix(Matrix* out, const Quaternion* q) {
    seenQuaternion = *q;
    return MatrixScaling(out, 7, 8, 9);
}

TEST_F(MatrixRotationYawPitchRoll, ComposesThroughThePublicEntries) {
    Put<SlotId::QuaternionRotationYawPitchRoll>(&FixedQuaternion);
    Put<SlotId::MatrixRotationQuaternion>(&RecordingMatrix);
    Matrix out;
    EXPECT_EQ(portable::MatrixRotationYawPitchRoll(&out, 1.0f, 2.0f, 3.0f), &out);
    Matrix expected;
    portable::MatrixScaling(&expected, 7, 8, 9);
    EXPECT_TRUE(SameBits(out, expected));
    EXPECT_EQ(seenQuaternion.x, 1.0f);
    EXPECT_EQ(seenQuaternion.y, 2.0f);
    EXPECT_EQ(seenQuaternion.z, 3.0f);
}

}  // namespace
}  // namespace v3id::test
