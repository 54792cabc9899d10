// What the SSE-class tests share: the form of a family, a per-component
// double reference of a transform and a few fixtures.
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
#include "tests/support/forms.h"
#include "tests/support/reference_vector.h"
#include "tests/support/ulp.h"

namespace v3id::test::sse_class {

using runtime::SlotId;

// The form of one family, or null when this build or machine has none.
template <SlotId S>
runtime::SlotFunction<S> FormOf(const std::string& family) {
    for (auto& form : FormsOf<S>())
        if (form.family == family) return form.function;
    return nullptr;
}

// |actual - expected| <= tolerance * max(scale, |expected|).
inline ::testing::AssertionResult Near(float actual, double expected, double tolerance,
                                       double scale = 0.0) {
    const double bound = tolerance * std::fmax(scale, std::fabs(expected));
    if (std::fabs(double(actual) - expected) <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual " << actual << ", expected " << expected << ", allowed difference " << bound;
}

// ---- double references ---------------------------------------------------------
struct Ref {
    double value[4];
    double scale[4];  // sum of the magnitudes of each component's terms
};

// (v0, v1, v2, v3) . M for the given input lanes; absent lanes are 0.
inline Ref RefTransform(const double v[4], const Matrix& m, int columns = 4) {
    Ref r{};
    for (int c = 0; c < columns; ++c) {
        for (int k = 0; k < 4; ++k) {
            const double t = v[k] * double(m.m[k][c]);
            r.value[c] += t;
            r.scale[c] += std::fabs(t);
        }
    }
    return r;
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

// Puts `function` into a slot of the live table for one scope. The table is
// initialised first, so the trampoline cannot overwrite it.
class SlotOverride {
  public:
    SlotOverride(uint32_t slot, runtime::GenericFunction function) : slot_(slot) {
        DispatchInitialize(1);
        saved_ = runtime::LoadSlot(runtime::dispatchTable, slot);
        runtime::StoreSlot(runtime::dispatchTable, slot, function);
    }
    ~SlotOverride() { runtime::StoreSlot(runtime::dispatchTable, slot_, saved_); }

  private:
    uint32_t slot_;
    runtime::GenericFunction saved_;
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
            const auto array = FormOf<SlotId::Vec2TransformArray>(c.family);
            ASSERT_NE(array, nullptr);
            SlotOverride probe(static_cast<uint32_t>(SlotId::Vec2Transform),
                               runtime::Erase<SlotId::Vec2Transform>(&Vec2TransformProbe));
            std::vector<Vector4> out(20);
            probed.clear();
            array(out.data(), sizeof(Vector4), in.data(), sizeof(Vector2), &m, c.n);
            EXPECT_EQ(probed, expected);
        }
        {
            const auto array = FormOf<SlotId::Vec2TransformCoordArray>(c.family);
            SlotOverride probe(
                static_cast<uint32_t>(SlotId::Vec2TransformCoord),
                runtime::Erase<SlotId::Vec2TransformCoord>(&Vec2TransformCoordProbe));
            std::vector<Vector2> out(20);
            probed.clear();
            array(out.data(), sizeof(Vector2), in.data(), sizeof(Vector2), &m, c.n);
            EXPECT_EQ(probed, expected);
        }
    }
}

}  // namespace v3id::test::sse_class
