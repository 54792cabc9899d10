/*
 * Checks every registered form of each matrix dispatch slot: products, transpose, determinant,
 * inverse, the scaling, translation and rotation builders, and rotations from a quaternion or from
 * yaw, pitch and roll. Each test walks FormsOf<slot>(), calls every family's function on the
 * shared constant matrices, and compares the result with a long double reference built from Widen
 * and the L-prefixed helpers. The allowed error is the family's tolerance plus a per-test
 * allowance. Outputs start as Poisoned() records, so unwritten elements or an output that should
 * stay untouched are caught. Fixtures derived from WithStandIns use Put to install probe functions
 * into table slots, which shows that the portable entries call through the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/matrix/matrix_test_support.h"
#include "tests/support/forms.h"
#include "tests/support/ulp.h"

namespace v3id::test {
namespace {

using runtime::SlotId;

// Float pi, used for quarter and half turns in the angle lists and axis cases.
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
    // The composite is formed in long double and rounded once by Round, so every entry is the
    // nearest float to the exact product. The rotation axis (0.48, 0.6, 0.64) has length 1: 0.2304
    // + 0.36 + 0.4096 = 1.
    const LMatrix m =
        LScaling(2, 0.5L, 3) * LRotation(0.48L, 0.6L, 0.64L, 0.9L) * LTranslation(10, -4, 0.25L);
    return Round(m);
}

// Exact identity. Tests use it as an input, as the expected inverse round trip, and as the bit
// pattern the builders must reproduce.
constexpr Matrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// ---- Products -------------------------------------------------------------------

TEST(MatrixMultiply, MatchesTheExactProductForEveryForm) {
    // Both orders of kGeneral and kIrregular appear because the product does not commute. An
    // identity left factor must reproduce kIrregular, and Affine squared mixes a translation row
    // with the rotation.
    const std::vector<std::pair<Matrix, Matrix>> cases = {{kGeneral, kIrregular},
                                                          {kIrregular, kGeneral},
                                                          {kIrregular, Affine()},
                                                          {kIdentity, kIrregular},
                                                          {Affine(), Affine()}};
    // Each form pairs a family name with that family's function for the slot, and FamilyTolerance
    // widens the bounds per family.
    for (const auto& form : FormsOf<SlotId::MatrixMultiply>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const auto& [a, b] : cases) {
            // The output is pre-filled with Poisoned() so that an element the form never writes
            // cannot match the reference.
            Matrix out = Poisoned();
            // Every form returns its output pointer, and this checks that contract alongside the
            // values.
            EXPECT_EQ(form.function(&out, &a, &b), &out);
            // The reference is the product of the widened inputs in long double. The result may
            // differ by one rounding plus the family's ulps, with 1e-7 as the absolute allowance
            // for elements near zero.
            EXPECT_TRUE(MatrixNear(out, Widen(a) * Widen(b), 1 + tolerance.ulps, 1e-7L))
                << form.family;
        }
    }
}

// out may be a, b or both: the result is the one written to a distinct record.
TEST(MatrixMultiply, OutputMayBeEitherInput) {
    for (const auto& form : FormsOf<SlotId::MatrixMultiply>()) {
        // The result written to a distinct record is the bit-exact reference that each aliased
        // call must reproduce.
        Matrix expected;
        form.function(&expected, &kGeneral, &kIrregular);
        Matrix a = kGeneral, b = kIrregular;
        EXPECT_EQ(form.function(&a, &a, &b), &a);
        EXPECT_TRUE(SameBits(a, expected)) << form.family << ": out = a";
        // The previous call overwrote a, so it is restored before the out = b case reads it as the
        // left operand.
        a = kGeneral;
        EXPECT_EQ(form.function(&b, &a, &b), &b);
        EXPECT_TRUE(SameBits(b, expected)) << form.family << ": out = b";

        // The square is computed once apart and once with out, a and b all the same record. Both
        // must give the same bits.
        Matrix square, m = kIrregular;
        form.function(&square, &kIrregular, &kIrregular);
        form.function(&m, &m, &m);
        EXPECT_TRUE(SameBits(m, square)) << form.family << ": out = a = b";
    }
}

TEST(MatrixMultiplyTranspose, IsTheTransposedProductAlsoInPlace) {
    for (const auto& form : FormsOf<SlotId::MatrixMultiplyTranspose>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        // The reference transpose is taken from the long double product, so element [i][j] is
        // product[j][i].
        LMatrix product = Widen(kIrregular) * Widen(kGeneral), transposed;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) transposed[i][j] = product[j][i];

        Matrix out = Poisoned();
        EXPECT_EQ(form.function(&out, &kIrregular, &kGeneral), &out);
        EXPECT_TRUE(MatrixNear(out, transposed, 1 + tolerance.ulps, 1e-7L)) << form.family;

        // In place, the transposed product must equal the non-aliased result bit for bit,
        // whichever operand is overwritten.
        Matrix a = kIrregular, b = kGeneral;
        form.function(&a, &a, &b);
        EXPECT_TRUE(SameBits(a, out)) << form.family << ": out = a";
        a = kIrregular;
        form.function(&b, &a, &b);
        EXPECT_TRUE(SameBits(b, out)) << form.family << ": out = b";
    }
}

TEST(MatrixTranspose, SwapsRowsAndColumnsInPlaceOrNot) {
    for (const auto& form : FormsOf<SlotId::MatrixTranspose>()) {
        Matrix out = Poisoned();
        // The transpose must work both into a separate record and in place, where swapping
        // symmetric pairs must not read an element already overwritten.
        EXPECT_EQ(form.function(&out, &kIrregular), &out);
        Matrix inPlace = kIrregular;
        EXPECT_EQ(form.function(&inPlace, &inPlace), &inPlace);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                // Bits compares raw patterns, so the copy must be exact down to the sign of zero.
                EXPECT_EQ(Bits(out.m[i][j]), Bits(kIrregular.m[j][i])) << form.family;
                EXPECT_EQ(Bits(inPlace.m[i][j]), Bits(kIrregular.m[j][i])) << form.family;
            }
        }
    }
}

// ---- Determinant and inverse --------------------------------------------------------

TEST(MatrixDeterminant, MatchesEliminationForEveryForm) {
    Matrix scaling;
    // The builder gives diag(2, 3, 4, 1), whose determinant is exactly 2 * 3 * 4 = 24.
    portable::MatrixScaling(&scaling, 2, 3, 4);
    // Swapping rows 0 and 1 of the identity negates the determinant, giving -1.
    Matrix permutation{{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix equalLastRows = kGeneral;
    // Copying row 2 over row 3 makes two equal rows, so the exact determinant is 0.
    std::memcpy(equalLastRows.m[3], equalLastRows.m[2], sizeof equalLastRows.m[2]);
    struct Case {
        const char* name;
        Matrix m;
        float exact;  // NaN: compare with elimination instead
    };
    // A NaN marks the cases checked against elimination. It is detected with isnan because NaN
    // never compares equal.
    const float kCompare = std::nanf("");
    const Case cases[] = {
        {"identity", kIdentity, 1.0f},           {"scaling", scaling, 24.0f},
        {"swap of x and y", permutation, -1.0f}, {"two equal rows", equalLastRows, 0.0f},
        {"general", kGeneral, kCompare},         {"irregular", kIrregular, kCompare},
        {"affine", Affine(), kCompare}};
    for (const auto& form : FormsOf<SlotId::MatrixDeterminant>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const Case& c : cases) {
            const float det = form.function(&c.m);
            if (!std::isnan(c.exact)) {
                // Cases with a known exact determinant allow only the family's ulps.
                EXPECT_TRUE(NearUlps(det, c.exact, tolerance.ulps)) << form.family << ' ' << c.name;
            } else {
                // The other cases compare with the long double determinant rounded to float,
                // allowing two more ulps for the cofactor sums.
                EXPECT_TRUE(
                    NearUlps(det, static_cast<float>(LDeterminant(Widen(c.m))), 2 + tolerance.ulps))
                    << form.family << ' ' << c.name;
            }
        }
    }
}

TEST(MatrixInverse, MatchesEliminationAndStoresTheDeterminant) {
    // The identity's inverse is exact, and the other three cover mixed signs, rounding entries and
    // an affine matrix.
    const Matrix cases[] = {kGeneral, kIrregular, Affine(), kIdentity};
    for (const auto& form : FormsOf<SlotId::MatrixInverse>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const Matrix& m : cases) {
            Matrix out = Poisoned();
            // det starts at 0, so the check below shows the form stored the determinant through
            // the pointer.
            float det = 0.0f;
            EXPECT_EQ(form.function(&out, &det, &m), &out) << form.family;
            // The inverse passes through more roundings than a product, hence 4 plus the family
            // ulps and a 1e-6 absolute allowance.
            EXPECT_TRUE(MatrixNear(out, LInverse(Widen(m)), 4 + tolerance.ulps, 1e-6L))
                << form.family;
            EXPECT_TRUE(
                NearUlps(det, static_cast<float>(LDeterminant(Widen(m))), 2 + tolerance.ulps))
                << form.family;
            // And the product with the input is the identity to float rounding.
            EXPECT_TRUE(MatrixNear(kIdentity, Widen(out) * Widen(m), 0, 2e-6L)) << form.family;
        }
    }
}

TEST(MatrixInverse, InvertsInPlaceWithoutADeterminantPointer) {
    for (const auto& form : FormsOf<SlotId::MatrixInverse>()) {
        Matrix expected;
        // A null determinant pointer is accepted. ASSERT stops the test if the form fails, because
        // the in-place comparison needs a valid expected result.
        ASSERT_NE(form.function(&expected, nullptr, &kIrregular), nullptr);
        Matrix m = kIrregular;
        // Output and input are the same record, and the result must still equal the separately
        // written inverse.
        EXPECT_EQ(form.function(&m, nullptr, &m), &m) << form.family;
        EXPECT_TRUE(SameBits(m, expected)) << form.family;
    }
}

// No usable inverse: null, the output untouched, the determinant still stored.
TEST(MatrixInverse, FailsWithoutTouchingTheOutput) {
    Matrix zeroRow = kGeneral;
    // A zero row makes the determinant exactly 0, so no inverse exists.
    zeroRow.m[2][0] = zeroRow.m[2][1] = zeroRow.m[2][2] = zeroRow.m[2][3] = 0.0f;
    Matrix tiny;  // determinant 1e-39: its reciprocal overflows a float
    // The determinant is 1e-13 cubed times 1, which is 1e-39. That is already below the smallest
    // normal float (about 1.18e-38), and its reciprocal 1e39 exceeds float max (about 3.4e38).
    portable::MatrixScaling(&tiny, 1e-13f, 1e-13f, 1e-13f);
    Matrix withNaN = kGeneral;
    withNaN.m[1][2] = std::nanf("");
    struct Case {
        const char* name;
        Matrix m;
        float determinant;  // as stored; NaN compares equal to NaN
        uint32_t ulps;
    };
    const Case cases[] = {{"zero row", zeroRow, 0.0f, 0},
                          {"determinant 1e-39", tiny, 1e-39f, 4},
                          {"NaN element", withNaN, std::nanf(""), 0}};
    for (const auto& form : FormsOf<SlotId::MatrixInverse>()) {
        for (const Case& c : cases) {
            Matrix out = Poisoned();
            // 12345 is a value no case produces, so a form that skips storing the determinant on
            // failure is caught.
            float det = 12345.0f;
            EXPECT_EQ(form.function(&out, &det, &c.m), nullptr) << form.family << ' ' << c.name;
            // Failure must leave every bit of the output as poisoned.
            EXPECT_TRUE(SameBits(out, Poisoned())) << form.family << ' ' << c.name;
            // The zero and NaN cases need an exact match. The 1e-39 case, a denormal, gets 4 ulps.
            EXPECT_TRUE(NearUlps(det, c.determinant, c.ulps)) << form.family << ' ' << c.name;

            Matrix m = c.m;
            // In place, a failing inverse must also leave the input bytes intact. memcmp compares
            // raw bytes, so a NaN element still counts as unchanged.
            EXPECT_EQ(form.function(&m, nullptr, &m), nullptr) << form.family << ' ' << c.name;
            EXPECT_EQ(std::memcmp(&m, &c.m, sizeof m), 0) << form.family << ' ' << c.name;
        }
    }
}

// A determinant or a reciprocal of it beyond the normal float range, with an
// inverse that fits: every form gives the true inverse (single-precision
// determinants overflow to infinity, reciprocals underflow to 0, and 2x2
// minors of entries near 1e13 overflow too), never zeros or saturated
// elements. The stored determinant is the true one rounded to float. Where
// the inverse itself does not fit, null with the output untouched.
TEST(MatrixInverse, KeepsTheRangeWhenTheDeterminantLeavesIt) {
    // A diagonal's determinant is the product of its entries: 1e10^3 * 1e9 = 1e39, which overflows
    // a float, while the inverse entries 1e-10 and 1e-9 fit.
    const auto diagonal = [](float a, float b, float c, float d) {
        return Matrix{{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}};
    };
    // Scaling all sixteen entries by f multiplies the determinant by f^4, so -1e10 gives a factor
    // of 1e40.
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
    // 3.3e9^4 is about 1.19e38, so its reciprocal, about 8.4e-39, is denormal. The last case's
    // determinant, 1e38^3 * 1e-39 = 1e75, is far past float range, and the inverse element 1e39
    // cannot be stored.
    const Case cases[] = {
        {"determinant 1e39", diagonal(1e10f, 1e10f, 1e10f, 1e9f), true},
        {"determinant 1e48", diagonal(1e12f, 1e12f, 1e12f, 1e12f), true},
        {"determinant 1.2e38, reciprocal denormal", diagonal(3.3e9f, 3.3e9f, 3.3e9f, 3.3e9f), true},
        {"general matrix times -1e10", scaled(kGeneral, -1e10f), true},
        {"general matrix times 1e13, minors overflow", scaled(kIrregular, 1e13f), true},
        {"inverse element 1e39", diagonal(1e38f, 1e38f, 1e38f, 1e-39f), false},
    };
    for (const auto& form : FormsOf<SlotId::MatrixInverse>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const Case& c : cases) {
            // Labels every failure in the loop with the family and case name.
            SCOPED_TRACE(form.family + ": " + c.name);
            // The long double determinant is rounded to float. For the 1e39, 1e48 and 1e75 cases
            // that rounding gives infinity, which the stored value is compared against.
            const float trueDeterminant = static_cast<float>(LDeterminant(Widen(c.m)));
            Matrix out = Poisoned();
            float det = 0.0f;
            if (c.inverts) {
                EXPECT_EQ(form.function(&out, &det, &c.m), &out);
                EXPECT_TRUE(MatrixNear(out, LInverse(Widen(c.m)), 4 + tolerance.ulps, 1e-6L));
            } else {
                EXPECT_EQ(form.function(&out, &det, &c.m), nullptr);
                EXPECT_TRUE(SameBits(out, Poisoned()));
            }
            // This check runs for both branches, so a failing inverse must still store its
            // determinant.
            EXPECT_TRUE(NearUlps(det, trueDeterminant, 4 + tolerance.ulps));
        }
    }
}

// ---- Elementary builders ---------------------------------------------------------

TEST(MatrixBuilders, ScalingAndTranslationWriteEveryElement) {
    Matrix out = Poisoned();
    // MatrixIdentity is checked once as the public entry, not per form.
    EXPECT_EQ(MatrixIdentity(&out), &out);
    EXPECT_TRUE(SameBits(out, kIdentity));

    for (const auto& form : FormsOf<SlotId::MatrixScaling>()) {
        out = Poisoned();
        EXPECT_EQ(form.function(&out, 2.0f, -3.0f, 0.5f), &out);
        // A scaling matrix involves no arithmetic beyond placing the factors, so each form must
        // match the rounded reference bit for bit.
        EXPECT_TRUE(SameBits(out, Round(LScaling(2, -3, 0.5L)))) << form.family;
    }
    for (const auto& form : FormsOf<SlotId::MatrixTranslation>()) {
        out = Poisoned();
        EXPECT_EQ(form.function(&out, 1.0f, -2.0f, 3.5f), &out);
        EXPECT_TRUE(SameBits(out, Round(LTranslation(1, -2, 3.5L)))) << form.family;
    }
}

// Ties each axis to its portable builder, its slot and the unit direction the long double
// reference rotates about.
struct AxisCase {
    const char* name;
    // Typed with the X signature. The Y and Z builders share it, so all three fit in one field.
    runtime::SlotFunction<SlotId::MatrixRotationX> portableForm;
    SlotId slot;
    long double x, y, z;
};

const AxisCase kAxes[] = {{"X", &portable::MatrixRotationX, SlotId::MatrixRotationX, 1, 0, 0},
                          {"Y", &portable::MatrixRotationY, SlotId::MatrixRotationY, 0, 1, 0},
                          {"Z", &portable::MatrixRotationZ, SlotId::MatrixRotationZ, 0, 0, 1}};

// The angles include exact zero, quarter and half turns, negative angles, and -7 and 100, which
// lie outside a single turn.
const float kAngles[] = {0.0f, 0.3f, -1.2f, kPi / 2, kPi, 2.5f, -7.0f, 100.0f};

// One list of forms for the three axis rotations, which share a signature.
std::vector<Form<SlotId::MatrixRotationX>> RotationForms(SlotId slot) {
    // The Y and Z forms are copied into X-typed Form records. This compiles only because the three
    // slots' function types match, and every other slot falls to the X list.
    switch (slot) {
        case SlotId::MatrixRotationY: {
            std::vector<Form<SlotId::MatrixRotationX>> forms;
            for (auto& f : FormsOf<SlotId::MatrixRotationY>())
                forms.push_back({f.family, f.function});
            return forms;
        }
        case SlotId::MatrixRotationZ: {
            std::vector<Form<SlotId::MatrixRotationX>> forms;
            for (auto& f : FormsOf<SlotId::MatrixRotationZ>())
                forms.push_back({f.family, f.function});
            return forms;
        }
        default:
            return FormsOf<SlotId::MatrixRotationX>();
    }
}

TEST(MatrixRotationAboutAnAxis, IsTheLeftHandedRotation) {
    for (const AxisCase& axis : kAxes) {
        for (const auto& form : RotationForms(axis.slot)) {
            const Tolerance tolerance = FamilyTolerance(form.family);
            for (float angle : kAngles) {
                Matrix out = Poisoned();
                EXPECT_EQ(form.function(&out, angle), &out);
                // The absolute allowance adds the family's own, since elements near zero at large
                // angles have no useful ulp scale.
                EXPECT_TRUE(MatrixNear(out, LRotation(axis.x, axis.y, axis.z, angle),
                                       1 + tolerance.ulps, 1e-7L + tolerance.absolute))
                    << form.family << ' ' << axis.name << ' ' << angle;
            }
        }
    }
    // A quarter turn about Z takes X to Y, about X takes Y to Z, about Y takes Z to X.
    Matrix r;
    // In a quarter turn about Z, element [0][1] carries sin(pi/2), which is 1.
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
    // The sine and cosine are evaluated in long double and rounded once, which the builder's
    // entries must match exactly.
    const float s = static_cast<float>(std::sin(static_cast<long double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<long double>(angle)));
    Matrix r;
    portable::MatrixRotationZ(&r, angle);
    EXPECT_EQ(Bits(r.m[0][0]), Bits(c));
    EXPECT_EQ(Bits(r.m[1][1]), Bits(c));
    EXPECT_EQ(Bits(r.m[0][1]), Bits(s));
    // The sine appears negated below the diagonal, making the matrix antisymmetric in s and
    // symmetric in c.
    EXPECT_EQ(Bits(r.m[1][0]), Bits(-s));
}

// The fixture derives from WithStandIns, which provides Put for replacing slots.
class MatrixRotationAxis : public WithStandIns {};

TEST_F(MatrixRotationAxis, RotatesAboutTheNormalisedAxis) {
    struct Case {
        Vector3 axis;
        float angle;
    };
    const Case cases[] = {
        {{1, 2, 2}, 0.8f}, {{-0.3f, 0.1f, 4.0f}, -2.2f}, {{0, 0, 5}, 1.1f}, {{1, 1, 1}, kPi}};
    for (const auto& form : FormsOf<SlotId::MatrixRotationAxis>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const Case& c : cases) {
            const Vector3 axis = c.axis;
            // The length is taken in long double so the reference axis is normalised without float
            // rounding. For example, (1, 2, 2) has length exactly 3.
            const long double length =
                std::sqrt((long double)axis.x * axis.x + (long double)axis.y * axis.y +
                          (long double)axis.z * axis.z);
            Matrix out = Poisoned();
            EXPECT_EQ(form.function(&out, &axis, c.angle), &out);
            EXPECT_TRUE(MatrixNear(
                out, LRotation(axis.x / length, axis.y / length, axis.z / length, c.angle),
                2 + tolerance.ulps, 2e-7L + tolerance.absolute))
                << form.family << " angle " << c.angle;
            // The test passes a local copy and then checks, byte for byte, that the form did not
            // write through its const pointer.
            EXPECT_EQ(std::memcmp(&axis, &c.axis, sizeof axis), 0) << "the caller's axis changed";
        }
    }
}

TEST_F(MatrixRotationAxis, CoordinateAxesGiveTheAxisRotations) {
    for (const AxisCase& axis : kAxes) {
        for (float angle : kAngles) {
            Matrix expected, out;
            axis.portableForm(&expected, angle);
            // The axis has length 3 rather than 1, so the result matches the coordinate rotation
            // only if the builder normalises it.
            const Vector3 v{float(axis.x) * 3.0f, float(axis.y) * 3.0f, float(axis.z) * 3.0f};
            portable::MatrixRotationAxis(&out, &v, angle);
            EXPECT_TRUE(RecordNearUlps(out, expected, 1)) << axis.name << ' ' << angle;
        }
    }
}

TEST_F(MatrixRotationAxis, ZeroAxisLeavesOnlyTheCosineOnTheDiagonal) {
    const Vector3 zero{0, 0, 0};
    Matrix out = Poisoned();
    portable::MatrixRotationAxis(&out, &zero, 0.5f);
    // With a zero axis, the expected result is cos(0.5) rounded to float on the first three
    // diagonal elements, 1 in the last, and 0 everywhere else.
    const float c = static_cast<float>(std::cos(0.5L));
    EXPECT_TRUE(SameBits(out, Round(LScaling(c, c, c))));
}

// The axis goes through the table: a probe that always answers +Z turns any
// axis into a rotation about Z, and it sees a copy, never the caller's record.
const Vector3* probedAxis = nullptr;
// Records the pointer it was given and always writes +Z, whatever the input.
Vector3* AlwaysZ(Vector3* out, const Vector3* v) {
    probedAxis = v;
    *out = {0, 0, 1};
    return out;
}

TEST_F(MatrixRotationAxis, NormalisesThroughThePublicEntry) {
    // Installs AlwaysZ in the normalise slot, so the portable axis builder receives +Z whenever it
    // normalises through the table.
    Put<SlotId::Vec3Normalize>(&AlwaysZ);
    const Vector3 axis{1, 0, 0};
    Matrix out, expected;
    // The axis passed is X, yet the result must match a rotation about Z. That happens only if
    // normalisation went through the slot.
    portable::MatrixRotationAxis(&out, &axis, 0.4f);
    portable::MatrixRotationZ(&expected, 0.4f);
    EXPECT_TRUE(RecordNearUlps(out, expected, 1));
    // The probe must see a different address from the caller's record, and the caller's x must be
    // unchanged.
    EXPECT_NE(probedAxis, &axis);
    EXPECT_EQ(axis.x, 1.0f);
}

// ---- From a quaternion, from yaw, pitch and roll -------------------------------

TEST(MatrixRotationQuaternion, UnitQuaternionsGiveTheirRotation) {
    // Long double helpers build unit quaternions from an axis and an angle. The last case has
    // angle 0, so its rotation is the identity.
    const Quaternion cases[] = {
        AxisAngleQuaternion(0, 0, 1, 0.5L), AxisAngleQuaternion(0.6L, 0, 0.8L, -2.0L),
        AxisAngleQuaternion(2 / 3.0L, -1 / 3.0L, 2 / 3.0L, 3.0L), AxisAngleQuaternion(1, 0, 0, 0)};
    for (const auto& form : FormsOf<SlotId::MatrixRotationQuaternion>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const Quaternion& q : cases) {
            Matrix out = Poisoned();
            EXPECT_EQ(form.function(&out, &q), &out);
            EXPECT_TRUE(
                MatrixNear(out, LRotationOf(q), 2 + tolerance.ulps, 3e-7L + tolerance.absolute))
                << form.family << ' ' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w;
        }
    }
}

// The quaternion is not normalised: w enters only through products with the
// vector part, and the vector part enters squared.
TEST(MatrixRotationQuaternion, UsesANonUnitQuaternionAsGiven) {
    struct Case {
        Quaternion q;
        Matrix expected;
    };
    // With a zero vector part, w never enters, so (0, 0, 0, 2) still gives the identity. For (1,
    // 2, 3, 4): [0][0] = 1 - 2(4 + 9) = -25, [0][1] = 2(2 + 12) = 28, [0][2] = 2(3 - 8) = -10.
    const Case cases[] = {
        {{0, 0, 0, 1}, kIdentity},
        {{0, 0, 0, 2}, kIdentity},
        {{1, 2, 3, 4}, {{{-25, 28, -10, 0}, {-20, -19, 20, 0}, {22, 4, -9, 0}, {0, 0, 0, 1}}}}};
    for (const auto& form : FormsOf<SlotId::MatrixRotationQuaternion>()) {
        for (const Case& c : cases) {
            Matrix out;
            form.function(&out, &c.q);
            // The expected entries are small integers, so only the family's ulps are allowed.
            EXPECT_TRUE(RecordNearUlps(out, c.expected, FamilyTolerance(form.family).ulps))
                << form.family << ' ' << c.q.x << ' ' << c.q.y << ' ' << c.q.z << ' ' << c.q.w;
        }
    }
}

// This fixture derives from WithStandIns so the composition test below can replace both slots it
// uses.
class MatrixRotationYawPitchRoll : public WithStandIns {};

// Roll about Z first, then pitch about X, then yaw about Y.
TEST_F(MatrixRotationYawPitchRoll, TurnsByRollThenPitchThenYaw) {
    struct Case {
        float yaw, pitch, roll;
    };
    const Case cases[] = {{0, 0, 0},    {0.7f, 0, 0},         {0, -0.4f, 0},
                          {0, 0, 1.3f}, {0.5f, 0.25f, -1.0f}, {-2.5f, 1.2f, 3.0f}};
    for (const auto& form : FormsOf<SlotId::MatrixRotationYawPitchRoll>()) {
        const Tolerance tolerance = FamilyTolerance(form.family);
        for (const Case& c : cases) {
            // The long double reference multiplies roll, then pitch, then yaw.
            const LMatrix expected = LRotation(0, 0, 1, c.roll) * LRotation(1, 0, 0, c.pitch) *
                                     LRotation(0, 1, 0, c.yaw);
            Matrix out = Poisoned();
            EXPECT_EQ(form.function(&out, c.yaw, c.pitch, c.roll), &out);
            EXPECT_TRUE(MatrixNear(out, expected, 4 + tolerance.ulps, 4e-7L + tolerance.absolute))
                << form.family << ' ' << c.yaw << ' ' << c.pitch << ' ' << c.roll;
        }
    }
    Matrix identity, yawOnly, rotationY;
    // All-zero angles must give the identity exactly, bit for bit.
    portable::MatrixRotationYawPitchRoll(&identity, 0, 0, 0);
    EXPECT_TRUE(SameBits(identity, kIdentity));
    portable::MatrixRotationYawPitchRoll(&yawOnly, 0.9f, 0, 0);
    portable::MatrixRotationY(&rotationY, 0.9f);
    // Yaw alone must be within 2 ulps of the Y builder, with 1e-7 absolute slack near zero.
    EXPECT_TRUE(RecordNearUlps(yawOnly, rotationY, 2, 1e-7f));
}

// Both steps go through the table: the quaternion comes from slot 25 and the
// matrix from slot 38, whatever those slots hold.
Quaternion* FixedQuaternion(Quaternion* out, float yaw, float pitch, float roll) {
    *out = {yaw, pitch, roll, 0.0f};
    // FixedQuaternion puts yaw, pitch and roll into x, y and z with w = 0, so the next step's
    // input shows which argument went where.
    return out;
}
// Holds the quaternion the matrix slot received, for the checks at the end of the test.
Quaternion seenQuaternion;
// Ignores the quaternion for its output and returns diag(7, 8, 9, 1), so a result with those
// entries can only have come from this slot.
Matrix* RecordingMatrix(Matrix* out, const Quaternion* q) {
    seenQuaternion = *q;
    return MatrixScaling(out, 7, 8, 9);
}

TEST_F(MatrixRotationYawPitchRoll, ComposesThroughThePublicEntries) {
    // Both slots are replaced before the portable yaw-pitch-roll entry is called.
    Put<SlotId::QuaternionRotationYawPitchRoll>(&FixedQuaternion);
    Put<SlotId::MatrixRotationQuaternion>(&RecordingMatrix);
    Matrix out;
    EXPECT_EQ(portable::MatrixRotationYawPitchRoll(&out, 1.0f, 2.0f, 3.0f), &out);
    Matrix expected;
    portable::MatrixScaling(&expected, 7, 8, 9);
    // The output must carry the scaling bits, so the matrix slot's result is handed back
    // unchanged.
    EXPECT_TRUE(SameBits(out, expected));
    // x, y and z must be 1, 2 and 3, so the quaternion slot received yaw, pitch and roll in that
    // order and its result went straight to the matrix slot.
    EXPECT_EQ(seenQuaternion.x, 1.0f);
    EXPECT_EQ(seenQuaternion.y, 2.0f);
    EXPECT_EQ(seenQuaternion.z, 3.0f);
}

}  // namespace
}  // namespace v3id::test
