#include "math/cpu/x87/x87_inv_sqrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/support/ulp.h"

#if defined(V3ID_X86)
namespace v3id::cpu::x87 {
namespace {

using test::Bits;
using test::FromBits;

double RelativeError(float x, long double y) {
    const double exact = 1.0 / std::sqrt(static_cast<double>(x));
    return std::fabs(static_cast<double>(y) - exact) / exact;
}

TEST(InvSqrtLookup, KnownValuesWithinTheStatedBound) {
    struct Case {
        float x;
        double expected;
    };
    // 1 and 4 share the segment [1, 1 + 1/256) (4 = 1 * 4^1); 0.25 and 2 the
    // segment starting at 0.5 with the other parity.
    for (const Case& c :
         {Case{1.0f, 1.0}, Case{4.0f, 0.5}, Case{0.25f, 2.0}, Case{2.0f, 0.70710678118654752}}) {
        const float y = InvSqrtLookup(c.x);
        EXPECT_LT(std::fabs(y - c.expected) / c.expected, 1.5e-6) << "x = " << c.x << ", y = " << y;
    }
    // Left end points of their segments: the line passes through them.
    EXPECT_EQ(InvSqrtLookup(1.0f), 1.0f);
    EXPECT_EQ(InvSqrtLookup(4.0f), 0.5f);
    EXPECT_EQ(InvSqrtLookup(0.25f), 2.0f);
}

TEST(InvSqrtTable, TellingRowsHaveTheirExactBits) {
    struct Row {
        int index;
        uint32_t slope, intercept;
    };
    const auto& table = InvSqrtTable();
    for (const Row& row : {Row{0, 0xBFB47E00, 0x4007A1FA}, Row{1, 0xBFB37000, 0x40075E36},
                           Row{255, 0xBF003000, 0x3FC01800}, Row{256, 0xBEFF4000, 0x3FBFD000},
                           Row{511, 0xBE354800, 0x3F87D47A}}) {
        const InvSqrtSegment& s = table[static_cast<size_t>(row.index)];
        EXPECT_EQ(Bits(s.slope), row.slope) << "entry " << row.index;
        EXPECT_EQ(Bits(s.intercept), row.intercept) << "entry " << row.index;
    }
}

// Every mantissa of both exponent parities: the scale is an exact power of
// two, so this covers every segment and every point of it.
TEST(InvSqrtLookup, RelativeErrorBelowBoundOverBothParities) {
    double worst = 0.0;
    for (uint32_t b = Bits(0.5f); b < Bits(2.0f); ++b) {
        const float x = FromBits(b);
        const double e = RelativeError(x, InvSqrtLookupExtended(x));
        if (e > worst) worst = e;
    }
    EXPECT_LT(worst, 1.5e-6);
}

// Across the whole normal range, including the extreme exponents where the
// scale's bit trick has to stay exact.
TEST(InvSqrtLookup, RelativeErrorBelowBoundAcrossExponents) {
    for (uint32_t b = 0x00800000; b < 0x7F800000; b += 0x1F01) {
        const float x = FromBits(b);
        ASSERT_LT(RelativeError(x, InvSqrtLookupExtended(x)), 1.5e-6) << "x = " << x;
    }
    const float largest = FromBits(0x7F7FFFFF), smallest = FromBits(0x00800000);
    EXPECT_LT(RelativeError(largest, InvSqrtLookupExtended(largest)), 1.5e-6);
    EXPECT_LT(RelativeError(smallest, InvSqrtLookupExtended(smallest)), 1.5e-6);
}

}  // namespace
}  // namespace v3id::cpu::x87
#endif
