#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/math/pipeline/pipeline_forms.h"
#include "tests/support/ulp.h"
#include "platform/os/processor.h"

namespace v3id {
namespace {

using runtime::SlotId;
using PatchForm = test::KernelForm<SlotId::NPatchTessellate>;

// The centre control point's factor: 0.166666 in the portable form, 1/6 in
// the SSE form.
float CentreFactor(const PatchForm& form) { return form.portable ? 0.166666f : 1.0f / 6.0f; }

struct Triangle {
    std::vector<float> corner1, corner2, corner3;  // vertexSize floats each
    Vector3 normals[3];
};

Vector3 Position(const std::vector<float>& corner) { return {corner[0], corner[1], corner[2]}; }

// An independent double-precision model of the patch position.
std::array<double, 3> ModelPosition(const Triangle& t, double u, double v, double centreFactor) {
    using V = std::array<double, 3>;
    auto load = [](const Vector3& p) { return V{p.x, p.y, p.z}; };
    const V p[3] = {load(Position(t.corner1)), load(Position(t.corner2)),
                    load(Position(t.corner3))};
    const V n[3] = {load(t.normals[0]), load(t.normals[1]), load(t.normals[2])};
    auto control = [&](int a, int b) {  // one third from corner b towards a, in b's tangent plane
        V d, r;
        for (int c = 0; c < 3; ++c) d[c] = p[a][c] - p[b][c];
        const double g = d[0] * n[b][0] + d[1] * n[b][1] + d[2] * n[b][2];
        for (int c = 0; c < 3; ++c) r[c] = p[b][c] + (d[c] - g * n[b][c]) / 3.0;
        return r;
    };
    const V b210 = control(1, 0), b201 = control(2, 0), b120 = control(0, 1);
    const V b102 = control(0, 2), b021 = control(2, 1), b012 = control(1, 2);
    const double w = 1.0 - u - v;
    V out;
    for (int c = 0; c < 3; ++c) {
        const double edges = b210[c] + b201[c] + b120[c] + b102[c] + b021[c] + b012[c];
        const double b111 = edges * 0.25 - (p[0][c] + p[1][c] + p[2][c]) * centreFactor;
        out[c] = v * v * v * p[0][c] + 3 * v * v * w * b210[c] + 3 * v * v * u * b201[c] +
                 3 * v * w * w * b120[c] + 6 * u * v * w * b111 + 3 * u * u * v * b102[c] +
                 w * w * w * p[1][c] + 3 * u * w * w * b021[c] + 3 * u * u * w * b012[c] +
                 u * u * u * p[2][c];
    }
    return out;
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
// a double model: 2e-6. Attributes: three products summed, 2 ulps or 1e-6
// where they cancel.
constexpr float kPositionTolerance = 2e-6f;

void ExpectVertex(const PatchForm& form, const Triangle& t, Vector2 sample, const float* vertex,
                  uint32_t vertexSize) {
    const auto position = ModelPosition(t, sample.x, sample.y, CentreFactor(form));
    for (int c = 0; c < 3 && c < int(vertexSize); ++c)
        EXPECT_TRUE(test::NearUlpsOrAbs(vertex[c], float(position[c]), 0, kPositionTolerance))
            << "position " << c;
    const double u = sample.x, v = sample.y, w = 1.0 - u - v;
    for (uint32_t k = 3; k < vertexSize; ++k)
        EXPECT_TRUE(test::NearUlpsOrAbs(
            vertex[k], float(u * t.corner3[k] + v * t.corner1[k] + w * t.corner2[k]), 2, 1e-6f))
            << "attribute " << k;
}

TEST(NPatchTessellate, CornerSamplesReproduceTheCornersExactly) {
    const Triangle t = RandomTriangle(11, 1);
    const std::vector<Vector2> samples = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    for (const PatchForm& form : test::NPatchForms()) {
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
TEST(NPatchTessellate, VertexSizesAndCountsWriteExactlyTheirOutput) {
    struct Row {
        uint32_t vertexSize, sampleCount;
    };
    const Row rows[] = {{3, 4},  {8, 0},  {4, 3},  {5, 3},   {7, 2},  {10, 5},
                        {67, 2}, {68, 3}, {69, 3}, {100, 2}, {203, 4}};
    for (const PatchForm& form : test::NPatchForms()) {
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

TEST(NPatchTessellate, FlatTriangleStaysFlatAndItsCentreShowsTheCentreFactor) {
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
    for (const PatchForm& form : test::NPatchForms()) {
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

TEST(NPatchTessellate, NormalsPointingOutwardsMakeThePatchBulge) {
    // An octant of the unit sphere: corners on the axes, normals along them.
    Triangle t;
    t.corner1 = {1.0f, 0.0f, 0.0f};
    t.corner2 = {0.0f, 1.0f, 0.0f};
    t.corner3 = {0.0f, 0.0f, 1.0f};
    t.normals[0] = {1.0f, 0.0f, 0.0f};
    t.normals[1] = {0.0f, 1.0f, 0.0f};
    t.normals[2] = {0.0f, 0.0f, 1.0f};
    for (const PatchForm& form : test::NPatchForms()) {
        SCOPED_TRACE(form.name);
        const std::vector<float> out = Tessellate(form, t, {{1.0f / 3.0f, 1.0f / 3.0f}}, 3);
        // The flat triangle's centre is 1/3 in each coordinate; the patch's
        // is 12/27 (from its control points: corners, edge points such as
        // (1, 1/3, 0), and the centre point 1/2 in each coordinate).
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], 12.0f / 27.0f, 1e-6f) << c;
    }
}

TEST(NPatchTessellate, AttributeEqualAtAllCornersIsReproduced) {
    Triangle t = RandomTriangle(9, 6);
    for (auto* corner : {&t.corner1, &t.corner2, &t.corner3}) {
        (*corner)[4] = 5.0f;
        (*corner)[8] = -0.125f;
    }
    const std::vector<Vector2> samples = RandomSamples(50, 7);
    for (const PatchForm& form : test::NPatchForms()) {
        SCOPED_TRACE(form.name);
        const std::vector<float> out = Tessellate(form, t, samples, 9);
        for (size_t s = 0; s < samples.size(); ++s) {
            EXPECT_TRUE(test::NearUlps(out[9 * s + 4], 5.0f, 2)) << "sample " << s;
            EXPECT_TRUE(test::NearUlps(out[9 * s + 8], -0.125f, 2)) << "sample " << s;
        }
    }
}

#if defined(V3ID_X86)

// The SSE form builds the centre control point with 1/6 where the portable
// form uses 0.166666: the centre point moves by (P1 + P2 + P3) * 6.7e-7,
// weighted by 6uvw <= 2/9, so at most 1.5e-7 * |P1 + P2 + P3| <= 8e-7 for
// corners in [-1, 1]^3; its sums and products are also ordered differently
// (a few ulps of terms up to about 2). 2e-6 covers both. The attributes are
// the same three products summed in the same order: identical.
constexpr float kSsePositionTolerance = 2e-6f;
// Where float arithmetic runs on the x87 unit (32-bit builds), the portable
// attribute sum is rounded once, from extended precision: a few 2^-24 apart.
constexpr bool kSingleRounding = FLT_EVAL_METHOD == 0;

TEST(NPatchTessellateSse, AgreesWithThePortableForm) {
    if (!platform::os::Reports(platform::os::cpuid::kSse, platform::os::Processor::Real))
        GTEST_SKIP() << "no SSE on this processor";
    const PatchForm portable = test::NPatchForms().front();
    ASSERT_TRUE(portable.portable);
    const PatchForm sse{"sse", &cpu::sse::NPatchTessellate, false};
    for (uint32_t vertexSize : {3u, 6u, 12u, 15u, 68u, 90u}) {
        for (uint32_t seed = 0; seed < 8; ++seed) {
            SCOPED_TRACE("size " + std::to_string(vertexSize) + ", seed " + std::to_string(seed));
            const Triangle t = RandomTriangle(vertexSize, 1000 + seed);
            const std::vector<Vector2> samples = RandomSamples(16, seed);
            const std::vector<float> expected = Tessellate(portable, t, samples, vertexSize);
            const std::vector<float> actual = Tessellate(sse, t, samples, vertexSize);
            for (size_t s = 0; s < samples.size(); ++s) {
                for (uint32_t k = 0; k < vertexSize; ++k) {
                    const size_t i = s * vertexSize + k;
                    if (k < 3)
                        EXPECT_NEAR(actual[i], expected[i], kSsePositionTolerance)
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

#endif

}  // namespace
}  // namespace v3id
