// The AMD SSE array forms: results against a double-precision reference,
// batching with the step back of the last group, the fallback to the 3DNow!
// single forms below four elements, the signed count, and in-place calls.
//
// Tolerance against the exact result: inputs and matrix entries lie in
// [-2, 2], so each output is a sum of at most four products below 4 in
// magnitude; single-precision products and sums in any order stay within a
// few units of 2^-24 * 16, i.e. 2e-6 absolute. The coordinate forms divide by
// a w kept in [1.25, 2.25] through RCPPS and one Newton-Raphson step, good to
// about 2^-22 relative, which the 16-ulp allowance covers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/families.h"
#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotFunction;
using runtime::SlotId;

constexpr uint32_t kUlps = 16;
constexpr float kAbsolute = 2e-6f;

template <SlotId S>
SlotFunction<S> AmdSseForm() {
    return reinterpret_cast<SlotFunction<S>>(
        runtime::FormFor(cpu::AmdSseForms(), static_cast<uint32_t>(S)));
}

float Sample(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / (1 << 22);  // [-2, 2)
}

Matrix TestMatrix() {
    uint32_t state = 7;
    Matrix m;
    for (auto& row : m.m)
        for (float& e : row) e = Sample(state);
    // Column 4 keeps w in [1.25, 2.25] for inputs in [-2, 2].
    m.m[0][3] = 0.1f;
    m.m[1][3] = -0.1f;
    m.m[2][3] = 0.05f;
    m.m[3][3] = 1.75f;
    return m;
}

// The exact transform of (v0, v1, v2, v3) with the components a kind uses.
struct Reference {
    static void Point(const float* v, int dims, bool homogeneous, const Matrix& m, double* r) {
        for (int c = 0; c < 4; ++c) {
            double s = homogeneous ? m.m[3][c] : 0.0;
            for (int k = 0; k < dims; ++k) s += double(v[k]) * m.m[k][c];
            r[c] = s;
        }
    }
};

// What a slot's form computes, described once per slot.
template <SlotId S>
struct Kind;
template <>
struct Kind<SlotId::Vec2TransformArray> {
    using In = Vector2;
    using Out = Vector4;
    static constexpr int kIn = 2, kOut = 4;
    static constexpr bool kHomogeneous = true, kDivide = false;
};
template <>
struct Kind<SlotId::Vec2TransformCoordArray> {
    using In = Vector2;
    using Out = Vector2;
    static constexpr int kIn = 2, kOut = 2;
    static constexpr bool kHomogeneous = true, kDivide = true;
};
template <>
struct Kind<SlotId::Vec2TransformNormalArray> {
    using In = Vector2;
    using Out = Vector2;
    static constexpr int kIn = 2, kOut = 2;
    static constexpr bool kHomogeneous = false, kDivide = false;
};
template <>
struct Kind<SlotId::Vec3TransformArray> {
    using In = Vector3;
    using Out = Vector4;
    static constexpr int kIn = 3, kOut = 4;
    static constexpr bool kHomogeneous = true, kDivide = false;
};
template <>
struct Kind<SlotId::Vec3TransformCoordArray> {
    using In = Vector3;
    using Out = Vector3;
    static constexpr int kIn = 3, kOut = 3;
    static constexpr bool kHomogeneous = true, kDivide = true;
};
template <>
struct Kind<SlotId::Vec3TransformNormalArray> {
    using In = Vector3;
    using Out = Vector3;
    static constexpr int kIn = 3, kOut = 3;
    static constexpr bool kHomogeneous = false, kDivide = false;
};
template <>
struct Kind<SlotId::Vec4TransformArray> {
    using In = Vector4;
    using Out = Vector4;
    static constexpr int kIn = 4, kOut = 4;
    static constexpr bool kHomogeneous = false, kDivide = false;
};
template <>
struct Kind<SlotId::PlaneTransformArray> {
    using In = Plane;
    using Out = Plane;
    static constexpr int kIn = 4, kOut = 4;
    static constexpr bool kHomogeneous = false, kDivide = false;
};

template <SlotId S>
void Expected(const float* in, const Matrix& m, float* out) {
    using K = Kind<S>;
    double r[4];
    Reference::Point(in, K::kIn, K::kHomogeneous, m, r);
    for (int c = 0; c < K::kOut; ++c) out[c] = static_cast<float>(K::kDivide ? r[c] / r[3] : r[c]);
}

