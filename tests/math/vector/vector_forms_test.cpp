// The single-vector operations, once per family: transforms by a matrix,
// normalisation, the four-dimensional cross product and the interpolations.
// Each family's result is compared with the portable form's and with a
// double reference; the portable form with the reference alone.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/vector/thresholds.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_vector.h"
#include "tests/support/tolerance.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::FormTest;
using test::OperationKind;
using test::Reference;
using test::SameBits;
using test::Samples;
using test::TransformKind;

// Serves two purposes: it poisons matrix entries that a form must skip, and it is the expected
// IEEE result when a coordinate transform divides by w = 0.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The ranges of the random inputs: small values, the usual range, and
// larger ones whose products reach the full mantissa.
struct Range {
    // Random inputs are drawn from [-limit, limit].
    float limit;
    int trials;
    // A fixed seed makes every run draw the same sequence, so a failing trial number can be
    // reproduced.
    uint32_t seed;
};
// Each range reseeds its own Samples. For example, the middle entry runs 200 trials with
// components in [-4, 4], seeded 20261212, and the first runs only 50 trials within [-2, 2].
constexpr Range kRanges[] = {{2, 50, 101}, {4, 200, 20261212}, {8, 200, 20260101}};

// The record type that slot S's function writes, as RecordsOf reports it for the dispatched
// function type.
template <SlotId S>
using OutputOf = typename test::RecordsOf<runtime::SlotFunction<S>>::Output;

// Every record of slot S's argument list, as the leading floats of Vector4s:
// writing over input `slot` gives what writing into a separate record gives,
// and a narrower record leaves the floats after it alone. `scalars` follow
// the record arguments.
template <typename Function, std::size_t Inputs, typename... Scalars>
void ExpectOutputMayBeAnyInput(Function function, const std::string& family, Scalars... scalars) {
    using Record = typename test::RecordsOf<Function>::Output;
    // Four distinct records, so an output written over one input can be told apart from the
    // others. Four is the widest argument list tested here (the splines); narrower records read
    // only the leading floats of each.
    const Vector4 inputs[4] = {{1, -2, 3, 0.5f}, {-0.5f, 4, 2, -3}, {2, 2, -1, 1}, {0, 1, 5, -2}};
    // Calls the function with Inputs record pointers, records + 0 up to records + Inputs - 1, each
    // reinterpreted as Record, and then the trailing scalars. The immediately invoked template
    // lambda expands the index pack into exactly the function's arity.
    auto run = [&](Vector4* records, Vector4* out) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            function(reinterpret_cast<Record*>(out),
                     reinterpret_cast<const Record*>(records + I)..., scalars...);
        }
        (std::make_index_sequence<Inputs>{});
    };
    // The first run works on an unaliased copy and writes into a separate, zeroed Vector4. That
    // result is what each aliased run must reproduce.
    Vector4 records[4];
    std::memcpy(records, inputs, sizeof records);
    Vector4 separate = {};
    run(records, &separate);
    // Each slot is restored from inputs first, because the previous iteration overwrote one
    // record.
    for (std::size_t slot = 0; slot < Inputs; ++slot) {
        std::memcpy(records, inputs, sizeof records);
        // The expected record keeps the input's trailing floats and takes the separate result only
        // in its leading sizeof(Record) bytes. For a Vector2 result over slot 0 it is {sx, sy, 3,
        // 0.5}, so a form that writes past its width fails.
        Vector4 expected = inputs[slot];
        std::memcpy(&expected, &separate, sizeof(Record));
        // The output pointer now aliases input `slot`, which the function also reads through its
        // own argument.
        run(records, &records[slot]);
        // The whole Vector4 is compared, which checks both the written components and the
        // untouched tail.
        EXPECT_TRUE(SameBits(records[slot], expected)) << family << " writing over input " << slot;
    }
}

// ---- Transforms ---------------------------------------------------------------

// Distinct, exactly representable elements; column 4 gives w values well
// away from 0 and from 1 for the test points.
constexpr Matrix kM = {{{1.5f, -0.5f, 2.0f, 0.25f},
                        {0.75f, 2.5f, -1.0f, -0.5f},
                        {-2.0f, 0.5f, 1.25f, 0.125f},
                        {3.0f, -4.0f, 0.5f, 2.0f}}};
// Narrow input types take only the leading components of these points.
const Vector4 kPoints[] = {{1, 2, 3, -1.5f}, {-0.5f, 0.25f, 4, -1.5f}, {7, -3, -2.5f, -1.5f}};
// The base for matrices that isolate the division by w; only element [3][3] is changed.
constexpr Matrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// S selects the dispatched slot. K selects the reference formula and, through kKind, the tolerance
// class.
template <SlotId S, TransformKind K>
class TransformForms : public FormTest<S> {
  protected:
    using Out = typename test::RecordsOf<runtime::SlotFunction<S>>::Output;
    using In = typename test::RecordsOf<runtime::SlotFunction<S>>::Input;
    // Coordinate transforms divide by w, so they are judged with the reciprocal tolerance; points
    // and directions use the plain transform tolerance.
    static constexpr OperationKind kKind =
        K == TransformKind::Coordinate ? OperationKind::Reciprocal : OperationKind::Transform;

