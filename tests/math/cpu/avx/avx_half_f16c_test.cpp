// The F16C half-float forms against the portable form, bit for bit: every
// float narrowed, every 16-bit pattern widened, every tail length, in place,
// overlapping, and under every MXCSR setting a caller may leave behind.
#include <gtest/gtest.h>

#if defined(V3ID_X86)

#include <xmmintrin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "math/cpu/avx/avx_family.h"
#include "math/runtime/dispatch.h"
#include "tests/support/exhaustive.h"
#include "tests/support/ulp.h"
#include "platform/os/processor.h"

namespace v3id {
namespace {

using test::Bits;
using test::FromBits;

// The forms need AVX with YMM state saved by the operating system and F16C.
bool ProcessorRunsF16c() {
    return platform::os::AvxStateUsable(platform::os::Processor::Real) &&
           platform::os::Reports(platform::os::cpuid::kF16c, platform::os::Processor::Real);
}

class HalfF16c : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ProcessorRunsF16c())
            GTEST_SKIP() << "skipped: this processor (or its operating system) does not run "
                            "AVX with F16C, so the F16C forms cannot be checked here";
    }
};

// Inputs that take every path: ordinary values, exact zeros of both signs,
// the tie and truncation cases below 2^-14, and the values IEEE half encodes
// differently (65520 and up, infinities, NaN).
const uint32_t kMixedInputs[] = {
    0x3F800000, 0xC0000000, 0x3DCCCCCD, 0x00000000, 0x80000000, 0x38800000, 0x387FC000, 0x33800000,
    0x33000000, 0x33000001, 0x33C00000, 0x477FEFFF, 0x477FF000, 0x47FFEFFF, 0x47FFF000, 0x7F800000,
    0xFF800000, 0x7FC00000, 0xFFC00001, 0x00000001, 0xB3000001, 0x46FFFE00, 0x3A83126F, 0xC479C000,
};
// 16-bit patterns, exponent code 31 among them.
const Half kMixedHalves[] = {0x3C00, 0xC000, 0x0000, 0x8000, 0x0001, 0x03FF, 0x0400, 0x7BFF,
                             0x7C00, 0x7FFF, 0xFC01, 0xFFFF, 0x2E66, 0x83FF, 0x7E00, 0x5A3C};

float MixedFloat(uint32_t i) { return FromBits(kMixedInputs[(i * 7) % std::size(kMixedInputs)]); }
Half MixedHalf(uint32_t i) { return kMixedHalves[(i * 5) % std::size(kMixedHalves)]; }

// All 2^32 floats. A call holds one low half-word with every high half-word,
// so every call crosses all ranges and some blocks of eight mix lanes that
// the converter handles with lanes that it does not.
TEST_F(HalfF16c, EveryFloatNarrowsAsThePortableForm) {
    constexpr uint32_t kCount = 1u << 16;
    std::atomic<uint64_t> mismatches{0};
    std::mutex examplesMutex;
    std::string examples;

    auto makeWorker = [&] {
        return [&, in = std::vector<float>(kCount), expected = std::vector<Half>(kCount),
                got = std::vector<Half>(kCount)](uint32_t low) mutable {
            for (uint32_t high = 0; high < kCount; ++high) in[high] = FromBits(high << 16 | low);
            portable::Float32To16Array(expected.data(), in.data(), kCount);
            cpu::avx::Float32To16Array(got.data(), in.data(), kCount);
            if (std::memcmp(got.data(), expected.data(), kCount * sizeof(Half)) == 0) return;
            uint64_t wrong = 0;
            for (uint32_t j = 0; j < kCount; ++j) {
                if (got[j] == expected[j] || wrong++ >= 3) continue;
                std::ostringstream line;
                line << std::hex << "input 0x" << Bits(in[j]) << " gave 0x" << got[j]
                     << ", expected 0x" << expected[j] << "\n";
                std::lock_guard lock(examplesMutex);
                if (examples.size() < 2000) examples += line.str();
            }
            mismatches.fetch_add(wrong, std::memory_order_relaxed);
        };
    };
    const uint64_t checked = test::ForEachCheckedBlock(kCount, makeWorker) * kCount;

    EXPECT_EQ(checked, (uint64_t{1} << 32) / test::kSanitizedBlockStride);
    EXPECT_EQ(mismatches.load(), 0u) << examples;
}

