// The AVX forms against the forms they replace, bit for bit: the SSE2 forms,
// and the SSE forms (which batch from 13 elements instead of 11). Whole
// output buffers are compared, the bytes between records and a guard area
// behind the last record included, so a form that writes where it must not
// shows up as well as one that computes another value.
//
// Every float is compared by its bits, zero signs, infinities and denormals
// included; only a NaN may be another NaN. Where two NaN operands meet, the
// result is the NaN of the operand the compiler happened to put first, and
// the compiler orders the operands of additions and multiplications as it
// likes: the SSE and SSE2 builds of the very same code already differ there.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "tests/math/cpu/sse/sse_class.h"
#include "tests/support/special_floats.h"
#include "v3id/v3id.h"
#include "platform/os/processor.h"

namespace v3id::test::sse_class {
namespace {

// The AVX forms run only where the processor has AVX and the operating
// system saves its registers; elsewhere every test here says so and skips.
#define SKIP_WITHOUT_AVX()                                                              \
    do {                                                                                \
        if (!platform::os::AvxStateUsable(platform::os::Processor::Real))               \
            GTEST_SKIP() << "no AVX here (or the system does not save the YMM state): " \
                            "the AVX forms cannot run on this processor";               \
    } while (0)

const auto& kSpecial = kSpecialFloats;

class Inputs {
  public:
    explicit Inputs(uint32_t seed) : rng_(seed) {}
    // Mostly ordinary values; with `specials`, one float in four from the
    // special list.
    float Next(bool specials) {
        if (specials && rng_.Uniform(0, 1) < 0.25f) {
            const auto i = static_cast<size_t>(rng_.Uniform(0, 1) * std::size(kSpecial));
            return kSpecial[std::min(i, std::size(kSpecial) - 1)];
        }
        return rng_.Uniform(-100, 100);
    }
    Matrix NextMatrix(bool specials) {
        Matrix m;
        for (auto& row : m.m)
            for (float& e : row) e = specials ? Next(true) : rng_.Uniform(-4, 4);
        return m;
    }