    // The portable coordinate transforms round the sums and w before they
    // divide: two ulps from the reference where inputs are arbitrary.
    void ExpectAgrees(const In& v, const Matrix& m, const Matrix& referenceMatrix,
                      uint32_t portableUlps = 1) {
        // The 0xCD fill makes any component the form leaves unwritten show up as a stray value
        // rather than a lucky match.
        Out out, portableOut;
        std::memset(&out, 0xCD, sizeof out);
        // Every form must return its output pointer.
        EXPECT_EQ(this->form()(&out, &v, &m), &out);
        this->portableForm()(&portableOut, &v, &m);
        // The reference uses referenceMatrix, not m, so a poisoned m is still judged against the
        // clean matrix.
        const Reference<Out> reference = test::ReferenceTransform<Out>(v, referenceMatrix, K);
        EXPECT_TRUE(this->Agrees(out, portableOut, reference.value, reference.magnitude, kKind,
                                 portableUlps));
    }

    void AgreesWithTheRowVectorProduct() {
        for (const Vector4& p : kPoints) {
            SCOPED_TRACE(::testing::Message() << "point " << p.x << " " << p.y << " " << p.z);
            // Leading<In> narrows each fixed point to the input width before the fixed matrix kM
            // is applied.
            ExpectAgrees(test::Leading<In>(p), kM, kM);
        }
        for (const Range& range : kRanges) {
            Samples samples(range.seed);
            for (int trial = 0; trial < range.trials; ++trial) {
                SCOPED_TRACE(::testing::Message()
                             << "inputs within " << range.limit << ", trial " << trial);
                // Coordinate transforms draw their matrix from Projective(); the others take
                // arbitrary elements in the range. The portable coordinate form is given two ulps,
                // per the note above ExpectAgrees.
                const Matrix m = K == TransformKind::Coordinate
                                     ? samples.Projective()
                                     : samples.Any<Matrix>(-range.limit, range.limit);
                ExpectAgrees(samples.Any<In>(-range.limit, range.limit), m, m,
                             K == TransformKind::Coordinate ? 2 : 1);
            }
        }
    }

    // Rows of input lanes that are absent (z of a two-component input; the
    // translation of a direction) and columns the result does not hold may
    // hold anything: an infinity or NaN there must not reach the result (it
    // would if it were multiplied by zero instead of skipped).
    void UnusedRowsAndColumnsAreNotRead() {
        // Both an infinity and a NaN are tried, since either would survive a multiplication by
        // zero (inf * 0 and NaN * 0 are NaN).
        for (float poison : {kInf, kNaN}) {
            Matrix poisoned = kM;
            // A two-component input has no z, so row 2 of the matrix is never needed.
            if (sizeof(In) < sizeof(Vector3))
                for (float& e : poisoned.m[2]) e = poison;
            // A direction has no translation (row 3). It also poisons every column at or beyond
            // the output width; for Vec3TransformNormal that is column 3, for Vec2TransformNormal
            // columns 2 and 3.
            if (K == TransformKind::Direction) {
                for (float& e : poisoned.m[3]) e = poison;
                for (int column = sizeof(Out) / sizeof(float); column < 4; ++column)
                    for (auto& row : poisoned.m) row[column] = poison;
            }
            SCOPED_TRACE(poison);
            // The clean kM is the reference, so any poison that reaches the result makes Agrees
            // fail.
            ExpectAgrees(test::Leading<In>(kPoints[0]), poisoned, kM);
        }
    }

    // Writing over the input (for a Vector4 result: over a Vector4 whose
    // leading floats are the input) gives what writing elsewhere gives.
    void OutputMayBeTheInput() {
        Samples samples(7);
        for (int trial = 0; trial < 20; ++trial) {
            // Trial 0 uses a fixed, readable input; the rest are random.
            const Vector4 input = trial == 0 ? Vector4{1.25f, -2, 3, 0.5f} : samples.Any<Vector4>();
            const Matrix m = samples.Projective();
            // A Vector4 buffer is wide enough for every In and Out, so the aliased call never
            // reads or writes past it.
            Vector4 buffer = input;
            Out separate;
            this->form()(&separate, reinterpret_cast<const In*>(&input), &m);
            this->form()(reinterpret_cast<Out*>(&buffer), reinterpret_cast<const In*>(&buffer), &m);
            // Only the Out-sized prefix is compared, and memcmp compares bytes, so a NaN result
            // still matches itself.
            EXPECT_EQ(std::memcmp(&buffer, &separate, sizeof(Out)), 0) << "trial " << trial;
        }
    }

    // A narrow result is written without touching the record after it.
    void NeighbourIsUntouched() {
        const Matrix m = Samples(3).Projective();
        Out out[2];
        // Both records start as 0x77 bytes; only out[0] may change.
        std::memset(out, 0x77, sizeof out);
        this->form()(&out[0], reinterpret_cast<const In*>(&kPoints[1]), &m);
        unsigned char untouched[sizeof(Out)];
        std::memset(untouched, 0x77, sizeof untouched);
        // Any write past out[0], such as a full-width store of a narrow result, alters this byte
        // pattern.
        EXPECT_EQ(std::memcmp(&out[1], untouched, sizeof untouched), 0);
    }

