// What the SSE2 family does differently from the SSE family: batching above
// 10 elements and its own sine/cosine kernel.
#include <gtest/gtest.h>

#include <numbers>

#include "math/cpu/sse2/sse2_sincos4.h"
#include "tests/math/cpu/sse/sse_class.h"
#include "tests/support/tolerance.h"

namespace v3id::test::sse_class {
namespace {

// The kernels' bound against the exact sines and cosines, from the one table.
constexpr double kSinCos = ToleranceOf("sse2", OperationKind::Kernel).relative;

TEST(Sse2Arrays, BatchingStartsAtElevenElements) {
    // 11 elements: eight in two groups, three singly; 12 and more: every
    // complete group of four batched.
    const BatchCase cases[] = {{"sse2", 3, 0},   {"sse2", 10, 0},  {"sse2", 11, 8},
                               {"sse2", 12, 12}, {"sse2", 14, 12}, {"sse2", 17, 16}};
    for (const BatchCase& c : cases) ExpectElementsGoingSingly(c);
}

TEST(SinCos4Sse2, QuadrantEdges) {
    constexpr float pi = std::numbers::pi_v<float>;
    alignas(16) const float angles[4] = {0, pi / 2, pi, -pi};
    alignas(16) const float negative[4] = {-pi / 2, -pi / 4, 3 * pi / 2, -2 * pi};
    alignas(16) float s[4], c[4];
    cpu::sse2::SinCos4Sse2(angles, s, c);
    const float sines[4] = {0, 1, 0, 0}, cosines[4] = {1, 0, -1, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i], sines[i], kSinCos) << i;
        EXPECT_NEAR(c[i], cosines[i], kSinCos) << i;
    }
    cpu::sse2::SinCos4Sse2(negative, s, c);
    const float h = std::numbers::sqrt2_v<float> / 2;
    const float sines2[4] = {-1, -h, -1, 0}, cosines2[4] = {0, h, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i], sines2[i], kSinCos) << i;
        EXPECT_NEAR(c[i], cosines2[i], kSinCos) << i;
    }
}

}  // namespace
}  // namespace v3id::test::sse_class
