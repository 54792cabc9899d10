// The plane transform and the determinant of the SSE and SSE2 families. The
// vector transforms of every family are tested in
// tests/math/vector/vector_forms_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/math/cpu/sse/sse_class.h"
#include "tests/support/form_test.h"

namespace v3id::test::sse_class {
namespace {

// Random planes and matrices against (a, b, c, d) . M in double precision,
// within the SSE-class transform bound of the sum of each component's terms;
// in-place calls give the same bits.
using PlaneTransformOnSseClass = FormTest<SlotId::PlaneTransform>;
TEST_P(PlaneTransformOnSseClass, MatchesTheDoubleReference) {
    const double bound = tolerance(OperationKind::Transform).relative;
    Random rng;
    for (int trial = 0; trial < 200; ++trial) {
        const Matrix m = rng.AnyMatrix();
        const Plane in = rng.Any<Plane>();
        Plane out;
        ASSERT_EQ(form()(&out, &in, &m), &out);

        double v[4];
        ToDoubles(in, v);
        double value[4], terms[4];
        TransformSums(v, m, value, terms);
        float got[4];
        std::memcpy(got, &out, sizeof out);
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(Near(got[c], value[c], bound, terms[c])) << "component " << c;

        Plane inPlace = in;
        form()(&inPlace, &inPlace, &m);
        EXPECT_TRUE(SameBits(inPlace, out)) << "in place";
    }
}

// The forms that look at the matrix's alignment load it with aligned loads
// or in 8-byte halves; either way the bits of the result are the same.
TEST_P(PlaneTransformOnSseClass, AlignedAndUnalignedMatricesGiveIdenticalResults) {
    Random rng;
    const Matrix m = rng.ProjectiveMatrix();
    const Plane in = rng.Any<Plane>();
    const PlacedMatrix aligned(m, 0);
    Plane expected;
    form()(&expected, &in, aligned.get());
    for (size_t offset : {4u, 8u, 12u}) {
        const PlacedMatrix placed(m, offset);
        Plane got;
        form()(&got, &in, placed.get());
        EXPECT_TRUE(SameBits(got, expected)) << "offset " << offset;
    }
}
V3ID_FOR_FAMILIES(PlaneTransformOnSseClass, "sse", "sse2");

using MatrixDeterminantOnSseClass = FormTest<SlotId::MatrixDeterminant>;
TEST_P(MatrixDeterminantOnSseClass, AlignedAndUnalignedMatricesGiveIdenticalResults) {
    Random rng;
    const Matrix m = rng.AnyMatrix();
    const float expected = form()(PlacedMatrix(m, 0).get());
    for (size_t offset : {4u, 8u, 12u})
        EXPECT_EQ(Bits(form()(PlacedMatrix(m, offset).get())), Bits(expected)) << offset;
}
V3ID_FOR_FAMILIES(MatrixDeterminantOnSseClass, "sse", "sse2");

TEST(SseClassTransforms, BothFamiliesAreCompiledAndRunHere) {
    // Guards the other tests against passing vacuously.
    EXPECT_NE(FormTest<SlotId::Vec3Transform>::formOf("sse"), nullptr);
    EXPECT_NE(FormTest<SlotId::Vec3Transform>::formOf("sse2"), nullptr);
}

}  // namespace
}  // namespace v3id::test::sse_class