    // Forms that look at the matrix's alignment load it with aligned loads or
    // in halves; either way the bits of the result are the same.
    void MatrixAlignmentChangesNothing() {
        const Matrix m = Samples(11).Projective();
        const In in = Samples(13).Any<In>();
        // storage is 16-byte aligned, so offset 0 gives an aligned matrix and offsets 4, 8 and 12
        // give matrices aligned only to 4 or 8 bytes.
        alignas(16) unsigned char storage[sizeof(Matrix) + 16];
        auto placed = [&](std::size_t offset) {
            std::memcpy(storage + offset, &m, sizeof m);
            return reinterpret_cast<const Matrix*>(storage + offset);
        };
        Out expected;
        // The 16-aligned placement gives the bits every misaligned placement must reproduce.
        this->form()(&expected, &in, placed(0));
        for (std::size_t offset : {4u, 8u, 12u}) {
            Out got;
            this->form()(&got, &in, placed(offset));
            EXPECT_TRUE(SameBits(got, expected)) << "offset " << offset;
        }
    }
};

// Defines the suite alias and the four tests that apply to every transform, then instantiates the
// suite for every form. The unused-row test is added below only for the suites that have unused
// rows or columns.
#define V3ID_TRANSFORM_FORMS(Suite, Slot, Kind)                                       \
    using Suite = TransformForms<SlotId::Slot, TransformKind::Kind>;                  \
    TEST_P(Suite, AgreesWithTheRowVectorProduct) { AgreesWithTheRowVectorProduct(); } \
    TEST_P(Suite, OutputMayBeTheInput) { OutputMayBeTheInput(); }                     \
    TEST_P(Suite, NeighbourIsUntouched) { NeighbourIsUntouched(); }                   \
    TEST_P(Suite, MatrixAlignmentChangesNothing) { MatrixAlignmentChangesNothing(); } \
    V3ID_FOR_EVERY_FORM(Suite)

// Point transforms: the full matrix is used.
V3ID_TRANSFORM_FORMS(Vec2TransformForms, Vec2Transform, Point);
V3ID_TRANSFORM_FORMS(Vec3TransformForms, Vec3Transform, Point);
V3ID_TRANSFORM_FORMS(Vec4TransformForms, Vec4Transform, Point);
// Direction transforms skip the translation row, so UnusedRowsAndColumnsAreNotRead poisons rows
// and columns for them.
V3ID_TRANSFORM_FORMS(Vec2TransformNormalForms, Vec2TransformNormal, Direction);
V3ID_TRANSFORM_FORMS(Vec3TransformNormalForms, Vec3TransformNormal, Direction);
// Coordinate transforms divide by w and are judged with the reciprocal tolerance.
V3ID_TRANSFORM_FORMS(Vec2TransformCoordForms, Vec2TransformCoord, Coordinate);
V3ID_TRANSFORM_FORMS(Vec3TransformCoordForms, Vec3TransformCoord, Coordinate);

// The operations that leave a row or column of the matrix unused.
TEST_P(Vec2TransformForms, UnusedRowsAndColumnsAreNotRead) { UnusedRowsAndColumnsAreNotRead(); }
// A Coordinate kind, so only row 2 (the absent z) is poisoned. w still needs column 3.
TEST_P(Vec2TransformCoordForms, UnusedRowsAndColumnsAreNotRead) {
    UnusedRowsAndColumnsAreNotRead();
}
// Rows 2 and 3 and columns 2 and 3 are all poisoned here.
TEST_P(Vec2TransformNormalForms, UnusedRowsAndColumnsAreNotRead) {
    UnusedRowsAndColumnsAreNotRead();
}
// Row 3 and column 3 are poisoned.
TEST_P(Vec3TransformNormalForms, UnusedRowsAndColumnsAreNotRead) {
    UnusedRowsAndColumnsAreNotRead();
}

// How each family treats w: the portable form divides unless w lies within
// 2^-23 of 1 (then the undivided components are the result, bit for bit) and
// leaves w = 0 to IEEE arithmetic; the SSE forms always divide by a refined
// reciprocal, so w = 1 may cost the last bit and w = 0 gives no finite
// component; the 3DNow! form always divides and saturates at w = 0.
TEST_P(Vec3TransformCoordForms, DivisionByW) {
    const Vector3 p = {3, 5, -7};
    // With the identity elsewhere, the point's w' is just w, so each output component is the input
    // component over w, or the input itself where the division is skipped.
    auto withW = [](float w) {
        Matrix m = kIdentity;
        m.m[3][3] = w;
        return m;
    };
    Vector3 out;
    // The portable form gets the full table; every other family returns from its own branch below.
    if (portable()) {
        // The undivided cases lie within 2^-23 of 1, matching FloatNearlyEqual; 1 + 2^-22 and 1 -
        // 3·2^-24 are the nearest floats just outside it.
        const struct {
            float w;
            bool divides;
        } cases[] = {
            {1.0f, false},
            {1.0f + 0x1p-23f, false},
            {1.0f - 0x1p-23f, false},
            {1.0f - 0x1p-24f, false},
            {1.0f + 0x1p-22f, true},
            {1.0f - 0x3p-24f, true},
            {2.0f, true},
            {-1.0f, true},
            {0.1f, true},
        };
        for (const auto& c : cases) {
            const Matrix m = withW(c.w);
            form()(&out, &p, &m);
            if (c.divides) {
                // The quotient is taken in double and rounded once, so the form may be at most one
                // ulp away.
                const Vector3 divided = {float(3 / double(c.w)), float(5 / double(c.w)),
                                         float(-7 / double(c.w))};
                EXPECT_TRUE(test::RecordNearUlps(out, divided, 1)) << "w = " << c.w;
                // Confirms the division really happened: for w = 2 the result is {1.5, 2.5, -3.5},
                // not p.
                EXPECT_FALSE(SameBits(out, p)) << "w = " << c.w;
            } else {
                EXPECT_TRUE(SameBits(out, p)) << "w = " << c.w;
            }
        }
        // Column 4 all zero: w' = 0, and nothing guards the division.
        const Vector3 zeroY = {3, 0, -7};
        const Matrix noW = withW(0);
        form()(&out, &zeroY, &noW);
        EXPECT_EQ(out.x, kInf);
        EXPECT_TRUE(std::isnan(out.y));
        EXPECT_EQ(out.z, -kInf);
        return;
    }
    // Only the plain 3DNow! family is checked here; 3dnow_ext falls through to the last branch.
    if (family() == "3dnow") {
        const Vector3 v = {1.0f, -4.0f, 8.0f};
        const Matrix halves = withW(2), noW = withW(0);
        form()(&out, &v, &halves);
        // Dividing by 2 is exact, so the halves must match bit for bit.
        EXPECT_TRUE(SameBits(out, Vector3{0.5f, -2.0f, 4.0f}));
        form()(&out, &v, &noW);
        // Saturation gives ±FLT_MAX by the sign of the numerator. Only x and y are checked.
        EXPECT_EQ(out.x, FLT_MAX);
        EXPECT_EQ(out.y, -FLT_MAX);
        return;
    }
    // Every other family: a refined reciprocal may cost the last bit at w = 1, so one ulp is
    // allowed, and w = 0 must leave no finite component.
    const Vector3 in = {0.3f, -7.0f, 1e6f};
    const Matrix identity = withW(1), noW = withW(0);
    form()(&out, &in, &identity);
    EXPECT_TRUE(test::RecordNearUlps(out, in, 1));
    form()(&out, &in, &noW);
    EXPECT_FALSE(std::isfinite(out.x) || std::isfinite(out.y) || std::isfinite(out.z));
}

