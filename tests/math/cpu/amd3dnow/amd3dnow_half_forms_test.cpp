// The 3DNow! half-float conversions: groups of four with the step back of the
// last group, the saturation bound and the denormal path of the float-to-half
// direction, exact half-to-float values, and overlapping calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/math/cpu/amd3dnow/amd3dnow_reference.h"
#include "tests/support/reference_half.h"

namespace v3id::cpu::amd3dnow::emulated {
namespace {

using test::Bits;
using test::FromBits;

uint32_t HalfToFloatBits(uint16_t h) { return Bits(test::HalfValue(h)); }

// Rounding to nearest even at bit 13 of the magnitude's bit pattern, valid
// for the normal range (the conversion's integer rule).
uint16_t NormalToHalf(uint32_t bits) {
    const uint32_t a = bits & 0x7FFFFFFFu, sign = (bits >> 16) & 0x8000u;
    return static_cast<uint16_t>(sign | ((a - 0x37FFF001u + ((a >> 13) & 1u)) >> 13));
}

// The family's documented rule for any float: the saturation bound (the
// portable one), the denormal path through a floating-point addition (a
// denormal float counts as zero there), and the normal rounding.
uint16_t FamilyToHalf(uint32_t bits) {
    const uint32_t a = bits & 0x7FFFFFFFu, sign = (bits >> 16) & 0x8000u;
    if (a > 0x47FFEFFFu) return static_cast<uint16_t>(sign | 0x7FFFu);
    if (a > 0x38800000u) return NormalToHalf(bits);
    const float f = (a < 0x00800000u ? 0.0f : FromBits(a)) + FromBits(0x38800000u);
    const uint32_t m = Bits(f) - 0x00800000u;
    return static_cast<uint16_t>(sign | ((m - 0x37FFF001u + ((m >> 13) & 1u)) >> 13));
}

TEST(Amd3DNowHalfForms, EveryHalfConvertsExactly) {
    std::vector<Half> in(65536);
    for (uint32_t h = 0; h < 65536; ++h) in[h] = static_cast<Half>(h);
    std::vector<float> out(65536);
    EXPECT_EQ(Float16To32Array(out.data(), in.data(), 65536), out.data());
    for (uint32_t h = 0; h < 65536; ++h)
        ASSERT_EQ(Bits(out[h]), HalfToFloatBits(uint16_t(h))) << std::hex << h;
    EXPECT_TRUE(test3dnow::MmxStateReleased());
}

TEST(Amd3DNowHalfForms, SaturationBoundAndNormalRange) {
    const struct {
        uint32_t in;
        uint16_t out;
    } cases[] = {
        {0x3F800000u, 0x3C00},                         // 1.0
        {0xC0000000u, 0xC000},                         // -2.0
        {0x3DCCCCCDu, 0x2E66},                         // 0.1
        {0x477FE000u, 0x7BFF},                         // 65504
        {0x477FEFFFu, 0x7BFF},                         // 65519.99609375 rounds down
        {0x477FF000u, 0x7C00},                         // 65520 ties up into exponent code 31
        {0x4788B800u, 0x7C46},                         // 70000
        {0x47FFE000u, 0x7FFF},                         // 131008, the largest half
        {0x47FFEFFFu, 0x7FFF},                         // 131039.99: the last value that rounds
        {0x47FFF000u, 0x7FFF},                         // 131040: saturates from here
        {0x49742400u, 0x7FFF},                         // 1e6
        {0x7F800000u, 0x7FFF},                         // +inf
        {0xFF800000u, 0xFFFF},                         // -inf
        {0x7FC00000u, 0x7FFF},                         // NaN
        {0xC77FF000u, 0xFC00},                         // -65520
        {0xC7FFF000u, 0xFFFF},                         // -131040
        {0x38800000u, 0x0400},                         // 2^-14
        {0x80000000u, 0x8000},                         // -0
        {0x00000000u, 0x0000}, {0x33800000u, 0x0001},  // 2^-24
        {0x387FC000u, 0x03FF},                         // largest denormal
        {0x1E3CE508u, 0x0000},                         // 1e-20
    };
    std::vector<float> in;
    for (const auto& c : cases) in.push_back(FromBits(c.in));
    std::vector<Half> out(in.size());
    Float32To16Array(out.data(), in.data(), static_cast<uint32_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], cases[i].out) << std::hex << cases[i].in;
}

// Normal magnitudes round exactly like the portable rule; denormal results
// come from adding 2^-14 in floating point, so their last bit may differ by
// one from rounding the exact value.
TEST(Amd3DNowHalfForms, NormalExactDenormalWithinOne) {
    test3dnow::Samples s{71};
    std::vector<float> in(4001);
    for (float& f : in) {
        const float r = s.Next();
        const int exponent = static_cast<int>((s.Next() + 2.0f) * 6.0f) - 22;  // -22 .. 1
        f = std::ldexp(r, exponent);  // magnitudes below 2^3
    }
    std::vector<Half> out(in.size());
    Float32To16Array(out.data(), in.data(), static_cast<uint32_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        const uint32_t a = Bits(in[i]) & 0x7FFFFFFFu;
        if (a > 0x38800000u) {
            ASSERT_EQ(out[i], NormalToHalf(Bits(in[i]))) << in[i];
        } else {
            const double exact = std::ldexp(std::fabs(double(in[i])), 24);  // in units of 2^-24
            const double units = out[i] & 0x3FF;
            ASSERT_LE(std::fabs(units - exact), 1.0) << in[i];
            ASSERT_EQ(out[i] & 0x8000, (Bits(in[i]) >> 16) & 0x8000);
        }
    }
}

// From four elements on, the tail is one more group of four stepped back:
// every count gives the element-by-element values.
TEST(Amd3DNowHalfForms, EveryRemainderOfTheLastGroup) {
    test3dnow::Samples s{83};
    for (uint32_t n = 4; n <= 13; ++n) {
        std::vector<float> in(n);
        for (float& f : in) f = s.Next() * 1000.0f;
        std::vector<Half> out(n + 2, 0xABCD), single(n);
        Float32To16Array(out.data(), in.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(out[i], NormalToHalf(Bits(in[i]))) << "n " << n << " element " << i;
        }
        EXPECT_EQ(out[n], 0xABCD);  // nothing past the end
        std::vector<float> back(n + 1, -5.0f);
        Float16To32Array(back.data(), out.data(), n);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(Bits(back[i]), HalfToFloatBits(out[i]));
        EXPECT_EQ(back[n], -5.0f);
    }
}

// In place (the halves written over the floats already read), and with the
// output starting after the input: the element-by-element results.
TEST(Amd3DNowHalfForms, OverlappingCallsGiveElementOrderResults) {
    test3dnow::Samples s{91};
    for (uint32_t n : {4u, 5u, 6u, 7u, 9u, 11u}) {
        std::vector<float> values(n + 4);
        for (float& f : values) f = s.Next() * 300.0f;
        // Expected: one element at a time over the same bytes.
        for (size_t shiftBytes : {size_t{0}, size_t{8}}) {
            std::vector<unsigned char> expected(values.size() * 4), actual;
            std::memcpy(expected.data(), values.data(), values.size() * 4);
            actual = expected;
            for (uint32_t i = 0; i < n; ++i) {
                float f;
                std::memcpy(&f, expected.data() + 4 * i, 4);
                const Half h = FamilyToHalf(Bits(f));
                std::memcpy(expected.data() + shiftBytes + 2 * i, &h, 2);
            }
            Float32To16Array(reinterpret_cast<Half*>(actual.data() + shiftBytes),
                             reinterpret_cast<const float*>(actual.data()), n);
            EXPECT_EQ(actual, expected) << "n " << n << " shift " << shiftBytes;
        }
        // Halves to floats over the same bytes (the portable rule would not
        // allow it, but the element order is kept all the same).
        std::vector<unsigned char> expected(n * 4 + 16), actual;
        for (uint32_t i = 0; i < n; ++i) {
            const Half h = NormalToHalf(Bits(values[i]));
            std::memcpy(expected.data() + 2 * i, &h, 2);
        }
        actual = expected;
        for (uint32_t i = 0; i < n; ++i) {
            Half h;
            std::memcpy(&h, expected.data() + 2 * i, 2);
            const uint32_t f = HalfToFloatBits(h);
            std::memcpy(expected.data() + 4 * i, &f, 4);
        }
        Float16To32Array(reinterpret_cast<float*>(actual.data()),
                         reinterpret_cast<const Half*>(actual.data()), n);
        EXPECT_EQ(actual, expected) << "n " << n;
    }
}

// A count of 2^31 and more, negative when compared as a signed number, still
// converts the array from its first element on. No test owns gigabytes: the
// arrays are a page each, followed by an inaccessible page, and the call runs
// in a child process until it meets that page. The fault handler then checks
// that every element before it was converted and ends the child with 42.
template <typename In, typename Out>
void ConvertsUntilTheGuardPage(Out* (*convert)(Out*, const In*, uint32_t), uint32_t n,
                               In (*input)(uint32_t), Out (*expected)(In)) {
    // Static, for the child and its fault handler.
    static Out* (*call)(Out*, const In*, uint32_t);
    static Out (*want)(In);
    static In* in;
    static Out* out;
    static size_t elements;  // as many as fit in a page of the larger type
    static uint32_t count;
    call = convert;
    want = expected;
    count = n;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    elements = page / std::max(sizeof(In), sizeof(Out));
    char* pages[2];
    for (char*& p : pages) {
        void* mapped =
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        p = static_cast<char*>(mapped);
        ASSERT_EQ(mprotect(p + page, page, PROT_NONE), 0);
    }
    // Each array ends where its guard page begins.
    in = reinterpret_cast<In*>(pages[0] + page - elements * sizeof(In));
    out = reinterpret_cast<Out*>(pages[1] + page - elements * sizeof(Out));
    for (size_t i = 0; i < elements; ++i) in[i] = input(static_cast<uint32_t>(i));
    std::memset(static_cast<void*>(out), 0x7B, elements * sizeof(Out));

    // Exits with 42 when the elements before the guard page are converted, 1
    // when one of them is not, 2 when the call returns without meeting it.
    const auto child = [] {
        struct sigaction action {};
        action.sa_handler = [](int) {
            for (size_t i = 0; i < elements; ++i) {
                const Out e = want(in[i]);
                if (std::memcmp(&out[i], &e, sizeof e) != 0) _exit(1);
            }
            _exit(42);
        };
        sigaction(SIGSEGV, &action, nullptr);
        sigaction(SIGBUS, &action, nullptr);
        call(out, in, count);
        _exit(2);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(42), "");
    for (char* p : pages) munmap(p, 2 * page);
}

TEST(Amd3DNowHalfForms, CountFromTwoToTheThirtyFirstConvertsEveryElement) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "2^31 floats do not fit in a 32-bit address space";
    const auto toHalf = [](float f) {
        Half h;
        portable::Float32To16Array(&h, &f, 1);
        return h;
    };
    const auto toFloat = [](Half h) {
        float f;
        portable::Float16To32Array(&f, &h, 1);
        return f;
    };
    for (uint32_t n : {0x80000000u, 0x80000004u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        ConvertsUntilTheGuardPage<float, Half>(
            &Float32To16Array, n, [](uint32_t i) { return 0.5f * float(i) - 300.0f; }, +toHalf);
        ConvertsUntilTheGuardPage<Half, float>(
            &Float16To32Array, n, [](uint32_t i) { return static_cast<Half>(i * 37u); }, +toFloat);
    }
}

}  // namespace
}  // namespace v3id::cpu::amd3dnow::emulated
