#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_pipeline.h"
#include "tests/support/tolerance.h"
#include "tests/support/ulp.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::OperationKind;

// The form under test, as the helpers below take it.
struct PatchForm {
    std::string name;
    runtime::SlotFunction<SlotId::NPatchTessellate> function;
    bool portable;
};

class NPatchTessellateForms : public test::FormTest<SlotId::NPatchTessellate> {
  protected:
    PatchForm kernel() const { return {family(), form(), portable()}; }
};

// The centre control point's factor: 0.166666 in the portable form, 1/6 in
// the SSE form.
float CentreFactor(const PatchForm& form) { return form.portable ? 0.166666f : 1.0f / 6.0f; }

struct Triangle {
    std::vector<float> corner1, corner2, corner3;  // vertexSize floats each
    Vector3 normals[3];
};

Vector3 Position(const std::vector<float>& corner) { return {corner[0], corner[1], corner[2]}; }

std::array<double, 3> ModelPosition(const Triangle& t, double u, double v, double centreFactor) {
    const Vector3 corners[3] = {Position(t.corner1), Position(t.corner2), Position(t.corner3)};
    return test::ReferencePatchPosition(corners, t.normals, u, v, centreFactor);
}

Vector3 Normalised(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

// A random triangle with corners in [-1, 1]^3, random unit normals leaning
// towards +z, and attributes in [-1, 1].
Triangle RandomTriangle(uint32_t vertexSize, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Triangle t;
    for (auto* corner : {&t.corner1, &t.corner2, &t.corner3}) {
        corner->resize(vertexSize);
        for (float& f : *corner) f = unit(rng);
    }
    for (Vector3& n : t.normals) n = Normalised(unit(rng), unit(rng), unit(rng) + 2.0f);
    return t;
}

std::vector<Vector2> RandomSamples(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Vector2> samples;
    while (samples.size() < count) {
        const float u = unit(rng), v = unit(rng);
        if (u + v <= 1.0f) samples.push_back({u, v});
    }
    return samples;
}

// Runs a form into a buffer with guard floats after the expected output.
constexpr uint32_t kGuard = 8;
constexpr float kSentinel = -12345.5f;

std::vector<float> Tessellate(const PatchForm& form, const Triangle& t,
                              const std::vector<Vector2>& samples, uint32_t vertexSize) {
    std::vector<float> out(size_t{vertexSize} * samples.size() + kGuard, kSentinel);
    form.function(t.normals, samples.data(), static_cast<uint32_t>(samples.size()), out.data(),
                  t.corner1.data(), t.corner2.data(), t.corner3.data(), vertexSize);
    return out;
}

// Positions: float sums of ten terms up to about 2 in magnitude, against
// a double model: 2e-6 in the portable form, the family's tessellation
// tolerance elsewhere. Attributes: three products summed, 2 ulps or 1e-6
// where they cancel.
test::FormTolerance PositionTolerance(const PatchForm& form) {
    return form.portable ? test::FormTolerance{0, 2e-6f}
                         : test::ToleranceOf(form.name, OperationKind::Tessellation);
}

void ExpectVertex(const PatchForm& form, const Triangle& t, Vector2 sample, const float* vertex,
                  uint32_t vertexSize) {
    const auto position = ModelPosition(t, sample.x, sample.y, CentreFactor(form));
    for (int c = 0; c < 3 && c < int(vertexSize); ++c)
        EXPECT_TRUE(
            test::WithinTolerance(vertex[c], float(position[c]), PositionTolerance(form), 1.0f))
            << "position " << c;
    const double u = sample.x, v = sample.y, w = 1.0 - u - v;
    for (uint32_t k = 3; k < vertexSize; ++k)
        EXPECT_TRUE(test::NearUlpsOrAbs(
            vertex[k], float(u * t.corner3[k] + v * t.corner1[k] + w * t.corner2[k]), 2, 1e-6f))
            << "attribute " << k;
}

TEST_P(NPatchTessellateForms, CornerSamplesReproduceTheCornersExactly) {
    const Triangle t = RandomTriangle(11, 1);
    const std::vector<Vector2> samples = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    const PatchForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        const std::vector<float> out = Tessellate(form, t, samples, 11);
        for (const auto& [index, corner] :
             {std::pair{0, &t.corner1}, std::pair{1, &t.corner2}, std::pair{2, &t.corner3}})
            for (int k = 0; k < 11; ++k)
                EXPECT_EQ(test::Bits(out[index * 11 + k]), test::Bits((*corner)[k]))
                    << "corner " << index + 1 << ", float " << k;
    }
}