// The two-component portable form follows the same rule as the three.
using Vec2TransformCoordOnPortable = Vec2TransformCoordForms;
// Reuses the suite type under a new name so that it can be instantiated for the portable family
// alone.
TEST_P(Vec2TransformCoordOnPortable, SkipsTheDivisionOnlyWhenWIsNearlyOne) {
    const Vector2 p = {3, 5};
    for (float w : {1.0f, 1.0f + 0x1p-23f, 1.0f - 0x1p-23f, 1.0f - 0x1p-24f, 1.0f + 0x1p-22f,
                    1.0f - 0x3p-24f, 2.0f, -1.0f, 0.1f}) {
        Matrix m = kIdentity;
        m.m[3][3] = w;
        Vector2 out;
        form()(&out, &p, &m);
        // The expectation is taken from FloatNearlyEqual itself, so it follows the shared
        // threshold if that changes.
        if (detail::FloatNearlyEqual(w, 1.0f)) {
            EXPECT_TRUE(SameBits(out, p)) << "w = " << w;
        } else {
            EXPECT_TRUE(
                test::RecordNearUlps(out, Vector2{float(3 / double(w)), float(5 / double(w))}, 1))
                << "w = " << w;
        }
    }
}
V3ID_FOR_FAMILIES(Vec2TransformCoordOnPortable, "portable");

// ---- Normalisation --------------------------------------------------------------

template <SlotId S>
class NormalizeForms : public FormTest<S> {
  protected:
    using Record = OutputOf<S>;

    // Checks one input against the portable form and a reference; the 0xCD fill exposes unwritten
    // components.
    void ExpectUnit(const Record& in, const Reference<Record>& reference) {
        Record out, portableOut;
        std::memset(&out, 0xCD, sizeof out);
        EXPECT_EQ(this->form()(&out, &in), &out);
        this->portableForm()(&portableOut, &in);
        EXPECT_TRUE(this->Agrees(out, portableOut, reference.value, reference.magnitude,
                                 OperationKind::Normalize));
    }

    void ScalesToUnitLength(std::initializer_list<std::pair<Record, Record>> named) {
        // Named cases have an exact unit expectation, so their magnitude is 1.
        for (const auto& [in, expected] : named) ExpectUnit(in, {expected, 1.0f});
        for (const Range& range : kRanges) {
            Samples samples(range.seed);
            for (int trial = 0; trial < range.trials; ++trial) {
                const Record in = samples.Any<Record>(-range.limit, range.limit);
                ExpectUnit(in, test::ReferenceNormalize(in));
            }
        }
        // A wider range of ±100 gives squared lengths up to 4·10^4 for four components, well away
        // from the zero threshold.
        Samples large(17);
        for (int trial = 0; trial < 200; ++trial) {
            const Record in = large.Any<Record>(-100, 100);
            ExpectUnit(in, test::ReferenceNormalize(in));
        }
    }
};

using Vec2NormalizeForms = NormalizeForms<SlotId::Vec2Normalize>;
using Vec3NormalizeForms = NormalizeForms<SlotId::Vec3Normalize>;
using Vec4NormalizeForms = NormalizeForms<SlotId::Vec4Normalize>;