  private:
    Random rng_;
};

// The record types of an array slot, read from its function type.
template <class F>
struct ArrayTypes;
template <class O, class I>
struct ArrayTypes<O* (*)(O*, uint32_t, const I*, uint32_t, const Matrix*, uint32_t)> {
    using Out = O;
    using In = I;
};

// Word by word (every stride is a multiple of four bytes): the same bits,
// or NaN on both sides.
::testing::AssertionResult SameFloats(const std::vector<unsigned char>& a,
                                      const std::vector<unsigned char>& b, uint32_t stride) {
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        const bool bothNaN =
            std::isnan(std::bit_cast<float>(x)) && std::isnan(std::bit_cast<float>(y));
        if (x != y && !bothNaN) {
            return ::testing::AssertionFailure()
                   << "first different float at byte " << i << " (record " << i / stride
                   << ", byte " << i % stride << "): AVX " << std::bit_cast<float>(x) << " (bits "
                   << x << "), peer " << std::bit_cast<float>(y) << " (bits " << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr uint32_t kGuard = 64;  // bytes behind the last output record
constexpr unsigned char kFill = 0xA5;

// One call of each form over the same input bytes and the same pre-filled
// output bytes; the two buffers afterwards must be identical. In place, the
// output is the input (same stride).
template <SlotId S>
::testing::AssertionResult SameOutput(runtime::SlotFunction<S> avx, runtime::SlotFunction<S> peer,
                                      const std::vector<unsigned char>& input, uint32_t inStride,
                                      uint32_t outStride, const Matrix& m, uint32_t n,
                                      bool inPlace) {
    using Out = typename ArrayTypes<runtime::SlotFunction<S>>::Out;
    using In = typename ArrayTypes<runtime::SlotFunction<S>>::In;
    std::vector<unsigned char> a, b;
    if (inPlace) {
        a = b = input;
    } else {
        a.assign(size_t(n) * outStride + kGuard, kFill);
        b = a;
    }
    const auto run = [&](runtime::SlotFunction<S> f, std::vector<unsigned char>& out) {
        const In* in = reinterpret_cast<const In*>(inPlace ? out.data() : input.data());
        Out* result = f(reinterpret_cast<Out*>(out.data()), outStride, in, inStride, &m, n);
        return result == reinterpret_cast<Out*>(out.data());
    };
    if (!run(avx, a))
        return ::testing::AssertionFailure() << "the AVX form returned another pointer";
    if (!run(peer, b)) return ::testing::AssertionFailure() << "the peer returned another pointer";
    return SameFloats(a, b, outStride);
}

// Every count from 0 to 20 (both sides of both batching thresholds, groups
// of eight with and without a group of four after them) and a few longer
// arrays; packed and padded strides on each side, and in place.
template <SlotId S>
void ExpectSameAsReplacedForms() {
    SKIP_WITHOUT_AVX();
    using Out = typename ArrayTypes<runtime::SlotFunction<S>>::Out;
    using In = typename ArrayTypes<runtime::SlotFunction<S>>::In;
    const auto avx = FormOf<S>("avx");
    ASSERT_NE(avx, nullptr) << "no AVX form of " << runtime::SlotName(uint32_t(S));
    // Vec2 leftovers go through the public entry: the selected SSE forms.
    DispatchInitialize(1);

    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 20; ++n) counts.push_back(n);
    for (uint32_t n : {27u, 32u, 45u, 100u}) counts.push_back(n);
    const uint32_t inStrides[] = {sizeof(In), sizeof(In) + 4, 40};
    const uint32_t outStrides[] = {sizeof(Out), sizeof(Out) + 8, 36};
    Inputs inputs(static_cast<uint32_t>(S) * 7919u + 1);

    for (const char* family : {"sse2", "sse"}) {
        const auto peer = FormOf<S>(family);
        ASSERT_NE(peer, nullptr) << family;
        for (bool specials : {false, true}) {
            for (uint32_t n : counts) {
                const Matrix m = inputs.NextMatrix(specials);
                for (uint32_t is : inStrides) {
                    // Input records with their gaps filled too: a form must
                    // not let those bytes into a result.
                    std::vector<unsigned char> input(size_t(n) * is + kGuard);
                    for (size_t i = 0; i + 4 <= input.size(); i += 4) {
                        const float f = inputs.Next(specials);
                        std::memcpy(&input[i], &f, 4);
                    }
                    for (uint32_t os : outStrides) {
                        SCOPED_TRACE(std::string(family) + ", n " + std::to_string(n) +
                                     ", in stride " + std::to_string(is) + ", out stride " +
                                     std::to_string(os) + (specials ? ", special values" : ""));
                        ASSERT_TRUE(SameOutput<S>(avx, peer, input, is, os, m, n, false));
                    }
                    if constexpr (sizeof(In) == sizeof(Out)) {
                        SCOPED_TRACE(std::string(family) + ", in place, n " + std::to_string(n) +
                                     ", stride " + std::to_string(is));
                        ASSERT_TRUE(SameOutput<S>(avx, peer, input, is, is, m, n, true));
                    }
                }
            }
        }
    }
}

TEST(AvxArrays, Vec2TransformArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec2TransformArray>();
}
TEST(AvxArrays, Vec2TransformCoordArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec2TransformCoordArray>();
}
TEST(AvxArrays, Vec2TransformNormalArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec2TransformNormalArray>();
}
TEST(AvxArrays, Vec3TransformArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec3TransformArray>();
}
TEST(AvxArrays, Vec3TransformCoordArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec3TransformCoordArray>();
}
TEST(AvxArrays, Vec3TransformNormalArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec3TransformNormalArray>();
}
TEST(AvxArrays, Vec4TransformArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::Vec4TransformArray>();
}
TEST(AvxArrays, PlaneTransformArraySameAsReplaced) {
    ExpectSameAsReplacedForms<SlotId::PlaneTransformArray>();
}

// Arrays of several megabytes, records back to back: the AVX forms stream
// their stores there, starting once the output reaches a 16-byte boundary.
// Outputs 0, 4, 8 and 12 bytes past a boundary, apart and in place; the
// counts leave groups of four and single elements after the groups of eight.
template <SlotId S>
void ExpectSameForLargeArrays() {
    using Out = typename ArrayTypes<runtime::SlotFunction<S>>::Out;
    using In = typename ArrayTypes<runtime::SlotFunction<S>>::In;
    const auto avx = FormOf<S>("avx");
    const auto sse2 = FormOf<S>("sse2");
    ASSERT_TRUE(avx && sse2);
    DispatchInitialize(1);
    Inputs inputs(static_cast<uint32_t>(S) + 101);
    const uint32_t n = (uint32_t{5} << 20) / sizeof(Out) + 15;
    const Matrix m = inputs.NextMatrix(false);
    std::vector<unsigned char> input(size_t(n) * sizeof(In) + kGuard);
    for (size_t i = 0; i + 4 <= input.size(); i += 4) {
        const float f = inputs.Next(true);
        std::memcpy(&input[i], &f, 4);
    }
    for (size_t offset : {0, 4, 8, 12}) {
        std::vector<unsigned char> a(offset + size_t(n) * sizeof(Out) + kGuard, kFill), b = a;
        avx(reinterpret_cast<Out*>(a.data() + offset), sizeof(Out),
            reinterpret_cast<const In*>(input.data()), sizeof(In), &m, n);
        sse2(reinterpret_cast<Out*>(b.data() + offset), sizeof(Out),
             reinterpret_cast<const In*>(input.data()), sizeof(In), &m, n);
        ASSERT_TRUE(SameFloats(a, b, sizeof(Out))) << "output " << offset << " bytes off";
        if constexpr (sizeof(In) == sizeof(Out)) {
            a.assign(offset, kFill);
            a.insert(a.end(), input.begin(), input.end());
            b = a;
            auto* x = reinterpret_cast<Out*>(a.data() + offset);
            auto* y = reinterpret_cast<Out*>(b.data() + offset);
            avx(x, sizeof(Out), reinterpret_cast<const In*>(x), sizeof(In), &m, n);
            sse2(y, sizeof(Out), reinterpret_cast<const In*>(y), sizeof(In), &m, n);
            ASSERT_TRUE(SameFloats(a, b, sizeof(Out))) << "in place, " << offset << " bytes off";
        }
    }
}

TEST(AvxArrays, LargeArraysSameAsSse2) {
    SKIP_WITHOUT_AVX();
    ExpectSameForLargeArrays<SlotId::Vec2TransformArray>();
    ExpectSameForLargeArrays<SlotId::Vec2TransformCoordArray>();
    ExpectSameForLargeArrays<SlotId::Vec2TransformNormalArray>();
    ExpectSameForLargeArrays<SlotId::Vec3TransformArray>();
    ExpectSameForLargeArrays<SlotId::Vec3TransformCoordArray>();
    ExpectSameForLargeArrays<SlotId::Vec3TransformNormalArray>();
    ExpectSameForLargeArrays<SlotId::Vec4TransformArray>();
    ExpectSameForLargeArrays<SlotId::PlaneTransformArray>();
}

}  // namespace
}  // namespace v3id::test::sse_class
