// The emulated 3DNow! instructions against their documented results.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "math/cpu/amd3dnow/amd3dnow_isa_emulated.h"
#include "tests/support/ulp.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using test::Bits;
using test::FromBits;

// Checks the emulated 3DNow! instruction functions against hand-worked results. Each test builds
// 64-bit M64 operands with MakeFloats, MakeInts, MakeBits or Splat, runs the instructions, and
// reads the lanes back with LowFloat, HighFloat, LowBits or HighBits. Pair holds both float lanes
// of a result so one call can be checked on both. The table-driven tests carry each instruction's
// name so a failure names it. The last test relies on femms clearing the flag that MmxStateInUse
// reports and on a float instruction setting it, so it calls femms first to start from a known
// state.
struct Pair {
    float lo, hi;
};

// Reads both lanes at once, for checks that need both lanes of one call's result.
Pair Floats(M64 v) { return {LowFloat(v), HighFloat(v)}; }

TEST(Emulated3DNow, ArithmeticIsLaneByLane) {
    // With a = (1.5, -2) and b = (0.25, 8), pfsub gives a - b (1.5 - 0.25 = 1.25) and pfsubr gives
    // b - a (-1.25). pfmax and pfmin choose per lane, so pfmax takes a's 1.5 in the low lane and
    // b's 8 in the high lane.
    const M64 a = MakeFloats(1.5f, -2.0f), b = MakeFloats(0.25f, 8.0f);
    const struct {
        const char* name;
        M64 result;
        Pair expected;
    } cases[] = {
        {"pfadd", pfadd(a, b), {1.75f, 6.0f}},     {"pfsub", pfsub(a, b), {1.25f, -10.0f}},
        {"pfsubr", pfsubr(a, b), {-1.25f, 10.0f}}, {"pfmul", pfmul(a, b), {0.375f, -16.0f}},
        {"pfmax", pfmax(a, b), {1.5f, 8.0f}},      {"pfmin", pfmin(a, b), {0.25f, -2.0f}},
    };
    for (const auto& c : cases) {
        // Every expected value is exact in float, so plain equality is used with no tolerance.
        EXPECT_EQ(LowFloat(c.result), c.expected.lo) << c.name;
        EXPECT_EQ(HighFloat(c.result), c.expected.hi) << c.name;
    }
}