// A strided buffer of floats with a known filler between the elements.
constexpr float kFiller = -777.0f;

template <SlotId S>
void CheckAgainstReference(uint32_t n, uint32_t inStride, uint32_t outStride) {
    using K = Kind<S>;
    const Matrix m = TestMatrix();
    std::vector<float> in(n * inStride / 4 + 8, kFiller), out(n * outStride / 4 + 8, kFiller);
    uint32_t state = 99 + n;
    for (uint32_t i = 0; i < n; ++i)
        for (int k = 0; k < K::kIn; ++k) in[i * inStride / 4 + k] = Sample(state);
    auto* result =
        AmdSseForm<S>()(reinterpret_cast<typename K::Out*>(out.data()), outStride,
                        reinterpret_cast<const typename K::In*>(in.data()), inStride, &m, n);
    EXPECT_EQ(static_cast<void*>(result), static_cast<void*>(out.data()));
    for (uint32_t i = 0; i < n; ++i) {
        float expected[4];
        Expected<S>(&in[i * inStride / 4], m, expected);
        for (int c = 0; c < K::kOut; ++c) {
            EXPECT_TRUE(
                test::NearUlpsOrAbs(out[i * outStride / 4 + c], expected[c], kUlps, kAbsolute))
                << runtime::SlotName(static_cast<uint32_t>(S)) << " n " << n << " element " << i
                << " component " << c;
        }
    }
    // Nothing written between the elements or after the last one.
    for (size_t f = 0; f < out.size(); ++f) {
        const bool inElement =
            f < n * outStride / 4 && f % (outStride / 4) < static_cast<size_t>(K::kOut);
        if (!inElement) {
            EXPECT_EQ(out[f], kFiller) << "float " << f << " n " << n;
        }
    }
}

template <SlotId S>
void CheckAllCounts() {
    using K = Kind<S>;
    ASSERT_NE(AmdSseForm<S>(), nullptr);
    const uint32_t packedIn = K::kIn * 4, packedOut = K::kOut * 4;
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u}) {
        CheckAgainstReference<S>(n, packedIn, packedOut);
        CheckAgainstReference<S>(n, 32, 24 > packedOut ? 24 : 32);
    }
}

TEST(AmdSseArrays, EveryFormAgainstTheReference) {
    CheckAllCounts<SlotId::Vec2TransformArray>();
    CheckAllCounts<SlotId::Vec2TransformCoordArray>();
    CheckAllCounts<SlotId::Vec2TransformNormalArray>();
    CheckAllCounts<SlotId::Vec3TransformArray>();
    CheckAllCounts<SlotId::Vec3TransformCoordArray>();
    CheckAllCounts<SlotId::Vec3TransformNormalArray>();
    CheckAllCounts<SlotId::Vec4TransformArray>();
    CheckAllCounts<SlotId::PlaneTransformArray>();
}

// Below four elements each element goes through the 3DNow! single form; from
// four on, the last group steps back and recomputes with the four-lane
// arithmetic, so element 4 of five comes out exactly as element 4 of eight.
TEST(AmdSseArrays, SmallCountsUseTheSingleFormLargerOnesStepBack) {
    const Matrix m = TestMatrix();
    uint32_t state = 5;
    Vector3 in[8];
    for (Vector3& v : in) v = {Sample(state), Sample(state), Sample(state)};
    const auto form = AmdSseForm<SlotId::Vec3TransformCoordArray>();

    Vector3 three[3], single[3];
    form(three, 12, in, 12, &m, 3);
    for (int i = 0; i < 3; ++i) {
        cpu::amd3dnow::emulated::Vec3TransformCoord(&single[i], &in[i], &m);
        EXPECT_EQ(std::memcmp(&three[i], &single[i], sizeof(Vector3)), 0) << i;
    }

    Vector3 five[5], eight[8];
    form(five, 12, in, 12, &m, 5);
    form(eight, 12, in, 12, &m, 8);
    EXPECT_EQ(std::memcmp(five, eight, sizeof five), 0);
}