// |(3, 4)| = 5, so the unit vector is (0.6, 0.8).
TEST_P(Vec2NormalizeForms, ScalesToUnitLength) { ScalesToUnitLength({{{3, 4}, {0.6f, 0.8f}}}); }
TEST_P(Vec3NormalizeForms, ScalesToUnitLength) {
    // |(1, -2, 3)| = sqrt(1 + 4 + 9) = sqrt(14). The expected components are k, -2k and 3k,
    // rounded from double.
    const double k = 1 / std::sqrt(14.0);
    // 3e15 and -4e15 square to about 2.5e31, within float range, and scale to (0.6, 0, -0.8).
    // 1.000004 squares to about 1 + 8e-6, outside the 2^-23 copy band, so it is scaled to (1, 0,
    // 0).
    ScalesToUnitLength({{{1, -2, 3}, {float(k), float(-2 * k), float(3 * k)}},
                        {{3e15f, 0, -4e15f}, {0.6f, 0, -0.8f}},
                        {{1, 0, 0}, {1, 0, 0}},
                        {{2, 0, 0}, {1, 0, 0}},
                        {{0, 3, 4}, {0, 0.6f, 0.8f}},
                        {{1.000004f, 0, 0}, {1, 0, 0}}});
}
TEST_P(Vec4NormalizeForms, ScalesToUnitLength) {
    // |(1, 1, 1, 1)| = 2; the second case checks that the sign is kept, giving (0, 0, 0, -1).
    ScalesToUnitLength({{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}, {{0, 0, 0, -2}, {0, 0, 0, -1}}});
}

TEST_P(Vec2NormalizeForms, OutputMayBeTheInput) {
    // One record input, so the output can only overwrite the vector being normalised.
    ExpectOutputMayBeAnyInput<Function, 1>(form(), family());
}
TEST_P(Vec3NormalizeForms, OutputMayBeTheInput) {
    ExpectOutputMayBeAnyInput<Function, 1>(form(), family());
}
TEST_P(Vec4NormalizeForms, OutputMayBeTheInput) {
    ExpectOutputMayBeAnyInput<Function, 1>(form(), family());
}

// Every family's form gives zero for a zero vector, as the portable form
// does.
TEST_P(Vec3NormalizeForms, ZeroStaysZero) {
    const Vector3 zero = {0, 0, 0};
    // Prefilled with 7 so that an unwritten output cannot pass as zero.
    Vector3 out = {7, 7, 7};
    form()(&out, &zero);
    EXPECT_TRUE(test::RecordNearUlps(out, zero, 0));
}
V3ID_FOR_EVERY_FORM(Vec2NormalizeForms);
V3ID_FOR_EVERY_FORM(Vec3NormalizeForms);
V3ID_FOR_EVERY_FORM(Vec4NormalizeForms);

// Where each family puts the zero threshold of Vec3Normalize: the portable
// form gives zero at or below the smallest normal squared length (and for
// NaN), and copies a squared length within 2^-23 of 1 bit for bit; the SSE
// forms give zero below a squared length of 2^-46.
using Vec3NormalizeOnPortable = Vec3NormalizeForms;
TEST_P(Vec3NormalizeOnPortable, DegenerateAndNearUnitLengths) {
    Vector3 out;
    const struct {
        Vector3 in;
        bool copied;
        const char* why;
    } unitCases[] = {
        {{1, 0, 0}, true, "exactly unit"},
        {{0.6f, 0.8f, 0}, true, "squared length rounds to within 2^-23 of 1"},
        {{1, 0x1p-12f, 0x1p-12f}, true, "squared length exactly 1 + 2^-23"},
        {{1 - 0x1p-24f, 0, 0}, true, "squared length 1 - 2^-23"},
        {{1 - 0x1p-23f, 0, 0}, false, "squared length 1 - 2^-22"},
        {{1 + 0x1p-23f, 0, 0}, false, "squared length 1 + 2^-22"},
    };
    for (const auto& c : unitCases) {
        form()(&out, &c.in);
        if (c.copied) {
            EXPECT_TRUE(SameBits(out, c.in)) << c.why;
        } else {
            EXPECT_FALSE(SameBits(out, c.in)) << c.why;
            EXPECT_TRUE(test::RecordNearUlps(out, Vector3{1, 0, 0}, 1)) << c.why;
        }
    }
    // 2^-63 squared is 2^-126, the smallest normal float, which is exactly the threshold. -0.0 and
    // a NaN component must also give the zero vector.
    const Vector3 zeroCases[] = {
        {0, 0, 0},        {1e-20f, 0, 0},  // squared length 1e-40, below the threshold
        {0x1p-63f, 0, 0},                  // squared length exactly the threshold
        {kNaN, 1, 0},     {-0.0f, 0, 0},
    };
    for (const Vector3& in : zeroCases) {
        // Reset before each case, so a form that skips writing on the zero path fails.
        out = {7, 7, 7};
        form()(&out, &in);
        EXPECT_TRUE(SameBits(out, Vector3{0, 0, 0})) << in.x << " " << in.y << " " << in.z;
    }
    // Just above the threshold the vector is still scaled.
    const Vector3 tiny = {0x1.01p-63f, 0, 0};
    form()(&out, &tiny);
    EXPECT_TRUE(SameBits(out, Vector3{1, 0, 0}));
}
V3ID_FOR_FAMILIES(Vec3NormalizeOnPortable, "portable");

