// The portable 16-bit float conversions, bit for bit: the named values, every
// rounding boundary and every float. What every family's forms promise is
// tested in half_forms_test.cpp.
//
// The expected values come from the format itself (1 sign, 5 exponent bits
// with bias 15, 10 mantissa bits, exponent code 31 an ordinary number) and
// its rounding rule, not from the conversion's bit arithmetic: a 16-bit value
// is decoded with ldexp, and a float is expected to convert to the largest
// 16-bit magnitude whose lower rounding boundary it has reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/support/exhaustive.h"
#include "tests/support/reference_half.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using test::Bits;
using test::FromBits;
using test::kSanitizedBlockStride;
using test::RoundingThresholds;

uint16_t ToHalf(float f) {
    Half h = 0xDEAD;
    portable::Float32To16Array(&h, &f, 1);
    return h;
}

uint32_t ToFloatBits(uint16_t h) {
    float f = FromBits(0xDEADBEEF);
    portable::Float16To32Array(&f, &h, 1);
    return Bits(f);
}

TEST(HalfFloat, RoundingThresholdsAreStrictlyIncreasing) {
    // The sweep below relies on it; a broken reference should fail loudly
    // here rather than as millions of mismatches.
    const std::vector<uint32_t> t = RoundingThresholds();
    EXPECT_TRUE(std::adjacent_find(t.begin(), t.end(), std::greater_equal<>()) == t.end());
    // 2^-25 ties to 0; 65520 ties up into exponent code 31; 131008 is the top.
    EXPECT_EQ(t[0], 0x33000800u);  // 2^-25 + 2^-37
    EXPECT_EQ(t[0x7BFF], Bits(65520.0f));
}

struct NarrowCase {
    uint32_t input;
    uint16_t expected;
    const char* why;
};

TEST(HalfFloat, NarrowsTheNamedValues) {
    const NarrowCase cases[] = {
        {Bits(1.0f), 0x3C00, "one"},
        {Bits(-2.0f), 0xC000, "minus two"},
        {0x3DCCCCCD, 0x2E66, "0.1 rounds down"},
        {Bits(65504.0f), 0x7BFF, "largest value below exponent code 31"},
        {Bits(65520.0f), 0x7C00, "tie rounds up to 65536, an ordinary number"},
        {Bits(131008.0f), 0x7FFF, "largest magnitude"},
        {Bits(131024.0f), 0x7FFF, "tie rounds down to even"},
        {Bits(131039.9921875f), 0x7FFF, "last value through the normal path"},
        {Bits(131040.0f), 0x7FFF, "saturates"},
        {Bits(1e6f), 0x7FFF, "saturates"},
        {0x7F800000, 0x7FFF, "+infinity saturates"},
        {0xFF800000, 0xFFFF, "-infinity saturates"},
        {0x7FC00000, 0x7FFF, "NaN saturates by its sign"},
        {0xFFC00001, 0xFFFF, "negative NaN"},
        {0x38800000, 0x0400, "2^-14, smallest normal"},
        {0x387FC000, 0x03FF, "largest denormal"},
        {Bits(0x1p-24f), 0x0001, "smallest denormal"},
        {Bits(0x1p-25f), 0x0000, "2^-25 ties to zero"},
        {0x33000001, 0x0000, "excess only in bits dropped by the shift"},
        {Bits(0x1.8p-24f), 0x0002, "denormal tie rounds to even"},
        {Bits(1e-20f), 0x0000, "far below"},
        {0x00000001, 0x0000, "single-precision denormal"},
        {0x80000000, 0x8000, "-0 keeps its sign"},
        {0x80000001, 0x8000, "tiny negative gives -0"},
    };
    for (const NarrowCase& c : cases)
        EXPECT_EQ(ToHalf(FromBits(c.input)), c.expected)
            << std::hex << "input 0x" << c.input << ": " << c.why;
}

TEST(HalfFloat, WidensTheNamedValues) {
    const struct {
        uint16_t input;
        float expected;
    } cases[] = {
        {0x7C00, 65536.0f}, {0x7FFF, 131008.0f},        {0xFFFF, -131008.0f},
        {0x0001, 0x1p-24f}, {0x03FF, 1023 * 0x1p-24f},  {0x0400, 0x1p-14f},
        {0x3C00, 1.0f},     {0x2E66, 0.0999755859375f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToFloatBits(c.input), Bits(c.expected)) << std::hex << "input 0x" << c.input;
    EXPECT_EQ(ToFloatBits(0x8000), 0x80000000u);
    EXPECT_EQ(ToFloatBits(0x0000), 0x00000000u);
}

TEST(HalfFloat, EveryRoundingBoundaryOfEitherSign) {
    const std::vector<uint32_t> thresholds = RoundingThresholds();
    for (uint32_t k = 0; k < thresholds.size(); ++k) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const uint32_t below = (thresholds[k] - 1) | sign;
            const uint32_t at = thresholds[k] | sign;
            const uint16_t halfSign = sign ? 0x8000 : 0;
            ASSERT_EQ(ToHalf(FromBits(below)), k | halfSign) << std::hex << "input 0x" << below;
            ASSERT_EQ(ToHalf(FromBits(at)), (k + 1) | halfSign) << std::hex << "input 0x" << at;
        }
    }
}

