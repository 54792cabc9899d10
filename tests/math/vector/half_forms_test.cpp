// The 16-bit float conversions, once per family, bit for bit: every pattern
// widens to its exact value, narrowing rounds the normal range as the
// portable form does, and a call writes its n elements and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_half.h"
#include "tests/support/reference_vector.h"
#include "tests/support/ulp.h"

namespace v3id {
namespace {

using runtime::SlotId;
using test::Bits;
using test::FromBits;

using Float16To32ArrayForms = test::FormTest<SlotId::Float16To32Array>;
using Float32To16ArrayForms = test::FormTest<SlotId::Float32To16Array>;

// Every 16-bit pattern widens to exactly its value, and the portable
// narrowing brings each value back to its pattern.
TEST_P(Float16To32ArrayForms, EveryPatternWidensExactly) {
    std::vector<Half> patterns(65536);
    for (uint32_t h = 0; h < 65536; ++h) patterns[h] = static_cast<Half>(h);
    std::vector<float> floats(65536, FromBits(0xDEADBEEF));
    EXPECT_EQ(form()(floats.data(), patterns.data(), 65536), floats.data());
    uint32_t wrong = 0;
    for (uint32_t h = 0; h < 65536; ++h) {
        if (Bits(floats[h]) != Bits(test::HalfValue(h)) && wrong++ < 5)
            ADD_FAILURE() << "0x" << std::hex << h << " widens to 0x" << Bits(floats[h])
                          << ", expected 0x" << Bits(test::HalfValue(h));
    }
    EXPECT_EQ(wrong, 0u);

    std::vector<Half> back(65536, 0xDEAD);
    portable::Float32To16Array(back.data(), floats.data(), 65536);
    wrong = 0;
    for (uint32_t h = 0; h < 65536; ++h) {
        if (back[h] != h && wrong++ < 5)
            ADD_FAILURE() << "0x" << std::hex << h << " came back as 0x" << back[h];
    }
    EXPECT_EQ(wrong, 0u);
}

// Every length up to 25, starting at an odd element so that groups are not
// aligned, with denormals, zeros and exponent code 31 in the mix: the exact
// values, and nothing written before or after them.
TEST_P(Float16To32ArrayForms, EveryShortCountAndNothingBeyondIt) {
    const Half mix[] = {0x0001, 0x8000, 0x03FF, 0x7C00, 0x3C00, 0x0000, 0xFFFF, 0x0400, 0x83FF,
                        0x7FFF, 0x0200, 0xC000, 0x2E66, 0x8001, 0x7BFF, 0x0155, 0x1234, 0xABCD,
                        0x0000, 0x8000, 0x03FE, 0x7C01, 0x4000, 0x0010, 0x5555, 0x0001};
    for (uint32_t n = 0; n <= 25; ++n) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        std::vector<float> out(27, 99.0f);
        ASSERT_EQ(form()(out.data() + 1, mix + 1, n), out.data() + 1);
        EXPECT_EQ(out[0], 99.0f);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(Bits(out[1 + i]), Bits(test::HalfValue(mix[1 + i]))) << i;
        for (uint32_t i = n + 1; i < out.size(); ++i) ASSERT_EQ(out[i], 99.0f) << i;
    }
}

TEST_P(Float16To32ArrayForms, ZeroCountTouchesNothing) {
    const Half in[2] = {0x3C00, 0x4000};
    float out[2] = {5.0f, 6.0f};
    EXPECT_EQ(form()(out, in, 0), out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 6.0f);
}

TEST_P(Float32To16ArrayForms, ZeroCountTouchesNothing) {
    const float in[2] = {1.0f, 2.0f};
    Half out[2] = {0x1234, 0x5678};
    EXPECT_EQ(form()(out, in, 0), out);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], 0x5678);
}

// Other families narrow several elements at a time and may round the last
// bit of a denormal differently; from 2^-14 up to the last magnitude that
// rounds (131039.99, exponent code 31 included) they round as the portable
// form does, and an element's result never depends on the length of its
// array.
TEST_P(Float32To16ArrayForms, NarrowsTheNormalRangeAsThePortableForm) {
    std::vector<float> values;
    for (uint32_t bits = 0x38800000u; bits <= 0x47FFEFFFu; bits += 0x1F3u) {
        values.push_back(FromBits(bits));
        values.push_back(-FromBits(bits));
    }
    // The top of the range first, so that short arrays meet it too: 65520
    // (ties up to 65536), 70000, 131008 (the largest half), 131039.99.
    for (float top : {65520.0f, 70000.0f, 131008.0f, FromBits(0x47FFEFFFu)}) {
        values.insert(values.begin(), -top);
        values.insert(values.begin(), top);
    }
    std::vector<Half> expected(values.size());
    portable::Float32To16Array(expected.data(), values.data(),
                               static_cast<uint32_t>(values.size()));
    for (uint32_t n : {1u, 3u, 4u, 5u, 7u, static_cast<uint32_t>(values.size())}) {
        std::vector<Half> got(n, 0xDEAD);
        EXPECT_EQ(form()(got.data(), values.data(), n), got.data());
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], expected[i]) << "n = " << n << ", element " << i;
    }
}

// Arrays of a few lengths with values below 2^10 (denormal results among
// them) and halves of every exponent: the portable form's results exactly.
TEST_P(Float32To16ArrayForms, AgreesWithThePortableFormOnMixedArrays) {
    test::Samples samples(127);
    float in[64];
    for (float& f : in)
        f = std::ldexp(samples.Uniform(-2, 2), static_cast<int>(samples.Uniform(0, 12)) - 2);
    for (uint32_t n : {5u, 13u, 64u}) {
        Half got[64], expected[64];
        form()(got, in, n);
        portable::Float32To16Array(expected, in, n);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(got[i], expected[i]) << "n = " << n << ", element " << i << ": " << in[i];
    }
}

TEST_P(Float16To32ArrayForms, AgreesWithThePortableFormOnMixedArrays) {
    test::Samples samples(127);
    Half in[64];
    for (Half& h : in) h = static_cast<Half>(samples.Uniform(0, 65532));
    for (uint32_t n : {5u, 13u, 64u}) {
        float got[64], expected[64];
        form()(got, in, n);
        portable::Float16To32Array(expected, in, n);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(Bits(got[i]), Bits(expected[i])) << "n = " << n << ", element " << i;
    }
}

V3ID_FOR_EVERY_FORM(Float16To32ArrayForms);
V3ID_FOR_EVERY_FORM(Float32To16ArrayForms);

}  // namespace
}  // namespace v3id