TEST(Emulated3DNow, AccumulatesPairLanesOfEachOperand) {
    // With a = (3, 1) and b = (10, 4), pfacc sums each operand's pair into its own lane: 3+1 = 4
    // low and 10+4 = 14 high. pfnacc subtracts: 3-1 = 2 and 10-4 = 6. pfpnacc subtracts for a and
    // adds for b, giving 2 and 14. pswapd swaps a's lanes.
    const M64 a = MakeFloats(3.0f, 1.0f), b = MakeFloats(10.0f, 4.0f);
    const struct {
        const char* name;
        M64 result;
        Pair expected;
    } cases[] = {
        {"pfacc", pfacc(a, b), {4.0f, 14.0f}},
        {"pfnacc", pfnacc(a, b), {2.0f, 6.0f}},
        {"pfpnacc", pfpnacc(a, b), {2.0f, 14.0f}},
        {"pswapd", pswapd(a), {1.0f, 3.0f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LowFloat(c.result), c.expected.lo) << c.name;
        EXPECT_EQ(HighFloat(c.result), c.expected.hi) << c.name;
    }
}

// No infinities: overflow saturates to the largest float; small results
// and NaN behave as in IEEE arithmetic.
TEST(Emulated3DNow, OverflowSaturates) {
    // FLT_MAX * 2 overflows in both lanes; the expected -FLT_MAX in the high lane shows that
    // saturation keeps the sign.
    const Pair big = Floats(pfmul(MakeFloats(FLT_MAX, -FLT_MAX), Splat(2.0f)));
    EXPECT_EQ(big.lo, FLT_MAX);
    EXPECT_EQ(big.hi, -FLT_MAX);
    EXPECT_EQ(LowFloat(pfadd(Splat(FLT_MAX), Splat(FLT_MAX))), FLT_MAX);
    // The refinement step's own arithmetic also saturates instead of producing infinity.
    EXPECT_EQ(LowFloat(pfrcpit2(Splat(1.0f), Splat(FLT_MAX))), FLT_MAX);
    // 1e-30 * 1e-15 is below the smallest normal float; equality with the host's IEEE product
    // shows the subnormal result is kept rather than flushed to zero.
    const float tiny = LowFloat(pfmul(Splat(1e-30f), Splat(1e-15f)));
    EXPECT_EQ(tiny, 1e-30f * 1e-15f);
    EXPECT_TRUE(std::isnan(LowFloat(pfadd(Splat(NAN), Splat(1.0f)))));
}

TEST(Emulated3DNow, ComparisonsWriteLaneMasks) {
    const M64 a = MakeFloats(2.0f, -1.0f), b = MakeFloats(1.0f, -1.0f);
    // A lane becomes all ones where the comparison holds and zero where it fails. 2 > 1 sets the
    // low lane, while -1 > -1 fails in the high lane; >= and == both hold for the equal high
    // lanes.
    EXPECT_EQ(LowBits(pfcmpgt(a, b)), 0xFFFFFFFFu);
    EXPECT_EQ(HighBits(pfcmpgt(a, b)), 0u);
    EXPECT_EQ(LowBits(pfcmpge(a, b)), 0xFFFFFFFFu);
    EXPECT_EQ(HighBits(pfcmpge(a, b)), 0xFFFFFFFFu);
    EXPECT_EQ(LowBits(pfcmpeq(a, b)), 0u);
    EXPECT_EQ(HighBits(pfcmpeq(a, b)), 0xFFFFFFFFu);
    // NaN compares false: the family relies on it to mask NaN lengths to 0.
    EXPECT_EQ(LowBits(pfcmpgt(Splat(NAN), Splat(0.0f))), 0u);
}

TEST(Emulated3DNow, EstimatesUseTheLowLaneAndStayWithinTheirAccuracy) {
    const M64 r = pfrcp(MakeFloats(3.0f, 100.0f));
    // Only the low input, 3, is estimated; identical bits in both lanes show that the high lane's
    // 100 is ignored.
    EXPECT_EQ(Bits(LowFloat(r)), Bits(HighFloat(r)));  // low lane, both places
    for (float x : {3.0f, 0.7f, -5.5f, 1e30f, 1e-30f, 123456.789f}) {
        const double exact = 1.0 / x;
        const double e = LowFloat(pfrcp(Splat(x)));
        // The relative error must be below 2^-14 and must not be zero, so an exact division would
        // fail the second check.
        EXPECT_LT(std::fabs(e - exact) / std::fabs(exact), 1.0 / (1 << 14)) << x;
        EXPECT_GT(std::fabs(e - exact) / std::fabs(exact), 0.0) << "not an estimate: " << x;
        const double exactRoot = 1.0 / std::sqrt(std::fabs(x));
        const double er = LowFloat(pfrsqrt(Splat(x)));
        // The estimate's magnitude is compared with 1/sqrt(|x|) to within 2^-15, and its sign must
        // match the input's, so a negative input gives a negative estimate.
        EXPECT_LT(std::fabs(std::fabs(er) - exactRoot) / exactRoot, 1.0 / (1 << 15)) << x;
        EXPECT_EQ(std::signbit(er), std::signbit(x)) << x;
    }
    // No infinities: the estimates of zero are the largest float.
    EXPECT_EQ(LowFloat(pfrcp(Splat(0.0f))), FLT_MAX);
    // The sign of zero carries through to the saturated estimate.
    EXPECT_EQ(LowFloat(pfrcp(Splat(-0.0f))), -FLT_MAX);
    EXPECT_EQ(LowFloat(pfrsqrt(Splat(0.0f))), FLT_MAX);
}

// The documented sequences: PFRCP, PFRCPIT1, PFRCPIT2 and PFRSQRT, PFMUL,
// PFRSQIT1, PFRCPIT2 refine the estimates to full single precision.
TEST(Emulated3DNow, RefinementStepsGiveFullPrecision) {
    for (float x : {3.0f, 0.7f, -5.5f, 1e30f, 1e-30f, 123456.789f, 1.0f, 2.0f, 9.0f}) {
        const M64 b = Splat(x);
        const M64 x0 = pfrcp(b);
        const M64 t = pfrcpit1(b, x0);
        // pfrcpit1 yields the residual 1 - x*x0 of the first estimate, which is checked in double
        // to within 1e-12.
        EXPECT_NEAR(LowFloat(t), 1.0 - static_cast<double>(x) * LowFloat(x0), 1e-12);
        const float reciprocal = LowFloat(pfrcpit2(t, x0));
        // Applying pfrcpit2 to that residual brings the reciprocal within one ulp of the host's
        // float division.
        EXPECT_TRUE(test::NearUlps(reciprocal, 1.0f / x, 1)) << x;

        const float a = std::fabs(x);
        const M64 y0 = pfrsqrt(Splat(a));
        // The square-root sequence squares the estimate, passes y0*y0 and a to pfrsqit1, then
        // finishes with the same pfrcpit2 step as the reciprocal. a is |x| because the root needs
        // a non-negative input.
        const M64 s = pfrsqit1(pfmul(y0, y0), Splat(a));
        const float root = LowFloat(pfrcpit2(s, y0));
        EXPECT_TRUE(test::NearUlps(root, static_cast<float>(1.0 / std::sqrt(double(a))), 1)) << x;
    }
}

TEST(Emulated3DNow, ConversionsTruncateAndSaturate) {
    const struct {
        float in;
        int32_t out;
    } toInt[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {0.5f, 0},
        {-0.0f, 0},
        {3e9f, INT32_MAX},
        {-3e9f, INT32_MIN},
        {2147483648.0f, INT32_MAX},
        {INFINITY, INT32_MAX},
        {-INFINITY, INT32_MIN},
        {NAN, INT32_MIN},
    };
    // Only the low lane is checked here. Conversion truncates toward zero (2.9 gives 2, -2.9 gives
    // -2), values out of range clamp to the int32 limits (2^31 itself gives INT32_MAX), and NaN
    // gives INT32_MIN.
    for (const auto& c : toInt) EXPECT_EQ(LowInt(pf2id(MakeFloats(c.in, 0.0f))), c.out) << c.in;
    // The high lane converts independently of the low lane: -7.5 truncates to -7.
    EXPECT_EQ(HighInt(pf2id(MakeFloats(0.0f, -7.5f))), -7);

    const M64 f = pi2fd(MakeInts(-3, 16777217));  // 2^24 + 1 is not a float
    EXPECT_EQ(LowFloat(f), -3.0f);
    // Above 2^24, floats are 2 apart, so 16777217 cannot be kept; 16777216 is its value toward
    // zero.
    EXPECT_EQ(HighFloat(f), 16777216.0f);
    // 16777219 lies halfway between 16777218 and 16777220. Round-to-nearest-even would give
    // -16777220, so -16777218 proves truncation.
    EXPECT_EQ(LowFloat(pi2fd(MakeInts(-16777219, 0))), -16777218.0f);  // toward zero
    // -2^31 is exactly representable, so no rounding happens.
    EXPECT_EQ(LowFloat(pi2fd(MakeInts(INT32_MIN, 0))), -2147483648.0f);
}

TEST(Emulated3DNow, IntegerInstructions) {
    // As a signed value, the high lane 0x80000001 is INT32_MIN + 1, so it exercises wrapping, the
    // sign bit in shifts, and signed comparison.
    const M64 a = MakeBits(0xF0F0F0F0u, 0x80000001u), b = MakeBits(0x0FF00FF0u, 0x00000003u);
    EXPECT_EQ(LowBits(pand(a, b)), 0x00F000F0u);
    // pandn inverts the first operand before the and: ~0xF0F0F0F0 & 0x0FF00FF0 = 0x0F000F00.
    EXPECT_EQ(LowBits(pandn(a, b)), 0x0F000F00u);
    EXPECT_EQ(LowBits(por(a, b)), 0xFFF0FFF0u);
    EXPECT_EQ(LowBits(pxor(a, b)), 0xFF00FF00u);
    EXPECT_EQ(HighBits(paddd(a, b)), 0x80000004u);
    // 3 - 0x80000001 wraps modulo 2^32 to 0x80000002.
    EXPECT_EQ(HighBits(psubd(b, a)), 0x80000002u);
    EXPECT_EQ(HighBits(pslld(a, 1)), 0x00000002u);
    EXPECT_EQ(HighBits(psrld(a, 31)), 1u);
    // psrad copies the sign bit into the vacated bits: a shift by 31 gives all ones where psrld
    // gives 1, and a shift by 1 gives 0xC0000000.
    EXPECT_EQ(HighBits(psrad(a, 31)), 0xFFFFFFFFu);
    EXPECT_EQ(HighBits(psrad(a, 1)), 0xC0000000u);
    // A count of 32 clears the lane instead of being reduced modulo 32.
    EXPECT_EQ(LowBits(psrld(a, 32)), 0u);
    EXPECT_EQ(HighBits(pcmpgtd(b, a)), 0xFFFFFFFFu);  // signed: 3 > INT32_MIN + 1
    EXPECT_EQ(LowBits(pcmpeqd(a, a)), 0xFFFFFFFFu);
    // punpckldq places a's low lane low and b's low lane high; punpckhdq does the same with the
    // high lanes, so its low result is a's 0x80000001.
    EXPECT_EQ(HighBits(punpckldq(a, b)), 0x0FF00FF0u);
    EXPECT_EQ(LowBits(punpckhdq(a, b)), 0x80000001u);
    const M64 words = MakeBits(0x22221111u, 0x44443333u), zero = Zero();
    // Interleaving with zero widens 16-bit words to 32-bit lanes: the low words 0x1111 and 0x2222
    // land in separate lanes, and the high words 0x3333 and 0x4444 do the same.
    EXPECT_EQ(LowBits(punpcklwd(words, zero)), 0x1111u);
    EXPECT_EQ(HighBits(punpcklwd(words, zero)), 0x2222u);
    EXPECT_EQ(LowBits(punpckhwd(words, zero)), 0x3333u);
    EXPECT_EQ(HighBits(punpckhwd(words, zero)), 0x4444u);
}

TEST(Emulated3DNow, MovesReadAndWriteUnalignedMemory) {
    // Offsets 1, 5 and 9 in the 8-aligned buffer are not 4-byte aligned, so every load and store
    // is unaligned; memcpy keeps the test's own accesses free of that.
    alignas(8) unsigned char buffer[16] = {};
    const float values[2] = {1.25f, -3.5f};
    std::memcpy(buffer + 1, values, sizeof values);
    const M64 v = Load2(buffer + 1);
    EXPECT_EQ(LowFloat(v), 1.25f);
    EXPECT_EQ(HighFloat(v), -3.5f);
    // Load1 reads a single float and zeroes the high lane.
    const M64 one = Load1(buffer + 5);
    EXPECT_EQ(LowFloat(one), -3.5f);
    EXPECT_EQ(HighBits(one), 0u);
    Store1(buffer + 9, Splat(7.0f));
    float back;
    std::memcpy(&back, buffer + 9, 4);
    EXPECT_EQ(back, 7.0f);
}

TEST(Emulated3DNow, FemmsEndsTheMmxState) {
    // Earlier instructions may have left the flag set, so femms runs first to give a known
    // starting state.
    femms();
    EXPECT_FALSE(MmxStateInUse());
    (void)pfadd(Splat(1.0f), Splat(2.0f));
    EXPECT_TRUE(MmxStateInUse());
    femms();
    EXPECT_FALSE(MmxStateInUse());
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