using Vec3NormalizeOnSseClass = Vec3NormalizeForms;
TEST_P(Vec3NormalizeOnSseClass, ZeroBelowASquaredLengthOfTwoToMinus46) {
    struct Case {
        Vector3 in;
        bool zero;
    };
    Vector3 out;
    // (2^-23)^2 = 2^-46, about 1.42e-14: the smallest squared length these forms still scale.
    const float edge = std::ldexp(1.0f, -23);  // squared: exactly 2^-46
    const Case cases[] = {
        {{0, 0, 0}, true},
        {{1e-8f, 0, 0}, true},  // squared length 1e-16 < 2^-46
        {{std::nextafter(edge, 0.0f), 0, 0}, true},
        {{kNaN, 1, 0}, true},
        {{edge, 0, 0}, false},
        {{0, 0, 2e-7f}, false},  // squared 4e-14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x = " << c.in.x);
        form()(&out, &c.in);
        if (c.zero) {
            EXPECT_TRUE(test::RecordNearUlps(out, Vector3{0, 0, 0}, 0));
        } else {
            const Reference<Vector3> unit = test::ReferenceNormalize(c.in);
            // Judged against the double reference with the family's normalisation tolerance, at
            // magnitude 1.
            EXPECT_TRUE(test::RecordWithinTolerance(out, unit.value,
                                                    tolerance(OperationKind::Normalize), 1.0f));
        }
    }
}
V3ID_FOR_FAMILIES(Vec3NormalizeOnSseClass, "sse", "sse2");

// The portable rules in two and four components; the SSE four-component
// form has no zero test, so a zero vector gives NaN.
using Vec2NormalizeOnPortable = Vec2NormalizeForms;
TEST_P(Vec2NormalizeOnPortable, GivesZeroBelowTheThreshold) {
    // Each 1e-20 squares to 1e-40, so the squared length 2e-40 is below the smallest normal float.
    const Vector2 tiny = {1e-20f, 1e-20f};
    Vector2 out = {7, 7};
    form()(&out, &tiny);
    EXPECT_TRUE(SameBits(out, Vector2{0, 0}));
}
V3ID_FOR_FAMILIES(Vec2NormalizeOnPortable, "portable");

using Vec4NormalizeOnPortable = Vec4NormalizeForms;
TEST_P(Vec4NormalizeOnPortable, CopiesAUnitVectorAndZeroesNaN) {
    Vector4 out;
    // Each 0.5 squares to 0.25 and they sum to exactly 1, so the vector is copied bit for bit.
    const Vector4 unit = {0.5f, 0.5f, 0.5f, 0.5f};
    form()(&out, &unit);
    EXPECT_TRUE(SameBits(out, unit));
    const Vector4 nan = {1, 2, 3, kNaN};
    form()(&out, &nan);
    EXPECT_TRUE(SameBits(out, Vector4{0, 0, 0, 0}));
}
V3ID_FOR_FAMILIES(Vec4NormalizeOnPortable, "portable");

using Vec4NormalizeOnSse = Vec4NormalizeForms;
TEST_P(Vec4NormalizeOnSse, ZeroGivesNaN) {
    Vector4 out;
    const Vector4 zero = {0, 0, 0, 0};
    form()(&out, &zero);
    // Only x and w are checked for NaN.
    EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.w));
}
V3ID_FOR_FAMILIES(Vec4NormalizeOnSse, "sse");

// ---- Cross product ------------------------------------------------------------

using Vec4CrossForms = FormTest<SlotId::Vec4Cross>;

// Each float product is exact in double, so only the three additions round.
double Dot(const Vector4& a, const Vector4& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
}

TEST_P(Vec4CrossForms, OfTheFirstThreeAxesIsMinusTheFourth) {
    // The cross of e_x, e_y and e_z is -e_w. Swapping the first two inputs flips the sign to +e_w.
    const Vector4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0}, z = {0, 0, 1, 0};
    Vector4 out;
    EXPECT_EQ(form()(&out, &x, &y, &z), &out);
    EXPECT_TRUE(test::RecordNearUlps(out, Vector4{0, 0, 0, -1}, 0));
    form()(&out, &y, &x, &z);
    EXPECT_TRUE(test::RecordNearUlps(out, Vector4{0, 0, 0, 1}, 0));
    // The output aliases the first input, so that input must be fully read before out is written.
    out = x;  // the output may be the first input
    form()(&out, &out, &y, &z);
    EXPECT_TRUE(test::RecordNearUlps(out, Vector4{0, 0, 0, -1}, 0));
}

TEST_P(Vec4CrossForms, AgreesWithTheMinorsFormula) {
    for (const Range& range : kRanges) {
        Samples samples(range.seed);
        for (int trial = 0; trial < range.trials; ++trial) {
            const Vector4 u = samples.Any<Vector4>(-range.limit, range.limit),
                          v = samples.Any<Vector4>(-range.limit, range.limit),
                          w = samples.Any<Vector4>(-range.limit, range.limit);
            Vector4 out, portableOut;
            form()(&out, &u, &v, &w);
            portableForm()(&portableOut, &u, &v, &w);
            const Reference<Vector4> reference = test::ReferenceCross(u, v, w);
            // The cross product uses the transform tolerance class.
            EXPECT_TRUE(Agrees(out, portableOut, reference.value, reference.magnitude,
                               OperationKind::Transform))
                << "inputs within " << range.limit << ", trial " << trial;
        }
    }
}