// All 2^32 inputs, against the thresholds, split over threads by blocks of
// 2^16 magnitudes (each block converted with both signs in one call).
TEST(HalfFloat, EveryFloatNarrowsAsTheFormatRounds) {
    const std::vector<uint32_t> thresholds = RoundingThresholds();
    constexpr uint32_t kBlock = 1u << 16;
    constexpr uint32_t kBlocks = 0x80000000u / kBlock;

    std::atomic<uint64_t> mismatches{0};
    std::mutex examplesMutex;
    std::string examples;

    auto makeWorker = [&] {
        return [&, in = std::vector<float>(2 * kBlock), out = std::vector<Half>(2 * kBlock),
                expected = std::vector<Half>(2 * kBlock)](uint32_t block) mutable {
            const uint32_t first = block * kBlock;
            for (uint32_t j = 0; j < kBlock; ++j) {
                in[j] = FromBits(first + j);
                in[kBlock + j] = FromBits((first + j) | 0x80000000u);
            }
            portable::Float32To16Array(out.data(), in.data(), 2 * kBlock);

            // The expected codes of the block, run by run between thresholds.
            uint32_t k = static_cast<uint32_t>(
                std::upper_bound(thresholds.begin(), thresholds.end(), first) - thresholds.begin());
            for (uint32_t j = 0; j < kBlock; ++k) {
                uint32_t end = kBlock;
                if (k < thresholds.size() && thresholds[k] - first < kBlock)
                    end = thresholds[k] - first;
                std::fill(expected.begin() + j, expected.begin() + end, static_cast<Half>(k));
                std::fill(expected.begin() + kBlock + j, expected.begin() + kBlock + end,
                          static_cast<Half>(k | 0x8000u));
                j = end;
            }
            if (std::memcmp(out.data(), expected.data(), out.size() * sizeof(Half)) == 0) return;
            uint64_t wrong = 0;
            for (uint32_t j = 0; j < 2 * kBlock; ++j) {
                if (out[j] == expected[j]) continue;
                if (wrong++ < 3) {
                    const uint32_t input = Bits(in[j]);
                    std::ostringstream line;
                    line << std::hex << "input 0x" << input << " gave 0x" << out[j]
                         << ", expected 0x" << expected[j] << "\n";
                    std::lock_guard lock(examplesMutex);
                    if (examples.size() < 2000) examples += line.str();
                }
            }
            mismatches.fetch_add(wrong, std::memory_order_relaxed);
        };
    };
    const uint64_t checked = test::ForEachCheckedBlock(kBlocks, makeWorker) * 2 * kBlock;

    EXPECT_EQ(checked, (uint64_t{1} << 32) / kSanitizedBlockStride);
    EXPECT_EQ(mismatches.load(), 0u) << examples;
}

// In place the array is converted in blocks too; a block holding a denormal
// result goes element by element, and so does the tail. Three blocks and a
// tail of five: only the middle block holds a denormal result.
TEST(HalfFloat, NarrowingInPlaceMatchesSeparateArrays) {
    const float named[] = {1.0f, -2.0f, 0.1f, 65520.0f, -0.0f, 3e5f, 0x1p-14f, 7.25f, -1e-30f};
    constexpr uint32_t n = 53;
    float values[n];
    for (uint32_t i = 0; i < n; ++i)
        values[i] = named[i % std::size(named)] * static_cast<float>(1 + i % 5);
    values[20] = 0x1p-24f;
    Half separate[n];
    portable::Float32To16Array(separate, values, n);

    float buffer[n];
    std::memcpy(buffer, values, sizeof buffer);
    Half* inPlace = reinterpret_cast<Half*>(buffer);
    EXPECT_EQ(portable::Float32To16Array(inPlace, buffer, n), inPlace);
    Half got[n];
    std::memcpy(got, buffer, sizeof got);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(got[i], separate[i]) << "element " << i;
    EXPECT_EQ(separate[20], 0x0001);
    EXPECT_EQ(separate[5], 0x7FFF);  // 3e5 saturates
}

}  // namespace
}  // namespace v3id
