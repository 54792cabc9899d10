// The plane transform and the determinant of the SSE and SSE2 families. The
// vector transforms of every family are tested in
// tests/math/vector/vector_forms_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

enum class Kind { kFull, kNormal, kCoord };

// Runs random vectors and matrices through every SSE-class form of slot S and
// compares with (v, implicit lanes) . M in double precision; the coordinate
// forms divide by the reference w. In-place calls give the same bits.
template <SlotId S, class In, class Out>
void CheckTransform(Kind kind) {
    const auto forms = SseClassForms<S>();
    ASSERT_FALSE(forms.empty());
    constexpr int inDims = sizeof(In) / sizeof(float);
    constexpr int outDims = sizeof(Out) / sizeof(float);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.family);
        Random rng;
        for (int trial = 0; trial < 200; ++trial) {
            const Matrix m = kind == Kind::kCoord ? rng.ProjectiveMatrix() : rng.AnyMatrix();
            const In in = rng.Any<In>();
            Out out;
            ASSERT_EQ(form.function(&out, &in, &m), &out);

            double v[4];
            ToDoubles(in, v);
            if (inDims < 4) v[3] = kind == Kind::kNormal ? 0.0 : 1.0;
            const Ref r = RefTransform(v, m);
            float got[4];
            std::memcpy(got, &out, sizeof out);
            for (int c = 0; c < outDims; ++c) {
                if (kind == Kind::kCoord) {
                    const double w = r.value[3];
                    const double expected = r.value[c] / w;
                    const double scale =
                        (r.scale[c] + std::fabs(expected) * r.scale[3]) / std::fabs(w);
                    EXPECT_TRUE(Near(got[c], expected, kRefined, scale)) << "component " << c;
                } else {
                    EXPECT_TRUE(Near(got[c], r.value[c], kArithmetic, r.scale[c]))
                        << "component " << c;
                }
            }

            if constexpr (std::is_same_v<In, Out>) {
                Out inPlace = in;
                form.function(&inPlace, &inPlace, &m);
                EXPECT_TRUE(SameBits(&inPlace, &out, sizeof out)) << "in place";
            }
        }
    }
}

TEST(SseClassTransforms, PlaneTransformMatchesTheReference) {
    CheckTransform<SlotId::PlaneTransform, Plane, Plane>(Kind::kFull);
}

TEST(SseClassTransforms, BothFamiliesAreCompiledAndRunHere) {
    // Guards the other tests against passing vacuously.
    EXPECT_NE(FormOf<SlotId::Vec3Transform>("sse"), nullptr);
    EXPECT_NE(FormOf<SlotId::Vec3Transform>("sse2"), nullptr);
}

// The forms that look at the matrix's alignment load it with aligned loads
// or in 8-byte halves; either way the bits of the result are the same.
template <SlotId S, class In, class Out>
void CheckAlignmentPaths() {
    Random rng;
    const Matrix m = rng.ProjectiveMatrix();
    const In in = rng.Any<In>();
    for (const auto& form : SseClassForms<S>()) {
        SCOPED_TRACE(form.family);
        const PlacedMatrix aligned(m, 0);
        Out expected;
        form.function(&expected, &in, aligned.get());
        for (size_t offset : {4u, 8u, 12u}) {
            const PlacedMatrix placed(m, offset);
            Out got;
            form.function(&got, &in, placed.get());
            EXPECT_TRUE(SameBits(&got, &expected, sizeof got)) << "offset " << offset;
        }
    }
}

TEST(SseClassTransforms, AlignedAndUnalignedMatricesGiveIdenticalResults) {
    CheckAlignmentPaths<SlotId::PlaneTransform, Plane, Plane>();

    Random rng;
    const Matrix m = rng.AnyMatrix();
    for (const auto& form : SseClassForms<SlotId::MatrixDeterminant>()) {
        SCOPED_TRACE(form.family);
        const float expected = form.function(PlacedMatrix(m, 0).get());
        for (size_t offset : {4u, 8u, 12u})
            EXPECT_EQ(Bits(form.function(PlacedMatrix(m, offset).get())), Bits(expected));
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
