// What the AMD SSE array forms do differently from the other families:
// batching with the step back of the last group, the fallback to the 3DNow!
// single forms below four elements, the signed count, and overlaps that are
// not in place. What every family's array forms promise is tested in
// tests/math/vector/array_forms_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "math/cpu/families.h"
#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotFunction;
using runtime::SlotId;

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