// Sizes around the four-float groups and around the 68-float local vertex;
// counts including 0. Nothing past sampleCount * vertexSize floats is
// written, and every vertex is right.
TEST_P(NPatchTessellateForms, VertexSizesAndCountsWriteExactlyTheirOutput) {
    struct Row {
        uint32_t vertexSize, sampleCount;
    };
    const Row rows[] = {{3, 4},  {8, 0},  {4, 3},  {5, 3},   {7, 2},  {10, 5},
                        {67, 2}, {68, 3}, {69, 3}, {100, 2}, {203, 4}};
    const PatchForm form = kernel();
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(form.name + ", size " + std::to_string(row.vertexSize) + ", count " +
                         std::to_string(row.sampleCount));
            const Triangle t = RandomTriangle(row.vertexSize, row.vertexSize);
            const std::vector<Vector2> samples = RandomSamples(row.sampleCount, row.sampleCount);
            const std::vector<float> out = Tessellate(form, t, samples, row.vertexSize);
            for (uint32_t s = 0; s < row.sampleCount; ++s)
                ExpectVertex(form, t, samples[s], out.data() + s * row.vertexSize, row.vertexSize);
            for (uint32_t g = 0; g < kGuard; ++g)
                EXPECT_EQ(out[size_t{row.vertexSize} * row.sampleCount + g], kSentinel);
        }
    }
}

TEST_P(NPatchTessellateForms, FlatTriangleStaysFlatAndItsCentreShowsTheCentreFactor) {
    // In the plane z = 0 with the face normal at every corner.
    Triangle t;
    t.corner1 = {3.0f, 0.0f, 0.0f};
    t.corner2 = {0.0f, 3.0f, 0.0f};
    t.corner3 = {0.0f, 0.0f, 0.0f};
    for (Vector3& n : t.normals) n = {0.0f, 0.0f, 1.0f};
    std::vector<Vector2> samples = RandomSamples(20, 4);
    samples.push_back({0.5f, 0.5f});  // edge midpoints: exactly linear
    samples.push_back({0.0f, 0.5f});
    samples.push_back({1.0f / 3.0f, 1.0f / 3.0f});
    const PatchForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        const std::vector<float> out = Tessellate(form, t, samples, 3);
        for (size_t s = 0; s < samples.size(); ++s) {
            const float u = samples[s].x, v = samples[s].y;
            EXPECT_EQ(out[3 * s + 2], 0.0f) << "sample " << s;
            // The linear interpolation, up to the centre factor's share.
            EXPECT_NEAR(out[3 * s + 0], 3.0f * v, 2e-6f) << "sample " << s;
            EXPECT_NEAR(out[3 * s + 1], 3.0f * (1.0f - u - v), 2e-6f) << "sample " << s;
        }
        EXPECT_EQ(out[3 * 20 + 0], 1.5f);
        EXPECT_EQ(out[3 * 21 + 1], 1.5f);
        // At the centre: (sum of corners) * 0.33333348 for the portable
        // factor 0.166666 (4 ulps above 1.0), the centroid for 1/6.
        const float centre = out[3 * 22 + 0];
        if (form.portable)
            EXPECT_TRUE(test::NearUlps(centre, 3.0f * 0.33333348f, 2));
        else
            EXPECT_TRUE(test::NearUlps(centre, 1.0f, 2));
    }
}