TEST_P(Vec4CrossForms, IsOrthogonalToItsInputsAndAntisymmetric) {
    Samples samples(7);
    for (int trial = 0; trial < 20; ++trial) {
        const Vector4 u = samples.Any<Vector4>(), v = samples.Any<Vector4>(),
                      w = samples.Any<Vector4>();
        Vector4 c, swapped;
        form()(&c, &u, &v, &w);
        form()(&swapped, &u, &w, &v);
        // 4^4 · 8 = 2048, so each dot may stray up to about 2048 · 4e-7 ≈ 8.2e-4 from zero.
        const double scale = 4.0 * 4 * 4 * 4 * 8;  // |u||v||w| bounds |c|; scale for the dots
        for (const Vector4* input : {&u, &v, &w}) EXPECT_NEAR(Dot(c, *input), 0.0, scale * 4e-7);
        // Swapping v and w negates the result, within four ulps or an absolute 1e-5 for components
        // near zero.
        EXPECT_TRUE(test::RecordNearUlps(swapped, Vector4{-c.x, -c.y, -c.z, -c.w}, 4, 1e-5f));
    }
}

TEST_P(Vec4CrossForms, OutputMayBeAnyInput) {
    // Any of the three inputs may be the output.
    ExpectOutputMayBeAnyInput<Function, 3>(form(), family());
}
V3ID_FOR_EVERY_FORM(Vec4CrossForms);

// ---- Interpolation ----------------------------------------------------------

// The fixed points of the named cases, as the leading floats of Vector4s, in
// the orders the cases pass them.
const Vector4 kP0 = {-1.5f, 2, 0.25f, 1}, kP1 = {1, -3, 2, 0.5f}, kP2 = {4, 0.5f, -1, -2},
              kP3 = {2, 8, 3.5f, 3};
// The same four records as ExpectOutputMayBeAnyInput's inputs.
const Vector4 kA = {1, -2, 3, 0.5f}, kB = {-0.5f, 4, 2, -3}, kC = {2, 2, -1, 1}, kD = {0, 1, 5, -2};
// The second set swaps the first two points of the first, so Hermite's start (first record) and
// Catmull-Rom's start (second record) move independently.
const Vector4 kFixedSets[][4] = {{kP0, kP1, kP2, kP3}, {kP1, kP0, kP2, kP3}, {kA, kB, kC, kD}};

enum class Spline { Hermite, CatmullRom };

template <SlotId S, Spline K>
class SplineForms : public FormTest<S> {
  protected:
    using Record = OutputOf<S>;

    // Picks the double reference for the spline kind; the formula follows the kind, not the slot.
    static Reference<Record> ReferenceFor(const Record& a, const Record& b, const Record& c,
                                          const Record& d, float s) {
        return K == Spline::Hermite ? test::ReferenceHermite(a, b, c, d, s)
                                    : test::ReferenceCatmullRom(a, b, c, d, s);
    }

    void ExpectAgrees(const Record& a, const Record& b, const Record& c, const Record& d, float s) {
        Record out[2], portableOut;
        // Two records are filled with 0x77 so that a write past out[0] can be detected.
        std::memset(out, 0x77, sizeof out);
        EXPECT_EQ(this->form()(&out[0], &a, &b, &c, &d, s), &out[0]);
        this->portableForm()(&portableOut, &a, &b, &c, &d, s);
        const Reference<Record> reference = ReferenceFor(a, b, c, d, s);
        EXPECT_TRUE(this->Agrees(out[0], portableOut, reference.value, reference.magnitude,
                                 OperationKind::Transform))
            << "s = " << s;
        // Hermite starts at its first record, Catmull-Rom at its second; both
        // end at their third, exactly.
        if (s == 0.0f) {
            // Hermite starts at its first record, Catmull-Rom at its second (b). Both must be
            // exact at s = 0, whatever the arithmetic of the rest of the curve.
            EXPECT_TRUE(SameBits(out[0], K == Spline::Hermite ? a : b));
        }
        if (s == 1.0f) {
            EXPECT_TRUE(SameBits(out[0], c));
        }
        unsigned char untouched[sizeof(Record)];
        std::memset(untouched, 0x77, sizeof untouched);
        // A narrow result must not spill into the record after it.
        EXPECT_EQ(std::memcmp(&out[1], untouched, sizeof untouched), 0) << "the next record";
    }

    void AgreesWithItsPolynomial() {
        for (const auto& set : kFixedSets) {
            const Record p0 = test::Leading<Record>(set[0]), p1 = test::Leading<Record>(set[1]),
                         p2 = test::Leading<Record>(set[2]), p3 = test::Leading<Record>(set[3]);
            // Includes s outside [0, 1] (-0.5 and 1.7) to check extrapolation as well as the exact
            // endpoints.
            for (float s : {0.0f, 1.0f, 0.5f, 0.3f, -0.5f, 1.7f}) ExpectAgrees(p0, p1, p2, p3, s);
        }
        for (const Range& range : kRanges) {
            Samples samples(range.seed);
            for (int trial = 0; trial < range.trials; ++trial) {
                const float lo = -range.limit, hi = range.limit;
                const Record a = samples.Any<Record>(lo, hi), b = samples.Any<Record>(lo, hi),
                             c = samples.Any<Record>(lo, hi), d = samples.Any<Record>(lo, hi);
                // The first two trials of each range force s = 0 and s = 1, so the exact-endpoint
                // checks also run on random records.
                const float s = trial == 0   ? 0.0f
                                : trial == 1 ? 1.0f
                                             : samples.Uniform(-0.5f, 1.5f);
                ExpectAgrees(a, b, c, d, s);
            }
        }
    }
};

template <SlotId S>
class BaryCentricForms : public FormTest<S> {
  protected:
    using Record = OutputOf<S>;

