// What the SSE-class tests share: a relative comparison, random inputs, a
// misaligned matrix and the probes of the element-by-element array paths.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/types.h"
#include "v3id/v3id.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_vector.h"
#include "tests/support/scoped_slot.h"
#include "tests/support/ulp.h"

namespace v3id::test::sse_class {

using runtime::SlotId;

// |actual - expected| <= tolerance * max(scale, |expected|).
inline ::testing::AssertionResult Near(float actual, double expected, double tolerance,
                                       double scale = 0.0) {
    const double bound = tolerance * std::fmax(scale, std::fabs(expected));
    if (std::fabs(double(actual) - expected) <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual " << actual << ", expected " << expected << ", allowed difference " << bound;
}

// ---- inputs ----------------------------------------------------------------------
class Random {
  public:
    explicit Random(uint32_t seed = 20261212u) : engine_(seed) {}
    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine_);
    }
    Matrix AnyMatrix(float lo = -4.0f, float hi = 4.0f) {
        Matrix m;
        for (auto& row : m.m)
            for (float& e : row) e = Uniform(lo, hi);
        return m;
    }
    // A projective matrix whose w column stays well away from 0 for inputs
    // in [-4, 4]: w = 1 + small terms.
    Matrix ProjectiveMatrix() {
        Matrix m = AnyMatrix();
        m.m[0][3] = Uniform(-0.05f, 0.05f);
        m.m[1][3] = Uniform(-0.05f, 0.05f);
        m.m[2][3] = Uniform(-0.05f, 0.05f);
        m.m[3][3] = Uniform(1.5f, 2.5f);
        return m;
    }
    template <class Record>
    Record Any(float lo = -4.0f, float hi = 4.0f) {
        Record r;
        float f[sizeof(Record) / sizeof(float)];
        for (float& e : f) e = Uniform(lo, hi);
        std::memcpy(&r, f, sizeof r);
        return r;
    }

  private:
    std::mt19937 engine_;
};

// A matrix placed at a chosen distance from a 16-byte boundary, to reach
// both load paths of the forms that test the matrix's alignment.
class PlacedMatrix {
  public:
    PlacedMatrix(const Matrix& m, size_t offset)
        : at_(reinterpret_cast<Matrix*>(storage_ + offset)) {
        std::memcpy(storage_ + offset, &m, sizeof m);
    }
    const Matrix* get() const { return at_; }

  private:
    alignas(16) unsigned char storage_[sizeof(Matrix) + 16];
    Matrix* at_;
};

// Which elements of a Vec2 array go one by one through the public entry: a
// probe in the entry's slot records them.
inline std::vector<const Vector2*> probed;
inline Vector4* Vec2TransformProbe(Vector4* out, const Vector2* v, const Matrix*) {
    probed.push_back(v);
    *out = {0, 0, 0, 0};
    return out;
}
inline Vector2* Vec2TransformCoordProbe(Vector2* out, const Vector2* v, const Matrix*) {
    probed.push_back(v);
    *out = {0, 0};
    return out;
}

struct BatchCase {
    const char* family;
    uint32_t n;
    uint32_t firstSingle;  // elements from here on go singly
};

// Runs the family's Vec2TransformArray and Vec2TransformCoordArray with
// probes in the entries' slots and expects exactly the elements from
// firstSingle on to reach them, in ascending order.
inline void ExpectElementsGoingSingly(const BatchCase& c) {
    Random rng;
    const Matrix m = rng.ProjectiveMatrix();
    std::vector<Vector2> in(20);
    for (auto& v : in) v = rng.Any<Vector2>();
    {
        SCOPED_TRACE(std::string(c.family) + " n=" + std::to_string(c.n));
        std::vector<const Vector2*> expected;
        for (uint32_t i = c.firstSingle; i < c.n; ++i) expected.push_back(&in[i]);
        {
            const auto array = FormTest<SlotId::Vec2TransformArray>::formOf(c.family);
            ASSERT_NE(array, nullptr);
            ScopedSlot<SlotId::Vec2Transform> probe(&Vec2TransformProbe);
            std::vector<Vector4> out(20);
            probed.clear();
            array(out.data(), sizeof(Vector4), in.data(), sizeof(Vector2), &m, c.n);
            EXPECT_EQ(probed, expected);
        }
        {
            const auto array = FormTest<SlotId::Vec2TransformCoordArray>::formOf(c.family);
            ScopedSlot<SlotId::Vec2TransformCoord> probe(&Vec2TransformCoordProbe);
            std::vector<Vector2> out(20);
            probed.clear();
            array(out.data(), sizeof(Vector2), in.data(), sizeof(Vector2), &m, c.n);
            EXPECT_EQ(probed, expected);
        }
    }
}

}  // namespace v3id::test::sse_class