// The count is a signed number: 2^31 or more counts as negative and
// transforms nothing.
TEST(AmdSseArrays, CountWithTheTopBitSetWritesNothing) {
    const Matrix m = TestMatrix();
    const Vector3 in[4] = {};
    Vector4 out4[4];
    Vector3 out3[4];
    std::memset(out4, 0x5A, sizeof out4);
    std::memset(out3, 0x5A, sizeof out3);
    AmdSseForm<SlotId::Vec3TransformArray>()(out4, 16, in, 12, &m, 0x80000000u);
    AmdSseForm<SlotId::Vec3TransformCoordArray>()(out3, 12, in, 12, &m, 0x80000005u);
    for (size_t b = 0; b < sizeof out4; ++b)
        EXPECT_EQ(reinterpret_cast<unsigned char*>(out4)[b], 0x5A);
    for (size_t b = 0; b < sizeof out3; ++b)
        EXPECT_EQ(reinterpret_cast<unsigned char*>(out3)[b], 0x5A);
}

// In place (same start, same stride): exactly the values of a call into a
// separate array, for every remainder of the last group.
template <SlotId S>
void CheckInPlace(uint32_t stride) {
    using K = Kind<S>;
    const Matrix m = TestMatrix();
    for (uint32_t n : {4u, 5u, 6u, 7u, 9u, 10u, 11u}) {
        std::vector<float> original(n * stride / 4, kFiller);
        uint32_t state = 31 * n;
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < K::kIn; ++k) original[i * stride / 4 + k] = Sample(state);
        std::vector<float> separate(original.size(), kFiller), inPlace = original;
        AmdSseForm<S>()(reinterpret_cast<typename K::Out*>(separate.data()), stride,
                        reinterpret_cast<const typename K::In*>(original.data()), stride, &m, n);
        AmdSseForm<S>()(reinterpret_cast<typename K::Out*>(inPlace.data()), stride,
                        reinterpret_cast<const typename K::In*>(inPlace.data()), stride, &m, n);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(std::memcmp(&inPlace[i * stride / 4], &separate[i * stride / 4], K::kOut * 4),
                      0)
                << runtime::SlotName(static_cast<uint32_t>(S)) << " n " << n << " element " << i;
        }
    }
}

TEST(AmdSseArrays, InPlaceCallsGiveTheSeparateArrayResults) {
    CheckInPlace<SlotId::Vec2TransformArray>(16);
    CheckInPlace<SlotId::Vec2TransformCoordArray>(8);
    CheckInPlace<SlotId::Vec2TransformNormalArray>(8);
    CheckInPlace<SlotId::Vec3TransformArray>(16);
    CheckInPlace<SlotId::Vec3TransformCoordArray>(12);
    CheckInPlace<SlotId::Vec3TransformNormalArray>(12);
    CheckInPlace<SlotId::Vec4TransformArray>(16);
}

// Other overlaps follow element order, as the one-element-at-a-time
// definition does: output i (16 bytes) lands on inputs i and i + 1 of a
// packed Vector2 array, so element i + 1 reads the x, y just written.
TEST(AmdSseArrays, OtherOverlapsFollowElementOrder) {
    const Matrix m = TestMatrix();
    constexpr uint32_t n = 6;
    float buffer[4 * n + 4] = {};
    uint32_t state = 11;
    for (uint32_t i = 0; i < 2 * n; ++i) buffer[i] = Sample(state) * 0.25f;
    float expected[4 * n + 4];
    std::memcpy(expected, buffer, sizeof buffer);
    for (uint32_t i = 0; i < n; ++i) {  // the definition, element by element
        double r[4];
        float v[2];
        std::memcpy(v, &expected[2 * i], sizeof v);
        Reference::Point(v, 2, true, m, r);
        for (int c = 0; c < 4; ++c) expected[4 * i + c] = static_cast<float>(r[c]);
    }
    AmdSseForm<SlotId::Vec2TransformArray>()(reinterpret_cast<Vector4*>(buffer), 16,
                                             reinterpret_cast<const Vector2*>(buffer), 8, &m, n);
    for (uint32_t f = 0; f < 4 * n; ++f) {
        EXPECT_TRUE(test::NearUlpsOrAbs(buffer[f], expected[f], 64, 2e-5f)) << f;
    }
}

}  // namespace
}  // namespace v3id