TEST_P(NPatchTessellateForms, NormalsPointingOutwardsMakeThePatchBulge) {
    // An octant of the unit sphere: corners on the axes, normals along them.
    Triangle t;
    t.corner1 = {1.0f, 0.0f, 0.0f};
    t.corner2 = {0.0f, 1.0f, 0.0f};
    t.corner3 = {0.0f, 0.0f, 1.0f};
    t.normals[0] = {1.0f, 0.0f, 0.0f};
    t.normals[1] = {0.0f, 1.0f, 0.0f};
    t.normals[2] = {0.0f, 0.0f, 1.0f};
    const PatchForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        const std::vector<float> out = Tessellate(form, t, {{1.0f / 3.0f, 1.0f / 3.0f}}, 3);
        // The flat triangle's centre is 1/3 in each coordinate; the patch's
        // is 12/27 (from its control points: corners, edge points such as
        // (1, 1/3, 0), and the centre point 1/2 in each coordinate).
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], 12.0f / 27.0f, 1e-6f) << c;
    }
}

TEST_P(NPatchTessellateForms, AttributeEqualAtAllCornersIsReproduced) {
    Triangle t = RandomTriangle(9, 6);
    for (auto* corner : {&t.corner1, &t.corner2, &t.corner3}) {
        (*corner)[4] = 5.0f;
        (*corner)[8] = -0.125f;
    }
    const std::vector<Vector2> samples = RandomSamples(50, 7);
    const PatchForm form = kernel();
    {
        SCOPED_TRACE(form.name);
        const std::vector<float> out = Tessellate(form, t, samples, 9);
        for (size_t s = 0; s < samples.size(); ++s) {
            EXPECT_TRUE(test::NearUlps(out[9 * s + 4], 5.0f, 2)) << "sample " << s;
            EXPECT_TRUE(test::NearUlps(out[9 * s + 8], -0.125f, 2)) << "sample " << s;
        }
    }
}

// A family's form against the portable one: positions within the family's
// tessellation tolerance; the attributes are the same three products summed
// in the same order: identical. Where float arithmetic runs on the x87 unit
// (32-bit builds), the portable attribute sum is rounded once, from extended
// precision: a few 2^-24 apart.
constexpr bool kSingleRounding = FLT_EVAL_METHOD == 0;

using NPatchTessellateAgainstPortable = NPatchTessellateForms;
TEST_P(NPatchTessellateAgainstPortable, AgreesWithThePortableForm) {
    const PatchForm reference{"portable", portableForm(), true};
    for (uint32_t vertexSize : {3u, 6u, 12u, 15u, 68u, 90u}) {
        for (uint32_t seed = 0; seed < 8; ++seed) {
            SCOPED_TRACE("size " + std::to_string(vertexSize) + ", seed " + std::to_string(seed));
            const Triangle t = RandomTriangle(vertexSize, 1000 + seed);
            const std::vector<Vector2> samples = RandomSamples(16, seed);
            const std::vector<float> expected = Tessellate(reference, t, samples, vertexSize);
            const std::vector<float> actual = Tessellate(kernel(), t, samples, vertexSize);
            for (size_t s = 0; s < samples.size(); ++s) {
                for (uint32_t k = 0; k < vertexSize; ++k) {
                    const size_t i = s * vertexSize + k;
                    if (k < 3)
                        EXPECT_TRUE(test::WithinTolerance(
                            actual[i], expected[i], tolerance(OperationKind::Tessellation), 1.0f))
                            << "sample " << s << ", float " << k;
                    else if (kSingleRounding)
                        EXPECT_EQ(test::Bits(actual[i]), test::Bits(expected[i]))
                            << "sample " << s << ", float " << k;
                    else
                        EXPECT_NEAR(actual[i], expected[i], 3e-7f)
                            << "sample " << s << ", float " << k;
                }
            }
        }
    }
}
V3ID_FOR_EVERY_FAMILY_BESIDES_PORTABLE(NPatchTessellateAgainstPortable);

V3ID_FOR_EVERY_FORM(NPatchTessellateForms);

}  // namespace
}  // namespace v3id
