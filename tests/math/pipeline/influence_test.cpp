#include "math/pipeline/influence.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/ulp.h"

namespace v3id::pipeline {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct DecodeCase {
    float e;
    uint32_t index;
    float weight;
};

// The decoding must be exact in range and defined (sanitizers silent) for
// every value beyond it.
TEST(InfluenceDecoding, IndexAndWeight) {
    const DecodeCase cases[] = {
        {0.0f, 0, 0.0f},
        {1e-45f, 0, 1e-45f},
        {0.5f, 0, 0.5f},
        {1.0f, 0, 1.0f},  // weight exactly 1 is 2 * index + 1
        {1.99999988f, 0, 1.99999988f},
        {2.0f, 1, 0.0f},
        {3.0f, 1, 1.0f},
        {6.25f, 3, 0.25f},
        {2 * 1000 + 0.75f, 1000, 0.75f},
        {16777215.0f, 8388607, 1.0f},  // 2^24 - 1: the last odd integer
        {16777216.0f, 8388608, 0.0f},
        {2147483648.0f, 1073741824, 0.0f},  // 2^31
        {4294967040.0f, 2147483520, 0.0f},  // the largest float below 2^32
        {4294967296.0f, 0x7FFFFFFF, 0.0f},  // 2^32: floor saturates
        {1e30f, 0x7FFFFFFF, 1e30f - 4294967296.0f},
        {kInf, 0x7FFFFFFF, kInf},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.e);
        const Influence influence = DecodeInfluence(c.e);
        EXPECT_EQ(influence.index, c.index);
        EXPECT_EQ(test::Bits(influence.weight), test::Bits(c.weight));
    }
}

TEST(InfluenceDecoding, TerminatorsAreNegativeValuesAndNaNs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float e;
        bool terminator;
    };
    const Case cases[] = {
        {-1.0f, true}, {-1e-45f, true}, {-kInf, true},   {nan, true},   {-nan, true},
        {0.0f, false}, {-0.0f, false},  {1e-45f, false}, {kInf, false}, {3.5f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTerminator(c.e), c.terminator) << c.e;
    // Decoding a terminator is never asked for, but is defined all the same.
    for (const Case& c : cases) (void)DecodeInfluence(c.e);
}

}  // namespace
}  // namespace v3id::pipeline