// All 65 536 patterns, in order (exponent code 31 in whole blocks) and
// scattered (exponent code 31 beside other codes in a block).
TEST_F(HalfF16c, EveryPatternWidensAsThePortableForm) {
    const struct {
        const char* order;
        uint32_t step;
    } orders[] = {{"ascending", 1}, {"scattered", 40503}};
    for (const auto& order : orders) {
        std::vector<Half> in(65536);
        for (uint32_t i = 0; i < 65536; ++i) in[i] = static_cast<Half>(i * order.step);
        std::vector<float> expected(65536), got(65536, FromBits(0xDEADBEEF));
        portable::Float16To32Array(expected.data(), in.data(), 65536);
        EXPECT_EQ(cpu::avx::Float16To32Array(got.data(), in.data(), 65536), got.data());
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < 65536; ++i)
            if (Bits(got[i]) != Bits(expected[i]) && wrong++ < 5)
                ADD_FAILURE() << order.order << ": 0x" << std::hex << in[i] << " widened to 0x"
                              << Bits(got[i]) << ", expected 0x" << Bits(expected[i]);
        EXPECT_EQ(wrong, 0u) << order.order;
    }
}

// Every count from 0 to 17 (no block, one block with a tail, two blocks),
// from an odd element on: the results of the portable form, the return value
// out, and nothing written past element n - 1.
TEST_F(HalfF16c, EveryShortCountAndNothingBeyondIt) {
    constexpr uint32_t kGuard = 4;
    for (uint32_t n = 0; n <= 17; ++n) {
        std::vector<float> floats(n + 1);
        for (uint32_t i = 0; i < n + 1; ++i) floats[i] = MixedFloat(i + n);
        std::vector<Half> expected(n + 1 + kGuard, 0xABCD), got(n + 1 + kGuard, 0xABCD);
        portable::Float32To16Array(expected.data() + 1, floats.data() + 1, n);
        EXPECT_EQ(cpu::avx::Float32To16Array(got.data() + 1, floats.data() + 1, n), got.data() + 1);
        EXPECT_EQ(got, expected) << "narrowing, n = " << n;

        std::vector<Half> halves(n + 1);
        for (uint32_t i = 0; i < n + 1; ++i) halves[i] = MixedHalf(i + n);
        std::vector<uint32_t> wideExpected(n + 1 + kGuard, 0xDEADBEEF),
            wideGot(n + 1 + kGuard, 0xDEADBEEF);
        portable::Float16To32Array(reinterpret_cast<float*>(wideExpected.data()) + 1,
                                   halves.data() + 1, n);
        float* out = reinterpret_cast<float*>(wideGot.data()) + 1;
        EXPECT_EQ(cpu::avx::Float16To32Array(out, halves.data() + 1, n), out);
        EXPECT_EQ(wideGot, wideExpected) << "widening, n = " << n;
    }
}

// Narrowing in place is allowed: each result must be what separate arrays
// give, with blocks that take either path and every tail length.
TEST_F(HalfF16c, NarrowingInPlaceMatchesSeparateArrays) {
    for (uint32_t n = 0; n <= 41; ++n) {
        std::vector<float> values(n);
        for (uint32_t i = 0; i < n; ++i) values[i] = MixedFloat(i) * static_cast<float>(1 + i % 3);
        std::vector<Half> separate(n);
        portable::Float32To16Array(separate.data(), values.data(), n);

        std::vector<float> buffer = values;
        Half* inPlace = reinterpret_cast<Half*>(buffer.data());
        EXPECT_EQ(cpu::avx::Float32To16Array(inPlace, buffer.data(), n), inPlace);
        std::vector<Half> got(n);
        if (n != 0) std::memcpy(got.data(), buffer.data(), n * sizeof(Half));
        EXPECT_EQ(got, separate) << "n = " << n;
    }
}

