// Single-vector transforms of the SSE and SSE2 families.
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

TEST(SseClassTransforms, SingleFormsMatchTheReference) {
    CheckTransform<SlotId::Vec2Transform, Vector2, Vector4>(Kind::kFull);
    CheckTransform<SlotId::Vec3Transform, Vector3, Vector4>(Kind::kFull);
    CheckTransform<SlotId::Vec4Transform, Vector4, Vector4>(Kind::kFull);
    CheckTransform<SlotId::PlaneTransform, Plane, Plane>(Kind::kFull);
    CheckTransform<SlotId::Vec2TransformNormal, Vector2, Vector2>(Kind::kNormal);
    CheckTransform<SlotId::Vec3TransformNormal, Vector3, Vector3>(Kind::kNormal);
    CheckTransform<SlotId::Vec2TransformCoord, Vector2, Vector2>(Kind::kCoord);
    CheckTransform<SlotId::Vec3TransformCoord, Vector3, Vector3>(Kind::kCoord);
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
    CheckAlignmentPaths<SlotId::Vec3Transform, Vector3, Vector4>();
    CheckAlignmentPaths<SlotId::Vec3TransformNormal, Vector3, Vector3>();
    CheckAlignmentPaths<SlotId::Vec3TransformCoord, Vector3, Vector3>();
    CheckAlignmentPaths<SlotId::Vec4Transform, Vector4, Vector4>();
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

TEST(SseClassTransforms, CoordinateFormsAlwaysDivide) {
    const Matrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix noW = identity;
    noW.m[3][3] = 0.0f;
    const Vector3 in = {0.3f, -7.0f, 1e6f};
    for (const auto& form : SseClassForms<SlotId::Vec3TransformCoord>()) {
        SCOPED_TRACE(form.family);
        // w = 1 is still multiplied by the refined reciprocal of 1, which may
        // cost the last bit.
        Vector3 out;
        form.function(&out, &in, &identity);
        EXPECT_TRUE(RecordNearUlps(out, in, 1));
        // w = 0 is not caught: no finite component comes out.
        form.function(&out, &in, &noW);
        EXPECT_FALSE(std::isfinite(out.x) || std::isfinite(out.y) || std::isfinite(out.z));
    }
}

TEST(SseClassTransforms, NarrowRecordsAreWrittenWithoutTouchingTheirNeighbours) {
    Random rng;
    const Matrix m = rng.ProjectiveMatrix();
    for (const auto& form : SseClassForms<SlotId::Vec3TransformCoord>()) {
        Vector3 out[2] = {{1, 2, 3}, {4, 5, 6}};
        const Vector3 in = rng.Any<Vector3>();
        form.function(&out[0], &in, &m);
        EXPECT_EQ(Bits(out[1].x), Bits(4.0f)) << form.family;
    }
    for (const auto& form : SseClassForms<SlotId::Vec2TransformNormal>()) {
        Vector2 out[2] = {{1, 2}, {3, 4}};
        const Vector2 in = rng.Any<Vector2>();
        form.function(&out[0], &in, &m);
        EXPECT_EQ(Bits(out[1].x), Bits(3.0f)) << form.family;
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