    void ExpectAgrees(const Record& a, const Record& b, const Record& c, float f, float g) {
        Record out, portableOut;
        EXPECT_EQ(this->form()(&out, &a, &b, &c, f, g), &out);
        this->portableForm()(&portableOut, &a, &b, &c, f, g);
        const Reference<Record> reference = test::ReferenceBaryCentric(a, b, c, f, g);
        EXPECT_TRUE(this->Agrees(out, portableOut, reference.value, reference.magnitude,
                                 OperationKind::Transform))
            << "f = " << f << ", g = " << g;
        // With both weights zero the result is a + 0·(b - a) + 0·(c - a) and must equal a exactly.
        if (f == 0.0f && g == 0.0f) {
            EXPECT_TRUE(SameBits(out, a));
        }
    }

    // Corners, midpoints, extrapolation, and random weights in [-1, 2].
    void AgreesWithTheWeightedSum() {
        // Weights cover the corners, an edge midpoint, extrapolation beyond the triangle, and a
        // fixed g of 0.7 with several values of f.
        const std::pair<float, float> weights[] = {
            {0, 0}, {1, 0},       {0, 1},        {0.5f, 0.5f}, {-1, 0},
            {2, 3}, {0.2f, 0.7f}, {-0.5f, 0.7f}, {1.7f, 0.7f}, {0.3f, 0.7f}};
        // &kFixedSets[0][1] yields kP1, kP2, kP3 and &kFixedSets[2][0] yields kA, kB, kC; only
        // three records of each set are read.
        for (const auto& set : {&kFixedSets[0][1], &kFixedSets[2][0]})
            for (auto [f, g] : weights)
                ExpectAgrees(test::Leading<Record>(set[0]), test::Leading<Record>(set[1]),
                             test::Leading<Record>(set[2]), f, g);
        for (const Range& range : kRanges) {
            Samples samples(range.seed);
            for (int trial = 0; trial < range.trials; ++trial) {
                const float lo = -range.limit, hi = range.limit;
                const Record a = samples.Any<Record>(lo, hi), b = samples.Any<Record>(lo, hi),
                             c = samples.Any<Record>(lo, hi);
                ExpectAgrees(a, b, c, samples.Uniform(-1, 2), samples.Uniform(-1, 2));
            }
        }
    }
};

// Four record inputs and s = 0.375 for the aliasing test.
#define V3ID_SPLINE_FORMS(Suite, Slot, Kind)                              \
    using Suite = SplineForms<SlotId::Slot, Spline::Kind>;                \
    TEST_P(Suite, AgreesWithItsPolynomial) { AgreesWithItsPolynomial(); } \
    TEST_P(Suite, OutputMayBeAnyInput) {                                  \
        ExpectOutputMayBeAnyInput<Function, 4>(form(), family(), 0.375f); \
    }                                                                     \
    V3ID_FOR_EVERY_FORM(Suite)

// Three record inputs, with f = 0.25 and g = -0.5 for the aliasing test.
#define V3ID_BARYCENTRIC_FORMS(Suite, Slot)                                     \
    using Suite = BaryCentricForms<SlotId::Slot>;                               \
    TEST_P(Suite, AgreesWithTheWeightedSum) { AgreesWithTheWeightedSum(); }     \
    TEST_P(Suite, OutputMayBeAnyInput) {                                        \
        ExpectOutputMayBeAnyInput<Function, 3>(form(), family(), 0.25f, -0.5f); \
    }                                                                           \
    V3ID_FOR_EVERY_FORM(Suite)

// Hermite and Catmull-Rom take four records each, in two, three and four components.
V3ID_SPLINE_FORMS(Vec2HermiteForms, Vec2Hermite, Hermite);
V3ID_SPLINE_FORMS(Vec3HermiteForms, Vec3Hermite, Hermite);
V3ID_SPLINE_FORMS(Vec4HermiteForms, Vec4Hermite, Hermite);
V3ID_SPLINE_FORMS(Vec2CatmullRomForms, Vec2CatmullRom, CatmullRom);
V3ID_SPLINE_FORMS(Vec3CatmullRomForms, Vec3CatmullRom, CatmullRom);
V3ID_SPLINE_FORMS(Vec4CatmullRomForms, Vec4CatmullRom, CatmullRom);
// The barycentric forms take three records and two weights.
V3ID_BARYCENTRIC_FORMS(Vec2BaryCentricForms, Vec2BaryCentric);
V3ID_BARYCENTRIC_FORMS(Vec3BaryCentricForms, Vec3BaryCentric);
V3ID_BARYCENTRIC_FORMS(Vec4BaryCentricForms, Vec4BaryCentric);

// Evenly spaced points give the straight line through them.
TEST_P(Vec2CatmullRomForms, EvenlySpacedPointsGiveTheStraightLine) {
    // The points are spaced one apart on the line y = x + 3, so the curve between p1 = (0, 3) and
    // p2 = (1, 4) is (s, 3 + s).
    const Vector2 p[4] = {{-1, 2}, {0, 3}, {1, 4}, {2, 5}};
    for (float s : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Vector2 out, portableOut;
        form()(&out, &p[0], &p[1], &p[2], &p[3], s);
        portableForm()(&portableOut, &p[0], &p[1], &p[2], &p[3], s);
        // The magnitude of 8 scales the tolerance for components that cancel near zero, such as x
        // = 0 at s = 0.
        EXPECT_TRUE(Agrees(out, portableOut, Vector2{s, 3 + s}, 8.0f, OperationKind::Transform))
            << "s = " << s;
    }
}

}  // namespace
}  // namespace v3id
