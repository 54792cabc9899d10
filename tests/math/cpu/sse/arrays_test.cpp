// Array forms of the SSE and SSE2 families: batching, strides, leftovers.
#include <gtest/gtest.h>

#include <vector>

#include "v3id/v3id.h"
#include "tests/math/cpu/sse/sse_class.h"

namespace v3id::test::sse_class {
namespace {

// The single form an array form's leftovers must match: the family's own,
// or the SSE form where the SSE2 class reuses it.
template <SlotId S>
runtime::SlotFunction<S> SingleFormFor(const std::string& family) {
    if (auto f = FormOf<S>(family)) return f;
    return FormOf<S>("sse");
}

// Every element of an array call, batched or not, carries exactly the bits
// of the family's single form; padding between elements and elements past n
// are never written. Each side is either packed (stride = record size, which
// takes the three-component forms' contiguous path) or padded (4 bytes more
// on the input, 8 on the output).
template <SlotId ArraySlot, SlotId SingleSlot, class In, class Out>
void CheckArrayAgainstSingle(bool divide) {
    constexpr uint32_t kMax = 40;
    const struct {
        uint32_t in, out;
    } strides[] = {{sizeof(In) + 4, sizeof(Out) + 8},
                   {sizeof(In), sizeof(Out)},
                   {sizeof(In), sizeof(Out) + 8},
                   {sizeof(In) + 4, sizeof(Out)}};
    for (const auto& form : SseClassForms<ArraySlot>()) {
        SCOPED_TRACE(form.family);
        const auto single = SingleFormFor<SingleSlot>(form.family);
        ASSERT_NE(single, nullptr);
        // The Vec2 array forms hand leftovers to the public entry: make it
        // this family's single form for the comparison.
        SlotOverride entry(static_cast<uint32_t>(SingleSlot), runtime::Erase<SingleSlot>(single));

        Random rng;
        const Matrix m = divide ? rng.ProjectiveMatrix() : rng.AnyMatrix();
        for (const auto stride : strides) {
            SCOPED_TRACE(::testing::Message() << "strides " << stride.in << ", " << stride.out);
            std::vector<unsigned char> input(kMax * stride.in);
            for (uint32_t i = 0; i < kMax; ++i) {
                const In v = rng.Any<In>();
                std::memcpy(&input[i * stride.in], &v, sizeof v);
            }
            for (uint32_t n :
                 {0u, 1u, 3u, 4u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 31u, 40u}) {
                SCOPED_TRACE(n);
                std::vector<unsigned char> output(kMax * stride.out, 0xA5);
                Out* out = reinterpret_cast<Out*>(output.data());
                ASSERT_EQ(form.function(out, stride.out, reinterpret_cast<const In*>(input.data()),
                                        stride.in, &m, n),
                          out);
                for (uint32_t i = 0; i < kMax; ++i) {
                    std::vector<unsigned char> expected(stride.out, 0xA5);
                    if (i < n) {
                        In v;
                        std::memcpy(&v, &input[i * stride.in], sizeof v);
                        Out r;
                        single(&r, &v, &m);
                        std::memcpy(expected.data(), &r, sizeof r);
                    }
                    ASSERT_TRUE(SameBits(&output[i * stride.out], expected.data(), stride.out))
                        << "element " << i;
                }
            }
        }
    }
}

TEST(SseClassArrays, EveryElementEqualsTheSingleFormAndNothingElseIsWritten) {
    CheckArrayAgainstSingle<SlotId::Vec2TransformArray, SlotId::Vec2Transform, Vector2, Vector4>(
        false);
    CheckArrayAgainstSingle<SlotId::Vec2TransformCoordArray, SlotId::Vec2TransformCoord, Vector2,
                            Vector2>(true);
    CheckArrayAgainstSingle<SlotId::Vec2TransformNormalArray, SlotId::Vec2TransformNormal, Vector2,
                            Vector2>(false);
    CheckArrayAgainstSingle<SlotId::Vec3TransformArray, SlotId::Vec3Transform, Vector3, Vector4>(
        false);
    CheckArrayAgainstSingle<SlotId::Vec3TransformCoordArray, SlotId::Vec3TransformCoord, Vector3,
                            Vector3>(true);
    CheckArrayAgainstSingle<SlotId::Vec3TransformNormalArray, SlotId::Vec3TransformNormal, Vector3,
                            Vector3>(false);
    CheckArrayAgainstSingle<SlotId::Vec4TransformArray, SlotId::Vec4Transform, Vector4, Vector4>(
        false);
    CheckArrayAgainstSingle<SlotId::PlaneTransformArray, SlotId::PlaneTransform, Plane, Plane>(
        false);
}

TEST(SseClassArrays, InPlaceWithEqualStridesMatchesASeparateOutput) {
    Random rng;
    const Matrix m = rng.ProjectiveMatrix();
    std::vector<Vector3> source(23);
    for (auto& v : source) v = rng.Any<Vector3>();
    for (const auto& form : SseClassForms<SlotId::Vec3TransformCoordArray>()) {
        SCOPED_TRACE(form.family);
        std::vector<Vector3> separate(source.size()), inPlace = source;
        form.function(separate.data(), 12, source.data(), 12, &m, 23);
        form.function(inPlace.data(), 12, inPlace.data(), 12, &m, 23);
        EXPECT_TRUE(SameBits(inPlace.data(), separate.data(), sizeof(Vector3) * 23));
    }
    std::vector<Vector4> planes(17);
    for (auto& v : planes) v = rng.Any<Vector4>();
    for (const auto& form : SseClassForms<SlotId::Vec4TransformArray>()) {
        SCOPED_TRACE(form.family);
        std::vector<Vector4> separate(planes.size()), inPlace = planes;
        form.function(separate.data(), 16, planes.data(), 16, &m, 17);
        form.function(inPlace.data(), 16, inPlace.data(), 16, &m, 17);
        EXPECT_TRUE(SameBits(inPlace.data(), separate.data(), sizeof(Vector4) * 17));
    }
}

TEST(SseClassArrays, SseBatchesAboveTwelveElementsAndLeavesTheRestToTheEntry) {
    // More than 12 elements are batched in groups of four; the leftovers of
    // the Vec2 forms go through the public entry, one by one.
    const BatchCase cases[] = {{"sse", 1, 0},   {"sse", 12, 0},  {"sse", 13, 12},
                               {"sse", 15, 12}, {"sse", 16, 16}, {"sse", 19, 16}};
    for (const BatchCase& c : cases) ExpectElementsGoingSingly(c);
}

}  // namespace
}  // namespace v3id::test::sse_class
