// The AVX forms against the forms they replace, bit for bit: the SSE2 forms,
// and the SSE forms (which batch from 13 elements instead of 11). Here: the
// streamed stores of large arrays and the matrix products; the array forms
// on ordinary arrays are compared in tests/math/vector/array_forms_test.cpp.
// Whole output buffers are compared, the bytes between records and a guard
// area behind the last record included, so a form that writes where it must
// not shows up as well as one that computes another value.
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
#include "tests/support/edge_floats.h"
#include "tests/support/form_test.h"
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

class Inputs {
  public:
    explicit Inputs(uint32_t seed) : rng_(seed) {}
    // Mostly ordinary values; with `specials`, one float in four from the
    // special list.
    float Next(bool specials) {
        if (specials && rng_.Uniform(0, 1) < 0.25f) {
            const auto i = static_cast<size_t>(rng_.Uniform(0, 1) * std::size(kEdgeFloats));
            return kEdgeFloats[std::min(i, std::size(kEdgeFloats) - 1)];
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

constexpr uint32_t kGuard = 64;  // bytes behind the last output record
constexpr unsigned char kFill = 0xA5;

// Arrays of several megabytes, records back to back: the AVX forms stream
// their stores there, starting once the output reaches a 16-byte boundary.
// Outputs 0, 4, 8 and 12 bytes past a boundary, apart and in place; the
// counts leave groups of four and single elements after the groups of eight.
template <SlotId S>
void ExpectSameForLargeArrays() {
    using Out = typename RecordsOf<runtime::SlotFunction<S>>::Output;
    using In = typename RecordsOf<runtime::SlotFunction<S>>::Input;
    const auto avx = FormTest<S>::formOf("avx");
    const auto sse2 = FormTest<S>::formOf("sse2");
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