// Arrays that overlap otherwise (and widening in place, which callers must
// not do) give exactly what the portable form's element order gives on the
// same bytes: the whole buffer is compared afterwards.
TEST_F(HalfF16c, OverlappingArraysGiveThePortableFormsBytes) {
    constexpr uint32_t n = 37;
    constexpr std::ptrdiff_t kBytes = 8 * n + 64;
    // out's offset from in, in bytes, within one buffer.
    for (std::ptrdiff_t shift : {-24, -8, -2, 0, 2, 6, 16, 40, 70}) {
        alignas(32) unsigned char start[kBytes], expected[kBytes], got[kBytes];
        for (std::ptrdiff_t b = 0; b < kBytes; b += 4) {
            const uint32_t bits = Bits(MixedFloat(static_cast<uint32_t>(b / 4)));
            std::memcpy(start + b, &bits, 4);
        }
        const std::ptrdiff_t in = 32, out = in + shift;

        std::memcpy(expected, start, kBytes);
        std::memcpy(got, start, kBytes);
        if (shift != 0) {  // in place is covered above
            portable::Float32To16Array(reinterpret_cast<Half*>(expected + out),
                                       reinterpret_cast<const float*>(expected + in), n);
            cpu::avx::Float32To16Array(reinterpret_cast<Half*>(got + out),
                                       reinterpret_cast<const float*>(got + in), n);
            EXPECT_EQ(std::memcmp(got, expected, kBytes), 0) << "narrowing, shift " << shift;
        }

        std::memcpy(expected, start, kBytes);
        std::memcpy(got, start, kBytes);
        portable::Float16To32Array(reinterpret_cast<float*>(expected + out),
                                   reinterpret_cast<const Half*>(expected + in), n);
        cpu::avx::Float16To32Array(reinterpret_cast<float*>(got + out),
                                   reinterpret_cast<const Half*>(got + in), n);
        EXPECT_EQ(std::memcmp(got, expected, kBytes), 0) << "widening, shift " << shift;
    }
}

// The portable form uses integer operations only, so the rounding mode and
// the flush-to-zero and denormals-are-zero bits a caller leaves in MXCSR
// cannot change its results; they must not change these either. Every
// pattern below 2^-13 with a step of 61 (all of the denormal results'
// rounding cases in kind; a longer step under a sanitizer), the named
// values, and every 16-bit pattern.
__attribute__((target("sse"))) uint32_t ReadMxcsr() { return _mm_getcsr(); }
__attribute__((target("sse"))) void WriteMxcsr(uint32_t value) { _mm_setcsr(value); }

TEST_F(HalfF16c, MxcsrSettingsChangeNothing) {
    std::vector<float> floats;
    for (uint32_t bits = 0; bits < 0x39000000u; bits += 61 * test::kSanitizedBlockStride) {
        floats.push_back(FromBits(bits));
        floats.push_back(FromBits(bits | 0x80000000u));
    }
    for (uint32_t bits : kMixedInputs) floats.push_back(FromBits(bits));
    const auto count = static_cast<uint32_t>(floats.size());
    std::vector<Half> narrowExpected(count), narrowGot(count);
    portable::Float32To16Array(narrowExpected.data(), floats.data(), count);

    std::vector<Half> halves(65536);
    for (uint32_t h = 0; h < 65536; ++h) halves[h] = static_cast<Half>(h);
    std::vector<float> wideExpected(65536), wideGot(65536);
    portable::Float16To32Array(wideExpected.data(), halves.data(), 65536);

    constexpr uint32_t kDaz = 0x0040, kFtz = 0x8000;
    const struct {
        const char* name;
        uint32_t bits;  // rounding control (bits 13-14) and the two flush bits
    } settings[] = {
        {"nearest", 0x0000},
        {"down", 0x2000},
        {"up, FTZ, DAZ", 0x4000 | kFtz | kDaz},
        {"toward zero, FTZ, DAZ", 0x6000 | kFtz | kDaz},
    };
    const uint32_t saved = ReadMxcsr();
    for (const auto& setting : settings) {
        WriteMxcsr((saved & ~(0x6000u | kFtz | kDaz)) | setting.bits);
        cpu::avx::Float32To16Array(narrowGot.data(), floats.data(), count);
        cpu::avx::Float16To32Array(wideGot.data(), halves.data(), 65536);
        WriteMxcsr(saved);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (narrowGot[i] != narrowExpected[i] && wrong++ < 3)
                ADD_FAILURE() << setting.name << ": 0x" << std::hex << Bits(floats[i])
                              << " narrowed to 0x" << narrowGot[i] << ", expected 0x"
                              << narrowExpected[i];
        for (uint32_t h = 0; h < 65536; ++h)
            if (Bits(wideGot[h]) != Bits(wideExpected[h]) && wrong++ < 6)
                ADD_FAILURE() << setting.name << ": 0x" << std::hex << h << " widened to 0x"
                              << Bits(wideGot[h]) << ", expected 0x" << Bits(wideExpected[h]);
        EXPECT_EQ(wrong, 0u) << setting.name;
    }
}

}  // namespace
}  // namespace v3id

#endif  // V3ID_X86
